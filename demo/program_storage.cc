#include "demo/program_storage.h"

#include <cstring>

namespace custmenu {

ProgramStorage InitialStorage() {
  ProgramStorage s;
  const ProgramStorage initial_values{};  // the members' own initialisers
  std::memset(static_cast<void*>(&s), ' ', sizeof s);
  s.OpOpen = initial_values.OpOpen;
  s.OpClose = initial_values.OpClose;
  s.OpInsert = initial_values.OpInsert;
  s.OpUpdate = initial_values.OpUpdate;
  s.OpDelete = initial_values.OpDelete;
  s.OpGetEqual = initial_values.OpGetEqual;
  s.OpGetNext = initial_values.OpGetNext;
  s.OpGetPrevious = initial_values.OpGetPrevious;
  s.OpGetGreaterOrEqual = initial_values.OpGetGreaterOrEqual;
  s.OpGetFirst = initial_values.OpGetFirst;
  s.OpGetLast = initial_values.OpGetLast;
  s.OpStop = initial_values.OpStop;
  s.OpenMode = initial_values.OpenMode;
  s.ProgramEndFlag = initial_values.ProgramEndFlag;
  s.ReturnCode = initial_values.ReturnCode;
  return s;
}

ProgramStorage storage = InitialStorage();

}  // namespace custmenu
