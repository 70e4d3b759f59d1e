// recman create FILE --layout LAYOUT | --record LEN --key OFFSET,LEN[,WORD...][+OFFSET,LEN[,WORD...]...] ...
// recman clone FILE NEW
#include <fstream>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "key_words.h"
#include "layout_file.h"
#include "options.h"

namespace recman {

namespace {

constexpr size_t kMaxLayoutBytes = 1 << 20;  // far beyond any record's fields

// The definition given by --record and --key; an exit status on a mistake.
int DefinitionFromOptions(const Options& options, engine::FileDefinition* definition) {
  const std::string* record = options.Value("--record");
  if (!record) return Fail(kExitUsage, "create: --record LEN is required (or --layout LAYOUT)");
  int64_t number;
  if (!ParseNumber(*record, 1, engine::kMaxRecordLength, &number))
    return Fail(kExitUsage, "create: --record '" + *record + "' is not a length from 1 to " +
                                std::to_string(engine::kMaxRecordLength));
  definition->record_length = static_cast<uint32_t>(number);
  // --key SEGMENT[+SEGMENT...], each segment OFFSET,LEN[,WORD...]
  for (const std::string& key_definition : options.All("--key")) {
    engine::KeyDefinition key;
    // An empty definition or one ending in '+' is refused at once: a false `ok` skips both loops
    // below and leads to the usage message.
    bool ok = !key_definition.empty() && key_definition.back() != '+';
    std::vector<std::string> segments;
    // `0,4+8,2` has 7 characters: the first pass finds '+' at 3 and keeps `0,4`; the second finds
    // none, takes 7 as the end and keeps `8,2`. `start` is then 8, past the size, which ends the
    // loop.
    for (size_t start = 0; ok && start <= key_definition.size();) {
      size_t plus = key_definition.find('+', start);
      if (plus == std::string::npos) plus = key_definition.size();
      segments.push_back(key_definition.substr(start, plus - start));
      start = plus + 1;
    }
    for (size_t i = 0; ok && i < segments.size(); ++i) {
      std::vector<std::string> parts = SplitCommas(segments[i]);
      engine::KeySegment segment;
      int64_t offset, length;
      // The && chain stops at the first part that does not parse, so the break below must come
      // before `offset` and `length` are read. A length of 0 passes here, and the offset is held
      // to the engine's limit, not to this record's length; Create hands the finished definition
      // to NewDefinitionProblem.
      ok = parts.size() >= 2 && ParseNumber(parts[0], 0, engine::kMaxRecordLength, &offset) &&
           ParseNumber(parts[1], 0, engine::kMaxRecordLength, &length);
      for (size_t j = 2; ok && j < parts.size(); ++j) ok = ApplyKeyWord(parts[j], &key, &segment);
      if (!ok) break;
      segment.offset = static_cast<uint32_t>(offset);
      segment.length = static_cast<uint32_t>(length);
      AddSegment(segment, i == 0, &key);
    }
    if (!ok)
      return Fail(kExitUsage, "create: --key '" + key_definition +
                                  "' is not OFFSET,LEN[,dup][,fixed][,desc][,TYPE][+OFFSET,LEN[,desc][,TYPE]...]"
                                  " (each word once; TYPE: bytes, nocase, int, uint, int-be, uint-be, packed, zoned)");
    // The position in `keys` is the key number that dump and get take with --key, so the order in
    // which keys are added matters.
    definition->keys.push_back(key);
  }
  if (definition->keys.empty()) return Fail(kExitUsage, "create: at least one --key is required");
  return kExitOk;
}

// The definition and the text to keep, from the layout file at `source`.
int DefinitionFromLayout(const std::string& source, engine::FileDefinition* definition, std::string* text) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return Fail(kExitUsage, "create: cannot read the layout file " + source);
  std::string read;
  // One byte above the limit is asked for, so that too long can be told from just fitting: 1048576
  // bytes pass, while 1048577 or more fill the buffer and are refused below.
  read.resize(kMaxLayoutBytes + 1);
  in.read(read.data(), static_cast<std::streamsize>(read.size()));
  // A file shorter than the buffer sets eofbit and failbit, which is the normal case; only badbit
  // means a read error.
  if (in.bad()) return Fail(kExitUsage, "create: cannot read the layout file " + source);
  read.resize(static_cast<size_t>(in.gcount()));
  if (read.size() > kMaxLayoutBytes) return Fail(kExitUsage, "create: " + source + ": not a layout file (too long)");
  *text = StoredLayoutText(read);
  LayoutFile file;
  std::string error;
  // What gets parsed is the text to be stored, not the bytes read, so the definition and the kept
  // layout agree.
  if (!ParseLayoutFile(*text, source, &file, &error)) return Fail(kExitUsage, "create: " + error);
  *definition = file.definition;
  return kExitOk;
}

}  // namespace

