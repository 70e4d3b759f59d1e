// A server file changed by hand, as a careless or hostile database user
// can change it with SQL: recman check names the change and exits 1, and
// the engine refuses a file it would work on wrongly (status 2, the same
// words) or, for damage in the rows, answers what it finds honestly. Each
// case on a fresh file on the test run's own server (fixture pg).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customer_layout.h"
#include "recman_folder.h"
#include "test_server.h"

namespace {

using recman_test::Result;

constexpr const char* kFields = "--fields " CUSTOMER_LAYOUT_FIELDS;

// Ids 1 to 3 in this order; keys 0 (the code, unique), 1 and 2 (duplicates).
const std::string kCustomers =
    "C00003\t佐藤一郎\tｻﾄｳｲﾁﾛｳ\t100-0001\t東京都千代田区\t丸の内１－１\t1980.03.03\n"
    "C00001\t山田太郎\tﾔﾏﾀﾞﾀﾛｳ\t530-0001\t大阪府大阪市\t\t1970.01.01\n"
    "C00002\t山田花子\tﾔﾏﾀﾞﾀﾛｳ\t\t\t\t1970.01.01\n";
const std::string kOneMore = "C00004\t鈴木次郎\tｽｽﾞｷｼﾞﾛｳ\t\t\t\t1990.09.09\n";

class ServerDamage : public recman_test::RecmanFolder {
 protected:
  ServerDamage() : RecmanFolder("recman-server-damage") {}

  void SetUp() override {
    RecmanFolder::SetUp();
    server_ = engine_test::ServerConnectionString();  // also points PGPASSFILE at the run's password file
    Write("in.txt", kCustomers);
    Write("more.txt", kOneMore);
  }
  Result Run(const std::string& arguments) const { return RecmanFolder::Run(arguments, 60); }

  // A new file of the customers at `link`; its schema's quoted name.
  std::string Make(const std::string& link) {
    const std::string name = engine_test::ServerFileNameFor(Path(link));
    engine_test::DropServerFile(name);
    Result create = Run("create " + Path(link) + " --server '" + server_ + "' --name " + name + " " +
                        CUSTOMER_LAYOUT_CREATE);
    EXPECT_EQ(create.exit, 0) << create.err;
    Result load = Run("load " + Path(link) + " " + Path("in.txt") + " " + kFields);
    EXPECT_EQ(load.exit, 0) << load.err;
    return "\"" + name + "\"";
  }

