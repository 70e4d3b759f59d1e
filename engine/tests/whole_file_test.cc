// Whole-file work on a file of either kind: built once for a local file and
// once for a server file behind a link (ENGINE_TEST_PG_ROOT). A restore
// takes only a clean copy of the same definition and layout and replaces
// nothing otherwise; a good one tells every other open (98); no position is
// ever given twice, after a restore or after Create replacing the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/definition_layout.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "engine_caller.h"
#include "local/page_checksums.h"
#include "fixture.h"
#ifdef ENGINE_TEST_PG_ROOT
#include "server/pg_sql.h"
#include "test_server.h"
#endif

namespace engine_test {
namespace {

const engine::FileDefinition kFixture{kRecordLength, {{0, 4, false}, {4, 4, true}, {8, 4, true}}};

// The codes of the file's records in key 0's order.
std::vector<std::string> Codes(const std::string& path) {
  Caller caller;
  std::vector<std::string> codes;
  EXPECT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  for (uint16_t s = caller.Get(ENGINE_OP_GET_FIRST, 0); s == ENGINE_STATUS_SUCCESS;
       s = caller.Get(ENGINE_OP_GET_NEXT, 0))
    codes.push_back(caller.Code());
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  return codes;
}

// Runs SQL on a local file, outside the engine (damage a test makes), through
// its page layer: the pages keep their checksums.
void OnLocalFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, engine::PageChecksumVfs()), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// Damage made by hand: `local` on a local file, `server` (`@` the file's
// schema) on a server file; an empty text is no damage of that kind.
void Damage(const std::string& path, const char* local, const char* server) {
#ifdef ENGINE_TEST_PG_ROOT
  (void)local;
  ServerSession session;
  session.Exec(engine::pg_sql::ForSchema(server, "\"" + ServerFileNameFor(path) + "\""));
#else
  (void)server;
  OnLocalFile(path, local);
#endif
}

bool OfKind(const char* local, const char* server) {
#ifdef ENGINE_TEST_PG_ROOT
  (void)local;
  return server[0] != '\0';
#else
  (void)server;
  return local[0] != '\0';
#endif
}

// The position of the record an insert just placed.
uint32_t PositionOfInsert(Caller& caller, const std::string& record) {
  EXPECT_EQ(caller.Insert(record), ENGINE_STATUS_SUCCESS);
  caller.length = sizeof caller.data;
  EXPECT_EQ(caller.Call(ENGINE_OP_GET_POSITION, 0), ENGINE_STATUS_SUCCESS);
  uint32_t position = 0;
  std::memcpy(&position, caller.data, 4);
  caller.length = kRecordLength;
  return position;
}

// Create through the engine, replacing the file (key number 0).
uint16_t CreateReplacing(const std::string& path, const engine::FileDefinition& definition) {
  std::vector<unsigned char> data(engine::DefinitionLayoutSize(definition));
  engine::EncodeDefinition(definition, engine::FileFacts{}, data.data());
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, path.data(), path.size());
  uint32_t length = static_cast<uint32_t>(data.size());
  return CallEngine(ENGINE_OP_CREATE, block, data.data(), &length, key, sizeof key, ENGINE_CREATE_REPLACE);
}

engine::FileDefinition WithKey0(void (*change)(engine::KeyDefinition&)) {
  engine::FileDefinition definition = kFixture;
  change(definition.keys[0]);
  return definition;
}

