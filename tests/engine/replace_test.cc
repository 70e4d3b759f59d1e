// Create replacing a file in place while another process has it open: that
// process's open answers FILE_REPLACED from its next call on, and never
// hands out a record of the new file, even one of the same definition and
// key value; a new open reads the new file.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "customer_file.h"
#include "engine_file.h"
#include "engine/client_api.h"
#include "workload.h"

namespace engine_test {
namespace {

TEST(ReplaceInPlace, AnotherProcessesOpenAnswersReplacedAndNeverMisreads) {
  ScratchDir dir(ScratchRoot());
  const std::string path = dir.File("customers.dat");
  ASSERT_EQ(CreateCustomerFile(path), "");
  EngineFile ours;
  ASSERT_EQ(ours.Open(path), ENGINE_STATUS_SUCCESS);
  for (uint32_t id = 1; id <= 5; ++id) ASSERT_EQ(ours.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(2)), ENGINE_STATUS_SUCCESS);

  RunResult other = RunProgram({WorkerPath(), "replace", path});
  ASSERT_EQ(other.exit_code, 0) << other.output;

  // Customer 3 is in the new file, at another version: any read that
  // reached it would be a misread of a file this open never opened.
  EXPECT_EQ(ours.Move(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(3)), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.record(), MakeCustomer(2)) << "a refused read wrote the record buffer";
  EXPECT_EQ(ours.Insert(MakeCustomer(9)), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(ours.Close(), ENGINE_STATUS_SUCCESS);

  EngineFile fresh;
  ASSERT_EQ(fresh.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(fresh.Move(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(fresh.record(), MakeCustomer(3, 7));
  EXPECT_EQ(fresh.Move(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_END_OF_FILE) << "the old records or our insert are there";
  EXPECT_EQ(CheckCustomerFile(path), "");
}

}  // namespace
}  // namespace engine_test
