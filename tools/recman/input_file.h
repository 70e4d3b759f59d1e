// What load reads: a named file, or standard input for "-". Lines or
// fixed-length blocks, through one buffer, counting the bytes taken so that
// progress can be shown as a share of the whole.
#ifndef TOOLS_RECMAN_INPUT_FILE_H_
#define TOOLS_RECMAN_INPUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace recman {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with `error` set ("cannot open NAME: the system's reason").
  bool Open(const std::string& name, std::string* error);

  // The next line without its "\n"; false at the end or on a read error
  // (failed() then tells which). A last line without "\n" is a line.
  bool ReadLine(std::string* line);
  // Up to `size` bytes; fewer only at the end or on a read error.
  size_t Read(char* to, size_t size);

  bool failed() const { return failed_; }
  // The system's reason for the read error.
  const std::string& reason() const { return reason_; }
  const std::string& name() const { return name_; }
  int64_t taken() const { return taken_; }
  // The input's size in bytes, or -1 when it is not known beforehand (a pipe,
  // a device, standard input).
  int64_t size() const { return size_; }

 private:
  bool Fill();

  std::string name_;
  FILE* file_ = nullptr;
  bool owned_ = false;
  std::vector<char> buffer_;
  size_t start_ = 0, end_ = 0;
  bool failed_ = false;
  std::string reason_;
  int64_t taken_ = 0;
  int64_t size_ = -1;
};

}  // namespace recman

#endif  // TOOLS_RECMAN_INPUT_FILE_H_
