// What `recman --help` and `recman COMMAND --help` print.
#ifndef TOOLS_RECMAN_COMMAND_HELP_H_
#define TOOLS_RECMAN_COMMAND_HELP_H_

#include <string>
#include <vector>

namespace recman {

struct CommandHelp {
  const char* name;
  const char* summary;  // one line, for the list of commands
  const char* text;     // usage, what it does, its options, an example
};

// The help of `name`, or nullptr.
const CommandHelp* FindCommandHelp(const std::string& name);

// The whole of `recman --help`: the commands and what they share.
std::string OverallHelp(const char* version);

}  // namespace recman

#endif  // TOOLS_RECMAN_COMMAND_HELP_H_
