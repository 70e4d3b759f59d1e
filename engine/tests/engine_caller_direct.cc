/*
 * Passes the test callers' requests straight to the engine in the same process. CallEngine carries
 * the operations that work through a position block, while the whole_file functions take a path or
 * a definition and need no open file. The engine's status comes back unchanged from each of them,
 * and ThroughInterface answers false so that a test can also run cases that depend on choosing the
 * key length itself.
 */
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "engine_caller.h"

namespace engine_test {

uint16_t CallEngine(uint16_t operation, void* position_block, void* data_buffer, uint32_t* data_length,
                    void* key_buffer, uint8_t key_length, int16_t key_number) {
  // For an Open the last argument holds the open mode instead of a key number.
  return EngineCall(operation, position_block, data_buffer, data_length, key_buffer, key_length,
                    static_cast<EngineKeyNumber>(key_number));
}

bool ThroughInterface() { return false; }

namespace whole_file {

uint16_t Create(const std::string& path, const engine::FileDefinition& definition, std::string* error) {
  return engine::CreateDataFile(path, definition, error);
}

uint16_t CreateOnServer(const std::string& link, const std::string& server, const std::string& name,
                        const engine::FileDefinition& definition, std::string* error) {
  return engine::CreateServerDataFile(link, server, name, definition, {}, error);
}

uint16_t Replace(const std::string& path, const engine::FileDefinition& definition, std::string* error) {
  return engine::ReplaceDataFile(path, definition, error);
}

uint16_t Check(const std::string& path, std::vector<std::string>* problems) {
  return engine::CheckDataFile(path, problems);
}

// `format` is written whatever the status, so look at the status before using it.
uint16_t FormatOf(const std::string& path, int* format) {
  engine::DataFileStats stats;
  const uint16_t status = engine::ReadDataFileStats(path, &stats);
  *format = stats.format;
  return status;
}

uint16_t DefinitionStatus(const engine::FileDefinition& definition, std::string* problem) {
  return engine::NewDefinitionStatus(definition, problem);
}

}  // namespace whole_file
}  // namespace engine_test
