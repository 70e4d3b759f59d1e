// recman load FILE SOURCE [--fields W1,...] [--escaped] | --raw, and [--commit-every N] [--reject FILE] [--quiet]
// By default every record goes in one transaction: one bad line and nothing
// is loaded. --commit-every N commits each N records, so that the programs
// sharing the file wait for one batch at most; --reject FILE sets the bad
// lines aside there and loads the rest.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "input_file.h"
#include "key_value.h"
#include "layout.h"
#include "load_progress.h"
#include "options.h"
#include "output_file.h"
#include "terminal.h"
#include "text_fields.h"

namespace recman {

namespace {

// Also the count at which a load in one transaction without --reject gives up.
constexpr int64_t kBadLinesShown = 10;
constexpr int64_t kMaxBatch = 1000000000;

struct LoadSettings {
  bool raw = false;
  bool escaped = false;    // the text form dump --escaped writes
  Layout layout;           // the fields, unless raw
  int64_t commit_every = 0;  // 0: one transaction
  // Null without --reject. Not owned: it points to a local of Load, which outlives the Loader.
  OutputFile* reject = nullptr;
};

// Carries one load from the first Begin to the closing report. Bad and CommitBatch return -1 to go
// on or an exit code, which Run returns at once. The members are mostly references, so the caller
// keeps those objects alive until Run is done.
class Loader {
 public:
  Loader(engine::BulkLoad& load, const LoadSettings& settings, InputFile& in, const std::string& path,
         LoadProgress& progress)
      : load_(load), settings_(settings), in_(in), path_(path), progress_(progress) {}

  int Run() {
    if (engine::Status status = load_.Begin(); status != ENGINE_STATUS_SUCCESS)
      return FailOnFile("load", path_, status);
    std::string unit, record, error;
    const char* what = settings_.raw ? "record " : "line ";
    // `number` counts units read, good or bad, so the positions in messages and the place to
    // resume from match the source and not the count of records stored.
    for (int64_t number = 1; Read(number, &unit); ++number) {
      const std::string where = what + std::to_string(number);
      std::string problem;
      if (!ToRecord(number, unit, &record, &problem)) {
        if (int exit = Bad(where, problem, unit, number); exit >= 0) return exit;
        continue;
      }
      engine::KeyRefusal refusal;
      engine::Status status = load_.Add(record, &refusal);
      if (status == ENGINE_STATUS_SUCCESS) {
        ++batch_;
        if (settings_.commit_every && batch_ == settings_.commit_every) {
          if (int exit = CommitBatch(number); exit >= 0) return exit;
        }
        progress_.Update(in_.taken(), committed_ + batch_);
        continue;
      }
      // Just these two statuses blame the record itself. Another one ends the load even with
      // --reject, since setting the line aside would not cure it.
      if (status != ENGINE_STATUS_DUPLICATE_KEY && status != ENGINE_STATUS_INVALID_KEY_VALUE) {
        load_.Rollback();
        progress_.Clear();
        // A value another program's transaction holds: who has the file open.
        if (status == ENGINE_STATUS_RECORD_LOCKED) FailOnFile("load: " + in_.name() + ": " + where, path_, status);
        else FailStatus(in_.name() + ": " + where, status);
        return Stopped(number);
      }
      if (int exit = Bad(where, Refused(status, refusal), unit, number); exit >= 0) return exit;
    }
    // Read returns false at the end of the source and on a read error alike. Without this test a
    // source cut short by an error would be committed as if complete.
    if (in_.failed()) {
      load_.Rollback();
      progress_.Clear();
      Fail(kExitFailed, "cannot read " + in_.name() + ": " + in_.reason());
      return Stopped(-1);
    }
    progress_.Clear();
    // A batched load without --reject has already returned from Bad, so this is the single
    // transaction with 1 to 9 bad lines. They were collected to show them together, and the good
    // records go back out.
    if (bad_ && !settings_.reject) {
      load_.Rollback();
      return Fail(kExitFailed, in_.name() + ": " + Count(bad_, "bad line") + "; nothing loaded");
    }
    // Commits the last, partly filled batch, or the whole load without --commit-every. When the
    // records came out at an exact multiple of the batch, the transaction CommitBatch opened is
    // empty here.
    if (engine::Status status = load_.Commit(); status != ENGINE_STATUS_SUCCESS) {
      FailStatus("load: " + path_ + ": commit", status);
      return status == ENGINE_STATUS_OUTCOME_UNKNOWN ? InDoubt() : Stopped(-1);
    }
    committed_ += batch_;
    std::string report = "loaded " + std::to_string(committed_) + " records into " + path_;
    if (settings_.reject) {
      std::string error;
      // The records are already committed by now, so a failed close changes the exit code and the
      // message but takes nothing back out.
      if (!settings_.reject->Close(&error)) return Fail(kExitFailed, "load: " + error);
      if (bad_) report += "; " + Count(bad_, "bad line") + " written to " + settings_.reject->name();
    }
    std::printf("%s\n", report.c_str());
    // Rejected lines make the exit a failure even though the other records are stored, so a script
    // can tell that some were set aside.
    return bad_ ? kExitFailed : kExitOk;
  }

