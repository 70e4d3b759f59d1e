/*
** The record manager's client library: the four entries that callers bind to,
** and the codes they speak in: the operation codes, the open modes and the
** status codes, each a named constant below with its meaning.
**
** This header is the whole contract between the engine and its callers (the
** call interface library, the engine's tests, the data tool); a copy of the
** codes elsewhere, such as a COBOL copybook's, is checked against it. The
** values never change meaning.
**
** The Windows builds bind the entries by ordinal (EngineCall 1,
** EngineCallWithId 2, EngineInit 5, EngineStop 6); the Linux build links the
** four C symbols. The 32-bit Windows entries are stdcall (they remove their own
** arguments) and take the key number as a whole 16-bit value; the 64-bit
** builds take it as a signed 8-bit value.
**
** Thread-safety: every entry may be called from any thread.
*/
#ifndef ENGINE_INCLUDE_ENGINE_CLIENT_API_H_
#define ENGINE_INCLUDE_ENGINE_CLIENT_API_H_

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ENGINE_ENTRY __stdcall
typedef int16_t EngineKeyNumber; /* 32-bit client: the whole key-number item */
#else
#define ENGINE_ENTRY
typedef int8_t EngineKeyNumber; /* 64-bit client: the item's low-order byte */
#endif

#define ENGINE_POSITION_BLOCK_SIZE 128 /* caller-owned, opaque to everyone but the engine */
#define ENGINE_CLIENT_ID_SIZE 16       /* EngineCallWithId: compared as a whole */
#define ENGINE_KEY_BUFFER_SIZE 255     /* what the call interface always passes as key_length */

/*
** Operation codes: the `operation` argument of EngineCall. Any other value
** gets ENGINE_STATUS_INVALID_OPERATION; so does a lock bias (below) on an
** operation other than a read that returns a record.
*/
#define ENGINE_OP_OPEN 0                  /* key buffer: the file name; key number: the open mode */
#define ENGINE_OP_CLOSE 1                 /* closes the block's file */
#define ENGINE_OP_INSERT 2                /* adds the record in the data buffer */
#define ENGINE_OP_UPDATE 3                /* replaces the block's current record */
#define ENGINE_OP_DELETE 4                /* removes the block's current record */
#define ENGINE_OP_GET_EQUAL 5             /* the first record with the key buffer's value */
#define ENGINE_OP_GET_NEXT 6              /* the record after the position, in its key's order */
#define ENGINE_OP_GET_PREVIOUS 7          /* the record before the position */
#define ENGINE_OP_GET_GREATER 8           /* the first record with a greater key value */
#define ENGINE_OP_GET_GREATER_OR_EQUAL 9  /* the first record with an equal or greater value */
#define ENGINE_OP_GET_LESS 10             /* the last record with a smaller key value */
#define ENGINE_OP_GET_LESS_OR_EQUAL 11    /* the last record with an equal or smaller value */
#define ENGINE_OP_GET_FIRST 12            /* the first record in the key's order */
#define ENGINE_OP_GET_LAST 13             /* the last record in the key's order */
#define ENGINE_OP_CREATE 14               /* key buffer: the file name; data buffer: its definition */
#define ENGINE_OP_STAT 15                 /* the open file's definition into the data buffer */
#define ENGINE_OP_STOP 25                 /* closes every file of this client */
#define ENGINE_OP_VERSION 26              /* 5 bytes: major, minor (16-bit each), then 'S' */

