// Clients of one server file on separate connections, as programs on
// separate machines would be: processes inserting and browsing at once, and
// a lost update across processes.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine/client_api.h"
#include "engine_file.h"
#include "server_customer_file.h"

namespace engine_test {
namespace {

constexpr int kWriters = 4;
constexpr uint32_t kIdsPerWriter = 100;

TEST(ServerClients, FourProcessesInsertAndBrowseOneServerFileAtOnce) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateServerCustomerFile(link, "pg"), "");
  std::vector<Child> children;
  for (int writer = 0; writer < kWriters; ++writer)
    children.push_back(StartChild({WorkerPath(), "churn", link, std::to_string(1000 + writer * kIdsPerWriter),
                                   std::to_string(kIdsPerWriter)},
                                  false));
  for (Child& child : children) EXPECT_EQ(WaitChild(child), 0) << "a worker failed; its message is above";
  std::map<uint32_t, Record> stored;
  ASSERT_EQ(ReadCustomers(link, stored), "");
  EXPECT_EQ(stored.size(), kWriters * kIdsPerWriter);
  for (uint32_t id = 1000; id < 1000 + kWriters * kIdsPerWriter; ++id)
    EXPECT_TRUE(stored.count(id) && stored[id] == MakeCustomer(id)) << "customer " << id;
  EXPECT_EQ(CheckCustomerFile(link), "");
}

// We read customer 3, another process changes or deletes it, our change is refused.
TEST(ServerClients, ChangeByAnotherProcessSinceOurReadIs80) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateServerCustomerFile(link, "pg"), "");
  for (const char* other : {"update", "delete"}) {
    SCOPED_TRACE(other);
    EngineFile ours;
    ASSERT_EQ(ours.Open(link), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(ours.Insert(MakeCustomer(3)), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(3)), ENGINE_STATUS_SUCCESS);
    RunResult result = RunProgram({WorkerPath(), "change", link, "3", other});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(ours.Update(MakeCustomer(3, 2)), ENGINE_STATUS_CONFLICT);
    EXPECT_EQ(ours.Delete(), ENGINE_STATUS_CONFLICT);
    EngineFile reader;
    ASSERT_EQ(reader.Open(link), ENGINE_STATUS_SUCCESS);
    uint16_t found = reader.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(3));
    if (std::string(other) == "update") {
      ASSERT_EQ(found, ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(reader.record(), MakeCustomer(3, 1)) << "the refused update wrote";
      ASSERT_EQ(reader.Delete(), ENGINE_STATUS_SUCCESS);
    } else {
      EXPECT_EQ(found, ENGINE_STATUS_KEY_NOT_FOUND);
    }
  }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// Create replacing a server file while another process has it open (as
// replace_test.cc does for a local file): that open answers 98 from its
// next call and never reads or writes the new file; a new open reads the
// new file, whose first record got a position the old file never gave.
TEST(ServerClients, CreateReplacingTheFileElsewhereAnswers98) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateServerCustomerFile(link, "pg"), "");
  EngineFile ours;
  ASSERT_EQ(ours.Open(link), ENGINE_STATUS_SUCCESS);
  for (uint32_t id = 1; id <= 5; ++id) ASSERT_EQ(ours.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(2)), ENGINE_STATUS_SUCCESS);

  RunResult other = RunProgram({WorkerPath(), "replace", link});
  ASSERT_EQ(other.exit_code, 0) << other.output;

  EXPECT_EQ(ours.Move(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(3)), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.record(), MakeCustomer(2)) << "a refused read wrote the record buffer";
  EXPECT_EQ(ours.Update(MakeCustomer(2, 4)), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.Insert(MakeCustomer(9)), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.Close(), ENGINE_STATUS_SUCCESS);

  EngineFile fresh;
  ASSERT_EQ(fresh.Open(link), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(fresh.Move(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(fresh.record(), MakeCustomer(3, 7));
  EXPECT_EQ(fresh.Move(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_END_OF_FILE) << "the old records or our writes are there";
  EXPECT_EQ(fresh.Close(), ENGINE_STATUS_SUCCESS);
  ServerSession session("pg");
  const std::string name = ServerFileNameFor(link);
  EXPECT_GT(std::stoll(session.Exec("SELECT min(id) FROM \"" + name + "\".records")), 5) << "a position given twice";
  EXPECT_EQ(CheckCustomerFile(link), "");
}

}  // namespace
}  // namespace engine_test
