/*
 * Converts between a FileDefinition and its byte layout, a header followed by one fixed-size
 * segment per key. DecodeDefinition fills a local definition, has NewDefinitionStatus check it and
 * hands it over only when all is well, so a refused buffer leaves the caller's definition
 * untouched. EncodeDefinition writes the same layout and adds the page size and record count,
 * which decoding ignores. Both find segment i at DefinitionLayoutSize(i), the size of a layout
 * with i keys.
 */
#include "definition_layout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/client_api.h"

namespace engine {

namespace {

// Header fields and key segment fields: their offsets.
constexpr size_t kRecordLengthAt = 0, kPageSizeAt = 2, kKeyCountAt = 4, kRecordCountAt = 6, kFileFlagsAt = 10;
constexpr size_t kPositionAt = 0, kLengthAt = 2, kKeyFlagsAt = 4, kTypeAt = 10;
constexpr uint16_t kKnownKeyFlags = ENGINE_KEY_FLAG_DUPLICATES | ENGINE_KEY_FLAG_MODIFIABLE;
constexpr uint8_t kUnsignedBytes = 0;  // the only key type

// Copies the bytes because `at` may not be aligned for a uint16_t; they are taken in the machine's
// own byte order.
uint16_t Get16(const unsigned char* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void Put16(unsigned char* at, uint64_t value) {
  // Caps a value that does not fit: 65536 is stored as 65535, where a bare cast would store 0.
  const uint16_t narrow = static_cast<uint16_t>(std::min<uint64_t>(value, UINT16_MAX));
  std::memcpy(at, &narrow, sizeof narrow);
}

void Put32(unsigned char* at, uint64_t value) {
  const uint32_t narrow = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
  std::memcpy(at, &narrow, sizeof narrow);
}

}  // namespace

uint32_t DefinitionLayoutSize(size_t keys) {
  return static_cast<uint32_t>(ENGINE_DEFINITION_HEADER_SIZE + keys * ENGINE_KEY_SEGMENT_SIZE);
}

Status DecodeDefinition(const void* data, uint32_t length, FileDefinition* definition) {
  if (!data || length < ENGINE_DEFINITION_HEADER_SIZE) return kDataLengthWrong;
  const auto* header = static_cast<const unsigned char*>(data);
  FileDefinition read;
  read.record_length = Get16(header + kRecordLengthAt);
  if (read.record_length == 0) return kInvalidRecordLength;
  const uint16_t keys = Get16(header + kKeyCountAt);
  if (keys == 0 || keys > kMaxKeys) return kInvalidKeyDefinition;
  if (Get16(header + kFileFlagsAt) != 0) return kInvalidKeyDefinition;  // no file flag is known
  // Must come before the loop: it keeps every segment read below inside the buffer.
  if (length < DefinitionLayoutSize(keys)) return kDataLengthWrong;
  for (size_t i = 0; i < keys; ++i) {
    const unsigned char* segment = header + DefinitionLayoutSize(i);
    const uint16_t position = Get16(segment + kPositionAt);
    const uint16_t flags = Get16(segment + kKeyFlagsAt);
    // Unknown flags, and the ones kept for later key kinds (another segment
    // follows, descending, typed, case-insensitive), are not honoured yet.
    if ((flags & ~kKnownKeyFlags) != 0 || segment[kTypeAt] != kUnsignedBytes || position == 0)
      return kInvalidKeyDefinition;
    KeyDefinition key;
    // Positions count from 1 and offsets from 0, so position 1 gives offset 0. Position 0 was
    // refused above, so this cannot wrap.
    key.offset = position - 1u;
    key.length = Get16(segment + kLengthAt);
    key.duplicates = (flags & ENGINE_KEY_FLAG_DUPLICATES) != 0;
    key.modifiable = (flags & ENGINE_KEY_FLAG_MODIFIABLE) != 0;
    read.keys.push_back(key);
  }
  std::string problem;
  if (Status status = NewDefinitionStatus(read, &problem); status != kOk) return status;
  *definition = std::move(read);
  return kOk;
}

void EncodeDefinition(const FileDefinition& definition, const FileFacts& facts, void* data) {
  auto* header = static_cast<unsigned char*>(data);
  // `data` must have room for the whole layout, as no length is passed. Zeroing also sets the file
  // flags and key types, not written below, to the values DecodeDefinition accepts.
  std::memset(header, 0, DefinitionLayoutSize(definition.keys.size()));
  Put16(header + kRecordLengthAt, definition.record_length);
  // A negative size becomes 0 first; cast directly, -1 would turn into a huge number and be stored
  // as 65535.
  Put16(header + kPageSizeAt, static_cast<uint64_t>(std::max<int64_t>(facts.page_size, 0)));
  Put16(header + kKeyCountAt, definition.keys.size());
  Put32(header + kRecordCountAt, static_cast<uint64_t>(std::max<int64_t>(facts.records, 0)));
  for (size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    unsigned char* segment = header + DefinitionLayoutSize(i);
    Put16(segment + kPositionAt, uint64_t{key.offset} + 1);
    Put16(segment + kLengthAt, key.length);
    Put16(segment + kKeyFlagsAt, (key.duplicates ? ENGINE_KEY_FLAG_DUPLICATES : 0) |
                                     (key.modifiable ? ENGINE_KEY_FLAG_MODIFIABLE : 0));
  }
}

}  // namespace engine
