// A caller's file name in the form SQLite opens.
//
// Callers pass names in the system's own code page: UTF-8 on Linux, the
// ANSI code page (932 on a Japanese system) on Windows, where SQLite
// expects UTF-8. One implementation per platform. Thread-safe.
#ifndef ENGINE_SRC_NATIVE_PATH_H_
#define ENGINE_SRC_NATIVE_PATH_H_

#include <string>

namespace engine {

// Empty when the name does not convert.
std::string PathForSqlite(const std::string& name);

}  // namespace engine

#endif  // ENGINE_SRC_NATIVE_PATH_H_
