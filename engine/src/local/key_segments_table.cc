/*
 * Flattens the keys of a definition into one row per segment, numbered by key and by place within
 * the key, and rebuilds them from those rows. Reading gathers the rows per key first and touches
 * the definition only once they have run out. Segment 0 repeats the offset and length that the key
 * already has, which ties the two tables together.
 */
#include "local/key_segments_table.h"

#include "local/sql.h"

namespace engine {

int WriteKeySegments(Connection& db, const FileDefinition& definition) {
  int rc = db.Exec(sql::kCreateKeySegments);
  Statement insert;
  if (rc == SQLITE_OK) rc = insert.Prepare(db.get(), sql::kInsertKeySegment);
  for (size_t i = 0; rc == SQLITE_OK && i < definition.keys.size(); ++i) {
    const std::vector<KeySegment> segments = Segments(definition.keys[i]);
    for (size_t j = 0; rc == SQLITE_OK && j < segments.size(); ++j) {
      const KeySegment& segment = segments[j];
      Step s(insert);
      s.Int(1, static_cast<int64_t>(i));
      s.Int(2, static_cast<int64_t>(j));
      s.Int(3, segment.offset);
      s.Int(4, segment.length);
      s.Int(5, static_cast<int64_t>(segment.type));
      s.Int(6, segment.descending ? 1 : 0);
      s.Int(7, segment.case_insensitive ? 1 : 0);
      rc = s.Run();
    }
  }
  return rc;
}

Status ReadKeySegments(Connection& db, FileDefinition* definition) {
  Statement read;
  int rc = read.Prepare(db.get(), sql::kReadKeySegments);
  // A missing table fails here, at prepare, with the plain SQLITE_ERROR; the mask drops any
  // extended code.
  if (rc != SQLITE_OK) return (rc & 0xff) == SQLITE_ERROR ? kNotARecordFile : StatusFromSqlite(rc);
  std::vector<std::vector<KeySegment>> segments(definition->keys.size());
  Step s(read);
  while ((rc = s.Next()) == SQLITE_ROW) {
    const int64_t key = s.ColumnInt(0), number = s.ColumnInt(1);
    const int64_t offset = s.ColumnInt(2), length = s.ColumnInt(3), type = s.ColumnInt(4);
    if (key < 0 || static_cast<size_t>(key) >= segments.size()) return kNotARecordFile;
    auto& of_key = segments[static_cast<size_t>(key)];
    // The rows of a key must come in order without gaps: after segments 0 and 1 only number 2
    // passes, not 1 again or 3.
    if (number != static_cast<int64_t>(of_key.size()) || of_key.size() >= kMaxKeySegments)
      return kNotARecordFile;
    // Checked as 64-bit values, before the casts below could wrap 4294967300 to 4.
    if (offset < 0 || offset > kMaxRecordLength || length < 0 || length > kMaxKeyLength || type < 0 ||
        type > 255)
      return kNotARecordFile;
    of_key.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                      static_cast<KeyType>(type), s.ColumnInt(5) != 0, s.ColumnInt(6) != 0});
  }
  if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
  for (size_t i = 0; i < segments.size(); ++i) {
    KeyDefinition& key = definition->keys[i];
    // The empty test comes first, as it makes element 0 here and begin() + 1 below valid.
    if (segments[i].empty() || segments[i][0].offset != key.offset || segments[i][0].length != key.length)
      return kNotARecordFile;
    key.type = segments[i][0].type;
    key.descending = segments[i][0].descending;
    key.case_insensitive = segments[i][0].case_insensitive;
    key.more.assign(segments[i].begin() + 1, segments[i].end());
  }
  return kOk;
}

}  // namespace engine