  std::string server_;
};

std::string ForSchema(std::string sql, const std::string& schema) {
  for (size_t at; (at = sql.find('@')) != std::string::npos;) sql.replace(at, 1, schema);
  return sql;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ServerDamage, CheckNamesEachChangeAndTheEngineRefusesWhatItWouldWorkOnWrongly) {
  const std::string kChanged = "was changed: it is not the engine's code";
  // Refused at Open as damaged, in the check's words.
  const char* kAtOpen = "status 2 (I/O error: the file is damaged or cannot be read or written): the file is damaged: ";
  const struct Case {
    const char* what;
    const char* sql;  // @: the file's schema
    std::vector<std::string> said;  // by check, each line
    // The engine (recman dump): "" when it reads the file through, else the
    // status it answers; at Open (kAtOpen) with the first of `said` in its
    // message.
    const char* refused;
  } cases[] = {
      // The keys that make unique keys and positions unique.
      {"entries' primary key dropped", "ALTER TABLE @.entries DROP CONSTRAINT entries_pkey",
       {"the schema's entries PRIMARY KEY (key, k, seq) is missing"}, kAtOpen},
      {"records' primary key dropped, an id stored twice",
       "ALTER TABLE @.records DROP CONSTRAINT records_pkey; INSERT INTO @.records SELECT * FROM @.records WHERE id = 2",
       {"the schema's records PRIMARY KEY (id) is missing", "1 record ids are stored more than once",
        "the index has 3 entries for 4 records"},
       kAtOpen},
      {"entries' primary key dropped, a unique value stored twice",
       "ALTER TABLE @.entries DROP CONSTRAINT entries_pkey;"
       " INSERT INTO @.entries SELECT * FROM @.entries WHERE key = 0 AND id = 1",
       {"the schema's entries PRIMARY KEY (key, k, seq) is missing", "1 index entries are stored more than once",
        "key 0: the index has 4 entries for 3 records"},
       kAtOpen},
      {"a primary key checked only at commit",
       "ALTER TABLE @.entries DROP CONSTRAINT entries_pkey,"
       " ADD PRIMARY KEY (key, k, seq) DEFERRABLE INITIALLY DEFERRED",
       {"the schema's entries PRIMARY KEY (key, k, seq) is missing",
        "the schema has entries PRIMARY KEY (key, k, seq) DEFERRABLE INITIALLY DEFERRED, which the engine does not make"},
       kAtOpen},
      {"a unique index added", "CREATE UNIQUE INDEX one_per_value ON @.entries(key, k, seq, id)",
       {"the schema has unique index one_per_value on entries, which the engine does not make"}, kAtOpen},
      {"a check added", "ALTER TABLE @.records ADD CONSTRAINT young CHECK (version < 3)",
       {"the schema has records CHECK ((version < 3)), which the engine does not make"}, kAtOpen},
      {"the keys' primary key dropped", "ALTER TABLE @.keys DROP CONSTRAINT keys_pkey",
       {"the schema's keys PRIMARY KEY (number) is missing"}, kAtOpen},
      // Columns.
      {"a column of another type", "ALTER TABLE @.records ALTER COLUMN version TYPE integer",
       {"the schema's column records.version is integer not null where the engine makes bigint not null"},
       kAtOpen},
      {"a column that may be null", "ALTER TABLE @.entries ALTER COLUMN id DROP NOT NULL",
       {"the schema's column entries.id is bigint where the engine makes bigint not null"}, kAtOpen},
      {"a column added", "ALTER TABLE @.records ADD COLUMN note text NOT NULL DEFAULT ''",
       {"the schema has column records.note (text not null with a default), which the engine does not make"},
       kAtOpen},
      {"the identity without its default", "ALTER TABLE @.definition ALTER COLUMN identity DROP DEFAULT",
       {"the schema's column definition.identity is uuid not null where the engine makes uuid not null with a "
        "default"},
       kAtOpen},
      {"the identity dropped", "ALTER TABLE @.definition DROP COLUMN identity",
       {"the schema's column definition.identity is missing"}, kAtOpen},
      {"the identity of another type",
       "ALTER TABLE @.definition ALTER COLUMN identity DROP DEFAULT, ALTER COLUMN identity TYPE text",
       {"the schema's column definition.identity is text not null where the engine makes uuid not null with a "
        "default"},
       kAtOpen},
      // Functions.
      {"a change function rewritten",
       "CREATE OR REPLACE FUNCTION @.delete_record(rid bigint, ver bigint, fid uuid, OUT outcome integer)"
       " LANGUAGE sql AS $$ SELECT 0 $$",
       {"the schema's function delete_record(rid bigint, ver bigint, fid uuid, OUT outcome integer) " + kChanged},
       kAtOpen},
      {"a function's search_path let go", "ALTER FUNCTION @.insert_record(bytea, bytea[], uuid) RESET search_path",
       {"the schema's function insert_record(rec bytea, ks bytea[], fid uuid, OUT outcome integer, OUT refused "
        "integer, OUT rid bigint) " + kChanged},
       kAtOpen},
      {"a function run with its owner's rights",
       "ALTER FUNCTION @.update_record(bigint, bigint, bytea, bytea[], integer, uuid) SECURITY DEFINER",
       {"the schema's function update_record(rid bigint, ver bigint, rec bytea, ks bytea[], browse integer, fid uuid, "
        "OUT outcome integer, OUT new_version bigint, OUT placed_seq bigint) " + kChanged},
       kAtOpen},
      {"a function dropped", "DROP FUNCTION @.key_bytes(bytea, integer)",
       {"the schema's function key_bytes(rec bytea, key_number integer) is missing"}, kAtOpen},
      {"a function of the engine's name added",
       "CREATE FUNCTION @.insert_record(rec bytea, ks bytea[], fid uuid, spare integer DEFAULT 0, OUT outcome integer,"
       " OUT refused integer, OUT rid bigint) LANGUAGE sql AS $$ SELECT 0, -1, 0::bigint $$",
       {"the schema has function insert_record(rec bytea, ks bytea[], fid uuid, spare integer DEFAULT 0, OUT outcome "
        "integer, OUT refused integer, OUT rid bigint), which the engine does not make"},
       kAtOpen},
      // What runs beside the engine's statements.
      {"a trigger added",
       "CREATE FUNCTION @.nothing() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;"
       " CREATE TRIGGER swallow BEFORE INSERT ON @.entries FOR EACH ROW EXECUTE FUNCTION @.nothing()",
       {"the schema has trigger swallow on entries, which the engine does not make"}, kAtOpen},
      {"a rule added", "CREATE RULE keep AS ON DELETE TO @.records DO INSTEAD NOTHING",
       {"the schema has rule keep on records, which the engine does not make"}, kAtOpen},
      {"row security", "ALTER TABLE @.entries ENABLE ROW LEVEL SECURITY",
       {"the schema's table entries is a table, with row security where the engine makes a table"}, kAtOpen},
      {"a policy", "CREATE POLICY mine ON @.records USING (true)",
       {"the schema has policy mine on records, which the engine does not make"}, kAtOpen},
      {"a table that inherits the records", "CREATE TABLE @.more_records () INHERITS (@.records)",
       {"the schema's table records is a table, in an inheritance where the engine makes a table"}, kAtOpen},
      {"records kept unlogged", "ALTER TABLE @.records SET UNLOGGED",
       {"the schema's table records is a table, unlogged where the engine makes a table"}, kAtOpen},
      {"a table dropped", "DROP TABLE @.marks",
       {"the schema's table marks is missing"}, kAtOpen},
      // Counters that could go back or round.
      {"the ticket sequence counting down", "ALTER SEQUENCE @.tickets INCREMENT BY -1 MINVALUE -9",
       {"the schema's sequence tickets counting is bigint from 1 by -1 between -9 and 9223372036854775807 where the "
        "engine makes bigint from 1 by 1 between 1 and 9223372036854775807"},
       kAtOpen},
      {"the autoinc sequence going round", "ALTER SEQUENCE @.autoinc MAXVALUE 10 CYCLE",
       {"the schema's sequence autoinc counting is bigint from 1 by 1 between 1 and 10, cycling where the engine makes "
        "bigint from 1 by 1 between 1 and 9223372036854775807"},
       kAtOpen},
      // What the definition says.
      {"a key made modifiable in the table of keys", "UPDATE @.keys SET modifiable = NOT modifiable WHERE number = 0",
       {"the server's table of keys disagrees with the definition: key 0 unique fixed there, key 0 unique modifiable "
        "in the definition"},
       kAtOpen},
      {"a segment's offset in the table of segments", "UPDATE @.segments SET \"offset\" = \"offset\" + 1 WHERE key = 1",
       {"the server's table of key segments disagrees with the definition"}, kAtOpen},
      {"the definition's format set back", "UPDATE @.definition SET format = 1",
       {"the definition says format 1, its tables are of format 2"}, kAtOpen},
      {"the definition's record length", "UPDATE @.definition SET record_length = record_length + 1",
       {"the table of the definition gives another record length than the definition"}, ""},
      {"a second definition row", "INSERT INTO @.definition SELECT * FROM @.definition",
       {"the file's definition is not one this engine reads"}, "status 30"},
      // The rows.
      {"an entry of no record", "INSERT INTO @.entries VALUES (1, '\\x00', 99, 99)",
       {"1 index entries name no record or no key", "key 1: the index has 4 entries for 3 records",
        "the ticket counter is at 3, below the highest id or sequence 99"},
       ""},
      {"a record missing from a key", "DELETE FROM @.entries WHERE key = 2 AND id = 1",
       {"key 2: 1 records are missing from the index", "key 2: the index has 2 entries for 3 records"}, ""},
      {"a key value not its record's", "UPDATE @.entries SET k = '\\x00' WHERE key = 0 AND id = 3",
       {"key 0: 1 records are in the index under a value not theirs"}, "status 2"},
      {"the ticket counter set back", "SELECT pg_catalog.setval('@.tickets', 1)",
       {"the ticket counter is at 1, below the highest id or sequence 3"}, ""},
      {"the ticket counter set back to give a stored id next", "SELECT pg_catalog.setval('@.tickets', 3, false)",
       {"the ticket counter is at 2, below the highest id or sequence 3"}, ""},
  };
  engine_test::ServerSession admin;
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = "f" + std::to_string(++serial) + ".lnk";
    const std::string schema = Make(link);
    if (serial == 1) {
      ASSERT_EQ(Run("check " + Path(link)).exit, 0) << "each file is made sound";
    }
    admin.Exec(ForSchema(c.sql, schema));

    Result check = Run("check " + Path(link));
    EXPECT_EQ(check.exit, 1) << check.err;
    for (const std::string& line : c.said) EXPECT_TRUE(Holds(check.err, line)) << line << "\n" << check.err;
    Result dump = Run("dump " + Path(link) + " " + kFields);
    if (std::string(c.refused) == kAtOpen) {
      EXPECT_EQ(dump.exit, 1);
      EXPECT_TRUE(Holds(dump.err, c.refused + c.said.front())) << dump.err;
      EXPECT_EQ(dump.out, "");
    } else if (*c.refused) {
      EXPECT_EQ(dump.exit, 1);
      EXPECT_TRUE(Holds(dump.err, c.refused)) << dump.err;
    } else {
      EXPECT_EQ(dump.exit, 0) << dump.err;
    }
  }
}

