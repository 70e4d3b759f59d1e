// The interface library against the recording engine: what each export hands
// the engine, what it writes into the caller's items and what it returns. The
// same table runs against every build; the key-number column differs between
// the 64-bit builds (the item's first byte) and the 32-bit one (both bytes).
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <array>

#include "reclink/reclink.h"
#include "recording_engine.h"

namespace {

constexpr bool kWholeKeyNumber = sizeof(void*) == 4;  // the 32-bit build
constexpr uint8_t kUntouched = 0xA5;

// The upper half of a 64-bit result; 0 on 32-bit builds, whose results are 32 bits.
uint32_t UpperHalf(RecLinkResult result) {
  if constexpr (sizeof result < 8) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(result) >> 16 >> 16);
}
int32_t LowerHalf(RecLinkResult result) { return static_cast<int32_t>(result); }

RecordedCall LastEngineCall(int32_t* count) {
  RecordedCall call;
  *count = RecordingEngineCalls(&call);
  return call;
}

// The caller's items of a record call, each followed by guard bytes so that
// a write past an item shows.
struct CallerItems {
  uint8_t operation[2 + 2];
  uint8_t status[2 + 2];
  uint8_t position_block[128];
  uint8_t data_buffer[108];
  uint8_t data_length[4];
  uint8_t key_buffer[255];
  uint8_t key_number[2 + 2];
  uint8_t client_id[16];

  CallerItems(uint16_t operation_code, int16_t key) {
    memset(this, kUntouched, sizeof *this);
    for (size_t i = 0; i < sizeof position_block; ++i) position_block[i] = static_cast<uint8_t>(i);
    memset(data_buffer, 'D', sizeof data_buffer);
    memset(key_buffer, ' ', sizeof key_buffer);
    memcpy(key_buffer, "C0001", 5);
    const uint32_t length = sizeof data_buffer;
    memcpy(data_length, &length, sizeof length);
    memcpy(operation, &operation_code, 2);
    memcpy(key_number, &key, 2);
  }
  uint16_t Status() const {
    uint16_t value;
    memcpy(&value, status, 2);
    return value;
  }
};

enum class RecordExport { kBtrv, kBtrvId };

struct RecordCallCase {
  const char* name;
  RecordExport entry;
  uint16_t operation;
  int16_t key_number_item;
  uint16_t engine_status;
  int32_t key_number_64;  // what the engine receives from the 64-bit builds
  int32_t key_number_32;  // ... and from the 32-bit build
};

const RecordCallCase kRecordCalls[] = {
    {"GetEqualSucceeds", RecordExport::kBtrv, 5, 0, 0, 0, 0},
    {"Status4PassesOn", RecordExport::kBtrv, 5, 0, 4, 0, 0},
    {"AllSixteenBitsPassOn", RecordExport::kBtrv, 5, 0, 0xFFFF, 0, 0},
    {"StopOperationGoesToEngineCall", RecordExport::kBtrv, 25, 0, 0, 0, 0},
    {"KeyNumberMinusOne", RecordExport::kBtrv, 9, -1, 0, -1, -1},
    {"KeyNumberTwo", RecordExport::kBtrv, 9, 2, 0, 2, 2},
    {"KeyNumberHighByteSet", RecordExport::kBtrv, 9, 0x0102, 0, 2, 0x0102},
    {"KeyNumberLowByteNegative", RecordExport::kBtrv, 9, 0x0180, 0, -128, 0x0180},
    {"WithIdInsertSucceeds", RecordExport::kBtrvId, 2, 0, 0, 0, 0},
    {"WithIdStatus4PassesOn", RecordExport::kBtrvId, 5, 0, 4, 0, 0},
    {"WithIdAllSixteenBitsPassOn", RecordExport::kBtrvId, 12, 1, 0xFFFF, 1, 1},
    {"WithIdStopOperationGoesToEngineCallWithId", RecordExport::kBtrvId, 25, 0, 0, 0, 0},
    {"WithIdKeyNumberMinusOne", RecordExport::kBtrvId, 9, -1, 0, -1, -1},
    {"WithIdKeyNumberHighByteSet", RecordExport::kBtrvId, 9, 0x0102, 0, 2, 0x0102},
};

class RecordCallTest : public ::testing::TestWithParam<RecordCallCase> {};

TEST_P(RecordCallTest, ForwardsOneEngineCallAndPassesItsStatusOn) {
  const RecordCallCase& c = GetParam();
  CallerItems items(c.operation, c.key_number_item);
  const CallerItems before = items;
  RecordingEngineReset(c.engine_status);

  const RecLinkResult result =
      c.entry == RecordExport::kBtrv
          ? _BTRV(items.operation, items.status, items.position_block, items.data_buffer,
                  items.data_length, items.key_buffer, items.key_number)
          : _BTRVID(items.operation, items.status, items.position_block, items.data_buffer,
                    items.data_length, items.key_buffer, items.key_number, items.client_id);

  int32_t calls;
  const RecordedCall call = LastEngineCall(&calls);
  ASSERT_EQ(calls, 1);
  if (c.entry == RecordExport::kBtrv) {
    EXPECT_EQ(call.entry, kEngineCallEntry);
  } else {
    EXPECT_EQ(call.entry, kEngineCallWithIdEntry);
    EXPECT_EQ(call.client_id, items.client_id);
  }
  EXPECT_EQ(call.operation, c.operation);
  EXPECT_EQ(call.position_block, items.position_block);
  EXPECT_EQ(call.data_buffer, items.data_buffer);
  EXPECT_EQ(static_cast<void*>(call.data_length), items.data_length);
  EXPECT_EQ(call.key_buffer, items.key_buffer);
  EXPECT_EQ(call.key_length, 255);
  EXPECT_EQ(call.key_number, kWholeKeyNumber ? c.key_number_32 : c.key_number_64);

  // The status item holds the engine's status, whatever it was before.
  EXPECT_EQ(items.Status(), c.engine_status);
  EXPECT_EQ(result, static_cast<RecLinkResult>(c.engine_status));
  EXPECT_EQ(UpperHalf(result), 0u);

  // Nothing else of the caller's changed: only the two status bytes differ.
  memcpy(items.status, before.status, 2);
  EXPECT_EQ(memcmp(&items, &before, sizeof items), 0);
}

