/*
 * Checks a file definition and words what is wrong with it. One helper looks at the record length
 * and one at the keys, each returning an empty string when it finds nothing; DefinitionProblem
 * runs just these two, while NewDefinitionStatus also refuses keys defined alike and picks the
 * status. The length goes first because the keys' bounds are measured against it, and the first
 * problem found ends the check.
 */
#include "definition.h"

#include "status.h"

namespace engine {

namespace {

std::string RecordLengthProblem(const FileDefinition& definition) {
  if (definition.record_length == 0 || definition.record_length > kMaxRecordLength)
    return "record length must be 1 to " + std::to_string(kMaxRecordLength);
  return {};
}

std::string KeysProblem(const FileDefinition& definition) {
  if (definition.keys.empty()) return "a file needs at least one key";
  if (definition.keys.size() > kMaxKeys) return "at most " + std::to_string(kMaxKeys) + " keys";
  for (size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const std::string which = "key " + std::to_string(i);
    if (key.length == 0) return which + ": length must be at least 1";
    if (key.length > kMaxKeyLength)
      return which + ": length " + std::to_string(key.length) + " is longer than " +
             std::to_string(kMaxKeyLength) + " bytes";
    // The sum is made in 64 bits so that a huge offset cannot wrap round to a small one. With
    // 100-byte records, offset 90 and length 10 pass; offset 91 is refused as bytes 91 to 100.
    if (uint64_t{key.offset} + key.length > definition.record_length)
      return which + ": bytes " + std::to_string(key.offset) + " to " +
             std::to_string(uint64_t{key.offset} + key.length - 1) + " lie outside the " +
             std::to_string(definition.record_length) + "-byte record";
  }
  return {};
}

}  // namespace

std::string DefinitionProblem(const FileDefinition& definition) {
  std::string problem = RecordLengthProblem(definition);
  return problem.empty() ? KeysProblem(definition) : problem;
}

Status NewDefinitionStatus(const FileDefinition& definition, std::string* problem) {
  if (*problem = RecordLengthProblem(definition); !problem->empty()) return kInvalidRecordLength;
  if (*problem = KeysProblem(definition); !problem->empty()) return kInvalidKeyDefinition;
  // Files made before this rule may hold such keys; they keep opening.
  for (size_t i = 0; i < definition.keys.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (definition.keys[i] == definition.keys[j]) {
        const KeyDefinition& key = definition.keys[i];
        *problem = "keys " + std::to_string(j) + " and " + std::to_string(i) +
                   " are defined alike (offset " + std::to_string(key.offset) + ", length " +
                   std::to_string(key.length) + (key.duplicates ? ", duplicates)" : ", unique)");
        return kInvalidKeyDefinition;
      }
  return kOk;
}

std::string NewDefinitionProblem(const FileDefinition& definition) {
  std::string problem;
  // The status can be dropped: the text is empty exactly when it is kOk.
  NewDefinitionStatus(definition, &problem);
  return problem;
}

}  // namespace engine
