#include "definition.h"

namespace engine {

std::string DefinitionProblem(const FileDefinition& definition) {
  if (definition.record_length == 0 || definition.record_length > kMaxRecordLength)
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

}  // namespace engine
