      *****************************************************************
      * RECLINK.cpy - the items of a record-manager call through the
      * interface library, and the operation, open-mode and status
      * codes as named constants.
      *
      *   CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
      *                      <record> RL-DATA-LENGTH RL-KEY-BUFFER
      *                      RL-KEY-NUMBER
      *       RETURNING RL-RESULT
      *
      * Every argument goes by reference. The binary items hold the
      * machine's own byte order: BINARY-SHORT and BINARY-LONG are
      * native in GnuCOBOL (as COMP-5 is), while plain COMP or BINARY
      * items are big-endian there and would reach the library with
      * their bytes swapped. A program with several open files keeps
      * one position block for each.
      *****************************************************************
      * Operation to perform: one of the RL-OP- codes below.
       01  RL-OPERATION             BINARY-SHORT UNSIGNED.
      * Written by every call: 0 success, else one of the RL-ST- codes.
       01  RL-STATUS                BINARY-SHORT UNSIGNED.
      * Owned by the engine from the open to the close; never touched.
       01  RL-POSITION-BLOCK        PIC X(128).
      * In: the size of the record buffer. Out: the length of the
      * record a read returned.
       01  RL-DATA-LENGTH           BINARY-LONG UNSIGNED.
      * In: the file name for an open, the key value for Get Equal and
      * the Get Greater/Less family. Out: the key value of the record
      * read. Fill it with spaces before moving a value into it.
       01  RL-KEY-BUFFER            PIC X(255).
      * The key (0 = first) a read or browse uses; the open mode for
      * Open. An Insert positions on the new record in this key.
       01  RL-KEY-NUMBER            BINARY-SHORT SIGNED.
      * What the library returns: the same value as RL-STATUS. Calling
      * with RETURNING keeps it out of RETURN-CODE.
       01  RL-RESULT                BINARY-LONG SIGNED.

      * Operation codes.
       78  RL-OP-OPEN                  VALUE 0.
       78  RL-OP-CLOSE                 VALUE 1.
       78  RL-OP-INSERT                VALUE 2.
       78  RL-OP-UPDATE                VALUE 3.
       78  RL-OP-DELETE                VALUE 4.
       78  RL-OP-GET-EQUAL             VALUE 5.
       78  RL-OP-GET-NEXT              VALUE 6.
       78  RL-OP-GET-PREVIOUS          VALUE 7.
       78  RL-OP-GET-GREATER           VALUE 8.
       78  RL-OP-GET-GREATER-OR-EQUAL  VALUE 9.
       78  RL-OP-GET-LESS              VALUE 10.
       78  RL-OP-GET-LESS-OR-EQUAL     VALUE 11.
       78  RL-OP-GET-FIRST             VALUE 12.
       78  RL-OP-GET-LAST              VALUE 13.
       78  RL-OP-STOP                  VALUE 25.
       78  RL-OP-VERSION               VALUE 26.

      * Open modes, passed in RL-KEY-NUMBER with RL-OP-OPEN.
       78  RL-MODE-NORMAL              VALUE 0.
       78  RL-MODE-READ-ONLY           VALUE -2.

      * Status codes.
       78  RL-ST-SUCCESS               VALUE 0.
       78  RL-ST-INVALID-OPERATION     VALUE 1.
       78  RL-ST-IO-ERROR              VALUE 2.
       78  RL-ST-FILE-NOT-OPEN         VALUE 3.
       78  RL-ST-KEY-NOT-FOUND         VALUE 4.
       78  RL-ST-DUPLICATE-KEY         VALUE 5.
       78  RL-ST-INVALID-KEY-NUMBER    VALUE 6.
       78  RL-ST-DIFFERENT-KEY-NUMBER  VALUE 7.
       78  RL-ST-INVALID-POSITIONING   VALUE 8.
       78  RL-ST-END-OF-FILE           VALUE 9.
       78  RL-ST-FILE-NOT-FOUND        VALUE 12.
       78  RL-ST-KEY-BUFFER-TOO-SHORT  VALUE 21.
       78  RL-ST-DATA-LENGTH-WRONG     VALUE 22.
       78  RL-ST-NOT-A-RECORD-FILE     VALUE 30.
       78  RL-ST-READ-ONLY             VALUE 46.
       78  RL-ST-CONFLICT              VALUE 80.
       78  RL-ST-FILE-BUSY             VALUE 85.
