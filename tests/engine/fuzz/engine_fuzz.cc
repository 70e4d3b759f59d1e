// libFuzzer target: arbitrary sequences of EngineCall (and EngineCallWithId)
// over real data files in a private temp folder.
//
// Each input is a little program of calls, run from a fresh copy of the same
// files, so a finding replays alone. Every call's arguments come from the
// input: operation code, position block (one of four, optionally corrupted or
// copied from another), client, key number, data length and key length
// (buffers are allocated to exactly those sizes, so a read or write past
// them is caught), data and key bytes. A call is encoded as:
//   op        byte < 0xF0: one of kOperations, but 0xEF: a commit by another
//             connection instead (see ForeignCommit); else two more bytes, the raw code (LE)
//   control   bits 0-1 block, 2-3 client (0 = EngineCall), 4 flip a block byte
//             (+ offset, xor), 5 copy a block (+ source), 6 raw data length
//             (+ 2 bytes LE, mod 1024; else the record length), 7 raw key length (+ 1 byte; else 255)
//   key       byte < 0xC0: a usual key number (0-3; for Open, mode 0 or -2); else the raw byte
//   data      byte mod 4: 0 the last record read, 1 a customer (+ id byte),
//             2 raw input bytes, 3 the last record with one byte set (+ offset, value)
//   key bytes Open: a file name (+ index byte, + terminator byte); otherwise
//             byte mod 4: 0-2 a customer's value of that key (+ id byte), 3 raw input bytes
// Between calls, a connection of its own that is no client of the engine
// commits inserts and deletes, as another process would: every read after
// it must see the file as that commit left it, which the rules below check
// as for any read (a stale snapshot or cursor shows as a record that no
// longer matches its key, or a failed call that wrote its buffers).
// Besides memory errors, the target stops on a broken caller-visible rule:
// a failed call must leave the caller's data length, data buffer and key buffer
// untouched, and a read must return the record length and the key's value
// (Get Direct too); a step the record length and nothing in the key buffer; a
// key-only read nothing in the data buffer or the data length.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "customer_record.h"
#include "engine/client_api.h"
#include "engine_file.h"

namespace engine_test {
namespace {

constexpr uint16_t kOperations[] = {
    ENGINE_OP_OPEN,       ENGINE_OP_CLOSE,   ENGINE_OP_INSERT,  ENGINE_OP_UPDATE,         ENGINE_OP_DELETE,
    ENGINE_OP_GET_EQUAL,   ENGINE_OP_GET_NEXT, ENGINE_OP_GET_PREVIOUS, ENGINE_OP_GET_GREATER, ENGINE_OP_GET_GREATER_OR_EQUAL,
    ENGINE_OP_GET_LESS,    ENGINE_OP_GET_LESS_OR_EQUAL, ENGINE_OP_GET_FIRST, ENGINE_OP_GET_LAST, ENGINE_OP_STOP,
    ENGINE_OP_VERSION,    ENGINE_OP_GET_NEXT, ENGINE_OP_GET_PREVIOUS, ENGINE_OP_INSERT, ENGINE_OP_UPDATE,
    ENGINE_OP_STAT,
    ENGINE_OP_BEGIN_TRANSACTION, ENGINE_OP_END_TRANSACTION, ENGINE_OP_ABORT_TRANSACTION, ENGINE_OP_GET_POSITION,
    ENGINE_OP_GET_DIRECT, ENGINE_OP_STEP_FIRST, ENGINE_OP_STEP_NEXT, ENGINE_OP_STEP_LAST, ENGINE_OP_STEP_PREVIOUS,
    ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_EQUAL, ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_NEXT,
    ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_GREATER, ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_LAST,
    ENGINE_OP_BEGIN_TRANSACTION, ENGINE_OP_INSERT, ENGINE_OP_DELETE, ENGINE_OP_STEP_NEXT};
constexpr int kBlocks = 4;
constexpr int kMaxCallsPerInput = 64;
constexpr uint32_t kMaxDataLength = 1024;
constexpr uint32_t kSeededCustomers = 40;  // ids 0-39 are in the file; the inputs name ids 0-63
constexpr uint32_t kKanaGroups = 5;        // many duplicates on key 1

// Files the inputs may open. Every name is an existing file or a missing one
// in the temp folder, so nothing appended to a name can lead out of it.
constexpr const char* kFileNames[] = {"customers.dat", "./customers.dat", ".\\customers.dat",
                                      "damaged.dat",   "foreign.dat",     "missing.dat"};

struct SavedFile {
  std::string name;
  std::string bytes;
};

struct Workspace {
  std::string folder;
  std::vector<SavedFile> files;  // restored before every input
};
Workspace* workspace = nullptr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "engine_fuzz: %s\n", what);
  std::abort();
}

