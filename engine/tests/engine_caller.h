// How the engine tests reach the engine: straight through EngineCall, or,
// in the Windows builds that have it, through the interface library's
// _BTRV, which always passes a key length of 255. The whole-file work the
// cases need beside the record calls goes the same way: through the engine
// linked in (data_file.h) in the engine's own test programs; in a program
// on the interface library, whose only engine is the client library's, by
// Create through the same calls or by the tree's file worker in a process
// of its own (tests/engine_interface/file_worker.cc).
#ifndef ENGINE_TESTS_ENGINE_CALLER_H_
#define ENGINE_TESTS_ENGINE_CALLER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/definition.h"

namespace engine_test {

uint16_t CallEngine(uint16_t operation, void* position_block, void* data_buffer, uint32_t* data_length,
                    void* key_buffer, uint8_t key_length, int16_t key_number);
// True when calls go through the interface library (key length fixed at 255).
bool ThroughInterface();

// What data_file.h's functions of the same names answer.
namespace whole_file {
uint16_t Create(const std::string& path, const engine::FileDefinition& definition, std::string* error);
uint16_t CreateOnServer(const std::string& link, const std::string& server, const std::string& name,
                        const engine::FileDefinition& definition, std::string* error);
// Replaces the file in place, as another process's Create does.
uint16_t Replace(const std::string& path, const engine::FileDefinition& definition, std::string* error);
uint16_t Check(const std::string& path, std::vector<std::string>* problems);
// The version of the file's table layout (DataFileStats::format).
uint16_t FormatOf(const std::string& path, int* format);
// Whether a new file may have `definition` (NewDefinitionStatus); `problem`
// may stay empty where the answer is Create's status alone.
uint16_t DefinitionStatus(const engine::FileDefinition& definition, std::string* problem);
}  // namespace whole_file

}  // namespace engine_test

#endif  // ENGINE_TESTS_ENGINE_CALLER_H_
