      *>****************************************************************
      *> ORDREC.cpy - the bench's order record, 64 bytes, three keys:
      *> ORDER-NUMBER (key 0, unique), ORDER-CUSTOMER (key 1) and
      *> ORDER-DATE (key 2), both with duplicates. Every key is PIC X
      *> or unsigned PIC 9 DISPLAY, so bytes order it as values.
      *>****************************************************************
       01  ORDER-RECORD.
           05  ORDER-NUMBER         PIC 9(8).
           05  ORDER-CUSTOMER       PIC X(10).
           05  ORDER-DATE           PIC 9(8).
           05  ORDER-AMOUNT         PIC 9(9).
           05  ORDER-TEXT           PIC X(29).
