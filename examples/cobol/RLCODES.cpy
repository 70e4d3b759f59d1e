      *>****************************************************************
      *> RLCODES.cpy - the operation, open-mode and status codes of a
      *> record-manager call as named constants (level 78). Copy it
      *> once per program, beside as many copies of RLCALL.cpy (or
      *> RLCALL5.cpy) as the program has open files.
      *>
      *> Valid in fixed and free format: code within columns 8-72,
      *> comments introduced by "*>".
      *>
      *> The values are those of the engine's public header
      *> (engine/include/engine/client_api.h); a test compares the two.
      *>****************************************************************
      *> Operation codes: what goes into the operation item.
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
       78  RL-OP-CREATE                VALUE 14.
       78  RL-OP-STAT                  VALUE 15.
       78  RL-OP-STOP                  VALUE 25.
       78  RL-OP-VERSION               VALUE 26.

      *> Transactions, positions, steps in order of position, and the
      *> bias that makes a read (5..13) key-only: RL-OP-GET-EQUAL +
      *> RL-OP-KEY-ONLY checks that a key value exists.
       78  RL-OP-BEGIN-TRANSACTION     VALUE 19.
       78  RL-OP-END-TRANSACTION       VALUE 20.
       78  RL-OP-ABORT-TRANSACTION     VALUE 21.
       78  RL-OP-GET-POSITION          VALUE 22.
       78  RL-OP-GET-DIRECT            VALUE 23.
       78  RL-OP-STEP-NEXT             VALUE 24.
       78  RL-OP-STEP-FIRST            VALUE 33.
       78  RL-OP-STEP-LAST             VALUE 34.
       78  RL-OP-STEP-PREVIOUS         VALUE 35.
       78  RL-OP-KEY-ONLY              VALUE 50.

      *> Record locks: a bias added to a read that returns a record
      *> (RL-OP-GET-EQUAL + RL-OP-SINGLE-WAIT-LOCK), and Unlock, whose
      *> key number is 0 or more (the single lock), -1 (the multiple
      *> lock on the position in the data buffer) or -2 (all of them).
       78  RL-OP-UNLOCK                VALUE 27.
       78  RL-OP-SINGLE-WAIT-LOCK      VALUE 100.
       78  RL-OP-SINGLE-NOWAIT-LOCK    VALUE 200.
       78  RL-OP-MULTIPLE-WAIT-LOCK    VALUE 300.
       78  RL-OP-MULTIPLE-NOWAIT-LOCK  VALUE 400.

      *> Open modes, passed in the key-number item with RL-OP-OPEN.
       78  RL-MODE-NORMAL              VALUE 0.
       78  RL-MODE-READ-ONLY           VALUE -2.

      *> Status codes: what every call writes into the status item.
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
       78  RL-ST-KEY-NOT-MODIFIABLE    VALUE 10.
       78  RL-ST-FILE-NOT-FOUND        VALUE 12.
       78  RL-ST-SERVER-UNAVAILABLE    VALUE 20.
       78  RL-ST-KEY-BUFFER-TOO-SHORT  VALUE 21.
       78  RL-ST-DATA-LENGTH-WRONG     VALUE 22.
       78  RL-ST-INVALID-RECORD-LENGTH VALUE 28.
       78  RL-ST-INVALID-KEY-DEFINITION VALUE 29.
       78  RL-ST-NOT-A-RECORD-FILE     VALUE 30.
       78  RL-ST-LINKED-FILE           VALUE 31.
       78  RL-ST-TRANSACTION-ACTIVE    VALUE 37.
       78  RL-ST-NO-TRANSACTION        VALUE 39.
       78  RL-ST-DEADLOCK              VALUE 78.
       78  RL-ST-NOT-ALLOWED-IN-TRANSACTION VALUE 41.
       78  RL-ST-NO-RECORD-AT-POSITION VALUE 43.
       78  RL-ST-READ-ONLY             VALUE 46.
       78  RL-ST-FILE-EXISTS           VALUE 59.
       78  RL-ST-CONFLICT              VALUE 80.
       78  RL-ST-LOCK-ERROR            VALUE 81.
       78  RL-ST-RECORD-LOCKED         VALUE 84.
       78  RL-ST-FILE-BUSY             VALUE 85.
       78  RL-ST-FILE-IN-USE           VALUE 88.
       78  RL-ST-INVALID-KEY-VALUE     VALUE 93.
       78  RL-ST-PERMISSION-DENIED     VALUE 94.
       78  RL-ST-CONNECTION-LOST       VALUE 95.
       78  RL-ST-OUTCOME-UNKNOWN       VALUE 96.
       78  RL-ST-TOO-MANY-FILES        VALUE 97.
       78  RL-ST-FILE-REPLACED         VALUE 98.