 private:
  bool Read(int64_t, std::string* unit) {
    if (!settings_.raw) return in_.ReadLine(unit);
    const uint32_t length = load_.definition().record_length;
    unit->resize(length);
    // Cut to the bytes that came, so a short tail still counts as a unit and ToRecord refuses it.
    // With 80-byte records and a 200-byte source the units are 80, 80 and 40 bytes, and the third
    // is a bad record.
    unit->resize(in_.Read(unit->data(), length));
    return !unit->empty() && !in_.failed();
  }

  // `unit` is a view, so trimming it here leaves the caller's string whole, and Bad writes the
  // line to the reject file with its carriage return or byte-order mark still on it.
  bool ToRecord(int64_t number, std::string_view unit, std::string* record, std::string* problem) {
    if (settings_.raw) {
      if (unit.size() == load_.definition().record_length) {
        *record = unit;
        return true;
      }
      *problem = "only " + std::to_string(unit.size()) + " bytes left, records are " +
                 std::to_string(load_.definition().record_length);
      return false;
    }
    if (!unit.empty() && unit.back() == '\r') unit.remove_suffix(1);
    // A byte-order mark can stand just at the start of the source; on a later line the same three
    // bytes are data.
    if (number == 1 && unit.substr(0, 3) == "\xEF\xBB\xBF") unit.remove_prefix(3);
    return settings_.escaped ? EscapedLineToRecord(settings_.layout, unit, record, problem)
                             : LineToRecord(settings_.layout, unit, record, problem);
  }

  std::string Refused(engine::Status status, const engine::KeyRefusal& refusal) const {
    const auto& keys = load_.definition().keys;
    // A key number outside the list means the refusal names no key, so the message stays general.
    // The negative test must come before the cast to an unsigned type.
    if (refusal.key < 0 || static_cast<size_t>(refusal.key) >= keys.size())
      return status == ENGINE_STATUS_DUPLICATE_KEY ? "a value repeated in a unique key"
                                                   : "a value not valid for its key's type";
    const engine::KeyDefinition& key = keys[static_cast<size_t>(refusal.key)];
    // Here the record's own value is not at fault: the counter has no number left that fits the
    // key's length.
    if (status == ENGINE_STATUS_INVALID_KEY_VALUE && key.type == engine::KeyType::kAutoIncrement)
      return "the counter of key " + std::to_string(refusal.key) + " has run out: no number of " +
             std::to_string(key.length) + " bytes is left to give";
    // In raw mode no fields were parsed and the layout is empty, so null is passed in its place.
    const std::string value = KeyValueForMessage(key, settings_.raw ? nullptr : &settings_.layout, refusal.value);
    if (status == ENGINE_STATUS_DUPLICATE_KEY)
      return "a value already present in unique key " + std::to_string(refusal.key) + ": " + value;
    return "a value not valid for the type of key " + std::to_string(refusal.key) + ": " + value;
  }

  // A line that cannot go in: shown (the first few), set aside with
  // --reject, else the end of a batched load. -1 to go on, else the exit.
  int Bad(const std::string& where, const std::string& problem, const std::string& unit, int64_t number) {
    ++bad_;
    progress_.Clear();
    // Past the tenth, bad lines are still counted and, with --reject, still written out, but no
    // longer shown one by one.
    if (bad_ <= kBadLinesShown) Fail(kExitFailed, in_.name() + ": " + where + ": " + problem);
    if (settings_.reject) {
      settings_.reject->Write(unit);
      // Raw records go back to back, as in a raw source; a text line gets a line feed to part it
      // from the next.
      if (!settings_.raw) settings_.reject->Write("\n");
      return -1;
    }
    // In a batched load without --reject the first bad line ends it. The open batch is rolled back
    // while the batches committed before stay in the file.
    if (settings_.commit_every) {
      load_.Rollback();
      return Stopped(number);
    }
    if (bad_ == kBadLinesShown) {
      load_.Rollback();
      return Fail(kExitFailed, in_.name() + ": stopped at the " + std::to_string(kBadLinesShown) +
                                   "th bad line, " + where + "; nothing loaded");
    }
    // A single transaction goes on reading to find further bad lines, although nothing will be
    // committed any more.
    return -1;
  }

  int CommitBatch(int64_t number) {
    if (engine::Status status = load_.Commit(); status != ENGINE_STATUS_SUCCESS) {
      progress_.Clear();
      FailStatus("load: " + path_ + ": commit", status);
      return status == ENGINE_STATUS_OUTCOME_UNKNOWN ? InDoubt() : Stopped(number);
    }
    committed_ += batch_;
    batch_ = 0;
    committed_through_ = number;
    // The next batch needs its own transaction before another Add, even if no record follows. When
    // Begin fails, unit `number` is already stored, so the stop is reported at the one after it.
    if (engine::Status status = load_.Begin(); status != ENGINE_STATUS_SUCCESS) {
      progress_.Clear();
      FailStatus("load: " + path_, status);
      return Stopped(number + 1);
    }
    return -1;
  }

