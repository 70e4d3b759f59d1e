#include "native_path.h"

namespace engine {

std::string PathForSqlite(const std::string& name) { return name; }  // bytes as the caller gave them

}  // namespace engine
