// recman copy FROM TO: every record of FROM into the empty file TO.
#include <cstdio>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "options.h"

namespace recman {

// The names are only counted here; the engine is given both and does the whole copy in one call,
// so there is no record loop.
int Copy(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {}, &options, &error)) return Fail(kExitUsage, "copy: " + error);
  if (options.words.size() != 2) return Fail(kExitUsage, "copy: give FROM and TO");
  int64_t copied = 0;
  engine::KeyRefusal refusal;
  engine::Status status = engine::CopyRecords(options.words[0], options.words[1], &copied, &refusal, &error);
  if (status == ENGINE_STATUS_SUCCESS) {
    std::printf("%lld records copied\n", static_cast<long long>(copied));
    return kExitOk;
  }
  std::string why = error;
  // Key numbers start at 0, so a refusal that names a key has a number >= 0. With refusal.key 1
  // the message runs "copy: ERROR: a value already present in unique key 1; nothing copied (status
  // N)".
  if (status == ENGINE_STATUS_DUPLICATE_KEY && refusal.key >= 0)
    why += ": a value already present in unique key " + std::to_string(refusal.key);
  if (status == ENGINE_STATUS_INVALID_KEY_VALUE && refusal.key >= 0)
    why += ": a value not valid for the type of key " + std::to_string(refusal.key);
  return Fail(kExitFailed, "copy: " + why + "; nothing copied (status " + std::to_string(status) + ")");
}

}  // namespace recman