// Gets one definition from either source, has the engine judge it, and only then creates anything.
// A mistake found before that point returns kExitUsage; a failure of the creation itself returns
// kExitFailed.
int Create(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--layout", "--record", "--key", "--server", "--name"}, {"--allow-plaintext"},
                    &options, &error))
    return Fail(kExitUsage, "create: " + error);
  if (options.words.size() != 1) return Fail(kExitUsage, "create: give one FILE");
  engine::FileDefinition definition;
  std::string layout;
  const std::string* source = options.Value("--layout");
  if (source && (options.Has("--record") || options.Has("--key")))
    return Fail(kExitUsage, "create: give either --layout or --record and --key, not both");
  // With none of the three options given, DefinitionFromOptions runs and reports the missing
  // --record.
  int exit = source ? DefinitionFromLayout(*source, &definition, &layout) : DefinitionFromOptions(options, &definition);
  if (exit != kExitOk) return exit;
  if (std::string problem = engine::NewDefinitionProblem(definition); !problem.empty())
    return Fail(kExitUsage, "create: " + problem);
  const std::string& path = options.words[0];
  const std::string *server = options.Value("--server"), *name = options.Value("--name");
  // The ! turns each pointer into given or not given, so this is true when exactly one of the two
  // is present.
  if (!server != !name) return Fail(kExitUsage, "create: --server and --name go together");
  if (server) {
    // On the server, with a link at `path`.
    if (std::string weak = engine::WeakTlsProblem(*server); !weak.empty() && !options.Has("--allow-plaintext"))
      return Fail(kExitUsage, "create: " + weak);
    if (engine::Status status = engine::CreateServerDataFile(path, *server, *name, definition, layout, &error);
        status != ENGINE_STATUS_SUCCESS)
      return Fail(kExitFailed, "create: " + path + ": " + error + " (status " + std::to_string(status) + ")");
    return kExitOk;
  }
  if (engine::CreateDataFile(path, definition, layout, &error) != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "create: " + path + ": " + error);
  return kExitOk;
}

// Creates NEW from the definition and layout found in FILE; no records are carried over. An error
// on FILE goes through FailOnFile, which can say which file is in the way, while one on NEW is
// told in the engine's own text.
int Clone(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {}, {}, &options, &error)) return Fail(kExitUsage, "clone: " + error);
  if (options.words.size() != 2) return Fail(kExitUsage, "clone: give FILE and NEW");
  const std::string& path = options.words[0];
  const std::string& copy = options.words[1];
  engine::DataFileStats stats;
  if (engine::Status status = engine::ReadDataFileStats(path, &stats); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("clone", path, status);
  if (engine::Status status = engine::CreateDataFile(copy, stats.definition, stats.layout, &error);
      status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "clone: " + copy + ": " + error + " (status " + std::to_string(status) + ")");
  return kExitOk;
}

int LinkCommand(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, 2, {"--server", "--server-of", "--name"}, {"--allow-plaintext"}, &options, &error))
    return Fail(kExitUsage, "link: " + error);
  const std::string *server = options.Value("--server"), *other = options.Value("--server-of"),
                    *name = options.Value("--name");
  // `!server == !other` holds when both or neither are given, so exactly one source of the server
  // text gets through, and --name is needed with either.
  if (options.words.size() != 1 || !server == !other || !name)
    return Fail(kExitUsage, "link: give LINK --server CONNINFO --name NAME, or LINK --server-of OTHER --name NAME");
  const std::string& path = options.words[0];
  std::string server_text;
  if (other) {
    // The other link's server text byte for byte, so that both files share a session.
    if (engine::Status status = engine::ReadLinkServer(*other, &server_text, &error); status != ENGINE_STATUS_SUCCESS)
      return Fail(kExitFailed, "link: " + *other + ": " + error + " (status " + std::to_string(status) + ")");
    // `server_text` is declared outside this block because `server` points to it until
    // WriteLinkFile below. From here on both forms take the same path, so a text read from another
    // link meets the same TLS check.
    server = &server_text;
  }
  if (std::string weak = engine::WeakTlsProblem(*server); !weak.empty() && !options.Has("--allow-plaintext"))
    return Fail(kExitUsage, "link: " + weak);
  if (engine::Status status = engine::WriteLinkFile(path, *server, *name, &error); status != ENGINE_STATUS_SUCCESS)
    return Fail(kExitFailed, "link: " + path + ": " + error + " (status " + std::to_string(status) + ")");
  return kExitOk;
}

}  // namespace recman
