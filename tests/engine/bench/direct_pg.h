// The server store's own statements issued straight through libpq, as the
// baseline the bench holds the engine's server files against.
//
// Each method does what the server store does for one call: the same
// statement texts (engine/src/server/pg_sql.h), prepared once, with binary
// parameters and results, one round trip a call; what it leaves out is the
// engine's own work around libpq. Not thread-safe.
#ifndef TESTS_ENGINE_BENCH_DIRECT_PG_H_
#define TESTS_ENGINE_BENCH_DIRECT_PG_H_

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/definition.h"
#include "core/sort_key.h"

namespace engine_bench {

class DirectPg {
 public:
  DirectPg() = default;
  DirectPg(const DirectPg&) = delete;
  DirectPg& operator=(const DirectPg&) = delete;
  ~DirectPg();

  // Connects as the store does and prepares its statements for file `name`,
  // whose keys are `definition`'s (for the sort keys an insert sends).
  bool Open(const std::string& server, const std::string& name, const engine::FileDefinition& definition);

  // The first record whose key `key` equals `value`; false when there is none.
  bool GetEqual(int key, const std::string& value, uint8_t* record);
  // The first record of key `key`, then the one after the last one returned.
  bool GetFirst(int key, uint8_t* record);
  bool GetNext(int key, uint8_t* record);
  // One insert, its own transaction.
  bool Insert(const uint8_t* record);

  const char* error() const { return conn_ ? PQerrorMessage(conn_) : "no connection"; }

 private:
  bool Find(const char* statement, int key, bool with_point, uint8_t* record);

  PGconn* conn_ = nullptr;
  uint32_t record_length_ = 0;
  std::string identity_;  // the file's identity, as text
  std::vector<engine::SortKeyMaker> sort_keys_;
  std::vector<std::string> values_;
  std::string value_;  // the position: key value and sequence of the last row
  int64_t seq_ = 0;
};

}  // namespace engine_bench

#endif  // TESTS_ENGINE_BENCH_DIRECT_PG_H_
