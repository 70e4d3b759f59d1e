// A file-system layer for tests that stands in for a power cut: a SQLite VFS
// over the default one, made the default, through which every file SQLite
// opens goes (data files, their -wal, the commit journal; the -shm's shared
// memory passes straight through, as no power cut keeps it anyway).
//
// Writes are held in memory per file name, seen by every open of that name
// in this process (as the system's cache would show them), and reach the
// file only when the file is synced; a truncation waits the same way. A
// file made since its first sync has no durable folder entry. A sync
// writes what is held to the file without the real disk's sync: only a
// cut of this layer is simulated.
//
// Each write and each sync counts as one event. At event `cut_at` (from 1)
// the power goes: every file made and never synced is removed, and the
// process is killed (SIGKILL) before that write or sync happens; all that
// was not synced is lost with it.
#ifndef TESTS_ENGINE_POWER_CUT_VFS_H_
#define TESTS_ENGINE_POWER_CUT_VFS_H_

namespace engine_test {

// Registers the layer as the default VFS; call before the first open.
// False when SQLite refused it.
bool InstallPowerCutVfs(long cut_at);

}  // namespace engine_test

#endif  // TESTS_ENGINE_POWER_CUT_VFS_H_
