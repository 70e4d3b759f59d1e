// One open of a data file through one position block: its store connection
// and its cursor (the key and point of the position, the current record).
//
// Invariants: `key` is -1 exactly when there is no position; a current
// record implies a position, and `point` is then that record's entry.
#ifndef ENGINE_SRC_OPEN_FILE_H_
#define ENGINE_SRC_OPEN_FILE_H_

#include <memory>
#include <string>

#include "store.h"

namespace engine {

struct OpenFile {
  std::unique_ptr<Store> store;
  std::string name;      // the file name as the Open's key buffer gave it (Stat)
  std::string path;      // the file's canonical path (file_identity.h), which Create compares
  bool read_only = false;
  int key = -1;          // the key whose order the position is in
  KeyPoint point;        // where the position lies in that order
  bool has_current = false;
  RecordRef current;     // the record Update and Delete act on
};

}  // namespace engine

#endif  // ENGINE_SRC_OPEN_FILE_H_
