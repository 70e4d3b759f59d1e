// The idle timer: one background thread of the engine that ends the read
// snapshots (read_snapshot.h) no read used for a tick or another commit made
// stale, so an idle or slow program holds none for long. It starts with the first snapshot that can be held
// and stops in EngineStop (Stop) and at process exit.
//
// Windows: inside a DLL, exit handlers run in the DLL's entry routine, after
// the system ended every other thread (process exit): there the timer's
// locks and condition may be held by a thread that is gone, so the timer
// touches none of them and is never joined; it only stops serving. While it
// runs it holds a reference to its module, so a FreeLibrary without
// EngineStop never unloads the code it runs; Stop gives the reference back.
#ifndef ENGINE_SRC_IDLE_READERS_H_
#define ENGINE_SRC_IDLE_READERS_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace engine {

class ReadSnapshot;

class IdleReaders {
 public:
  // Never destroyed: snapshots may leave it after static destructors ran.
  static IdleReaders& Instance();

  void Add(ReadSnapshot* snapshot);
  // Once it returns, the timer never touches `snapshot` again.
  void Remove(ReadSnapshot* snapshot);
  // Ends the thread (it starts again with the next Add).
  void Stop();

 private:
  IdleReaders() = default;
  void Run();
  void StopAtExit();

  std::mutex mutex_;  // guards everything below; held by a tick throughout
  std::condition_variable wake_;
  std::set<ReadSnapshot*> snapshots_;
  std::thread thread_;
  bool stopping_ = false;
  bool exit_hook_ = false;
  std::atomic<bool> abandoned_{false};  // at exit inside a Windows DLL: nothing is touched again
  void* pin_ = nullptr;                  // Windows: the module reference the running thread holds
};

}  // namespace engine

#endif  // ENGINE_SRC_IDLE_READERS_H_
