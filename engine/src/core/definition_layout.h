// A file's definition in the bytes Create reads and Stat writes (the layout
// client_api.h describes: a 16-byte header, then 16 bytes per key segment).
// Pure functions over caller memory; thread-safe.
#ifndef ENGINE_SRC_DEFINITION_LAYOUT_H_
#define ENGINE_SRC_DEFINITION_LAYOUT_H_

#include <cstdint>

#include "core/definition.h"
#include "core/status.h"
#include "core/store.h"

namespace engine {

// The bytes the layout of `definition` takes: one entry a segment.
uint32_t DefinitionLayoutSize(const FileDefinition& definition);

// Reads `length` bytes at `data` as Create does: kDataLengthWrong when they
// cannot hold the header and the segments it announces,
// kInvalidRecordLength or kInvalidKeyDefinition for what a new file may not
// have. Fields only Stat fills (page size, records, distinct values) and
// the reserved bytes are not read.
Status DecodeDefinition(const void* data, uint32_t length, FileDefinition* definition);

// Writes the layout of `definition` with `facts` to `data`, which holds
// DefinitionLayoutSize(definition) bytes.
void EncodeDefinition(const FileDefinition& definition, const FileFacts& facts, void* data);

}  // namespace engine

#endif  // ENGINE_SRC_DEFINITION_LAYOUT_H_
