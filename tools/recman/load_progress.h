// Load's progress on standard error: the share of the input read so far,
// rewritten in place on one line, or the records loaded when the input's
// size is not known (standard input, a pipe). Only on a terminal, and not
// with --quiet: a log or a script gets none of it.
#ifndef TOOLS_RECMAN_LOAD_PROGRESS_H_
#define TOOLS_RECMAN_LOAD_PROGRESS_H_

#include <cstdint>
#include <string>

namespace recman {

class LoadProgress {
 public:
  LoadProgress(bool shown, std::string source, int64_t size);
  ~LoadProgress() { Clear(); }

  // After each record read: `taken` bytes of the input, `records` loaded.
  void Update(int64_t taken, int64_t records) {
    if (shown_ && (size_ > 0 ? taken * 100 / size_ != percent_ : records % 10000 == 0)) Show(taken, records);
  }
  // Removes the line, before any other message goes out.
  void Clear();

 private:
  void Show(int64_t taken, int64_t records);

  bool shown_;
  std::string source_;
  int64_t size_;
  int64_t percent_ = -1;
  size_t width_ = 0;  // of the line on screen
};

}  // namespace recman

#endif  // TOOLS_RECMAN_LOAD_PROGRESS_H_
