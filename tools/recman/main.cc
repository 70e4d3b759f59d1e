// recman: creates, loads, dumps, describes, checks, recovers and copies data files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_help.h"
#include "commands.h"
#include "suggest.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
};
// Both the dispatch and the spelling suggestions below read this table, and names are matched in
// full. A command added here also needs a text that FindCommandHelp can find, or its --help ends
// in kExitFailed.
constexpr Command kCommands[] = {
    {"create", recman::Create}, {"clone", recman::Clone},   {"link", recman::LinkCommand}, {"load", recman::Load},
    {"dump", recman::Dump},     {"get", recman::Get},       {"stat", recman::Stat},
    {"check", recman::Check},   {"recover", recman::Recover}, {"backup", recman::Backup},
    {"restore", recman::Restore}, {"copy", recman::Copy},   {"upgrade", recman::Upgrade},
    {"who", recman::Who},
    {"status", recman::StatusCommand},
};

bool IsHelp(const char* word) { return !std::strcmp(word, "--help") || !std::strcmp(word, "-h"); }

int ShowHelp(const char* name) {
  const recman::CommandHelp* help = recman::FindCommandHelp(name);
  if (!help) return recman::Fail(recman::kExitFailed, std::string("no help for ") + name);
  std::fputs(help->text, stdout);
  return recman::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    // Help nobody asked for goes to standard error with the usage status; the same text on request
    // goes to standard output with kExitOk.
    std::fputs(recman::OverallHelp(RECMAN_VERSION).c_str(), stderr);
    return recman::kExitUsage;
  }
  const std::string first = argv[1];
  if (IsHelp(argv[1])) {
    std::fputs(recman::OverallHelp(RECMAN_VERSION).c_str(), stdout);
    return recman::kExitOk;
  }
  if (first == "--version") {
    std::printf("recman %s\n", RECMAN_VERSION);
    return recman::kExitOk;
  }
  if (first == "help" && argc == 3) {
    for (const Command& command : kCommands)
      if (!std::strcmp(argv[2], command.name)) return ShowHelp(command.name);
  }
  for (const Command& command : kCommands) {
    if (first != command.name) continue;
    // Looked for among all the command's words before it runs, so recman recover a b --help prints
    // the help and touches neither file. A --help meant as an option's value counts too.
    for (int i = 2; i < argc; ++i)
      if (IsHelp(argv[i])) return ShowHelp(command.name);
    // The command gets argv whole, with its own name at index 1, so its words start at 2.
    return command.run(argc, argv);
  }
  std::vector<std::string> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  names.push_back("--help");
  names.push_back("--version");
  // One leading dash is enough here: -x is reported as an unknown option, lod as an unknown
  // command.
  const std::string what = first.rfind("-", 0) == 0 ? "option" : "command";
  return recman::Fail(recman::kExitUsage, "unknown " + what + " '" + first + "'" +
                                              recman::DidYouMean(first, names) +
                                              "; recman --help lists the commands");
}
