// CopyRecords (engine/data_file.h): the source read in one snapshot, in
// order of record id, into one bulk transaction of the target's store. Either
// may be a local file or a link to a file on a server.
#include "engine/data_file.h"
#include "server/link_file.h"
#include "server/server_store.h"
#include "local/sql.h"
#include "local/sqlite_store.h"
#include "core/store.h"

namespace engine {

namespace {

// Every record of the local file `db`, in order of id, to `each`.
template <class Each>
Status ScanLocalRecords(Connection& db, Each&& each) {
  // Every return up to the scan happens with no read transaction left open, as begin is the last
  // step that can fail here.
  Statement begin, commit, records;
  int rc = begin.Prepare(db.get(), sql::kBeginRead);
  if (rc == SQLITE_OK) rc = commit.Prepare(db.get(), sql::kCommit);
  if (rc == SQLITE_OK) rc = records.Prepare(db.get(), sql::kRecordsInOrder);
  if (rc == SQLITE_OK) rc = Step(begin).Run();
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  Status status = kOk;
  {
    // The inner block destroys this Step before the commit runs. A refusal by `each` stops the
    // loop before another row is fetched.
    Step s(records);
    while (status == kOk && (rc = s.Next()) == SQLITE_ROW) status = each(s.ColumnBytes(0));
    // After a refusal rc is still SQLITE_ROW, so status is tested first; otherwise the refusal
    // would be overwritten by a read error.
    if (status == kOk && rc != SQLITE_DONE) status = StatusFromSqlite(rc);
  }
  // Runs after a failed scan too, to end the read transaction. Its result is not used, since the
  // transaction wrote nothing.
  Step(commit).Run();
  return status;
}

}  // namespace

Status CopyRecords(const std::string& from, const std::string& to, int64_t* copied, KeyRefusal* refusal,
                   std::string* error) {
  *copied = 0;
  const bool remote = IsLinkFile(from);
  Link link;
  Connection source;
  FileDefinition source_definition;
  Status status;
  if (remote) {
    std::string problem;
    DataFileStats stats;
    status = ReadLinkFile(from, &link, &problem);
    if (status == kOk) status = ReadServerFileStats(link, &stats);
    // After a failure this copies an incomplete definition, which the status check below keeps
    // from being used.
    source_definition = stats.definition;
  } else {
    status = OpenConnection(from, &source, false);
    if (status == kOk) status = ReadDefinition(source, &source_definition);
  }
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
  if ((status = target->BeginBulk()) != kOk) {
    *error = "cannot write " + to;
    return status;
  }
  // Tells a record the target turned down from a source that could not be read: both come back as
  // one status from the scan.
  bool refused = false;
  auto add = [&](const std::string& record) -> Status {
    Entry placed;
    int key = -1;
    // A record of the wrong size skips Insert, leaving key at -1 and *refusal untouched.
    Status added = record.size() == source_definition.record_length ? target->Insert(record, 0, &placed, &key)
                                                                     : kIoError;
    if (added != kOk) {
      if (key >= 0) *refusal = {key, KeyValue(target->definition().keys[static_cast<size_t>(key)], record)};
      *error = "record " + std::to_string(*copied + 1) + " of " + from + " cannot go in";
      refused = true;
      return added;
    }
    // Counted only after the insert, so the message above, adding 1, names the failing record: the
    // fifth when 4 are in.
    ++*copied;
    return kOk;
  };
  // Both scans stop at the first status other than kOk that `add` returns, or report their own
  // read failure.
  status = remote ? ScanServerRecords(link, add) : ScanLocalRecords(source, add);
  if (status != kOk) {
    // After a refusal *error already names the record, and the general text must not replace it.
    if (!refused) *error = "cannot read " + from;
    target->RollbackBulk();
    *copied = 0;
    return status;
  }
  // The source's auto-numbered key gave numbers beyond those it still holds:
  // the copy's counter goes past them too.
  DataFileStats source_stats;
  // Say the source gave numbers up to 120 but its highest record left is 90: without the raise the
  // copy could give 91 again. This comes before CommitBulk, so a failure here still undoes all the
  // records. With a counter of 0 status stays kOk and the raise is skipped.
  if ((status = ReadDataFileStats(from, &source_stats)) == kOk && source_stats.auto_number_counter > 0)
    status = target->RaiseNumberCounter(source_stats.auto_number_counter);
  if (status != kOk) {
    *error = "cannot read the counter of " + from;
    target->RollbackBulk();
    *copied = 0;
    return status;
  }
  // Only now do the records and the raised counter take effect together; on failure *copied goes
  // back to 0.
  if ((status = target->CommitBulk()) != kOk) {
    *error = "cannot write " + to;
    *copied = 0;
  }
  return status;
}

}  // namespace engine
