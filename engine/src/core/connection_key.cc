/*
 * Resolves a data file's name to its path, keeping unresolved names unchanged.
 */
#include "core/connection_key.h"

#include "platform/file_identity.h"

namespace engine {

std::string ConnectionKey(const std::string& name) {
  std::string path;
  return ResolveExistingFile(name, &path) == kOk ? path : name;
}

}  // namespace engine
