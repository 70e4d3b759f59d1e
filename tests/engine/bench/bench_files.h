// The bench's customer files, built once and kept under the build tree.
//
// A file is made by `recman create` and filled by one `recman load --raw`,
// which is a single transaction, so even a million records take seconds. A
// cached file that the engine no longer opens, or that lacks its last
// record, is built again.
#ifndef TESTS_ENGINE_BENCH_BENCH_FILES_H_
#define TESTS_ENGINE_BENCH_BENCH_FILES_H_

#include <cstdint>
#include <string>

namespace engine_bench {

// The folder of this program, where recman lies too.
std::string ProgramFolder();

// The path of a customer file of customers 0 .. records-1 whose key 1 takes
// `kana_groups` distinct values (no records at all when `records` is 0),
// building it on first use. Empty and a message on standard error when it
// cannot be built.
std::string CustomerFile(uint32_t records, uint32_t kana_groups);

// A fresh file of `records` 16-byte records whose first 4 bytes hold
// random signed integers in machine order, with one key: `key` in
// recman's --key words (for example "0,4,dup" or "0,4,int,dup"). The same
// records whatever the key. Empty and a message when it cannot be built.
std::string IntegerKeyFile(uint32_t records, const std::string& key, const std::string& name);

// A fresh copy of `path` to insert into, so the cached file stays as built;
// copies of other names are other files.
std::string ScratchCopy(const std::string& path, const std::string& name = "scratch");

}  // namespace engine_bench

#endif  // TESTS_ENGINE_BENCH_BENCH_FILES_H_
