// Every SQL text of the engine, in one place.
//
// Only bound parameters carry record bytes, key values and paths; no text
// here is ever assembled at run time. Key values are BLOBs, so they compare
// as unsigned bytes. Each key's order lives in `entries` under its key
// number, with `seq` ordering duplicates by insertion (0 in a unique key,
// so the primary key itself refuses a second equal value). Seeks are
// row-value comparisons on (k, seq), which the primary key index serves in
// O(log n) however many duplicates a value has.
#ifndef ENGINE_SRC_SQL_H_
#define ENGINE_SRC_SQL_H_

#include <cstdint>

namespace engine::sql {

// Marks a database as one of our data files (PRAGMA application_id).
inline constexpr int kApplicationId = 0x52434d46;

// The tables of the current format (kFormatVersion). Format 1 lacked
// keys.modifiable: every key of such a file is modifiable.
inline constexpr const char* kCreateSchema =
    "PRAGMA application_id = 1380142406;"  // kApplicationId
    "CREATE TABLE definition(format INTEGER NOT NULL, record_length INTEGER NOT NULL);"
    "CREATE TABLE keys(number INTEGER PRIMARY KEY, offset INTEGER NOT NULL,"
    " length INTEGER NOT NULL, duplicates INTEGER NOT NULL, modifiable INTEGER NOT NULL);"
    "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, version INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE TABLE entries(key INTEGER NOT NULL, k BLOB NOT NULL, seq INTEGER NOT NULL,"
    " id INTEGER NOT NULL, PRIMARY KEY(key, k, seq)) WITHOUT ROWID;"
    "CREATE INDEX entries_by_record ON entries(id, key);"
    "PRAGMA user_version = 1;";  // no seq above the ticket counter (kMarkTickets)
// The tables a file of the current format holds beside kCreateSchema's,
// each written with the format that brought it (UpgradeDataFile adds them
// to an older file): the data tool's field layout (format 2), every key's
// segments (format 3, kCreateKeySegments below), the marks (format 4: one
// row per feature the file uses, by the names of definition.h; a file
// without a row of a name does not use that feature).
inline constexpr const char* kCreateLayout = "CREATE TABLE layout(text BLOB NOT NULL)";
inline constexpr const char* kCreateMarks =
    "CREATE TABLE marks(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID";
// Sets the mark of a feature (?1, a name of definition.h) once.
inline constexpr const char* kSetMark = "INSERT OR IGNORE INTO marks(name, value) VALUES(?1, 1)";
// Whether a mark (?1) is set: one row of 1, or none.
inline constexpr const char* kMarkSet = "SELECT 1 FROM marks WHERE name = ?1";
// An older file moved to the current format, in one write transaction
// (UpgradeDataFile): format 1 lacked keys.modifiable (every key of such a
// file is modifiable).
inline constexpr const char* kAddModifiable = "ALTER TABLE keys ADD COLUMN modifiable INTEGER NOT NULL DEFAULT 1";
inline constexpr const char* kSetFormat = "UPDATE definition SET format = ?1";
// Removes every table of a data file of any format, inside the transaction
// that writes the new ones (Create replacing a file in place). Dropping them
// changes the file's schema cookie: each other connection's statements meet
// that at their next step and are prepared again, which is how the store
// notices the replacement (SqliteStore::Replaced).
inline constexpr const char* kDropSchema =
    "DROP TABLE entries; DROP TABLE records; DROP TABLE keys; DROP TABLE definition;"
    " DROP TABLE IF EXISTS layout; DROP TABLE IF EXISTS key_segments; DROP TABLE IF EXISTS marks;";
// Every segment of every key with its type and direction (key_segments_table.h).
// Segment 0 repeats the keys table's offset and length.
inline constexpr const char* kCreateKeySegments =
    "CREATE TABLE key_segments(key INTEGER NOT NULL, segment INTEGER NOT NULL,"
    " offset INTEGER NOT NULL, length INTEGER NOT NULL, type INTEGER NOT NULL,"
    " descending INTEGER NOT NULL, case_insensitive INTEGER NOT NULL, PRIMARY KEY(key, segment))";
inline constexpr const char* kInsertKeySegment =
    "INSERT INTO key_segments(key, segment, offset, length, type, descending, case_insensitive)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
inline constexpr const char* kReadKeySegments =
    "SELECT key, segment, offset, length, type, descending, case_insensitive FROM key_segments"
    " ORDER BY key, segment";
// Every data file is in WAL mode, set once when it is made (outside any
// transaction: the mode cannot change inside one) and kept in the file, so
// that readers never wait for a writer. A change is durable when its call
// returns (synchronous FULL, a connection's setting, on every open).
inline constexpr const char* kWal = "PRAGMA journal_mode = WAL";
// The mode the connection's file is in ("wal" for a data file): the read
// snapshot maps the WAL-index only of a file in WAL mode.
inline constexpr const char* kJournalModeOf = "PRAGMA journal_mode";
// The page size of a new file, set before its first write (an existing file
// keeps the one it was made with, whatever it is). Against 4 KiB, every tree
// has half the pages, and the records' tree of a file of 10^5 short records
// one level less: a keyed read fetches a page fewer, a walk and a cold read
// half as many.
inline constexpr const char* kNewFilePageSize = "PRAGMA page_size = 8192";
inline constexpr const char* kSynchronousFull = "PRAGMA synchronous = FULL";
// A write whose loss to a power cut loses nothing given out (positions
// reserved for a transaction): in WAL mode its commit is not synced, and
// the next synced commit carries it.
inline constexpr const char* kSynchronousNormal = "PRAGMA synchronous = NORMAL";
// A bulk load's one transaction: statement journals and temporary results in
// memory instead of temp files (the page cache, kCacheSettings, is large
// enough that the transaction's pages seldom spill before the commit).
// Connection settings only; nothing of them is stored in the file.
inline constexpr const char* kBulkSettings = "PRAGMA temp_store = MEMORY";
// End's write of a client's transaction, the same: statement journals in
// memory instead of temp files.
inline constexpr const char* kTransactionSettings = kBulkSettings;
// Every connection's page cache, at most this many KiB: enough to hold a
// file of a million records (about 270 MiB), so a warm read finds its pages
// here instead of copying each from the system's cache. SQLite allocates a
// page only when it reads one, so a file read little costs little. The cache
// is the connection's own: no page is shared with another connection, each
// is checked as it comes from the file (by the checksum shim where the file
// has checksums) and the whole cache is dropped when another connection has
// changed the file since. The 32-bit library's address space holds less.
#if UINTPTR_MAX > 0xffffffffu
#define ENGINE_SQL_CACHE_KIB_ "524288"
#else
#define ENGINE_SQL_CACHE_KIB_ "65536"
#endif
inline constexpr const char* kCacheSettings = "PRAGMA cache_size = -" ENGINE_SQL_CACHE_KIB_;
inline constexpr const char* kNormalSettings =
    "PRAGMA temp_store = DEFAULT; PRAGMA cache_size = -" ENGINE_SQL_CACHE_KIB_;
#undef ENGINE_SQL_CACHE_KIB_

inline constexpr const char* kApplicationIdOf = "PRAGMA application_id";
inline constexpr const char* kInsertDefinition =
    "INSERT INTO definition(format, record_length) VALUES (?1, ?2)";
inline constexpr const char* kInsertKey =
    "INSERT INTO keys(number, offset, length, duplicates, modifiable) VALUES (?1, ?2, ?3, ?4, ?5)";
inline constexpr const char* kReadDefinition = "SELECT format, record_length FROM definition";
// The field layout the data tool gave at creation: one row, opaque text,
// empty when none was given. Files of format 1 have no such table.
inline constexpr const char* kInsertLayout = "INSERT INTO layout(text) VALUES (?1)";
inline constexpr const char* kReadLayout = "SELECT text FROM layout";
// The keys, columns number, offset, length, duplicates, modifiable: in the
// current format, and in format 1.
inline constexpr const char* kReadKeys =
    "SELECT number, offset, length, duplicates, modifiable FROM keys ORDER BY number";
inline constexpr const char* kReadKeysFormat1 =
    "SELECT number, offset, length, duplicates, 1 FROM keys ORDER BY number";

inline constexpr const char* kBegin = "BEGIN IMMEDIATE";
inline constexpr const char* kBeginRead = "BEGIN";
inline constexpr const char* kCommit = "COMMIT";
inline constexpr const char* kRollback = "ROLLBACK";

inline constexpr const char* kInsertRecord = "INSERT INTO records(version, data) VALUES (1, ?1)";
// ?1 key, ?2 value, ?3 seq, ?4 record id. A unique key's seq is 0, so the
// primary key itself refuses a second equal value; a duplicate's seq is a
// ticket: a number the file never gives twice (a new record's id, or one
// drawn for an update), so a deleted last duplicate's place is never taken
// by a later one that a cursor resting there would then skip, and a later
// duplicate always goes after the earlier ones. No query reads the table
// being written.
inline constexpr const char* kInsertEntry = "INSERT INTO entries(key, k, seq, id) VALUES (?1, ?2, ?3, ?4)";
// Draws a ticket for an update that moves a record among duplicates. Record
// ids come from the same counter, so tickets and ids never meet.
inline constexpr const char* kNextTicket =
    "UPDATE sqlite_sequence SET seq = seq + 1 WHERE name = 'records' RETURNING seq";
// Reserves ?1 positions (and tickets) for a client's transaction: the last
// of them is returned. The counter's row exists (kAddCounter first).
inline constexpr const char* kReservePositions =
    "UPDATE sqlite_sequence SET seq = seq + ?1 WHERE name = 'records' RETURNING seq";
// Gives back reserved positions never given out: the counter back to ?1
// when it is still ?2, the last reserved (no one reserved or inserted since).
inline constexpr const char* kGiveBackPositions =
    "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'records' AND seq = ?2";
// Files whose seqs were once counted per value may hold seqs above the
// ticket counter. PRAGMA user_version 1 or more marks a file where none is:
// new files are made so; an older one is brought there once, at its first
// write through a connection, by raising the counter above its highest seq
// and marking it, in that write's transaction. Engines that never read the
// mark read and write such a file as before, and what they write keeps
// every seq at or below the counter.
inline constexpr const char* kTicketsMarkOf = "PRAGMA user_version";
inline constexpr const char* kMarkTickets = "PRAGMA user_version = 1";
inline constexpr const char* kHighestSeq = "SELECT coalesce(max(seq), 0) FROM entries";
inline constexpr const char* kRaiseCounter =
    "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'records'";
inline constexpr const char* kAddCounter =
    "INSERT INTO sqlite_sequence(name, seq) SELECT 'records', ?1"
    " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'records')";
// The counter of the file's auto-numbered key (auto_number.h): the value of
// its mark (kMarkAutoNumberedKeys), the highest number given or stored. A
// file whose definition has such a key has the mark from its creation.
// ?1 the mark's name, ?2 a number given or stored.
inline constexpr const char* kAddNumberCounter = "INSERT INTO marks(name, value) VALUES (?1, 0)";
inline constexpr const char* kNumberCounterOf = "SELECT value FROM marks WHERE name = ?1";
inline constexpr const char* kRaiseNumberCounter = "UPDATE marks SET value = max(value, ?2) WHERE name = ?1";
inline constexpr const char* kRecordById = "SELECT version, data FROM records WHERE id = ?1";
// ?3 the version the record has now (checked before, in the same transaction).
inline constexpr const char* kUpdateRecord =
    "UPDATE records SET version = ?3 + 1, data = ?2 WHERE id = ?1 AND version = ?3";
inline constexpr const char* kDeleteRecord = "DELETE FROM records WHERE id = ?1";
// The record holding value ?2 in unique key ?1 (its one entry), if any.
inline constexpr const char* kHolderOfValue = "SELECT id FROM entries WHERE key = ?1 AND k = ?2 AND seq = 0";
inline constexpr const char* kEntryOfRecord = "SELECT k, seq FROM entries WHERE id = ?1 AND key = ?2";
inline constexpr const char* kDeleteEntry = "DELETE FROM entries WHERE id = ?1 AND key = ?2";
inline constexpr const char* kDeleteEntries = "DELETE FROM entries WHERE id = ?1";

// A transaction across several files (commit_journal.cc): its mark in each
// participant is a row of sqlite_sequence, named MarkName(txid), written
// in the transaction that holds its part, so that marking changes no
// schema (which every other connection would take for a replacement).
inline constexpr const char* kMarkOf = "SELECT 1 FROM sqlite_sequence WHERE name = ?1";
inline constexpr const char* kAddMark = "INSERT INTO sqlite_sequence(name, seq) VALUES (?1, 0)";
// The marks of every transaction, for pruning (commit_journal.h's kMarksKept).
inline constexpr const char* kCountMarks = "SELECT count(*) FROM sqlite_sequence WHERE name GLOB 'commit *'";
inline constexpr const char* kPruneMarks = "DELETE FROM sqlite_sequence WHERE name GLOB 'commit *'";
// For a connection that may not write the file: temp tables that shadow the
// records and entries (an unqualified name finds temp's first), filled
// from main's, with the parts waiting in the journal put in them.
inline constexpr const char* kMakeOverlay =
    "BEGIN;"
    "CREATE TEMP TABLE records(id INTEGER PRIMARY KEY, version INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE TEMP TABLE entries(key INTEGER NOT NULL, k BLOB NOT NULL, seq INTEGER NOT NULL,"
    " id INTEGER NOT NULL, PRIMARY KEY(key, k, seq)) WITHOUT ROWID;"
    "CREATE INDEX temp.entries_by_record ON entries(id, key);"
    "INSERT INTO temp.records SELECT id, version, data FROM main.records;"
    "INSERT INTO temp.entries SELECT key, k, seq, id FROM main.entries;";
inline constexpr const char* kDropOverlay = "DROP TABLE IF EXISTS temp.records; DROP TABLE IF EXISTS temp.entries;";
// The redo of one record: its entries (key, k, seq) and the ticket counter.
inline constexpr const char* kEntriesOf = "SELECT key, k, seq FROM entries WHERE id = ?1 ORDER BY key";
inline constexpr const char* kCounterOf = "SELECT seq FROM sqlite_sequence WHERE name = 'records'";

// Finds: columns k, seq, id, version, data. ?1 key, ?2 value, ?3 seq. No
// LIMIT: each row after the first is the next entry in that direction, so a
// statement left unreset is a cursor that the next Get Next or Get Previous
// steps on (SqliteStore::Seek); one seek reads only the rows it steps to.
#define ENGINE_SQL_FIND_ \
  "SELECT e.k, e.seq, r.id, r.version, r.data FROM entries AS e CROSS JOIN records AS r" \
  " ON r.id = e.id WHERE e.key = ?1"
inline constexpr const char* kFindFirst = ENGINE_SQL_FIND_ " ORDER BY e.k, e.seq";
inline constexpr const char* kFindLast = ENGINE_SQL_FIND_ " ORDER BY e.k DESC, e.seq DESC";
inline constexpr const char* kFindAfter = ENGINE_SQL_FIND_ " AND (e.k, e.seq) > (?2, ?3) ORDER BY e.k, e.seq";
inline constexpr const char* kFindBefore =
    ENGINE_SQL_FIND_ " AND (e.k, e.seq) < (?2, ?3) ORDER BY e.k DESC, e.seq DESC";
#undef ENGINE_SQL_FIND_

// A record by its position (id) with its entry in one key: columns version,
// data, k, seq. ?1 id, ?2 key.
inline constexpr const char* kRecordAt =
    "SELECT r.version, r.data, e.k, e.seq FROM records AS r CROSS JOIN entries AS e"
    " ON e.id = r.id AND e.key = ?2 WHERE r.id = ?1";
// Physical order, the order of position: columns id, version, data. ?1 id.
// After and Before have no LIMIT: like the finds, a statement left unreset is
// a cursor the next Step Next or Step Previous steps on (SqliteStore::StepTo).
inline constexpr const char* kStepFirst = "SELECT id, version, data FROM records ORDER BY id LIMIT 1";
inline constexpr const char* kStepLast = "SELECT id, version, data FROM records ORDER BY id DESC LIMIT 1";
inline constexpr const char* kStepAfter = "SELECT id, version, data FROM records WHERE id > ?1 ORDER BY id";
inline constexpr const char* kStepBefore = "SELECT id, version, data FROM records WHERE id < ?1 ORDER BY id DESC";
// Every record in the order stored (CopyRecords).
inline constexpr const char* kRecordsInOrder = "SELECT data FROM records ORDER BY id";

// A copy of a file's rows, from another store (a server file's backup) or
// from a backup (a restore): records as they are, entries through
// kInsertEntry, and the ticket counter raised past every ticket and id the
// other file gave (kRaiseCounter, kAddCounter), so that later tickets and
// positions come after them.
inline constexpr const char* kCopyRecord = "INSERT INTO records(id, version, data) VALUES (?1, ?2, ?3)";
// End's write of the records a transaction added, many rows a statement:
// the head, then the row repeated with commas (sqlite_store.cc builds the
// text from these alone). Rows as kCopyRecord's and kInsertEntry's. A
// conflict rolls the whole write transaction back, which End gives up
// anyway: so SQLite keeps no statement journal of the pages each one changes.
inline constexpr const char* kCopyRecordsHead = "INSERT OR ROLLBACK INTO records(id, version, data) VALUES ";
inline constexpr const char* kCopyRecordsRow = "(?, ?, ?)";
inline constexpr const char* kInsertEntriesHead = "INSERT OR ROLLBACK INTO entries(key, k, seq, id) VALUES ";
inline constexpr const char* kInsertEntriesRow = "(?, ?, ?, ?)";
// End's write of a record the file has and the transaction changed: in
// place, with the version the transaction gave it.
inline constexpr const char* kRewriteRecord = "UPDATE records SET version = ?2, data = ?3 WHERE id = ?1";
// One entry of a record, by its key, value and seq.
inline constexpr const char* kDeleteEntryAt = "DELETE FROM entries WHERE key = ?1 AND k = ?2 AND seq = ?3";
// A restore empties the file inside its write transaction, and changes the
// schema there too: every other connection's statements meet that at their
// next step, and its store answers FILE_REPLACED (SqliteStore::Replaced).
inline constexpr const char* kEmptyFile = "DELETE FROM entries; DELETE FROM records;";
inline constexpr const char* kTouchSchema = "CREATE TABLE restored(x INTEGER); DROP TABLE restored;";

// The same read back, for a copy into another store.
inline constexpr const char* kAllRecords = "SELECT id, version, data FROM records ORDER BY id";
inline constexpr const char* kAllEntries = "SELECT key, k, seq, id FROM entries ORDER BY key, k, seq";
inline constexpr const char* kLastTicket = "SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'records'), 0)";
// The highest id or seq stored (the check against the counter).
inline constexpr const char* kHighestStored =
    "SELECT max((SELECT coalesce(max(seq), 0) FROM entries), (SELECT coalesce(max(id), 0) FROM records))";
// The highest ticket or position a file has given: its counter, or a seq
// or id above it in a file of an older engine.
inline constexpr const char* kHighestGiven =
    "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'records'), 0),"
    " (SELECT coalesce(max(seq), 0) FROM entries), (SELECT coalesce(max(id), 0) FROM records))";

// Checks; each counts what is wrong.
inline constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";
inline constexpr const char* kCountRecords = "SELECT count(*) FROM records";
inline constexpr const char* kCountBadLength = "SELECT count(*) FROM records WHERE length(data) != ?1";
// Each record with its entry in key ?1 (NULL when it has none): the caller
// compares the entry with the sort key of the record.
inline constexpr const char* kRecordsWithEntries =
    "SELECT r.data, e.k FROM records AS r LEFT JOIN entries AS e ON e.id = r.id AND e.key = ?1";
inline constexpr const char* kCountEntries = "SELECT count(*) FROM entries WHERE key = ?1";
inline constexpr const char* kCountStrayEntries =
    "SELECT count(*) FROM entries AS e WHERE NOT EXISTS (SELECT 1 FROM records AS r WHERE r.id = e.id)"
    " OR e.key NOT IN (SELECT number FROM keys)";
inline constexpr const char* kCountBadSeq =
    "SELECT count(*) FROM entries WHERE key = ?1 AND (CASE WHEN ?2 THEN seq < 1 ELSE seq != 0 END)";
inline constexpr const char* kPageCount = "PRAGMA page_count";

// A rescue of a damaged file (RecordSalvage, record_salvage.cc). Whether
// the records tree of the damaged copy reads through whole (its entries
// tree: kAllEntries), so that the losses are counted exactly; then, on the
// recovered database, the ids the key entries name, the records, and the
// rows off every tree shaped as a records row (id, version, data) whose id
// a key entry names and the records table lacks.
inline constexpr const char* kSalvageRecordsTree = "SELECT id, length(data) FROM records ORDER BY id";
inline constexpr const char* kSalvageNamedIds = "SELECT DISTINCT id FROM entries ORDER BY id";
inline constexpr const char* kSalvageRecords = "SELECT id, data FROM records ORDER BY id";
inline constexpr const char* kSalvageOrphans =
    "SELECT id, c2 FROM lost_and_found WHERE nfield = 3 AND typeof(c2) = 'blob'"
    " AND id IN (SELECT id FROM entries) AND id NOT IN (SELECT id FROM records) ORDER BY id";
// Marks the salvaged file as one of ours, as kCreateSchema does.
inline constexpr const char* kSetApplicationId = "PRAGMA application_id = 1380142406";  // kApplicationId
inline constexpr const char* kPageSize = "PRAGMA page_size";

}  // namespace engine::sql

#endif  // ENGINE_SRC_SQL_H_
