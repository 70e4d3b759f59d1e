// RecordSalvage (engine/data_file.h): the records table read by id. A
// range scan runs until it meets a damaged page; from there each id is read
// alone until one is readable again, and the scan goes on after it.
#include <utility>

#include "engine/data_file.h"
#include "local/sql.h"
#include "local/sqlite_handle.h"
#include "local/sqlite_store.h"

namespace engine {

namespace {

constexpr size_t kMaxProblemLines = 100;

class SqliteRecordSalvage final : public RecordSalvage {
 public:
  Status Open(const std::string& path);

  const FileDefinition& definition() const override { return definition_; }
  const std::string& layout() const override { return layout_; }
  Status Next(std::string* record) override;
  int64_t unreadable() const override { return unreadable_; }
  const std::vector<std::string>& problems() const override { return problems_; }

 private:
  // Reads id `id` alone: SQLITE_ROW (the record in `data`), SQLITE_DONE (no
  // such record, in a readable page) or an error.
  int ReadOne(int64_t id, std::string* data);
  // Whether a key index names `id`, or cannot tell.
  bool KnownToIndex(int64_t id);
  void Problem(std::string line);
  // A record read; false (counted) when it is of the wrong length.
  bool Take(int64_t id, std::string data, std::string* record);
  void CloseDamage();

  Connection db_;
  FileDefinition definition_;
  std::string layout_;
  Statement scan_, one_, entries_;
  bool scanning_ = false;  // scan_ is stepping from next_id_ on
  int64_t next_id_ = 1;
  int64_t last_id_ = 0;    // the highest id the file has given; 0 when unknown
  int64_t unreadable_ = 0;
  // The stretch of damage being read through: its first and last unreadable
  // ids, and the records lost there.
  int64_t damage_from_ = 0, damage_to_ = 0, damage_lost_ = 0;
  std::vector<std::string> problems_;
};

Status SqliteRecordSalvage::Open(const std::string& path) {
  if (Status status = OpenConnection(path, &db_, false); status != kOk) return status;
  // Only reading: no statement may write, and the close checkpoints nothing
  // into the damaged file.
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (db_.Exec(sql::kQueryOnly) != SQLITE_OK) return kIoError;
  int format = 0;
  if (Status status = ReadDefinition(db_, &definition_, &format); status != kOk) return status;
  if (ReadLayout(db_, format, &layout_) != kOk) {
    layout_.clear();
    Problem("the layout the file keeps cannot be read");
  }
  int rc = scan_.Prepare(db_.get(), sql::kRecordsFrom);
  if (rc == SQLITE_OK) rc = one_.Prepare(db_.get(), sql::kRecordData);
  if (rc != SQLITE_OK) return kIoError;  // the records table itself is not to be found
  if (entries_.Prepare(db_.get(), sql::kCountEntriesOfRecord) != SQLITE_OK) Problem("the key indexes cannot be read");
  for (const char* text : {sql::kLastRecordId, sql::kMaxRecordId, sql::kMaxIndexedRecordId}) {
    Statement last;
    if (last.Prepare(db_.get(), text) != SQLITE_OK) continue;
    Step s(last);
    if (s.Next() == SQLITE_ROW && s.ColumnInt(0) > 0) {
      last_id_ = s.ColumnInt(0);
      break;
    }
  }
  scanning_ = true;
  sqlite3_bind_int64(scan_.get(), 1, next_id_);
  return kOk;
}

void SqliteRecordSalvage::Problem(std::string line) {
  if (problems_.size() < kMaxProblemLines) problems_.push_back(std::move(line));
}

int SqliteRecordSalvage::ReadOne(int64_t id, std::string* data) {
  Step s(one_);
  s.Int(1, id);
  int rc = s.Next();
  if (rc == SQLITE_ROW) *data = s.ColumnBytes(0);
  return rc;
}

bool SqliteRecordSalvage::KnownToIndex(int64_t id) {
  if (!entries_.get()) return true;
  Step s(entries_);
  s.Int(1, id);
  return s.Next() != SQLITE_ROW || s.ColumnInt(0) > 0;
}

bool SqliteRecordSalvage::Take(int64_t id, std::string data, std::string* record) {
  if (data.size() == definition_.record_length) {
    *record = std::move(data);
    return true;
  }
  ++unreadable_;
  Problem("record " + std::to_string(id) + " in the order stored: " + std::to_string(data.size()) +
          " bytes, not " + std::to_string(definition_.record_length));
  return false;
}

void SqliteRecordSalvage::CloseDamage() {
  if (damage_from_ == 0) return;
  Problem("records " + std::to_string(damage_from_) + " to " + std::to_string(damage_to_) +
          " in the order stored lie in damaged pages: " + std::to_string(damage_lost_) + " lost");
  damage_from_ = damage_lost_ = 0;
}

Status SqliteRecordSalvage::Next(std::string* record) {
  for (;;) {
    if (scanning_) {
      const int rc = sqlite3_step(scan_.get());
      if (rc == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(scan_.get(), 0);
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(scan_.get(), 1));
        std::string data(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(scan_.get(), 1)));
        next_id_ = id + 1;
        if (Take(id, std::move(data), record)) return kOk;
        continue;
      }
      sqlite3_reset(scan_.get());
      scanning_ = false;
      if (rc == SQLITE_DONE) return kEndOfFile;
      // Damage at or after next_id_: read on id by id.
      if (last_id_ == 0) {
        // Nothing tells how far the records went: at least one is lost.
        ++unreadable_;
        Problem("the records from " + std::to_string(next_id_) +
                " in the order stored lie in damaged pages; how many there were cannot be read");
        return kEndOfFile;
      }
    }
    // Id by id through the damage, until a page reads again.
    while (next_id_ <= last_id_) {
      const int64_t id = next_id_++;
      std::string data;
      const int rc = ReadOne(id, &data);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (damage_from_ == 0) damage_from_ = id;
        damage_to_ = id;
        if (KnownToIndex(id)) {
          ++damage_lost_;
          ++unreadable_;
        }
        continue;
      }
      CloseDamage();
      scanning_ = true;
      sqlite3_bind_int64(scan_.get(), 1, next_id_);
      if (rc == SQLITE_ROW && Take(id, std::move(data), record)) return kOk;
      break;
    }
    if (!scanning_) {
      CloseDamage();
      return kEndOfFile;
    }
  }
}

}  // namespace

Status OpenLocalSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage) {
  auto opened = std::make_unique<SqliteRecordSalvage>();
  if (Status status = opened->Open(path); status != kOk) return status;
  *salvage = std::move(opened);
  return kOk;
}

}  // namespace engine