/*
** A file's definition, as Create reads it and Stat writes it: a header of
** ENGINE_DEFINITION_HEADER_SIZE bytes, then one key segment entry
** of ENGINE_KEY_SEGMENT_SIZE bytes per key segment, in key order. Integers in the
** machine's byte order.
**   header   0-1 record length, 2-3 page size (Stat; Create ignores it),
**            4-5 number of keys, 6-9 number of records (Stat; Create
**            ignores it), 10-11 file flags (none known: 0), 12-15 reserved
**   segment  0-1 position in the record, counted from 1, 2-3 length,
**            4-5 key flags (below), 6-9 number of distinct values (Stat
**            reports 0: not kept; Create ignores it), 10 type (with
**            ENGINE_KEY_FLAG_TYPED, else 0), 11-15 reserved
** A key of several segments has one entry a segment, each but the
** last with ENGINE_KEY_FLAG_SEGMENT_FOLLOWS, all with the same duplicates
** and modifiable flags; the number of keys counts keys, not segments, and
** Stat needs a data length of the header plus one entry a segment. Types
** (ENGINE_KEY_TYPE_*): 0 unsigned bytes, 1 signed integer in the machine's
** order (1, 2, 4 or 8 bytes), 2 unsigned integer in the machine's order (1,
** 2, 4, 8), 3 signed big-endian integer (2, 4, 8), 4 unsigned big-endian
** integer (2, 4, 8), 5 packed decimal, 6 zoned decimal with a trailing
** overpunched sign, 7 auto-numbered (a signed integer in the machine's
** order, 2, 4 or 8 bytes, the key's only segment, unique, one such key a
** file: an Insert of 0 there takes the file's next number, written into the
** caller's record). The position is the segment's offset (as recman gives
** it) plus 1. Create refuses an unknown flag or type, a length its type does
** not allow, case-insensitive on a type other than 0, more than
** ENGINE_MAX_KEYS keys and more than ENGINE_MAX_KEY_SEGMENTS segments to a
** key, with ENGINE_STATUS_INVALID_KEY_DEFINITION.
*/
#define ENGINE_DEFINITION_HEADER_SIZE 16
#define ENGINE_KEY_SEGMENT_SIZE 16
#define ENGINE_KEY_FLAG_DUPLICATES 0x0001  /* the key allows duplicates */
#define ENGINE_KEY_FLAG_MODIFIABLE 0x0002  /* an Update may change the key's value */
#define ENGINE_KEY_FLAG_SEGMENT_FOLLOWS 0x0010   /* another segment of this key follows */
#define ENGINE_KEY_FLAG_DESCENDING 0x0040        /* the segment sorts descending */
#define ENGINE_KEY_FLAG_TYPED 0x0100             /* byte 10 gives the segment's type */
#define ENGINE_KEY_FLAG_CASE_INSENSITIVE 0x0400  /* type 0: a-z match A-Z */
#define ENGINE_MAX_KEYS 119                      /* keys of one file */
#define ENGINE_MAX_KEY_SEGMENTS 8                /* segments of one key */
#define ENGINE_KEY_TYPE_BYTES 0        /* unsigned bytes, left to right */
#define ENGINE_KEY_TYPE_INT 1          /* signed integer, machine order (COMP-5) */
#define ENGINE_KEY_TYPE_UINT 2         /* unsigned integer, machine order */
#define ENGINE_KEY_TYPE_INT_BE 3       /* signed integer, high-order byte first (COMP, BINARY) */
#define ENGINE_KEY_TYPE_UINT_BE 4      /* unsigned integer, high-order byte first */
#define ENGINE_KEY_TYPE_PACKED 5       /* packed decimal (COMP-3) */
#define ENGINE_KEY_TYPE_ZONED 6        /* zoned decimal, sign overpunched on the last digit */
#define ENGINE_KEY_TYPE_AUTOINC 7      /* signed integer, machine order, numbered by the file */

/* Create: the key number says whether an existing file may be replaced. */
#define ENGINE_CREATE_REPLACE 0        /* replaces an existing data file in place */
#define ENGINE_CREATE_NEW_ONLY (-1)    /* an existing file gets ENGINE_STATUS_FILE_EXISTS */

/* Transactions, positions, physical steps and key-only reads. */
#define ENGINE_OP_BEGIN_TRANSACTION 19    /* this client's changes from now on are one */
#define ENGINE_OP_END_TRANSACTION 20      /* commits them */
#define ENGINE_OP_ABORT_TRANSACTION 21    /* undoes them */
#define ENGINE_OP_GET_POSITION 22         /* 4 bytes: the current record's position */
#define ENGINE_OP_GET_DIRECT 23           /* the record at the position in the data buffer's first 4 bytes */
#define ENGINE_OP_STEP_NEXT 24            /* the record after the current one, in order of position */
#define ENGINE_OP_STEP_FIRST 33           /* the record of the lowest position */
#define ENGINE_OP_STEP_LAST 34            /* the record of the highest position */
#define ENGINE_OP_STEP_PREVIOUS 35        /* the record before the current one */
#define ENGINE_OP_KEY_ONLY_BIAS 50        /* added to a read (5..13): the key value only, no record */

/*
** Record locks. A lock bias is added to a read that returns a record (5..13,
** Get Direct 23, the Steps 24 and 33..35): the read does what it does without
** the bias and locks the record it returns for its position block. A single
** lock (at most one per block) is released by the block's next single-lock
** read, by its Update or Delete of that record, by Unlock with a key number
** of 0 or more, and by Close and Stop; multiple locks (any number per block)
** by Unlock with key number ENGINE_UNLOCK_ONE (the record's position in the
** data buffer's first 4 bytes) or ENGINE_UNLOCK_ALL, and by Close and Stop.
** A record another block holds: the no-wait biases answer
** ENGINE_STATUS_RECORD_LOCKED at once, the wait biases wait up to the
** lock-wait limit (60 s) and then answer it; nothing is read either way.
*/
#define ENGINE_OP_UNLOCK 27                     /* releases the block's locks: see the key numbers below */
#define ENGINE_OP_SINGLE_WAIT_LOCK_BIAS 100     /* a single lock; waits for the record */
#define ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS 200   /* a single lock; a locked record answers at once */
#define ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS 300   /* one more of the block's multiple locks; waits */
#define ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS 400 /* one more multiple lock; answers at once */
#define ENGINE_UNLOCK_ONE (-1) /* Unlock: the multiple lock on the position in the data buffer */
#define ENGINE_UNLOCK_ALL (-2) /* Unlock: every multiple lock of the block */

/* Open modes: the key number of ENGINE_OP_OPEN. */
#define ENGINE_OPEN_NORMAL 0      /* reads and writes */
#define ENGINE_OPEN_READ_ONLY (-2) /* writes get ENGINE_STATUS_READ_ONLY */

