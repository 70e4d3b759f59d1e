// A data file's write-ahead log (its -wal file) read frame by frame as
// SQLite's documented format lays it out, without SQLite: which frames check
// and which do not. SQLite itself stops at the first frame that does not
// check and takes the log to end there; a check reports a log that stops
// before its end, so that the commits after the break are known (recover
// can still read them) instead of lost at the next checkpoint.
#ifndef ENGINE_SRC_LOCAL_LOG_FRAMES_H_
#define ENGINE_SRC_LOCAL_LOG_FRAMES_H_

#include <cstdint>
#include <string>

namespace engine {

struct LogFrames {
  bool present = false;       // the -wal file exists and is not empty
  bool header_checks = true;  // its 32-byte header checks (else nothing below counts)
  int64_t frames = 0;         // whole frames in the file
  int64_t checking = 0;       // frames from the start that check, each after the one before
  int64_t commits = 0;        // commit frames among those
  // The first frame that does not check, counted from 1, when a commit of
  // this log (its salts) follows it; 0 when none does: a frame of an
  // earlier log after the checking ones, a writer's torn last frame, or the
  // frames of a transaction that never committed are the log's normal end,
  // not a break.
  int64_t broken_at = 0;
  // Commit frames of this log after the break that check from the frame
  // before them: committed transactions SQLite does not read.
  int64_t whole_after = 0;
};

// Reads the log beside the data file `path` (path + "-wal").
LogFrames ReadLogFrames(const std::string& path);

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_LOG_FRAMES_H_