// Objects of the shop's own beside the engine's change nothing the engine
// does: they are not damage.
TEST_F(ServerDamage, TheShopsOwnObjectsInTheSchemaAreNoDamage) {
  const std::string schema = Make("c.lnk");
  engine_test::ServerSession admin;
  admin.Exec(ForSchema(
      "CREATE TABLE @.notes(id bigint PRIMARY KEY, note text);"
      " CREATE INDEX entries_by_value ON @.entries(k);"
      " CREATE FUNCTION @.count_customers() RETURNS bigint LANGUAGE sql AS $$ SELECT count(*) FROM @.records $$;"
      " CREATE VIEW @.customers AS SELECT id, data FROM @.records;"
      " DROP INDEX @.entries_by_record",
      schema));
  Result check = Run("check " + Path("c.lnk"));
  EXPECT_EQ(check.exit, 0) << check.err;
  ASSERT_EQ(Run("load " + Path("c.lnk") + " " + Path("more.txt") + " " + kFields).exit, 0);
  EXPECT_EQ(Run("check " + Path("c.lnk")).exit, 0);
}

// A ticket counter set behind the stored ids: an insert answers 2 (the file
// is damaged), never 5 for a value that is not in the file, and stores
// nothing; the way out the check advises works.
TEST_F(ServerDamage, ACounterSetBackAnswersDamageNotADuplicate) {
  const std::string schema = Make("c.lnk");
  const std::string records = Run("dump " + Path("c.lnk") + " --raw").out;
  for (const char* sql : {"SELECT pg_catalog.setval('@.tickets', 1)", "SELECT pg_catalog.setval('@.tickets', 3, false)"}) {
    SCOPED_TRACE(sql);
    {
      engine_test::ServerSession admin;
      admin.Exec(ForSchema(sql, schema));
    }
    Result load = Run("load " + Path("c.lnk") + " " + Path("more.txt") + " " + kFields);
    EXPECT_EQ(load.exit, 1);
    EXPECT_TRUE(Holds(load.err, "status 2")) << load.err;
    EXPECT_FALSE(Holds(load.err, "status 5")) << load.err;
    EXPECT_EQ(Run("dump " + Path("c.lnk") + " --raw").out, records);
  }
  Result recover = Run("recover " + Path("c.lnk") + " " + Path("new.dat"));
  EXPECT_EQ(recover.exit, 0) << recover.err;
  Result restore = Run("restore " + Path("new.dat") + " " + Path("c.lnk"));
  EXPECT_EQ(restore.exit, 0) << restore.err;
  EXPECT_EQ(Run("check " + Path("c.lnk")).exit, 0);
  Result load = Run("load " + Path("c.lnk") + " " + Path("more.txt") + " " + kFields);
  EXPECT_EQ(load.exit, 0) << load.err;
}

