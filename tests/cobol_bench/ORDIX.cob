      *>****************************************************************
      *> ORDIX - the order bench on GnuCOBOL's own indexed files: the
      *> same operations, records and checksum lines as ORDRL.
      *>
      *> Usage: ORDIX OPERATION FILE RECORDS [CALLS SEED] (ORDWORK.cpy)
      *>   load     OPEN OUTPUT, write RECORDS orders, CLOSE.
      *>   read     CALLS random READs by the record key.
      *>   browse0  START and READ NEXT along the record key.
      *>   browse1  the same along the customer (duplicates).
      *>   update   CALLS random READ + REWRITE in OPEN I-O.
      *> Its writes reach the file at CLOSE at the latest; the bench
      *> runner syncs the file's parts before it stops the clock.
      *> A file status other than success ends the program with
      *> RETURN-CODE 1 and the status on the console.
      *>****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDIX.

       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT ORDER-FILE ASSIGN TO DYNAMIC BENCH-FILE-NAME
               ORGANIZATION INDEXED
               ACCESS MODE DYNAMIC
               RECORD KEY ORDER-NUMBER
               ALTERNATE RECORD KEY ORDER-CUSTOMER WITH DUPLICATES
               ALTERNATE RECORD KEY ORDER-DATE WITH DUPLICATES
               FILE STATUS ORDER-FILE-STATUS.

       DATA DIVISION.
       FILE SECTION.
       FD  ORDER-FILE.
           COPY ORDREC.

       WORKING-STORAGE SECTION.
           COPY ORDWORK.
       01  ORDER-FILE-STATUS        PIC XX.
           88  ORDER-FILE-OK            VALUE "00" "02".
           88  ORDER-FILE-AT-END        VALUE "10".

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           PERFORM READ-COMMAND-LINE
           EVALUATE TRUE
               WHEN OP-LOAD
                   OPEN OUTPUT ORDER-FILE
                   MOVE "open output" TO FAILED-STEP
                   PERFORM CHECK-SUCCESS
                   PERFORM LOAD-ORDERS
               WHEN OP-READ
                   OPEN INPUT ORDER-FILE
                   MOVE "open input" TO FAILED-STEP
                   PERFORM CHECK-SUCCESS
                   PERFORM READ-RANDOM-ORDERS
               WHEN OP-BROWSE-0
               WHEN OP-BROWSE-1
                   OPEN INPUT ORDER-FILE
                   MOVE "open input" TO FAILED-STEP
                   PERFORM CHECK-SUCCESS
                   PERFORM BROWSE-ORDERS
               WHEN OP-UPDATE
                   OPEN I-O ORDER-FILE
                   MOVE "open i-o" TO FAILED-STEP
                   PERFORM CHECK-SUCCESS
                   PERFORM UPDATE-RANDOM-ORDERS
           END-EVALUATE
           CLOSE ORDER-FILE
           MOVE "close" TO FAILED-STEP
           PERFORM CHECK-SUCCESS
           PERFORM SHOW-CHECKSUM
           MOVE 0 TO RETURN-CODE
           STOP RUN.

           COPY ORDPROC.

       LOAD-ORDERS.
           PERFORM VARYING LOOP-INDEX FROM 0 BY 1
                   UNTIL LOOP-INDEX >= RECORD-TOTAL
               PERFORM PICK-LOAD-NUMBER
               PERFORM BUILD-ORDER-RECORD
               WRITE ORDER-RECORD
               MOVE "write" TO FAILED-STEP
               PERFORM CHECK-SUCCESS
               PERFORM COUNT-RECORD
           END-PERFORM.

       READ-RANDOM-ORDERS.
           PERFORM CALL-TOTAL TIMES
               PERFORM PICK-RANDOM-NUMBER
               PERFORM READ-WANTED-ORDER
               PERFORM COUNT-RECORD
           END-PERFORM.

       UPDATE-RANDOM-ORDERS.
           PERFORM CALL-TOTAL TIMES
               PERFORM PICK-RANDOM-NUMBER
               PERFORM READ-WANTED-ORDER
               PERFORM CHANGE-ORDER-RECORD
               REWRITE ORDER-RECORD
               MOVE "rewrite" TO FAILED-STEP
               PERFORM CHECK-SUCCESS
               PERFORM COUNT-RECORD
           END-PERFORM.

       READ-WANTED-ORDER.
           MOVE WANTED-NUMBER TO ORDER-NUMBER
           READ ORDER-FILE KEY IS ORDER-NUMBER
           MOVE "read" TO FAILED-STEP
           PERFORM CHECK-SUCCESS.

       BROWSE-ORDERS.
           MOVE LOW-VALUES TO PREVIOUS-KEY
           MOVE "start" TO FAILED-STEP
           IF OP-BROWSE-0
               MOVE LOW-VALUES TO ORDER-RECORD (1:8)
               START ORDER-FILE KEY >= ORDER-NUMBER
           ELSE
               MOVE LOW-VALUES TO ORDER-CUSTOMER
               START ORDER-FILE KEY >= ORDER-CUSTOMER
           END-IF
           PERFORM CHECK-SUCCESS
           MOVE "read next" TO FAILED-STEP
           READ ORDER-FILE NEXT
           PERFORM UNTIL ORDER-FILE-AT-END
               PERFORM CHECK-SUCCESS
               PERFORM COUNT-BROWSED-RECORD
               READ ORDER-FILE NEXT
           END-PERFORM.

       CHECK-SUCCESS.
           IF NOT ORDER-FILE-OK
               PERFORM REPORT-FAILURE
           END-IF.

       REPORT-FAILURE.
           DISPLAY "ORDIX: " FUNCTION TRIM (FAILED-STEP)
                   " failed, file status " ORDER-FILE-STATUS
           MOVE 1 TO RETURN-CODE
           STOP RUN.
