// recman dump FILE [OUT] [--key N] [--fields W1,...] [--escaped] | --raw
#include <cstdio>
#include <memory>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "layout.h"
#include "options.h"
#include "output_file.h"
#include "text_fields.h"

namespace recman {

namespace {

// The cast matters where char is signed: 0xE3 would be negative, and so would its shifted value,
// which cannot index kDigits. As unsigned it gives 14 and 3, so "e3".
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char byte : bytes) {
    hex.push_back(kDigits[static_cast<unsigned char>(byte) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(byte) & 15]);
  }
  return hex;
}

}  // namespace

// Walks the file in the order of one key and writes each record raw, escaped or as a text line. A
// record that the plain text form cannot hold is reported and skipped, and the walk goes on; the
// exit status tells of it at the end.
int Dump(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--fields", "--key"}, {"--raw", "--escaped"}, &options, &error))
    return Fail(kExitUsage, "dump: " + error);
  if (options.words.empty() || options.words.size() > 2)
    return Fail(kExitUsage, "dump: give FILE, and OUT to write a new file instead of standard output");
  const bool raw = options.Has("--raw");
  if (raw && options.Has("--fields")) return Fail(kExitUsage, "dump: give either --fields W1,W2,... or --raw");
  const bool escaped = options.Has("--escaped");
  if (escaped && raw) return Fail(kExitUsage, "dump: --escaped goes with text fields, not --raw");
  // Without --key the order is that of key 0. The range tested here is only a first sieve; whether
  // the file has the key is checked once it is open.
  int64_t key = 0;
  if (const std::string* text = options.Value("--key"); text && !ParseNumber(*text, 0, 1000, &key))
    return Fail(kExitUsage, "dump: --key '" + *text + "' is not a key number");
  const std::string& path = options.words[0];

  std::unique_ptr<engine::KeyOrderScan> scan;
  if (engine::Status status = engine::OpenKeyOrderScan(path, &scan); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("dump", path, status);
  const engine::FileDefinition& definition = scan->definition();
  if (static_cast<size_t>(key) >= definition.keys.size())
    return Fail(kExitUsage, "dump: " + path + " has no key " + std::to_string(key) + " (keys 0 to " +
                                std::to_string(definition.keys.size() - 1) + ")");
  Layout layout;
  if (!raw) {
    if (int exit = TextFields("dump", options, path, definition.record_length, &layout); exit != kExitOk)
      return exit;
  }
  // OUT is opened after the key and the fields are accepted, so a mistake in either does not touch
  // it.
  OutputFile out;
  if (!out.Open(options.words.size() == 2 ? options.words[1] : "-", &error)) return Fail(kExitFailed, "dump: " + error);
  std::string record, line;
  int64_t unwritten = 0;  // records the text form cannot hold faithfully
  const engine::KeyDefinition& order = definition.keys[static_cast<size_t>(key)];
  engine::Status status = scan->First(static_cast<int>(key), &record);
  for (int64_t number = 1; status == ENGINE_STATUS_SUCCESS; ++number) {
    if (raw) {
      out.Write(record);
    } else if (escaped) {
      line = RecordToEscapedLine(layout, record);
      line.push_back('\n');
      out.Write(line);
    } else if (RecordToLine(layout, record, &line, &error)) {
      line.push_back('\n');
      out.Write(line);
    } else {
      // Fail is called for its message alone; its return value is dropped so that the loop
      // continues. `number` also counts skipped records, so it is the place in key order, not the
      // line in the output.
      ++unwritten;
      Fail(kExitFailed, "dump: record " + std::to_string(number) + " (key " + std::to_string(key) + " value " +
                            Hex(engine::KeyValue(order, record)) + ") not written: " + error);
    }
    status = scan->Next(&record);
  }
  // The loop stops on any status but success; only END_OF_FILE means the walk was complete.
  if (status != ENGINE_STATUS_END_OF_FILE) return FailStatus("dump: " + path, status);
  // Close comes before the count is looked at, so a failure to finish the output takes precedence
  // over skipped records.
  if (!out.Close(&error)) return Fail(kExitFailed, "dump: " + error);
  if (unwritten)
    return Fail(kExitFailed, "dump: " + std::to_string(unwritten) +
                                 " records not written; --escaped writes every record losslessly");
  return kExitOk;
}

}  // namespace recman
