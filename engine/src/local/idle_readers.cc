#include "local/idle_readers.h"

#include <chrono>
#include <cstdlib>

#include "local/read_snapshot.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace engine {

namespace {
// A snapshot unused for one to two ticks ends, and a stale one within a
// tick: while it lasts another connection's checkpoint cannot start the log
// over, which a busy writer fills by megabytes a second.
constexpr std::chrono::milliseconds kTick{20};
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
#ifdef _WIN32
  HMODULE module = nullptr;
  if (!pin_ && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCWSTR>(&IdleReaders::Instance), &module))
    pin_ = module;
#endif
  thread_ = std::thread([this] { Run(); });
}

void IdleReaders::Remove(ReadSnapshot* snapshot) {
  if (abandoned_.load()) return;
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
#ifdef _WIN32
  void* pin = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) std::swap(pin, pin_);
  }
  if (pin) FreeLibrary(static_cast<HMODULE>(pin));  // the caller's own reference keeps the module
#endif
}

void IdleReaders::StopAtExit() {
#ifdef _WIN32
  HMODULE own = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&IdleReaders::Instance), &own);
  if (own != GetModuleHandleW(nullptr)) {
    // Inside a DLL's entry routine, the thread already ended by the system.
    abandoned_.store(true);
    return;
  }
#endif
  Stop();
}

}  // namespace engine
