// recman stat FILE [--layout-only], check FILE [--verbose], backup FILE COPY, restore COPY FILE,
// upgrade FILE, status N.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "key_words.h"
#include "options.h"

namespace recman {

namespace {

// The positional words of a command that takes no options.
bool Words(int argc, char** argv, size_t count, const char* command, std::vector<std::string>* words) {
  // The positional words are parsed and counted here and mistakes reported through Fail, so a
  // caller that gets false has nothing left to print and just returns kExitUsage. On false *words
  // is left as it was.
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {}, &options, &error)) {
    Fail(kExitUsage, std::string(command) + ": " + error);
    return false;
  }
  if (options.words.size() != count) {
    Fail(kExitUsage, std::string(command) + ": wrong number of arguments (see recman --help)");
    return false;
  }
  *words = options.words;
  return true;
}

}  // namespace

// Reads the file's statistics once, then prints from that one copy: either the bare layout or the
// full report of file, keys, size and layout.
int Stat(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {"--layout-only"}, &options, &error))
    return Fail(kExitUsage, "stat: " + error);
  if (options.words.size() != 1) return Fail(kExitUsage, "stat: give one FILE");
  const std::string& path = options.words[0];
  engine::DataFileStats stats;
  if (engine::Status status = engine::ReadDataFileStats(path, &stats); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("stat", path, status);
  // The layout as the file keeps it: the text create --layout took.
  if (options.Has("--layout-only")) {
    // With --layout-only a file without a layout is a failure, not an empty success, so a script
    // can tell the two apart by the exit code.
    if (stats.layout.empty()) return Fail(kExitFailed, "stat: " + path + " keeps no layout");
    // Written by length, not as a C string: the bytes go out unchanged, with no line end added and
    // no stop at a zero byte.
    std::fwrite(stats.layout.data(), 1, stats.layout.size(), stdout);
    return kExitOk;
  }
  std::printf("file: %s\nformat: %d\nrecord length: %u\nrecords: %lld\n", path.c_str(),
              stats.format, stats.definition.record_length,
              static_cast<long long>(stats.records));
  // Keys are numbered from 0 but segments from 1. The key's own line already describes
  // segments[0], so the inner loop starts at j = 1 and its first line reads "segment 2".
  for (size_t i = 0; i < stats.definition.keys.size(); ++i) {
    const engine::KeyDefinition& key = stats.definition.keys[i];
    const std::vector<engine::KeySegment> segments = engine::Segments(key);
    std::printf("key %zu: offset %u, length %u%s, %s, %s\n", i, key.offset, key.length,
                SegmentWords(segments[0]).c_str(), key.duplicates ? "duplicates" : "unique",
                key.modifiable ? "modifiable" : "fixed");
    for (size_t j = 1; j < segments.size(); ++j)
      std::printf("  segment %zu: offset %u, length %u%s\n", j + 1, segments[j].offset, segments[j].length,
                  SegmentWords(segments[j]).c_str());
    // The counter holds the last number given, so a counter of 41 is printed with 42 as the next.
    if (key.type == engine::KeyType::kAutoIncrement)
      std::printf("  counter: %lld (the next insert of 0 gets %lld)\n", static_cast<long long>(stats.auto_number_counter),
                  static_cast<long long>(stats.auto_number_counter + 1));
  }
  std::printf("size: %lld bytes\n", static_cast<long long>(stats.file_bytes));
  if (stats.layout.empty()) {
    std::printf("layout: none\n");
  } else {
    std::printf("layout:\n");
    std::fwrite(stats.layout.data(), 1, stats.layout.size(), stdout);
  }
  return kExitOk;
}

