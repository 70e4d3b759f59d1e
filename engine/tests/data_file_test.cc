// The data tool's side of the engine (engine/data_file.h): a bulk load that
// names the unique key refusing a record and goes on without it, and the
// scan in key order that reads the result back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/client_api.h"
#include "engine/data_file.h"

namespace engine {
namespace {

// Records of 8 bytes: key 0 bytes 0-1 unique, key 1 bytes 2-3 with
// duplicates, key 2 bytes 4-7 unique.
std::string NewFile(const std::string& name) {
  const std::string folder = "scratch/engine/DataFile";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  std::filesystem::remove(path);
  FileDefinition definition{8, {{0, 2, false}, {2, 2, true}, {4, 4, false}}};
  std::string error;
  EXPECT_EQ(CreateDataFile(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  return path;
}

std::vector<std::string> InKeyOrder(const std::string& path, int key) {
  std::unique_ptr<KeyOrderScan> scan;
  EXPECT_EQ(OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> records;
  std::string record;
  Status status = scan->First(key, &record);
  for (; status == ENGINE_STATUS_SUCCESS; status = scan->Next(&record)) records.push_back(record);
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  return records;
}

TEST(BulkLoad, NamesTheRefusingKeyAndValueAndKeepsNothingOfTheRecord) {
  const std::string path = NewFile("refusals.dat");
  std::unique_ptr<BulkLoad> load;
  ASSERT_EQ(OpenBulkLoad(path, &load), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(load->Begin(), ENGINE_STATUS_SUCCESS);
  const struct {
    const char* record;
    Status status;
    int key;
    const char* value;
  } kCases[] = {
      {"AAxx1111", ENGINE_STATUS_SUCCESS, -1, ""},
      {"BBxx1111", ENGINE_STATUS_DUPLICATE_KEY, 2, "1111"},  // the last key refuses
      {"AAyy2222", ENGINE_STATUS_DUPLICATE_KEY, 0, "AA"},    // the first key refuses
      {"CCxx3333", ENGINE_STATUS_SUCCESS, -1, ""},           // a duplicate in key 1 is fine
      {"BBzz1111", ENGINE_STATUS_DUPLICATE_KEY, 2, "1111"},  // BB never went in: no clash in key 0
      {"BBzz4444", ENGINE_STATUS_SUCCESS, -1, ""},
      {"short", ENGINE_STATUS_DATA_LENGTH_WRONG, -1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.record);
    KeyRefusal refusal;
    EXPECT_EQ(load->Add(c.record, &refusal), c.status);
    EXPECT_EQ(refusal.key, c.key);
    EXPECT_EQ(refusal.value, c.value);
  }
  ASSERT_EQ(load->Commit(), ENGINE_STATUS_SUCCESS);
  load.reset();

  EXPECT_EQ(InKeyOrder(path, 0), (std::vector<std::string>{"AAxx1111", "BBzz4444", "CCxx3333"}));
  EXPECT_EQ(InKeyOrder(path, 1), (std::vector<std::string>{"AAxx1111", "CCxx3333", "BBzz4444"}));
  std::vector<std::string> problems;
  EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS) << "refused records left entries behind";
  DataFileStats stats;
  ASSERT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(stats.records, 3);
}

TEST(BulkLoad, NothingIsWrittenUntilCommit) {
  const std::string path = NewFile("uncommitted.dat");
  for (bool roll_back : {true, false}) {
    SCOPED_TRACE(roll_back ? "rolled back" : "dropped");
    std::unique_ptr<BulkLoad> load;
    ASSERT_EQ(OpenBulkLoad(path, &load), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(load->Begin(), ENGINE_STATUS_SUCCESS);
    KeyRefusal refusal;
    ASSERT_EQ(load->Add("AAxx1111", &refusal), ENGINE_STATUS_SUCCESS);
    EXPECT_TRUE(InKeyOrder(path, 0).empty()) << "another connection sees the load before its commit";
    if (roll_back) load->Rollback();
    load.reset();
    EXPECT_TRUE(InKeyOrder(path, 0).empty());
  }
}

TEST(KeyOrderScan, RefusesAKeyTheFileLacks) {
  const std::string path = NewFile("keys.dat");
  std::unique_ptr<KeyOrderScan> scan;
  ASSERT_EQ(OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::string record;
  EXPECT_EQ(scan->First(3, &record), ENGINE_STATUS_INVALID_KEY_NUMBER);
  EXPECT_EQ(scan->First(-1, &record), ENGINE_STATUS_INVALID_KEY_NUMBER);
  EXPECT_EQ(scan->First(0, &record), ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(OpenKeyOrderScan(path + ".missing", &scan), ENGINE_STATUS_FILE_NOT_FOUND);
}

// A scan reads the state its first read found: records another connection
// commits meanwhile, before the scan's place (00) and after it (99, committed
// after 00), are both left out, or a dump would show a state that never was.
// The next scan sees them. Equal and NextEqual (recman get) alike.
TEST(KeyOrderScan, ReadsOneStateWhileAnotherConnectionCommits) {
  const std::string path = NewFile("one-state.dat");
  auto add = [&](const std::string& record) {
    std::unique_ptr<BulkLoad> load;
    ASSERT_EQ(OpenBulkLoad(path, &load), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(load->Begin(), ENGINE_STATUS_SUCCESS);
    KeyRefusal refusal;
    ASSERT_EQ(load->Add(record, &refusal), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(load->Commit(), ENGINE_STATUS_SUCCESS);
  };
  for (const char* record : {"10dd1111", "20dd2222", "30dd3333"}) add(record);
  std::unique_ptr<KeyOrderScan> scan;
  ASSERT_EQ(OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::string record;
  std::vector<std::string> seen;
  ASSERT_EQ(scan->First(0, &record), ENGINE_STATUS_SUCCESS);
  seen.push_back(record);
  add("00dd0000");
  add("99dd9999");
  Status status;
  while ((status = scan->Next(&record)) == ENGINE_STATUS_SUCCESS) seen.push_back(record);
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(seen, (std::vector<std::string>{"10dd1111", "20dd2222", "30dd3333"}));

  seen.clear();
  ASSERT_EQ(scan->Equal(1, "dd", &record), ENGINE_STATUS_SUCCESS);
  seen.push_back(record);
  add("50dd5555");
  while ((status = scan->NextEqual(&record)) == ENGINE_STATUS_SUCCESS) seen.push_back(record);
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(seen, (std::vector<std::string>{"10dd1111", "20dd2222", "30dd3333", "00dd0000", "99dd9999"}));
  EXPECT_EQ(InKeyOrder(path, 0).size(), 6u);
}

// What a new file may not have, and the status it gets: its keys refused
// with INVALID_KEY_DEFINITION, its record length with INVALID_OPERATION;
// no file is left behind either way.
TEST(CreateDataFile, RefusesInvalidDefinitionsWithTheirStatus) {
  const std::string folder = "scratch/engine/Create";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/refused.dat";
  std::filesystem::remove(path);
  const struct {
    FileDefinition definition;
    Status status;
    const char* message;
  } kCases[] = {
      {{8, {{0, 2, false}, {2, 2, true}, {0, 2, false}}}, ENGINE_STATUS_INVALID_KEY_DEFINITION,
       "keys 0 and 2 are defined alike"},
      {{8, {{2, 2, true}, {2, 2, true}}}, ENGINE_STATUS_INVALID_KEY_DEFINITION, "keys 0 and 1"},
      {{8, {{0, 0, false}}}, ENGINE_STATUS_INVALID_KEY_DEFINITION, "at least 1"},
      {{8, {{6, 4, false}}}, ENGINE_STATUS_INVALID_KEY_DEFINITION, "outside the 8-byte record"},
      {{300, {{0, 256, false}}}, ENGINE_STATUS_INVALID_KEY_DEFINITION, "longer than 255"},
      {{8, {}}, ENGINE_STATUS_INVALID_KEY_DEFINITION, "at least one key"},
      {{0, {{0, 1, false}}}, ENGINE_STATUS_INVALID_RECORD_LENGTH, "record length"},
      {{65536, {{0, 1, false}}}, ENGINE_STATUS_INVALID_RECORD_LENGTH, "record length"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    std::string error;
    EXPECT_EQ(CreateDataFile(path, c.definition, "record 8\n", &error), c.status);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The same bytes, once unique and once with duplicates, are two keys.
  std::string error;
  EXPECT_EQ(CreateDataFile(path, {8, {{0, 2, false}, {0, 2, true}}}, &error), ENGINE_STATUS_SUCCESS) << error;
}

// The layout text comes back byte for byte; a file made without one has none.
TEST(CreateDataFile, KeepsTheLayoutTextAsGiven) {
  const std::string folder = "scratch/engine/Create";
  std::filesystem::create_directories(folder);
  const std::string with = folder + "/with.dat", without = folder + "/without.dat";
  std::filesystem::remove(with);
  std::filesystem::remove(without);
  constexpr char kText[] = "# \xe9\x83\xa8\xe5\x93\x81\nrecord 8\n\0binary\n";  // a NUL too
  const std::string layout(kText, sizeof kText - 1);
  std::string error;
  ASSERT_EQ(CreateDataFile(with, {8, {{0, 2, false}}}, layout, &error), ENGINE_STATUS_SUCCESS) << error;
  ASSERT_EQ(CreateDataFile(without, {8, {{0, 2, false}}}, &error), ENGINE_STATUS_SUCCESS) << error;
  DataFileStats stats;
  ASSERT_EQ(ReadDataFileStats(with, &stats), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(stats.format, 4);
  EXPECT_EQ(stats.layout, layout);
  std::string read;
  ASSERT_EQ(ReadDataFileLayout(with, &read), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(read, layout);
  ASSERT_EQ(ReadDataFileLayout(without, &read), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(read, "");
  EXPECT_EQ(ReadDataFileLayout(folder + "/missing.dat", &read), ENGINE_STATUS_FILE_NOT_FOUND);
  // A backup keeps it too.
  const std::string copy = folder + "/copy.dat";
  std::filesystem::remove(copy);
  ASSERT_EQ(BackupDataFile(with, copy, &error), ENGINE_STATUS_SUCCESS) << error;
  ASSERT_EQ(ReadDataFileLayout(copy, &read), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(read, layout);
}

}  // namespace
}  // namespace engine
