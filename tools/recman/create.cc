// recman create FILE --record LEN --key OFFSET,LEN[,dup] ...
#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "options.h"

namespace recman {

int Create(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--record", "--key"}, {}, &options, &error))
    return Fail(kExitUsage, "create: " + error);
  if (options.words.size() != 1) return Fail(kExitUsage, "create: give one FILE");
  const std::string* record = options.Value("--record");
  if (!record) return Fail(kExitUsage, "create: --record LEN is required");
  engine::FileDefinition definition;
  int64_t number;
  if (!ParseNumber(*record, 1, engine::kMaxRecordLength, &number))
    return Fail(kExitUsage, "create: --record '" + *record + "' is not a length from 1 to " +
                                std::to_string(engine::kMaxRecordLength));
  definition.record_length = static_cast<uint32_t>(number);
  for (const std::string& key_definition : options.All("--key")) {
    std::vector<std::string> parts = SplitCommas(key_definition);
    engine::KeyDefinition key;
    int64_t offset, length;
    bool ok = (parts.size() == 2 || (parts.size() == 3 && parts[2] == "dup")) &&
              ParseNumber(parts[0], 0, engine::kMaxRecordLength, &offset) &&
              ParseNumber(parts[1], 0, engine::kMaxRecordLength, &length);
    if (!ok) return Fail(kExitUsage, "create: --key '" + key_definition + "' is not OFFSET,LEN or OFFSET,LEN,dup");
    key.offset = static_cast<uint32_t>(offset);
    key.length = static_cast<uint32_t>(length);
    key.duplicates = parts.size() == 3;
    definition.keys.push_back(key);
  }
  if (definition.keys.empty()) return Fail(kExitUsage, "create: at least one --key is required");
  if (std::string problem = engine::DefinitionProblem(definition); !problem.empty())
    return Fail(kExitUsage, "create: " + problem);
  const std::string& path = options.words[0];
  if (engine::CreateDataFile(path, definition, &error) != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "create: " + path + ": " + error);
  return kExitOk;
}

}  // namespace recman
