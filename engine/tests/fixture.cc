#include "fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "engine/client_api.h"
#include "engine_caller.h"
#ifdef ENGINE_TEST_PG_ROOT
#include "test_server.h"
#endif

namespace engine_test {

namespace {
std::string Pad(const std::string& text) {
  std::string padded = text;
  padded.resize(4, ' ');
  return padded;
}
}  // namespace

std::string Record(const std::string& code, const std::string& group, const std::string& tag,
                   const std::string& payload) {
  return Pad(code) + Pad(group) + Pad(tag) + Pad(payload);
}

// Each test program has a scratch folder of its own: programs of one tree run
// side by side, and on Windows an open file cannot be removed by another.
#ifndef ENGINE_TEST_SCRATCH
#define ENGINE_TEST_SCRATCH "scratch/engine"
#endif

std::string ScratchFolder(const std::string& name) {
  std::string folder = ENGINE_TEST_SCRATCH "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void MakeFileOf(const std::string& path, const engine::FileDefinition& definition) {
  std::string error;
#ifdef ENGINE_TEST_PG_ROOT
  // The same cases on a server file: `path` is the link to it.
  const std::string name = ServerFileNameFor(path);
#ifdef ENGINE_TEST_PG_TLS
  // Over TLS, the server's certificate checked against the run's own root.
  const std::string cluster = "pg_tls";
  const std::string server = ServerConnectionString(cluster) + " sslmode=verify-full sslrootcert=" +
                             NativePath(ServerFolder(cluster) + "/root.crt");
#else
  const std::string cluster = "pg";
  const std::string server = ServerConnectionString(cluster);
#endif
  DropServerFile(name, cluster);
  ASSERT_EQ(whole_file::CreateOnServer(path, server, name, definition, &error), ENGINE_STATUS_SUCCESS)
      << error;
#else
  ASSERT_EQ(whole_file::Create(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
#endif
}

void MakeEmptyFile(const std::string& path, int fixed_key) {
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  definition.keys = {{0, 4, false}, {4, 4, true}, {8, 4, true}};
  if (fixed_key >= 0) definition.keys[static_cast<size_t>(fixed_key)].modifiable = false;
  MakeFileOf(path, definition);
}

void MakeFixtureFile(const std::string& path, int fixed_key) {
  MakeEmptyFile(path, fixed_key);
  Caller caller;
  ASSERT_EQ(caller.Open(path), 0);
  for (const std::string& record :
       {Record("A001", "BB", "X1", "p1"), Record("A002", "AA", "X2", "p2"), Record("A003", "BB", "X1", "p3"),
        Record("A004", "CC", "X2", "p4"), Record("A005", "BB", "X3", "p5")})
    ASSERT_EQ(caller.Insert(record), 0);
  ASSERT_EQ(caller.Close(), 0);
}

void MakeTypedFixtureFile(const std::string& path) {
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  engine::KeyDefinition group{4, 4, true};
  group.case_insensitive = true;
  engine::KeyDefinition tag{8, 4, true};
  tag.type = engine::KeyType::kZoned;
  tag.descending = true;
  definition.keys = {{0, 4, false}, group, tag};
  std::string error;
  ASSERT_EQ(whole_file::Create(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  Caller caller;
  ASSERT_EQ(caller.Open(path), 0);
  for (const std::string& record :
       {Record("A001", "BB", "0010", "p1"), Record("A002", "aa", "002}", "p2"), Record("A003", "bb", "001{", "p3"),
        Record("A004", "CC", "0020", "p4"), Record("A005", "Bb", "000J", "p5")})
    ASSERT_EQ(caller.Insert(record), 0);
  ASSERT_EQ(caller.Close(), 0);
}

uint16_t Caller::Open(const std::string& path, int16_t mode) {
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, path.data(), path.size());
  length = 0;
  uint16_t status = CallEngine(ENGINE_OP_OPEN, block, data, &length, key, sizeof key, mode);
  length = kRecordLength;  // as a program sets it before its lookups
  return status;
}

uint16_t OpenWithinASecond(Caller& caller, const std::string& path, int16_t mode) {
  // Timed on this thread: a helper thread to watch for a hang was itself
  // seen to wait more than 20 s to run under wine with many tests at once.
  // An open that hangs is left to the test's own time limit.
  const auto start = std::chrono::steady_clock::now();
  const uint16_t status = caller.Open(path, mode);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
      << "the open of '" << path << "' took more than a second";
  return status;
}

uint16_t Caller::Close() { return CallEngine(ENGINE_OP_CLOSE, block, data, &length, key, sizeof key, 0); }

uint16_t Caller::Insert(const std::string& record, int16_t key_number) {
  std::memcpy(data, record.data(), record.size());
  length = static_cast<uint32_t>(record.size());
  return CallEngine(ENGINE_OP_INSERT, block, data, &length, key, sizeof key, key_number);
}

uint16_t Caller::Update(const std::string& record) {
  std::memcpy(data, record.data(), record.size());
  length = static_cast<uint32_t>(record.size());
  return CallEngine(ENGINE_OP_UPDATE, block, data, &length, key, sizeof key, 0);
}

uint16_t Caller::Delete() { return CallEngine(ENGINE_OP_DELETE, block, data, &length, key, sizeof key, 0); }

uint16_t Caller::Get(uint16_t operation, int16_t key_number, const std::string& value) {
  if (!value.empty()) std::memcpy(key, value.data(), value.size());
  return Call(operation, key_number);
}

uint16_t Caller::Call(uint16_t operation, int16_t key_number, uint8_t key_length) {
  return CallEngine(operation, block, data, &length, key, key_length, key_number);
}

}  // namespace engine_test
