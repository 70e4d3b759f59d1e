#include "idle_readers.h"

#include <chrono>
#include <cstdlib>

#include "read_snapshot.h"

namespace engine {

namespace {
// A snapshot unused for one to two ticks ends.
constexpr std::chrono::milliseconds kTick{100};
}  // namespace

IdleReaders& IdleReaders::Instance() {
  static IdleReaders* const instance = new IdleReaders;
  return *instance;
}

void IdleReaders::Add(ReadSnapshot* snapshot) {
  std::lock_guard lock(mutex_);
  snapshots_.insert(snapshot);
  if (thread_.joinable()) return;
  if (!exit_hook_) {
    exit_hook_ = true;
    std::atexit([] { Instance().StopAtExit(); });
  }
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void IdleReaders::Remove(ReadSnapshot* snapshot) {
  std::lock_guard lock(mutex_);
  snapshots_.erase(snapshot);
}

void IdleReaders::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kTick, [this] { return stopping_; });
    if (stopping_) break;
    for (ReadSnapshot* snapshot : snapshots_) snapshot->EndIfIdle();
  }
}

void IdleReaders::Stop() {
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ending = std::move(thread_);
  }
  wake_.notify_all();
  if (ending.joinable()) ending.join();
}

void IdleReaders::StopAtExit() {
#ifdef _WIN32
  // In a DLL this runs inside its entry routine, where joining a thread
  // waits for ever; at process exit Windows has ended the thread already.
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ending = std::move(thread_);
  }
  wake_.notify_all();
  if (ending.joinable()) ending.detach();
#else
  Stop();
#endif
}

}  // namespace engine
