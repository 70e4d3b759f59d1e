// recman dump FILE [--key N] [--fields W1,... | --raw]
#include <cstdio>
#include <memory>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "layout.h"
#include "options.h"
#include "text_fields.h"

namespace recman {

int Dump(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--fields", "--key"}, {"--raw"}, &options, &error))
    return Fail(kExitUsage, "dump: " + error);
  if (options.words.size() != 1) return Fail(kExitUsage, "dump: give one FILE");
  const bool raw = options.Has("--raw");
  if (raw && options.Has("--fields")) return Fail(kExitUsage, "dump: give either --fields W1,W2,... or --raw");
  int64_t key = 0;
  if (const std::string* text = options.Value("--key"); text && !ParseNumber(*text, 0, 1000, &key))
    return Fail(kExitUsage, "dump: --key '" + *text + "' is not a key number");
  const std::string& path = options.words[0];

  std::unique_ptr<engine::KeyOrderScan> scan;
  if (engine::Status status = engine::OpenKeyOrderScan(path, &scan); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("dump", path, status);
  const engine::FileDefinition& definition = scan->definition();
  if (static_cast<size_t>(key) >= definition.keys.size())
    return Fail(kExitUsage, "dump: " + path + " has no key " + std::to_string(key) + " (keys 0 to " +
                                std::to_string(definition.keys.size() - 1) + ")");
  Layout layout;
  if (!raw) {
    if (int exit = TextFields("dump", options, path, definition.record_length, &layout); exit != kExitOk)
      return exit;
  }
  UseBinaryOutput();
  std::string record, line;
  engine::Status status = scan->First(static_cast<int>(key), &record);
  for (int64_t number = 1; status == ENGINE_STATUS_SUCCESS; ++number) {
    if (raw) {
      std::fwrite(record.data(), 1, record.size(), stdout);
    } else {
      if (!RecordToLine(layout, record, &line, &error))
        return Fail(kExitFailed, "dump: record " + std::to_string(number) + ": " + error);
      line.push_back('\n');
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    status = scan->Next(&record);
  }
  if (status != ENGINE_STATUS_END_OF_FILE) return FailStatus("dump: " + path, status);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail(kExitFailed, "dump: cannot write the output");
  return kExitOk;
}

}  // namespace recman
