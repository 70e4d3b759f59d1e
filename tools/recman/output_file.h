// Where dump, get and load's rejects write: standard output ("-", or no
// name), or a new file. An existing file is never written over: the name
// may well be a data file or a source given by mistake.
#ifndef TOOLS_RECMAN_OUTPUT_FILE_H_
#define TOOLS_RECMAN_OUTPUT_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace recman {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with `error` set when the file exists or cannot be made.
  bool Open(const std::string& name, std::string* error);
  void Write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), file_); }
  // Flushes and closes; false with `error` set when anything was not written.
  bool Close(std::string* error);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace recman

#endif  // TOOLS_RECMAN_OUTPUT_FILE_H_
