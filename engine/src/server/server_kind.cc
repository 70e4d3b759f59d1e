// The server kind (core/file_kind.h): each entry reads the link at the
// path, then works on the file it names (server_file.cc, server_store.cc).
// A backup is a new local file filled through rows.
#include "server/server_kind.h"

#include "server/link_file.h"
#include "server/server_store.h"

namespace engine {

namespace {

// The link at `path` read: kOk, or the failure's status with the problem
// remembered for LastLinkProblem() and in `error`.
Status LinkAt(const std::string& path, Link* link, std::string* error = nullptr) {
  // The caller's string is written only on failure, so passing none loses just the text: Stats,
  // Layout and OpenSalvage do that, and their reason is then found through LastLinkProblem().
  std::string problem;
  Status status = ReadLinkFile(path, link, &problem);
  // Called on success too, so the outcome of this read replaces whatever problem an earlier call
  // left behind.
  SetLinkProblem(problem);
  if (status != kOk && error) *error = problem;
  return status;
}

// Holds no state: the link is read again at each call, so a link file changed between two calls
// takes effect at the second.
class ServerKind final : public FileKind {
 public:
  // Refuses whatever it is given, touching neither the path nor the server. `error` is written
  // without a check, so it must not be null.
  Status Create(const std::string&, const FileDefinition&, std::string_view, std::string* error) const override {
    *error = "the link exists already; it is left as it is";
    return kFileExists;
  }
  Status Replace(const std::string& path, const FileDefinition& definition, std::string* error) const override {
    Link link;
    Status status = LinkAt(path, &link, error);
    return status == kOk ? ReplaceServerFile(link, definition, error) : status;
  }
  Status Stats(const std::string& path, DataFileStats* stats) const override {
    Link link;
    Status status = LinkAt(path, &link);
    return status == kOk ? ReadServerFileStats(link, stats) : status;
  }
  Status Layout(const std::string& path, std::string* layout) const override {
    Link link;
    Status status = LinkAt(path, &link);
    return status == kOk ? ReadServerFileLayout(link, layout) : status;
  }
  Status Check(const std::string& path, std::vector<std::string>* problems) const override {
    Link link;
    std::string problem;
    Status status = LinkAt(path, &link, &problem);
    // A link that cannot be read is both listed as a problem and returned as the status, and the
    // server is then not asked.
    if (status != kOk) problems->push_back(problem);
    return status == kOk ? CheckServerFile(link, problems) : status;
  }
  Status Backup(const std::string& path, const std::string& copy, std::string* error) const override {
    // Passes itself along with the path, not a link, so the copying works through this kind's own
    // methods.
    return BackupThroughRows(*this, path, copy, error);
  }
  Status Upgrade(const std::string& path, int* from_format, std::string* error) const override {
    Link link;
    Status status = LinkAt(path, &link, error);
    return status == kOk ? UpgradeServerFile(link, from_format, error) : status;
  }
  Status ExportRows(const std::string& path, RowSink* sink, int64_t* highest_given,
                    std::string* error) const override {
    Link link;
    Status status = LinkAt(path, &link, error);
    return status == kOk ? ExportServerRows(link, sink, highest_given, error) : status;
  }
  Status OpenImport(const std::string& path, std::unique_ptr<RowImport>* import, std::string* error) const override {
    Link link;
    Status status = LinkAt(path, &link, error);
    return status == kOk ? OpenServerImport(link, import, error) : status;
  }
  Status OpenStore(const std::string& path, bool read_only, const StoreOwner& owner,
                   std::unique_ptr<Store>* store) const override {
    // The path goes on unread because OpenLinkedStore reads the link itself, after clearing the
    // remembered problem; LinkAt here would read the file twice.
    return OpenLinkedStore(path, read_only, owner, store);
  }
  Status OpenSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage,
                     std::string*) const override {
    Link link;
    Status status = LinkAt(path, &link);
    return status == kOk ? OpenServerSalvage(link, salvage) : status;
  }
};

}  // namespace

const FileKind& ServerFileKind() {
  // Made at the first call and kept until the program ends, so callers may hold the reference.
  static const ServerKind kind;
  return kind;
}

}  // namespace engine
