// 32-bit build: every export follows the C convention, leaving its arguments
// on the stack for the caller to remove, and returns its result in EAX.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "arguments_left.h"
#include "reclink/reclink.h"
#include "recording_engine.h"

namespace {

struct ExportCase {
  const char* name;
  const void* function;
  uint32_t argument_count;
  int32_t result;  // with the engine answering 4
};

const ExportCase kExports[] = {
    {"BTRV", reinterpret_cast<const void*>(&_BTRV), 7, 4},
    {"BTRVID", reinterpret_cast<const void*>(&_BTRVID), 8, 4},
    {"BTRVINIT", reinterpret_cast<const void*>(&_BTRVINIT), 1, 4},
    {"BTRVSTOP", reinterpret_cast<const void*>(&_BTRVSTOP), 0, 4},
    {"INT2X", reinterpret_cast<const void*>(&_INT2X), 2, 0},
    {"X2INT", reinterpret_cast<const void*>(&_X2INT), 2, 0},
};

class CConventionTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(CConventionTest, CallerRemovesTheArguments) {
  const ExportCase& c = GetParam();
  // Large enough for any of the items; operation code 5, key number 0.
  alignas(8) static uint8_t items[8][256];
  memset(items, 0, sizeof items);
  items[0][0] = 5;
  void* arguments[8];
  for (int i = 0; i < 8; ++i) arguments[i] = items[i];
  RecordingEngineReset(4);

  const ArgumentsLeft call = CallWithArguments(c.function, arguments, c.argument_count);

  EXPECT_EQ(call.bytes_left, 4 * c.argument_count);
  EXPECT_EQ(call.result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Reclink, CConventionTest, ::testing::ValuesIn(kExports),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
