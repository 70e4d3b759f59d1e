/*
 * Serves lines and blocks from one 64 KiB buffer, whose unread part lies between start_ and end_;
 * ReadLine and Read call Fill only when the two meet. They share that position, so calls to them
 * can be mixed. Open must succeed first, since it sets file_ and sizes the buffer.
 */
#include "input_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "system_reason.h"

namespace recman {

namespace {
constexpr size_t kBufferSize = 1 << 16;
}  // namespace

InputFile::~InputFile() {
  // Standard input is left open: only a file opened by name sets owned_.
  if (owned_) std::fclose(file_);
}

bool InputFile::Open(const std::string& name, std::string* error) {
  name_ = name;
  if (name == "-") {
    UseBinaryInput();
    file_ = stdin;
    name_ = "standard input";
  } else {
    ClearSystemError();
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_) {
      *error = "cannot open " + name + ": " + SystemReason();
      return false;
    }
    owned_ = true;
    std::error_code ignored;
    // For anything but a regular file, or if asking for the size fails, size_ stays -1.
    if (std::filesystem::is_regular_file(name, ignored)) {
      const auto bytes = std::filesystem::file_size(name, ignored);
      if (!ignored) size_ = static_cast<int64_t>(bytes);
    }
  }
  buffer_.resize(kBufferSize);
  return true;
}

bool InputFile::Fill() {
  // A read error is final: later calls return false without reading again, and reason_ keeps the
  // first cause.
  if (failed_) return false;
  start_ = 0;
  ClearSystemError();
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0 && std::ferror(file_)) {
    failed_ = true;
    reason_ = SystemReason();
  }
  return end_ > 0;
}

bool InputFile::ReadLine(std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    // A line may span several fills. `any` makes an ending without "\n" count as a last line,
    // while a read error in mid-line returns false.
    if (start_ == end_ && !Fill()) return any && !failed_;
    any = true;
    const char* from = buffer_.data() + start_;
    const size_t left = end_ - start_;
    const void* newline = std::memchr(from, '\n', left);
    const size_t part = newline ? static_cast<size_t>(static_cast<const char*>(newline) - from) : left;
    line->append(from, part);
    const size_t used = newline ? part + 1 : part;
    start_ += used;
    taken_ += static_cast<int64_t>(used);
    if (newline) return true;
  }
}

size_t InputFile::Read(char* to, size_t size) {
  size_t got = 0;
  while (got < size) {
    if (start_ == end_ && !Fill()) break;
    const size_t part = std::min(size - got, end_ - start_);
    std::memcpy(to + got, buffer_.data() + start_, part);
    start_ += part;
    got += part;
  }
  taken_ += static_cast<int64_t>(got);
  return got;
}

}  // namespace recman
