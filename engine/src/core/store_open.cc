// OpenStore (store.h): a link file opens the server's store, anything else
// the local one.
#include "server/link_file.h"
#include "server/server_store.h"
#include "local/sqlite_store.h"
#include "core/store.h"

namespace engine {

Status OpenStore(const std::string& path, bool read_only, const StoreOwner& owner, std::unique_ptr<Store>* store) {
  if (IsLinkFile(path)) return OpenLinkedStore(path, read_only, owner, store);
  return OpenSqliteStore(path, read_only, store);
}

}  // namespace engine
