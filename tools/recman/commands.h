// The recman commands. Each takes the words after the command name and
// returns the process exit status: 0 done, 1 the file or the data is bad,
// 2 the command line is.
#ifndef TOOLS_RECMAN_COMMANDS_H_
#define TOOLS_RECMAN_COMMANDS_H_

#include <string>

namespace recman {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int Create(int argc, char** argv);
int Clone(int argc, char** argv);
int LinkCommand(int argc, char** argv);
int Load(int argc, char** argv);
int Dump(int argc, char** argv);
int Get(int argc, char** argv);
int Stat(int argc, char** argv);
int Check(int argc, char** argv);
int Recover(int argc, char** argv);
int Backup(int argc, char** argv);
int Copy(int argc, char** argv);
int Restore(int argc, char** argv);
int Upgrade(int argc, char** argv);
int Who(int argc, char** argv);
int StatusCommand(int argc, char** argv);

// Prints "recman: <message>" to standard error and returns `exit_status`.
int Fail(int exit_status, const std::string& message);
// The same for an engine status, with its message.
int FailStatus(const std::string& what, unsigned status);

// The same for a status met on data file `path`; for PERMISSION_DENIED it
// also says which file is in the way, whose it is and how to fix it.
int FailOnFile(const std::string& command, const std::string& path, unsigned status);

// Standard output takes bytes as they are (no line-end translation).
void UseBinaryOutput();
// Standard input gives bytes as they are.
void UseBinaryInput();

}  // namespace recman

#endif  // TOOLS_RECMAN_COMMANDS_H_
