// CopyRecords (engine/data_file.h): the source read in one read transaction,
// in order of record id, into one bulk transaction of the target's store.
#include "engine/data_file.h"
#include "sql.h"
#include "sqlite_store.h"
#include "store.h"

namespace engine {

Status CopyRecords(const std::string& from, const std::string& to, int64_t* copied, KeyRefusal* refusal,
                   std::string* error) {
  *copied = 0;
  // The checks down to the empty-target test all return before the bulk transaction opens, so none
  // of them has anything to roll back.
  Connection source;
  FileDefinition source_definition;
  Status status = OpenConnection(from, &source, false);
  if (status == kOk) status = ReadDefinition(source, &source_definition);
  if (status != kOk) {
    *error = "cannot read " + from;
    return status;
  }
  DataFileStats target_stats;
  if ((status = ReadDataFileStats(to, &target_stats)) != kOk) {
    *error = "cannot read " + to;
    return status;
  }
  if (target_stats.definition.record_length != source_definition.record_length) {
    *error = "the records of " + from + " are " + std::to_string(source_definition.record_length) +
             " bytes long, those of " + to + " " + std::to_string(target_stats.definition.record_length);
    return kDataLengthWrong;
  }
  if (target_stats.records != 0) {
    *error = to + " holds records already; copy into an empty file";
    return kInvalidOperation;
  }
  std::unique_ptr<Store> target;
  if ((status = OpenStore(to, false, &target)) != kOk) {
    *error = "cannot open " + to;
    return status;
  }
  // Once this succeeds, a refused record and a failed read both go through RollbackBulk before
  // returning.
  if ((status = target->BeginBulk()) != kOk) {
    *error = "cannot write " + to;
    return status;
  }
  Statement begin, commit, records;
  // rc keeps the first failure, since each later step runs only while it is SQLITE_OK. One check
  // after the scan thus covers a failed prepare, begin, read or commit.
  int rc = begin.Prepare(source.get(), sql::kBeginRead);
  if (rc == SQLITE_OK) rc = commit.Prepare(source.get(), sql::kCommit);
  if (rc == SQLITE_OK) rc = records.Prepare(source.get(), sql::kRecordsInOrder);
  if (rc == SQLITE_OK) rc = Step(begin).Run();
  if (rc == SQLITE_OK) {
    Step s(records);
    while ((rc = s.Next()) == SQLITE_ROW) {
      const std::string record = s.ColumnBytes(0);
      Entry placed;
      int key = -1;
      // A record of the wrong size never reaches Insert, so key stays -1 and *refusal is left
      // untouched.
      status = record.size() == source_definition.record_length ? target->Insert(record, 0, &placed, &key)
                                                                 : kIoError;
      if (status != kOk) {
        // *copied counts the records already inserted, so with 4 in place the message names record
        // 5: a position in id order, not the id itself.
        if (key >= 0) *refusal = {key, KeyValue(target->definition().keys[static_cast<size_t>(key)], record)};
        *error = "record " + std::to_string(*copied + 1) + " of " + from + " cannot go in";
        target->RollbackBulk();
        return status;
      }
      ++*copied;
    }
    // The loop ends on SQLITE_DONE or an error. Only a complete scan is committed, and the
    // commit's result replaces SQLITE_DONE, which the check below would otherwise take for a
    // failure.
    if (rc == SQLITE_DONE) rc = Step(commit).Run();
  }
  if (rc != SQLITE_OK) {
    *error = "cannot read " + from;
    target->RollbackBulk();
    *copied = 0;
    return StatusFromSqlite(rc);
  }
  if ((status = target->CommitBulk()) != kOk) {
    *error = "cannot write " + to;
    *copied = 0;
  }
  return status;
}

}  // namespace engine
