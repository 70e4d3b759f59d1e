      *****************************************************************
      * LOCKEDIT - reads an account with a lock, "shows" it, and
      * writes it back: the multi-user read, look, rewrite of a
      * program whose copies share one data file.
      *
      * Usage: LOCKEDIT FILE ACCOUNT AMOUNT [NOWAIT]
      *
      * 1. Create makes FILE (the account number is key 0) with
      *    account A-1 at 1000 when it is not there yet; an existing
      *    file (status 59) is used as it is.
      * 2. Get Equal with a single lock reads ACCOUNT. Without NOWAIT
      *    the read waits while another copy holds the record (at most
      *    the engine's lock-wait limit); with NOWAIT a locked record
      *    answers 84 at once and the user is told to try later: no
      *    other copy's change is lost, and this copy changes nothing.
      * 3. The record is shown; the program waits for a line on
      *    standard input (the operator looking at the screen), adds
      *    AMOUNT to the balance and updates the record, which also
      *    releases the lock.
      *
      * RETURN-CODE: 0 updated, 2 the record was locked (NOWAIT),
      * 1 any other status.
      *****************************************************************
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LOCKEDIT.

       DATA DIVISION.
       WORKING-STORAGE SECTION.
           COPY RLCODES.
           COPY RLCALL.
           COPY RLDEF.

       01  ACCOUNT-RECORD.
           05  ACCOUNT-NUMBER       PIC X(8).
           05  ACCOUNT-OWNER        PIC X(20).
           05  ACCOUNT-BALANCE      PIC 9(10).
           05  FILLER               PIC X(2).
       78  ACCOUNT-RECORD-LENGTH    VALUE 40.

       01  COMMAND-ARGUMENTS        PIC X(300).
       01  DATA-FILE-NAME           PIC X(255).
       01  WANTED-ACCOUNT           PIC X(8).
       01  AMOUNT-TEXT              PIC X(10).
       01  WAIT-WORD                PIC X(10).
       01  CHANGE-AMOUNT            PIC 9(10).
       01  LOCK-BIAS                BINARY-SHORT UNSIGNED.
       01  OPERATOR-LINE            PIC X(80).
       01  SHOWN-STATUS             PIC ZZZZ9.
       01  SHOWN-BALANCE            PIC Z(9)9.

       PROCEDURE DIVISION.
       MAIN-PROGRAM.
           PERFORM READ-COMMAND-LINE
           PERFORM CREATE-IF-MISSING
           PERFORM OPEN-DATA-FILE
           PERFORM READ-WITH-LOCK
           EVALUATE TRUE
               WHEN RL-SUCCESS
                   PERFORM SHOW-AND-UPDATE
               WHEN RL-RECORD-LOCKED
                   DISPLAY "LOCKEDIT: " FUNCTION TRIM (WANTED-ACCOUNT)
                           " is being changed by another user: "
                           "try again later"
                   MOVE 2 TO RETURN-CODE
               WHEN OTHER
                   PERFORM REPORT-STATUS
           END-EVALUATE
           MOVE RL-OP-CLOSE TO RL-OPERATION
           PERFORM CALL-RECORD-MANAGER
           STOP RUN.

       READ-COMMAND-LINE.
           MOVE SPACES TO COMMAND-ARGUMENTS DATA-FILE-NAME
                          WANTED-ACCOUNT AMOUNT-TEXT WAIT-WORD
           ACCEPT COMMAND-ARGUMENTS FROM COMMAND-LINE
           UNSTRING COMMAND-ARGUMENTS DELIMITED BY ALL SPACES
               INTO DATA-FILE-NAME WANTED-ACCOUNT AMOUNT-TEXT WAIT-WORD
           END-UNSTRING
           MOVE FUNCTION NUMVAL (AMOUNT-TEXT) TO CHANGE-AMOUNT
           IF WAIT-WORD = "NOWAIT"
               MOVE RL-OP-SINGLE-NOWAIT-LOCK TO LOCK-BIAS
           ELSE
               MOVE RL-OP-SINGLE-WAIT-LOCK TO LOCK-BIAS
           END-IF.

       CREATE-IF-MISSING.
           MOVE LOW-VALUES TO RL-DEFINITION
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DEF-RECORD-LENGTH
           MOVE 1 TO RL-DEF-KEY-COUNT
           MOVE 1 TO RL-DEF-KEY-POSITION (1)
           MOVE 8 TO RL-DEF-KEY-LENGTH (1)
           MOVE 0 TO RL-DEF-KEY-FLAGS (1)
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE DATA-FILE-NAME TO RL-KEY-BUFFER
           COMPUTE RL-DATA-LENGTH = 16 + 16
           MOVE RL-CREATE-NEW-ONLY TO RL-KEY-NUMBER
           MOVE RL-OP-CREATE TO RL-OPERATION
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              RL-DEFINITION RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL
           IF RL-SUCCESS
               PERFORM OPEN-DATA-FILE
               MOVE "A-1     SATO HANAKO         0000001000  "
                   TO ACCOUNT-RECORD
               MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
               MOVE 0 TO RL-KEY-NUMBER
               MOVE RL-OP-INSERT TO RL-OPERATION
               PERFORM CALL-RECORD-MANAGER
               MOVE RL-OP-CLOSE TO RL-OPERATION
               PERFORM CALL-RECORD-MANAGER
           END-IF.

       OPEN-DATA-FILE.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE DATA-FILE-NAME TO RL-KEY-BUFFER
           MOVE 0 TO RL-DATA-LENGTH
           MOVE RL-MODE-NORMAL TO RL-KEY-NUMBER
           MOVE RL-OP-OPEN TO RL-OPERATION
           PERFORM CALL-RECORD-MANAGER
           IF NOT RL-SUCCESS
               PERFORM REPORT-STATUS
               STOP RUN
           END-IF.

      * The read of a record that is to be changed: Get Equal plus a
      * single-lock bias. Other copies' reads without a lock go on.
       READ-WITH-LOCK.
           MOVE SPACES TO RL-KEY-BUFFER
           MOVE WANTED-ACCOUNT TO RL-KEY-BUFFER
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE 0 TO RL-KEY-NUMBER
           COMPUTE RL-OPERATION = RL-OP-GET-EQUAL + LOCK-BIAS
           PERFORM CALL-RECORD-MANAGER.

      * The record is this copy's until the update: the operator may
      * take as long as needed.
       SHOW-AND-UPDATE.
           MOVE ACCOUNT-BALANCE TO SHOWN-BALANCE
           DISPLAY "LOCKEDIT: " FUNCTION TRIM (ACCOUNT-NUMBER)
                   " holds " FUNCTION TRIM (SHOWN-BALANCE)
                   "; press Enter to add " FUNCTION TRIM (AMOUNT-TEXT)
           ACCEPT OPERATOR-LINE
           ADD CHANGE-AMOUNT TO ACCOUNT-BALANCE
           MOVE ACCOUNT-RECORD-LENGTH TO RL-DATA-LENGTH
           MOVE RL-OP-UPDATE TO RL-OPERATION
           PERFORM CALL-RECORD-MANAGER
           IF RL-SUCCESS
               MOVE ACCOUNT-BALANCE TO SHOWN-BALANCE
               DISPLAY "LOCKEDIT: " FUNCTION TRIM (ACCOUNT-NUMBER)
                       " now holds " FUNCTION TRIM (SHOWN-BALANCE)
               MOVE 0 TO RETURN-CODE
           ELSE
               PERFORM REPORT-STATUS
           END-IF.

       REPORT-STATUS.
           MOVE RL-STATUS TO SHOWN-STATUS
           DISPLAY "LOCKEDIT: status " FUNCTION TRIM (SHOWN-STATUS)
           MOVE 1 TO RETURN-CODE.

       CALL-RECORD-MANAGER.
           CALL "_BTRV" USING RL-OPERATION RL-STATUS RL-POSITION-BLOCK
                              ACCOUNT-RECORD RL-DATA-LENGTH
                              RL-KEY-BUFFER RL-KEY-NUMBER
               RETURNING RL-RESULT
           END-CALL.
