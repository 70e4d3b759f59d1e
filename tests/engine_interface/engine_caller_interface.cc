/*
 * Carries out the tests' file operations from the side of a program that uses the interface
 * library. Record calls and Create go straight through the library's call. Replacing, checking,
 * reading the format and creating on a server are handed to a separate worker program: the request
 * is written to a file, the worker is run to its end, and its reply file gives a status line
 * followed by text lines. The value 0xFFFF stands for a call or a worker run that gave no usable
 * status.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

#include "engine/client_api.h"
#include "engine_caller.h"
#include "file_worker_request.h"
#include "reclink/reclink.h"

namespace engine_test {

// The interface library's record call: every argument by address.
uint16_t CallEngine(uint16_t operation, void* position_block, void* data_buffer, uint32_t* data_length,
                    void* key_buffer, uint8_t, int16_t key_number) {
  // Starts at a value that cannot pass for success, so a call that leaves the status untouched is
  // noticed. The key length has no place in this call, so that parameter goes unused.
  uint16_t status = 0xFFFF;
  const RecLinkResult result =
      _BTRV(&operation, &status, position_block, data_buffer, data_length, key_buffer, &key_number);
  return result == status ? status : 0xFFFF;  // the two must agree
}

bool ThroughInterface() { return true; }

namespace whole_file {
namespace {

// Create through the interface library, as a program makes a file.
uint16_t CreateByCall(const std::string& path, const engine::FileDefinition& definition, int16_t mode) {
  std::vector<unsigned char> layout = file_worker::Layout(definition);
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  // The path must leave at least one blank behind it in the key buffer, so 254 characters is the
  // longest that fits.
  if (path.size() >= sizeof key) return ENGINE_STATUS_FILE_NOT_FOUND;
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, path.data(), path.size());
  // Create takes the file's layout as its data buffer, and the mode travels in the place of the
  // key number.
  uint32_t length = static_cast<uint32_t>(layout.size());
  return CallEngine(ENGINE_OP_CREATE, block, layout.data(), &length, key, sizeof key, mode);
}

#ifdef _WIN32
unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// Runs the tree's file worker on `request` (a command and its arguments)
// and reads its reply: the status, then the lines it wrote.
uint16_t AskWorker(const std::vector<std::string>& request, std::vector<std::string>* lines) {
  std::filesystem::create_directories(ENGINE_TEST_SCRATCH);
  // Named after the process, so test programs running side by side do not overwrite each other's
  // requests. Within one process the name is reused, so requests must come one after another.
  const std::string request_path = std::string(ENGINE_TEST_SCRATCH) + "/file-worker-" + std::to_string(ProcessId());
  {
    std::ofstream out(request_path, std::ios::binary | std::ios::trunc);
    // One argument to a line, which spares them any shell quoting but means that none may contain
    // a line break. The block closes the file before the worker starts to read it.
    for (const std::string& line : request) out << line << '\n';
    if (!out) return 0xFFFF;
  }
  // A reply left by an earlier request must go first, or it would be read as the answer if this
  // run writes none.
  std::remove(file_worker::ReplyPath(request_path).c_str());
#ifdef _WIN32
  // The worker's path is the Linux path of the tree; wine's drive Z: is the Linux root.
  std::string worker = "Z:" ENGINE_TEST_FILE_WORKER;
  for (char& c : worker) {
    if (c == '/') c = '\\';
  }
  std::string command = "\"" + worker + "\" \"" + request_path + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 0xFFFF;
  // The reply is complete only once the worker has ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
#else
  const std::string command = "'" ENGINE_TEST_FILE_WORKER "' '" + request_path + "'";
  if (std::system(command.c_str()) != 0) return 0xFFFF;
#endif
  std::ifstream in(file_worker::ReplyPath(request_path), std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return 0xFFFF;  // no reply: the worker did not run or failed
  const uint16_t status = static_cast<uint16_t>(std::stoul(line));
  while (std::getline(in, line)) lines->push_back(line);
  return status;
}

// Puts line breaks between the lines and none after the last: "a" and "b" give "a\nb", and no
// lines give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

}  // namespace

// `error` is written only on failure, unlike in the functions that ask the worker, which overwrite
// it each time.
uint16_t Create(const std::string& path, const engine::FileDefinition& definition, std::string* error) {
  const uint16_t status = CreateByCall(path, definition, ENGINE_CREATE_NEW_ONLY);
  if (status != ENGINE_STATUS_SUCCESS) *error = "Create through the interface answered " + std::to_string(status);
  return status;
}

uint16_t CreateOnServer(const std::string& link, const std::string& server, const std::string& name,
                        const engine::FileDefinition& definition, std::string* error) {
  std::vector<std::string> lines;
  // The layout is binary, so it is sent as hex to fit on one line of the request.
  const uint16_t status =
      AskWorker({"create-server", link, server, name, file_worker::Hex(file_worker::Layout(definition))}, &lines);
  *error = Joined(lines);
  return status;
}

uint16_t Replace(const std::string& path, const engine::FileDefinition& definition, std::string* error) {
  std::vector<std::string> lines;
  const uint16_t status = AskWorker({"replace", path, file_worker::Hex(file_worker::Layout(definition))}, &lines);
  *error = Joined(lines);
  return status;
}

// Problems are added behind whatever the caller's list already holds. A status of 0xFFFF means
// that no check result was obtained.
uint16_t Check(const std::string& path, std::vector<std::string>* problems) {
  return AskWorker({"check", path}, problems);
}

// The format is 0 when the worker sent no line after its status.
uint16_t FormatOf(const std::string& path, int* format) {
  std::vector<std::string> lines;
  const uint16_t status = AskWorker({"format", path}, &lines);
  *format = lines.empty() ? 0 : std::stoi(lines[0]);
  return status;
}

// Create of a new file, then the file taken away again: the status a
// program gets for the definition.
uint16_t DefinitionStatus(const engine::FileDefinition& definition, std::string*) {
  std::filesystem::create_directories(ENGINE_TEST_SCRATCH);
  const std::string path = std::string(ENGINE_TEST_SCRATCH) + "/definition-" + std::to_string(ProcessId()) + ".dat";
  // Create is asked for a new file only, so a leftover of the same name would change the answer.
  std::remove(path.c_str());
  const uint16_t status = CreateByCall(path, definition, ENGINE_CREATE_NEW_ONLY);
  // The empty suffix removes the data file itself, the others the files that may stand beside it.
  // Names that do not exist are passed over.
  for (const char* companion : {"", "-wal", "-shm", "-lck", "-rlj"}) std::remove((path + companion).c_str());
  return status;
}

}  // namespace whole_file
}  // namespace engine_test
