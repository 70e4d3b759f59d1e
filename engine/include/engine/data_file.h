// Whole-file work on a data file, for the data tool: create, describe,
// check, copy, load in bulk and read in key order.
//
// Each function or object opens its own connection; none needs the
// engine's table of opens (EngineCall), and each may run while other
// processes use the file. Statuses are the ENGINE_STATUS_* codes of
// client_api.h; StatusMessage() (status.h) says what each means. An object
// here is one connection: not thread-safe, use it from one thread at a time.
#ifndef ENGINE_INCLUDE_ENGINE_DATA_FILE_H_
#define ENGINE_INCLUDE_ENGINE_DATA_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definition.h"
#include "engine/status.h"

namespace engine {

// Creates a new, empty data file. Refuses a definition that
// NewDefinitionStatus() rejects (its status) and an existing path
// (FILE_EXISTS); `error` says why.
Status CreateDataFile(const std::string& path, const FileDefinition& definition, std::string* error);

// The same, storing `layout` in the file as it is: the data tool's text of
// the record's fields, which the engine never reads.
Status CreateDataFile(const std::string& path, const FileDefinition& definition,
                      std::string_view layout, std::string* error);

// Empties an existing data file and gives it `definition`, in place and in
// one transaction: other connections to it (in any process) answer
// FILE_REPLACED from their next call on, never with the new file's content.
// FILE_EXISTS for a path that is not a data file of this engine, which is
// left as it is; FILE_BUSY when another writer keeps it locked.
Status ReplaceDataFile(const std::string& path, const FileDefinition& definition, std::string* error);

struct DataFileStats {
  int format = 0;          // version of the file's table layout (older ones keep opening)
  FileDefinition definition;
  std::string layout;      // as stored by CreateDataFile; empty when none (always, in format 1)
  int64_t records = 0;
  int64_t file_bytes = 0;  // pages in use times page size
  int64_t auto_number_counter = -1;  // the highest number the auto-numbered key gave or holds; -1: no such key
};
Status ReadDataFileStats(const std::string& path, DataFileStats* stats);

// Only the layout stored in the file (empty when none), without counting
// its records.
Status ReadDataFileLayout(const std::string& path, std::string* layout);

// Checks the file's pages and every key index against the records, and a
// local file's log (-wal) frame by frame. Writes nothing to the file or its
// companions, not even at the close. SUCCESS when clean; IO_ERROR with one
// line per problem when damaged; the open's status when it cannot be read
// at all.
Status CheckDataFile(const std::string& path, std::vector<std::string>* problems);

// A consistent copy of the file at `copy` (which must not exist), taken
// while other processes may be writing it.
Status BackupDataFile(const std::string& path, const std::string& copy, std::string* error);

// Puts the records of the backup `copy` in place of those of the data file
// `path`, which may be in use: through `path`'s own connection, in one write
// transaction, so its log is applied first. Other connections to it see the
// old records up to the restore and answer FILE_REPLACED from then on, as
// after ReplaceDataFile. INVALID_OPERATION when the two files'
// definitions differ, fixed keys included, or their stored layouts do (the
// file keeps its layout: `error` says what differs); IO_ERROR when the
// result does not check clean (`error` lists the problems).
Status RestoreDataFile(const std::string& copy, const std::string& path, std::string* error);

// Moves the data file at `path` (a link: its file on the server, by the
// file's owner role) to the current format of its kind, in one
// transaction; `from_format` gets the format it had. SUCCESS with nothing
// written when it is current already. Other opens of the file answer
// FILE_REPLACED from their next call and open it again; an engine too old
// for the new format refuses it from then on (NOT_A_RECORD_FILE), while
// files not moved keep working with it.
Status UpgradeDataFile(const std::string& path, int* from_format, std::string* error);

// One lock a program holds on a data file.
struct FileLock {
  std::string kind;              // "single", "multiple", "transaction", or "record" where unknown
  bool key_value = false;        // a key value (of key `key`) rather than a record
  int key = -1;
  int64_t position = 0;          // the record's position
  std::string client_id;         // the holder's client identifier, hex
  int64_t since = 0;             // seconds since 1970; 0 where unknown (a server file)
};
// A program that has a data file open, with the locks it holds.
struct FileUser {
  int64_t process_id = 0;
  bool windows_process = false;  // process_id is a Windows process id (a program under wine)
  std::string user, host, program;
  int64_t since = 0;             // seconds since 1970
  std::vector<FileLock> locks;
};
// The programs that have the file open, other than this process, from the
// file's lock table. READ_ONLY where the lock table cannot be written;
// INVALID_OPERATION for a file whose store keeps no lock table here.
Status ListFileUsers(const std::string& path, std::vector<FileUser>* users);

// The unique key that refused a record, and the value of the record that
// the key holds already.
struct KeyRefusal {
  int key = -1;
  std::string value;
};

// Copies every record of the data file `from`, in the order they were
// stored, into the empty data file `to` of the same record length, whose
// keys may differ: one transaction, all or nothing. `copied` counts them.
// DATA_LENGTH_WRONG for another record length, INVALID_OPERATION when `to`
// holds records; DUPLICATE_KEY or INVALID_KEY_VALUE when `to`'s keys refuse
// a record (`refusal` names the key, `error` the record's number).
Status CopyRecords(const std::string& from, const std::string& to, int64_t* copied, KeyRefusal* refusal,
                   std::string* error);

// A bulk load into one data file: Begin, Add each record, Commit. What is
// added after Begin is one transaction: no other connection sees any of it
// before Commit, and Rollback (or destroying the load uncommitted) drops it
// all. A refused record leaves nothing of itself in the transaction, so the
// load may go on without it.
class BulkLoad {
 public:
  virtual ~BulkLoad() = default;

