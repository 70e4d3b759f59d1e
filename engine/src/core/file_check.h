// The check of a data file (CheckDataFile), written once over what each
// kind of file answers (CheckQueries), all from one snapshot of the file:
// counts, records of another length, each record against its entry in
// every key (none, or one of another value), entries out of sequence, stray entries, the ticket counter
// against the highest id and sequence stored, and what only the kind can
// check (a local file's pages, a server file's tables of keys).
#ifndef ENGINE_SRC_CORE_FILE_CHECK_H_
#define ENGINE_SRC_CORE_FILE_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/definition.h"
#include "core/status.h"

namespace engine {

class CheckQueries {
 public:
  virtual ~CheckQueries() = default;
  // Problems only the kind can see, in its own words.
  virtual Status KindProblems(const FileDefinition& definition, std::vector<std::string>* problems) = 0;
  virtual Status CountRecords(int64_t* count) = 0;
  virtual Status CountBadLength(uint32_t record_length, int64_t* count) = 0;
  // Each record with the value of its entry in key `key`, null when it has none.
  virtual Status EachRecordWithEntry(int key,
                                     const std::function<void(std::string_view record, const std::string* entry)>& each) = 0;
  virtual Status CountEntries(int key, int64_t* count) = 0;
  // Entries whose sequence does not fit the key: not 0 in a unique key, below 1 in one with duplicates.
  virtual Status CountBadSeq(int key, bool duplicates, int64_t* count) = 0;
  // Entries of no record, or of no key.
  virtual Status CountStrayEntries(int64_t* count) = 0;
  // The counter of the file's auto-numbered key (core/auto_number.h); below
  // 0 when the file has none.
  virtual Status NumberCounter(int64_t* counter) = 0;
  // The ticket counter and the highest id or sequence stored; `applies`
  // false when the file may hold sequences above its counter (a file of
  // an older engine not yet marked, sql::kTicketsMarkOf).
  virtual Status Counter(int64_t* counter, int64_t* highest, bool* applies) = 0;
};

// Runs every check, adding one line per problem found: kOk when every
// query answered (problems or not), else the status of the one that failed.
Status CheckFile(const FileDefinition& definition, CheckQueries& queries, std::vector<std::string>* problems);

}  // namespace engine

#endif  // ENGINE_SRC_CORE_FILE_CHECK_H_