/*
** Status codes: what every EngineCall returns. The values never change
** meaning; `recman status N` prints what each one means.
*/
#define ENGINE_STATUS_SUCCESS 0               /* success */
#define ENGINE_STATUS_INVALID_OPERATION 1     /* unknown operation code or open mode */
#define ENGINE_STATUS_IO_ERROR 2              /* the file is damaged or cannot be read or written */
#define ENGINE_STATUS_FILE_NOT_OPEN 3         /* the position block does not stand for an open file */
#define ENGINE_STATUS_KEY_NOT_FOUND 4         /* Get Equal found no record with that key value */
#define ENGINE_STATUS_DUPLICATE_KEY 5         /* the value is already present in a unique key */
#define ENGINE_STATUS_INVALID_KEY_NUMBER 6    /* the key number is not one of the file's keys */
#define ENGINE_STATUS_DIFFERENT_KEY_NUMBER 7  /* Get Next/Previous with another key than the position's */
#define ENGINE_STATUS_INVALID_POSITIONING 8   /* no position, or no current record */
#define ENGINE_STATUS_END_OF_FILE 9           /* no next, previous, first, last, greater or less record */
#define ENGINE_STATUS_KEY_NOT_MODIFIABLE 10   /* an Update would change a key defined as not modifiable */
#define ENGINE_STATUS_FILE_NOT_FOUND 12       /* no file of that name */
#define ENGINE_STATUS_SERVER_UNAVAILABLE 20   /* a link's server cannot be reached or refuses the login */
#define ENGINE_STATUS_KEY_BUFFER_TOO_SHORT 21 /* the key length is smaller than the key */
#define ENGINE_STATUS_DATA_LENGTH_WRONG 22    /* the data length does not fit the record */
#define ENGINE_STATUS_INVALID_RECORD_LENGTH 28 /* Create: a record length the store cannot keep */
#define ENGINE_STATUS_INVALID_KEY_DEFINITION 29 /* the key definition is not valid */
#define ENGINE_STATUS_NOT_A_RECORD_FILE 30    /* the file is not a record file of this engine */
#define ENGINE_STATUS_LINKED_FILE 31          /* the data file has more than one hard link: refused at Open */
#define ENGINE_STATUS_TRANSACTION_ACTIVE 37   /* Begin Transaction while one is running */
#define ENGINE_STATUS_NO_TRANSACTION 39       /* End or Abort Transaction without Begin */
#define ENGINE_STATUS_DEADLOCK 78             /* deadlock: the wait would never end */
#define ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION 41 /* a change to a second file, or Close of the changed one */
#define ENGINE_STATUS_NO_RECORD_AT_POSITION 43 /* Get Direct: no record has that position */
#define ENGINE_STATUS_READ_ONLY 46            /* a write through a read-only open */
#define ENGINE_STATUS_FILE_EXISTS 59          /* Create: the file exists, or is not one to replace */
#define ENGINE_STATUS_CONFLICT 80             /* the record changed since this position block read it */
#define ENGINE_STATUS_LOCK_ERROR 81           /* the block holds locks of the other kind, or no lock on that record */
#define ENGINE_STATUS_RECORD_LOCKED 84        /* the record or key value is locked by another position block or client */
#define ENGINE_STATUS_FILE_BUSY 85            /* another connection kept the file locked for the whole wait; on a server file, another client's transaction held the record */
#define ENGINE_STATUS_FILE_IN_USE 88          /* Create: the file is open here and cannot be replaced */
#define ENGINE_STATUS_INVALID_KEY_VALUE 93    /* a key value is not valid for its key type */
#define ENGINE_STATUS_PERMISSION_DENIED 94    /* the process may not read or write the file or its companions */
#define ENGINE_STATUS_CONNECTION_LOST 95      /* the connection to the server broke: nothing of the call (for End: of the transaction) was done */
#define ENGINE_STATUS_OUTCOME_UNKNOWN 96      /* the outcome is unknown: the change or commit may have been made */
#define ENGINE_STATUS_TOO_MANY_FILES 97       /* the process has no file descriptors or handles left */
#define ENGINE_STATUS_FILE_REPLACED 98        /* the file was replaced since it was opened */

#ifdef __cplusplus
extern "C" {
#endif

/* One record-manager operation. `key_length` is the size of the key buffer. */
uint16_t ENGINE_ENTRY EngineCall(uint16_t operation, void* position_block, void* data_buffer,
                                 uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                 EngineKeyNumber key_number);

/* As EngineCall, on behalf of the client named by the 16 bytes at `client_id`. */
uint16_t ENGINE_ENTRY EngineCallWithId(uint16_t operation, void* position_block, void* data_buffer,
                                       uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                       EngineKeyNumber key_number, void* client_id);

/* Starts the engine for the caller; the argument is not read. Returns 0. */
int16_t ENGINE_ENTRY EngineInit(void* parameters);

/* Closes every file any client opened and ends the engine's work. */
int16_t ENGINE_ENTRY EngineStop(void);

#ifdef __cplusplus
}
#endif

#endif /* ENGINE_INCLUDE_ENGINE_CLIENT_API_H_ */
