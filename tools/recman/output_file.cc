/*
 * Opens, flushes and closes one output stream. Write ignores fwrite's result, so a failed write
 * comes to light in Close, and callers need to check that. owned_ marks a stream that was opened
 * here; standard output is flushed but left open.
 */
#include "output_file.h"

#include <filesystem>
#include <system_error>

#include "commands.h"
#include "system_reason.h"

namespace recman {

OutputFile::~OutputFile() {
  if (owned_) std::fclose(file_);
}

bool OutputFile::Open(const std::string& name, std::string* error) {
  if (name.empty() || name == "-") {
    UseBinaryOutput();
    file_ = stdout;
    name_ = "standard output";
    return true;
  }
  name_ = name;
  std::error_code ignored;
  // Looks at a link itself, so one that points nowhere counts as existing too.
  const auto type = std::filesystem::symlink_status(name, ignored).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
    *error = name + " exists already; it is left as it is";
    return false;
  }
  ClearSystemError();
  file_ = std::fopen(name.c_str(), "wb");
  if (!file_) {
    *error = "cannot make " + name + ": " + SystemReason();
    return false;
  }
  owned_ = true;
  return true;
}

bool OutputFile::Close(std::string* error) {
  ClearSystemError();
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  std::string reason = ok ? "" : SystemReason();
  if (owned_) {
    // Cleared first, so the destructor does not close the file again.
    owned_ = false;
    if (std::fclose(file_) != 0 && ok) {
      ok = false;
      reason = SystemReason();
    }
  }
  if (!ok) *error = "cannot write " + name_ + ": " + reason;
  return ok;
}

}  // namespace recman
