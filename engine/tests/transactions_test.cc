// Transactions and locks between the clients of one process: what one
// client's transaction lets the others see and do, transactions over
// several files, and that a call waiting on a lock stalls no other client.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_api.h"
#include "engine_caller.h"
#include "fixture.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;

// One client's caller items; `name` empty: plain EngineCall.
struct ClientFile : Caller {
  // The id is passed on as a bare pointer without a length, so it is brought to exactly
  // ENGINE_CLIENT_ID_SIZE bytes: a short name is filled up with dots, a longer one cut. An empty
  // name stays empty, as Do tests for that. Two ClientFiles built with one name are two blocks of
  // the same client.
  explicit ClientFile(std::string client_name = "") : name(std::move(client_name)) {
    if (!name.empty()) name.resize(ENGINE_CLIENT_ID_SIZE, '.');
  }
  std::string name;

  // Both paths work on the same block, data, length and key of the Caller, so a test can mix named
  // and plain clients freely. A lock bias is added to the operation by the caller.
  uint16_t Do(uint16_t operation, int16_t key_number = 0) {
    if (name.empty()) return Call(operation, key_number);
    // The length goes by address and a call may change it, which is why the helpers below set it
    // again before each call.
    return EngineCallWithId(operation, block, data, &length, key, sizeof key,
                            static_cast<EngineKeyNumber>(key_number), name.data());
  }
  // Open takes the path in the key buffer, padded with blanks. The copy does not check the size:
  // the path must fit into the key.
  uint16_t OpenFile(const std::string& path) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, path.data(), path.size());
    length = 0;
    uint16_t status = Do(ENGINE_OP_OPEN);
    // Leaves room for a whole record, so that a test may follow Open with a bare Do, such as a
    // read with a lock bias, without setting the length first.
    length = kRecordLength;
    return status;
  }
  // Update and Delete act on the record the block was last placed on, not on the key buffer, so a
  // successful read has to come first. An empty record copies nothing, which makes this usable for
  // Delete as well. A longer record than the data buffer must not be passed.
  uint16_t Write(uint16_t operation, const std::string& record) {
    std::memcpy(data, record.data(), record.size());
    length = kRecordLength;
    return Do(operation);
  }
  // Reads by key 0 without a lock bias and, on success, places the block on the record for a
  // following Update or Delete. The blanks matter: without them the tail of a longer earlier key,
  // such as the path from OpenFile, would stay behind the code.
  uint16_t Find(const std::string& code) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, code.data(), code.size());
    length = kRecordLength;
    return Do(ENGINE_OP_GET_EQUAL);
  }
};

// The steady clock does not jump when the system time is set, so the limits in the tests hold.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// An empty result means the check found nothing. Returning the list lets EXPECT_EQ print the
// problems themselves. The tests call it after their blocks are closed.
std::vector<std::string> Problems(const std::string& path) {
  std::vector<std::string> problems;
  whole_file::Check(path, &problems);
  return problems;
}

