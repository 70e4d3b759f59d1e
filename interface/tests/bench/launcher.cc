// bin/reclink_bench.exe: runs interface-bench\reclink_bench.exe with the same
// arguments. The benchmark lives there beside a null engine under the
// engine's file name; from bin\ it would load the real engine.
#include <process.h>
#include <windows.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, length);
  path.erase(path.find_last_of("\\/"));  // ...\bin
  path.erase(path.find_last_of("\\/") + 1);
  path += "interface-bench\\reclink_bench.exe";

  std::vector<const char*> args{path.c_str()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  const intptr_t status = _spawnv(_P_WAIT, path.c_str(), args.data());
  return status < 0 ? 1 : static_cast<int>(status);
}
