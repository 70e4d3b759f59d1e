      *>****************************************************************
      *> ORDWORK.cpy - working storage both bench programs share: the
      *> command line, the random sequence and the checksum.
      *>
      *>   PROGRAM OPERATION FILE RECORDS [CALLS SEED]
      *>   OPERATION: load | read | browse0 | browse1 | update
      *>****************************************************************
       01  COMMAND-ARGUMENTS        PIC X(400).
       01  BENCH-OPERATION          PIC X(10).
           88  OP-LOAD                  VALUE "load".
           88  OP-READ                  VALUE "read".
           88  OP-BROWSE-0              VALUE "browse0".
           88  OP-BROWSE-1              VALUE "browse1".
           88  OP-UPDATE                VALUE "update".
       01  BENCH-FILE-NAME          PIC X(255).
       01  ARGUMENT-RECORDS         PIC X(12).
       01  ARGUMENT-CALLS           PIC X(12).
       01  ARGUMENT-SEED            PIC X(12).
       01  RECORD-TOTAL             BINARY-LONG UNSIGNED.
       01  CALL-TOTAL               BINARY-LONG UNSIGNED.
      *> The load's order: record I gets number MOD(I * STRIDE, N) + 1,
      *> a permutation of 1..N while N is not a multiple of STRIDE.
       78  LOAD-STRIDE              VALUE 7919.
      *> A Lehmer sequence (48271, 2^31 - 1) picks the random keys.
       01  RANDOM-STATE             BINARY-DOUBLE UNSIGNED.
       78  RANDOM-MULTIPLIER        VALUE 48271.
       78  RANDOM-MODULUS           VALUE 2147483647.
      *> Records: 9973 customers, ten years of dates.
       78  CUSTOMER-COUNT           VALUE 9973.
       78  DATE-SPAN                VALUE 3650.
       78  TRANSACTION-SIZE         VALUE 1000.
       01  LOOP-INDEX               BINARY-LONG UNSIGNED.
       01  WANTED-NUMBER            BINARY-LONG UNSIGNED.
       01  CUSTOMER-INDEX           PIC 9(6).
      *> The checksum: records seen, the sum of their numbers and of
      *> their amounts; a browse also counts records out of key order.
       01  CHECK-COUNT              BINARY-DOUBLE UNSIGNED VALUE 0.
       01  CHECK-NUMBERS            BINARY-DOUBLE UNSIGNED VALUE 0.
       01  CHECK-AMOUNTS            BINARY-DOUBLE UNSIGNED VALUE 0.
       01  OUT-OF-ORDER             BINARY-LONG UNSIGNED VALUE 0.
       01  PREVIOUS-KEY             PIC X(10).
       01  SHOWN-NUMBER             PIC Z(17)9.
       01  FAILURE-COUNT            BINARY-LONG VALUE 0.
       01  FAILED-STEP              PIC X(40).