// Prints "ok" or turns the engine's list of problems into messages, then adds advice that depends
// on the status and on whether the file is a link file. Whatever the list holds, a status other
// than success never ends in kExitOk.
int Check(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {"--verbose"}, &options, &error)) return Fail(kExitUsage, "check: " + error);
  if (options.words.size() != 1) return Fail(kExitUsage, "check: give one FILE");
  const std::string& path = options.words[0];
  std::vector<std::string> problems;
  engine::Status status = engine::CheckDataFile(path, &problems);
  if (status == ENGINE_STATUS_SUCCESS) {
    std::printf("%s: ok\n", path.c_str());
    return kExitOk;
  }
  // The page check's report and the reading error of a damaged local file
  // are SQLite's own words: shown when asked for.
  const bool verbose = options.Has("--verbose");
  // For a link file no problem is counted as SQLite's wording, so its problems are printed in full
  // even without --verbose.
  const bool local = !engine::IsLinkFile(path);
  int64_t hidden = 0;
  for (const std::string& problem : problems) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The reading
    // error counts as SQLite's words only together with an I/O error status; under another status
    // it is shown as it is.
    const bool sqlite_words = local && (problem.rfind("page check: ", 0) == 0 ||
                                        (status == ENGINE_STATUS_IO_ERROR &&
                                         problem.rfind("the file cannot be read: ", 0) == 0));
    if (sqlite_words && !verbose) ++hidden;
    else Fail(kExitFailed, path + ": " + problem);
  }
  // One line stands for the whole hidden group: with three page check lines and one other problem,
  // the user sees the other problem and then this line.
  if (hidden) Fail(kExitFailed, path + ": damaged pages (--verbose shows the page check's own report)");
  // A part waiting in the journal is no damage: the next open that may write puts it in place.
  bool only_waiting = !problems.empty();
  // Starts false for an empty list, so a failure that came without problems still gets a message
  // below. One problem of another kind is enough to make it false.
  for (const std::string& problem : problems) only_waiting = only_waiting && problem.find("wait in its journal") != std::string::npos;
  // The waiting parts were already printed by the loop above; returning here keeps the advice to
  // recover away from a file that is not damaged.
  if (only_waiting) return kExitFailed;
  // The way out that works for the file's kind: a server file's records go
  // into a new local file too, which recman restore can put back.
  if (status == ENGINE_STATUS_IO_ERROR && engine::IsLinkFile(path))
    return Fail(kExitFailed, path + ": the file is damaged; recman recover " + path +
                                 " NEW copies every record the server still gives into a new local file NEW");
  // Reached for local files only, as the test before it has taken the link files with the same
  // status. Swapping the two would give link files the wrong advice.
  if (status == ENGINE_STATUS_IO_ERROR)
    return Fail(kExitFailed, path + ": the file is damaged; recman recover " + path +
                                 " NEW copies every record that can still be read into a new file NEW");
  return FailOnFile("check", path, status);
}

// The engine does the copying and fills in the error text; the status number is added so the user
// can look it up with recman status.
int Backup(int argc, char** argv) {
  std::vector<std::string> words;
  if (!Words(argc, argv, 2, "backup", &words)) return kExitUsage;
  std::string error;
  if (engine::Status status = engine::BackupDataFile(words[0], words[1], &error); status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "backup: " + words[0] + " to " + words[1] + ": " + error + " (status " +
                                 std::to_string(status) + ")");
  return kExitOk;
}

// Takes its words the other way round from the usual FILE first: words[0] is the copy that is
// read, words[1] the file that is written.
int Restore(int argc, char** argv) {
  std::vector<std::string> words;
  if (!Words(argc, argv, 2, "restore", &words)) return kExitUsage;
  std::string error;
  if (engine::Status status = engine::RestoreDataFile(words[0], words[1], &error); status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "restore: " + words[0] + " to " + words[1] + ": " + error + " (status " +
                                 std::to_string(status) + ")");
  std::printf("%s: restored from %s, checked: ok\n", words[1].c_str(), words[0].c_str());
  return kExitOk;
}

// The engine call reports a format through `format`, and the file's statistics are read again
// afterwards; comparing the two decides which message is printed.
int Upgrade(int argc, char** argv) {
  std::vector<std::string> words;
  if (!Words(argc, argv, 1, "upgrade", &words)) return kExitUsage;
  std::string error;
  int format = 0;
  if (engine::Status status = engine::UpgradeDataFile(words[0], &format, &error); status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "upgrade: " + words[0] + ": " + error + " (status " + std::to_string(status) + ")");
  engine::DataFileStats stats;
  // For example, format 3 from the upgrade and 4 from the statistics prints "moved from format 3
  // to format 4"; two equal numbers print "nothing changed".
  const int now = engine::ReadDataFileStats(words[0], &stats) == ENGINE_STATUS_SUCCESS ? stats.format : format;
  if (now == format) std::printf("%s: format %d already, nothing changed\n", words[0].c_str(), format);
  else std::printf("%s: moved from format %d to format %d\n", words[0].c_str(), format, now);
  return kExitOk;
}

int StatusCommand(int argc, char** argv) {
  std::vector<std::string> words;
  if (!Words(argc, argv, 1, "status", &words)) return kExitUsage;
  int64_t value;
  // The bounds are checked before the cast to engine::Status, and value is set only when the parse
  // succeeds.
  if (!ParseNumber(words[0], 0, 65535, &value))
    return Fail(kExitUsage, "status: '" + words[0] + "' is not a status code (0 to 65535)");
  const char* message = engine::StatusMessage(static_cast<engine::Status>(value));
  // A number in range that has no message is a failed lookup, not a usage error, so the exit code
  // differs from the one above.
  if (!message) return Fail(kExitFailed, "status " + words[0] + ": not a status of this engine");
  std::printf("%lld: %s\n", static_cast<long long>(value), message);
  return kExitOk;
}

}  // namespace recman
