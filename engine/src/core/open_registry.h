// Which data files this process's clients have open.
//
// Create replaces a file in place only when no client here has it open:
// every such open would answer kFileReplaced from then on, so the caller
// gets kFileInUse instead. The engine's clients each keep their own
// connections (client.h); this table is where all of them are counted, one
// entry per live connection, under the file's key (connection_key.h).
// Thread-safe: one mutex guards the table, held only while it is read or
// changed, never while a file is opened or replaced.
#ifndef ENGINE_SRC_OPEN_REGISTRY_H_
#define ENGINE_SRC_OPEN_REGISTRY_H_

#include <map>
#include <mutex>
#include <string>

namespace engine {

class OpenRegistry {
 public:
  // One more connection to `file`; counted before it is opened, so that a
  // Create that checks meanwhile sees it.
  void Add(const std::string& file);
  // One connection fewer.
  void Remove(const std::string& file);
  // True while any connection to `file` is counted.
  bool IsOpen(const std::string& file);

 private:
  std::mutex mutex_;  // guards counts_
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace engine

#endif  // ENGINE_SRC_OPEN_REGISTRY_H_
