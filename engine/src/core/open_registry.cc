#include "core/open_registry.h"

namespace engine {

void OpenRegistry::Add(const std::string& file) {
  std::lock_guard lock(mutex_);
  ++counts_[file];
}

void OpenRegistry::Remove(const std::string& file) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(file);
  // The entry goes when its count reaches zero, since IsOpen tests presence, not the number;
  // removing an uncounted file does nothing.
  if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

bool OpenRegistry::IsOpen(const std::string& file) {
  std::lock_guard lock(mutex_);
  return counts_.count(file) != 0;
}

}  // namespace engine
