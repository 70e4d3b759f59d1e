      *>****************************************************************
      *> RLCALL5.cpy - the items of one record-manager call through the
      *> interface library, declared as PIC ... COMP-5 for compilers
      *> whose native binary items take this form: the same items as
      *> RLCALL.cpy, byte for byte, with the same names.
      *>
      *> COMP-5 items hold the machine's own byte order. Check in the
      *> compiler's listing that PIC 9(4) COMP-5 takes 2 bytes and
      *> PIC 9(9) COMP-5 takes 4; plain COMP or BINARY is big-endian
      *> in many compilers and would reach the library with its bytes
      *> swapped.
      *>
      *>   CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
      *>                      <record> RL-DATA-LENGTH RL-KEY-BUFFER
      *>                      RL-KEY-NUMBER
      *>       RETURNING RL-RESULT
      *>
      *> Every argument goes by reference. The codes to move into these
      *> items are in RLCODES.cpy.
      *>
      *> One copy serves one open file. For each further file, copy it
      *> again with a prefix of the program's own in place of "RL-":
      *>     COPY RLCALL5 REPLACING LEADING ==RL-== BY ==STOCK-==.
      *> gives STOCK-OPERATION, STOCK-STATUS, STOCK-KEY-NOT-FOUND and
      *> so on. A file that shares the other items needs only a
      *> position block of its own: see RLPOS.cpy.
      *>
      *> A key segment without a type compares as unsigned bytes,
      *> left to right. An unsigned PIC 9 DISPLAY key therefore sorts
      *> as numbers; an untyped key on a binary item (COMP-5,
      *> BINARY-SHORT, ...) holds its low-order byte first on this
      *> machine and does not: 256 sorts before 1. Give such a key its
      *> type (RL-KEY-TYPE- in RLDEF.cpy) and it sorts by value; the
      *> key buffer then holds the value in the item's own form.
      *>
      *> Valid in fixed and free format: code within columns 8-72,
      *> comments introduced by "*>".
      *>****************************************************************
      *> Operation to perform: one of the RL-OP- codes.
       01  RL-OPERATION             PIC 9(4) COMP-5.
      *> Written by every call: 0 success, else one of the RL-ST- codes.
      *> The names below are the statuses a program tests most often.
       01  RL-STATUS                PIC 9(4) COMP-5.
           88  RL-SUCCESS               VALUE 0.
           88  RL-KEY-NOT-FOUND         VALUE 4.
           88  RL-DUPLICATE-KEY         VALUE 5.
           88  RL-END-OF-FILE           VALUE 9.
           88  RL-DEADLOCK              VALUE 78.
           88  RL-CONFLICT              VALUE 80.
           88  RL-LOCK-ERROR            VALUE 81.
           88  RL-RECORD-LOCKED         VALUE 84.
           88  RL-FILE-BUSY             VALUE 85.
           88  RL-OUTCOME-UNKNOWN       VALUE 96.
      *> Owned by the engine from the open to the close; never touched.
       01  RL-POSITION-BLOCK        PIC X(128).
      *> In: the size of the record buffer. Out: the length of the
      *> record a read returned.
       01  RL-DATA-LENGTH           PIC 9(9) COMP-5.
      *> In: the file name for an open, the key value for Get Equal and
      *> the Get Greater/Less family. Out: the key value of the record
      *> read. Get Next and Get Previous ignore what it holds. Fill it
      *> with spaces before moving a value into it.
       01  RL-KEY-BUFFER            PIC X(255).
      *> The key (0 = first) a read or browse uses; the open mode for
      *> an open. An insert positions on the new record in this key.
       01  RL-KEY-NUMBER            PIC S9(4) COMP-5.
      *> What the library returns: the same value as RL-STATUS. Calling
      *> with RETURNING keeps it out of RETURN-CODE.
       01  RL-RESULT                PIC S9(9) COMP-5.