TEST(Transactions, ChangesAreSeenByOtherClientsOnlyAfterEnd) {
  const std::string path = ScratchFolder("TransactionVisibility") + "/fixture.dat";
  // A fatal failure inside a helper leaves the helper alone, not the test. The wrapper ends the
  // test too, so nothing goes on with a file that was not made.
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  // One client with an id and one without: a plain EngineCall has to count as a client of its own.
  ClientFile writer("writer"), reader;
  ASSERT_EQ(writer.OpenFile(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(reader.OpenFile(path), ENGINE_STATUS_SUCCESS);

  ASSERT_EQ(writer.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(writer.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  // The Update below needs the block on A001; the Insert before it was about another record.
  ASSERT_EQ(writer.Find("A001"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(writer.Write(ENGINE_OP_UPDATE, Record("A001", "ZZ", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Find("A006"), ENGINE_STATUS_KEY_NOT_FOUND);
  EXPECT_EQ(reader.Find("A001"), ENGINE_STATUS_SUCCESS);
  // The code fills bytes 0 to 3 of the record and the group bytes 4 to 7, so "BB" reads back as
  // "BB" and two blanks.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.data) + 4, 4), "BB  ") << "an uncommitted update is visible";
  EXPECT_EQ(writer.Find("A006"), ENGINE_STATUS_SUCCESS) << "the writer's own reads see its changes";

  ASSERT_EQ(writer.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
  // The reader keeps the open it made before Begin: the committed state has to reach it without a
  // new Open.
  EXPECT_EQ(reader.Find("A006"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Find("A001"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.data) + 4, 4), "ZZ  ");

  // Abort: the other client never sees anything of it.
  ASSERT_EQ(writer.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(writer.Write(ENGINE_OP_INSERT, Record("A007", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(writer.Do(ENGINE_OP_ABORT_TRANSACTION), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Find("A007"), ENGINE_STATUS_KEY_NOT_FOUND);
  // The writer is asked as well, since its own reads did see uncommitted changes earlier in this
  // test.
  EXPECT_EQ(writer.Find("A007"), ENGINE_STATUS_KEY_NOT_FOUND);
  EXPECT_EQ(writer.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Problems(path), std::vector<std::string>{});
}

// Records, not files: another client changes every record the transaction
// did not touch at once, and meets 84 at once on those it did (and on the
// unique values it holds), until End.
TEST(Transactions, AnotherClientChangesOtherRecordsAtOnceAndMeetsLockedOnesAtOnce) {
  const std::string path = ScratchFolder("TransactionRecords") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  ClientFile first("first"), second("second"), plain;
  for (ClientFile* client : {&first, &second, &plain}) ASSERT_EQ(client->OpenFile(path), ENGINE_STATUS_SUCCESS);

  // A refused change takes no lock.
  ASSERT_EQ(first.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  // A001 is in the fixture. The refusal does not end the transaction, which goes on below up to
  // its End.
  ASSERT_EQ(first.Write(ENGINE_OP_INSERT, Record("A001", "ZZ", "ZZ")), ENGINE_STATUS_DUPLICATE_KEY);
  EXPECT_EQ(second.Find("A001"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(second.Write(ENGINE_OP_UPDATE, Record("A001", "YY", "X1")), ENGINE_STATUS_SUCCESS);

  // Timing starts before the first change that takes a lock, so a wait in any call up to the limit
  // check would show.
  const auto started = Clock::now();
  ASSERT_EQ(first.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(first.Find("A003"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(first.Write(ENGINE_OP_UPDATE, Record("A003", "ZZ", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(second.Write(ENGINE_OP_INSERT, Record("A007", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  // Locked and not duplicate: until the first client ends or aborts, it is open whether A006 will
  // exist.
  EXPECT_EQ(second.Write(ENGINE_OP_INSERT, Record("A006", "CC", "X1")), ENGINE_STATUS_RECORD_LOCKED)
      << "a unique value the transaction inserted stays taken";
  EXPECT_EQ(plain.Find("A002"), ENGINE_STATUS_SUCCESS);
  // Deletes A002, on which the Find above placed the block. This happens outside any transaction
  // and is final at once.
  EXPECT_EQ(plain.Write(ENGINE_OP_DELETE, ""), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(plain.Find("A003"), ENGINE_STATUS_SUCCESS) << "a read without a bias reads the committed state";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data) + 4, 4), "BB  ");
  EXPECT_EQ(plain.Write(ENGINE_OP_UPDATE, Record("A003", "QQ", "X1")), ENGINE_STATUS_RECORD_LOCKED);
  // There is no new Find in between: the refused Update has to leave the block on A003 for the
  // Delete to meet the same lock.
  EXPECT_EQ(plain.Write(ENGINE_OP_DELETE, ""), ENGINE_STATUS_RECORD_LOCKED);
  // A second transaction on the same file while the first one is still open. Both must be able to
  // run side by side.
  ASSERT_EQ(second.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(second.Find("A003"), ENGINE_STATUS_SUCCESS) << "readers read on";
  EXPECT_EQ(second.Write(ENGINE_OP_UPDATE, Record("A003", "ZZ", "X1")), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(second.Find("A006"), ENGINE_STATUS_KEY_NOT_FOUND);
  // Find sends no bias, so the key is filled by hand for a read that asks for a lock. With the
  // no-wait bias the refusal must come back at once.
  std::memset(second.key, ' ', sizeof second.key);
  std::memcpy(second.key, "A003", 4);
  EXPECT_EQ(second.Do(ENGINE_OP_GET_EQUAL + ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_LT(SecondsSince(started), 1.0) << "a change of another record waited";

  ASSERT_EQ(first.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
  // The second client's transaction began before this End and still reads the new value: its reads
  // are not frozen at its Begin.
  EXPECT_EQ(second.Find("A003"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(second.data) + 4, 4), "ZZ  ");
  EXPECT_EQ(second.Write(ENGINE_OP_UPDATE, Record("A003", "WW", "X1")), ENGINE_STATUS_SUCCESS);
  // The same Insert met 84 above. Now that A006 is committed the answer is final, so the status
  // changes to duplicate.
  EXPECT_EQ(second.Write(ENGINE_OP_INSERT, Record("A006", "CC", "X1")), ENGINE_STATUS_DUPLICATE_KEY)
      << "after End a value still taken is a duplicate";
  // The roles are swapped: the first client, now without a transaction, inserts while the second
  // one's is open.
  EXPECT_EQ(first.Write(ENGINE_OP_INSERT, Record("A009", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
  for (const char* code : {"A006", "A007", "A009"}) EXPECT_EQ(plain.Find(code), ENGINE_STATUS_SUCCESS) << code;
  EXPECT_EQ(plain.Find("A002"), ENGINE_STATUS_KEY_NOT_FOUND);
  ASSERT_EQ(plain.Find("A003"), ENGINE_STATUS_SUCCESS);
  // A003 went from BB to ZZ with the first client's End and from ZZ to WW with the second's. The
  // refused QQ must have left no trace.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data) + 4, 4), "WW  ");
  for (ClientFile* client : {&first, &second, &plain}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Problems(path), std::vector<std::string>{});
}

// A value the transaction deleted or changed away stays taken until End:
// 84 meanwhile, and 0 once End freed it.
TEST(Transactions, AValueDeletedOrChangedAwayIsHeldUntilEnd) {
  // A value can become free in two ways, by deleting its record or by changing its key. Each way
  // gets its own file, as both use A004.
  for (const bool deleting : {true, false}) {
    SCOPED_TRACE(deleting ? "deleted" : "changed away");
    const std::string path = ScratchFolder(deleting ? "TransactionValueDeleted" : "TransactionValueMoved") + "/fixture.dat";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    ClientFile holder("holder"), other("other");
    ASSERT_EQ(holder.OpenFile(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.OpenFile(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(holder.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(holder.Find("A004"), ENGINE_STATUS_SUCCESS);
    // Both branches free A004: the Delete removes the record, the Update moves it to A014. Each
    // acts on the record found just above.
    ASSERT_EQ(deleting ? holder.Do(ENGINE_OP_DELETE) : holder.Write(ENGINE_OP_UPDATE, Record("A014", "BB", "X1")),
              ENGINE_STATUS_SUCCESS);
    // If this succeeded, an Abort by the holder could not bring A004 back without a duplicate in a
    // unique key.
    EXPECT_EQ(other.Write(ENGINE_OP_INSERT, Record("A004", "CC", "X1")), ENGINE_STATUS_RECORD_LOCKED);
    ASSERT_EQ(other.Find("A005"), ENGINE_STATUS_SUCCESS);
    // Tries the value by the other route, moving A005 onto A004, since an Update must respect a
    // held value just as an Insert does.
    EXPECT_EQ(other.Write(ENGINE_OP_UPDATE, Record("A004", "CC", "X1")), ENGINE_STATUS_RECORD_LOCKED);
    ASSERT_EQ(holder.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
    // The very Insert that was refused goes through, so End has released the value and not just
    // the record.
    EXPECT_EQ(other.Write(ENGINE_OP_INSERT, Record("A004", "CC", "X1")), ENGINE_STATUS_SUCCESS);
    for (ClientFile* client : {&holder, &other}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Problems(path), std::vector<std::string>{});
  }
}

// A transaction over several local files: its own reads see its changes
// in each, no other client sees any before End, and End puts all of them
// in every file while Abort leaves every file as it was.
TEST(Transactions, SeveralLocalFilesCommitOrAbortTogether) {
  // Both endings run the same steps on fresh files; what differs is the expected outcome, worked
  // out from commit below.
  for (const uint16_t finish : {ENGINE_OP_END_TRANSACTION, ENGINE_OP_ABORT_TRANSACTION}) {
    const bool commit = finish == ENGINE_OP_END_TRANSACTION;
    SCOPED_TRACE(commit ? "End" : "Abort");
    const std::string folder = ScratchFolder(commit ? "TransactionFilesEnd" : "TransactionFilesAbort");
    const std::string one = folder + "/one.dat", two = folder + "/two.dat", three = folder + "/three.dat";
    for (const std::string& path : {one, two, three}) ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    // Three blocks with one id are one client, so a transaction begun through one of them covers
    // the files of all three. The client "other" watches two.dat from outside.
    ClientFile a("mover"), b("mover"), c("mover"), other("other");
    ASSERT_EQ(a.OpenFile(one), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(b.OpenFile(two), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(c.OpenFile(three), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.OpenFile(two), ENGINE_STATUS_SUCCESS);

    // Begin goes through the first block alone. The changes through b and c belong to the same
    // transaction because they carry the same id.
    ASSERT_EQ(a.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(a.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(b.Find("A001"), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(b.Write(ENGINE_OP_UPDATE, Record("A001", "ZZ", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(b.Write(ENGINE_OP_INSERT, Record("A007", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(c.Find("A002"), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(c.Write(ENGINE_OP_DELETE, ""), ENGINE_STATUS_SUCCESS);
    // A003 is in the fixture. The refusal must undo nothing done before it in this file: the
    // deletion of A002 is still checked below.
    EXPECT_EQ(c.Write(ENGINE_OP_INSERT, Record("A003", "BB", "X1")), ENGINE_STATUS_DUPLICATE_KEY)
        << "a refused change in a joined file";
    EXPECT_EQ(b.Find("A007"), ENGINE_STATUS_SUCCESS) << "the transaction's own reads see its changes";
    EXPECT_EQ(c.Find("A002"), ENGINE_STATUS_KEY_NOT_FOUND);
    EXPECT_EQ(other.Find("A007"), ENGINE_STATUS_KEY_NOT_FOUND) << "another client sees a change before End";
    EXPECT_EQ(other.Find("A001"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other.data) + 4, 4), "BB  ");
    // The refused Close leaves the block open; it is used again after the transaction.
    EXPECT_EQ(b.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION) << "a file the transaction changed";
    // One call through the first block has to finish the work in all three files.
    ASSERT_EQ(a.Do(finish), ENGINE_STATUS_SUCCESS);

    // Fresh opens by a client without an id, made after the finish, so they show what is in the
    // files and not what the mover's own blocks see.
    ClientFile check_one, check_three;
    ASSERT_EQ(check_one.OpenFile(one), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(check_three.OpenFile(three), ENGINE_STATUS_SUCCESS);
    // After End the inserted records are found and the deleted one is gone; after Abort it is the
    // other way round.
    const uint16_t inserted = commit ? ENGINE_STATUS_SUCCESS : ENGINE_STATUS_KEY_NOT_FOUND;
    const uint16_t deleted = commit ? ENGINE_STATUS_KEY_NOT_FOUND : ENGINE_STATUS_SUCCESS;
    EXPECT_EQ(check_one.Find("A006"), inserted);
    EXPECT_EQ(other.Find("A007"), inserted);
    EXPECT_EQ(check_three.Find("A002"), deleted);
    EXPECT_EQ(other.Find("A001"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other.data) + 4, 4), commit ? "ZZ  " : "BB  ");
    // The files go on in transactions of one file, and of several again.
    EXPECT_EQ(b.Write(ENGINE_OP_INSERT, Record("A008", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(a.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(a.Write(ENGINE_OP_INSERT, Record("A009", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    // Joins the transaction begun through a, this time with two of the three files.
    EXPECT_EQ(c.Write(ENGINE_OP_INSERT, Record("A009", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(a.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(check_one.Find("A009"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(check_three.Find("A009"), ENGINE_STATUS_SUCCESS);
    for (ClientFile* client : {&a, &b, &c, &other, &check_one, &check_three})
      EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
    for (const std::string& path : {one, two, three}) EXPECT_EQ(Problems(path), std::vector<std::string>{}) << path;
  }
}

// Two spellings of one file's name are one file: the client's blocks share
// its connection, so each sees the other's uncommitted changes.
TEST(Transactions, EverySpellingOfTheFileIsTheOneFile) {
  const std::string folder = ScratchFolder("TransactionSpellings");
  const std::string path = folder + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  // Differs from the plain path in two ways, an extra "." step and the separators. All slashes are
  // turned, those of the folder too, so "x/y/./fixture.dat" becomes "x\y\.\fixture.dat".
  std::string backslashed = folder + "/./fixture.dat";
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  ClientFile a("spell"), b("spell"), other("other");
  ASSERT_EQ(a.OpenFile(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(b.OpenFile(backslashed), ENGINE_STATUS_SUCCESS);
  // The outsider uses the other spelling than the block that begins the transaction, so locks have
  // to be found by file and not by the name given at Open.
  ASSERT_EQ(other.OpenFile(backslashed), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(a.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(a.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(b.Find("A006"), ENGINE_STATUS_SUCCESS);
  // Changes the record that the other block inserted and that has not been committed yet; the Find
  // above placed this block on it.
  EXPECT_EQ(b.Write(ENGINE_OP_UPDATE, Record("A006", "CC", "X1")), ENGINE_STATUS_SUCCESS);
  // Begin and the Insert went through a, yet closing b is refused too, because both stand for the
  // one changed file.
  EXPECT_EQ(b.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION);
  EXPECT_EQ(other.Write(ENGINE_OP_INSERT, Record("A007", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_RECORD_LOCKED)
      << "every spelling's block is the one transaction's";
  ASSERT_EQ(a.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Find("A006"), ENGINE_STATUS_SUCCESS);
  // CC came from b and was committed by the End given through a.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other.data) + 4, 4), "CC  ");
  for (ClientFile* client : {&a, &b, &other}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
}

// The usual order entry: a block reads a record with a lock, the
// transaction updates it through that block. The transaction takes the
// block's lock over: another client meets 84 until End whatever the block
// unlocks, and the client's other blocks read and change the record freely.
TEST(Transactions, ATransactionKeepsTheLockOfARecordItsBlockReadWithALock) {
  const std::string path = ScratchFolder("TransactionTakesTheLock") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  // One bias locks a single record and waits, the other locks several and does not wait. The
  // takeover must work for both kinds.
  for (const uint16_t bias : {ENGINE_OP_SINGLE_WAIT_LOCK_BIAS, ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS}) {
    SCOPED_TRACE(bias);
    // The sibling shares the block's id and so its transaction; the third block is a different
    // client.
    ClientFile block("taker"), sibling("taker"), other("other");
    for (ClientFile* client : {&block, &sibling, &other}) ASSERT_EQ(client->OpenFile(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(block.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
    std::memset(block.key, ' ', sizeof block.key);
    std::memcpy(block.key, "A003", 4);
    ASSERT_EQ(block.Do(ENGINE_OP_GET_EQUAL + bias), ENGINE_STATUS_SUCCESS);
    // From this Update on the transaction holds the record itself, beside the lock the block got
    // by reading.
    ASSERT_EQ(block.Write(ENGINE_OP_UPDATE, Record("A003", "ZZ", "X1")), ENGINE_STATUS_SUCCESS);
    // Both forms of Unlock are given whichever bias took the lock. They must report success and
    // still not open the record to others.
    ASSERT_EQ(block.Do(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(block.Do(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
    std::memset(other.key, ' ', sizeof other.key);
    std::memcpy(other.key, "A003", 4);
    EXPECT_EQ(other.Do(ENGINE_OP_GET_EQUAL + ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
    // A read without a bias is not stopped by the lock. It also places the block on A003 for the
    // refused Update that follows.
    ASSERT_EQ(other.Find("A003"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(other.Write(ENGINE_OP_UPDATE, Record("A003", "QQ", "X1")), ENGINE_STATUS_RECORD_LOCKED);
    std::memset(sibling.key, ' ', sizeof sibling.key);
    std::memcpy(sibling.key, "A003", 4);
    ASSERT_EQ(sibling.Do(ENGINE_OP_GET_EQUAL + ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS)
        << "the transaction's own client";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sibling.data) + 4, 4), "ZZ  ");
    EXPECT_EQ(sibling.Write(ENGINE_OP_UPDATE, Record("A003", "YY", "X1")), ENGINE_STATUS_SUCCESS);
    // The record passes to the other client here, not at the earlier Unlock calls.
    ASSERT_EQ(block.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.Find("A003"), ENGINE_STATUS_SUCCESS);
    // The sibling's YY replaced the block's ZZ inside the same transaction, so ZZ was never
    // committed.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other.data) + 4, 4), "YY  ");
    // Shows that the record is free again and puts it back to BB, since both rounds use the one
    // file.
    EXPECT_EQ(other.Write(ENGINE_OP_UPDATE, Record("A003", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    for (ClientFile* client : {&block, &sibling, &other}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  }
  EXPECT_EQ(Problems(path), std::vector<std::string>{});
}

// The lock a transaction took over goes back to its block when the
// transaction lets it go without the block having released it: after a
// refused change, after End and after Abort the block still holds it.
TEST(Transactions, ATakenOverLockGoesBackToItsBlock) {
  const std::string path = ScratchFolder("TransactionGivesTheLockBack") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  for (const uint16_t finish : {ENGINE_OP_END_TRANSACTION, ENGINE_OP_ABORT_TRANSACTION}) {
    SCOPED_TRACE(finish);
    ClientFile block("giver"), other("other");
    ASSERT_EQ(block.OpenFile(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(other.OpenFile(path), ENGINE_STATUS_SUCCESS);
    // A probe for the lock that does not wait. When it succeeds it takes the lock itself, so
    // success is expected just once, at the end of a round, and the Close after it frees the
    // record for the next round.
    auto other_reads = [&](const char* code) {
      std::memset(other.key, ' ', sizeof other.key);
      std::memcpy(other.key, code, 4);
      return other.Do(ENGINE_OP_GET_EQUAL + ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS);
    };
    ASSERT_EQ(block.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
    std::memset(block.key, ' ', sizeof block.key);
    std::memcpy(block.key, "A003", 4);
    ASSERT_EQ(block.Do(ENGINE_OP_GET_EQUAL + ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
    // Refused: the key value is taken. The block keeps its lock.
    ASSERT_EQ(block.Write(ENGINE_OP_UPDATE, Record("A001", "BB", "X1")), ENGINE_STATUS_DUPLICATE_KEY);
    EXPECT_EQ(other_reads("A003"), ENGINE_STATUS_RECORD_LOCKED);
    ASSERT_EQ(block.Write(ENGINE_OP_UPDATE, Record("A003", "ZZ", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(block.Do(finish), ENGINE_STATUS_SUCCESS);
    // Whether the change was committed or undone makes no difference: the block read with a lock
    // and has not given it up.
    EXPECT_EQ(other_reads("A003"), ENGINE_STATUS_RECORD_LOCKED) << "the block's multiple lock went with the transaction";
    // The block's own Unlock is what frees the record, now that no transaction holds it.
    ASSERT_EQ(block.Do(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(other_reads("A003"), ENGINE_STATUS_SUCCESS);
    for (ClientFile* client : {&block, &other}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  }
  EXPECT_EQ(Problems(path), std::vector<std::string>{});
}

// An auto-numbered key: numbers are taken outside the transaction, and a
// number an Update inside one sets above the counter raises the counter at
// once, so another client's Insert of 0 never takes it before End.
TEST(Transactions, NumbersAreTakenOutsideTheTransaction) {
  const std::string path = ScratchFolder("TransactionNumbers") + "/orders.dat";
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  engine::KeyDefinition number{0, 4, false};
  number.type = engine::KeyType::kAutoIncrement;
  // The number is the first four bytes and the name the next four, as numbered lays them out. The
  // name key has to accept repeated values, because CCCC is inserted twice.
  definition.keys = {number, {4, 4, true}};
  ASSERT_NO_FATAL_FAILURE(MakeFileOf(path, definition));
  // Builds a record with the number in the machine's own byte order, then four bytes of name, then
  // blanks. A number of 0 asks the engine to give the next one.
  auto numbered = [](int32_t value, const char* name) {
    std::string record(kRecordLength, ' ');
    std::memcpy(record.data(), &value, 4);
    std::memcpy(record.data() + 4, name, 4);
    return record;
  };
  // After an Insert of 0 the engine has put the number it gave into the caller's data buffer, from
  // where this reads it.
  auto number_of = [](const ClientFile& client) {
    int32_t value;
    std::memcpy(&value, client.data, 4);
    return value;
  };
  ClientFile changer("changer"), other("other");
  ASSERT_EQ(changer.OpenFile(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.OpenFile(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Write(ENGINE_OP_INSERT, numbered(0, "AAAA")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(number_of(other), 1);
  ASSERT_EQ(changer.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(changer.Write(ENGINE_OP_INSERT, numbered(0, "BBBB")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(number_of(changer), 2) << "taken at the call";
  const int32_t one = 1;
  // The key is a binary number, not text padded with blanks, so Find does not fit. Just the first
  // four bytes are set, which is the whole length of this key.
  std::memcpy(changer.key, &one, 4);
  ASSERT_EQ(changer.Do(ENGINE_OP_GET_EQUAL), ENGINE_STATUS_SUCCESS);
  // Record 1 becomes 5 while the counter stands at 2, so the counter has to jump to 5.
  ASSERT_EQ(changer.Write(ENGINE_OP_UPDATE, numbered(5, "AAAA")), ENGINE_STATUS_SUCCESS);
  // Had the counter stayed at 2, these Inserts would get 3 and 4, and the one after them would run
  // into the 5 still held by the transaction. With the counter at 5 they get 6 and 7.
  for (const int32_t expected : {6, 7}) {
    ASSERT_EQ(other.Write(ENGINE_OP_INSERT, numbered(0, "CCCC")), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(number_of(other), expected);
  }
  ASSERT_EQ(changer.Do(ENGINE_OP_ABORT_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Write(ENGINE_OP_INSERT, numbered(0, "DDDD")), ENGINE_STATUS_SUCCESS);
  // The Abort turns 5 back into 1 and drops 2, but the counter stays at 7, so the next number is
  // 8. Gaps are accepted; giving a number twice is not.
  EXPECT_EQ(number_of(other), 8) << "an aborted transaction's numbers stay given";
  for (ClientFile* client : {&changer, &other}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Problems(path), std::vector<std::string>{});
}

TEST(Transactions, EngineStopAbortsEveryClientsTransaction) {
  const std::string path = ScratchFolder("TransactionEngineStop") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  ClientFile named("stopped"), plain;
  ASSERT_EQ(named.OpenFile(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(named.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(named.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  // Stops the engine in the middle of the transaction, with neither End nor Abort given by the
  // client.
  ASSERT_EQ(EngineStop(), 0);
  // The client must learn that its transaction is gone. A success here would make it believe A006
  // was stored.
  EXPECT_EQ(named.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_NO_TRANSACTION);
  // This Open comes after the stop, so the engine also has to take up work again at the next call.
  ASSERT_EQ(plain.OpenFile(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(plain.Find("A006"), ENGINE_STATUS_KEY_NOT_FOUND);
  EXPECT_EQ(plain.Write(ENGINE_OP_INSERT, Record("A007", "BB", "X1")), ENGINE_STATUS_SUCCESS) << "the lock is gone";
  EXPECT_EQ(plain.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
}

// A position an aborted transaction gave out is taken by no record of
// another client (its own connection, as another process has).
TEST(Transactions, AnAbortedPositionIsNotGivenToAnotherClient) {
  const std::string path = ScratchFolder("TransactionAbortedPosition") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  ClientFile aborting("aborting"), other("other");
  ASSERT_EQ(aborting.OpenFile(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.OpenFile(path), ENGINE_STATUS_SUCCESS);
  // Get Position puts the position into the first four bytes of the data. The check is an EXPECT
  // because a fatal assertion cannot be used in a function that returns a value.
  auto position = [](ClientFile& client) {
    EXPECT_EQ(client.Do(ENGINE_OP_GET_POSITION), ENGINE_STATUS_SUCCESS);
    uint32_t at = 0;
    std::memcpy(&at, client.data, 4);
    return at;
  };
  ASSERT_EQ(aborting.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(aborting.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  // Has to be read before the Abort, while the block is still on the inserted record.
  const uint32_t given = position(aborting);
  ASSERT_EQ(aborting.Do(ENGINE_OP_ABORT_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  // Greater, not merely different: an aborted position counts as used up. Someone who kept it must
  // not reach an unrelated record through it.
  EXPECT_GT(position(other), given);
  EXPECT_EQ(aborting.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
}

// Stat inside a transaction reads the state the client's own reads see,
// with its uncommitted changes; after Abort, the state without them.
TEST(Transactions, StatCountsTheTransactionsOwnChanges) {
  const std::string path = ScratchFolder("TransactionStat") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  ClientFile client("stat");
  ASSERT_EQ(client.OpenFile(path), ENGINE_STATUS_SUCCESS);
  // Returns the record count, four bytes at offset 6 of the Stat reply, and hands the status back
  // through the pointer so that both can be checked. The length is set to the whole buffer because
  // Write leaves it at one record.
  auto records = [&](uint16_t* status) {
    client.length = sizeof client.data;
    *status = client.Do(ENGINE_OP_STAT);
    uint32_t count = 0;
    std::memcpy(&count, client.data + 6, 4);
    return count;
  };
  uint16_t status = 0;
  ASSERT_EQ(client.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(client.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  // The fixture's five records and the uncommitted one. Count and status are checked in separate
  // statements, so the status is filled in before it is read.
  EXPECT_EQ(records(&status), 6u);
  EXPECT_EQ(status, ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(records(&status), 6u) << "a second Stat on one open";
  EXPECT_EQ(status, ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(client.Do(ENGINE_OP_ABORT_TRANSACTION), ENGINE_STATUS_SUCCESS);
  // Back to five on the same open: the count must not be kept from the earlier Stat.
  EXPECT_EQ(records(&status), 5u);
  EXPECT_EQ(status, ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(client.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
}

// Create in place refuses a file that any client here has open, one a
// transaction changes too, until its last open is closed: a client's blocks
// on one file share one connection, which counts until the last of them goes.
TEST(Transactions, CreateInPlaceWaitsForTheLastOpenOfEveryClient) {
  const std::string path = ScratchFolder("CreateWhileOpen") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  // The first two are blocks of one client, and the creator does not open the file at all.
  ClientFile first("keeper"), second("keeper"), changer("changer"), creator("creator");
  for (ClientFile* client : {&first, &second, &changer}) ASSERT_EQ(client->OpenFile(path), ENGINE_STATUS_SUCCESS);
  changer.length = sizeof changer.data;
  ASSERT_EQ(changer.Do(ENGINE_OP_STAT), ENGINE_STATUS_SUCCESS);
  // The Stat reply can be given to Create as its definition. After the call the length says how
  // many bytes of the buffer are the reply.
  const std::vector<uint8_t> definition(changer.data, changer.data + changer.length);  // the file's own
  // Fills all buffers anew for each try, since the same client calls Create several times. The
  // replace option travels as the key number.
  auto create = [&] {
    std::memcpy(creator.data, definition.data(), definition.size());
    creator.length = static_cast<uint32_t>(definition.size());
    std::memset(creator.key, ' ', sizeof creator.key);
    std::memcpy(creator.key, path.data(), path.size());
    return creator.Do(ENGINE_OP_CREATE, ENGINE_CREATE_REPLACE);
  };

  ASSERT_EQ(changer.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(changer.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(create(), ENGINE_STATUS_FILE_IN_USE);
  ASSERT_EQ(changer.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(changer.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  // The changer is gone, but both blocks of the keeper still have the file open.
  EXPECT_EQ(create(), ENGINE_STATUS_FILE_IN_USE);
  EXPECT_EQ(first.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(create(), ENGINE_STATUS_FILE_IN_USE) << "the client's other block still has the file open";
  // Opening over its own open must replace it and not add another. Otherwise the single Close of
  // each block further down would leave one open counted, and the last Create would be refused.
  EXPECT_EQ(second.OpenFile(path), ENGINE_STATUS_SUCCESS);  // again, over its own open
  EXPECT_EQ(create(), ENGINE_STATUS_FILE_IN_USE);
  EXPECT_EQ(first.OpenFile(path), ENGINE_STATUS_SUCCESS);
  // A006 was committed before the refused tries, so finding it shows that none of them touched the
  // file.
  EXPECT_EQ(first.Find("A006"), ENGINE_STATUS_SUCCESS) << "nothing was replaced";
  for (ClientFile* client : {&first, &second}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);

  // No block has the file open any more, so the same call that was refused four times now goes
  // through.
  EXPECT_EQ(create(), ENGINE_STATUS_SUCCESS) << "an open closed long ago still counted";
  ASSERT_EQ(first.OpenFile(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(first.Find("A001"), ENGINE_STATUS_KEY_NOT_FOUND) << "the replacement is an empty file";
  EXPECT_EQ(first.Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Problems(path), std::vector<std::string>{});
}

// A client waiting out the busy timeout on a lock held elsewhere holds no
// lock of the engine's: other clients' calls on other files go on.
TEST(Locks, AWaitingClientStallsNoOtherClient) {
  const std::string folder = ScratchFolder("LocksWaiting");
  const std::string locked = folder + "/locked.dat", free = folder + "/free.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(locked));
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(free));
  ClientFile waiter("waiter"), reader("reader"), changer("changer");
  ASSERT_EQ(waiter.OpenFile(locked), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(reader.OpenFile(free), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(changer.OpenFile(free), ENGINE_STATUS_SUCCESS);
  sqlite3* holder = nullptr;  // a writer outside the engine: the engine must wait for it
  ASSERT_EQ(sqlite3_open(locked.c_str(), &holder), SQLITE_OK);
  // IMMEDIATE takes SQLite's write lock at once, though nothing is written. A plain BEGIN would
  // take no lock yet, and the waiter would not have to wait.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // Written by the thread and read here after join, which makes the plain variables enough.
  uint16_t waited = 0;
  double waited_seconds = 0;
  std::thread thread([&] {
    const auto started = Clock::now();
    waited = waiter.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1"));
    waited_seconds = SecondsSince(started);
  });
  // Short against the busy timeout, so the calls below fall inside the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the waiter is inside its call by now
  const auto started = Clock::now();
  for (int i = 0; i < 20; ++i) {
    // The codes run from A001 to A005 and start again: i = 7 gives 1 + 7 % 5 = 3, so A003. Every
    // code is read four times.
    EXPECT_EQ(reader.Find("A00" + std::to_string(1 + i % 5)), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(reader.Do(ENGINE_OP_STEP_FIRST), ENGINE_STATUS_SUCCESS);
  }
  // Writing calls are tried as well as reads, with a whole transaction on the free file.
  EXPECT_EQ(changer.Do(ENGINE_OP_BEGIN_TRANSACTION), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(changer.Write(ENGINE_OP_INSERT, Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(changer.Do(ENGINE_OP_END_TRANSACTION), ENGINE_STATUS_SUCCESS);
  // Taken before join, which waits for the rest of the busy timeout and would spoil the
  // measurement.
  const double others_seconds = SecondsSince(started);
  thread.join();
  // The outside lock is released after the waiter has returned. Released earlier, it would let the
  // Insert succeed instead of running into the timeout.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  EXPECT_EQ(waited, ENGINE_STATUS_FILE_BUSY);
  // The lower limit shows that the waiter really waited. Without it the test could pass with a
  // call that failed at once and held nobody up.
  EXPECT_GT(waited_seconds, 4.0) << "the busy timeout is 5 s";
  EXPECT_LT(others_seconds, 1.0) << "other clients were held up by the waiting one";
  for (ClientFile* client : {&waiter, &reader, &changer}) EXPECT_EQ(client->Do(ENGINE_OP_CLOSE), ENGINE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace engine_test
