/*
** reclink.h: the call interface library's six exports, for C and C++ callers.
**
** The library lets a program call the record manager the way COBOL programs
** call outside routines: every argument is an address, the operation code and
** the key number are read from the caller's own two-byte items, and the
** outcome is written into the caller's two-byte status item. It is one source
** built three times, and this header declares what all three export:
**
**   RECLINK64.dll     x86-64 Windows, the platform's only 64-bit convention
**   RECLINK32.dll     i386 Windows, the C convention (cdecl: the caller
**                     removes the arguments); names undecorated
**   libRECLINK64.so   x86-64 Linux, the system's C convention
**
** Names. The exports are exactly _BTRV, _BTRVID, _BTRVINIT, _BTRVSTOP, _INT2X
** and _X2INT: a leading underscore, upper case, no decoration. A 32-bit
** Windows C compiler adds one more underscore to every C name and, for a
** stdcall function, "@" and the argument bytes; the declarations below are
** cdecl whatever the caller's default convention is, so a C call of _BTRV
** binds to the import library's __BTRV and from there to the DLL's export
** _BTRV. The Windows libraries export these ordinals:
**
**                _BTRV  _BTRVID  _BTRVINIT  _BTRVSTOP  _INT2X  _X2INT
**   RECLINK64      1       2         3          4         5       6
**   RECLINK32      1       6         2          3         4       5
**
** Items. Every argument is the address of one of the caller's items, in the
** machine's own byte order. The library reads the operation code and the key
** number once before the engine call and writes the status item once after
** it; the position block, data buffer, data length and key buffer reach the
** engine as the very addresses given, and the library never reads or writes
** through them. Each address must point to an item at least this wide:
**
**   operation code    2 bytes, unsigned
**   status item       2 bytes, unsigned; written by every _BTRV and _BTRVID
**   position block    128 bytes, one per open file, opaque to the caller
**   data buffer       as long as the data length says
**   data length       4 bytes, unsigned; the engine writes back what it returns
**   key buffer        255 bytes: the engine is always told 255
**   key number        2 bytes, signed. RECLINK64 and libRECLINK64.so hand the
**                     engine only the item's first (low-order) byte, RECLINK32
**                     the whole item: keep key numbers in -128..127
**   client identifier 16 bytes (_BTRVID only)
**
** The operation codes, open modes and status codes are the engine's, named in
** its engine/client_api.h (ENGINE_OP_*, ENGINE_OPEN_*, ENGINE_STATUS_*),
** which this header includes: it lies beside reclink.h in an install and in
** the Windows kit, in a folder engine/. A nonzero status is the only failure signal: the library
** detects no failure of its own and checks no address, code or length.
**
** Results. Every export returns a 32-bit signed value; the type differs by
** build because of the register that carries it:
**
**   64-bit builds (Windows and Linux): RecLinkResult is uint64_t, and RAX
**     holds the 32-bit value zero-extended. Callers on 64-bit systems, COBOL
**     programs among them, often store the whole register in a 64-bit item.
**     Neither 64-bit calling convention makes a function that returns a 32-bit
**     int clear the upper half of RAX, so an int result would leave garbage
**     there; returning the value in a 64-bit type makes the library clear it.
**     _BTRV and _BTRVID thus give 0..65535 in all 64 bits; _BTRVINIT and
**     _BTRVSTOP give the engine's 16-bit result sign-extended to 32 bits, so
**     -1 reads as 0xFFFFFFFF here: take (int32_t)result for the signed value.
**   32-bit Windows: RecLinkResult is int32_t, returned in EAX, which the
**     result fills.
**
** The status item and the result of _BTRV and _BTRVID always agree; test
** either.
**
** Linking. On Windows, link the import library (libRECLINK64.dll.a or
** libRECLINK32.dll.a with mingw-w64) and place the DLL beside the program,
** together with the engine's client library it imports (w64btrv.dll or
** wbtrv32.dll). On Linux, link -lRECLINK64; the library finds libw64btrv.so
** in its own folder. The declarations are dllimport on Windows (RECLINK_IMPORT),
** so each call goes through the import table directly.
**
** State and threads. The library keeps no state and allocates nothing; no
** export needs another before it (_BTRV works without _BTRVINIT). Any thread
** may call any export; whether the engine takes concurrent calls is its own
** matter.
*/
#ifndef RECLINK_RECLINK_H_
#define RECLINK_RECLINK_H_

