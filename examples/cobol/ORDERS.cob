      *****************************************************************
      * ORDERS - order entry on two data files, each order one
      * transaction over both: the stock item is read, its quantity
      * checked and taken, and the order inserted; End commits both
      * changes or, after a crash at any moment, neither.
      *
      * Usage:
      *   ORDERS SETUP  STOCK              ten items of 1000 each
      *   ORDERS TAKE   STOCK ORDERS CUST N   N orders of customer CUST
      *   ORDERS BROWSE ORDERS CUST          CUST's orders, oldest first
      *   ORDERS REPORT STOCK ORDERS         stock against orders
      *
      * The files, made empty before SETUP:
      *   recman create STOCK  --record 32 --key 0,8
      *   recman create ORDERS --record 56 --key 0,20 --key 20,22,dup
      *
      * TAKE: per order, Begin; Get Equal of the item in STOCK with a
      * single wait lock (another order's transaction on the item is
      * waited for until its End); when it holds less than the quantity
      * ordered, Abort (a shortage); else Update the item and Insert the
      * order into ORDERS; End. Other items and orders are never waited
      * for. A record or file another program holds (84, 85), an item
      * changed since it was read (80) or an order number taken at the
      * same moment (5) aborts the order and tries it again.
      * REPORT adds up every order per item: each item's stock
      * and its orders must make 1000. RETURN-CODE 0 when all went as
      * expected (REPORT: when stock and orders agree), else 1.
      *****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDERS.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.

       01  STOCK-BLOCK              PIC X(128).
       01  ORDERS-BLOCK             PIC X(128).

      * A stock item, 32 bytes: code (key 0), name, quantity.
       01  STOCK-RECORD.
           05  ITEM-CODE            PIC X(8).
           05  ITEM-NAME            PIC X(14).
           05  ITEM-QUANTITY        PIC 9(8).
           05  FILLER               PIC X(2).
       78  STOCK-RECORD-LENGTH      VALUE 32.

      * An order, 56 bytes: number (key 0), customer and date (key 1,
      * duplicates: a customer's orders in date order), item, quantity.
       01  ORDER-RECORD.
           05  ORDER-NUMBER.
               10  ORDER-STAMP      PIC X(16).
               10  ORDER-SERIAL     PIC 9(4).
           05  ORDER-CUSTOMER       PIC X(6).
           05  ORDER-DATE           PIC X(16).
           05  ORDER-ITEM           PIC X(8).
           05  ORDER-QUANTITY       PIC 9(4).
           05  FILLER               PIC X(2).
       78  ORDER-RECORD-LENGTH      VALUE 56.
       78  INITIAL-QUANTITY         VALUE 1000.
       78  ITEM-COUNT               VALUE 10.

       01  COMMAND-ARGUMENTS        PIC X(600).
       01  MODE-WORD                PIC X(8).
       01  STOCK-FILE-NAME          PIC X(255).
       01  ORDERS-FILE-NAME         PIC X(255).
       01  ARGUMENT-3               PIC X(255).
       01  ARGUMENT-4               PIC X(255).
       01  CUSTOMER                 PIC X(6).
       01  ORDERS-WANTED            PIC 9(6).
       01  ORDERS-DONE              PIC 9(6) VALUE 0.
       01  SHORTAGES                PIC 9(6) VALUE 0.
       01  SERIAL                   PIC 9(4) VALUE 0.
       01  RANDOM-SEED              PIC 9(8).
       01  RANDOM-VALUE             PIC 9(8).
       01  ITEM-NUMBER              PIC 99.
       01  WANTED-QUANTITY          PIC 9(4).
       01  ORDER-STATE              PIC X VALUE "N".
           88  ORDER-FINISHED           VALUE "Y".
           88  ORDER-TO-RETRY           VALUE "R".
           88  ORDER-OPEN               VALUE "N".

       01  ORDERED-TABLE.
           05  ORDERED              PIC 9(8) OCCURS 10 TIMES.
       01  ITEM-TOTAL               PIC 9(8).
       01  LISTED                   PIC 9(6) VALUE 0.

       01  STEP-NAME                PIC X(40).
       01  FAILURES                 PIC 9(4) VALUE 0.
       01  SHOWN-STATUS             PIC ZZZZ9.
       01  SHOWN-NUMBER             PIC Z(7)9.
       01  SHOWN-OTHER              PIC Z(7)9.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           MOVE SPACES TO COMMAND-ARGUMENTS MODE-WORD STOCK-FILE-NAME
                          ORDERS-FILE-NAME ARGUMENT-3 ARGUMENT-4
           ACCEPT COMMAND-ARGUMENTS FROM COMMAND-LINE
           UNSTRING COMMAND-ARGUMENTS DELIMITED BY ALL SPACES
               INTO MODE-WORD STOCK-FILE-NAME ORDERS-FILE-NAME
                    ARGUMENT-3 ARGUMENT-4
           END-UNSTRING
           EVALUATE MODE-WORD
               WHEN "SETUP"  PERFORM SETUP-STOCK
               WHEN "TAKE"   PERFORM TAKE-ORDERS
               WHEN "BROWSE" PERFORM BROWSE-ORDERS
               WHEN "REPORT" PERFORM REPORT-STOCK
               WHEN OTHER
                   DISPLAY "usage: ORDERS SETUP|TAKE|BROWSE|REPORT ..."
                   ADD 1 TO FAILURES
           END-EVALUATE
           IF FAILURES = 0
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

       SETUP-STOCK.
           PERFORM OPEN-STOCK
           PERFORM VARYING ITEM-NUMBER FROM 1 BY 1
                   UNTIL ITEM-NUMBER > ITEM-COUNT OR FAILURES > 0
               PERFORM MAKE-ITEM-CODE
               MOVE "STOCK ITEM" TO ITEM-NAME
               MOVE INITIAL-QUANTITY TO ITEM-QUANTITY
               MOVE RL-OP-INSERT TO RL-OPERATION
               MOVE STOCK-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE "insert an item" TO STEP-NAME
               CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                                  STOCK-RECORD RL-DATA-LENGTH
                                  RL-KEY-BUFFER RL-KEY-NUMBER
               END-CALL
               PERFORM EXPECT-SUCCESS
           END-PERFORM
           DISPLAY "ORDERS: stock of " ITEM-COUNT " items set up".

       TAKE-ORDERS.
           MOVE ARGUMENT-3 TO CUSTOMER
           MOVE ARGUMENT-4 TO ORDERS-WANTED
           MOVE FUNCTION CURRENT-DATE (9:8) TO RANDOM-SEED
           COMPUTE RANDOM-VALUE = FUNCTION RANDOM (RANDOM-SEED)
                                  * 99999999
           PERFORM OPEN-STOCK
           PERFORM OPEN-ORDERS
           PERFORM UNTIL ORDERS-DONE + SHORTAGES >= ORDERS-WANTED
                      OR FAILURES > 0
               COMPUTE ITEM-NUMBER =
                   FUNCTION INTEGER (FUNCTION RANDOM * ITEM-COUNT) + 1
               COMPUTE WANTED-QUANTITY =
                   FUNCTION INTEGER (FUNCTION RANDOM * 3) + 1
               SET ORDER-TO-RETRY TO TRUE
               PERFORM UNTIL NOT ORDER-TO-RETRY OR FAILURES > 0
                   SET ORDER-OPEN TO TRUE
                   PERFORM TAKE-ONE-ORDER
               END-PERFORM
           END-PERFORM
           MOVE ORDERS-DONE TO SHOWN-NUMBER
           MOVE SHORTAGES TO SHOWN-OTHER
           DISPLAY "ORDERS: " FUNCTION TRIM (SHOWN-NUMBER)
                   " orders taken, " FUNCTION TRIM (SHOWN-OTHER)
                   " short".

      * One order in one transaction; ORDER-STATE tells how it ended.
       TAKE-ONE-ORDER.
           MOVE RL-OP-BEGIN-TRANSACTION TO RL-OPERATION
           MOVE "begin" TO STEP-NAME
           CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                              STOCK-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
           END-CALL
           PERFORM EXPECT-SUCCESS
           PERFORM MAKE-ITEM-CODE
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE ITEM-CODE TO RL-KEY-BUFFER
           MOVE 0 TO RL-KEY-NUMBER
           MOVE STOCK-RECORD-LENGTH TO RL-DATA-LENGTH
           COMPUTE RL-OPERATION = RL-OP-GET-EQUAL
                                + RL-OP-SINGLE-WAIT-LOCK
           MOVE "read the item" TO STEP-NAME
           CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                              STOCK-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
           END-CALL
           IF RL-STATUS = RL-ST-RECORD-LOCKED
               PERFORM ABORT-ORDER
               SET ORDER-TO-RETRY TO TRUE
           ELSE
               PERFORM EXPECT-SUCCESS
           END-IF
           IF FAILURES = 0 AND ORDER-OPEN
              AND ITEM-QUANTITY < WANTED-QUANTITY
               PERFORM ABORT-ORDER
               ADD 1 TO SHORTAGES
               SET ORDER-FINISHED TO TRUE
           END-IF
           IF FAILURES = 0 AND ORDER-OPEN
               SUBTRACT WANTED-QUANTITY FROM ITEM-QUANTITY
               MOVE STOCK-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE RL-OP-UPDATE TO RL-OPERATION
               MOVE "take the stock" TO STEP-NAME
               CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                                  STOCK-RECORD RL-DATA-LENGTH
                                  RL-KEY-BUFFER RL-KEY-NUMBER
               END-CALL
               PERFORM CHECK-CHANGE
           END-IF
           IF FAILURES = 0 AND ORDER-OPEN
               ADD 1 TO SERIAL
               MOVE FUNCTION CURRENT-DATE (1:16) TO ORDER-STAMP
               MOVE SERIAL TO ORDER-SERIAL
               MOVE CUSTOMER TO ORDER-CUSTOMER
               MOVE ORDER-STAMP TO ORDER-DATE
               MOVE ITEM-CODE TO ORDER-ITEM
               MOVE WANTED-QUANTITY TO ORDER-QUANTITY
               MOVE ORDER-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE RL-OP-INSERT TO RL-OPERATION
               MOVE "insert the order" TO STEP-NAME
               CALL "_BTRV" USING RL-OPERATION RL-STATUS ORDERS-BLOCK
                                  ORDER-RECORD RL-DATA-LENGTH
                                  RL-KEY-BUFFER RL-KEY-NUMBER
               END-CALL
               PERFORM CHECK-CHANGE
           END-IF
           IF FAILURES = 0 AND ORDER-OPEN
               MOVE RL-OP-END-TRANSACTION TO RL-OPERATION
               MOVE "end" TO STEP-NAME
               CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                                  STOCK-RECORD RL-DATA-LENGTH
                                  RL-KEY-BUFFER RL-KEY-NUMBER
               END-CALL
               PERFORM EXPECT-SUCCESS
               ADD 1 TO ORDERS-DONE
               SET ORDER-FINISHED TO TRUE
           END-IF.

      * A file another program is changing, an item changed since it
      * was read, an order number taken at the same moment: the order
      * is undone, to be tried again.
       CHECK-CHANGE.
           IF RL-STATUS = RL-ST-FILE-BUSY OR RL-STATUS = RL-ST-CONFLICT
              OR RL-STATUS = RL-ST-DUPLICATE-KEY
              OR RL-STATUS = RL-ST-RECORD-LOCKED
               PERFORM ABORT-ORDER
               SET ORDER-TO-RETRY TO TRUE
           ELSE
               PERFORM EXPECT-SUCCESS
           END-IF.

       ABORT-ORDER.
           MOVE RL-OP-ABORT-TRANSACTION TO RL-OPERATION
           MOVE "abort" TO STEP-NAME
           CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                              STOCK-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
           END-CALL
           PERFORM EXPECT-SUCCESS.

       BROWSE-ORDERS.
           MOVE ORDERS-FILE-NAME TO CUSTOMER
           MOVE STOCK-FILE-NAME TO ORDERS-FILE-NAME
           PERFORM OPEN-ORDERS
           MOVE LOW-VALUES TO RL-KEY-BUFFER
           MOVE CUSTOMER TO RL-KEY-BUFFER (1:6)
           MOVE 1 TO RL-KEY-NUMBER
           MOVE ORDER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE RL-OP-GET-GREATER-OR-EQUAL TO RL-OPERATION
           PERFORM READ-ORDER
           PERFORM UNTIL RL-STATUS NOT = RL-ST-SUCCESS
                      OR ORDER-CUSTOMER NOT = CUSTOMER
               ADD 1 TO LISTED
               DISPLAY ORDER-DATE (1:8) " " ORDER-DATE (9:6) " "
                       ORDER-ITEM " " ORDER-QUANTITY
               MOVE RL-OP-GET-NEXT TO RL-OPERATION
               PERFORM READ-ORDER
           END-PERFORM
           IF RL-STATUS NOT = RL-ST-SUCCESS
              AND RL-STATUS NOT = RL-ST-END-OF-FILE
               MOVE "browse" TO STEP-NAME
               PERFORM EXPECT-SUCCESS
           END-IF
           MOVE LISTED TO SHOWN-NUMBER
           DISPLAY "ORDERS: " FUNCTION TRIM (SHOWN-NUMBER)
                   " orders of " CUSTOMER.

       READ-ORDER.
           MOVE ORDER-RECORD-LENGTH TO RL-DATA-LENGTH
           CALL "_BTRV" USING RL-OPERATION RL-STATUS ORDERS-BLOCK
                              ORDER-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
           END-CALL.

       REPORT-STOCK.
           PERFORM OPEN-STOCK
           PERFORM OPEN-ORDERS
           INITIALIZE ORDERED-TABLE
           MOVE RL-OP-STEP-FIRST TO RL-OPERATION
           PERFORM READ-ORDER
           PERFORM UNTIL RL-STATUS NOT = RL-ST-SUCCESS
               MOVE ORDER-ITEM (7:2) TO ITEM-NUMBER
               IF ITEM-NUMBER < 1 OR ITEM-NUMBER > ITEM-COUNT
                   DISPLAY "ORDERS: an order of no item: " ORDER-ITEM
                   ADD 1 TO FAILURES
               ELSE
                   ADD ORDER-QUANTITY TO ORDERED (ITEM-NUMBER)
               END-IF
               MOVE RL-OP-STEP-NEXT TO RL-OPERATION
               PERFORM READ-ORDER
           END-PERFORM
           MOVE "read the orders" TO STEP-NAME
           PERFORM EXPECT-END-OF-FILE
           PERFORM VARYING ITEM-NUMBER FROM 1 BY 1
                   UNTIL ITEM-NUMBER > ITEM-COUNT
               PERFORM MAKE-ITEM-CODE
               MOVE SPACES TO RL-KEY-BUFFER
               MOVE ITEM-CODE TO RL-KEY-BUFFER
               MOVE 0 TO RL-KEY-NUMBER
               MOVE STOCK-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE RL-OP-GET-EQUAL TO RL-OPERATION
               MOVE "read an item" TO STEP-NAME
               CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                                  STOCK-RECORD RL-DATA-LENGTH
                                  RL-KEY-BUFFER RL-KEY-NUMBER
               END-CALL
               PERFORM EXPECT-SUCCESS
               COMPUTE ITEM-TOTAL = ITEM-QUANTITY
                                    + ORDERED (ITEM-NUMBER)
               IF ITEM-TOTAL NOT = INITIAL-QUANTITY
                   MOVE ITEM-QUANTITY TO SHOWN-NUMBER
                   MOVE ORDERED (ITEM-NUMBER) TO SHOWN-OTHER
                   DISPLAY "ORDERS: " ITEM-CODE " holds "
                           FUNCTION TRIM (SHOWN-NUMBER) ", its orders "
                           FUNCTION TRIM (SHOWN-OTHER)
                   ADD 1 TO FAILURES
               END-IF
           END-PERFORM
           IF FAILURES = 0
               DISPLAY "ORDERS: stock and orders agree"
           END-IF.

       MAKE-ITEM-CODE.
           MOVE SPACES TO ITEM-CODE
           STRING "ITEM-" DELIMITED BY SIZE
                  "0" DELIMITED BY SIZE
                  ITEM-NUMBER DELIMITED BY SIZE
               INTO ITEM-CODE
           END-STRING.

       OPEN-STOCK.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE STOCK-FILE-NAME TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           MOVE "open the stock" TO STEP-NAME
           CALL "_BTRV" USING RL-OPERATION RL-STATUS STOCK-BLOCK
                              STOCK-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
           END-CALL
           PERFORM EXPECT-SUCCESS.

       OPEN-ORDERS.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE ORDERS-FILE-NAME TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           MOVE "open the orders" TO STEP-NAME
           CALL "_BTRV" USING RL-OPERATION RL-STATUS ORDERS-BLOCK
                              ORDER-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
           END-CALL
           PERFORM EXPECT-SUCCESS.

       EXPECT-SUCCESS.
           IF RL-STATUS NOT = RL-ST-SUCCESS
               PERFORM SHOW-FAILURE
           END-IF.

       EXPECT-END-OF-FILE.
           IF RL-STATUS NOT = RL-ST-END-OF-FILE
               PERFORM SHOW-FAILURE
           END-IF.

       SHOW-FAILURE.
           ADD 1 TO FAILURES
           MOVE RL-STATUS TO SHOWN-STATUS
           DISPLAY "ORDERS: " FUNCTION TRIM (STEP-NAME) ": status "
                   FUNCTION TRIM (SHOWN-STATUS).
