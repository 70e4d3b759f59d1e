// A transaction's reads on a local file merge the file with the changes the
// engine keeps: each case makes its changes inside a transaction on one
// copy of a file and without one on another, and every read (each Seek
// kind through each key, from each value, duplicates among them; steps in
// physical order; reads by position) must find the same entries on both,
// before End and after it, and Abort must leave the file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"
#include "engine/data_file.h"
#include "local/sqlite_handle.h"

namespace engine {
namespace {

// 12-byte records: a 4-byte code (key 0, unique), a 4-byte group (key 1,
// duplicates), 4 bytes of payload (no key).
std::string Rec(const std::string& code, const std::string& group, const std::string& payload = "p") {
  std::string record(12, ' ');
  record.replace(0, code.size(), code);
  record.replace(4, group.size(), group);
  record.replace(8, payload.size(), payload);
  return record;
}

const char* const kFixture[][2] = {{"A010", "BB"}, {"A020", "AA"}, {"A030", "BB"}, {"A040", "CC"}, {"A050", "BB"}};

// A change: insert `record`; update the record of code `code` to `record`; delete it.
// `key`: the key whose order the update places the position in (-1: none,
// as after a step in physical order).
struct Change {
  enum Kind { kInsert, kUpdate, kDelete } kind;
  std::string code;
  std::string record;
  int key = 0;
};
Change Insert(const std::string& record) { return {Change::kInsert, "", record}; }
Change Update(const std::string& code, const std::string& record) { return {Change::kUpdate, code, record}; }
Change UpdateWithNoKey(const std::string& code, const std::string& record) {
  return {Change::kUpdate, code, record, -1};
}
Change Delete(const std::string& code) { return {Change::kDelete, code, ""}; }

struct Case {
  const char* name;
  std::vector<Change> changes;
};

// More inserts than End writes in one statement, in no key's order, among
// an update and a delete of the file's records.
std::vector<Change> ManyInserts() {
  std::vector<Change> changes = {Delete("A030"), Update("A020", Rec("A020", "DD"))};
  const char* const groups[] = {"BB", "DD", "AA", "CC", "ZZ"};
  for (int i = 0; i < 77; ++i) {
    const int n = i * 37 % 77;
    char code[5];
    std::snprintf(code, sizeof code, "B%03d", n);
    changes.push_back(Insert(Rec(code, groups[n % 5])));
  }
  return changes;
}

const Case kCases[] = {
    {"InsertBetweenAndAtBothEnds", {Insert(Rec("A025", "BB")), Insert(Rec("A000", "AA")), Insert(Rec("A090", "ZZ"))}},
    {"InsertDuplicatesGoAfterTheFilesOwn", {Insert(Rec("A060", "BB")), Insert(Rec("A070", "BB")), Insert(Rec("A080", "AA"))}},
    {"DeleteFirstMiddleAndLast", {Delete("A010"), Delete("A030"), Delete("A050")}},
    {"DeleteEveryRecord", {Delete("A010"), Delete("A020"), Delete("A030"), Delete("A040"), Delete("A050")}},
    {"UpdateWithoutKeyChange", {Update("A030", Rec("A030", "BB", "new"))}},
    {"UpdateMovesAmongDuplicates", {Update("A010", Rec("A010", "CC")), Update("A040", Rec("A040", "BB"))}},
    {"UpdateMovesAUniqueValue", {Update("A030", Rec("A000", "BB")), Update("A050", Rec("A035", "AA"))}},
    {"InsertedThenUpdatedThenDeleted",
     {Insert(Rec("A060", "AA")), Update("A060", Rec("A070", "BB")), Insert(Rec("A080", "CC")), Delete("A080")}},
    {"AValueFreedAndTakenAgain", {Delete("A020"), Insert(Rec("A020", "ZZ")), Update("A010", Rec("A100", "BB")),
                                 Insert(Rec("A010", "AA"))}},
    {"TheSameRecordChangedTwice", {Update("A040", Rec("A040", "AA")), Update("A040", Rec("A040", "BB", "x"))}},
    {"EverythingAtOnce", {Insert(Rec("A060", "BB")), Delete("A030"), Update("A020", Rec("A020", "BB")),
                          Update("A060", Rec("A015", "CC")), Insert(Rec("A030", "AA")), Delete("A050")}},
    {"ManyInsertsAmongOtherChanges", ManyInserts()},
    {"UpdateOfARecordReachedByAStep",
     {UpdateWithNoKey("A020", Rec("A020", "ZZ")), Insert(Rec("A060", "AA")), UpdateWithNoKey("A060", Rec("A065", "AA"))}},
};

std::string Make(const std::string& name) {
  const std::string folder = "scratch/engine/TransactionReads";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name + ".dat";
  // The companions too: a log left by a run that died would be read into the new file.
  for (const char* suffix : {"", "-wal", "-shm", "-lck", "-rlj"}) std::filesystem::remove(path + suffix);
  std::string error;
  const FileDefinition definition{12, {{0, 4, false, true}, {4, 4, true, true}}};
  EXPECT_EQ(CreateDataFile(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  std::unique_ptr<Store> store;
  EXPECT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
  for (const auto& row : kFixture) {
    Entry placed;
    EXPECT_EQ(store->Insert(Rec(row[0], row[1]), 0, &placed), ENGINE_STATUS_SUCCESS);
  }
  return path;
}

Status Apply(Store& store, const Change& change) {
  Entry found;
  if (change.kind == Change::kInsert) return store.Insert(change.record, 0, &found);
  Status status = store.Seek(0, Find::kAfter, KeyPoint{change.code, kBeforeValue}, &found);
  if (status != kOk || found.point.value != change.code) return kKeyNotFound;
  if (change.kind == Change::kDelete) return store.Delete(found.ref);
  Entry placed;
  status = store.Update(found.ref, change.record, change.key, &placed);
  // Placed in no key: the position has no point, only the record.
  if (status == kOk && change.key < 0 && (!placed.point.value.empty() || placed.record != change.record))
    return kIoError;
  return status;
}

std::string Show(Status status, const Entry& entry) {
  if (status != kOk) return "status " + std::to_string(status);
  return entry.point.value + "/" + std::to_string(entry.point.seq) + " @" + std::to_string(entry.ref.id) + " v" +
         std::to_string(entry.ref.version) + " " + entry.record;
}

// Every read the case table compares, one line each.
std::vector<std::string> Reads(Store& store) {
  std::vector<std::string> lines;
  std::set<std::string> values;
  std::set<int64_t> ids;
  for (const auto& row : kFixture) values.insert(row[0]), values.insert(row[1]);
  for (const char* value : {"A000", "A015", "A025", "A035", "A060", "A090", "A100", "AA", "BB", "CC", "DD", "ZZ",
                            "B000", "B040", "B076", "B100"})
    values.insert(value);
  for (int key = 0; key < 2; ++key) {
    for (const bool forward : {true, false}) {
      Entry entry;
      Status status = store.Seek(key, forward ? Find::kFirst : Find::kLast, KeyPoint{}, &entry);
      for (int n = 0; status == kOk && n < 200; ++n) {
        lines.push_back("walk " + std::to_string(key) + (forward ? " > " : " < ") + Show(status, entry));
        ids.insert(entry.ref.id);
        status = store.Seek(key, forward ? Find::kAfter : Find::kBefore, entry.point, &entry);
      }
      lines.push_back("end " + Show(status, entry));
    }
    for (const std::string& value : values)
      for (const int64_t seq : {kBeforeValue, kAfterValue})
        for (const Find how : {Find::kAfter, Find::kBefore}) {
          Entry entry;
          const Status status = store.Seek(key, how, KeyPoint{value, seq}, &entry);
          lines.push_back("seek " + std::to_string(key) + " " + value + (seq < 0 ? "-" : "+") +
                          (how == Find::kAfter ? " > " : " < ") + Show(status, entry));
        }
  }
  for (const bool forward : {true, false}) {
    Entry entry;
    Status status = store.StepTo(forward ? Find::kFirst : Find::kLast, 0, &entry);
    for (int n = 0; status == kOk && n < 200; ++n) {
      lines.push_back(std::string("step ") + (forward ? "> " : "< ") + Show(status, entry));
      status = store.StepTo(forward ? Find::kAfter : Find::kBefore, entry.ref.id, &entry);
    }
    lines.push_back("end " + Show(status, entry));
  }
  for (int64_t id = 1; id <= 100; ++id)
    for (int key = 0; key < 2; ++key) {
      Entry entry;
      int64_t version = -1;
      const Status status = store.ReadAt(id, key, &entry);
      store.VersionOf(id, &version);
      lines.push_back("at " + std::to_string(id) + " " + std::to_string(key) + " " + Show(status, entry) + " version " +
                      std::to_string(version));
    }
  FileFacts facts;
  lines.push_back("records " + std::to_string(store.Describe(&facts) == kOk ? facts.records : -1));
  return lines;
}

class TransactionReads : public ::testing::TestWithParam<Case> {};

TEST_P(TransactionReads, SeeTheSameAsTheChangesMadeWithoutATransaction) {
  const Case& c = GetParam();
  const std::string plain_path = Make(std::string(c.name) + "-plain");
  const std::string kept_path = Make(std::string(c.name) + "-kept");
  std::unique_ptr<Store> plain, kept;
  ASSERT_EQ(OpenStore(plain_path, false, &plain), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(OpenStore(kept_path, false, &kept), ENGINE_STATUS_SUCCESS);
  const std::vector<std::string> before = Reads(*kept);
  ASSERT_EQ(kept->BeginTransaction(), ENGINE_STATUS_SUCCESS);
  for (const Change& change : c.changes) {
    ASSERT_EQ(Apply(*plain, change), ENGINE_STATUS_SUCCESS) << change.code << change.record;
    ASSERT_EQ(Apply(*kept, change), ENGINE_STATUS_SUCCESS) << change.code << change.record;
  }
  const std::vector<std::string> expected = Reads(*plain);
  EXPECT_EQ(Reads(*kept), expected) << "inside the transaction";
  {
    std::unique_ptr<Store> other;
    ASSERT_EQ(OpenStore(kept_path, false, &other), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Reads(*other), before) << "another connection sees a change before End";
  }
  ASSERT_EQ(kept->CommitTransaction(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Reads(*kept), expected) << "after End";
  {
    std::unique_ptr<Store> other;
    ASSERT_EQ(OpenStore(kept_path, false, &other), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Reads(*other), expected) << "another connection after End";
  }
  std::vector<std::string> problems;
  EXPECT_EQ(CheckDataFile(kept_path, &problems), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(problems, std::vector<std::string>{});

  // The same changes aborted leave the file as it was, but for the positions given.
  const std::string aborted_path = Make(std::string(c.name) + "-aborted");
  std::unique_ptr<Store> aborted;
  ASSERT_EQ(OpenStore(aborted_path, false, &aborted), ENGINE_STATUS_SUCCESS);
  const std::vector<std::string> untouched = Reads(*aborted);
  ASSERT_EQ(aborted->BeginTransaction(), ENGINE_STATUS_SUCCESS);
  for (const Change& change : c.changes) ASSERT_EQ(Apply(*aborted, change), ENGINE_STATUS_SUCCESS);
  aborted->RollbackTransaction();
  EXPECT_EQ(Reads(*aborted), untouched) << "after Abort";
}

INSTANTIATE_TEST_SUITE_P(Cases, TransactionReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A refused change inside a transaction leaves what it reads as it was: a
// duplicate against the file and against the transaction's own insert, a
// stale version, a change of a record the transaction deleted.
TEST(TransactionReadsRefused, ARefusedChangeLeavesTheTransactionAsItWas) {
  const std::string path = Make("refused");
  std::unique_ptr<Store> store;
  ASSERT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(store->BeginTransaction(), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Apply(*store, Insert(Rec("A060", "BB"))), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Apply(*store, Delete("A020")), ENGINE_STATUS_SUCCESS);
  const std::vector<std::string> before = Reads(*store);
  EXPECT_EQ(Apply(*store, Insert(Rec("A010", "AA"))), ENGINE_STATUS_DUPLICATE_KEY);
  EXPECT_EQ(Apply(*store, Insert(Rec("A060", "AA"))), ENGINE_STATUS_DUPLICATE_KEY);
  EXPECT_EQ(Apply(*store, Update("A030", Rec("A060", "BB"))), ENGINE_STATUS_DUPLICATE_KEY);
  EXPECT_EQ(Apply(*store, Update("A020", Rec("A020", "BB"))), ENGINE_STATUS_KEY_NOT_FOUND);
  Entry found;
  ASSERT_EQ(store->Seek(0, Find::kFirst, KeyPoint{}, &found), ENGINE_STATUS_SUCCESS);
  Entry placed;
  EXPECT_EQ(store->Update({found.ref.id, found.ref.version + 1}, Rec("A010", "ZZ"), 0, &placed), ENGINE_STATUS_CONFLICT);
  EXPECT_EQ(Reads(*store), before);
  store->RollbackTransaction();
}

// End's write is all or nothing: a unique value another writer took around
// the locks (through SQL, as an engine that knows none would), met among
// many inserts, refuses End with 5 and leaves the file as that writer left
// it; the store then ends a transaction as before.
TEST(TransactionEnd, AValueTakenAroundTheLocksRefusesEndAndWritesNothing) {
  const std::string path = Make("around");
  std::unique_ptr<Store> store;
  ASSERT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(store->BeginTransaction(), ENGINE_STATUS_SUCCESS);
  for (int i = 0; i < 77; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "C%03d", i);
    ASSERT_EQ(Apply(*store, Insert(Rec(code, "BB"))), ENGINE_STATUS_SUCCESS);
  }
  {
    Connection db;
    ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(db.Exec("BEGIN IMMEDIATE;"
                      "INSERT INTO records(id, version, data) VALUES (1000, 1, CAST('C050AA  p   ' AS BLOB));"
                      "INSERT INTO entries(key, k, seq, id) VALUES (0, CAST('C050' AS BLOB), 0, 1000);"
                      "INSERT INTO entries(key, k, seq, id) VALUES (1, CAST('AA  ' AS BLOB), 1000, 1000);"
                      "UPDATE sqlite_sequence SET seq = max(seq, 1000) WHERE name = 'records';"
                      "COMMIT;"),
              SQLITE_OK);
  }
  std::unique_ptr<Store> other;
  ASSERT_EQ(OpenStore(path, false, &other), ENGINE_STATUS_SUCCESS);
  const std::vector<std::string> around = Reads(*other);
  EXPECT_EQ(store->CommitTransaction(), ENGINE_STATUS_DUPLICATE_KEY);
  EXPECT_EQ(Reads(*other), around);
  EXPECT_EQ(Reads(*store), around);
  std::vector<std::string> problems;
  EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(problems, std::vector<std::string>{});

  ASSERT_EQ(store->BeginTransaction(), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Apply(*store, Insert(Rec("C000", "BB"))), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(store->CommitTransaction(), ENGINE_STATUS_SUCCESS);
  Entry found;
  ASSERT_EQ(other->Seek(0, Find::kAfter, KeyPoint{"C000", kBeforeValue}, &found), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(found.record, Rec("C000", "BB"));
}

}  // namespace
}  // namespace engine
