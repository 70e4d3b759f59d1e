      *****************************************************************
      * TRANSFER - a COBOL program that makes its own data file and
      * moves an amount between two accounts in one transaction,
      * through the interface library's _BTRV entry.
      *
      * Usage: TRANSFER FILE [TO]   (TO: the account credited, A-2 by
      *                              default)
      *
      * 1. Create makes FILE with two keys: the account number (key 0,
      *    unique and fixed: no update may change it) and the owner
      *    (key 1, duplicates). If FILE exists already (status 59) the
      *    program goes on with the accounts it holds; otherwise it
      *    stores accounts A-1 (1000), A-2 (500) and A-3 (250).
      * 2. A key-only Get Equal checks that account A-1 exists; Get
      *    Position remembers where its record is.
      * 3. Stat and a scan in physical order (Step First, Step Next)
      *    count the records; both counts must agree.
      * 4. In one transaction: 300 is taken from A-1 (Update), then TO
      *    is read and credited (Update), and End Transaction commits
      *    both. When TO is not there (status 4), Abort Transaction
      *    undoes the first update: neither change is made.
      * 5. Get Direct returns to A-1 by its position and shows the
      *    balance it now has: 700 after a transfer, what it had before
      *    after an abort.
      *
      * Each call's status is checked against the one the step
      * expects; RETURN-CODE is 0 only if all matched. Run it again on
      * the same file with a TO that is missing (TRANSFER FILE A-9):
      * the transfer is aborted and A-1 keeps its balance.
      *****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. TRANSFER.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.
           COPY RLDEF.

      * The account record, 40 bytes: number, owner, balance as DISPLAY
      * digits (a key on it would sort as numbers).
       01  ACCOUNT-RECORD.
           05  ACCOUNT-NUMBER       PIC X(8).
           05  ACCOUNT-OWNER        PIC X(20).
           05  ACCOUNT-BALANCE      PIC 9(10).
           05  FILLER               PIC X(2).
      * Get Direct reads the position from the data buffer's first
      * four bytes.
       01  ACCOUNT-POSITION-VIEW REDEFINES ACCOUNT-RECORD.
           05  DIRECT-POSITION      BINARY-LONG UNSIGNED.
           05  FILLER               PIC X(36).
       78  ACCOUNT-RECORD-LENGTH    VALUE 40.
       78  ACCOUNT-KEY-NUMBER       VALUE 0.
       78  ACCOUNT-KEY-OWNER        VALUE 1.

       01  SAMPLE-DATA.
           05  FILLER PIC X(40)
               VALUE "A-1     SATO HANAKO         0000001000  ".
           05  FILLER PIC X(40)
               VALUE "A-2     SUZUKI ICHIRO       0000000500  ".
           05  FILLER PIC X(40)
               VALUE "A-3     SATO HANAKO         0000000250  ".
       01  SAMPLE-TABLE REDEFINES SAMPLE-DATA.
           05  SAMPLE-RECORD        PIC X(40) OCCURS 3 TIMES.
       01  SAMPLE-INDEX             BINARY-LONG.

       01  COMMAND-ARGUMENTS        PIC X(300).
       01  DATA-FILE-NAME           PIC X(255).
       01  FROM-ACCOUNT             PIC X(8) VALUE "A-1".
       01  TO-ACCOUNT               PIC X(8).
       01  TRANSFER-AMOUNT          PIC 9(10) VALUE 300.
       01  BALANCE-BEFORE           PIC 9(10).

      * Where Get Position puts the position of A-1's record.
       01  REMEMBERED-POSITION      BINARY-LONG UNSIGNED.
       01  STAT-RECORD-COUNT        BINARY-LONG UNSIGNED.
       01  STEP-RECORD-COUNT        BINARY-LONG UNSIGNED.
       01  FILE-CREATED             PIC X VALUE "N".
           88  FILE-IS-NEW              VALUE "Y".
       01  TRANSFER-DONE            PIC X VALUE "N".
           88  TRANSFER-COMMITTED       VALUE "Y".

      * The check of each call: which step, the status it must give,
      * and how many calls did not give theirs.
       01  STEP-NAME                PIC X(40).
       01  EXPECTED-STATUS          BINARY-SHORT UNSIGNED.
       01  FAILURE-COUNT            BINARY-LONG VALUE 0.
       01  SHOWN-STATUS             PIC ZZZZ9.
       01  SHOWN-EXPECTED           PIC ZZZZ9.
       01  SHOWN-COUNT              PIC ZZZZ9.
       01  SHOWN-BALANCE            PIC Z(9)9.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           PERFORM READ-COMMAND-LINE
           PERFORM CREATE-DATA-FILE
           PERFORM OPEN-DATA-FILE
           IF FAILURE-COUNT = 0
               PERFORM CHECK-AND-REMEMBER-SOURCE
               PERFORM COUNT-RECORDS
               PERFORM TRANSFER-AMOUNT-IN-ONE-TRANSACTION
               PERFORM RETURN-TO-SOURCE
               PERFORM CLOSE-DATA-FILE
           END-IF
           IF FAILURE-COUNT = 0
               DISPLAY "TRANSFER: every call gave the expected status"
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE FAILURE-COUNT TO SHOWN-STATUS
               DISPLAY "TRANSFER: " FUNCTION TRIM (SHOWN-STATUS)
                       " check(s) failed"
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

       READ-COMMAND-LINE.
           MOVE SPACES TO COMMAND-ARGUMENTS DATA-FILE-NAME TO-ACCOUNT
           ACCEPT COMMAND-ARGUMENTS FROM COMMAND-LINE
           UNSTRING COMMAND-ARGUMENTS DELIMITED BY ALL SPACES
               INTO DATA-FILE-NAME TO-ACCOUNT
           END-UNSTRING
           IF DATA-FILE-NAME = SPACES
               MOVE "accounts.dat" TO DATA-FILE-NAME
           END-IF
           IF TO-ACCOUNT = SPACES
               MOVE "A-2" TO TO-ACCOUNT
           END-IF.

      * Create takes the name in the key buffer, as Open does, and the
      * definition in the data buffer. RL-CREATE-NEW-ONLY never
      * replaces a file: an existing one gives status 59.
       CREATE-DATA-FILE.
           MOVE LOW-VALUES TO RL-DEFINITION
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DEF-RECORD-LENGTH
           MOVE 2 TO RL-DEF-KEY-COUNT
           MOVE 1 TO RL-DEF-KEY-POSITION (1)
           MOVE 8 TO RL-DEF-KEY-LENGTH (1)
           MOVE 0 TO RL-DEF-KEY-FLAGS (1)
           MOVE 9 TO RL-DEF-KEY-POSITION (2)
           MOVE 20 TO RL-DEF-KEY-LENGTH (2)
           COMPUTE RL-DEF-KEY-FLAGS (2) =
               RL-KEY-FLAG-DUPLICATES + RL-KEY-FLAG-MODIFIABLE
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE DATA-FILE-NAME TO RL-KEY-BUFFER
           COMPUTE RL-DATA-LENGTH = 16 + 2 * 16
           MOVE RL-CREATE-NEW-ONLY TO RL-KEY-NUMBER
           MOVE RL-OP-CREATE TO RL-OPERATION
           MOVE "create" TO STEP-NAME
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              RL-DEFINITION RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL
           IF RL-STATUS = RL-ST-FILE-EXISTS
               DISPLAY "TRANSFER: " FUNCTION TRIM (DATA-FILE-NAME)
                       " exists; its accounts are used"
               MOVE RL-ST-FILE-EXISTS TO EXPECTED-STATUS
           ELSE
               MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
               SET FILE-IS-NEW TO TRUE
           END-IF
           PERFORM CHECK-STATUS.

       OPEN-DATA-FILE.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE DATA-FILE-NAME TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           MOVE "open" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS
           IF FAILURE-COUNT = 0 AND FILE-IS-NEW
               PERFORM INSERT-ACCOUNTS
           END-IF.

       INSERT-ACCOUNTS.
           PERFORM VARYING SAMPLE-INDEX FROM 1 BY 1
                   UNTIL SAMPLE-INDEX > 3
               MOVE SAMPLE-RECORD (SAMPLE-INDEX) TO ACCOUNT-RECORD
               MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE ACCOUNT-KEY-NUMBER TO RL-KEY-NUMBER
               MOVE RL-OP-INSERT TO RL-OPERATION
               MOVE "insert" TO STEP-NAME
               PERFORM CALL-EXPECTING-SUCCESS
           END-PERFORM.

      * A key-only read (the operation plus RL-OP-KEY-ONLY) finds
      * the record without copying it; Get Position then gives the
      * position of that record, in four bytes.
       CHECK-AND-REMEMBER-SOURCE.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE FROM-ACCOUNT TO RL-KEY-BUFFER
           MOVE ACCOUNT-KEY-NUMBER TO RL-KEY-NUMBER
           COMPUTE RL-OPERATION = RL-OP-GET-EQUAL + RL-OP-KEY-ONLY
           MOVE "key-only get equal of the source" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS
           MOVE 4 TO RL-DATA-LENGTH
           MOVE RL-OP-GET-POSITION TO RL-OPERATION
           MOVE "get position" TO STEP-NAME
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              REMEMBERED-POSITION RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL
           PERFORM CHECK-STATUS.

      * Stat counts the records; so does a scan in order of position.
       COUNT-RECORDS.
           MOVE "stat" TO STEP-NAME
           PERFORM STAT-FILE
           MOVE 0 TO STEP-RECORD-COUNT
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE RL-OP-STEP-FIRST TO RL-OPERATION
           MOVE "step first" TO STEP-NAME
           PERFORM CALL-RECORD-MANAGER
           PERFORM UNTIL RL-STATUS NOT = RL-ST-SUCCESS
                      OR STEP-RECORD-COUNT > 1000
               ADD 1 TO STEP-RECORD-COUNT
               MOVE RL-OP-STEP-NEXT TO RL-OPERATION
               PERFORM CALL-RECORD-MANAGER
           END-PERFORM
           MOVE "step next to the end" TO STEP-NAME
           MOVE RL-ST-END-OF-FILE TO EXPECTED-STATUS
           PERFORM CHECK-STATUS
           MOVE STEP-RECORD-COUNT TO SHOWN-COUNT
           DISPLAY "TRANSFER: " FUNCTION TRIM (SHOWN-COUNT)
                   " accounts"
           IF STEP-RECORD-COUNT NOT = STAT-RECORD-COUNT
               ADD 1 TO FAILURE-COUNT
               MOVE STAT-RECORD-COUNT TO SHOWN-EXPECTED
               DISPLAY "TRANSFER: the scan met "
                       FUNCTION TRIM (SHOWN-COUNT) " records, Stat "
                       "counts " FUNCTION TRIM (SHOWN-EXPECTED)
           END-IF.

       STAT-FILE.
           MOVE LENGTH OF RL-DEFINITION TO RL-DATA-LENGTH
           MOVE RL-OP-STAT TO RL-OPERATION
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              RL-DEFINITION RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL
           PERFORM CHECK-STATUS
           MOVE RL-DEF-RECORD-COUNT TO STAT-RECORD-COUNT
           IF RL-DEF-RECORD-LENGTH NOT = ACCOUNT-RECORD-LENGTH
              OR RL-DEF-KEY-COUNT NOT = 2
              OR RL-DEF-KEY-FLAGS (1) NOT = 0
               ADD 1 TO FAILURE-COUNT
               DISPLAY "TRANSFER: stat: not the definition created"
           END-IF.

      * Both updates or neither: the debit and the credit are one
      * transaction. A missing account to credit aborts it, and the
      * debit already made is undone with it.
       TRANSFER-AMOUNT-IN-ONE-TRANSACTION.
           MOVE RL-OP-BEGIN-TRANSACTION TO RL-OPERATION
           MOVE "begin transaction" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE FROM-ACCOUNT TO RL-KEY-BUFFER
           PERFORM READ-ACCOUNT
           MOVE ACCOUNT-BALANCE TO BALANCE-BEFORE
           SUBTRACT TRANSFER-AMOUNT FROM ACCOUNT-BALANCE
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE RL-OP-UPDATE TO RL-OPERATION
           MOVE "update the source" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE TO-ACCOUNT TO RL-KEY-BUFFER
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE ACCOUNT-KEY-NUMBER TO RL-KEY-NUMBER
           MOVE RL-OP-GET-EQUAL TO RL-OPERATION
           PERFORM CALL-RECORD-MANAGER
           IF RL-STATUS = RL-ST-SUCCESS
               ADD TRANSFER-AMOUNT TO ACCOUNT-BALANCE
               MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE RL-OP-UPDATE TO RL-OPERATION
               MOVE "update the account credited" TO STEP-NAME
               PERFORM CALL-EXPECTING-SUCCESS
           ELSE
               MOVE "get equal of the account credited" TO STEP-NAME
               MOVE RL-ST-KEY-NOT-FOUND TO EXPECTED-STATUS
               PERFORM CHECK-STATUS
           END-IF
           IF RL-STATUS = RL-ST-SUCCESS
               MOVE RL-OP-END-TRANSACTION TO RL-OPERATION
               MOVE "end transaction" TO STEP-NAME
               PERFORM CALL-EXPECTING-SUCCESS
               SET TRANSFER-COMMITTED TO TRUE
               MOVE TRANSFER-AMOUNT TO SHOWN-BALANCE
               DISPLAY "TRANSFER: moved " FUNCTION TRIM (SHOWN-BALANCE)
                       " from " FUNCTION TRIM (FROM-ACCOUNT) " to "
                       FUNCTION TRIM (TO-ACCOUNT)
           ELSE
               MOVE RL-OP-ABORT-TRANSACTION TO RL-OPERATION
               MOVE "abort transaction" TO STEP-NAME
               PERFORM CALL-EXPECTING-SUCCESS
               DISPLAY "TRANSFER: no account " FUNCTION TRIM
                       (TO-ACCOUNT) ": transfer aborted, nothing "
                       "changed"
           END-IF.

      * Get Direct: the position in the data buffer's first four
      * bytes, the record back in its place.
       RETURN-TO-SOURCE.
           MOVE REMEMBERED-POSITION TO DIRECT-POSITION
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE ACCOUNT-KEY-NUMBER TO RL-KEY-NUMBER
           MOVE RL-OP-GET-DIRECT TO RL-OPERATION
           MOVE "get direct" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS
           IF ACCOUNT-NUMBER NOT = FROM-ACCOUNT
               ADD 1 TO FAILURE-COUNT
               DISPLAY "TRANSFER: get direct: record [" ACCOUNT-RECORD
                       "]"
           END-IF
           IF NOT TRANSFER-COMMITTED
              AND ACCOUNT-BALANCE NOT = BALANCE-BEFORE
               ADD 1 TO FAILURE-COUNT
               DISPLAY "TRANSFER: the aborted debit is still there"
           END-IF
           MOVE ACCOUNT-BALANCE TO SHOWN-BALANCE
           DISPLAY "TRANSFER: " FUNCTION TRIM (FROM-ACCOUNT)
                   " holds " FUNCTION TRIM (SHOWN-BALANCE).

       READ-ACCOUNT.
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE ACCOUNT-KEY-NUMBER TO RL-KEY-NUMBER
           MOVE RL-OP-GET-EQUAL TO RL-OPERATION
           MOVE "get equal" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS.

       CLOSE-DATA-FILE.
           MOVE RL-OP-CLOSE TO RL-OPERATION
           MOVE "close" TO STEP-NAME
           PERFORM CALL-EXPECTING-SUCCESS.

       CALL-EXPECTING-SUCCESS.
           MOVE RL-ST-SUCCESS TO EXPECTED-STATUS
           PERFORM CALL-RECORD-MANAGER
           PERFORM CHECK-STATUS.

      * The one call of the record manager with the account record.
      * RETURNING keeps the result out of RETURN-CODE, which the
      * program sets itself at the end.
       CALL-RECORD-MANAGER.
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              ACCOUNT-RECORD RL-DATA-LENGTH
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
               DISPLAY "TRANSFER: " FUNCTION TRIM (STEP-NAME)
                       ": status " FUNCTION TRIM (SHOWN-STATUS)
                       ", expected " FUNCTION TRIM (SHOWN-EXPECTED)
           END-IF.
