// The file worker: the whole-file work of a test program on the interface
// library (engine_caller.h), in a process of its own, so that the program
// holds no engine beside the client library's. Its one argument names the
// request (file_worker_request.h); it always writes a reply, the status
// 65535 when the request itself is wrong.
#include <fstream>
#include <string>
#include <vector>

#include "core/definition_layout.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "file_worker_request.h"

namespace {

using engine_test::file_worker::FromHex;

uint16_t Work(const std::vector<std::string>& request, std::vector<std::string>* lines) {
  if (request.empty()) return 0xFFFF;
  const std::string& command = request[0];
  engine::FileDefinition definition;
  auto definition_at = [&](size_t i) {
    std::vector<unsigned char> bytes;
    return request.size() == i + 1 && FromHex(request[i], &bytes) &&
           engine::DecodeDefinition(bytes.data(), static_cast<uint32_t>(bytes.size()), &definition) == engine::kOk;
  };
  std::string error;
  uint16_t status = 0xFFFF;
  if (command == "check" && request.size() == 2) {
    return engine::CheckDataFile(request[1], lines);
  } else if (command == "format" && request.size() == 2) {
    engine::DataFileStats stats;
    status = engine::ReadDataFileStats(request[1], &stats);
    lines->push_back(std::to_string(stats.format));
    return status;
  } else if (command == "replace" && definition_at(2)) {
    status = engine::ReplaceDataFile(request[1], definition, &error);
  } else if (command == "create-server" && definition_at(4)) {
    status = engine::CreateServerDataFile(request[1], request[2], request[3], definition, {}, &error);
  } else {
    lines->push_back("file worker: a request it does not know");
    return 0xFFFF;
  }
  if (!error.empty()) lines->push_back(error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::string> request;
  {
    std::ifstream in(argv[1], std::ios::binary);
    for (std::string line; std::getline(in, line);) request.push_back(line);
  }
  std::vector<std::string> lines;
  const uint16_t status = Work(request, &lines);
  std::ofstream out(engine_test::file_worker::ReplyPath(argv[1]), std::ios::binary | std::ios::trunc);
  out << status << '\n';
  for (const std::string& line : lines) {
    // One problem a line: a line break inside one would split it.
    std::string flat = line;
    for (char& c : flat) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    out << flat << '\n';
  }
  return out ? 0 : 1;
}
