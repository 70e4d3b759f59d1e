      *****************************************************************
      * CUSTDEMO - a COBOL program that keeps customer records through
      * the interface library's _BTRV entry.
      *
      * Usage: CUSTDEMO [FILE]   (default customers.dat)
      * FILE is an empty customer data file made by recman create
      * from demo/sample/customers.layout.
      *
      * The program stores five customers, is refused a sixth with a
      * code already present, reads one by its code, browses the
      * furigana key (two customers share one) forward and backward,
      * changes one record, deletes another and closes the file. It
      * checks the status of every call against the one it expects and
      * ends with RETURN-CODE 0 only if all of them matched; each
      * mismatch is shown on the console.
      *
      * It leaves these records in the file, in code order:
      *     C00001 YAMADA TARO, C00002 SATO HANAKO (moved to a new
      *     address), C00003 SUZUKI ICHIRO, C00005 ITO MISAKI.
      *****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. CUSTDEMO.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.
           COPY CUSTREC.

      * The five customers the program stores, in the record layout.
       01  SAMPLE-DATA.
           05  FILLER.
               10  FILLER PIC X(6)  VALUE "C00001".
               10  FILLER PIC X(14) VALUE "YAMADA TARO".
               10  FILLER PIC X(10) VALUE "YAMADA".
               10  FILLER PIC X(8)  VALUE "100-0001".
               10  FILLER PIC X(30) VALUE "1-1 CHIYODA".
               10  FILLER PIC X(30) VALUE "CHIYODA-KU TOKYO".
               10  FILLER PIC X(10) VALUE "1970.01.15".
           05  FILLER.
               10  FILLER PIC X(6)  VALUE "C00002".
               10  FILLER PIC X(14) VALUE "SATO HANAKO".
               10  FILLER PIC X(10) VALUE "SATO".
               10  FILLER PIC X(8)  VALUE "530-0001".
               10  FILLER PIC X(30) VALUE "2-3 UMEDA".
               10  FILLER PIC X(30) VALUE "KITA-KU OSAKA".
               10  FILLER PIC X(10) VALUE "1985.06.30".
           05  FILLER.
               10  FILLER PIC X(6)  VALUE "C00003".
               10  FILLER PIC X(14) VALUE "SUZUKI ICHIRO".
               10  FILLER PIC X(10) VALUE "SUZUKI".
               10  FILLER PIC X(8)  VALUE "460-0008".
               10  FILLER PIC X(30) VALUE "4-5 SAKAE".
               10  FILLER PIC X(30) VALUE "NAKA-KU NAGOYA".
               10  FILLER PIC X(10) VALUE "1962.11.03".
           05  FILLER.
               10  FILLER PIC X(6)  VALUE "C00004".
               10  FILLER PIC X(14) VALUE "YAMADA JIRO".
               10  FILLER PIC X(10) VALUE "YAMADA".
               10  FILLER PIC X(8)  VALUE "060-0001".
               10  FILLER PIC X(30) VALUE "6-7 KITA ICHIJO".
               10  FILLER PIC X(30) VALUE "CHUO-KU SAPPORO".
               10  FILLER PIC X(10) VALUE "1990.03.21".
      * The second address line is left empty: all spaces.
           05  FILLER.
               10  FILLER PIC X(6)  VALUE "C00005".
               10  FILLER PIC X(14) VALUE "ITO MISAKI".
               10  FILLER PIC X(10) VALUE "ITO".
               10  FILLER PIC X(8)  VALUE "810-0001".
               10  FILLER PIC X(30) VALUE "8-9 TENJIN CHUO-KU FUKUOKA".
               10  FILLER PIC X(30) VALUE SPACES.
               10  FILLER PIC X(10) VALUE "1985.06.30".
       01  SAMPLE-TABLE REDEFINES SAMPLE-DATA.
           05  SAMPLE-RECORD        PIC X(108) OCCURS 5 TIMES.
       01  SAMPLE-INDEX             BINARY-LONG.

       01  DATA-FILE-NAME           PIC X(255).

      * The check of each call: which step, the status it must give,
      * and how many calls did not give theirs.
       01  STEP-NAME                PIC X(40).
       01  EXPECTED-STATUS          BINARY-SHORT UNSIGNED.
       01  FAILURE-COUNT            BINARY-LONG VALUE 0.
       01  SHOWN-STATUS             PIC ZZZZ9.
       01  SHOWN-EXPECTED           PIC ZZZZ9.

      * The customer codes a browse met, in the order it met them;
      * a browse gives up after ten records.
       01  BROWSE-CODES             PIC X(60).
       01  BROWSE-TABLE REDEFINES BROWSE-CODES.
           05  BROWSE-CODE          PIC X(6) OCCURS 10 TIMES.
       01  BROWSE-COUNT             BINARY-LONG.
       01  BROWSE-NEXT-OPERATION    BINARY-SHORT UNSIGNED.

      * _X2INT and _INT2X: one character and its code.
       01  ONE-CHARACTER            PIC X.
       01  CHARACTER-CODE           BINARY-SHORT UNSIGNED.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           PERFORM OPEN-DATA-FILE
           IF FAILURE-COUNT = 0
               PERFORM INSERT-CUSTOMERS
               PERFORM INSERT-DUPLICATE-CODE
               PERFORM FIND-BY-CODE
               PERFORM CONVERT-CHARACTER
               PERFORM BROWSE-FURIGANA-FORWARD
               PERFORM BROWSE-FURIGANA-BACKWARD
               PERFORM UPDATE-ADDRESS
               PERFORM DELETE-CUSTOMER
               PERFORM CLOSE-DATA-FILE
           END-IF
           IF FAILURE-COUNT = 0
               DISPLAY "CUSTDEMO: every call gave the expected status"
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE FAILURE-COUNT TO SHOWN-STATUS
               DISPLAY "CUSTDEMO: " FUNCTION TRIM (SHOWN-STATUS)
                       " check(s) failed"
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

      * The file name ends at the first space of the key buffer; the
      * data length is 0 and the key number carries the open mode.
       OPEN-DATA-FILE.
           MOVE SPACES TO DATA-FILE-NAME
           ACCEPT DATA-FILE-NAME FROM COMMAND-LINE
           IF DATA-FILE-NAME = SPACES
               MOVE "customers.dat" TO DATA-FILE-NAME
           END-IF
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE DATA-FILE-NAME TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           MOVE "open" TO STEP-NAME
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

       INSERT-CUSTOMERS.
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 5
               MOVE SAMPLE-RECORD (SAMPLE-INDEX) TO CUSTOMER-RECORD
               MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE CUSTOMER-KEY-CODE TO RL-KEY-NUMBER
               MOVE RL-OP-INSERT TO RL-OPERATION
               MOVE "insert" TO STEP-NAME
               MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
               PERFORM CALL-AND-CHECK
           END-PERFORM.

      * Key 0 is unique: a second customer C00003 is refused.
       INSERT-DUPLICATE-CODE.
           MOVE SAMPLE-RECORD (3) TO CUSTOMER-RECORD
           MOVE "SUZUKI SABURO" TO CUSTOMER-NAME
           MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE CUSTOMER-KEY-CODE TO RL-KEY-NUMBER
           MOVE RL-OP-INSERT TO RL-OPERATION
           MOVE "insert of a code already present" TO STEP-NAME
           MOVE RL-ST-DUPLICATE-KEY TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

       FIND-BY-CODE.
           MOVE SPACES TO CUSTOMER-RECORD
           MOVE "C00003" TO RL-KEY-BUFFER
           PERFORM GET-EQUAL-BY-CODE
           MOVE "get equal" TO STEP-NAME
           IF CUSTOMER-NAME NOT = "SUZUKI ICHIRO"
              OR RL-DATA-LENGTH NOT = CUSTOMER-RECORD-LENGTH
              OR RL-KEY-BUFFER (1:6) NOT = "C00003"
               PERFORM REPORT-WRONG-RECORD
           END-IF
           MOVE "C99999" TO RL-KEY-BUFFER
           MOVE "get equal of a code not present" TO STEP-NAME
           MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE CUSTOMER-KEY-CODE TO RL-KEY-NUMBER
           MOVE RL-OP-GET-EQUAL TO RL-OPERATION
           MOVE RL-ST-KEY-NOT-FOUND TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

      * The record read is C00003: its first byte is "C", code 67 in
      * ASCII; the code one higher turned back into a byte is "D".
       CONVERT-CHARACTER.
           MOVE "_X2INT" TO STEP-NAME
           CALL "_X2INT" USING CUSTOMER-CODE (1:1) CHARACTER-CODE
               RETURNING RL-RESULT
           END-CALL
           IF RL-RESULT NOT = 0 OR CHARACTER-CODE NOT = 67
               PERFORM REPORT-WRONG-RECORD
           END-IF
           ADD 1 TO CHARACTER-CODE
           MOVE "_INT2X" TO STEP-NAME
           CALL "_INT2X" USING CHARACTER-CODE ONE-CHARACTER
               RETURNING RL-RESULT
           END-CALL
           IF RL-RESULT NOT = 0 OR ONE-CHARACTER NOT = "D"
               PERFORM REPORT-WRONG-RECORD
           END-IF.

      * Furigana order; the two YAMADA records in the order stored.
       BROWSE-FURIGANA-FORWARD.
           MOVE RL-OP-GET-FIRST TO RL-OPERATION
           MOVE RL-OP-GET-NEXT TO BROWSE-NEXT-OPERATION
           MOVE "browse key 1 forward" TO STEP-NAME
           PERFORM BROWSE-FURIGANA
           IF BROWSE-CODES NOT = "C00005C00002C00003C00001C00004"
               PERFORM REPORT-WRONG-ORDER
           END-IF.

       BROWSE-FURIGANA-BACKWARD.
           MOVE RL-OP-GET-LAST TO RL-OPERATION
           MOVE RL-OP-GET-PREVIOUS TO BROWSE-NEXT-OPERATION
           MOVE "browse key 1 backward" TO STEP-NAME
           PERFORM BROWSE-FURIGANA
           IF BROWSE-CODES NOT = "C00004C00001C00003C00002C00005"
               PERFORM REPORT-WRONG-ORDER
           END-IF.

      * Starts with RL-OPERATION (first or last) and moves with
      * BROWSE-NEXT-OPERATION until there is no record further on.
      * The data length the first read left serves every later move.
       BROWSE-FURIGANA.
           MOVE SPACES TO BROWSE-CODES
           MOVE 0 TO BROWSE-COUNT
           MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE CUSTOMER-KEY-FURIGANA TO RL-KEY-NUMBER
           PERFORM CALL-RECORD-MANAGER
           PERFORM UNTIL RL-STATUS NOT = RL-ST-SUCCESS
                      OR BROWSE-COUNT = 10
               ADD 1 TO BROWSE-COUNT
               MOVE CUSTOMER-CODE TO BROWSE-CODE (BROWSE-COUNT)
               MOVE BROWSE-NEXT-OPERATION TO RL-OPERATION
               PERFORM CALL-RECORD-MANAGER
           END-PERFORM
           MOVE RL-ST-END-OF-FILE TO EXPECTED-STATUS
           PERFORM CHECK-STATUS.

      * Update acts on the record the Get Equal just read.
       UPDATE-ADDRESS.
           MOVE "C00002" TO RL-KEY-BUFFER
           PERFORM GET-EQUAL-BY-CODE
           MOVE "530-0017" TO POSTAL-CODE
           MOVE "1-1 KAKUDA" TO ADDRESS-1
           MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE RL-OP-UPDATE TO RL-OPERATION
           MOVE "update" TO STEP-NAME
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

       DELETE-CUSTOMER.
           MOVE "C00004" TO RL-KEY-BUFFER
           PERFORM GET-EQUAL-BY-CODE
           MOVE RL-OP-DELETE TO RL-OPERATION
           MOVE "delete" TO STEP-NAME
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK
           MOVE "C00004" TO RL-KEY-BUFFER
           MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE RL-OP-GET-EQUAL TO RL-OPERATION
           MOVE "get equal of the deleted code" TO STEP-NAME
           MOVE RL-ST-KEY-NOT-FOUND TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

       CLOSE-DATA-FILE.
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-CLOSE TO RL-OPERATION
           MOVE "close" TO STEP-NAME
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

      * Reads the customer whose code the caller put in the key buffer
      * (a MOVE of the code pads the rest of the buffer with spaces).
       GET-EQUAL-BY-CODE.
           MOVE CUSTOMER-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE CUSTOMER-KEY-CODE TO RL-KEY-NUMBER
           MOVE RL-OP-GET-EQUAL TO RL-OPERATION
           MOVE "get equal" TO STEP-NAME
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           PERFORM CALL-AND-CHECK.

       CALL-AND-CHECK.
           PERFORM CALL-RECORD-MANAGER
           PERFORM CHECK-STATUS.

      * The one call of the record manager. RETURNING keeps the result
      * out of RETURN-CODE, which the program sets itself at the end.
       CALL-RECORD-MANAGER.
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              CUSTOMER-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL.

      * The library returns the status it stored; both must be the one
      * expected.
       CHECK-STATUS.
           IF RL-STATUS NOT = EXPECTED-STATUS
              OR RL-RESULT NOT = RL-STATUS
               ADD 1 TO FAILURE-COUNT
               MOVE RL-STATUS TO SHOWN-STATUS
               MOVE EXPECTED-STATUS TO SHOWN-EXPECTED
               DISPLAY "CUSTDEMO: " FUNCTION TRIM (STEP-NAME)
                       ": status " FUNCTION TRIM (SHOWN-STATUS)
                       ", expected " FUNCTION TRIM (SHOWN-EXPECTED)
           END-IF.

       REPORT-WRONG-RECORD.
           ADD 1 TO FAILURE-COUNT
           DISPLAY "CUSTDEMO: " FUNCTION TRIM (STEP-NAME)
                   ": wrong result"
           DISPLAY "  record [" CUSTOMER-RECORD "]".

       REPORT-WRONG-ORDER.
           ADD 1 TO FAILURE-COUNT
           DISPLAY "CUSTDEMO: " FUNCTION TRIM (STEP-NAME)
                   ": codes in order [" FUNCTION TRIM (BROWSE-CODES)
                   "]".
