/*
 * Keeps one map entry per held file, naming its client; a file without an entry is free.
 */
#include "core/writer_registry.h"

namespace engine {

bool WriterRegistry::Claim(const std::string& file, const void* client) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry alone, so a holder may claim again, and a single Release
  // still frees the file.
  auto [it, added] = holders_.emplace(file, client);
  return added || it->second == client;
}

void WriterRegistry::Release(const std::string& file, const void* client) {
  std::lock_guard lock(mutex_);
  auto it = holders_.find(file);
  if (it != holders_.end() && it->second == client) holders_.erase(it);
}

bool WriterRegistry::HeldByAnother(const std::string& file, const void* client) {
  std::lock_guard lock(mutex_);
  auto it = holders_.find(file);
  return it != holders_.end() && it->second != client;
}

}  // namespace engine
