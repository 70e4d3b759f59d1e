#include "core/operations.h"

#include <algorithm>
#include <cstring>

#include "core/definition_layout.h"
#include "core/version.h"

namespace engine {

namespace {

// The key a read or insert names, or nullptr when the file has none such.
const KeyDefinition* KeyOf(const OpenFile& file, int key_number) {
  const auto& keys = file.store->definition().keys;
  if (key_number < 0 || static_cast<size_t>(key_number) >= keys.size()) return nullptr;
  return &keys[static_cast<size_t>(key_number)];
}

constexpr uint32_t kPositionLength = 4;  // a position in the data buffer: unsigned, machine order

bool DataLengthIs(const Call& call, uint32_t length) {
  return call.data_length && call.data_buffer && *call.data_length == length;
}

// Makes a found or placed entry the position and current record.
void Land(OpenFile& file, int key, const Entry& entry) {
  file.key = key;
  file.point.value.assign(entry.point.value);
  file.point.seq = entry.point.seq;
  file.point_pending = false;
  file.has_current = true;
  file.current = entry.ref;
}

// Writes the record's own key value (never its sort key) to the key buffer.
void WriteKey(const Call& call, const KeyDefinition& key, const Entry& entry) {
  if (!call.key_buffer || call.key_length < KeyLength(key)) return;
  auto* out = static_cast<char*>(call.key_buffer);
  std::memcpy(out, entry.record.data() + key.offset, key.length);
  out += key.length;
  for (const KeySegment& segment : key.more) {
    std::memcpy(out, entry.record.data() + segment.offset, segment.length);
    out += segment.length;
  }
}

// How one read finds its record. `from`: kValue seeks from the key buffer's
// value, on the side of its duplicates that `side` names; kPosition from the
// cursor (Next, Previous); kEnd from an end of the key's order (First, Last).
enum class From { kValue, kPosition, kEnd };
struct ReadRow {
  uint16_t operation;
  From from;
  Find how;
  int64_t side;            // kBeforeValue or kAfterValue, for kValue
  bool exact;              // only a record with the very value (Get Equal)
  bool positions_on_miss;  // a miss still moves the position to where the value would stand
};
constexpr ReadRow kReads[] = {
    {ENGINE_OP_GET_EQUAL, From::kValue, Find::kAfter, kBeforeValue, true, false},
    {ENGINE_OP_GET_NEXT, From::kPosition, Find::kAfter, kBeforeValue, false, false},
    {ENGINE_OP_GET_PREVIOUS, From::kPosition, Find::kBefore, kBeforeValue, false, false},
    {ENGINE_OP_GET_GREATER, From::kValue, Find::kAfter, kAfterValue, false, true},
    {ENGINE_OP_GET_GREATER_OR_EQUAL, From::kValue, Find::kAfter, kBeforeValue, false, true},
    {ENGINE_OP_GET_LESS, From::kValue, Find::kBefore, kBeforeValue, false, true},
    {ENGINE_OP_GET_LESS_OR_EQUAL, From::kValue, Find::kBefore, kAfterValue, false, true},
    {ENGINE_OP_GET_FIRST, From::kEnd, Find::kFirst, kBeforeValue, false, false},
    {ENGINE_OP_GET_LAST, From::kEnd, Find::kLast, kBeforeValue, false, false},
};

const ReadRow* ReadRowOf(uint16_t operation) {
  for (const ReadRow& row : kReads)
    if (row.operation == operation) return &row;
  return nullptr;
}

// Completes the position a Get Direct left pending (open_file.h): in a key
// without duplicates the gap after the value, or before it going back, is
// the record's own place, whether or not the record is still there.
void SettlePoint(OpenFile& file, bool forward) {
  if (!file.point_pending) return;
  file.point.seq = forward ? kAfterValue : kBeforeValue;
  file.point_pending = false;
}

}  // namespace

namespace {

// A read by key; `key_only`: the data buffer and data length are neither
// read nor written, only the key buffer receives the found value.
Status Read(OpenFile& file, const Call& call, uint16_t operation, bool key_only) {
  const KeyDefinition* key = KeyOf(file, call.key_number);
  if (!key) return kInvalidKeyNumber;
  const uint32_t record_length = file.store->definition().record_length;
  if (!key_only && (!call.data_length || !call.data_buffer || *call.data_length < record_length))
    return kDataLengthWrong;
  if (!call.key_buffer || call.key_length < KeyLength(*key)) return kKeyBufferTooShort;
  const ReadRow* read = ReadRowOf(operation);
  if (!read) return kInvalidOperation;
  if (read->from == From::kPosition) {
    if (file.key < 0) return kInvalidPositioning;
    if (file.key != call.key_number) return kDifferentKeyNumber;
    SettlePoint(file, read->how == Find::kAfter);
  }

  // The value a lookup starts from, as a sort key in the key's own type, and
  // where a failed one leaves the position.
  KeyPoint& miss = file.sought;
  if (read->from == From::kValue &&
      !file.store->sort_keys()[static_cast<size_t>(call.key_number)].FromKeyValue(
          std::string_view(static_cast<const char*>(call.key_buffer), KeyLength(*key)), &miss.value))
    return kInvalidKeyValue;
  miss.seq = read->side;
  Entry& found = file.found;
  Status status = file.store->Seek(call.key_number, read->how,
                                   read->from == From::kPosition ? file.point : miss, &found);
  if (read->exact && (status == kEndOfFile || (status == kOk && found.point.value != miss.value)))
    status = kKeyNotFound;
  if (status == kEndOfFile && read->positions_on_miss) {
    file.key = call.key_number;
    file.point.value.assign(miss.value);
    file.point.seq = miss.seq;
    file.point_pending = false;
    file.has_current = false;
  }
  if (status != kOk) return status;
  if (!key_only) {
    std::memcpy(call.data_buffer, found.record.data(), record_length);
    *call.data_length = record_length;
  }
  WriteKey(call, *key, found);
  Land(file, call.key_number, found);
  return kOk;
}

// Runs `write` past the file's change gate.
template <class Write>
Status Change(OpenFile& file, Write&& write) {
  if (file.gate) {
    if (Status status = file.gate->BeforeChange(file); status != kOk) return status;
  }
  Status status = write();
  if (file.gate) file.gate->AfterChange(file, status);
  return status;
}

}  // namespace

Status ReadRecord(OpenFile& file, const Call& call) { return Read(file, call, call.operation, false); }

Status ReadKeyOnly(OpenFile& file, const Call& call) {
  return Read(file, call, static_cast<uint16_t>(call.operation - ENGINE_OP_KEY_ONLY_BIAS), true);
}

Status InsertRecord(OpenFile& file, const Call& call) {
  if (file.read_only) return kReadOnly;
  const KeyDefinition* key = KeyOf(file, call.key_number);
  if (!key) return kInvalidKeyNumber;
  const uint32_t record_length = file.store->definition().record_length;
  if (!DataLengthIs(call, record_length)) return kDataLengthWrong;
  Entry placed;
  std::string_view record(static_cast<const char*>(call.data_buffer), record_length);
  Status status = Change(file, [&] { return file.store->Insert(record, call.key_number, &placed); });
  if (status != kOk) return status;
  // An auto-numbered key's number goes back into the caller's record.
  if (placed.record != record) std::memcpy(call.data_buffer, placed.record.data(), record_length);
  Land(file, call.key_number, placed);
  WriteKey(call, *key, placed);
  return kOk;
}

// A change through a read-only open: 46, or 84 for a record that waits
// for recovery (store.h's InPendingPart).
Status RefusedReadOnly(OpenFile& file) {
  return file.has_current && file.store->InPendingPart(file.current.id) ? kRecordLocked : kReadOnly;
}

Status UpdateRecord(OpenFile& file, const Call& call) {
  if (file.read_only) return RefusedReadOnly(file);
  if (!file.has_current) return kInvalidPositioning;
  const uint32_t record_length = file.store->definition().record_length;
  if (!DataLengthIs(call, record_length)) return kDataLengthWrong;
  // The position follows the record in the key being browsed.
  Entry placed;
  std::string_view record(static_cast<const char*>(call.data_buffer), record_length);
  const int64_t id = file.current.id;
  if (Status status = file.locks.CheckFree(id); status != kOk) return status;
  Status status = Change(file, [&] { return file.store->Update(file.current, record, file.key, &placed); });
  if (status != kOk) return status;
  Land(file, file.key, placed);
  file.locks.AfterChange(id);
  return kOk;
}

Status DeleteRecord(OpenFile& file, const Call&) {
  if (file.read_only) return RefusedReadOnly(file);
  if (!file.has_current) return kInvalidPositioning;
  if (Status status = file.locks.CheckFree(file.current.id); status != kOk) return status;
  Status status = Change(file, [&] { return file.store->Delete(file.current); });
  if (status != kOk) return status;
  file.locks.AfterChange(file.current.id);
  // The position stays where the record stood, so Next and Previous go on from there.
  file.has_current = false;
  return kOk;
}

Status StatFile(OpenFile& file, const Call& call) {
  const FileDefinition& definition = file.store->definition();
  const uint32_t size = DefinitionLayoutSize(definition);
  if (!call.data_length || !call.data_buffer || *call.data_length < size) return kDataLengthWrong;
  if (!call.key_buffer || call.key_length < ENGINE_KEY_BUFFER_SIZE) return kKeyBufferTooShort;
  FileFacts facts;
  if (Status status = file.store->Describe(&facts); status != kOk) return status;
  EncodeDefinition(definition, facts, call.data_buffer);
  *call.data_length = size;
  std::memset(call.key_buffer, ' ', ENGINE_KEY_BUFFER_SIZE);
  std::memcpy(call.key_buffer, file.name.data(), std::min<size_t>(file.name.size(), ENGINE_KEY_BUFFER_SIZE));
  return kOk;
}

// Positions and physical order. A position is a record's id: it names the
// record for its whole life and is never given to another (the store's ids
// are never reused), so Get Direct finds it again after any update.

Status ReportPosition(OpenFile& file, const Call& call) {
  if (!call.data_length || !call.data_buffer || *call.data_length < kPositionLength)
    return kDataLengthWrong;
  if (!file.has_current) return kInvalidPositioning;
  // A record of a file past 2^32 ids has no 4-byte position: never report another record's.
  if (file.current.id < 0 || file.current.id > UINT32_MAX) return kIoError;
  const uint32_t position = static_cast<uint32_t>(file.current.id);
  std::memcpy(call.data_buffer, &position, kPositionLength);
  *call.data_length = kPositionLength;
  return kOk;
}

Status ReadDirect(OpenFile& file, const Call& call) {
  const KeyDefinition* key = KeyOf(file, call.key_number);
  if (!key) return kInvalidKeyNumber;
  const uint32_t record_length = file.store->definition().record_length;
  if (!call.data_length || !call.data_buffer || *call.data_length < record_length ||
      *call.data_length < kPositionLength)
    return kDataLengthWrong;
  if (!call.key_buffer || call.key_length < KeyLength(*key)) return kKeyBufferTooShort;
  uint32_t position;
  std::memcpy(&position, call.data_buffer, kPositionLength);
  // A key without duplicates needs no entry: its value places the position
  // (SettlePoint). One with duplicates reads the record's place among them.
  const bool pending = !key->duplicates;
  Entry& found = file.found;
  Status status = pending ? file.store->RecordAt(position, call.key_number, &found)
                          : file.store->ReadAt(position, call.key_number, &found);
  if (status != kOk) return status;
  if (pending && found.point.value.empty() &&
      !file.store->sort_keys()[static_cast<size_t>(call.key_number)].FromRecord(found.record, &found.point.value))
    return kIoError;  // a stored record whose key value its key's type refuses: damage
  std::memcpy(call.data_buffer, found.record.data(), record_length);
  *call.data_length = record_length;
  WriteKey(call, *key, found);
  Land(file, call.key_number, found);
  file.point_pending = pending;
  return kOk;
}

Status StepRecord(OpenFile& file, const Call& call) {
  Find how;
  switch (call.operation) {
    case ENGINE_OP_STEP_FIRST: how = Find::kFirst; break;
    case ENGINE_OP_STEP_LAST: how = Find::kLast; break;
    case ENGINE_OP_STEP_NEXT: how = Find::kAfter; break;
    case ENGINE_OP_STEP_PREVIOUS: how = Find::kBefore; break;
    default: return kInvalidOperation;
  }
  const uint32_t record_length = file.store->definition().record_length;
  if (!call.data_length || !call.data_buffer || *call.data_length < record_length) return kDataLengthWrong;
  const bool from_current = how == Find::kAfter || how == Find::kBefore;
  if (from_current && !file.has_current) return kInvalidPositioning;
  Entry& found = file.found;
  Status status = file.store->StepTo(how, from_current ? file.current.id : 0, &found);
  if (status != kOk) return status;
  std::memcpy(call.data_buffer, found.record.data(), record_length);
  *call.data_length = record_length;
  // A step leaves no key position: Get Next and Get Previous need a keyed read first.
  file.key = -1;
  file.point = {};
  file.point_pending = false;
  file.has_current = true;
  file.current = found.ref;
  return kOk;
}

Status ReportVersion(const Call& call) {
  if (!call.data_length || !call.data_buffer || *call.data_length < kVersionLength)
    return kDataLengthWrong;
  auto* out = static_cast<unsigned char*>(call.data_buffer);
  const uint16_t major = kEngineMajorVersion, minor = kEngineMinorVersion;
  std::memcpy(out, &major, sizeof major);
  std::memcpy(out + 2, &minor, sizeof minor);
  out[4] = static_cast<unsigned char>(kEngineVersionLetter);
  *call.data_length = kVersionLength;
  return kOk;
}

}  // namespace engine
