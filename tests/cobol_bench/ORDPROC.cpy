      *>****************************************************************
      *> ORDPROC.cpy - paragraphs both bench programs share.
      *>****************************************************************
       READ-COMMAND-LINE.
           MOVE SPACES TO COMMAND-ARGUMENTS BENCH-OPERATION
               BENCH-FILE-NAME ARGUMENT-RECORDS ARGUMENT-CALLS
               ARGUMENT-SEED
           ACCEPT COMMAND-ARGUMENTS FROM COMMAND-LINE
           UNSTRING COMMAND-ARGUMENTS DELIMITED BY ALL SPACES
               INTO BENCH-OPERATION BENCH-FILE-NAME ARGUMENT-RECORDS
                    ARGUMENT-CALLS ARGUMENT-SEED
           END-UNSTRING
           IF ARGUMENT-RECORDS = SPACES
               MOVE "0" TO ARGUMENT-RECORDS
           END-IF
           IF ARGUMENT-CALLS = SPACES
               MOVE "0" TO ARGUMENT-CALLS
           END-IF
           IF ARGUMENT-SEED = SPACES
               MOVE "1" TO ARGUMENT-SEED
           END-IF
           COMPUTE RECORD-TOTAL = FUNCTION NUMVAL (ARGUMENT-RECORDS)
           COMPUTE CALL-TOTAL = FUNCTION NUMVAL (ARGUMENT-CALLS)
           COMPUTE RANDOM-STATE = FUNCTION NUMVAL (ARGUMENT-SEED)
           IF BENCH-FILE-NAME = SPACES OR RANDOM-STATE = 0
               OR NOT (OP-LOAD OR OP-READ OR OP-BROWSE-0
                       OR OP-BROWSE-1 OR OP-UPDATE)
               OR ((OP-LOAD OR OP-READ OR OP-UPDATE)
                   AND RECORD-TOTAL = 0)
               MOVE "usage" TO FAILED-STEP
               PERFORM REPORT-FAILURE
           END-IF.

      *> The next random order number, 1..RECORD-TOTAL.
       PICK-RANDOM-NUMBER.
           COMPUTE RANDOM-STATE = FUNCTION MOD
               (RANDOM-STATE * RANDOM-MULTIPLIER, RANDOM-MODULUS)
           COMPUTE WANTED-NUMBER = FUNCTION MOD
               (RANDOM-STATE, RECORD-TOTAL) + 1.

      *> The load's LOOP-INDEX-th order number (LOOP-INDEX from 0).
       PICK-LOAD-NUMBER.
           COMPUTE WANTED-NUMBER = FUNCTION MOD
               (LOOP-INDEX * LOAD-STRIDE, RECORD-TOTAL) + 1.

      *> The record of order WANTED-NUMBER.
       BUILD-ORDER-RECORD.
           MOVE WANTED-NUMBER TO ORDER-NUMBER
           COMPUTE CUSTOMER-INDEX = FUNCTION MOD
               (WANTED-NUMBER * 37, CUSTOMER-COUNT)
           MOVE SPACES TO ORDER-CUSTOMER
           STRING "CUST" CUSTOMER-INDEX DELIMITED BY SIZE
               INTO ORDER-CUSTOMER
           END-STRING
           COMPUTE ORDER-DATE = 20200000 + FUNCTION MOD
               (WANTED-NUMBER * 13, DATE-SPAN)
           COMPUTE ORDER-AMOUNT = FUNCTION MOD
               (WANTED-NUMBER * 7919 + 12345, 1000000)
           MOVE "ORDER LINE TEXT" TO ORDER-TEXT.

       COUNT-RECORD.
           ADD 1 TO CHECK-COUNT
           ADD ORDER-NUMBER TO CHECK-NUMBERS
           ADD ORDER-AMOUNT TO CHECK-AMOUNTS.

      *> A browse's record: counted, and checked against the key of
      *> the record before it (PREVIOUS-KEY starts as LOW-VALUES).
       COUNT-BROWSED-RECORD.
           PERFORM COUNT-RECORD
           IF OP-BROWSE-0
               IF ORDER-RECORD (1:8) < PREVIOUS-KEY (1:8)
                   ADD 1 TO OUT-OF-ORDER
               END-IF
               MOVE ORDER-RECORD (1:8) TO PREVIOUS-KEY
           ELSE
               IF ORDER-CUSTOMER < PREVIOUS-KEY
                   ADD 1 TO OUT-OF-ORDER
               END-IF
               MOVE ORDER-CUSTOMER TO PREVIOUS-KEY
           END-IF.

      *> An update's change: the amount grows by 7 (modulo 10^9).
       CHANGE-ORDER-RECORD.
           COMPUTE ORDER-AMOUNT = FUNCTION MOD
               (ORDER-AMOUNT + 7, 1000000000).

      *> One line the bench runner compares between the two programs.
       SHOW-CHECKSUM.
           IF OUT-OF-ORDER > 0
               MOVE "records out of key order" TO FAILED-STEP
               PERFORM REPORT-FAILURE
           END-IF
           MOVE CHECK-COUNT TO SHOWN-NUMBER
           DISPLAY "checksum " FUNCTION TRIM (BENCH-OPERATION)
                   " records " FUNCTION TRIM (SHOWN-NUMBER)
                   WITH NO ADVANCING
           MOVE CHECK-NUMBERS TO SHOWN-NUMBER
           DISPLAY " numbers " FUNCTION TRIM (SHOWN-NUMBER)
                   WITH NO ADVANCING
           MOVE CHECK-AMOUNTS TO SHOWN-NUMBER
           DISPLAY " amounts " FUNCTION TRIM (SHOWN-NUMBER).
