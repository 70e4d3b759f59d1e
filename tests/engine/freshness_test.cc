// Reads see what other processes committed before them: this process reads,
// a worker process commits a change and exits, and this process's very next
// call sees the change, however the engine keeps its reads between calls.
// Then this process browses fast while a worker inserts, and every insert
// the worker reported before a read began is there for that read.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine_file.h"
#include "engine/client_api.h"

namespace engine_test {
namespace {

// Customers 2, 4, .. 40; each of key 1's values (KANA + id % 97) is one
// customer's, so customer 40 ends key 1's order and 137 would follow it.
constexpr uint32_t kLastId = 40;

class Freshness : public ::testing::Test {
 protected:
  // A new file of its own name, made the current one.
  void MakeFile(const std::string& name) {
    path_ = dir_.File(name);
    ASSERT_EQ(CreateCustomerFile(path_), "");
    EngineFile file;
    ASSERT_EQ(file.Open(path_), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = 2; id <= kLastId; id += 2) ASSERT_EQ(file.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  }

  // The worker with `args` after the file name, to its end. Meanwhile
  // `reader` (another block of this process on the file) reads on, so that
  // this process's connection is never idle while the change is made.
  void Worker(const std::vector<std::string>& args, EngineFile& reader) {
    std::vector<std::string> argv = {WorkerPath(), args[0], path_};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    Child child = StartChild(argv, false);
    ASSERT_GT(child.pid, 0);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child.pid, &status, WNOHANG)) == 0)
      ASSERT_EQ(reader.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(2)), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(done, child.pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the worker's message is above";
  }

  ScratchDir dir_{ScratchRoot()};
  std::string path_;
};

// The id of the customer record `file` read last, or 0 for anything else.
uint32_t IdRead(const EngineFile& file) {
  auto identity = IdentifyCustomer(file.record());
  return identity ? identity->id : 0;
}

TEST_F(Freshness, NextCallSeesWhatAnotherProcessCommitted) {
  struct Case {
    const char* name;
    std::function<uint16_t(EngineFile&)> before;  // this process's read, which the worker then follows
    std::vector<std::string> change;              // the worker's command, FILE left out
    std::function<uint16_t(EngineFile&)> next;    // this process's very next call
    uint32_t id;                                  // the customer it must read
    uint32_t version;
  };
  auto equal = [](uint32_t id) {
    return [id](EngineFile& file) { return file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id)); };
  };
  auto move = [](uint16_t operation, int8_t key) {
    return [operation, key](EngineFile& file) { return file.Move(operation, key); };
  };
  const Case cases[] = {
      {"an insert right after the current record", equal(10), {"insert", "11", "1"},
       move(ENGINE_OP_GET_NEXT, 0), 11, 0},
      {"an insert right before the current record", equal(10), {"insert", "9", "1"},
       move(ENGINE_OP_GET_PREVIOUS, 0), 9, 0},
      {"an update of the record just read", equal(10), {"change", "10", "update"}, equal(10), 10, 1},
      {"a delete of the next record", equal(10), {"change", "12", "delete"}, move(ENGINE_OP_GET_NEXT, 0), 14, 0},
      {"a new first record", equal(10), {"insert", "1", "1"}, move(ENGINE_OP_GET_FIRST, 0), 1, 0},
      {"a duplicate at the end of the run", move(ENGINE_OP_GET_LAST, 1), {"insert", "137", "1"},
       move(ENGINE_OP_GET_NEXT, 1), 137, 0},
      {"an update of the record just read, met again by Previous and Next", equal(10),
       {"change", "10", "update"},
       [](EngineFile& file) {
         uint16_t status = file.Move(ENGINE_OP_GET_PREVIOUS, 0);
         return status != ENGINE_STATUS_SUCCESS ? status : file.Move(ENGINE_OP_GET_NEXT, 0);
       },
       10, 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFile("case" + std::to_string(index++) + ".dat");
    EngineFile file, reader;
    ASSERT_EQ(file.Open(path_), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(reader.Open(path_), ENGINE_STATUS_SUCCESS);
    // Some reads first, as a program browsing would make them.
    ASSERT_EQ(file.Move(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(file.Move(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(c.before(file), ENGINE_STATUS_SUCCESS);
    Worker(c.change, reader);
    EXPECT_EQ(c.next(file), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(file.record(), MakeCustomer(c.id, c.version));
  }
}

TEST_F(Freshness, FastBrowsingSeesEveryInsertReportedBeforeEachRead) {
  constexpr uint32_t kFirstNew = 1000, kCount = 100000;
  MakeFile("browsed.dat");
  Child writer = StartChild({WorkerPath(), "insert", path_, std::to_string(kFirstNew), std::to_string(kCount)}, true);
  ASSERT_GE(writer.output, 0);
  fcntl(writer.output, F_SETFL, fcntl(writer.output, F_GETFL) | O_NONBLOCK);
  EngineFile browser, checker;
  ASSERT_EQ(browser.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(checker.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(browser.Move(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  std::string pending;
  size_t reported = 0, reads = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!ended && std::chrono::steady_clock::now() < until) {
    // Each id the writer printed is committed: the next read finds it,
    // through its own block and through the block that is browsing.
    char chunk[4096];
    ssize_t got = read(writer.output, chunk, sizeof chunk);
    if (got == 0) ended = true;
    if (got > 0) pending.append(chunk, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const uint32_t id = static_cast<uint32_t>(std::stoul(pending.substr(0, end)));
      ++reported;
      ASSERT_EQ(checker.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id)), ENGINE_STATUS_SUCCESS) << "customer " << id;
      EXPECT_EQ(checker.record(), MakeCustomer(id));
      // Browsing from just before it reaches it next.
      ASSERT_EQ(browser.Seek(ENGINE_OP_GET_LESS, 0, CustomerCode(id)), ENGINE_STATUS_SUCCESS);
      ASSERT_EQ(browser.Move(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_SUCCESS) << "customer " << id;
      EXPECT_EQ(IdRead(browser), id);
    }
    // Browse on along key 0, round and round; the order never goes back.
    for (int i = 0; i < 50; ++i, ++reads) {
      const uint32_t was = IdRead(browser);
      uint16_t status = browser.Move(ENGINE_OP_GET_NEXT, 0);
      if (status == ENGINE_STATUS_END_OF_FILE) {
        status = browser.Move(ENGINE_OP_GET_FIRST, 0);
      } else if (status == ENGINE_STATUS_SUCCESS) {
        EXPECT_GT(IdRead(browser), was);
      }
      ASSERT_EQ(status, ENGINE_STATUS_SUCCESS);
    }
  }
  kill(writer.pid, SIGTERM);
  WaitChild(writer);
  EXPECT_GT(reported, 10u) << "the writer committed too little to tell";
  EXPECT_GT(reads, 1000u);
}

}  // namespace
}  // namespace engine_test
