// The top of the program: start message, opening the data file, the main
// menu loop and the end of the run. All routines work on `storage`.
#ifndef DEMO_LIFECYCLE_H_
#define DEMO_LIFECYCLE_H_

namespace custmenu {

// The whole run; never returns: it ends the process with ReturnCode.
[[noreturn]] void MainProcedure();

void ShowStartMessage();
// Ends the run when the open fails.
void OpenDataFile();
void MainMenu();
void ShowMainMenu();
// Ends the run when the close and then the stop fail.
void CloseDataFile();

// Ends the process with ReturnCode, the status of the last record call.
[[noreturn]] void EndRun();

}  // namespace custmenu

#endif  // DEMO_LIFECYCLE_H_
