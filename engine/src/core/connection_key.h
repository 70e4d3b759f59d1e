// The key under which a client shares one connection per data file, and
// under which the process knows who holds a file's write transaction: the
// file's canonical path (file_identity.h), the same for every spelling of
// its name, so that a client's blocks on one file see each other's
// uncommitted changes whatever name each opened it by. Thread-safe.
#ifndef ENGINE_SRC_CONNECTION_KEY_H_
#define ENGINE_SRC_CONNECTION_KEY_H_

#include <string>

namespace engine {

// The canonical path; the name as given when it does not resolve (the open
// then fails on it anyway).
std::string ConnectionKey(const std::string& name);

}  // namespace engine

#endif  // ENGINE_SRC_CONNECTION_KEY_H_
