// Which client of this process holds each data file's write transaction.
//
// SQLite would make a second client's change wait out the busy timeout on
// a file whose write lock another client of this very process holds for
// its transaction; the engine knows better and answers at once. A file is
// named by its key (connection_key.h). Thread-safe: one mutex guards the
// table, held only while it is read or changed.
#ifndef ENGINE_SRC_WRITER_REGISTRY_H_
#define ENGINE_SRC_WRITER_REGISTRY_H_

#include <map>
#include <mutex>
#include <string>

namespace engine {

class WriterRegistry {
 public:
  // Makes `client` the holder of `file`; false when another client holds it.
  bool Claim(const std::string& file, const void* client);
  // Gives `file` up, if `client` holds it.
  void Release(const std::string& file, const void* client);
  // True when a client other than `client` holds `file`.
  bool HeldByAnother(const std::string& file, const void* client);

 private:
  std::mutex mutex_;  // guards holders_
  std::map<std::string, const void*, std::less<>> holders_;
};

}  // namespace engine

#endif  // ENGINE_SRC_WRITER_REGISTRY_H_
