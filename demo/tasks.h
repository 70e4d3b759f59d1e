// The four tasks of the main menu. Each call is one pass; a task sets
// TaskEndFlag to "1" to end the loop in which MainMenu calls it.
#ifndef DEMO_TASKS_H_
#define DEMO_TASKS_H_

namespace custmenu {

void AddRecords();     // menu choice 1
void ModifyRecords();  // menu choice 2
void DeleteRecords();  // menu choice 3
void SearchRecords();  // menu choice 4: one whole search, ended by X

}  // namespace custmenu

#endif  // DEMO_TASKS_H_
