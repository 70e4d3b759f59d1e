// recman get FILE --key N VALUE... [--fields W1,...] [--escaped] | --raw
// One VALUE a segment of the key (key_value.h), or one hex value for all.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "key_value.h"
#include "layout.h"
#include "options.h"
#include "output_file.h"
#include "text_fields.h"

namespace recman {

// Turns the VALUE words into the bytes of one key value, looks that up and writes each match in
// the form the options ask for. The file is opened before the values are parsed, because their
// form depends on the key's segments and the record's fields.
int Get(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--fields", "--key"}, {"--raw", "--escaped"}, &options, &error))
    return Fail(kExitUsage, "get: " + error);
  if (options.words.size() < 2) return Fail(kExitUsage, "get: give FILE, --key N and VALUE...");
  const bool raw = options.Has("--raw");
  if (raw && options.Has("--fields")) return Fail(kExitUsage, "get: give either --fields W1,W2,... or --raw");
  const bool escaped = options.Has("--escaped");
  if (escaped && raw) return Fail(kExitUsage, "get: --escaped goes with text fields, not --raw");
  const std::string* key_text = options.Value("--key");
  if (!key_text) return Fail(kExitUsage, "get: --key N is required: the key whose value VALUE is");
  int64_t key = 0;
  if (!ParseNumber(*key_text, 0, 1000, &key))
    return Fail(kExitUsage, "get: --key '" + *key_text + "' is not a key number");
  const std::string& path = options.words[0];
  const std::vector<std::string> texts(options.words.begin() + 1, options.words.end());
  std::string text = texts[0];  // the value as messages quote it
  for (size_t i = 1; i < texts.size(); ++i) text += " " + texts[i];

  std::unique_ptr<engine::KeyOrderScan> scan;
  if (engine::Status status = engine::OpenKeyOrderScan(path, &scan); status != ENGINE_STATUS_SUCCESS)
    return FailStatus("get: " + path, status);
  const engine::FileDefinition& definition = scan->definition();
  if (static_cast<size_t>(key) >= definition.keys.size())
    return Fail(kExitUsage, "get: " + path + " has no key " + std::to_string(key) + " (keys 0 to " +
                                std::to_string(definition.keys.size() - 1) + ")");
  const engine::KeyDefinition& order = definition.keys[static_cast<size_t>(key)];
  Layout layout;
  if (!raw) {
    if (int exit = TextFields("get", options, path, definition.record_length, &layout); exit != kExitOk)
      return exit;
  }
  std::string value;
  // With --raw no layout was read, so a null `fields` stands for having no fields to interpret the
  // value by.
  const Layout* fields = raw ? nullptr : &layout;
  if (!KeyValueFromTexts(order, fields, texts, &value, &error)) {
    // The prefix adds what about the key made a single VALUE fail: for key 1 with two segments the
    // message runs "get: key 1 has several segments: ERROR". FormOfSegment is asked only about a
    // key with one segment, so looking at segment 0 is enough.
    std::string why = ": ";
    if (texts.size() == 1 && !order.more.empty())
      why = " has several segments: ";
    else if (texts.size() == 1 && FormOfSegment(engine::Segments(order)[0], fields) == KeyValueForm::kHex)
      why = raw ? " with --raw: " : " covers a binary field: ";
    return Fail(kExitUsage, "get: key " + std::to_string(key) + why + error);
  }

  OutputFile out;
  if (!out.Open("-", &error)) return Fail(kExitFailed, "get: " + error);
  std::string record, line;
  int64_t found = 0, unwritten = 0;
  engine::Status status = scan->Equal(static_cast<int>(key), value, &record);
  // `found` goes up after the body, so inside it the current record is found + 1, and records that
  // could not be written count as found too.
  for (; status == ENGINE_STATUS_SUCCESS; ++found) {
    if (raw) {
      out.Write(record);
    } else if (escaped) {
      out.Write(RecordToEscapedLine(layout, record) + "\n");
    } else if (RecordToLine(layout, record, &line, &error)) {
      out.Write(line + "\n");
    } else {
      ++unwritten;
      Fail(kExitFailed, "get: record " + std::to_string(found + 1) + " not written: " + error);
    }
    status = scan->NextEqual(&record);
  }
  // The value came from the command line, so this is a usage error, unlike the engine statuses
  // below. The words A and 12 are quoted as 'A 12'.
  if (status == ENGINE_STATUS_INVALID_KEY_VALUE)
    return Fail(kExitUsage, "get: key " + std::to_string(key) + ": '" + text + "' is not a value of the key's type");
  // Both statuses are a normal end of the search; whether anything matched is decided from `found`
  // further down.
  if (status != ENGINE_STATUS_END_OF_FILE && status != ENGINE_STATUS_KEY_NOT_FOUND)
    return FailStatus("get: " + path, status);
  if (!out.Close(&error)) return Fail(kExitFailed, "get: " + error);
  // If no match could be written, `found` is still above 0, so this message is given and not the
  // one about no record.
  if (unwritten)
    return Fail(kExitFailed, "get: " + std::to_string(unwritten) + " records not written; --escaped writes every record losslessly");
  if (found == 0) return Fail(kExitFailed, "get: " + path + ": no record has '" + text + "' in key " + std::to_string(key));
  return kExitOk;
}

}  // namespace recman
