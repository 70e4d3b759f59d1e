// recman dump FILE [--key N] --fields W1,... | --raw
#include <cstdio>
#include <memory>

#include "commands.h"
#include "layout.h"
#include "options.h"
#include "src/store.h"

namespace recman {

int Dump(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--fields", "--key"}, {"--raw"}, &options, &error))
    return Fail(kExitUsage, "dump: " + error);
  if (options.words.size() != 1) return Fail(kExitUsage, "dump: give one FILE");
  const bool raw = options.Has("--raw");
  const std::string* fields = options.Value("--fields");
  if (raw == (fields != nullptr)) return Fail(kExitUsage, "dump: give either --fields W1,W2,... or --raw");
  int64_t key = 0;
  if (const std::string* text = options.Value("--key"); text && !ParseNumber(*text, 0, 1000, &key))
    return Fail(kExitUsage, "dump: --key '" + *text + "' is not a key number");
  const std::string& path = options.words[0];

  std::unique_ptr<engine::Store> store;
  if (engine::Status status = engine::OpenStore(path, true, &store); status != engine::kOk)
    return FailStatus("dump: " + path, status);
  const engine::FileDefinition& definition = store->definition();
  if (static_cast<size_t>(key) >= definition.keys.size())
    return Fail(kExitUsage, "dump: " + path + " has no key " + std::to_string(key) + " (keys 0 to " +
                                std::to_string(definition.keys.size() - 1) + ")");
  Layout layout;
  if (!raw) {
    if (!ParseLayout(*fields, &layout, &error)) return Fail(kExitUsage, "dump: " + error);
    if (layout.Total() != definition.record_length)
      return Fail(kExitUsage, "dump: the fields add up to " + std::to_string(layout.Total()) +
                                  " bytes, the records of " + path + " are " +
                                  std::to_string(definition.record_length));
  }
  UseBinaryOutput();
  engine::Entry entry;
  engine::Status status = store->Seek(static_cast<int>(key), engine::Find::kFirst, {}, &entry);
  std::string line;
  for (int64_t number = 1; status == engine::kOk; ++number) {
    if (raw) {
      std::fwrite(entry.record.data(), 1, entry.record.size(), stdout);
    } else {
      if (!RecordToLine(layout, entry.record, &line, &error))
        return Fail(kExitFailed, "dump: record " + std::to_string(number) + ": " + error);
      line.push_back('\n');
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    engine::KeyPoint from = entry.point;
    status = store->Seek(static_cast<int>(key), engine::Find::kAfter, from, &entry);
  }
  if (status != engine::kEndOfFile) return FailStatus("dump: " + path, status);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail(kExitFailed, "dump: cannot write the output");
  return kExitOk;
}

}  // namespace recman