INSTANTIATE_TEST_SUITE_P(Reclink, RecordCallTest, ::testing::ValuesIn(kRecordCalls),
                         [](const auto& info) { return std::string(info.param.name); });

enum class ResultExport { kInit, kStop };

struct EngineResultCase {
  const char* name;
  ResultExport entry;
  uint16_t engine_result;  // the engine's 16 bits
  int32_t expected;        // sign-extended to 32 bits
};

const EngineResultCase kEngineResults[] = {
    {"InitZero", ResultExport::kInit, 0, 0},
    {"InitOne", ResultExport::kInit, 1, 1},
    {"InitAllBitsIsMinusOne", ResultExport::kInit, 0xFFFF, -1},
    {"InitSignBitOnly", ResultExport::kInit, 0x8000, -32768},
    {"InitLargestPositive", ResultExport::kInit, 0x7FFF, 32767},
    {"StopZero", ResultExport::kStop, 0, 0},
    {"StopAllBitsIsMinusOne", ResultExport::kStop, 0xFFFF, -1},
    {"StopSignBitOnly", ResultExport::kStop, 0x8000, -32768},
};

class EngineResultTest : public ::testing::TestWithParam<EngineResultCase> {};

TEST_P(EngineResultTest, ReturnsTheEngineResultSignExtended) {
  const EngineResultCase& c = GetParam();
  // Not a readable address: EngineInit's argument must be passed on unread.
  void* const parameters = reinterpret_cast<void*>(static_cast<uintptr_t>(0x10));
  RecordingEngineReset(c.engine_result);

  const RecLinkResult result = c.entry == ResultExport::kInit ? _BTRVINIT(parameters) : _BTRVSTOP();

  int32_t calls;
  const RecordedCall call = LastEngineCall(&calls);
  ASSERT_EQ(calls, 1);
  if (c.entry == ResultExport::kInit) {
    EXPECT_EQ(call.entry, kEngineInitEntry);
    EXPECT_EQ(call.init_parameters, parameters);
  } else {
    EXPECT_EQ(call.entry, kEngineStopEntry);
  }
  EXPECT_EQ(LowerHalf(result), c.expected);
  EXPECT_EQ(UpperHalf(result), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reclink, EngineResultTest, ::testing::ValuesIn(kEngineResults),
                         [](const auto& info) { return std::string(info.param.name); });

enum class ConversionExport { kInt2X, kX2Int };

struct ConversionCase {
  const char* name;
  ConversionExport entry;
  std::array<uint8_t, 2> source;
  std::array<uint8_t, 3> target;  // after the call; it starts as kUntouched
};

// A native two-byte integer item: its bytes in the machine's own order.
std::array<uint8_t, 2> IntegerItem(int16_t value) {
  std::array<uint8_t, 2> bytes;
  memcpy(bytes.data(), &value, 2);
  return bytes;
}

// A two-byte integer target holding `value`, and the untouched byte after it.
std::array<uint8_t, 3> TargetHolding(uint16_t value) {
  std::array<uint8_t, 3> bytes;
  memcpy(bytes.data(), &value, 2);
  bytes[2] = kUntouched;
  return bytes;
}

constexpr uint8_t kU = kUntouched;
const ConversionCase kConversions[] = {
    {"Int2X321WritesItsLowByte", ConversionExport::kInt2X, IntegerItem(321), {65, kU, kU}},
    {"Int2XMinusOne", ConversionExport::kInt2X, IntegerItem(-1), {0xFF, kU, kU}},
    {"X2Int255WritesBothBytes", ConversionExport::kX2Int, {0xFF, 0x7F}, TargetHolding(255)},
    {"X2IntZeroClearsBothBytes", ConversionExport::kX2Int, {0x00, 0xFF}, TargetHolding(0)},
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, WritesOnlyTheTargetAndReturnsZero) {
  const ConversionCase& c = GetParam();
  std::array<uint8_t, 2> source = c.source;
  std::array<uint8_t, 3> target;
  target.fill(kUntouched);
  RecordingEngineReset(0);

  const RecLinkResult result = c.entry == ConversionExport::kInt2X
                                  ? _INT2X(source.data(), target.data())
                                  : _X2INT(source.data(), target.data());

  EXPECT_EQ(result, 0);
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(source, c.source);
  int32_t calls;
  LastEngineCall(&calls);
  EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Reclink, ConversionTest, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
