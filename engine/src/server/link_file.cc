/*
 * Reads, writes and recognizes the small text files that point to a data file on a server. Text
 * coming in goes through ReadHead, which caps how much is read, then ParseLink, which hands over a
 * Link only when the whole text is good. LinkText builds the form ParseLink accepts, and
 * WriteNewLinkFile stores it without replacing an existing file. Failures come back as a status or
 * false plus a message; the one piece of shared state is a per-thread problem text.
 */
#include "server/link_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/data_file.h"
#include "platform/file_identity.h"

namespace engine {

namespace {
constexpr std::string_view kFirstLine = "recman-link 1";
thread_local std::string link_problem;
}  // namespace

void SetLinkProblem(std::string problem) { link_problem = std::move(problem); }

std::string LastLinkProblem() { return link_problem; }

bool IsServerFileName(std::string_view name) {
  // The empty check comes first, since the next line reads name[0].
  if (name.empty() || name.size() > kMaxServerFileName) return false;
  if (name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string ParseLink(std::string_view text, Link* link) {
  text = WithoutMark(text);
  // Filled apart from `*link`, so a text refused at any line leaves the caller's Link as it was.
  Link read;
  bool has_server = false, has_file = false;
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(0, end);
    // A last line without '\n' has end == text.size(); end + 1 would then step past the view.
    text.remove_prefix(end < text.size() ? end + 1 : end);
    // Takes off one '\r' only, so a line ending in "\r\r\n" still fails the next check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and comment lines count too, so the number matches what an editor shows.
    const std::string where = "line " + std::to_string(++number) + ": ";
    if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos)
      return where + "stray carriage return or zero byte";
    if (number == 1) {
      // Stricter than StartsAsLink: "recman-link 2" is recognized as a link but refused here.
      if (line != kFirstLine) return where + "the first line must be exactly '" + std::string(kFirstLine) + "'";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=' only: "server=host=db.example port=5432" gives the value
    // "host=db.example port=5432".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return where + "not a key=value line";
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "server") {
      if (has_server) return where + "server= given twice";
      if (value.empty()) return where + "server= is empty";
      read.server = value;
      has_server = true;
    } else if (key == "file") {
      if (has_file) return where + "file= given twice";
      if (!IsServerFileName(value))
        return where + "file= must be 1 to 48 of a-z, 0-9 and _, starting with a letter";
      read.file = value;
      has_file = true;
    } else {
      return where + "unknown key '" + std::string(key) + "' (a link holds server= and file=)";
    }
  }
  // Also the answer for a file holding nothing but the byte order mark.
  if (number == 0) return "the file is empty";
  if (!has_server) return "server= is missing";
  if (!has_file) return "file= is missing";
  *link = std::move(read);
  return {};
}

std::string LinkText(const Link& link) {
  // Values go in unescaped: ParseLink reads them back only if `server` is one non-empty line and
  // `file` passes IsServerFileName.
  return std::string(kFirstLine) + "\nserver=" + link.server + "\nfile=" + link.file + "\n";
}

bool ReadHead(const std::string& path, size_t count, std::string* head) {
  // Only a plain file is read: a device or a pipe could block.
  std::string native;
  if (ResolveExistingFile(path, &native) != kOk) return false;
  std::ifstream in(std::filesystem::u8path(native), std::ios::binary);
  if (!in) return false;
  head->assign(count, '\0');
  in.read(head->data(), static_cast<std::streamsize>(count));
  // A file shorter than `count` ends the read early; that sets eof and fail but not bad, so it
  // still counts as success with fewer bytes.
  head->resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

bool WriteNewLinkFile(const std::string& path, const Link& link, std::string* error) {
  std::string native;
  Status status = ResolveNewFile(path, &native);
  // The 'x' makes the open fail if a file appeared at the path after the check above.
  std::FILE* out = status == kOk ? std::fopen(native.c_str(), "wbx") : nullptr;
  if (!out) {
    *error = status == kFileNotFound ? "the link's folder does not exist"
             : status == kOk         ? "cannot create the link file"
                                     : "the link's path exists already; it is left as it is";
    return false;
  }
  const std::string text = LinkText(link);
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose stands first so the file is closed even after a short write; it also flushes, so a full
  // disk may show only here.
  written = std::fclose(out) == 0 && written;
  if (!written) {
    // The exclusive open made this file, so removing the partial one destroys nothing older.
    std::remove(native.c_str());
    *error = "cannot write the link file";
  }
  return written;
}

bool CanWriteNewLinkFile(const std::string& path, std::string* error) {
  std::string native;
  const Status status = ResolveNewFile(path, &native);
  if (status != kOk) {
    *error = status == kFileNotFound ? "the link's folder does not exist"
                                     : "the link's path exists already; it is left as it is";
    return false;
  }
  // A name no one else uses: the path and a random number.
  const std::string probe = native + ".probe-" + std::to_string(std::random_device{}());
  // Exclusive here too: should the name be taken, the probe fails instead of emptying and then
  // deleting that file.
  std::FILE* out = std::fopen(probe.c_str(), "wbx");
  if (!out) {
    *error = "the link's folder does not take a new file";
    return false;
  }
  std::fclose(out);
  std::remove(probe.c_str());
  return true;
}

bool IsLinkFile(const std::string& path) {
  std::string head;
  // Reads 3 + 11 = 14 bytes, enough for the mark and the magic; without a mark the 3 extra bytes
  // are ignored.
  return ReadHead(path, kUtf8Mark.size() + kLinkMagic.size(), &head) && StartsAsLink(head);
}

Status ReadLinkFile(const std::string& path, Link* link, std::string* problem) {
  std::string text;
  // One byte over the limit tells a file of exactly 65536 bytes, which passes, from a longer one,
  // without reading the rest.
  if (!ReadHead(path, kMaxLinkBytes + 1, &text)) {
    *problem = "the link cannot be read";
    return kFileNotFound;
  }
  if (text.size() > kMaxLinkBytes) {
    *problem = "the link is longer than any link (64 KiB)";
    return kNotARecordFile;
  }
  if (std::string bad = ParseLink(text, link); !bad.empty()) {
    *problem = "bad link: " + bad;
    return kNotARecordFile;
  }
  return kOk;
}

Status ReadLinkServer(const std::string& path, std::string* server, std::string* error) {
  Link link;
  if (Status status = ReadLinkFile(path, &link, error); status != kOk) {
    // Only this status gets the plainer message; for a bad link the parser's reason stays in
    // `error`.
    if (status == kFileNotFound) *error = "no link at this path";
    return status;
  }
  *server = link.server;
  return kOk;
}

}  // namespace engine
