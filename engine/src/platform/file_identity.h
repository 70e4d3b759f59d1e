// The one name under which SQLite opens a data file, and the check that the
// name stands for a plain disk file at all.
//
// SQLite names a file's companions (`-wal`, `-shm`) after the name it opens
// the file under. Two spellings of one file (a short and a long name, other
// letter case, a symbolic link, a second hard link) would each get companions
// of their own, and two programs would then write the file without seeing
// each other's log. So every open goes through here first: the caller's name
// is read as this system reads names and resolved to the file's canonical
// path, which is what SQLite gets. A device, pipe or folder is refused before
// anything opens it for I/O (a serial port or a FIFO would block).
//
// How a name is read: on Linux it is bytes in the locale's encoding, where
// `\` and `/` both separate folders (UTF-8 never holds 0x5C inside a
// character). On Windows it is text in the ANSI code page (932 on a Japanese
// system): converted to UTF-16 first, so that a double-byte character whose
// second byte is 0x5C is never a separator. One implementation per platform.
// Thread-safe.
#ifndef ENGINE_SRC_FILE_IDENTITY_H_
#define ENGINE_SRC_FILE_IDENTITY_H_

#include <string>

#include "core/status.h"

namespace engine {

// An existing data file: its canonical path in the form SQLite opens (UTF-8
// on Windows). kFileNotFound when nothing has that name; kNotARecordFile for
// a device name, a pipe, a folder or anything else not a regular file;
// kLinkedFile when the file has more than one hard link.
Status ResolveExistingFile(const std::string& name, std::string* path);

// A file about to be made: its folder's canonical path and its own last
// component. kFileNotFound when the folder does not exist; kInvalidOperation
// when a file of that name exists already; kNotARecordFile for a device name
// or a name taken by something that is not a regular file.
Status ResolveNewFile(const std::string& name, std::string* path);

}  // namespace engine

#endif  // ENGINE_SRC_FILE_IDENTITY_H_