#include <stdint.h>

#include "engine/client_api.h"

/* How a caller imports the exports: through the import table on Windows. */
#ifdef _WIN32
#define RECLINK_IMPORT __declspec(dllimport)
#else
#define RECLINK_IMPORT
#endif

/* The exports' calling convention: spelled out on 32-bit Windows, where a
** caller's compiler may default to another one. */
#if defined(_WIN32) && !defined(_WIN64)
#define RECLINK_CALL __cdecl
#else
#define RECLINK_CALL
#endif

/* What every export returns: a 32-bit signed value, zero-extended to 64 bits
** on the 64-bit builds (see "Results" above). */
#if INTPTR_MAX == INT64_MAX
typedef uint64_t RecLinkResult;
#else
typedef int32_t RecLinkResult;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @brief One record-manager operation.
 *
 * Reads the operation code and the key number, calls the engine's EngineCall
 * with the four addresses as given and a key length of 255, stores the
 * engine's status in the status item, whatever it is, and returns it.
 * Operation 25 (Stop) goes to EngineCall like any other code.
 *
 * @param[in] operation the 2-byte operation code
 * @param[out] status the 2-byte status item
 * @param[in,out] position_block the file's 128-byte position block
 * @param[in,out] data_buffer the record buffer
 * @param[in,out] data_length the 4-byte length of the record buffer
 * @param[in,out] key_buffer the 255-byte key buffer (the file name for Open)
 * @param[in] key_number the 2-byte key number (the open mode for Open)
 * @return the status, 0 to 65535; 0 is success
 */
RECLINK_IMPORT RecLinkResult RECLINK_CALL _BTRV(void* operation, void* status,
                                                void* position_block, void* data_buffer,
                                                void* data_length, void* key_buffer,
                                                void* key_number);

/** @brief One record-manager operation on behalf of a named client.
 *
 * As _BTRV, through the engine's EngineCallWithId, with the address of the
 * client identifier passed on unchanged as the engine's eighth argument.
 *
 * @param[in] client_id the 16-byte client identifier
 * @return the status, 0 to 65535; 0 is success
 */
RECLINK_IMPORT RecLinkResult RECLINK_CALL _BTRVID(void* operation, void* status,
                                                  void* position_block, void* data_buffer,
                                                  void* data_length, void* key_buffer,
                                                  void* key_number, void* client_id);

/** @brief Starts the engine for the caller.
 *
 * Calls the engine's EngineInit with the address unread and unchanged; writes
 * nothing. Not needed before _BTRV.
 *
 * @param[in] parameters passed on to the engine unread
 * @return the engine's 16-bit result, sign-extended to 32 bits
 */
RECLINK_IMPORT RecLinkResult RECLINK_CALL _BTRVINIT(void* parameters);

/** @brief Ends the engine's work: it closes every file any client opened.
 *
 * Calls the engine's EngineStop; writes nothing.
 *
 * @return the engine's 16-bit result, sign-extended to 32 bits
 */
RECLINK_IMPORT RecLinkResult RECLINK_CALL _BTRVSTOP(void);

/** @brief Copies one byte: a character field from an integer item.
 *
 * Copies the byte at `source` to the byte at `target`; taken from a native
 * integer item, that is its low-order byte. Touches nothing else.
 *
 * @param[in] source the integer item (only its first byte is read)
 * @param[out] target the one-byte field
 * @return 0
 */
RECLINK_IMPORT RecLinkResult RECLINK_CALL _INT2X(void* source, void* target);

/** @brief Stores one byte as a two-byte unsigned integer.
 *
 * Reads the byte at `source` and stores it, zero-extended, in the two bytes at
 * `target`, in the machine's own byte order. Touches nothing else.
 *
 * @param[in] source the one-byte field
 * @param[out] target the two-byte integer item
 * @return 0
 */
RECLINK_IMPORT RecLinkResult RECLINK_CALL _X2INT(void* source, void* target);

#ifdef __cplusplus
}
#endif

#endif /* RECLINK_RECLINK_H_ */
