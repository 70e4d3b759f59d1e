// KeyOrderScan (engine/data_file.h): one seek of the store per record, all
// of a scan (from First or Equal on) in one state of the file.
#include <utility>

#include "engine/data_file.h"
#include "core/sort_key.h"
#include "core/store.h"

namespace engine {

namespace {

// Holds its place as the last entry found: a step seeks onward from that entry's point, so no
// cursor stays open in the store between calls.
class StoreKeyOrderScan final : public KeyOrderScan {
 public:
  explicit StoreKeyOrderScan(std::unique_ptr<Store> store) : store_(std::move(store)) {}

  const FileDefinition& definition() const override { return store_->definition(); }

  Status First(int key, std::string* record) override {
    if (key < 0 || static_cast<size_t>(key) >= store_->definition().keys.size()) return kInvalidKeyNumber;
    key_ = key;
    // Must come before the seek, so that this seek and the Next calls after it read the same
    // state.
    if (Status status = store_->ReadOneState(); status != kOk) return status;
    return Take(store_->Seek(key_, Find::kFirst, {}, &entry_), record);
  }

  Status Equal(int key, std::string_view value, std::string* record) override {
    const FileDefinition& file = store_->definition();
    if (key < 0 || static_cast<size_t>(key) >= file.keys.size()) return kInvalidKeyNumber;
    key_ = key;
    if (value.size() != KeyLength(file.keys[static_cast<size_t>(key)])) return kInvalidKeyValue;
    if (!store_->sort_keys()[static_cast<size_t>(key)].FromKeyValue(value, &equal_)) return kInvalidKeyValue;
    if (Status status = store_->ReadOneState(); status != kOk) return status;
    // Starts just before the first entry of the value and takes what follows. With entries 10, 20,
    // 20, 30, Equal of 20 finds the first 20, while Equal of 15 also lands on 20, which differs
    // and gives kKeyNotFound. `record` may have been overwritten by then, so it counts only with
    // kOk.
    Status status = Take(store_->Seek(key_, Find::kAfter, {equal_, kBeforeValue}, &entry_), record);
    if (status == kEndOfFile || (status == kOk && entry_.point.value != equal_)) return kKeyNotFound;
    return status;
  }

  Status NextEqual(std::string* record) override {
    Status status = Next(record);
    return status == kOk && entry_.point.value != equal_ ? kEndOfFile : status;
  }

  Status Next(std::string* record) override {
    // No First or Equal has chosen a key yet, so there is no point to go on from.
    if (key_ < 0) return kInvalidPositioning;
    // A copy, because Seek writes its result into entry_, the same object the starting point comes
    // from.
    const KeyPoint from = entry_.point;
    return Take(store_->Seek(key_, Find::kAfter, from, &entry_), record);
  }

 private:
  Status Take(Status status, std::string* record) {
    if (status == kOk) *record = entry_.record;
    return status;
  }

  std::unique_ptr<Store> store_;
  int key_ = -1;
  Entry entry_;
  std::string equal_;  // the sort key Equal seeks
};

}  // namespace

// `*scan` is set only on success; the scan then owns the store.
Status OpenKeyOrderScan(const std::string& path, std::unique_ptr<KeyOrderScan>* scan) {
  std::unique_ptr<Store> store;
  if (Status status = OpenStore(path, true, &store); status != kOk) return status;
  *scan = std::make_unique<StoreKeyOrderScan>(std::move(store));
  return kOk;
}

}  // namespace engine
