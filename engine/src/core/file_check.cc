/*
 * Runs a series of queries on one data file and turns nonzero counts and mismatches into lines of
 * text in `problems`. One Status threads through the whole run: a query is made only while it is
 * still kOk, so the first failure skips the rest and is returned, with the lines already found
 * left in the list. Whole-file counts come first, then a pass over the keys, then stray entries
 * and the ticket counter.
 */
#include "core/file_check.h"

#include <algorithm>

#include "core/auto_number.h"
#include "core/sort_key.h"

namespace engine {

Status CheckFile(const FileDefinition& definition, CheckQueries& queries, std::vector<std::string>* problems) {
  Status status = queries.KindProblems(definition, problems);
  int64_t record_count = 0, count = 0;
  if (status == kOk) status = queries.CountRecords(&record_count);
  if (status == kOk) status = queries.CountBadLength(definition.record_length, &count);
  if (status == kOk && count)
    problems->push_back(std::to_string(count) + " records are not " + std::to_string(definition.record_length) +
                        " bytes long");
  for (size_t i = 0; status == kOk && i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const int number = static_cast<int>(i);
    const std::string which = "key " + std::to_string(i) + ": ";
    // Each entry against the sort key computed from its record.
    const SortKeyMaker sort_key(Segments(key));
    std::string computed;
    int64_t missing = 0, invalid = 0, other = 0;
    // An auto-numbered key: its counter must be at the highest number stored at least.
    const bool counted = key.type == KeyType::kAutoIncrement;
    int64_t highest = 0;
    status = queries.EachRecordWithEntry(number, [&](std::string_view record, const std::string* entry) {
      // The key's segments are laid out for a record of the defined length, so one of another
      // length is not measured against them.
      if (record.size() != definition.record_length) return;  // reported above
      if (counted) highest = std::max(highest, NumberIn(key, record));
      // A record lands in at most one tally: a value that gives no sort key counts as invalid,
      // whether or not it has an entry.
      if (!sort_key.FromRecord(record, &computed)) ++invalid;
      else if (!entry) ++missing;
      else if (*entry != computed) ++other;
    });
    // After a failed walk the tallies cover only part of the records, so they are not reported.
    if (status == kOk && invalid)
      problems->push_back(which + std::to_string(invalid) + " records hold a value not valid for the key's type");
    if (status == kOk && missing)
      problems->push_back(which + std::to_string(missing) + " records are missing from the index");
    if (status == kOk && other)
      problems->push_back(which + std::to_string(other) + " records are in the index under a value not theirs");
    int64_t counter = 0;
    if (status == kOk && counted) status = queries.NumberCounter(&counter);
    // The missing counter is tested first: -1 is also below a highest of 0 and would otherwise be
    // reported as a counter that lags.
    if (status == kOk && counted && counter < 0) problems->push_back(which + "an autoinc key without its counter");
    else if (status == kOk && counted && counter < highest)
      problems->push_back(which + "the counter is at " + std::to_string(counter) + ", below the highest number stored, " +
                          std::to_string(highest));
    if (status == kOk) status = queries.CountEntries(number, &count);
    // Expects one entry per record in each key, counting also the records the walk skipped for
    // their length.
    if (status == kOk && count != record_count)
      problems->push_back(which + "the index has " + std::to_string(count) + " entries for " +
                          std::to_string(record_count) + " records");
    if (status == kOk) status = queries.CountBadSeq(number, key.duplicates, &count);
    if (status == kOk && count) problems->push_back(which + std::to_string(count) + " entries out of sequence");
  }
  if (status == kOk) status = queries.CountStrayEntries(&count);
  if (status == kOk && count) problems->push_back(std::to_string(count) + " index entries name no record or no key");
  int64_t counter = 0, highest = 0;
  bool applies = false;
  if (status == kOk) status = queries.Counter(&counter, &highest, &applies);
  // Equal is fine: with a highest of 7, a counter at 7 passes and one at 6 is reported.
  if (status == kOk && applies && counter < highest)
    problems->push_back("the ticket counter is at " + std::to_string(counter) + ", below the highest id or sequence " +
                        std::to_string(highest) + ": a position or ticket could be given twice");
  return status;
}

}  // namespace engine
