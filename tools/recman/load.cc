// recman load FILE SOURCE [--fields W1,...] [--escaped] | --raw
// All records go in one transaction: one bad line and nothing is loaded.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "input_file.h"
#include "layout.h"
#include "options.h"
#include "text_fields.h"

namespace recman {

namespace {

constexpr int64_t kProgressEvery = 100000;  // records between progress lines

class Loader {
 public:
  Loader(engine::BulkLoad& load, std::string source) : load_(load), source_(std::move(source)) {}

  // Adds one record; false after reporting why it cannot go in.
  bool Add(const std::string& record, const std::string& where) {
    engine::KeyRefusal refusal;
    engine::Status status = load_.Add(record, &refusal);
    if (status == ENGINE_STATUS_DUPLICATE_KEY && refusal.key >= 0)
      return Report(where, "a value already present in unique key " + std::to_string(refusal.key));
    if (status == ENGINE_STATUS_DUPLICATE_KEY) return Report(where, "a value repeated in a unique key");
    if (status == ENGINE_STATUS_INVALID_KEY_VALUE && refusal.key >= 0)
      return Report(where, "a value not valid for the type of key " + std::to_string(refusal.key));
    if (status != ENGINE_STATUS_SUCCESS) {
      FailStatus(source_ + ": " + where, status);
      return false;
    }
    if (++count_ % kProgressEvery == 0)
      std::fprintf(stderr, "recman: %lld records read\n", static_cast<long long>(count_));
    return true;
  }
  bool Report(const std::string& where, const std::string& what) {
    Fail(kExitFailed, source_ + ": " + where + ": " + what + "; nothing loaded");
    return false;
  }
  int64_t count() const { return count_; }

 private:
  engine::BulkLoad& load_;
  std::string source_;
  int64_t count_ = 0;
};

bool LoadText(InputFile& in, const Layout& layout, bool escaped, Loader& loader) {
  std::string line, record, error;
  for (int64_t number = 1; in.ReadLine(&line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string where = "line " + std::to_string(number);
    const bool ok = escaped ? EscapedLineToRecord(layout, line, &record, &error)
                            : LineToRecord(layout, line, &record, &error);
    if (!ok) return loader.Report(where, error);
    if (!loader.Add(record, where)) return false;
  }
  return !in.failed() || loader.Report("reading", "cannot read " + in.name() + ": " + in.reason());
}

bool LoadRaw(InputFile& in, uint32_t length, Loader& loader) {
  std::string record(length, '\0');
  for (int64_t number = 1;; ++number) {
    const size_t got = in.Read(record.data(), length);
    if (in.failed()) return loader.Report("reading", "cannot read " + in.name() + ": " + in.reason());
    if (got == 0) return true;
    if (got != length)
      return loader.Report("record " + std::to_string(number),
                           "only " + std::to_string(got) + " bytes left, records are " +
                               std::to_string(length));
    if (!loader.Add(record, "record " + std::to_string(number))) return false;
  }
}

}  // namespace

int Load(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--fields"}, {"--raw", "--escaped"}, &options, &error))
    return Fail(kExitUsage, "load: " + error);
  if (options.words.size() != 2) return Fail(kExitUsage, "load: give FILE and SOURCE");
  const bool raw = options.Has("--raw");
  if (raw && options.Has("--fields")) return Fail(kExitUsage, "load: give either --fields W1,W2,... or --raw");
  const bool escaped = options.Has("--escaped");
  if (escaped && raw) return Fail(kExitUsage, "load: --escaped goes with text fields, not --raw");
  const std::string& path = options.words[0];
  const std::string& source = options.words[1];

  std::unique_ptr<engine::BulkLoad> load;
  if (engine::Status status = engine::OpenBulkLoad(path, &load); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("load", path, status);
  const uint32_t length = load->definition().record_length;
  Layout layout;
  if (!raw) {
    if (int exit = TextFields("load", options, path, length, &layout); exit != kExitOk) return exit;
  }
  InputFile in;
  if (!in.Open(source, &error)) return Fail(kExitFailed, "load: " + error);

  if (engine::Status status = load->Begin(); status != ENGINE_STATUS_SUCCESS)
    return FailStatus("load: " + path, status);
  Loader loader(*load, in.name());
  bool ok = raw ? LoadRaw(in, length, loader) : LoadText(in, layout, escaped, loader);
  if (!ok) {
    load->Rollback();
    return kExitFailed;
  }
  if (engine::Status status = load->Commit(); status != ENGINE_STATUS_SUCCESS)
    return FailStatus("load: " + path + ": commit", status);
  std::printf("loaded %lld records into %s\n", static_cast<long long>(loader.count()), path.c_str());
  return kExitOk;
}

}  // namespace recman
