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

}  // namespace
}  // namespace engine
