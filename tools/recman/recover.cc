// recman recover FILE NEW: every record that can still be read from a
// damaged FILE into a new file of the same definition and layout.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "options.h"

namespace recman {

namespace {

constexpr int64_t kRefusalsShown = 10;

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

int Recover(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {}, &options, &error)) return Fail(kExitUsage, "recover: " + error);
  if (options.words.size() != 2) return Fail(kExitUsage, "recover: give FILE and NEW");
  const std::string& path = options.words[0];
  const std::string& copy = options.words[1];

  std::unique_ptr<engine::RecordSalvage> salvage;
  if (engine::Status status = engine::OpenRecordSalvage(path, &salvage); status != ENGINE_STATUS_SUCCESS) {
    FailStatus("recover: " + path, status);
    return Fail(kExitFailed, "recover: " + path + ": its definition cannot be read, so nothing can be saved from it");
  }
  if (engine::Status status = engine::CreateDataFile(copy, salvage->definition(), salvage->layout(), &error);
      status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "recover: " + copy + ": " + error + " (status " + std::to_string(status) + ")");
  std::unique_ptr<engine::BulkLoad> load;
  if (engine::Status status = engine::OpenBulkLoad(copy, &load); status != ENGINE_STATUS_SUCCESS)
    return FailStatus("recover: " + copy, status);
  if (engine::Status status = load->Begin(); status != ENGINE_STATUS_SUCCESS)
    return FailStatus("recover: " + copy, status);

  int64_t saved = 0, refused = 0;
  std::string record;
  engine::Status status;
  while ((status = salvage->Next(&record)) == ENGINE_STATUS_SUCCESS) {
    engine::KeyRefusal refusal;
    engine::Status added = load->Add(record, &refusal);
    if (added == ENGINE_STATUS_SUCCESS) {
      ++saved;
    } else if (added == ENGINE_STATUS_DUPLICATE_KEY) {
      // Damage can leave two records with one unique value: the first stays.
      if (++refused <= kRefusalsShown)
        Fail(kExitFailed, "recover: a record repeats value " + Hex(refusal.value) + " of unique key " +
                              std::to_string(refusal.key) + "; the first one is kept");
    } else {
      load->Rollback();
      return FailStatus("recover: " + copy, added);
    }
  }
  if (status != ENGINE_STATUS_END_OF_FILE) {
    load->Rollback();
    return FailStatus("recover: " + path, status);
  }
  // The numbers the old file's autoinc key gave stay given in the new one.
  if (const int64_t counter = salvage->auto_number_counter(); counter > 0) {
    if (engine::Status raised = load->RaiseNumberCounter(counter); raised != ENGINE_STATUS_SUCCESS) {
      load->Rollback();
      return FailStatus("recover: " + copy, raised);
    }
  }
  if (engine::Status committed = load->Commit(); committed != ENGINE_STATUS_SUCCESS)
    return FailStatus("recover: " + copy + ": commit", committed);
  for (const std::string& problem : salvage->problems()) Fail(kExitFailed, "recover: " + path + ": " + problem);
  const int64_t lost = salvage->unreadable();
  std::string report = "recovered " + path + " into " + copy + ": " + std::to_string(saved) + " records saved, " +
                       std::to_string(lost) + " could not be read";
  if (refused) report += ", " + std::to_string(refused) + " repeated a unique key value";
  std::printf("%s\n", report.c_str());
  return lost || refused ? kExitFailed : kExitOk;
}

}  // namespace recman
