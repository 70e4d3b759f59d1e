// recman: creates, loads, dumps, describes, checks and copies data files.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  recman create FILE --layout LAYOUT          (record, fields and keys; FILE keeps the layout)\n"
    "  recman create FILE --record LEN --key OFFSET,LEN[,WORD...][+OFFSET,LEN[,WORD...]...] [--key ...]\n"
    "      WORD: dup and fixed (the key), desc and a type (the segment): bytes nocase int uint int-be uint-be\n"
    "      packed zoned\n"
    "  recman clone FILE NEW                       (an empty NEW with FILE's definition and layout)\n"
    "  recman load FILE SOURCE [--fields W1,W2,...] [--escaped]   (UTF-8 text, tab-separated, one record a line)\n"
    "  recman load FILE SOURCE --raw                (fixed-length records as bytes)\n"
    "  recman dump FILE [--key N] [--fields W1,W2,...] [--escaped]\n"
    "  recman dump FILE [--key N] --raw\n"
    "  recman stat FILE [--layout-only]\n"
    "  recman check FILE\n"
    "  recman backup FILE COPY\n"
    "  recman restore COPY FILE\n"
    "  recman copy FROM TO                          (every record into an empty file, keys may differ)\n"
    "  recman status N\n"
    "--fields: widths in bytes, xW for a binary field shown as hex (6,x4,10); without it,\n"
    "load and dump take the fields from the layout FILE keeps.\n";

struct Command {
  const char* name;
  int (*run)(int, char**);
};
constexpr Command kCommands[] = {
    {"create", recman::Create}, {"clone", recman::Clone},   {"load", recman::Load},     {"dump", recman::Dump},
    {"stat", recman::Stat},     {"check", recman::Check},   {"backup", recman::Backup},
    {"restore", recman::Restore}, {"copy", recman::Copy},
    {"status", recman::StatusCommand},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? recman::kExitUsage : recman::kExitOk;
  }
  for (const Command& command : kCommands)
    if (!std::strcmp(argv[1], command.name)) return command.run(argc, argv);
  std::fprintf(stderr, "recman: unknown command '%s'\n%s", argv[1], kUsage);
  return recman::kExitUsage;
}
