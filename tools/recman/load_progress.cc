/*
 * Redraws one status line on standard error and wipes it again; width_ holds the length of what is
 * on screen, and tells a redraw or wipe how much to cover.
 */
#include "load_progress.h"

#include <cstdio>

namespace recman {

LoadProgress::LoadProgress(bool shown, std::string source, int64_t size)
    : shown_(shown), source_(std::move(source)), size_(size) {}

void LoadProgress::Show(int64_t taken, int64_t records) {
  std::string line = "recman: loading " + source_ + ": ";
  if (size_ > 0) {
    percent_ = taken * 100 / size_;
    line += std::to_string(percent_) + "%";
  } else {
    line += std::to_string(records) + " records";
  }
  std::string shown = "\r" + line;
  if (line.size() < width_) shown += std::string(width_ - line.size(), ' ');
  width_ = line.size();
  std::fputs(shown.c_str(), stderr);
  std::fflush(stderr);
}

void LoadProgress::Clear() {
  if (width_ == 0) return;
  std::fputs(("\r" + std::string(width_, ' ') + "\r").c_str(), stderr);
  std::fflush(stderr);
  width_ = 0;
  // No real share is -1, so the next Update with a known size draws again.
  percent_ = -1;
}

}  // namespace recman
