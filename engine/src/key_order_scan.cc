// KeyOrderScan (engine/data_file.h): one seek of the store per record.
#include <utility>

#include "engine/data_file.h"
#include "store.h"

namespace engine {

namespace {

// Its place in the file is a key number and the last entry found: First and From set the key, and
// Next seeks on from that entry's point.
class StoreKeyOrderScan final : public KeyOrderScan {
 public:
  explicit StoreKeyOrderScan(std::unique_ptr<Store> store) : store_(std::move(store)) {}

  const FileDefinition& definition() const override { return store_->definition(); }

  Status First(int key, std::string* record) override {
    if (key < 0 || static_cast<size_t>(key) >= store_->definition().keys.size()) return kInvalidKeyNumber;
    key_ = key;
    return Take(store_->Seek(key_, Find::kFirst, {}, &entry_), record);
  }

  Status From(int key, std::string_view value, std::string* record) override {
    if (key < 0 || static_cast<size_t>(key) >= store_->definition().keys.size()) return kInvalidKeyNumber;
    key_ = key;
    // kBeforeValue sorts ahead of the value's own entries, so kAfter can land on the first of
    // them: with (b, 3) and (b, 7) stored, From b yields (b, 3).
    return Take(store_->Seek(key_, Find::kAfter, {std::string(value), kBeforeValue}, &entry_), record);
  }

  Status Next(std::string* record) override {
    // Still -1 until First or From has accepted a key.
    if (key_ < 0) return kInvalidPositioning;
    // Copied, so that the starting point stays put while Seek fills entry_.
    const KeyPoint from = entry_.point;
    return Take(store_->Seek(key_, Find::kAfter, from, &entry_), record);
  }

 private:
  // On failure the caller's record is left as it was.
  Status Take(Status status, std::string* record) {
    if (status == kOk) *record = entry_.record;
    return status;
  }

  std::unique_ptr<Store> store_;
  int key_ = -1;
  Entry entry_;
};

}  // namespace

Status OpenKeyOrderScan(const std::string& path, std::unique_ptr<KeyOrderScan>* scan) {
  std::unique_ptr<Store> store;
  if (Status status = OpenStore(path, true, &store); status != kOk) return status;
  *scan = std::make_unique<StoreKeyOrderScan>(std::move(store));
  return kOk;
}

}  // namespace engine
