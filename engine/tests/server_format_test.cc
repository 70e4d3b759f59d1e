// The server format: files of format 1 keep working and move to the
// current format with UpgradeDataFile; an engine of format 1 refuses a file
// of the current format by its format (30), not by a statement that fails
// to prepare (2); every open of a file whose identity changed answers 98.
// The fixture writes a server file of format 1 the way that version did:
// its schema, functions and definition, statement for statement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/definition_layout.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "server/pg_sql.h"
#include "test_server.h"

namespace engine_test {
namespace {

// The schema of format 1, as that version made it.
constexpr const char* kFormat1Schema =
    "CREATE SCHEMA @;"
    "CREATE TABLE @.definition(format integer NOT NULL, record_length integer NOT NULL,"
    " definition bytea NOT NULL, layout bytea NOT NULL);"
    "CREATE TABLE @.keys(number integer PRIMARY KEY, duplicates boolean NOT NULL, modifiable boolean NOT NULL);"
    "CREATE TABLE @.segments(key integer NOT NULL, segment integer NOT NULL, \"offset\" integer NOT NULL,"
    " length integer NOT NULL, PRIMARY KEY (key, segment));"
    "CREATE SEQUENCE @.tickets;"
    "CREATE TABLE @.records(id bigint PRIMARY KEY, version bigint NOT NULL, data bytea NOT NULL);"
    "CREATE TABLE @.entries(key integer NOT NULL, k bytea NOT NULL, seq bigint NOT NULL,"
    " id bigint NOT NULL, PRIMARY KEY (key, k, seq));"
    "CREATE INDEX entries_by_record ON @.entries(id, key);"
    "CREATE FUNCTION @.key_bytes(rec bytea, key_number integer) RETURNS bytea LANGUAGE sql STABLE AS $f$"
    " SELECT string_agg(substring(rec FROM s.\"offset\" + 1 FOR s.length), ''::bytea ORDER BY s.segment)"
    " FROM @.segments AS s WHERE s.key = key_number $f$;"
    "CREATE FUNCTION @.insert_record(rec bytea, ks bytea[], OUT outcome integer, OUT refused integer, OUT rid bigint)"
    " LANGUAGE plpgsql AS $f$ BEGIN"
    "  outcome := 0; refused := -1;"
    "  rid := nextval('@.tickets');"
    "  BEGIN"
    "   INSERT INTO @.records(id, version, data) VALUES (rid, 1, rec);"
    "   INSERT INTO @.entries(key, k, seq, id)"
    "    SELECT number, ks[number + 1], CASE WHEN duplicates THEN rid ELSE 0 END, rid FROM @.keys;"
    "  EXCEPTION"
    "   WHEN unique_violation THEN"
    "    outcome := 5; rid := 0;"
    "    SELECT coalesce(min(n.number), -1) INTO refused FROM @.keys AS n"
    "     WHERE NOT n.duplicates AND EXISTS (SELECT 1 FROM @.entries AS e WHERE e.key = n.number"
    "      AND e.seq = 0 AND e.k = ks[n.number + 1]);"
    "   WHEN lock_not_available OR deadlock_detected THEN outcome := 85; rid := 0;"
    "  END;"
    " END $f$;"
    "CREATE FUNCTION @.update_record(rid bigint, ver bigint, rec bytea, ks bytea[], browse integer,"
    " OUT outcome integer, OUT new_version bigint, OUT placed_seq bigint)"
    " LANGUAGE plpgsql AS $f$ DECLARE old bytea; ticket bigint; BEGIN"
    "  outcome := 0;"
    "  BEGIN"
    "   SELECT data INTO old FROM @.records WHERE id = rid AND version = ver FOR UPDATE;"
    "   IF NOT FOUND THEN outcome := 80; RETURN; END IF;"
    "   IF EXISTS (SELECT 1 FROM @.keys WHERE NOT modifiable"
    "    AND @.key_bytes(old, number) IS DISTINCT FROM @.key_bytes(rec, number)) THEN outcome := 10; RETURN; END IF;"
    "   IF EXISTS (SELECT 1 FROM @.entries AS e JOIN @.keys AS n ON n.number = e.key"
    "    WHERE e.id = rid AND n.duplicates AND e.k <> ks[e.key + 1]) THEN ticket := nextval('@.tickets'); END IF;"
    "   DELETE FROM @.entries AS e WHERE e.id = rid AND e.k <> ks[e.key + 1];"
    "   INSERT INTO @.entries(key, k, seq, id)"
    "    SELECT n.number, ks[n.number + 1], CASE WHEN n.duplicates THEN ticket ELSE 0 END, rid FROM @.keys AS n"
    "    WHERE NOT EXISTS (SELECT 1 FROM @.entries AS e WHERE e.id = rid AND e.key = n.number);"
    "   UPDATE @.records SET version = version + 1, data = rec WHERE id = rid RETURNING version INTO new_version;"
    "   SELECT seq INTO placed_seq FROM @.entries WHERE id = rid AND key = browse;"
    "  EXCEPTION"
    "   WHEN unique_violation THEN outcome := 5;"
    "   WHEN lock_not_available OR deadlock_detected THEN outcome := 85;"
    "  END;"
    " END $f$;"
    "CREATE FUNCTION @.delete_record(rid bigint, ver bigint, OUT outcome integer)"
    " LANGUAGE plpgsql AS $f$ BEGIN"
    "  outcome := 0;"
    "  BEGIN"
    "   DELETE FROM @.records WHERE id = rid AND version = ver;"
    "   IF NOT FOUND THEN outcome := 80; RETURN; END IF;"
    "   DELETE FROM @.entries WHERE id = rid;"
    "  EXCEPTION WHEN lock_not_available OR deadlock_detected THEN outcome := 85;"
    "  END;"
    " END $f$;";

// `text` with each `@` replaced by the quoted schema `name`.
std::string ForName(const std::string& text, const std::string& name) {
  return engine::pg_sql::ForSchema(text, "\"" + name + "\"");
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "'\\x";
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out + "'::bytea";
}

// A server file of format 1 with the fixture's definition, and its link at
// `link`, the fixture's records inserted through the engine.
void MakeFormat1File(const std::string& link) {
  const std::string name = ServerFileNameFor(link);
  DropServerFile(name);
  const engine::FileDefinition definition{kRecordLength, {{0, 4, false}, {4, 4, true}, {8, 4, true}}};
  std::string encoded(engine::DefinitionLayoutSize(definition), '\0');
  engine::EncodeDefinition(definition, engine::FileFacts{}, encoded.data());
  {
    ServerSession session;
    session.Exec("BEGIN");
    session.Exec(ForName(kFormat1Schema, name));
    session.Exec(ForName("INSERT INTO @.definition VALUES (1, 16, " + Hex(encoded) + ", ''::bytea)", name));
    for (int key = 0; key < 3; ++key) {
      const std::string number = std::to_string(key);
      session.Exec(ForName("INSERT INTO @.keys VALUES (" + number + ", " + (key ? "true" : "false") + ", true)",
                           name));
      session.Exec(ForName("INSERT INTO @.segments VALUES (" + number + ", 0, " + std::to_string(4 * key) + ", 4)",
                           name));
    }
    session.Exec("COMMIT");
  }
  std::string error;
  ASSERT_EQ(engine::WriteLinkFile(link, ServerConnectionString(), name, &error), ENGINE_STATUS_SUCCESS) << error;
  Caller caller;
  ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
  for (const char* code : {"A001", "A002", "A003"}) ASSERT_EQ(caller.Insert(Record(code, "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

int FormatOf(const std::string& link) {
  engine::DataFileStats stats;
  EXPECT_EQ(engine::ReadDataFileStats(link, &stats), ENGINE_STATUS_SUCCESS);
  return stats.format;
}

std::vector<std::string> Codes(const std::string& link, int key) {
  Caller caller;
  std::vector<std::string> codes;
  EXPECT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
  for (uint16_t s = caller.Get(ENGINE_OP_GET_FIRST, static_cast<int16_t>(key)); s == ENGINE_STATUS_SUCCESS;
       s = caller.Get(ENGINE_OP_GET_NEXT, static_cast<int16_t>(key)))
    codes.push_back(caller.Code());
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  return codes;
}

// What an engine of format 1 does at its Open, step by step: it prepares
// each of its statements, then reads the format. On a file of the current
// format every statement still prepares, the format read is the current
// one, and the change functions it would call answer 98.
TEST(ServerFormat, AnEngineOfFormat1PreparesEveryStatementThenReadsTheFormat) {
  const std::string folder = ScratchFolder("ServerFormatOlderEngine");
  const std::string link = folder + "/current.lnk";
  MakeFixtureFile(link);
  const std::string name = ServerFileNameFor(link);
  ServerSession session;
  namespace sql = engine::pg_sql;
  const char* format1[] = {sql::kInsert,    sql::kUpdate,    sql::kDelete,   sql::kFindFirst, sql::kFindLast,
                           sql::kFindAfter, sql::kFindBefore, sql::kDescribe, sql::kRecordAt,  sql::kStepFirst,
                           sql::kStepLast,  sql::kStepAfter, sql::kStepBefore, sql::kVersionOf};
  int n = 0;
  for (const char* text : format1) {
    SCOPED_TRACE(text);
    PGresult* result = PQprepare(session.get(), ("old" + std::to_string(n++)).c_str(), ForName(text, name).c_str(), 0,
                                 nullptr);
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQresultErrorMessage(result);
    PQclear(result);
  }
  EXPECT_EQ(session.Exec(ForName(sql::kReadDefinition, name)), std::to_string(sql::kServerFormat));
  EXPECT_EQ(session.Exec(ForName("SELECT outcome FROM @.insert_record('\\x00'::bytea, ARRAY[]::bytea[])", name)),
            std::to_string(ENGINE_STATUS_FILE_REPLACED));
  EXPECT_EQ(session.Exec(ForName("SELECT outcome FROM @.delete_record(1, 1)", name)),
            std::to_string(ENGINE_STATUS_FILE_REPLACED));
  EXPECT_EQ(session.Exec(ForName("SELECT count(*) FROM @.records", name)), "5") << "a refused change wrote";
}

// A file of format 1 opens, reads and takes writes; the upgrade keeps every
// record and key order, tells an open from before (98 at its next change,
// and at every call after it), and a second upgrade changes nothing.
TEST(ServerFormat, FileOfFormat1WorksAndUpgradeMovesIt) {
  const std::string folder = ScratchFolder("ServerFormatUpgrade");
  const std::string link = folder + "/old.lnk";
  MakeFormat1File(link);
  ASSERT_EQ(FormatOf(link), 1);
  const std::vector<std::string> key1 = Codes(link, 1);
  ASSERT_EQ(key1, (std::vector<std::string>{"A001", "A002", "A003"}));

  Caller before;
  ASSERT_EQ(before.Open(link), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(before.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  int from = 0;
  std::string error;
  ASSERT_EQ(engine::UpgradeDataFile(link, &from, &error), ENGINE_STATUS_SUCCESS) << error;
  EXPECT_EQ(from, 1);
  EXPECT_EQ(FormatOf(link), engine::pg_sql::kServerFormat);
  EXPECT_EQ(before.Update(Record("A002", "CC", "X1")), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(before.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(before.Close(), ENGINE_STATUS_SUCCESS);

  EXPECT_EQ(Codes(link, 1), key1);
  std::vector<std::string> problems;
  EXPECT_EQ(engine::CheckDataFile(link, &problems), ENGINE_STATUS_SUCCESS) << (problems.empty() ? "" : problems[0]);
  Caller after;
  ASSERT_EQ(after.Open(link), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(after.Insert(Record("A004", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(after.Insert(Record("A004", "BB", "X1")), ENGINE_STATUS_DUPLICATE_KEY);
  EXPECT_EQ(after.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Codes(link, 1), (std::vector<std::string>{"A001", "A002", "A003", "A004"}));

  ASSERT_EQ(engine::UpgradeDataFile(link, &from, &error), ENGINE_STATUS_SUCCESS) << error;
  EXPECT_EQ(from, engine::pg_sql::kServerFormat);
}

// A file whose identity changed under an open: the open answers 98 from its
// next call, reads and changes alike, and nothing it sends lands in the
// file that now has the name.
TEST(ServerFormat, AnOpenOfAnOlderIdentityAnswers98) {
  struct Case {
    const char* name;
    bool remake;  // dropped and made again with another record length, else restored from a backup
  };
  for (const Case& c : {Case{"dropped and made again", true}, Case{"restored from a backup", false}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = ScratchFolder(std::string("ServerIdentity") + (c.remake ? "Remake" : "Restore"));
    const std::string link = folder + "/file.lnk", copy = folder + "/copy.dat";
    MakeFixtureFile(link);
    std::string error;
    ASSERT_EQ(engine::BackupDataFile(link, copy, &error), ENGINE_STATUS_SUCCESS) << error;
    Caller reader, writer;
    ASSERT_EQ(reader.Open(link), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(writer.Open(link), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(reader.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(writer.Get(ENGINE_OP_GET_EQUAL, 0, "A001"), ENGINE_STATUS_SUCCESS);
    const std::string name = ServerFileNameFor(link);
    if (c.remake) {
      DropServerFile(name);
      std::filesystem::remove(link);
      ASSERT_EQ(engine::CreateServerDataFile(link, ServerConnectionString(), name,
                                             {kRecordLength + 4, {{0, 4, false}}}, {}, &error),
                ENGINE_STATUS_SUCCESS)
          << error;
    } else {
      ASSERT_EQ(engine::RestoreDataFile(copy, link, &error), ENGINE_STATUS_SUCCESS) << error;
    }
    EXPECT_EQ(writer.Update(Record("A001", "ZZ", "X1")), ENGINE_STATUS_FILE_REPLACED);
    EXPECT_EQ(writer.Insert(Record("N001", "ZZ", "X1")), ENGINE_STATUS_FILE_REPLACED);
    EXPECT_EQ(reader.Get(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_FILE_REPLACED);
    EXPECT_EQ(reader.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_REPLACED) << "98 once, then on again";
    EXPECT_EQ(reader.Close(), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(writer.Close(), ENGINE_STATUS_SUCCESS);
    ServerSession session;
    EXPECT_EQ(session.Exec(ForName("SELECT count(*) FROM @.records", name)), c.remake ? "0" : "5");
    EXPECT_EQ(session.Exec(ForName("SELECT count(*) FROM @.records WHERE substring(data FROM 5 FOR 2) = 'ZZ'", name)),
              "0");
  }
}

}  // namespace
}  // namespace engine_test
