      *>****************************************************************
      *> ORDRL - the order bench through the interface library's _BTRV
      *> entry. ORDIX does the same work on GnuCOBOL's indexed files;
      *> run-cobol-bench.py times the two side by side and compares
      *> the checksum lines they print.
      *>
      *> Usage: ORDRL OPERATION FILE RECORDS [CALLS SEED] (ORDWORK.cpy)
      *>   load     Create FILE, insert RECORDS orders, a transaction
      *>            per 1000 inserts.
      *>   read     CALLS Get Equal on key 0 from random order numbers.
      *>   browse0  Get First and Get Next along key 0 to the end.
      *>   browse1  the same along key 1 (the customer, duplicates).
      *>   update   CALLS random Get Equal + Update, a transaction per
      *>            1000 updates.
      *> Any call that does not succeed ends the program with
      *> RETURN-CODE 1 and the call's status on the console.
      *>****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDRL.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.
           COPY RLDEF.
           COPY ORDREC.
           COPY ORDWORK.
       78  ORDER-RECORD-LENGTH      VALUE 64.
       01  SHOWN-STATUS             PIC ZZZZ9.
       01  IN-TRANSACTION           PIC X VALUE "N".
           88  TRANSACTION-OPEN         VALUE "Y".

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           PERFORM READ-COMMAND-LINE
           EVALUATE TRUE
               WHEN OP-LOAD
                   PERFORM CREATE-ORDER-FILE
                   PERFORM OPEN-ORDER-FILE
                   PERFORM LOAD-ORDERS
               WHEN OP-READ
                   PERFORM OPEN-ORDER-FILE
                   PERFORM READ-RANDOM-ORDERS
               WHEN OP-BROWSE-0
                   MOVE 0 TO RL-KEY-NUMBER
                   PERFORM OPEN-ORDER-FILE
                   PERFORM BROWSE-ORDERS
               WHEN OP-BROWSE-1
                   PERFORM OPEN-ORDER-FILE
                   PERFORM BROWSE-ORDERS
               WHEN OP-UPDATE
                   PERFORM OPEN-ORDER-FILE
                   PERFORM UPDATE-RANDOM-ORDERS
           END-EVALUATE
           PERFORM CLOSE-ORDER-FILE
           PERFORM SHOW-CHECKSUM
           MOVE 0 TO RETURN-CODE
           STOP RUN.

           COPY ORDPROC.

      *> Key 0 the order number, unique and fixed; keys 1 and 2 the
      *> customer and the date, with duplicates. No key has a type:
      *> all compare as bytes, as the indexed file's keys do.
       CREATE-ORDER-FILE.
           MOVE LOW-VALUES TO RL-DEFINITION
           MOVE ORDER-RECORD-LENGTH TO RL-DEF-RECORD-LENGTH
           MOVE 3 TO RL-DEF-KEY-COUNT
           MOVE 1 TO RL-DEF-KEY-POSITION (1)
           MOVE 8 TO RL-DEF-KEY-LENGTH (1)
           MOVE 0 TO RL-DEF-KEY-FLAGS (1)
           MOVE 9 TO RL-DEF-KEY-POSITION (2)
           MOVE 10 TO RL-DEF-KEY-LENGTH (2)
           COMPUTE RL-DEF-KEY-FLAGS (2) =
               RL-KEY-FLAG-DUPLICATES + RL-KEY-FLAG-MODIFIABLE
           MOVE 19 TO RL-DEF-KEY-POSITION (3)
           MOVE 8 TO RL-DEF-KEY-LENGTH (3)
           COMPUTE RL-DEF-KEY-FLAGS (3) =
               RL-KEY-FLAG-DUPLICATES + RL-KEY-FLAG-MODIFIABLE
           MOVE BENCH-FILE-NAME TO RL-KEY-BUFFER
           COMPUTE RL-DATA-LENGTH = 16 + 3 * 16
           MOVE RL-CREATE-REPLACE TO RL-KEY-NUMBER
           MOVE RL-OP-CREATE TO RL-OPERATION
           MOVE "create" TO FAILED-STEP
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              RL-DEFINITION RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           PERFORM CHECK-SUCCESS.

       OPEN-ORDER-FILE.
           MOVE BENCH-FILE-NAME TO RL-KEY-BUFFER
           MOVE 0 TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           MOVE "open" TO FAILED-STEP
           PERFORM CALL-RECLINK.

       CLOSE-ORDER-FILE.
           MOVE RL-OP-CLOSE TO RL-OPERATION
           MOVE "close" TO FAILED-STEP
           PERFORM CALL-RECLINK.

       LOAD-ORDERS.
           PERFORM VARYING LOOP-INDEX FROM 0 BY 1
                   UNTIL LOOP-INDEX >= RECORD-TOTAL
               IF FUNCTION MOD (LOOP-INDEX, TRANSACTION-SIZE) = 0
                   PERFORM BEGIN-TRANSACTION
               END-IF
               PERFORM PICK-LOAD-NUMBER
               PERFORM BUILD-ORDER-RECORD
               MOVE 0 TO RL-KEY-NUMBER
               MOVE RL-OP-INSERT TO RL-OPERATION
               MOVE "insert" TO FAILED-STEP
               PERFORM CALL-RECLINK
               PERFORM COUNT-RECORD
               IF FUNCTION MOD (LOOP-INDEX + 1, TRANSACTION-SIZE) = 0
                   PERFORM END-TRANSACTION
               END-IF
           END-PERFORM
           PERFORM END-TRANSACTION.

       READ-RANDOM-ORDERS.
           PERFORM CALL-TOTAL TIMES
               PERFORM PICK-RANDOM-NUMBER
               PERFORM GET-WANTED-ORDER
               PERFORM COUNT-RECORD
           END-PERFORM.

       UPDATE-RANDOM-ORDERS.
           PERFORM VARYING LOOP-INDEX FROM 0 BY 1
                   UNTIL LOOP-INDEX >= CALL-TOTAL
               IF FUNCTION MOD (LOOP-INDEX, TRANSACTION-SIZE) = 0
                   PERFORM BEGIN-TRANSACTION
               END-IF
               PERFORM PICK-RANDOM-NUMBER
               PERFORM GET-WANTED-ORDER
               PERFORM CHANGE-ORDER-RECORD
               MOVE RL-OP-UPDATE TO RL-OPERATION
               MOVE "update" TO FAILED-STEP
               PERFORM CALL-RECLINK
               PERFORM COUNT-RECORD
               IF FUNCTION MOD (LOOP-INDEX + 1, TRANSACTION-SIZE) = 0
                   PERFORM END-TRANSACTION
               END-IF
           END-PERFORM
           PERFORM END-TRANSACTION.

       GET-WANTED-ORDER.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE WANTED-NUMBER TO ORDER-NUMBER
           MOVE ORDER-NUMBER TO RL-KEY-BUFFER (1:8)
           MOVE 0 TO RL-KEY-NUMBER
           MOVE RL-OP-GET-EQUAL TO RL-OPERATION
           MOVE "get equal" TO FAILED-STEP
           PERFORM CALL-RECLINK.

      *> RL-KEY-NUMBER holds the key to browse (0 already, or 1).
       BROWSE-ORDERS.
           IF OP-BROWSE-1
               MOVE 1 TO RL-KEY-NUMBER
           END-IF
           MOVE LOW-VALUES TO PREVIOUS-KEY
           MOVE RL-OP-GET-FIRST TO RL-OPERATION
           MOVE "get first" TO FAILED-STEP
           PERFORM CALL-RECLINK-UNTIL-END
           MOVE RL-OP-GET-NEXT TO RL-OPERATION
           MOVE "get next" TO FAILED-STEP
           PERFORM UNTIL RL-END-OF-FILE
               PERFORM COUNT-BROWSED-RECORD
               PERFORM CALL-RECLINK-UNTIL-END
           END-PERFORM.

       BEGIN-TRANSACTION.
           MOVE RL-OP-BEGIN-TRANSACTION TO RL-OPERATION
           MOVE "begin transaction" TO FAILED-STEP
           PERFORM CALL-RECLINK
           SET TRANSACTION-OPEN TO TRUE.

       END-TRANSACTION.
           IF TRANSACTION-OPEN
               MOVE RL-OP-END-TRANSACTION TO RL-OPERATION
               MOVE "end transaction" TO FAILED-STEP
               PERFORM CALL-RECLINK
               MOVE "N" TO IN-TRANSACTION
           END-IF.

       CALL-RECLINK.
           MOVE ORDER-RECORD-LENGTH TO RL-DATA-LENGTH
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              ORDER-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           PERFORM CHECK-SUCCESS.

      *> A browse's call: the end of the file is not a failure.
       CALL-RECLINK-UNTIL-END.
           MOVE ORDER-RECORD-LENGTH TO RL-DATA-LENGTH
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              ORDER-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           IF NOT RL-END-OF-FILE
               PERFORM CHECK-SUCCESS
           END-IF.

       CHECK-SUCCESS.
           IF NOT RL-SUCCESS
               PERFORM REPORT-FAILURE
           END-IF.

       REPORT-FAILURE.
           MOVE RL-STATUS TO SHOWN-STATUS
           DISPLAY "ORDRL: " FUNCTION TRIM (FAILED-STEP)
                   " failed, status " FUNCTION TRIM (SHOWN-STATUS)
           MOVE 1 TO RETURN-CODE
           STOP RUN.
