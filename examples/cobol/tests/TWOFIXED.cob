      *>****************************************************************
      *> TWOFIXED - two files open at once, each through its own copy of
      *> the call items (prefixes PROD- and TALLY-); fixed format.
      *> Compiled with -D COMP5 it takes the COMP-5 items of
      *> RLCALL5.cpy instead of RLCALL.cpy.
      *>
      *> The data files, made empty before each run:
      *>   recman create prod.dat --record 60 --key 0,6 --key 6,30,dup
      *>   recman create tally.dat --record 8 --key 0,2,dup
      *>
      *> Both files are browsed in key 0 at the same time, one step on
      *> each in turn: the product code (PIC 9 DISPLAY) sorts as
      *> numbers, the tally count (COMP-5) as bytes, low-order byte
      *> first. RETURN-CODE 0 only if every call did as expected.
      *>****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. TWOFIXED.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
       >>IF COMP5 DEFINED
           COPY RLCALL5 REPLACING LEADING ==RL-== BY ==PROD-==.
           COPY RLCALL5 REPLACING LEADING ==RL-== BY ==TALLY-==.
       >>ELSE
           COPY RLCALL REPLACING LEADING ==RL-== BY ==PROD-==.
           COPY RLCALL REPLACING LEADING ==RL-== BY ==TALLY-==.
       >>END-IF

       01  PRODUCT-RECORD.
           05  PRODUCT-CODE         PIC 9(6).
           05  PRODUCT-NAME         PIC X(30).
           05  PRODUCT-PRICE        PIC 9(8).
           05  FILLER               PIC X(16).
       01  TALLY-RECORD.
           05  TALLY-COUNT          PIC 9(4) COMP-5.
           05  TALLY-CODE           PIC X(6).

      *> Code, name and count of the three products, stored in this
      *> order; their count is their code.
       01  SAMPLE-DATA.
           05  FILLER PIC X(36) VALUE "000256BOLT".
           05  FILLER PIC X(36) VALUE "000001NUT".
           05  FILLER PIC X(36) VALUE "000020WASHER".
       01  SAMPLE-TABLE REDEFINES SAMPLE-DATA.
           05  SAMPLE-PRODUCT       PIC X(36) OCCURS 3 TIMES.
       01  SAMPLE-INDEX             BINARY-LONG.

       01  PRODUCT-ORDER            PIC X(18).
       01  TALLY-ORDER              PIC X(18).
       01  STEP-NAME                PIC X(40).
       01  FAILURE-COUNT            BINARY-LONG VALUE 0.
       01  SHOWN-STATUS             PIC ZZZZ9.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           MOVE "open prod.dat" TO STEP-NAME
           MOVE SPACES TO PROD-KEY-BUFFER
           MOVE "prod.dat" TO PROD-KEY-BUFFER
           MOVE 0 TO PROD-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO PROD-KEY-NUMBER
           MOVE RL-OP-OPEN TO PROD-OPERATION
           PERFORM CALL-PRODUCTS
           MOVE "open tally.dat" TO STEP-NAME
           MOVE SPACES TO TALLY-KEY-BUFFER
           MOVE "tally.dat" TO TALLY-KEY-BUFFER
           MOVE 0 TO TALLY-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO TALLY-KEY-NUMBER
           MOVE RL-OP-OPEN TO TALLY-OPERATION
           PERFORM CALL-TALLIES
           IF FAILURE-COUNT = 0
               PERFORM INSERT-BOTH
               PERFORM BROWSE-BOTH
               PERFORM REFUSALS
               PERFORM CLOSE-BOTH
           END-IF
           IF FAILURE-COUNT = 0
               DISPLAY "TWOFIXED: every call gave the expected status"
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

       INSERT-BOTH.
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 3
               MOVE SPACES TO PRODUCT-RECORD
               MOVE SAMPLE-PRODUCT (SAMPLE-INDEX) TO PRODUCT-RECORD
               MOVE 1250 TO PRODUCT-PRICE
               MOVE "insert product" TO STEP-NAME
               MOVE LENGTH OF PRODUCT-RECORD TO PROD-DATA-LENGTH
               MOVE 0 TO PROD-KEY-NUMBER
               MOVE RL-OP-INSERT TO PROD-OPERATION
               PERFORM CALL-PRODUCTS
               MOVE PRODUCT-CODE TO TALLY-COUNT TALLY-CODE
               MOVE "insert tally" TO STEP-NAME
               MOVE LENGTH OF TALLY-RECORD TO TALLY-DATA-LENGTH
               MOVE 0 TO TALLY-KEY-NUMBER
               MOVE RL-OP-INSERT TO TALLY-OPERATION
               PERFORM CALL-TALLIES
           END-PERFORM.

      *> One read on each file in turn: each position block keeps its
      *> own place. The reads ignore what the key buffer holds (here a
      *> value after every code) and write the record's key value back.
       BROWSE-BOTH.
           MOVE SPACES TO PRODUCT-ORDER TALLY-ORDER
           MOVE RL-OP-GET-FIRST TO PROD-OPERATION TALLY-OPERATION
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 3
               MOVE "browse products" TO STEP-NAME
               MOVE ALL "9" TO PROD-KEY-BUFFER
               MOVE LENGTH OF PRODUCT-RECORD TO PROD-DATA-LENGTH
               MOVE 0 TO PROD-KEY-NUMBER
               PERFORM CALL-PRODUCTS
               MOVE PRODUCT-CODE
                 TO PRODUCT-ORDER (SAMPLE-INDEX * 6 - 5 : 6)
               IF PROD-KEY-BUFFER (1:6) NOT = PRODUCT-CODE
                   PERFORM REPORT-FAILURE
               END-IF
               MOVE "browse tallies" TO STEP-NAME
               MOVE LENGTH OF TALLY-RECORD TO TALLY-DATA-LENGTH
               MOVE 0 TO TALLY-KEY-NUMBER
               PERFORM CALL-TALLIES
               MOVE TALLY-CODE
                 TO TALLY-ORDER (SAMPLE-INDEX * 6 - 5 : 6)
               MOVE RL-OP-GET-NEXT TO PROD-OPERATION TALLY-OPERATION
           END-PERFORM
           MOVE "product order" TO STEP-NAME
           IF PRODUCT-ORDER NOT = "000001000020000256"
               DISPLAY "TWOFIXED: products in order " PRODUCT-ORDER
               PERFORM REPORT-FAILURE
           END-IF
           MOVE "tally order" TO STEP-NAME
           IF TALLY-ORDER NOT = "000256000001000020"
               DISPLAY "TWOFIXED: tallies in order " TALLY-ORDER
               PERFORM REPORT-FAILURE
           END-IF
           MOVE "products past the last" TO STEP-NAME
           MOVE RL-OP-GET-NEXT TO PROD-OPERATION
           PERFORM CALL-PRODUCTS-RAW
           IF NOT PROD-END-OF-FILE
               PERFORM REPORT-PRODUCT-STATUS
           END-IF
           MOVE "tallies past the last" TO STEP-NAME
           MOVE RL-OP-GET-NEXT TO TALLY-OPERATION
           PERFORM CALL-TALLIES-RAW
           IF NOT TALLY-END-OF-FILE
               MOVE TALLY-STATUS TO SHOWN-STATUS
               DISPLAY "TWOFIXED: " FUNCTION TRIM (STEP-NAME)
                       ": status " SHOWN-STATUS
               PERFORM REPORT-FAILURE
           END-IF.

       REFUSALS.
           MOVE "insert of a code present" TO STEP-NAME
           MOVE SAMPLE-PRODUCT (3) TO PRODUCT-RECORD
           MOVE LENGTH OF PRODUCT-RECORD TO PROD-DATA-LENGTH
           MOVE 0 TO PROD-KEY-NUMBER
           MOVE RL-OP-INSERT TO PROD-OPERATION
           PERFORM CALL-PRODUCTS-RAW
           IF NOT PROD-DUPLICATE-KEY
               PERFORM REPORT-PRODUCT-STATUS
           END-IF
           MOVE "get equal of a code not present" TO STEP-NAME
           MOVE SPACES TO PROD-KEY-BUFFER
           MOVE "999999" TO PROD-KEY-BUFFER
           MOVE RL-OP-GET-EQUAL TO PROD-OPERATION
           PERFORM CALL-PRODUCTS-RAW
           IF NOT PROD-KEY-NOT-FOUND
               PERFORM REPORT-PRODUCT-STATUS
           END-IF.

       CLOSE-BOTH.
           MOVE "close prod.dat" TO STEP-NAME
           MOVE RL-OP-CLOSE TO PROD-OPERATION
           PERFORM CALL-PRODUCTS
           MOVE "close tally.dat" TO STEP-NAME
           MOVE RL-OP-CLOSE TO TALLY-OPERATION
           PERFORM CALL-TALLIES.

      *> A call that must succeed; the -RAW forms leave the status to
      *> the caller.
       CALL-PRODUCTS.
           PERFORM CALL-PRODUCTS-RAW
           IF NOT PROD-SUCCESS
               PERFORM REPORT-PRODUCT-STATUS
           END-IF.

       CALL-PRODUCTS-RAW.
           CALL "_BTRV" USING PROD-OPERATION PROD-STATUS
                              PROD-POSITION-BLOCK PRODUCT-RECORD
                              PROD-DATA-LENGTH PROD-KEY-BUFFER
                              PROD-KEY-NUMBER
               RETURNING PROD-RESULT
           END-CALL
           IF PROD-RESULT NOT = PROD-STATUS
               DISPLAY "TWOFIXED: result differs from the status"
               PERFORM REPORT-FAILURE
           END-IF.

       CALL-TALLIES.
           PERFORM CALL-TALLIES-RAW
           IF NOT TALLY-SUCCESS
               MOVE TALLY-STATUS TO SHOWN-STATUS
               DISPLAY "TWOFIXED: " FUNCTION TRIM (STEP-NAME)
                       ": status " SHOWN-STATUS
               PERFORM REPORT-FAILURE
           END-IF.

       CALL-TALLIES-RAW.
           CALL "_BTRV" USING TALLY-OPERATION TALLY-STATUS
                              TALLY-POSITION-BLOCK TALLY-RECORD
                              TALLY-DATA-LENGTH TALLY-KEY-BUFFER
                              TALLY-KEY-NUMBER
               RETURNING TALLY-RESULT
           END-CALL
           IF TALLY-RESULT NOT = TALLY-STATUS
               DISPLAY "TWOFIXED: result differs from the status"
               PERFORM REPORT-FAILURE
           END-IF.

       REPORT-PRODUCT-STATUS.
           MOVE PROD-STATUS TO SHOWN-STATUS
           DISPLAY "TWOFIXED: " FUNCTION TRIM (STEP-NAME)
                   ": status " SHOWN-STATUS
           PERFORM REPORT-FAILURE.

       REPORT-FAILURE.
           ADD 1 TO FAILURE-COUNT
           DISPLAY "TWOFIXED: failed: " FUNCTION TRIM (STEP-NAME).
