#include "definition.h"

namespace engine {

bool RecordLengthValid(const FileDefinition& definition) {
  return definition.record_length > 0 && definition.record_length <= kMaxRecordLength;
}

std::string DefinitionProblem(const FileDefinition& definition) {
  if (!RecordLengthValid(definition))
    return "record length must be 1 to " + std::to_string(kMaxRecordLength);
  if (definition.keys.empty()) return "a file needs at least one key";
  if (definition.keys.size() > kMaxKeys) return "at most " + std::to_string(kMaxKeys) + " keys";
  for (size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const std::string which = "key " + std::to_string(i);
    if (key.length == 0) return which + ": length must be at least 1";
    if (key.length > kMaxKeyLength)
      return which + ": length " + std::to_string(key.length) + " is longer than " +
             std::to_string(kMaxKeyLength) + " bytes";
    if (uint64_t{key.offset} + key.length > definition.record_length)
      return which + ": bytes " + std::to_string(key.offset) + " to " +
             std::to_string(uint64_t{key.offset} + key.length - 1) + " lie outside the " +
             std::to_string(definition.record_length) + "-byte record";
  }
  return {};
}

std::string NewDefinitionProblem(const FileDefinition& definition) {
  if (std::string problem = DefinitionProblem(definition); !problem.empty()) return problem;
  const std::vector<KeyDefinition>& keys = definition.keys;
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (keys[i].offset == keys[j].offset && keys[i].length == keys[j].length &&
          keys[i].duplicates == keys[j].duplicates)
        return "keys " + std::to_string(i) + " and " + std::to_string(j) +
               " are defined alike (offset " + std::to_string(keys[i].offset) + ", length " +
               std::to_string(keys[i].length) + (keys[i].duplicates ? ", duplicates)" : ", unique)");
  return {};
}

}  // namespace engine
