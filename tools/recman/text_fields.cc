/*
 * Settles the field layout for a command's records and checks it against the file's record length.
 * A field list from the options is parsed directly, and the file's kept text is then not read;
 * otherwise that text is fetched and parsed. Both routes meet at the length check, so a layout is
 * accepted only when its total matches.
 */
#include "text_fields.h"

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "layout_file.h"

namespace recman {

int KeptLayoutText(const char* command, const std::string& path, std::string* text) {
  if (engine::Status status = engine::ReadDataFileLayout(path, text); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile(command, path, status);
  return kExitOk;
}

int TextFields(const char* command, const Options& options, const std::string& path,
               uint32_t record_length, Layout* layout) {
  const std::string name = command;
  std::string error;
  if (const std::string* fields = options.Value("--fields")) {
    if (!ParseLayout(*fields, layout, &error)) return Fail(kExitUsage, name + ": " + error);
  } else {
    std::string text;
    if (int exit = KeptLayoutText(command, path, &text); exit != kExitOk) return exit;
    if (text.empty())
      return Fail(kExitUsage, name + ": give either --fields W1,W2,... or --raw (" + path +
                                  " keeps no layout)");
    LayoutFile file;
    if (!ParseLayoutFile(text, path + " (its layout)", &file, &error)) return Fail(kExitFailed, name + ": " + error);
    *layout = file.layout;
  }
  // A mismatch is a usage error when the user typed the fields, but a failure when they came from
  // the file.
  if (layout->Total() != record_length)
    return Fail(options.Value("--fields") ? kExitUsage : kExitFailed, name + ": the fields add up to " + std::to_string(layout->Total()) +
                                " bytes, the records of " + path + " are " + std::to_string(record_length));
  return kExitOk;
}

}  // namespace recman
