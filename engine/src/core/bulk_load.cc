// BulkLoad (engine/data_file.h) on the store's own bulk transaction.
#include <utility>

#include "engine/data_file.h"
#include "core/store.h"

namespace engine {

namespace {

// Owns the store and tracks in begun_ whether a bulk transaction is open, so that dropping the
// load midway undoes it.
class StoreBulkLoad final : public BulkLoad {
 public:
  explicit StoreBulkLoad(std::unique_ptr<Store> store) : store_(std::move(store)) {}
  ~StoreBulkLoad() override {
    if (begun_) store_->RollbackBulk();
  }

  const FileDefinition& definition() const override { return store_->definition(); }

  Status Begin() override {
    Status status = store_->BeginBulk();
    // A failed begin leaves the flag false, and the destructor then rolls nothing back.
    begun_ = status == kOk;
    return status;
  }

  // Checks the length before the store sees the record. A refusal leaves the transaction open: the
  // caller decides between Rollback and going on.
  Status Add(std::string_view record, KeyRefusal* refusal) override {
    const FileDefinition& file = store_->definition();
    if (record.size() != file.record_length) return kDataLengthWrong;
    Entry placed;
    int key = -1;
    Status status = store_->Insert(record, 0, &placed, &key);
    // *refusal is filled only for these two statuses and a key number within the definition;
    // otherwise it keeps its old content.
    if ((status == kDuplicateKey || status == kInvalidKeyValue) && key >= 0 &&
        static_cast<size_t>(key) < file.keys.size())
      *refusal = {key, KeyValue(file.keys[static_cast<size_t>(key)], record)};
    return status;
  }

  Status Commit() override {
    // Cleared first, so the destructor does not roll back after a commit, whatever its result.
    begun_ = false;
    return store_->CommitBulk();
  }

  void Rollback() override {
    begun_ = false;
    store_->RollbackBulk();
  }

  Status RaiseNumberCounter(int64_t number) override { return store_->RaiseNumberCounter(number); }

 private:
  std::unique_ptr<Store> store_;
  bool begun_ = false;
};

}  // namespace

// The load comes back without a transaction; Begin opens it.
Status OpenBulkLoad(const std::string& path, std::unique_ptr<BulkLoad>* load) {
  std::unique_ptr<Store> store;
  if (Status status = OpenStore(path, false, &store); status != kOk) return status;
  *load = std::make_unique<StoreBulkLoad>(std::move(store));
  return kOk;
}

}  // namespace engine