// The counter of an auto-numbered key set behind the numbers stored, either
// way a sequence can be set: check names it; an insert of 0 passes over the
// numbers stored and takes the next free one, never a second record of one.
TEST_F(ServerDamage, AnAutoNumberCounterSetBackIsFoundAndNeverGivesANumberTwice) {
  Write("orders.layout",
        "record 12\n"
        "field OrderNo  4 int\n"
        "field Customer 6 text\n"
        "field Quantity 2 int-be\n"
        "key OrderNo autoinc\n"
        "key Customer dup\n");
  Write("orders.txt", "0\tC00018\t3\n0\tC00022\t1\n0\tC00030\t2\n");
  Write("one.txt", "0\tC00040\t1\n");
  const struct {
    const char* sql;
    const char* said;
  } cases[] = {
      {"SELECT pg_catalog.setval('@.autoinc', 1)", "key 0: the counter is at 1, below the highest number stored, 3"},
      {"SELECT pg_catalog.setval('@.autoinc', 3, false)",
       "key 0: the counter is at 2, below the highest number stored, 3"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string link = Path("o" + std::to_string(++serial) + ".lnk");
    const std::string name = engine_test::ServerFileNameFor(link);
    engine_test::DropServerFile(name);
    ASSERT_EQ(Run("create " + link + " --server '" + server_ + "' --name " + name + " --layout " +
                  Path("orders.layout")).exit, 0);
    ASSERT_EQ(Run("load " + link + " " + Path("orders.txt")).exit, 0);
    {
      engine_test::ServerSession admin;
      admin.Exec(ForSchema(c.sql, "\"" + name + "\""));
    }
    Result check = Run("check " + link);
    EXPECT_EQ(check.exit, 1);
    EXPECT_TRUE(Holds(check.err, c.said)) << check.err;
    Result load = Run("load " + link + " " + Path("one.txt"));
    EXPECT_EQ(load.exit, 0) << load.err;
    EXPECT_EQ(Run("dump " + link).out, "1\tC00018\t3\n2\tC00022\t1\n3\tC00030\t2\n4\tC00040\t1\n");
    EXPECT_EQ(Run("check " + link).exit, 0) << "the counter went past what is stored";
  }
}

// A file whose schema was changed is still read for its rescue: recover
// copies every record into a new local file; a restore into the damaged
// schema is refused, as every other work on it.
TEST_F(ServerDamage, ADamagedSchemaIsStillRecovered) {
  const std::string schema = Make("c.lnk");
  const std::string records = Run("dump " + Path("c.lnk") + " --raw").out;
  {
    engine_test::ServerSession admin;
    admin.Exec(ForSchema("ALTER TABLE @.entries DROP CONSTRAINT entries_pkey; CREATE RULE keep AS ON DELETE TO"
                         " @.records DO INSTEAD NOTHING",
                         schema));
  }
  Result recover = Run("recover " + Path("c.lnk") + " " + Path("new.dat"));
  EXPECT_EQ(recover.exit, 0) << recover.err;
  EXPECT_EQ(Run("dump " + Path("new.dat") + " --raw").out, records);
  EXPECT_NE(Run("stat " + Path("new.dat") + " --layout-only").out.find("CustomerCode"), std::string::npos);
  Result restore = Run("restore " + Path("new.dat") + " " + Path("c.lnk"));
  EXPECT_EQ(restore.exit, 1);
  EXPECT_TRUE(Holds(restore.err, "nothing changed (status 2)")) << restore.err;
}

}  // namespace
