// The link file: a small text file at the path a program opens that names a
// data file on a server instead of holding one.
//
//   recman-link 1
//   # comment lines and blank lines are ignored
//   server=host=db.example port=5432 dbname=records
//   file=customers
//
// UTF-8, LF or CR LF line ends. `server=` is a libpq connection string
// (keyword/value form or a postgresql:// URI) and `file=` the data file's
// name on that server (1 to 48 of a-z, 0-9 and _, starting with a letter);
// both are required, no other key is allowed, no spaces around `=`.
// Plain functions over values; thread-safe.
#ifndef ENGINE_SRC_LINK_FILE_H_
#define ENGINE_SRC_LINK_FILE_H_

#include <string>
#include <string_view>

#include "core/status.h"

namespace engine {

struct Link {
  std::string server;  // the connection string, as written
  std::string file;    // the data file's name on the server
};

inline constexpr std::string_view kLinkMagic = "recman-link";
inline constexpr size_t kMaxServerFileName = 48;
inline constexpr size_t kMaxLinkBytes = 64 * 1024;

// True when a file whose first bytes are `head` is meant as a link (it may
// still be a bad one).
// A UTF-8 byte order mark, as some Windows editors put before UTF-8 text: a
// link may start with one.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline std::string_view WithoutMark(std::string_view text) {
  return text.substr(0, kUtf8Mark.size()) == kUtf8Mark ? text.substr(kUtf8Mark.size()) : text;
}
inline bool StartsAsLink(std::string_view head) {
  return WithoutMark(head).substr(0, kLinkMagic.size()) == kLinkMagic;
}

// True for a name `file=` may hold.
bool IsServerFileName(std::string_view name);

// Reads a link's text: empty when it is good, else what is wrong with it,
// with its line number.
std::string ParseLink(std::string_view text, Link* link);

// The text of a link (LF line ends).
std::string LinkText(const Link& link);

// The first bytes of the file at `path` (at most `count`); false when it
// cannot be read.
bool ReadHead(const std::string& path, size_t count, std::string* head);

// True when a link could be made at `path` now: its folder exists and
// takes a new file (a probe file made and removed there), and nothing is at
// `path`; else false, with `error` saying why. Run before anything is made
// on a server for the link.
bool CanWriteNewLinkFile(const std::string& path, std::string* error);

// Writes the link at `path`, which must not exist yet: false (with `error`
// set) when it does or cannot be written.
bool WriteNewLinkFile(const std::string& path, const Link& link, std::string* error);

// True when the file at `path` starts as a link.
bool IsLinkFile(const std::string& path);

// Reads and parses the link at `path`: kOk; kFileNotFound; kNotARecordFile
// with `problem` saying what is wrong with it.
Status ReadLinkFile(const std::string& path, Link* link, std::string* problem);

// Remembers why this thread's last opening of a link failed, for
// LastLinkProblem() (engine/data_file.h).
void SetLinkProblem(std::string problem);

}  // namespace engine

#endif  // ENGINE_SRC_LINK_FILE_H_
