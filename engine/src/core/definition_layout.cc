/*
 * Translates between a FileDefinition and the flat byte layout that callers exchange: a header,
 * then one entry per key segment, with a flag chaining the entries of one key. Decoding checks the
 * bytes as it walks them, hands the result to NewDefinitionStatus and fills the caller's
 * definition only if everything passed. Encoding writes the same fields back and trusts the caller
 * to have sized the buffer with DefinitionLayoutSize. Numbers are in the machine's own byte order.
 */
#include "core/definition_layout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/client_api.h"

namespace engine {

namespace {

// Header fields and key segment fields: their offsets.
constexpr size_t kRecordLengthAt = 0, kPageSizeAt = 2, kKeyCountAt = 4, kRecordCountAt = 6, kFileFlagsAt = 10;
constexpr size_t kPositionAt = 0, kLengthAt = 2, kKeyFlagsAt = 4, kTypeAt = 10;
// Flags of the whole key (the same on each of its segments) and of one segment.
constexpr uint16_t kKeyFlags = ENGINE_KEY_FLAG_DUPLICATES | ENGINE_KEY_FLAG_MODIFIABLE;
// Decoding refuses an entry with a flag outside this set, so a new flag must be added here before
// it is accepted.
constexpr uint16_t kKnownKeyFlags = kKeyFlags | ENGINE_KEY_FLAG_SEGMENT_FOLLOWS | ENGINE_KEY_FLAG_DESCENDING |
                                    ENGINE_KEY_FLAG_TYPED | ENGINE_KEY_FLAG_CASE_INSENSITIVE;

// Copying with memcpy lets the caller's buffer have any alignment.
uint16_t Get16(const unsigned char* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A value too large for the field is written as its maximum instead of being cut to its low bits:
// 70000 becomes 65535, not 4464.
void Put16(unsigned char* at, uint64_t value) {
  const uint16_t narrow = static_cast<uint16_t>(std::min<uint64_t>(value, UINT16_MAX));
  std::memcpy(at, &narrow, sizeof narrow);
}

void Put32(unsigned char* at, uint64_t value) {
  const uint32_t narrow = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
  std::memcpy(at, &narrow, sizeof narrow);
}

// The header's names for the limits and types are the engine's own.
static_assert(ENGINE_MAX_KEYS == kMaxKeys && ENGINE_MAX_KEY_SEGMENTS == kMaxKeySegments);
// These equalities let the code below cast between the type byte and KeyType without a conversion
// table.
static_assert(ENGINE_KEY_TYPE_BYTES == static_cast<int>(KeyType::kBytes) &&
              ENGINE_KEY_TYPE_INT == static_cast<int>(KeyType::kSignedNative) &&
              ENGINE_KEY_TYPE_UINT == static_cast<int>(KeyType::kUnsignedNative) &&
              ENGINE_KEY_TYPE_INT_BE == static_cast<int>(KeyType::kSignedBigEndian) &&
              ENGINE_KEY_TYPE_UINT_BE == static_cast<int>(KeyType::kUnsignedBigEndian) &&
              ENGINE_KEY_TYPE_PACKED == static_cast<int>(KeyType::kPacked) &&
              ENGINE_KEY_TYPE_ZONED == static_cast<int>(KeyType::kZoned));

}  // namespace

size_t SegmentCount(const FileDefinition& definition) {
  size_t segments = 0;
  for (const KeyDefinition& key : definition.keys) segments += 1 + key.more.size();
  return segments;
}

// A key of one segment and a key of three make four entries: 16 + 4 * 16 = 80 bytes.
uint32_t DefinitionLayoutSize(const FileDefinition& definition) {
  return static_cast<uint32_t>(ENGINE_DEFINITION_HEADER_SIZE + SegmentCount(definition) * ENGINE_KEY_SEGMENT_SIZE);
}

// Builds the definition in a local variable, so on any failure the caller's one is left untouched.
// Bytes after the last announced segment are ignored.
Status DecodeDefinition(const void* data, uint32_t length, FileDefinition* definition) {
  if (!data || length < ENGINE_DEFINITION_HEADER_SIZE) return kDataLengthWrong;
  const auto* header = static_cast<const unsigned char*>(data);
  FileDefinition read;
  read.record_length = Get16(header + kRecordLengthAt);
  if (read.record_length == 0) return kInvalidRecordLength;
  const uint16_t keys = Get16(header + kKeyCountAt);
  if (keys == 0 || keys > kMaxKeys) return kInvalidKeyDefinition;
  if (Get16(header + kFileFlagsAt) != 0) return kInvalidKeyDefinition;  // no file flag is known
  size_t at = ENGINE_DEFINITION_HEADER_SIZE;
  for (size_t i = 0; i < keys; ++i) {
    KeyDefinition key;
    uint16_t key_flags = 0;
    // The header counts keys, not segments, so a key's end is known only from an entry without the
    // segment-follows flag.
    for (size_t segments = 0;; ++segments) {
      // Tested before the entry is touched: if the second entry of a 48-byte buffer announces
      // another, the third would end at 64 and the call gets kDataLengthWrong.
      if (length < at + ENGINE_KEY_SEGMENT_SIZE) return kDataLengthWrong;
      const unsigned char* entry = header + at;
      at += ENGINE_KEY_SEGMENT_SIZE;
      const uint16_t position = Get16(entry + kPositionAt);
      const uint16_t flags = Get16(entry + kKeyFlagsAt);
      // Positions count from 1. Zero must be refused here, because the subtraction below would
      // wrap it to a huge offset.
      if ((flags & ~kKnownKeyFlags) != 0 || position == 0) return kInvalidKeyDefinition;
      if (segments == 0) key_flags = flags & kKeyFlags;
      // Every segment must repeat the duplicates and modifiable flags of the key's first one. The
      // count test also ends a chain that runs past the segment limit.
      if ((flags & kKeyFlags) != key_flags || segments >= kMaxKeySegments) return kInvalidKeyDefinition;
      // The type byte counts only with the typed flag; without it, only 0.
      const bool typed = (flags & ENGINE_KEY_FLAG_TYPED) != 0;
      if (!typed && entry[kTypeAt] != 0) return kInvalidKeyDefinition;
      KeySegment segment{position - 1u, Get16(entry + kLengthAt), static_cast<KeyType>(entry[kTypeAt]),
                         (flags & ENGINE_KEY_FLAG_DESCENDING) != 0,
                         (flags & ENGINE_KEY_FLAG_CASE_INSENSITIVE) != 0};
      // The reverse of Segments: the first entry goes into the key's own fields, later ones into
      // the list.
      if (segments == 0) {
        key.offset = segment.offset;
        key.length = segment.length;
        key.type = segment.type;
        key.descending = segment.descending;
        key.case_insensitive = segment.case_insensitive;
      } else {
        key.more.push_back(segment);
      }
      if ((flags & ENGINE_KEY_FLAG_SEGMENT_FOLLOWS) == 0) break;
    }
    key.duplicates = (key_flags & ENGINE_KEY_FLAG_DUPLICATES) != 0;
    key.modifiable = (key_flags & ENGINE_KEY_FLAG_MODIFIABLE) != 0;
    read.keys.push_back(key);
  }
  std::string problem;
  // Limits not tested above, such as the largest record length, segments outside the record and
  // keys defined alike, are caught here. Only the status is passed on; the text is dropped.
  if (Status status = NewDefinitionStatus(read, &problem); status != kOk) return status;
  *definition = std::move(read);
  return kOk;
}

void EncodeDefinition(const FileDefinition& definition, const FileFacts& facts, void* data) {
  auto* header = static_cast<unsigned char*>(data);
  // Clearing the whole layout first leaves zero in the fields not written below, among them the
  // file flags, which decoding requires to be zero.
  std::memset(header, 0, DefinitionLayoutSize(definition));
  Put16(header + kRecordLengthAt, definition.record_length);
  // A negative page size or record count is written as 0; converted to unsigned as it is, it would
  // come out as the field's maximum.
  Put16(header + kPageSizeAt, static_cast<uint64_t>(std::max<int64_t>(facts.page_size, 0)));
  Put16(header + kKeyCountAt, definition.keys.size());
  Put32(header + kRecordCountAt, static_cast<uint64_t>(std::max<int64_t>(facts.records, 0)));
  unsigned char* entry = header + ENGINE_DEFINITION_HEADER_SIZE;
  for (const KeyDefinition& key : definition.keys) {
    const std::vector<KeySegment> segments = Segments(key);
    // The entry pointer runs on across keys, so all segments lie back to back with no gap between
    // keys.
    for (size_t j = 0; j < segments.size(); ++j, entry += ENGINE_KEY_SEGMENT_SIZE) {
      const KeySegment& segment = segments[j];
      // Typed: any segment that is not plain bytes compared with case.
      const bool typed = segment.type != KeyType::kBytes;
      Put16(entry + kPositionAt, uint64_t{segment.offset} + 1);
      Put16(entry + kLengthAt, segment.length);
      // The key's own flags are repeated on each entry, as decoding demands. Segment-follows is
      // set on all but the last: for three segments it is set, set, clear.
      Put16(entry + kKeyFlagsAt, (key.duplicates ? ENGINE_KEY_FLAG_DUPLICATES : 0) |
                                    (key.modifiable ? ENGINE_KEY_FLAG_MODIFIABLE : 0) |
                                    (j + 1 < segments.size() ? ENGINE_KEY_FLAG_SEGMENT_FOLLOWS : 0) |
                                    (segment.descending ? ENGINE_KEY_FLAG_DESCENDING : 0) |
                                    (typed ? ENGINE_KEY_FLAG_TYPED : 0) |
                                    (segment.case_insensitive ? ENGINE_KEY_FLAG_CASE_INSENSITIVE : 0));
      entry[kTypeAt] = static_cast<unsigned char>(segment.type);
    }
  }
}

}  // namespace engine
