// The entries beyond single operations: Open and its statuses, position
// blocks the engine did not fill, read-only opens, clients and Stop,
// Version, the 16-bit key number of the 32-bit build, damaged files and a
// file locked by another connection.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/client_api.h"
#include "engine_caller.h"
#include "fixture.h"
#include "core/version.h"
#include "engine/status.h"

namespace engine_test {
namespace {

using namespace engine;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next statement opens it. Binary mode keeps "\n" as one byte on Windows.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Open, StatusOfEachKindOfName) {
  const std::string folder = ScratchFolder("Open");
  const std::string fixture = folder + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(fixture));
  WriteFile(folder + "/text.dat", "just some text, not a data file at all\n");
  WriteFile(folder + "/empty.dat", "");
  {
    // A genuine SQLite database that the engine did not make. Data files are SQLite databases too,
    // so a look at the file header alone would let this one through.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/other.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // The same path with every slash turned round, as in scratch\engine\Open\fixture.dat: it has to
  // reach the same file on each platform the test runs on.
  std::string backslashed = fixture;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  struct {
    std::string name;
    int16_t mode;
    Status status;
  } cases[] = {
      {fixture, ENGINE_OPEN_NORMAL, ENGINE_STATUS_SUCCESS},
      {backslashed, ENGINE_OPEN_NORMAL, ENGINE_STATUS_SUCCESS},
      {fixture, ENGINE_OPEN_READ_ONLY, ENGINE_STATUS_SUCCESS},
      {fixture, 1, ENGINE_STATUS_INVALID_OPERATION},
      {fixture, -1, ENGINE_STATUS_INVALID_OPERATION},
      {folder + "/missing.dat", ENGINE_OPEN_NORMAL, ENGINE_STATUS_FILE_NOT_FOUND},
      {folder + "/nofolder/fixture.dat", ENGINE_OPEN_NORMAL, ENGINE_STATUS_FILE_NOT_FOUND},
      {"", ENGINE_OPEN_NORMAL, ENGINE_STATUS_FILE_NOT_FOUND},
      {folder + "/text.dat", ENGINE_OPEN_NORMAL, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {folder + "/empty.dat", ENGINE_OPEN_NORMAL, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {folder + "/other.db", ENGINE_OPEN_NORMAL, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {folder, ENGINE_OPEN_NORMAL, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {folder + "/", ENGINE_OPEN_READ_ONLY, ENGINE_STATUS_NOT_A_RECORD_FILE},
      // A name is a name, never an SQLite URI: no file is called this.
      {"file:" + fixture, ENGINE_OPEN_NORMAL, ENGINE_STATUS_FILE_NOT_FOUND},
      {"file:" + fixture + "?mode=ro", ENGINE_OPEN_READ_ONLY, ENGINE_STATUS_FILE_NOT_FOUND},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name + " mode " + std::to_string(test.mode));
    Caller caller;
    // The filler is not zero, so that a failed open that clears the block shows up as well as one
    // that fills it. The successful cases also prove that Open accepts a block holding leftovers.
    std::memset(caller.block, 0x5A, sizeof caller.block);
    EXPECT_EQ(caller.Open(test.name, test.mode), test.status);
    if (test.status == ENGINE_STATUS_SUCCESS) {
      // Success has to mean a usable open: the first record by key 0 is A001.
      EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(caller.Code(), "A001");
      EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    } else {
      EXPECT_EQ(caller.block[0], 0x5A) << "a failed open wrote the position block";
    }
  }
}

// Each link would get companion files of its own, so two programs writing
// by two links would not see each other's log: every name of such a file is
// refused until it has one link again, and nothing in it changes meanwhile.
TEST(Open, FileWithASecondHardLinkIsRefusedUnderEveryName) {
  const std::string folder = ScratchFolder("OpenHardLink");
  const std::string fixture = folder + "/fixture.dat", link = folder + "/second.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(fixture));
  std::error_code error;
  // The overload with an error code does not throw when the file system refuses, so the test can
  // skip instead of failing.
  std::filesystem::create_hard_link(fixture, link, error);
  if (error) GTEST_SKIP() << "this file system makes no hard links: " << error.message();
  for (const std::string& name : {fixture, link}) {
    for (int16_t mode : {ENGINE_OPEN_NORMAL, ENGINE_OPEN_READ_ONLY}) {
      SCOPED_TRACE(name + " mode " + std::to_string(mode));
      Caller caller;
      std::memset(caller.block, 0x5A, sizeof caller.block);
      EXPECT_EQ(caller.Open(name, mode), ENGINE_STATUS_LINKED_FILE);
      EXPECT_EQ(caller.block[0], 0x5A) << "a failed open wrote the position block";
    }
  }
  // Checked before the successful open below, which may make a log of its own.
  EXPECT_FALSE(std::filesystem::exists(fixture + "-wal")) << "the refused open left a log behind";
  // Removing the second name brings the link count back to one, and the same file must open again.
  // A005, the last code, shows that the records are still there.
  std::filesystem::remove(link);
  Caller caller;
  ASSERT_EQ(caller.Open(fixture), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_LAST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Code(), "A005");
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

TEST(Open, NameEndsAtZeroByteOrKeyLength) {
  const std::string path = ScratchFolder("OpenNameEnd") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller caller;
  // Whatever lies behind the name is X, not spaces or zeros, so an engine that reads past the end
  // of the name looks for another file and the Open fails.
  std::memset(caller.key, 'X', sizeof caller.key);
  std::memcpy(caller.key, path.c_str(), path.size() + 1);  // with its zero byte
  EXPECT_EQ(caller.Call(ENGINE_OP_OPEN, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  if (ThroughInterface()) return;  // the interface always passes 255
  std::memset(caller.key, 'X', sizeof caller.key);
  // This time no zero byte follows the name, and the key length is its only end. It travels as one
  // byte, so the path may be at most 255 long.
  std::memcpy(caller.key, path.data(), path.size());
  EXPECT_EQ(caller.Call(ENGINE_OP_OPEN, 0, static_cast<uint8_t>(path.size())), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

TEST(PositionBlock, NotFilledByTheEngineOrClosedIsNotOpen) {
  const std::string path = ScratchFolder("PositionBlock") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  // A new Caller starts with a block of zeros, as a program's would be before its first Open.
  Caller zeros;
  EXPECT_EQ(zeros.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN);
  Caller noise;
  // A fixed pattern instead of random bytes, so a failure can be repeated: 11, 48, 85 and so on,
  // with 270 wrapping round to 14.
  for (size_t i = 0; i < sizeof noise.block; ++i) noise.block[i] = static_cast<unsigned char>(i * 37 + 11);
  EXPECT_EQ(noise.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN);

  Caller open;
  ASSERT_EQ(open.Open(path), ENGINE_STATUS_SUCCESS);
  Caller forged = open;  // the same handle with a wrong check value
  // XOR with 0xFF changes each of the eight bytes for certain, whatever the check value happens to
  // be. The handle in bytes 8 to 15 stays right.
  for (int i = 16; i < 24; ++i) forged.block[i] ^= 0xFF;
  EXPECT_EQ(forged.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN);
  // The check value must be put back first. Then only one bit of the handle differs, and the
  // refusal can't come from the damage done above.
  for (int i = 8; i < 24; ++i) forged.block[i] = open.block[i];
  forged.block[8] ^= 1;  // another handle with this open's check value
  EXPECT_EQ(forged.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN);

  Caller copy = open;  // a copy of a block the engine filled stands for the same open
  EXPECT_EQ(copy.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(open.Close(), ENGINE_STATUS_SUCCESS);
  // `copy` still holds the bytes that worked a moment ago, so the refusals prove that the engine
  // looks up the open itself and does not go by the block's contents alone. Close is in the list
  // because a second close through a copy must be refused too.
  for (uint16_t operation : {ENGINE_OP_CLOSE, ENGINE_OP_INSERT, ENGINE_OP_UPDATE, ENGINE_OP_DELETE, ENGINE_OP_GET_EQUAL, ENGINE_OP_GET_NEXT, ENGINE_OP_GET_FIRST})
    EXPECT_EQ(copy.Call(operation, 0), ENGINE_STATUS_FILE_NOT_OPEN) << "operation " << operation;
  EXPECT_EQ(open.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN);
}

// An Open through a block that stands for an open replaces that open: the
// old one is unreachable through the block, and kept it would hold its
// connection and file handles until Stop.
TEST(PositionBlock, OpenAgainThroughTheSameBlockReplacesItsOpen) {
  const std::string path = ScratchFolder("PositionBlockReopen") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller block;
  ASSERT_EQ(block.Open(path), ENGINE_STATUS_SUCCESS);
  // Keeps the bytes of the first open. Once `block` is filled again, this copy is the only way to
  // ask whether that open still exists.
  Caller before = block;
  EXPECT_EQ(block.Open("missing.dat"), ENGINE_STATUS_FILE_NOT_FOUND);
  EXPECT_EQ(before.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS) << "a failed open keeps the block's open";
  // This Open succeeds, so it must end the first open, unlike the failed one above. `block` then
  // stands for the new open and `before` for nothing.
  ASSERT_EQ(block.Open(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(before.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN) << "the replaced open lingers";
  EXPECT_EQ(block.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(block.Close(), ENGINE_STATUS_SUCCESS);
}

TEST(ReadOnly, ReadsWorkAndWritesAreRefused) {
  const std::string path = ScratchFolder("ReadOnly") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller reader;
  ASSERT_EQ(reader.Open(path, ENGINE_OPEN_READ_ONLY), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(reader.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Insert(Record("A009", "ZZ", "ZZ")), ENGINE_STATUS_READ_ONLY);
  // Makes A002 the current record again after the refused Insert, so that Update and Delete have a
  // record to work on and can be refused only because of the open mode.
  EXPECT_EQ(reader.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Update(Record("A002", "ZZ", "ZZ")), ENGINE_STATUS_READ_ONLY);
  EXPECT_EQ(reader.Delete(), ENGINE_STATUS_READ_ONLY);
  Caller writer;
  ASSERT_EQ(writer.Open(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(writer.Get(ENGINE_OP_GET_EQUAL, 1, "ZZ"), ENGINE_STATUS_KEY_NOT_FOUND);
  // Read through a second, writable open: A002 is still there, so the refused Delete removed
  // nothing.
  EXPECT_EQ(writer.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(writer.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Close(), ENGINE_STATUS_SUCCESS);
}

// EngineCallWithId is not part of the caller abstraction: every tree calls it directly.
uint16_t CallAs(const char (&client)[ENGINE_CLIENT_ID_SIZE + 1], uint16_t operation, Caller& caller,
                int16_t key_number = 0) {
  // The client parameter is a reference to an array of exact size, so an id that is too short or
  // too long does not compile. The const_cast is there because the entry point takes a pointer to
  // non-const characters.
  return EngineCallWithId(operation, caller.block, caller.data, &caller.length, caller.key, sizeof caller.key,
                          static_cast<EngineKeyNumber>(key_number), const_cast<char*>(client));
}

TEST(Clients, OpensBelongToTheirClientAndStopClosesOnlyThose) {
  const std::string path = ScratchFolder("Clients") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  static const char kFirst[] = "client-one......";
  static const char kSecond[] = "client-one.....2";  // differs in the last byte only
  Caller first, second, plain;
  for (Caller* caller : {&first, &second}) {
    // Fills the key buffer by hand the way Caller::Open does, name first and spaces behind it.
    // Caller::Open itself can't be used here, since it goes through CallEngine, which passes no
    // client id.
    std::memset(caller->key, ' ', sizeof caller->key);
    std::memcpy(caller->key, path.data(), path.size());
  }
  ASSERT_EQ(CallAs(kFirst, ENGINE_OP_OPEN, first), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(CallAs(kSecond, ENGINE_OP_OPEN, second), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(plain.Open(path), ENGINE_STATUS_SUCCESS);

  // The block is valid and its open exists, but it belongs to another client. The answer is the
  // same as for a block that was never opened.
  EXPECT_EQ(CallAs(kSecond, ENGINE_OP_GET_FIRST, first), ENGINE_STATUS_FILE_NOT_OPEN);
  EXPECT_EQ(first.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN) << "plain EngineCall is a client of its own";
  EXPECT_EQ(CallAs(kFirst, ENGINE_OP_GET_FIRST, plain), ENGINE_STATUS_FILE_NOT_OPEN);
  // The owner can still read, so the refused calls of the others did not close or spoil the open.
  EXPECT_EQ(CallAs(kFirst, ENGINE_OP_GET_FIRST, first), ENGINE_STATUS_SUCCESS);

  EXPECT_EQ(CallAs(kSecond, ENGINE_OP_STOP, second), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(CallAs(kSecond, ENGINE_OP_GET_FIRST, second), ENGINE_STATUS_FILE_NOT_OPEN);
  // Get Next, not Get First: the second client's Stop must leave the first client's position alone
  // as well as its open.
  EXPECT_EQ(CallAs(kFirst, ENGINE_OP_GET_NEXT, first), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(plain.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);

  // Stop without a client id ends the opens made without one, and the first client's open survives
  // this too.
  EXPECT_EQ(plain.Call(ENGINE_OP_STOP, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(plain.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_FILE_NOT_OPEN);
  EXPECT_EQ(CallAs(kFirst, ENGINE_OP_GET_FIRST, first), ENGINE_STATUS_SUCCESS);

  EXPECT_EQ(EngineInit(nullptr), 0);
  // EngineStop reaches further than the Stop operation: it also ends the open of a client with an
  // id, the one that outlived both Stops above. It has to come last, as nothing opened earlier can
  // be used after it.
  EXPECT_EQ(EngineStop(), 0);
  EXPECT_EQ(CallAs(kFirst, ENGINE_OP_GET_FIRST, first), ENGINE_STATUS_FILE_NOT_OPEN);
}

TEST(Version, FiveBytesWithoutAnOpenFile) {
  Caller caller;
  // The filler shows where the answer ends: byte 5 must still be 0xEE afterwards.
  std::memset(caller.data, 0xEE, sizeof caller.data);
  caller.length = 100;
  ASSERT_EQ(caller.Call(ENGINE_OP_VERSION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.length, 5u);
  uint16_t major, minor;
  // Copied out instead of read through a cast pointer, because the byte buffer promises no
  // alignment for 16-bit values. The major version lies at offset 0, the minor at 2 and a letter
  // at 4.
  std::memcpy(&major, caller.data, 2);
  std::memcpy(&minor, caller.data + 2, 2);
  EXPECT_EQ(major, kEngineMajorVersion);
  EXPECT_EQ(minor, kEngineMinorVersion);
  EXPECT_EQ(caller.data[4], 'S');
  EXPECT_EQ(caller.data[5], 0xEE);
}

#if defined(_WIN32) && !defined(_WIN64)
TEST(KeyNumber, ThirtyTwoBitEngineTakesTheWholeItem) {
  const std::string path = ScratchFolder("KeyNumber") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 258), ENGINE_STATUS_INVALID_KEY_NUMBER);  // low byte 2 is a key; 258 is not
  // Key 2 itself works, so the refusal above came from the upper byte of 258 (256 + 2).
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 2), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}
#endif

// A file of many records, so that damage lands inside its indexes and records.
std::string MakeLargerFile(const std::string& name) {
  const std::string path = ScratchFolder(name) + "/large.dat";
  MakeEmptyFile(path);
  Caller caller;
  EXPECT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  // Codes run from "0000" to "2999", all different as the unique key 0 demands. The seven groups
  // G000 to G006 hold 428 or 429 records each, and the tag is the same in all 3000, so the walks
  // also cross long runs of duplicates.
  for (int i = 0; i < 3000; ++i) {
    char code[5], group[5];
    std::snprintf(code, sizeof code, "%04d", i);
    std::snprintf(group, sizeof group, "G%03d", i % 7);
    EXPECT_EQ(caller.Insert(Record(code, group, "T", "data")), ENGINE_STATUS_SUCCESS);
  }
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);  // the last close folds the log into the file
  return path;
}

// Walks every key both ways; returns the statuses met.
std::set<Status> Walk(const std::string& path) {
  std::set<Status> seen;
  Caller caller;
  Status status = caller.Open(path);
  seen.insert(status);
  // If the Open fails, its status is the only one in the set.
  if (status != ENGINE_STATUS_SUCCESS) return seen;
  for (int16_t key = 0; key < 3; ++key) {
    for (uint16_t start : {ENGINE_OP_GET_FIRST, ENGINE_OP_GET_LAST}) {
      status = caller.Get(start, key);
      // A whole walk takes 3000 successful reads and one that ends it, so an intact file stays
      // well below the limit of 4000. The limit stops a walk that damage has turned into a loop.
      for (int steps = 0; status == ENGINE_STATUS_SUCCESS && steps < 4000; ++steps)
        status = caller.Get(start == ENGINE_OP_GET_FIRST ? ENGINE_OP_GET_NEXT : ENGINE_OP_GET_PREVIOUS, key);
      // Only the status that ended the walk is kept. A walk cut off by the limit therefore adds
      // success, not end of file.
      seen.insert(status);
    }
  }
  // Looks up 31 codes from 0000 to 2910 by value. This reaches records through a search of the
  // index, where the walks above go from neighbour to neighbour.
  for (int i = 0; i < 3000; i += 97) {
    char code[5];
    std::snprintf(code, sizeof code, "%04d", i);
    seen.insert(caller.Get(ENGINE_OP_GET_EQUAL, 0, code));
  }
  caller.Close();
  return seen;
}

TEST(Damage, OverwrittenOrTruncatedFileGivesIoError) {
  struct {
    const char* name;
    void (*damage)(const std::string& path);
  } cases[] = {
      {"Overwritten",
       [](const std::string& path) {
         const auto size = std::filesystem::file_size(path);
         // Opening for both input and output keeps the contents; output alone would empty the
         // file.
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         // The first third stays whole, so the damage lies away from the start of the file. From
         // there on, eight bytes in every 1024 are overwritten, which spreads it over indexes and
         // records alike.
         for (auto at = size / 3; at < size; at += 1024) {
           file.seekp(static_cast<std::streamoff>(at));
           // The length is given because the bytes include a zero, at which a plain string would
           // end.
           file.write("\xde\xad\xbe\xef\x00\xff\x13\x37", 8);
         }
       }},
      {"Truncated",
       [](const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = MakeLargerFile(std::string("Damage") + test.name);
    // The undamaged file must give exactly these two statuses, so whatever else turns up in the
    // second walk comes from the damage.
    ASSERT_EQ(Walk(path), (std::set<Status>{ENGINE_STATUS_SUCCESS, ENGINE_STATUS_END_OF_FILE}));
    test.damage(path);
    std::set<Status> seen = Walk(path);
    EXPECT_TRUE(seen.count(ENGINE_STATUS_IO_ERROR)) << "the damage went unnoticed";
    // Some reads may still succeed, and a lookup may miss a code whose index entry was hit. Any
    // other status would mean that the damage was taken for something else.
    for (Status status : seen)
      EXPECT_TRUE(status == ENGINE_STATUS_SUCCESS || status == ENGINE_STATUS_END_OF_FILE || status == ENGINE_STATUS_IO_ERROR || status == ENGINE_STATUS_KEY_NOT_FOUND)
          << "status " << status;
  }
}

TEST(Busy, WriteWaitsForALockedFileThenGivesBusy) {
  const std::string path = ScratchFolder("Busy") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, and holds it
  // until the COMMIT below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(caller.Insert(Record("A009", "ZZ", "ZZ")), ENGINE_STATUS_FILE_BUSY);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A001"), ENGINE_STATUS_SUCCESS) << "readers go on while a writer holds the lock";
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // The same record goes in once the lock is gone. Key 0 is unique, so this also proves that the
  // Insert answered with busy left no A009 behind.
  EXPECT_EQ(caller.Insert(Record("A009", "ZZ", "ZZ")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace engine_test
