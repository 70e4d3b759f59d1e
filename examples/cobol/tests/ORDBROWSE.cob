      *>****************************************************************
      *> ORDBROWSE - a segmented key with a descending segment,
      *> browsed from a partial value: "customer C00018, newest order
      *> first" on key 0, the customer code (ascending) and the order
      *> date (zoned, descending).
      *>
      *> The key buffer holds the code and, in the later segment, the
      *> value that sorts first in that segment's order. A descending
      *> segment sorts its highest value first, so the date is filled
      *> with 99999999: Get Greater or Equal lands on the customer's
      *> newest order, and Get Next runs back in time until the code
      *> changes. The lowest value (00000000), right for an ascending
      *> segment, sorts last here and lands past every order of the
      *> customer, on the next customer's newest one.
      *>
      *> Stat then shows the definition: a position is recman's offset
      *> plus 1 (offset 4 is position 5), the data length must hold 16
      *> bytes plus 16 per segment (16 per key is too short: 22), and
      *> the date segment is typed RL-KEY-TYPE-ZONED.
      *>
      *> The data file, made empty before each run:
      *>   recman create o.dat --record 32 --key 4,6,dup+10,8,zoned,desc
      *>
      *> RETURN-CODE 0 only if every call did as expected.
      *>****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDBROWSE.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.
           COPY RLDEF.

       01  ORDER-RECORD.
           05  ORDER-NO             PIC S9(9) COMP-5.
           05  ORDER-CUSTOMER       PIC X(6).
           05  ORDER-DATE           PIC 9(8).
           05  ORDER-AMOUNT         PIC S9(9)V99 COMP-3.
           05  FILLER               PIC X(8).

      *> A value of key 0: its two segments one after another.
       01  ORDER-KEY.
           05  KEY-CUSTOMER         PIC X(6).
           05  KEY-DATE             PIC 9(8).

      *> Order number, customer and date of each order, stored in
      *> this order.
       01  SAMPLE-DATA.
           05  FILLER PIC X(15) VALUE "1C0001820261201".
           05  FILLER PIC X(15) VALUE "2C0001820261224".
           05  FILLER PIC X(15) VALUE "3C0002220261225".
           05  FILLER PIC X(15) VALUE "4C0001820261225".
           05  FILLER PIC X(15) VALUE "5C0001520261230".
           05  FILLER PIC X(15) VALUE "6C0002220261130".
       01  SAMPLE-TABLE REDEFINES SAMPLE-DATA.
           05  SAMPLE-ORDER OCCURS 6 TIMES.
               10  SAMPLE-NO        PIC 9.
               10  SAMPLE-CUSTOMER  PIC X(6).
               10  SAMPLE-DATE      PIC 9(8).
       01  SAMPLE-INDEX             BINARY-LONG.

       01  BROWSE-ORDER             PIC X(6).
       01  BROWSE-COUNT             BINARY-LONG.
       01  SHOWN-NO                 PIC 9.
       01  STEP-NAME                PIC X(40).
       01  FAILURE-COUNT            BINARY-LONG VALUE 0.
       01  SHOWN-STATUS             PIC ZZZZ9.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           MOVE "open o.dat" TO STEP-NAME
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE "o.dat" TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           PERFORM CALL-ENGINE
           IF FAILURE-COUNT = 0
               PERFORM INSERT-ORDERS
               PERFORM NEWEST-FIRST
               PERFORM LOWEST-FILL-MISSES
               PERFORM CHECK-DEFINITION
               MOVE "close" TO STEP-NAME
               MOVE RL-OP-CLOSE TO RL-OPERATION
               PERFORM CALL-ENGINE
           END-IF
           IF FAILURE-COUNT = 0
               DISPLAY "ORDBROWSE: every call gave the expected status"
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

       INSERT-ORDERS.
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 6
               MOVE LOW-VALUES TO ORDER-RECORD
               MOVE SAMPLE-NO (SAMPLE-INDEX) TO ORDER-NO
               MOVE SAMPLE-CUSTOMER (SAMPLE-INDEX) TO ORDER-CUSTOMER
               MOVE SAMPLE-DATE (SAMPLE-INDEX) TO ORDER-DATE
               MOVE 12.50 TO ORDER-AMOUNT
               MOVE "insert" TO STEP-NAME
               MOVE LENGTH OF ORDER-RECORD TO RL-DATA-LENGTH
               MOVE 0 TO RL-KEY-NUMBER
               MOVE RL-OP-INSERT TO RL-OPERATION
               PERFORM CALL-ENGINE
           END-PERFORM.

      *> C00018 with the date segment at its highest value: orders 4
      *> (25 December), 2 (24 December) and 1 (1 December), then the
      *> browse stops at the first order of another customer.
       NEWEST-FIRST.
           MOVE "C00018" TO KEY-CUSTOMER
           MOVE 99999999 TO KEY-DATE
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE ORDER-KEY TO RL-KEY-BUFFER
           MOVE SPACES TO BROWSE-ORDER
           MOVE 0 TO BROWSE-COUNT
           MOVE "C00018 newest first" TO STEP-NAME
           MOVE RL-OP-GET-GREATER-OR-EQUAL TO RL-OPERATION
           PERFORM UNTIL BROWSE-COUNT > 5
               MOVE LENGTH OF ORDER-RECORD TO RL-DATA-LENGTH
               MOVE 0 TO RL-KEY-NUMBER
               PERFORM CALL-ENGINE
               IF NOT RL-SUCCESS OR ORDER-CUSTOMER NOT = "C00018"
                   EXIT PERFORM
               END-IF
               ADD 1 TO BROWSE-COUNT
               MOVE ORDER-NO TO SHOWN-NO
               MOVE SHOWN-NO TO BROWSE-ORDER (BROWSE-COUNT:1)
               MOVE RL-OP-GET-NEXT TO RL-OPERATION
           END-PERFORM
           IF BROWSE-ORDER NOT = "421"
               DISPLAY "ORDBROWSE: C00018 newest first gave "
                       BROWSE-ORDER
               PERFORM REPORT-FAILURE
           END-IF.

      *> The lowest value in the descending segment sorts after every
      *> date of C00018: Get Greater or Equal lands on C00022's newest
      *> order, number 3.
       LOWEST-FILL-MISSES.
           MOVE "C00018" TO KEY-CUSTOMER
           MOVE 0 TO KEY-DATE
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE ORDER-KEY TO RL-KEY-BUFFER
           MOVE "C00018 with the lowest date" TO STEP-NAME
           MOVE LENGTH OF ORDER-RECORD TO RL-DATA-LENGTH
           MOVE 0 TO RL-KEY-NUMBER
           MOVE RL-OP-GET-GREATER-OR-EQUAL TO RL-OPERATION
           PERFORM CALL-ENGINE
           IF ORDER-NO NOT = 3 OR ORDER-CUSTOMER NOT = "C00022"
               PERFORM REPORT-FAILURE
           END-IF.

      *> Stat: 16 + 16 per key is too short for a key of 2 segments
      *> (22, nothing written); 16 + 16 per segment is enough.
       CHECK-DEFINITION.
           MOVE "stat with room for one key" TO STEP-NAME
           MOVE LOW-VALUES TO RL-DEFINITION
           MOVE 32 TO RL-DATA-LENGTH
           MOVE RL-OP-STAT TO RL-OPERATION
           PERFORM CALL-STAT
           IF RL-STATUS NOT = RL-ST-DATA-LENGTH-WRONG
              OR RL-DEF-RECORD-LENGTH NOT = 0
               PERFORM REPORT-STATUS
           END-IF
           MOVE "stat with room for two segments" TO STEP-NAME
           MOVE 48 TO RL-DATA-LENGTH
           PERFORM CALL-STAT
           IF NOT RL-SUCCESS
               PERFORM REPORT-STATUS
           END-IF
           MOVE "the definition Stat gives" TO STEP-NAME
           IF RL-DATA-LENGTH NOT = 48
              OR RL-DEF-RECORD-LENGTH NOT = 32
              OR RL-DEF-KEY-COUNT NOT = 1
              OR RL-DEF-KEY-POSITION (1) NOT = 5
              OR RL-DEF-KEY-LENGTH (1) NOT = 6
              OR RL-DEF-KEY-FLAGS (1) NOT = RL-KEY-FLAG-DUPLICATES
                 + RL-KEY-FLAG-MODIFIABLE + RL-KEY-FLAG-SEGMENT-FOLLOWS
              OR RL-DEF-KEY-TYPE (1) NOT = RL-KEY-TYPE-BYTES
              OR RL-DEF-KEY-POSITION (2) NOT = 11
              OR RL-DEF-KEY-LENGTH (2) NOT = 8
              OR RL-DEF-KEY-FLAGS (2) NOT = RL-KEY-FLAG-DUPLICATES
                 + RL-KEY-FLAG-MODIFIABLE + RL-KEY-FLAG-DESCENDING
                 + RL-KEY-FLAG-TYPED
              OR RL-DEF-KEY-TYPE (2) NOT = RL-KEY-TYPE-ZONED
               PERFORM REPORT-FAILURE
           END-IF.

       CALL-STAT.
           CALL "_BTRV" USING RL-OPERATION RL-STATUS
                              RL-POSITION-BLOCK RL-DEFINITION
                              RL-DATA-LENGTH RL-KEY-BUFFER
                              RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL.

       CALL-ENGINE.
           CALL "_BTRV" USING RL-OPERATION RL-STATUS
                              RL-POSITION-BLOCK ORDER-RECORD
                              RL-DATA-LENGTH RL-KEY-BUFFER
                              RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL
           IF NOT RL-SUCCESS
               PERFORM REPORT-STATUS
           END-IF.

       REPORT-STATUS.
           MOVE RL-STATUS TO SHOWN-STATUS
           DISPLAY "ORDBROWSE: status " FUNCTION TRIM (SHOWN-STATUS)
           PERFORM REPORT-FAILURE.

       REPORT-FAILURE.
           ADD 1 TO FAILURE-COUNT
           DISPLAY "ORDBROWSE: " FUNCTION TRIM (STEP-NAME) " failed".