TEST(Restore, RefusesEachDifferenceAndADamagedCopyWithNothingChanged) {
  const std::string folder = ScratchFolder("RestoreRefused");
  const std::string path = folder + "/file";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  const std::vector<std::string> before = Codes(path);
  // An open from before: a refused restore leaves it working.
  Caller open;
  ASSERT_EQ(open.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(open.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);

  struct Case {
    const char* name;
    engine::FileDefinition definition;
    const char* layout;
    const char* said;  // what the refusal names
  };
  const Case cases[] = {
      {"record length", {kRecordLength + 2, kFixture.keys}, "", "record length 18 against 16"},
      {"a key fewer", {kRecordLength, {kFixture.keys[0], kFixture.keys[1]}}, "", "keys 2 against 3"},
      {"type", WithKey0([](engine::KeyDefinition& k) { k.type = engine::KeyType::kUnsignedBigEndian; }), "",
       "key 0: segment 1: type 4 against 0"},
      {"direction", WithKey0([](engine::KeyDefinition& k) { k.descending = true; }), "", "descending against ascending"},
      {"case", WithKey0([](engine::KeyDefinition& k) { k.case_insensitive = true; }), "", "any case against exact case"},
      {"duplicates", WithKey0([](engine::KeyDefinition& k) { k.duplicates = true; }), "", "duplicates against unique"},
      {"modifiable", WithKey0([](engine::KeyDefinition& k) { k.modifiable = false; }), "", "fixed against modifiable"},
      {"a segment more", WithKey0([](engine::KeyDefinition& k) { k.more = {{12, 2}}; }), "", "segments 2 against 1"},
      {"offset", WithKey0([](engine::KeyDefinition& k) { k.offset = 1; }), "", "offset 1 against 0"},
      {"layout", kFixture, "code 4\n", "the copy keeps a layout, the file keeps none"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = folder + "/copy" + std::to_string(n++) + ".dat";
    std::string error;
    ASSERT_EQ(engine::CreateDataFile(copy, c.definition, c.layout, &error), ENGINE_STATUS_SUCCESS) << error;
    EXPECT_EQ(engine::RestoreDataFile(copy, path, &error), ENGINE_STATUS_INVALID_OPERATION);
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_NE(error.find("nothing changed"), std::string::npos) << error;
  }
  {
    SCOPED_TRACE("a damaged copy");
    const std::string copy = folder + "/damaged.dat";
    std::string error;
    ASSERT_EQ(engine::BackupDataFile(path, copy, &error), ENGINE_STATUS_SUCCESS) << error;
    OnLocalFile(copy, "DELETE FROM records WHERE id = 3");
    EXPECT_EQ(engine::RestoreDataFile(copy, path, &error), ENGINE_STATUS_IO_ERROR);
    EXPECT_NE(error.find("does not check clean"), std::string::npos) << error;
    EXPECT_NE(error.find("nothing changed"), std::string::npos) << error;
  }
  EXPECT_EQ(Codes(path), before);
  EXPECT_EQ(open.Update(Record("A002", "ZZ", "X2")), ENGINE_STATUS_SUCCESS) << "a refused restore told the open";
  EXPECT_EQ(open.Close(), ENGINE_STATUS_SUCCESS);
}

// A good copy restores; an open from before answers 98 at its next call and
// never writes over a record it did not read.
TEST(Restore, AGoodCopyRestoresAndAnOpenFromBeforeAnswers98) {
  const std::string folder = ScratchFolder("RestoreGood");
  const std::string path = folder + "/file", copy = folder + "/copy.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  std::string error;
  ASSERT_EQ(engine::BackupDataFile(path, copy, &error), ENGINE_STATUS_SUCCESS) << error;
  Caller open;
  ASSERT_EQ(open.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(open.Get(ENGINE_OP_GET_EQUAL, 0, "A005"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(open.Delete(), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(open.Insert(Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Codes(path), (std::vector<std::string>{"A001", "A002", "A003", "A004", "A006"}));

  ASSERT_EQ(engine::RestoreDataFile(copy, path, &error), ENGINE_STATUS_SUCCESS) << error;
  EXPECT_EQ(open.Update(Record("A006", "ZZ", "X9")), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(open.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(open.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Codes(path), (std::vector<std::string>{"A001", "A002", "A003", "A004", "A005"}));
  std::vector<std::string> problems;
  EXPECT_EQ(engine::CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS) << (problems.empty() ? "" : problems[0]);
}

// Positions the file gave before a restore or a Create replacing it are
// never given again: an old position kept by a program names no new record.
TEST(Positions, NeverGivenTwiceAfterARestoreOrACreateReplacingTheFile) {
  for (bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restore" : "Create replacing the file");
    const std::string folder = ScratchFolder(restore ? "PositionsRestore" : "PositionsCreate");
    const std::string path = folder + "/file", copy = folder + "/copy.dat";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    std::string error;
    ASSERT_EQ(engine::BackupDataFile(path, copy, &error), ENGINE_STATUS_SUCCESS) << error;
    uint32_t highest = 0;
    {
      Caller caller;
      ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
      for (const char* code : {"B001", "B002", "B003"}) highest = PositionOfInsert(caller, Record(code, "BB", "X1"));
      ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    }
    if (restore) ASSERT_EQ(engine::RestoreDataFile(copy, path, &error), ENGINE_STATUS_SUCCESS) << error;
    else ASSERT_EQ(CreateReplacing(path, kFixture), ENGINE_STATUS_SUCCESS);
    Caller caller;
    ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
    EXPECT_GT(PositionOfInsert(caller, Record("C001", "BB", "X1")), highest);
    EXPECT_GT(PositionOfInsert(caller, Record("C002", "BB", "X1")), highest);
    ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
}

// Create replacing a file this process has open is refused (88) and leaves
// the open working; closed, the file is replaced, empty, with its new keys.
TEST(Create, ReplacingAFileOpenHereIs88ThenReplacesItClosed) {
  const std::string path = ScratchFolder("CreateReplacing") + "/file";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  const engine::FileDefinition other{kRecordLength, {{4, 4, true}}};
  Caller open;
  ASSERT_EQ(open.Open(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(CreateReplacing(path, other), ENGINE_STATUS_FILE_IN_USE);
  EXPECT_EQ(open.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(open.Code(), "A001");
  ASSERT_EQ(open.Close(), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(CreateReplacing(path, other), ENGINE_STATUS_SUCCESS);
  engine::DataFileStats stats;
  ASSERT_EQ(engine::ReadDataFileStats(path, &stats), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(stats.records, 0);
  ASSERT_EQ(stats.definition.keys.size(), 1u);
  EXPECT_EQ(stats.definition.keys[0].offset, 4u);
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("A001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("A002", "BB", "X1")), ENGINE_STATUS_SUCCESS) << "key 0 allows duplicates now";
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// The check finds each kind of damage, in the same words on both kinds;
// on a server also the tables of keys and segments the change functions go
// by when they no longer say what the definition says.
TEST(Check, FindsEachDamage) {
  struct Case {
    const char* name;
    const char* local;
    const char* server;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a record of another length", "UPDATE records SET data = X'41' WHERE id = 2",
       "UPDATE @.records SET data = '\\x41' WHERE id = 2", {"1 records are not 16 bytes long"}},
      {"a record missing from a key", "DELETE FROM entries WHERE key = 1 AND id = 3",
       "DELETE FROM @.entries WHERE key = 1 AND id = 3",
       {"key 1: 1 records are missing from the index", "key 1: the index has 4 entries for 5 records"}},
      {"an entry of no record", "INSERT INTO entries VALUES (2, X'00', 99, 99)",
       "INSERT INTO @.entries VALUES (2, '\\x00', 99, 99)",
       {"key 2: the index has 6 entries for 5 records", "1 index entries name no record or no key",
        "the ticket counter is at 5, below the highest id or sequence 99"}},
      {"a ticket counter moved back", "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'records'",
       "SELECT setval('@.tickets', 2)", {"the ticket counter is at 2, below the highest id or sequence 5"}},
      {"a unique key's entry with a sequence", "UPDATE entries SET seq = 3 WHERE key = 0 AND id = 1",
       "UPDATE @.entries SET seq = 3 WHERE key = 0 AND id = 1", {"key 0: 1 entries out of sequence"}},
      {"a key made fixed in the table of keys", "", "UPDATE @.keys SET modifiable = false WHERE number = 1",
       {"the server's table of keys disagrees with the definition: key 1 duplicates fixed there, key 1 duplicates "
        "modifiable in the definition"}},
      {"a segment's length in the table of segments", "", "UPDATE @.segments SET length = 3 WHERE key = 2",
       {"the server's table of key segments disagrees with the definition"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (!OfKind(c.local, c.server)) continue;
    SCOPED_TRACE(c.name);
    const std::string path = ScratchFolder("CheckDamage" + std::to_string(n++)) + "/file";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    std::vector<std::string> problems;
    ASSERT_EQ(engine::CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS);
    Damage(path, c.local, c.server);
    EXPECT_EQ(engine::CheckDataFile(path, &problems), ENGINE_STATUS_IO_ERROR);
    ASSERT_EQ(problems.size(), c.said.size()) << (problems.empty() ? "" : problems[0]);
    for (size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(problems[i].substr(0, c.said[i].size()), c.said[i]);
  }
}

// A key-order scan (recman dump and get) reads the one state its first
// read found, on both kinds, while another client changes the file: a
// record moved from the end of key 0 to its start (A005 to A000) is seen
// once, where it was; records added before (A00.) and after (A999) the
// scan's place are not seen. The next scan sees the new state.
TEST(KeyOrderScan, ReadsOneStateWhileAnotherClientChanges) {
  const std::string path = ScratchFolder("OneState") + "/file";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  auto codes_of = [](engine::KeyOrderScan& scan, std::vector<std::string>* codes) {
    std::string record;
    engine::Status status = scan.First(0, &record);
    for (; status == ENGINE_STATUS_SUCCESS; status = scan.Next(&record)) codes->push_back(record.substr(0, 4));
    return status;
  };
  std::unique_ptr<engine::KeyOrderScan> scan;
  ASSERT_EQ(engine::OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::string record;
  ASSERT_EQ(scan->First(0, &record), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> seen = {record.substr(0, 4)};
  ASSERT_EQ(scan->Next(&record), ENGINE_STATUS_SUCCESS);
  seen.push_back(record.substr(0, 4));
  {
    Caller other;
    ASSERT_EQ(other.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.Get(ENGINE_OP_GET_EQUAL, 0, "A005"), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.Update(Record("A000", "BB", "X3")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.Insert(Record("A999", "ZZ", "X9")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.Insert(Record("A00.", "ZZ", "X9")), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(other.Close(), ENGINE_STATUS_SUCCESS);
  }
  engine::Status status;
  while ((status = scan->Next(&record)) == ENGINE_STATUS_SUCCESS) seen.push_back(record.substr(0, 4));
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(seen, (std::vector<std::string>{"A001", "A002", "A003", "A004", "A005"}));
  std::vector<std::string> again;
  EXPECT_EQ(codes_of(*scan, &again), ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(again, (std::vector<std::string>{"A00.", "A000", "A001", "A002", "A003", "A004", "A999"}));
}

// A rescue reads every record of the right length, on both kinds, and
// counts the others: recman recover FILE NEW, also for a link.
TEST(Salvage, ReadsEveryGoodRecordAndCountsTheOthers) {
  const std::string path = ScratchFolder("Salvage") + "/file";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Damage(path, "UPDATE records SET data = X'41' WHERE id = 2", "UPDATE @.records SET data = '\\x41' WHERE id = 2");
  std::unique_ptr<engine::RecordSalvage> salvage;
  ASSERT_EQ(engine::OpenRecordSalvage(path, &salvage), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(salvage->definition().record_length, kRecordLength);
  std::vector<std::string> codes;
  std::string record;
  while (salvage->Next(&record) == ENGINE_STATUS_SUCCESS) codes.push_back(record.substr(0, 4));
  EXPECT_EQ(codes, (std::vector<std::string>{"A001", "A003", "A004", "A005"}));
  EXPECT_EQ(salvage->unreadable(), 1);
}

}  // namespace
}  // namespace engine_test
