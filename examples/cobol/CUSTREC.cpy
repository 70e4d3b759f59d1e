      *>****************************************************************
      *> CUSTREC.cpy - the 108-byte customer record, byte for byte as
      *> the data file stores it: seven text fields, left-aligned and
      *> padded with spaces, no filler between or after them.
      *>
      *> The data file is defined by demo/sample/customers.layout,
      *> which this record mirrors.
      *>****************************************************************
       01  CUSTOMER-RECORD.
           05  CUSTOMER-CODE        PIC X(6).
           05  CUSTOMER-NAME        PIC X(14).
           05  FURIGANA             PIC X(10).
           05  POSTAL-CODE          PIC X(8).
           05  ADDRESS-1            PIC X(30).
           05  ADDRESS-2            PIC X(30).
      *> YYYY.MM.DD, Western calendar.
           05  BIRTH-DATE           PIC X(10).

       78  CUSTOMER-RECORD-LENGTH      VALUE 108.
      *> Key numbers: code (unique), furigana and birth date (both
      *> allow duplicates, kept in the order they were stored).
       78  CUSTOMER-KEY-CODE           VALUE 0.
       78  CUSTOMER-KEY-FURIGANA       VALUE 1.
       78  CUSTOMER-KEY-BIRTH-DATE     VALUE 2.
