// recman recover FILE NEW: every record that can still be read from a
// damaged FILE into a new file of the same definition and layout.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "options.h"

namespace recman {

namespace {

// The closing report still gives the full totals, however many messages this cap holds back.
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

// NEW and its companions, after a failure: never an empty or half-made NEW.
void RemoveNew(const std::string& copy) {
  // Passed so that remove reports through it instead of throwing; a companion that was not there
  // is no concern.
  std::error_code error;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(copy + suffix, error);
}

}  // namespace

// Copies in one pass: open the salvage, create NEW with the definition found there, add the
// records inside one bulk load, commit. Once NEW has been created, each way out before a
// successful commit removes it again. NEW.rejected is left where it is.
int Recover(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {}, &options, &error)) return Fail(kExitUsage, "recover: " + error);
  if (options.words.size() != 2) return Fail(kExitUsage, "recover: give FILE and NEW");
  const std::string& path = options.words[0];
  const std::string& copy = options.words[1];
  const std::string rejected_path = copy + ".rejected";

  std::unique_ptr<engine::RecordSalvage> salvage;
  std::string why;
  if (engine::Status status = engine::OpenRecordSalvage(path, &salvage, &why); status != ENGINE_STATUS_SUCCESS) {
    FailStatus("recover: " + path, status);
    if (why.empty()) why = "its definition cannot be read from its pages";
    return Fail(kExitFailed, "recover: " + path + ": " + why + ", so nothing can be saved from it");
  }
  // A failure here leaves NEW alone, as whatever lies at that path may not be this run's own.
  if (engine::Status status = engine::CreateDataFile(copy, salvage->definition(), salvage->layout(), &error);
      status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "recover: " + copy + ": " + error + " (status " + std::to_string(status) + ")");
  std::unique_ptr<engine::BulkLoad> load;
  engine::Status opened = engine::OpenBulkLoad(copy, &load);
  if (opened == ENGINE_STATUS_SUCCESS) opened = load->Begin();
  if (opened != ENGINE_STATUS_SUCCESS) {
    // Dropped before the files are deleted, as the load works on them.
    load.reset();
    RemoveNew(copy);
    return FailStatus("recover: " + copy, opened);
  }

  int64_t saved = 0, refused = 0, rejected = 0;
  std::ofstream rejects;  // NEW.rejected: raw records back to back, made at the first one
  std::string record;
  engine::Status status;
  // The order matters: undo the records, let go of the load, then delete its files. load is null
  // afterwards, so each caller returns at once.
  auto fail = [&](const std::string& what, engine::Status failed) {
    load->Rollback();
    load.reset();
    RemoveNew(copy);
    return FailStatus("recover: " + what, failed);
  };
  // The first record set aside empties a NEW.rejected left from an earlier run. A failed open
  // comes out as false too, through the stream's state.
  auto set_aside = [&]() {
    if (!rejects.is_open()) rejects.open(rejected_path, std::ios::binary | std::ios::trunc);
    rejects.write(record.data(), static_cast<std::streamsize>(record.size()));
    return static_cast<bool>(rejects);
  };
  int64_t doubtful = 0;
  while ((status = salvage->Next(&record)) == ENGINE_STATUS_SUCCESS) {
    // Tested before Add, so a doubtful record cannot take a unique value from a sound one that
    // comes later.
    if (salvage->doubtful()) {
      // From a page whose checksum fails: it may have changed; kept aside.
      if (!set_aside()) return fail(rejected_path + ": cannot write", ENGINE_STATUS_IO_ERROR);
      ++rejected;
      ++doubtful;
      continue;
    }
    engine::KeyRefusal refusal;
    engine::Status added = load->Add(record, &refusal);
    if (added == ENGINE_STATUS_SUCCESS) {
      ++saved;
    } else if (added == ENGINE_STATUS_DUPLICATE_KEY) {
      // Damage can leave two records with one unique value: the first stays.
      if (++refused <= kRefusalsShown)
        Fail(kExitFailed, "recover: a record repeats value " + Hex(refusal.value) + " of unique key " +
                              std::to_string(refusal.key) + "; the first one is kept");
    } else if (added == ENGINE_STATUS_INVALID_KEY_VALUE) {
      // A value its key's type cannot hold: kept aside, as `load --raw` reads it.
      if (!set_aside()) return fail(rejected_path + ": cannot write", ENGINE_STATUS_IO_ERROR);
      if (++rejected <= kRefusalsShown)
        Fail(kExitFailed, "recover: a record holds a value not valid for the type of key " +
                              std::to_string(refusal.key) + "; it goes to " + rejected_path);
    } else {
      return fail(copy, added);
    }
  }
  // Any status but success ends the loop, and just the end of file means that the salvage went
  // through to its end.
  if (status != ENGINE_STATUS_END_OF_FILE) return fail(path, status);
  if (doubtful)
    Fail(kExitFailed, "recover: " + std::to_string(doubtful) +
                          " records lay on pages whose checksums fail: they may have changed, and go to " +
                          rejected_path + " instead");
  if (rejects.is_open()) {
    // Buffered bytes may be written out at this point, so a full disk can show up here first. It
    // is done ahead of the commit so that NEW is not kept when rejected records are lost.
    rejects.close();
    if (!rejects) return fail(rejected_path + ": cannot write", ENGINE_STATUS_IO_ERROR);
  }
  // Counts what Add accepted: a file whose records were all doubtful ends here too, with those
  // records in NEW.rejected.
  if (saved == 0) {
    load->Rollback();
    load.reset();
    RemoveNew(copy);
    for (const std::string& problem : salvage->problems()) Fail(kExitFailed, "recover: " + path + ": " + problem);
    return Fail(kExitFailed, "recover: " + path + ": no record could be saved; " + copy + " is not made");
  }
  // The numbers the old file's autoinc key gave stay given in the new one.
  if (const int64_t counter = salvage->auto_number_counter(); counter > 0) {
    // Raised before the commit, so a failure here can still undo the records.
    if (engine::Status raised = load->RaiseNumberCounter(counter); raised != ENGINE_STATUS_SUCCESS) {
      load->Rollback();
      load.reset();
      RemoveNew(copy);
      return FailStatus("recover: " + copy, raised);
    }
  }
  if (engine::Status committed = load->Commit(); committed != ENGINE_STATUS_SUCCESS) {
    load.reset();
    RemoveNew(copy);
    return FailStatus("recover: " + copy + ": commit", committed);
  }
  // NEW is committed by now and stays, whatever exit status follows.
  for (const std::string& problem : salvage->problems()) Fail(kExitFailed, "recover: " + path + ": " + problem);
  const int64_t lost = salvage->unreadable();
  const bool counted = salvage->losses_counted();
  std::string report = "recovered " + path + " into " + copy + ": " + std::to_string(saved) + " records saved, " +
                       (counted ? "" : "at least ") + std::to_string(lost) + " lost";
  if (const int parts = salvage->pending_parts_applied())
    report += ", " + std::to_string(parts) + " committed transaction part" + (parts == 1 ? "" : "s") +
              " put in from its journal";
  if (rejected) report += ", " + std::to_string(rejected) + " rejected into " + rejected_path;
  if (refused) report += ", " + std::to_string(refused) + " repeated a unique key value";
  std::printf("%s\n", report.c_str());
  // Any gap counts as failure even though NEW is there: 990 records saved and 1 repeated key give
  // kExitFailed, and so does a loss that could not be counted in full.
  return lost || !counted || refused || rejected ? kExitFailed : kExitOk;
}

}  // namespace recman