  virtual const FileDefinition& definition() const = 0;
  virtual Status Begin() = 0;
  // Adds one record of definition().record_length bytes (else
  // DATA_LENGTH_WRONG). DUPLICATE_KEY when a unique key already holds one
  // of its values, INVALID_KEY_VALUE when a value is not valid for its
  // key's type: `refusal` then names that key and value.
  virtual Status Add(std::string_view record, KeyRefusal* refusal) = 0;
  virtual Status Commit() = 0;
  virtual void Rollback() = 0;
  // Inside the load: raises the counter of the file's auto-numbered key to
  // at least `number` (a rescue keeps the numbers the old file gave);
  // SUCCESS for a file without such a key.
  virtual Status RaiseNumberCounter(int64_t number) = 0;
};

// Opens the data file at `path` for a bulk load: FILE_NOT_FOUND,
// NOT_A_RECORD_FILE, IO_ERROR or FILE_BUSY when it cannot.
Status OpenBulkLoad(const std::string& path, std::unique_ptr<BulkLoad>* load);

// The records of a data file in the order of one key, duplicates in their
// insertion order. On a local file a scan, from First or Equal to its last
// step, reads one committed state, the one its first read found, whatever
// other processes commit meanwhile (as CopyRecords and BackupDataFile do);
// on a server file each step reads the file as it is at that moment.
class KeyOrderScan {
 public:
  virtual ~KeyOrderScan() = default;

  virtual const FileDefinition& definition() const = 0;
  // The first record in key `key`'s order (INVALID_KEY_NUMBER when the file
  // has no such key), then each one after it; END_OF_FILE past the last.
  virtual Status First(int key, std::string* record) = 0;
  // The first record whose key `key` holds `value`, a key buffer's bytes in
  // the key's type (equal as the key compares: a number by its value, a
  // case-insensitive key in either case); KEY_NOT_FOUND when none does,
  // INVALID_KEY_VALUE when `value` is none its type can hold. Then
  // NextEqual gives each further one, END_OF_FILE after the last.
  virtual Status Equal(int key, std::string_view value, std::string* record) = 0;
  virtual Status NextEqual(std::string* record) = 0;
  virtual Status Next(std::string* record) = 0;
};

// Opens the data file at `path` for reading in key order; the statuses of
// OpenBulkLoad.
Status OpenKeyOrderScan(const std::string& path, std::unique_ptr<KeyOrderScan>* scan);

// For a person, after a PERMISSION_DENIED: which of the data file, its
// companion files (-wal, -shm) and its folder this process may not read or
// write, who owns each, and how to set up a file that several users share.
// Empty when nothing is found in the way.
std::string DescribeAccessProblem(const std::string& path);

// What can still be read of a damaged data file, for a rescue into a new
// one: the records one by one in the order they were stored, read page by
// page from a private copy of the file and its log (the file itself is never
// opened, so nothing is written to it). Every record a structure of the file
// still names (the records table, any key's entries) is either given by
// Next or counted as lost with its position; a row found off every tree is
// given only when a key entry names it (pages off every tree may hold
// deleted records).
class RecordSalvage {
 public:
  virtual ~RecordSalvage() = default;

