// Server files in a build without libpq: every link is refused with
// kServerUnavailable, saying so.
#include "server_store.h"

namespace engine {

constexpr const char* kNotInThisBuild = "data files on a server are not available in this build";

// Each refusal goes through here, so the reason is set for LastLinkProblem() whichever call was
// made.
static Status NotInThisBuild() {
  SetLinkProblem(kNotInThisBuild);
  return kServerUnavailable;
}

Status OpenServerStore(const Link&, bool, const StoreOwner&, std::unique_ptr<Store>*) { return NotInThisBuild(); }

// The path is not even read: a missing link file also gets kServerUnavailable, not a status of
// ReadLinkFile.
Status OpenLinkedStore(const std::string&, bool, const StoreOwner&, std::unique_ptr<Store>*) {
  return NotInThisBuild();
}

// Callers that take an error text get the same sentence there as through LastLinkProblem();
// `error` is written unconditionally, so it must not be null.
Status CreateServerFile(const Link&, const FileDefinition&, std::string_view, std::string* error) {
  *error = kNotInThisBuild;
  return NotInThisBuild();
}

Status ReadServerFileStats(const Link&, DataFileStats*) { return NotInThisBuild(); }

Status ReadServerFileLayout(const Link&, std::string*) { return NotInThisBuild(); }

Status RestoreServerFile(const std::string&, const Link&, std::string* error) {
  *error = kNotInThisBuild;
  return NotInThisBuild();
}

Status BackupServerFile(const Link&, const std::string&, std::string* error) {
  *error = kNotInThisBuild;
  return NotInThisBuild();
}

// The callback is never called; the status alone tells this from a scan of an empty file.
Status ScanServerRecords(const Link&, const std::function<Status(const std::string&)>&) { return NotInThisBuild(); }

// The sentence is appended, so problems already in the caller's list stay.
Status CheckServerFile(const Link&, std::vector<std::string>* problems) {
  problems->push_back(kNotInThisBuild);
  return NotInThisBuild();
}

}  // namespace engine

namespace engine {

Status CreateServerDataFile(const std::string&, const std::string&, const std::string&, const FileDefinition&,
                            std::string_view, std::string* error) {
  *error = kNotInThisBuild;
  return NotInThisBuild();
}

// Nothing is written to disk, so no link file appears that this build could not open.
Status WriteLinkFile(const std::string&, const std::string&, const std::string&, std::string* error) {
  *error = kNotInThisBuild;
  return NotInThisBuild();
}

}  // namespace engine
