// A transaction across two and three local files, its End killed before
// each write and each sync of the commit path in turn: after the next open
// every file holds all of the transaction's changes or none of them, and
// the same for all files; `recman check` finds nothing wrong. A process
// that had a file open before the crash and changes a record of the
// pending part gets it in place first.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"

namespace engine_test {
namespace {

constexpr int kKilled = 128 + 9;

std::vector<std::string> Files(const ScratchDir& dir, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) files.push_back(dir.File("part" + std::to_string(i) + ".dat"));
  return files;
}

std::string Repeated(const std::string& line, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += line + "\n";
  return lines;
}

RunResult Worker(std::vector<std::string> args, const std::vector<std::string>& files) {
  args.insert(args.begin(), CommitWorkerPath());
  args.insert(args.end(), files.begin(), files.end());
  return RunProgram(args);
}

// Every step of the commit path for `count` participants, in order, and
// whether the transaction is committed once the process dies just before it.
struct StopPoint {
  std::string step;
  int index;
  bool committed;
};
std::vector<StopPoint> StopPoints(int count) {
  std::vector<StopPoint> points;
  // A kill before a journal is written: the records before it are there,
  // but not every participant's. From the last write on, every record is
  // in the system's cache, which a kill does not take away.
  for (int i = 0; i < count; ++i) points.push_back({"journal write", i, false});
  for (const char* step : {"journal sync", "apply"})
    for (int i = 0; i < count; ++i) points.push_back({step, i, true});
  return points;
}

// A file's bytes; empty when it is missing.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A payload as the worker prints it: 8 bytes, blank-padded.
std::string Record16Payload(const std::string& text) {
  std::string payload = text;
  payload.resize(8, ' ');
  return payload;
}

class CommitPath : public ::testing::TestWithParam<int> {};

TEST_P(CommitPath, KilledAtEachStepLeavesAllOrNothingInEveryFile) {
  const int count = GetParam();
  for (const StopPoint& point : StopPoints(count)) {
    SCOPED_TRACE(point.step + " " + std::to_string(point.index));
    ScratchDir dir(ScratchRoot());
    const std::vector<std::string> files = Files(dir, count);
    ASSERT_EQ(Worker({"create"}, files).exit_code, 0);

    RunResult run = Worker({"run", point.step, std::to_string(point.index)}, files);
    ASSERT_EQ(run.exit_code, kKilled) << "the worker never reached the step: " << run.output;

    RunResult state = Worker({"state"}, files);
    ASSERT_EQ(state.exit_code, 0) << state.output;
    EXPECT_EQ(state.output, Repeated(point.committed ? "all" : "none", count));
    for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;

    // The files and their journals go on working: the same transaction
    // again, to its end, on a committed state or the first one.
    if (!point.committed) {
      RunResult again = Worker({"run", "-", "-"}, files);
      EXPECT_EQ(again.exit_code, 0) << again.output;
      EXPECT_EQ(Worker({"state"}, files).output, Repeated("all", count));
    }
  }
}

// The power cut at each write and sync of the whole run in turn (the
// transaction's End and the checkpoints after it), through the power-cut
// layer: every file holds all or none, all exactly when End had passed its
// commit point. Ends when the run gets through with no event left to cut.
TEST_P(CommitPath, PowerCutAtEachWriteAndSyncLeavesAllOrNothingInEveryFile) {
  const int count = GetParam();
  ScratchDir fresh(ScratchRoot());
  const std::vector<std::string> made = Files(fresh, count);
  ASSERT_EQ(Worker({"create"}, made).exit_code, 0);
  bool finished = false;
  int committed_cuts = 0;
  for (int event = 1; !finished && event < 1000; ++event) {
    SCOPED_TRACE("power cut at event " + std::to_string(event));
    ScratchDir dir(ScratchRoot());
    const std::vector<std::string> files = Files(dir, count);
    for (int i = 0; i < count; ++i) std::filesystem::copy_file(made[static_cast<size_t>(i)], files[static_cast<size_t>(i)]);
    RunResult run = Worker({"powercut", std::to_string(event)}, files);
    finished = run.exit_code == 0;
    if (!finished) {
      ASSERT_EQ(run.exit_code, kKilled) << run.output;
    }
    const bool committed = run.output.find("committed") != std::string::npos;
    committed_cuts += committed && !finished;

    RunResult state = Worker({"state"}, files);
    ASSERT_EQ(state.exit_code, 0) << state.output;
    EXPECT_EQ(state.output, Repeated(committed ? "all" : "none", count));
    for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
  }
  EXPECT_TRUE(finished) << "the run never got through";
  EXPECT_GT(committed_cuts, 0) << "no cut came after the commit point";
}

// Files that hold many marks: the next change prunes them (here an update
// of one file alone, then a transaction over both). A power cut at each
// write and sync of that run leaves the update if it had returned and the
// transaction's changes all or none; no pruned mark lets recovery put an
// old part back over the update; and the marks afterwards are few.
TEST(CommitPathMarks, PrunedWithoutLosingADecisionThroughAPowerCut) {
  ScratchDir fresh(ScratchRoot());
  const std::vector<std::string> made = Files(fresh, 2);
  ASSERT_EQ(Worker({"create"}, made).exit_code, 0);
  RunResult fill = Worker({"fill", "1"}, made);
  ASSERT_EQ(fill.exit_code, 0) << fill.output;
  const std::string full = Worker({"marks"}, made).output;
  bool finished = false;
  for (int event = 1; !finished && event < 1000; ++event) {
    SCOPED_TRACE("power cut at event " + std::to_string(event));
    ScratchDir dir(ScratchRoot());
    const std::vector<std::string> files = Files(dir, 2);
    for (size_t i = 0; i < files.size(); ++i)
      for (const char* suffix : {"", "-wal", "-rlj"})
        if (std::filesystem::exists(made[i] + suffix)) std::filesystem::copy_file(made[i] + suffix, files[i] + suffix);
    RunResult run = Worker({"powercut-solo", std::to_string(event)}, files);
    finished = run.exit_code == 0;
    if (!finished) {
      ASSERT_EQ(run.exit_code, kKilled) << run.output;
    }
    const bool committed = run.output.find("committed") != std::string::npos;
    RunResult state = Worker({"state"}, files);
    ASSERT_EQ(state.exit_code, 0) << state.output;
    EXPECT_EQ(state.output, Repeated(committed ? "all" : "none", 2));
    if (run.output.find("solo") != std::string::npos) {
      EXPECT_EQ(Worker({"payloads", "K004"}, {files[0]}).output, Record16Payload("SOLO") + "\n");
    }
    for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
    if (finished) {
      // The run's own mark, or one more where the cut came first: never the full set.
      const std::string marks = Worker({"marks"}, files).output;
      EXPECT_NE(marks, full);
      std::istringstream lines(marks);
      for (std::string line; std::getline(lines, line);) EXPECT_LE(std::stoi(line), 2) << marks;
    }
  }
  EXPECT_TRUE(finished) << "the run never got through";
}

// A transaction whose second part is still pending when the first file,
// holding many marks, is written again: that file must keep its record of
// the transaction (and so may not prune its mark), or the second file's
// recovery, finding neither, would take the transaction for one that never
// committed.
TEST(CommitPathMarks, APartPendingElsewhereKeepsThisFilesEvidence) {
  ScratchDir dir(ScratchRoot());
  const std::vector<std::string> files = Files(dir, 2);
  ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
  // As many marks as are kept: the transaction below adds the one too many.
  ASSERT_EQ(Worker({"fill", "0"}, files).exit_code, 0);
  const int marks = std::stoi(Worker({"marks"}, {files[0]}).output);
  std::vector<std::string> pause = {CommitWorkerPath(), "pause", "apply", "1", dir.File("never")};
  pause.insert(pause.end(), files.begin(), files.end());
  Child committer = StartChild(pause, true);
  std::string line;
  char c;
  while (read(committer.output, &c, 1) == 1 && c != '\n') line += c;
  ASSERT_EQ(line, "paused");
  // The first file's part commits beside the paused second; then the committer dies.
  bool first_in = false;
  for (int wait = 0; !first_in && wait < 1000; ++wait) {
    first_in = std::stoi(Worker({"marks"}, {files[0]}).output) == marks + 1;
    if (!first_in) usleep(10000);
  }
  kill(committer.pid, SIGKILL);
  ASSERT_EQ(WaitChild(committer), kKilled);
  ASSERT_TRUE(first_in) << "the first file's part never committed";

  RunResult alone = Worker({"again", "-", "-", files[0]}, {});
  ASSERT_EQ(alone.exit_code, 0) << alone.output;
  EXPECT_EQ(Worker({"state"}, files).output, Repeated("all", 2));
  for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
}

// Transactions over the same files, one after another, as a program makes
// them: each End finds its journal settled and writes over it in place, and
// the marks are still pruned, so that a file does not gain a row each time.
TEST(CommitPathMarks, StayFewOverManyTransactionsInARow) {
  ScratchDir dir(ScratchRoot());
  const std::vector<std::string> files = Files(dir, 2);
  ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
  RunResult rounds = Worker({"rounds", "300"}, files);
  ASSERT_EQ(rounds.exit_code, 0) << rounds.output;
  std::istringstream lines(Worker({"marks"}, files).output);
  int counted = 0;
  for (std::string line; std::getline(lines, line); ++counted) EXPECT_LE(std::stoll(line), 2 * 64) << files[counted];
  EXPECT_EQ(counted, 2);
  EXPECT_EQ(Worker({"payloads", "K004"}, files).output, Repeated(Record16Payload("F299"), 2));
  for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
}

INSTANTIATE_TEST_SUITE_P(Participants, CommitPath, ::testing::Values(2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Files"; });

// Killed after the commit point with no part in place: `recman check`
// reports each file's pending part and writes nothing, so the next open
// still finds it and puts it in place; `recman backup` copies the
// committed state.
TEST(CommitPathRecovery, CheckReportsAPendingPartAndLeavesIt) {
  ScratchDir dir(ScratchRoot());
  const std::vector<std::string> files = Files(dir, 2);
  ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
  // At the commit point itself: at the first apply, the other file's
  // apply, in a thread of its own, may already have put its part in place.
  ASSERT_EQ(Worker({"run", "commit point", "-"}, files).exit_code, kKilled);
  for (const std::string& file : files) {
    const std::string data = Contents(file), journal = Contents(file + "-rlj"), log = Contents(file + "-wal");
    const std::string said = CheckCustomerFile(file);
    EXPECT_NE(said.find("wait in its journal"), std::string::npos) << file;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_EQ(Contents(file), data);
    EXPECT_EQ(Contents(file + "-rlj"), journal);
    EXPECT_EQ(Contents(file + "-wal"), log);
  }
  // A backup holds the committed state: the part goes into the file first.
  const std::string copy = dir.File("copy.dat");
  RunResult backup = RunProgram({RecmanPath(), "backup", files[0], copy});
  ASSERT_EQ(backup.exit_code, 0) << backup.output;
  EXPECT_EQ(Worker({"state"}, {copy}).output, "all\n");
  EXPECT_EQ(Worker({"state"}, files).output, Repeated("all", 2));
  for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
}

// A committer that stalls once its parts are in place, while another
// process commits a second transaction over the same files and dies before
// its first part is in: the stalled End, going on, must leave the second
// transaction's journal records as they are, so that recovery still puts
// its parts in place in every file.
TEST(CommitPathRecovery, AStalledEndLeavesALaterTransactionsRecordsAlone) {
  for (const std::string died_at : {"apply 0", "apply 1"}) {
    SCOPED_TRACE("the second transaction killed before " + died_at);
    ScratchDir dir(ScratchRoot());
    const std::vector<std::string> files = Files(dir, 2);
    ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
    const std::string go = dir.File("go");
    std::vector<std::string> pause = {CommitWorkerPath(), "pause", "applied", "-1", go};
    pause.insert(pause.end(), files.begin(), files.end());
    Child stalled = StartChild(pause, true);
    std::string line;
    char c;
    while (read(stalled.output, &c, 1) == 1 && c != '\n') line += c;
    ASSERT_EQ(line, "paused");

    RunResult second = Worker({"again", "apply", died_at.substr(6)}, files);
    ASSERT_EQ(second.exit_code, kKilled) << second.output;
    std::ofstream(go).put('\n');
    ASSERT_EQ(WaitChild(stalled), 0);

    EXPECT_EQ(Worker({"state"}, files).output, Repeated("all", 2));
    const std::string again = Record16Payload("AGAIN");
    EXPECT_EQ(Worker({"payloads", "K004"}, files).output, Repeated(again, 2));
    for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
  }
}

// `recman recover` of a file whose journal holds a part: a committed one goes
// into NEW, one that never reached the commit point does not, and one whose
// transaction cannot be decided is counted lost. The damaged file, its
// journal and the other participant are only read.
TEST(CommitPathRecovery, RecoverPutsACommittedPendingPartIntoTheNewFile) {
  struct Case {
    const char* what;
    std::vector<std::string> killed_at;
    bool other_unreadable;
    int exit_code;
    const char* new_state;
    const char* said;
  };
  const Case cases[] = {
      {"committed, no part in place", {"apply", "0"}, false, 0, "all\n", "1 committed transaction part put in"},
      {"not committed", {"journal write", "1"}, false, 0, "none\n", " 0 lost"},
      {"the other file's journal unreadable", {"apply", "0"}, true, 1, "none\n", "counted lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(ScratchRoot());
    const std::vector<std::string> files = Files(dir, 2);
    ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
    ASSERT_EQ(Worker({"run", c.killed_at[0], c.killed_at[1]}, files).exit_code, kKilled);
    const std::string other_journal = files[1] + "-rlj";
    if (c.other_unreadable) {
      std::filesystem::rename(other_journal, dir.File("aside"));
      std::filesystem::create_directory(other_journal);
    }
    const std::string journal = Contents(files[0] + "-rlj"), data = Contents(files[0]);
    const std::string copy = dir.File("new.dat");
    RunResult recover = RunProgram({RecmanPath(), "recover", files[0], copy});
    EXPECT_EQ(recover.exit_code, c.exit_code) << recover.output;
    EXPECT_NE(recover.output.find(c.said), std::string::npos) << recover.output;
    EXPECT_EQ(Worker({"state"}, {copy}).output, c.new_state);
    EXPECT_EQ(Contents(files[0] + "-rlj"), journal);
    EXPECT_EQ(Contents(files[0]), data);
    if (c.other_unreadable) {
      std::filesystem::remove(other_journal);
      std::filesystem::rename(dir.File("aside"), other_journal);
    }
    // The files themselves are untouched: the next open still decides.
    const std::string committed = c.killed_at[0] == "apply" ? "all" : "none";
    EXPECT_EQ(Worker({"state"}, files).output, Repeated(committed, 2));
  }
}

// A process that may not write (here a read-only open, made before or after
// the crash) reads a pending part's records as the part leaves them, and a
// change of one of them answers 84 rather than 46, until a process that may
// write puts the part in place.
TEST(CommitPathRecovery, AReadOnlyOpenSeesThePendingPartAndIsRefusedItsRecords) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "opened before the crash" : "opened after the crash");
    ScratchDir dir(ScratchRoot());
    const std::vector<std::string> files = Files(dir, 2);
    ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
    const std::string go = dir.File("go"), again = dir.File("again");
    std::vector<std::string> reader = {CommitWorkerPath(), "readonly", go, again};
    reader.insert(reader.end(), files.begin(), files.end());
    auto read_line = [](Child& child) {
      std::string line;
      char c;
      while (read(child.output, &c, 1) == 1 && c != '\n') line += c;
      return line;
    };
    Child held;
    if (before) {
      held = StartChild(reader, true);
      ASSERT_EQ(read_line(held), "ready");
    }
    // Killed after the commit point, before the second file's part is in it.
    ASSERT_EQ(Worker({"run", "apply", "1"}, files).exit_code, kKilled);
    if (!before) {
      held = StartChild(reader, true);
      ASSERT_EQ(read_line(held), "ready");
    }
    std::ofstream(go).put('\n');
    EXPECT_EQ(read_line(held), "all; K001 84, K004 46");
    // An open that may write puts the parts in place: a plain read-only refusal from then on.
    EXPECT_EQ(Worker({"state"}, files).output, Repeated("all", 2));
    std::ofstream(again).put('\n');
    EXPECT_EQ(read_line(held), "all; K001 46, K004 46");
    EXPECT_EQ(WaitChild(held), 0);
    for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
  }
}

// Recovery that cannot read another participant's journal decides nothing:
// the open that met the part fails (85) and leaves it live, and once that
// journal can be read again the committed transaction is put in place
// everywhere, rather than taken for one that never committed.
TEST(CommitPathRecovery, AnUnreadableParticipantDecidesNothing) {
  ScratchDir dir(ScratchRoot());
  const std::vector<std::string> files = Files(dir, 2);
  ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
  // Every record written, no part in place: committed.
  ASSERT_EQ(Worker({"run", "journal sync", "0"}, files).exit_code, kKilled);
  const std::string journal = files[0] + "-rlj";
  std::filesystem::rename(journal, dir.File("aside"));
  std::filesystem::create_directory(journal);
  RunResult refused = Worker({"state"}, {files[1]});
  EXPECT_NE(refused.exit_code, 0) << refused.output;
  EXPECT_NE(refused.output.find("status 85"), std::string::npos) << refused.output;
  std::filesystem::remove(journal);
  std::filesystem::rename(dir.File("aside"), journal);
  EXPECT_EQ(Worker({"state"}, files).output, Repeated("all", 2));
  for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
}

TEST(CommitPathRecovery, AnOpenFromBeforeTheCrashGetsThePendingPartBeforeItsChange) {
  ScratchDir dir(ScratchRoot());
  const std::vector<std::string> files = Files(dir, 2);
  ASSERT_EQ(Worker({"create"}, files).exit_code, 0);
  const std::string go = dir.File("go");
  std::vector<std::string> hold = {CommitWorkerPath(), "hold", go};
  hold.insert(hold.end(), files.begin(), files.end());
  Child holder = StartChild(hold, true);
  std::string line;
  char c;
  while (read(holder.output, &c, 1) == 1 && c != '\n') line += c;
  ASSERT_EQ(line, "ready");

  // Killed after the commit point, before the second file's part is in it.
  ASSERT_EQ(Worker({"run", "apply", "1"}, files).exit_code, kKilled);
  std::ofstream(go).put('\n');
  line.clear();
  while (read(holder.output, &c, 1) == 1 && c != '\n') line += c;
  EXPECT_EQ(line, "0") << "the held open's update of a record only the pending part has";
  ASSERT_EQ(WaitChild(holder), 0);
  // The first file's part by the next open; in the second, the part and the held open's change after it.
  const std::string state = Worker({"state"}, files).output;
  EXPECT_EQ(state.substr(0, 4), "all\n") << state;
  EXPECT_NE(state.find("K001 NEW     , K100 HELD    , RE      /MOVED"), std::string::npos) << state;
  for (const std::string& file : files) EXPECT_EQ(CheckCustomerFile(file), "") << file;
}

}  // namespace
}  // namespace engine_test