  virtual const FileDefinition& definition() const = 0;
  // The layout the file keeps (empty when none, or when it cannot be read).
  virtual const std::string& layout() const = 0;
  // The next record that can be read: SUCCESS, or END_OF_FILE past the last.
  virtual Status Next(std::string* record) = 0;
  // The records passed over: those of the wrong length, and (once Next gave
  // END_OF_FILE) those a key index names that could not be read.
  virtual int64_t unreadable() const = 0;
  // False when records may be lost that no readable structure names (the
  // records tree did not read whole, as in a truncated file): unreadable()
  // is then a lower bound.
  virtual bool losses_counted() const = 0;
  // One line for each stretch of damage met so far, in the order stored.
  virtual const std::vector<std::string>& problems() const = 0;
  // The counter of the file's auto-numbered key, as far as it can be read;
  // -1 without such a key or when it cannot be read.
  virtual int64_t auto_number_counter() const = 0;
  // The parts of committed transactions over several files that waited in
  // the file's journal and were put into what Next gives.
  virtual int pending_parts_applied() const { return 0; }
  // Whether the record Next gave last lay on a page whose checksum fails:
  // its bytes may have changed since it was written, so it is no record to
  // put into a new file unseen.
  virtual bool doubtful() const { return false; }
};

// Opens the data file at `path` for a rescue. FILE_NOT_FOUND,
// PERMISSION_DENIED (it cannot be copied), and IO_ERROR when even the file's
// definition cannot be read from its pages nor rebuilt from what else they
// hold (`why`, when given, then says what was missing).
Status OpenRecordSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage,
                         std::string* why = nullptr);

// Data files on a server. A link file at a path stands for a data file on
// a server; every function above takes a link's path as it takes a local
// file's, the kind chosen once from the path. A backup of a server file is
// a local file, and RestoreDataFile puts such a copy back; a rescue
// (OpenRecordSalvage) reads the server's record rows for a new local file. `server`
// is a libpq connection string, which may hold no password; `name` the
// data file's name on the server (1 to 48 of a-z, 0-9 and _, starting with
// a letter).

// Whether the file at `path` is a link to a data file on a server (by its
// first bytes; a path that cannot be read is none).
bool IsLinkFile(const std::string& path);

// Creates a new, empty data file `name` on `server`, then the link to it at
// `link` (which must not exist).
Status CreateServerDataFile(const std::string& link, const std::string& server, const std::string& name,
                            const FileDefinition& definition, std::string_view layout, std::string* error);

// Writes a link at `link` (which must not exist) to the data file `name`
// on `server`, once the server shows that it has that file.
Status WriteLinkFile(const std::string& link, const std::string& server, const std::string& name,
                     std::string* error);

// Why a link tool should not write `server` without being told to: empty
// when it reaches no host on another machine (a socket, localhost,
// 127.0.0.0/8 or ::1 only, hostaddr deciding where host is given), or says
// no sslmode (the engine then verifies the server's certificate and name
// itself) or verify-full; else a sentence naming the weaker sslmode.
std::string WeakTlsProblem(const std::string& server);

// The connection string of the link at `link`, byte for byte as written,
// for a second link to the same server: files of one server share a
// session only when their links carry the same text. FILE_NOT_FOUND when
// there is no readable link there, NOT_A_RECORD_FILE for a bad one
// (`error` says why).
Status ReadLinkServer(const std::string& link, std::string* server, std::string* error);

// Why this thread's last opening of a link failed, in words: a bad link
// (and where), a password in it, or the server's own words.
std::string LastLinkProblem();

}  // namespace engine

#endif  // ENGINE_INCLUDE_ENGINE_DATA_FILE_H_