  // The load ended early at unit `number` (-1: at the end): what is in the
  // file, and where to go on from.
  int Stopped(int64_t number) {
    const char* what = settings_.raw ? "record " : "line ";
    // Without batches there was no earlier commit, so there is no place to resume from.
    if (!settings_.commit_every) return Fail(kExitFailed, in_.name() + ": nothing loaded");
    std::string message = in_.name() + ": ";
    if (number > 0) message += "stopped at " + std::string(what) + std::to_string(number) + "; ";
    message += std::to_string(committed_) + " records committed";
    // Before the first commit there is no range to give, and the resume point below comes out as
    // 1.
    if (committed_through_ > 0)
      message += std::string(" (") + (settings_.raw ? "records" : "lines") + " 1 to " + std::to_string(committed_through_) + ")";
    message += ", nothing after them; resume from " + std::string(what) + std::to_string(committed_through_ + 1);
    return Fail(kExitFailed, message);
  }

  // The last batch's commit was sent and its outcome is unknown (96): it
  // may be stored in full. Resuming blindly could store it twice.
  int InDoubt() {
    // Also reached from a single transaction: committed_through_ is then 0, so the batch in doubt
    // is the whole load from unit 1.
    const char* what = settings_.raw ? "record " : "line ";
    const int64_t first = committed_through_ + 1;
    std::string message = in_.name() + ": the commit of the batch from " + std::string(what) +
                          std::to_string(first) + " is in doubt: it may or may not be stored; " +
                          std::to_string(committed_) + " records committed before it";
    message += "; look for the record of " + std::string(what) + std::to_string(first) +
               " in the file (recman dump, or a read by its key) before you resume from " + std::string(what) +
               std::to_string(first) + " or after that batch";
    return Fail(kExitFailed, message);
  }

  static std::string Count(int64_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  }

  engine::BulkLoad& load_;
  const LoadSettings& settings_;
  InputFile& in_;
  const std::string& path_;
  LoadProgress& progress_;
  int64_t batch_ = 0;              // records added since the last commit
  int64_t committed_ = 0;          // records in committed batches
  int64_t committed_through_ = 0;  // the last unit of the last committed batch
  // Counts refused units over the whole load; a commit does not reset it.
  int64_t bad_ = 0;
};

}  // namespace

// Option mistakes are reported before a file is opened. The data file comes next because its
// record length is needed to settle the fields, then the source, and the reject file last, so that
// a failure in an earlier step leaves it unopened.
int Load(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--fields", "--commit-every", "--reject"}, {"--raw", "--escaped", "--quiet"}, &options,
                    &error))
    return Fail(kExitUsage, "load: " + error);
  if (options.words.size() != 2) return Fail(kExitUsage, "load: give FILE and SOURCE");
  LoadSettings settings;
  settings.raw = options.Has("--raw");
  if (settings.raw && options.Has("--fields")) return Fail(kExitUsage, "load: give either --fields W1,W2,... or --raw");
  settings.escaped = options.Has("--escaped");
  if (settings.escaped && settings.raw) return Fail(kExitUsage, "load: --escaped goes with text fields, not --raw");
  // Without the option commit_every keeps its 0, which means one transaction; an explicit 0 is
  // refused, as the range starts at 1.
  if (const std::string* every = options.Value("--commit-every");
      every && !ParseNumber(*every, 1, kMaxBatch, &settings.commit_every))
    return Fail(kExitUsage, "load: --commit-every '" + *every + "' is not a number of records from 1 to " +
                                std::to_string(kMaxBatch));
  const std::string& path = options.words[0];
  const std::string& source = options.words[1];

  std::unique_ptr<engine::BulkLoad> load;
  if (engine::Status status = engine::OpenBulkLoad(path, &load); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("load", path, status);
  // A raw record is taken as it is and needs no fields.
  if (!settings.raw) {
    if (int exit = TextFields("load", options, path, load->definition().record_length, &settings.layout);
        exit != kExitOk)
      return exit;
  }
  InputFile in;
  if (!in.Open(source, &error)) return Fail(kExitFailed, "load: " + error);
  OutputFile reject;
  if (const std::string* name = options.Value("--reject")) {
    if (!reject.Open(*name, &error)) return Fail(kExitFailed, "load: --reject: " + error);
    settings.reject = &reject;
  }
  // Progress is drawn just when standard error is a terminal, so a redirected log holds messages
  // alone.
  LoadProgress progress(!options.Has("--quiet") && StandardErrorIsTerminal(), in.name(), in.size());
  return Loader(*load, settings, in, path, progress).Run();
}

}  // namespace recman