// A folder on tmpfs when there is one: the engine syncs every change.
std::string MakeFolder() {
  std::string base = "/dev/shm";
  if (access(base.c_str(), W_OK) != 0) base = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  std::string pattern = base + "/engine-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temp folder");
  return pattern;
}

// Removes `folder` once this process has ended, however it ends (a finding
// aborts it): a child waits for the end of a pipe that only we hold open.
void RemoveWhenWeEnd(const std::string& folder) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) Fail("cannot make the cleanup pipe");
  pid_t pid = fork();
  if (pid < 0) Fail("cannot start the cleanup process");
  if (pid == 0) {
    close(pipe_fds[1]);
    signal(SIGINT, SIG_IGN);  // an interrupted run is cleaned up too
    signal(SIGTERM, SIG_IGN);
    char byte;
    while (read(pipe_fds[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    _exit(0);
  }
  close(pipe_fds[0]);  // the write end stays open, unseen by the programs we start
}

// The customer file with kSeededCustomers records, a copy with a damaged page,
// and a file that is not a data file.
void BuildFiles() {
  std::vector<std::string> argv = {RECMAN_PATH, "create", "customers.dat"};
  for (const char* arg : kCustomerLayoutArgs) argv.push_back(arg);
  RunResult created = RunProgram(argv);
  if (created.exit_code != 0) {
    std::fprintf(stderr, "%s", created.output.c_str());
    Fail("recman create failed");
  }
  {
    EngineFile file;
    if (file.Open("customers.dat") != ENGINE_STATUS_SUCCESS) Fail("cannot open the new file");
    for (uint32_t id = 0; id < kSeededCustomers; ++id)
      if (file.Insert(MakeCustomer(id, 0, kKanaGroups)) != ENGINE_STATUS_SUCCESS) Fail("cannot seed the file");
  }
  EngineStop();
  for (const char* name : {"customers.dat-wal", "customers.dat-shm"})
    if (access(name, F_OK) == 0) workspace->files.push_back({name, ReadFile(name)});
  std::string bytes = ReadFile("customers.dat");
  workspace->files.push_back({"customers.dat", bytes});
  // The last page overwritten: opening may work, reading it must fail cleanly.
  std::string damaged = bytes;
  for (size_t i = damaged.size() > 4096 ? damaged.size() - 4096 + 64 : 0; i < damaged.size(); ++i) damaged[i] = 'Z';
  workspace->files.push_back({"damaged.dat", damaged});
  workspace->files.push_back({"foreign.dat", "this is a text file, not a data file\n"});
}

void RestoreFiles() {
  EngineStop();
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    for (const char* name : {"customers.dat", "damaged.dat", "foreign.dat", "missing.dat"})
      unlink((std::string(name) + suffix).c_str());
  unlink("missing.dat");
  for (const SavedFile& file : workspace->files) WriteFile(file.name, file.bytes);
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint16_t U16() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  void Bytes(uint8_t* out, size_t length) {
    for (size_t i = 0; i < length; ++i) out[i] = Byte();
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

struct Session {
  std::array<std::array<uint8_t, ENGINE_POSITION_BLOCK_SIZE>, kBlocks> blocks{};
  Record last_read = MakeCustomer(1, 0, kKanaGroups);
};

constexpr uint8_t kClientIds[3][ENGINE_CLIENT_ID_SIZE] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
    {'f', 'u', 'z', 'z'},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17},  // differs from the first in its last byte only
};

void FillData(Input& in, const Session& session, uint8_t* data, uint32_t length) {
  Record record = session.last_read;
  switch (in.Byte() % 4) {
    case 1: record = MakeCustomer(in.Byte() % 64, 0, kKanaGroups); break;
    case 2: in.Bytes(data, length); return;
    case 3: {
      uint8_t offset = in.Byte();
      record[offset % kRecordLength] = in.Byte();
      break;
    }
    default: break;
  }
  std::memcpy(data, record.data(), length < kRecordLength ? length : kRecordLength);
  if (length > kRecordLength) std::memset(data + kRecordLength, ' ', length - kRecordLength);
}

void FillKey(Input& in, uint16_t operation, uint8_t* key, uint8_t length) {
  std::memset(key, ' ', length);
  std::string value;
  if (operation == ENGINE_OP_OPEN) {
    value = kFileNames[in.Byte() % std::size(kFileNames)];
    value.push_back(static_cast<char>(in.Byte()));  // usually the end of the name; otherwise part of it
  } else {
    uint8_t how = in.Byte() % 4;
    if (how == 3) {
      in.Bytes(key, length);
      return;
    }
    value = KeyValue(MakeCustomer(in.Byte() % 64, 0, kKanaGroups), how);
  }
  std::memcpy(key, value.data(), value.size() < length ? value.size() : length);
}

// The reads that return a record and its value of the key given.
bool IsRead(uint16_t operation) {
  return (operation >= ENGINE_OP_GET_EQUAL && operation <= ENGINE_OP_GET_LAST) || operation == ENGINE_OP_GET_DIRECT;
}

bool IsKeyOnlyRead(uint16_t operation) {
  return operation >= ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_EQUAL &&
         operation <= ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_LAST;
}

bool IsStep(uint16_t operation) {
  return operation == ENGINE_OP_STEP_FIRST || operation == ENGINE_OP_STEP_NEXT || operation == ENGINE_OP_STEP_LAST ||
         operation == ENGINE_OP_STEP_PREVIOUS;
}

// A commit through a connection of its own: a new customer (ids 64-127, so
// it may already be there) with its three key entries, or the record at a
// position (1-64) with its entries removed. Never waits: a file some client
// holds locked stays as it is.
void ForeignCommit(Input& in) {
  const uint8_t how = in.Byte();
  const uint8_t which = in.Byte();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2("customers.dat", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  auto run = [&](const char* sql, auto&& bind) {
    sqlite3_stmt* statement = nullptr;
    ok = ok && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
    if (ok) {
      bind(statement);
      ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
  };
  if (how & 1) {
    const sqlite3_int64 id = which % 64 + 1;
    run("DELETE FROM entries WHERE id = ?1", [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); });
    run("DELETE FROM records WHERE id = ?1", [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); });
  } else {
    const Record record = MakeCustomer(64 + which % 64, 0, kKanaGroups);
    run("INSERT INTO records(version, data) VALUES (1, ?1)",
        [&](sqlite3_stmt* s) { sqlite3_bind_blob(s, 1, record.data(), kRecordLength, SQLITE_STATIC); });
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    for (int key = 0; key < kKeyCount; ++key) {
      const std::string value = KeyValue(record, key);
      run("INSERT INTO entries(key, k, seq, id) VALUES (?1, ?2, ?3, ?4)", [&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, key);
        sqlite3_bind_blob(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, key == 0 ? 0 : id);  // the key-0 code is unique; a duplicate's seq its ticket
        sqlite3_bind_int64(s, 4, id);
      });
    }
  }
  sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void RunCall(Input& in, Session& session) {
  uint8_t selector = in.Byte();
  if (selector == 0xEF) {
    ForeignCommit(in);
    return;
  }
  uint16_t operation = selector < 0xF0 ? kOperations[selector % std::size(kOperations)] : in.U16();
  uint8_t control = in.Byte();
  auto& block = session.blocks[control & 3];
  int client = (control >> 2) & 3;
  if (control & 0x10) {
    uint8_t offset = in.Byte();
    block[offset % ENGINE_POSITION_BLOCK_SIZE] ^= in.Byte();
  }
  if (control & 0x20) block = session.blocks[in.Byte() & 3];
  uint32_t data_length = control & 0x40 ? in.U16() % kMaxDataLength : kRecordLength;
  uint8_t key_length = control & 0x80 ? in.Byte() : 255;
  uint8_t key_selector = in.Byte();
  EngineKeyNumber key_number;
  if (key_selector >= 0xC0) key_number = static_cast<EngineKeyNumber>(static_cast<int8_t>(key_selector));
  else if (operation == ENGINE_OP_OPEN) key_number = key_selector & 1 ? -2 : 0;
  else key_number = static_cast<EngineKeyNumber>(key_selector % 4);

  // Exactly-sized buffers: one byte beyond them is an ASan finding.
  std::unique_ptr<uint8_t[]> data(new uint8_t[data_length]);
  std::unique_ptr<uint8_t[]> key(new uint8_t[key_length]);
  FillData(in, session, data.get(), data_length);
  FillKey(in, operation, key.get(), key_length);
  const std::string data_before(reinterpret_cast<char*>(data.get()), data_length);
  const std::string key_before(reinterpret_cast<char*>(key.get()), key_length);
  uint32_t length = data_length;

  uint16_t status =
      client == 0 ? EngineCall(operation, block.data(), data.get(), &length, key.get(), key_length, key_number)
                  : EngineCallWithId(operation, block.data(), data.get(), &length, key.get(), key_length,
                                     key_number, const_cast<uint8_t*>(kClientIds[client - 1]));

  if (status != ENGINE_STATUS_SUCCESS) {
    if (length != data_length) Fail("a failed call changed the data length");
    if (std::memcmp(data.get(), data_before.data(), data_length) != 0) Fail("a failed call wrote the data buffer");
    if (std::memcmp(key.get(), key_before.data(), key_length) != 0) Fail("a failed call wrote the key buffer");
    return;
  }
  if (operation == ENGINE_OP_VERSION && (length != 5 || data[4] != 'S')) Fail("Version returned something else");
  if (operation == ENGINE_OP_GET_POSITION && length != 4) Fail("Get Position returned another length than 4");
  if (IsKeyOnlyRead(operation) &&
      (length != data_length || std::memcmp(data.get(), data_before.data(), data_length) != 0))
    Fail("a key-only read touched the data buffer or the data length");
  if (IsStep(operation)) {
    if (length != kRecordLength) Fail("a step returned another length than the record's");
    if (std::memcmp(key.get(), key_before.data(), key_length) != 0) Fail("a step wrote the key buffer");
    std::memcpy(session.last_read.data(), data.get(), kRecordLength);
  }
  if (IsRead(operation)) {
    // Only the customer files open successfully, and both have the customer layout.
    if (length != kRecordLength) Fail("a read returned another length than the record's");
    if (key_number < 0 || key_number >= kKeyCount) Fail("a read succeeded on a key the file lacks");
    std::memcpy(session.last_read.data(), data.get(), kRecordLength);
    std::string value = KeyValue(session.last_read, key_number);
    if (value.size() > key_length || std::memcmp(key.get(), value.data(), value.size()) != 0)
      Fail("a read left another value in the key buffer than the record's");
  }
}

}  // namespace
}  // namespace engine_test

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace engine_test;
  workspace = new Workspace{MakeFolder(), {}};
  RemoveWhenWeEnd(workspace->folder);
  if (chdir(workspace->folder.c_str()) != 0) Fail("cannot enter the temp folder");
  BuildFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine_test;
  RestoreFiles();
  Input in(data, size);
  Session session;
  for (int call = 0; call < kMaxCallsPerInput && !in.empty(); ++call) RunCall(in, session);
  EngineStop();  // closes every open, so each input leaves no state behind
  return 0;
}
