      *>****************************************************************
      *> TYPEDKEYS - keys with a type: a COMP-5 count (key 0) and a
      *> COMP-3 amount (key 1) browse in numeric order, negatives first,
      *> and a packed value that is not one is refused with status 93.
      *>
      *> The data file, made empty before each run:
      *>   recman create typed.dat --record 16 --key 3,2,int --key 0,3,packed,dup
      *>
      *> RETURN-CODE 0 only if every call did as expected.
      *>****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. TYPEDKEYS.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.

       01  ITEM-RECORD.
           05  ITEM-AMOUNT          PIC S9(5) COMP-3.
           05  ITEM-COUNT           PIC S9(4) COMP-5.
           05  ITEM-NAME            PIC X(11).
       01  BAD-RECORD REDEFINES ITEM-RECORD.
           05  BAD-AMOUNT           PIC X(3).
           05  FILLER               PIC X(13).

      *> Name, count and amount of each item, stored in this order.
       01  SAMPLE-DATA.
           05  FILLER PIC X(15) VALUE "A+00256+00100".
           05  FILLER PIC X(15) VALUE "B+00001-00005".
           05  FILLER PIC X(15) VALUE "C+00002+00000".
           05  FILLER PIC X(15) VALUE "D-00001+00099".
           05  FILLER PIC X(15) VALUE "E+00300-00250".
       01  SAMPLE-TABLE REDEFINES SAMPLE-DATA.
           05  SAMPLE-ITEM OCCURS 5 TIMES.
               10  SAMPLE-NAME      PIC X.
               10  SAMPLE-COUNT     PIC S9(5) SIGN LEADING SEPARATE.
               10  SAMPLE-AMOUNT    PIC S9(5) SIGN LEADING SEPARATE.
               10  FILLER           PIC X(2).
       01  SAMPLE-INDEX             BINARY-LONG.

       01  BROWSE-ORDER             PIC X(5).
       01  STEP-NAME                PIC X(40).
       01  FAILURE-COUNT            BINARY-LONG VALUE 0.
       01  SHOWN-STATUS             PIC ZZZZ9.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           MOVE "open typed.dat" TO STEP-NAME
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE "typed.dat" TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           PERFORM CALL-ENGINE
           IF FAILURE-COUNT = 0
               PERFORM INSERT-ITEMS
               MOVE 0 TO RL-KEY-NUMBER
               PERFORM BROWSE-KEY
               IF BROWSE-ORDER NOT = "DBCAE"
                   DISPLAY "TYPEDKEYS: count order " BROWSE-ORDER
                   MOVE "browse by count" TO STEP-NAME
                   PERFORM REPORT-FAILURE
               END-IF
               MOVE 1 TO RL-KEY-NUMBER
               PERFORM BROWSE-KEY
               IF BROWSE-ORDER NOT = "EBCDA"
                   DISPLAY "TYPEDKEYS: amount order " BROWSE-ORDER
                   MOVE "browse by amount" TO STEP-NAME
                   PERFORM REPORT-FAILURE
               END-IF
               PERFORM FIND-AMOUNT
               PERFORM REFUSE-BAD-AMOUNT
               MOVE "close" TO STEP-NAME
               MOVE RL-OP-CLOSE TO RL-OPERATION
               PERFORM CALL-ENGINE
           END-IF
           IF FAILURE-COUNT = 0
               DISPLAY "TYPEDKEYS: every call gave the expected status"
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

       INSERT-ITEMS.
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 5
               MOVE SPACES TO ITEM-RECORD
               MOVE SAMPLE-NAME (SAMPLE-INDEX) TO ITEM-NAME
               MOVE SAMPLE-COUNT (SAMPLE-INDEX) TO ITEM-COUNT
               MOVE SAMPLE-AMOUNT (SAMPLE-INDEX) TO ITEM-AMOUNT
               MOVE "insert" TO STEP-NAME
               MOVE LENGTH OF ITEM-RECORD TO RL-DATA-LENGTH
               MOVE 0 TO RL-KEY-NUMBER
               MOVE RL-OP-INSERT TO RL-OPERATION
               PERFORM CALL-ENGINE
           END-PERFORM.

      *> The first letters of the names in the order of the key number
      *> given, from Get First to the end of the file.
       BROWSE-KEY.
           MOVE SPACES TO BROWSE-ORDER
           MOVE RL-OP-GET-FIRST TO RL-OPERATION
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 5
               MOVE "browse" TO STEP-NAME
               MOVE LENGTH OF ITEM-RECORD TO RL-DATA-LENGTH
               PERFORM CALL-ENGINE
               MOVE ITEM-NAME (1:1) TO BROWSE-ORDER (SAMPLE-INDEX:1)
               MOVE RL-OP-GET-NEXT TO RL-OPERATION
           END-PERFORM
           MOVE LENGTH OF ITEM-RECORD TO RL-DATA-LENGTH
           PERFORM CALL-ENGINE-RAW
           IF NOT RL-END-OF-FILE
               MOVE "end of the browse" TO STEP-NAME
               PERFORM REPORT-STATUS
           END-IF.

      *> Get Greater or Equal with the amount 50 in the key's own type
      *> lands on 99 (D), after -250, -5 and 0.
       FIND-AMOUNT.
           MOVE "find amount 50 or more" TO STEP-NAME
           MOVE 50 TO ITEM-AMOUNT
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE ITEM-RECORD (1:3) TO RL-KEY-BUFFER
           MOVE LENGTH OF ITEM-RECORD TO RL-DATA-LENGTH
           MOVE 1 TO RL-KEY-NUMBER
           MOVE RL-OP-GET-GREATER-OR-EQUAL TO RL-OPERATION
           PERFORM CALL-ENGINE
           IF ITEM-NAME (1:1) NOT = "D"
               PERFORM REPORT-FAILURE
           END-IF.

      *> A digit nibble of 0xA is no packed decimal: 93, nothing stored.
       REFUSE-BAD-AMOUNT.
           MOVE "insert a bad amount" TO STEP-NAME
           MOVE SPACES TO ITEM-RECORD
           MOVE 7 TO ITEM-COUNT
           MOVE X"0A001C" TO BAD-AMOUNT
           MOVE LENGTH OF ITEM-RECORD TO RL-DATA-LENGTH
           MOVE 0 TO RL-KEY-NUMBER
           MOVE RL-OP-INSERT TO RL-OPERATION
           PERFORM CALL-ENGINE-RAW
           IF RL-STATUS NOT = RL-ST-INVALID-KEY-VALUE
               PERFORM REPORT-STATUS
           END-IF.

       CALL-ENGINE.
           PERFORM CALL-ENGINE-RAW
           IF NOT RL-SUCCESS
               PERFORM REPORT-STATUS
           END-IF.

       CALL-ENGINE-RAW.
           CALL "_BTRV" USING RL-OPERATION RL-STATUS
                              RL-POSITION-BLOCK ITEM-RECORD
                              RL-DATA-LENGTH RL-KEY-BUFFER
                              RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL.

       REPORT-STATUS.
           MOVE RL-STATUS TO SHOWN-STATUS
           DISPLAY "TYPEDKEYS: status " FUNCTION TRIM (SHOWN-STATUS)
           PERFORM REPORT-FAILURE.

       REPORT-FAILURE.
           ADD 1 TO FAILURE-COUNT
           DISPLAY "TYPEDKEYS: failed: " FUNCTION TRIM (STEP-NAME).
