/*
 * Builds fixed-length-record data files for the benchmarks by writing raw records to a temporary
 * source and running recman's create and load on it. Customer files are cached: a build happens
 * under a temporary name, takes the final name once finished, and is checked through the engine
 * both before reuse and after building. Integer-key files are rebuilt on every call, and scratch
 * copies replace an earlier copy of the same name. A failed recman run yields an empty path.
 */
#include "bench_files.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "child_process.h"
#include "core/definition.h"
#include "customer_record.h"
#include "engine_file.h"
#include "engine/client_api.h"

namespace engine_bench {
namespace {

namespace fs = std::filesystem;
using engine_test::kRecordLength;

std::string CacheFolder() {
  fs::path folder = fs::path(ProgramFolder()).parent_path() / "bench-data";
  fs::create_directories(folder);
  return folder.string();
}

// A usable cached file: the engine opens it and its last record by code is the last customer.
bool IsComplete(const std::string& path, uint32_t records, uint32_t kana_groups) {
  if (!fs::exists(path)) return false;
  engine_test::EngineFile file;
  if (file.Open(path, -2) != ENGINE_STATUS_SUCCESS) return false;
  // An empty file has no last record to compare, so reaching the end at once is what shows it
  // complete.
  if (records == 0) return file.Move(ENGINE_OP_GET_FIRST, 0) == ENGINE_STATUS_END_OF_FILE;
  return file.Move(ENGINE_OP_GET_LAST, 0) == ENGINE_STATUS_SUCCESS &&
         file.record() == engine_test::MakeCustomer(records - 1, 0, kana_groups);
}

// Removing a file that does not exist is no error, so this also serves a first build. A side file
// left by an earlier file must not end up beside a new one of the same name.
void RemoveDataFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

bool Run(const std::vector<std::string>& argv) {
  engine_test::RunResult result = engine_test::RunProgram(argv);
  if (result.exit_code == 0) return true;
  std::fprintf(stderr, "engine_bench: %s exited %d:\n%s", argv[0].c_str(), result.exit_code, result.output.c_str());
  return false;
}

}  // namespace

std::string ProgramFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path().string();
}

std::string IntegerKeyFile(uint32_t records, const std::string& key, const std::string& name) {
  const std::string path = CacheFolder() + "/" + name + ".dat";
  const std::string source = CacheFolder() + "/" + name + ".raw";
  RemoveDataFile(path);
  {
    // The stream lives in its own block so that it is closed, and its buffer written out, before
    // recman reads the source.
    std::ofstream raw(source, std::ios::binary | std::ios::trunc);
    uint32_t value = 2463534242u;  // xorshift: the same records every time
    for (uint32_t id = 0; id < records; ++id) {
      value ^= value << 13, value ^= value >> 17, value ^= value << 5;
      char record[16];
      std::memset(record, ' ', sizeof record);
      std::memcpy(record, &value, 4);
      // The 11 digits and the terminating null fill bytes 4 to 15 exactly: id 7 gives 00000000007
      // and then the null.
      std::snprintf(record + 4, 12, "%011u", id);
      raw.write(record, sizeof record);
    }
    if (!raw) return "";
  }
  const std::string recman = ProgramFolder() + "/recman";
  const bool built = Run({recman, "create", path, "--record", "16", "--key", key}) &&
                     Run({recman, "load", path, source, "--raw"});
  fs::remove(source);
  return built ? path : "";
}

std::string CustomerFile(uint32_t records, uint32_t kana_groups) {
  // Named by the file format too, and by the function its pages' checksums
  // are stamped with: a file cached by an older build is made again in today's.
  const std::string name = "customers-" + std::to_string(records) + "-kana" + std::to_string(kana_groups) + "-f" +
                           std::to_string(engine::kFormatVersion) + "-checksums2";
  const std::string path = CacheFolder() + "/" + name + ".dat";
  if (IsComplete(path, records, kana_groups)) return path;

  auto started = std::chrono::steady_clock::now();
  std::printf("engine_bench: building %s ...\n", path.c_str());
  std::fflush(stdout);
  const std::string building = CacheFolder() + "/" + name + ".building";
  const std::string source = CacheFolder() + "/" + name + ".raw";
  RemoveDataFile(path);
  RemoveDataFile(building);
  {
    std::ofstream raw(source, std::ios::binary | std::ios::trunc);
    for (uint32_t id = 0; id < records; ++id) {
      engine_test::Record record = engine_test::MakeCustomer(id, 0, kana_groups);
      raw.write(reinterpret_cast<const char*>(record.data()), kRecordLength);
    }
    if (!raw) return "";
  }
  const std::string recman = ProgramFolder() + "/recman";
  std::vector<std::string> create = {recman, "create", building};
  for (const char* arg : engine_test::kCustomerLayoutArgs) create.push_back(arg);
  bool built = Run(create) && (records == 0 || Run({recman, "load", building, source, "--raw"}));
  fs::remove(source);
  if (!built) return "";
  // Only a finished file takes the final name; a checkpointed one has no -wal beside it.
  if (fs::exists(building + "-wal")) fs::rename(building + "-wal", path + "-wal");
  fs::remove(building + "-shm");
  // The data file is renamed last, after its -wal. Should the program stop between the two
  // renames, no file bears the final name, so the next call builds again and first removes the
  // stray -wal.
  fs::rename(building, path);
  std::printf("engine_bench: built %u records in %.1f s\n", records,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return IsComplete(path, records, kana_groups) ? path : "";
}

std::string ScratchCopy(const std::string& path, const std::string& name) {
  const std::string copy = CacheFolder() + "/" + name + ".dat";
  // copy_file refuses an existing target, which is why the old copy goes first. The -wal is copied
  // too, as it can hold changes not yet in the data file.
  RemoveDataFile(copy);
  fs::copy_file(path, copy);
  if (fs::exists(path + "-wal")) fs::copy_file(path + "-wal", copy + "-wal");
  return copy;
}

}  // namespace engine_bench
