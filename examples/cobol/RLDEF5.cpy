      *>****************************************************************
      *> RLDEF5.cpy - a file's definition as Create (RL-OP-CREATE)
      *> reads it and Stat (RL-OP-STAT) writes it, declared as PIC ...
      *> COMP-5 (RLDEF.cpy: the same in GnuCOBOL's own binary types).
      *> Pass it as the record buffer of the call.
      *>
      *> A header of 16 bytes, then one 16-byte entry per key,
      *> in key order (a key is one byte range, one segment). Integers
      *> in the machine's byte order. Room for every key a file can
      *> have (119): Stat needs a data length of at least 16 + 16 per
      *> key of the file; Create reads 16 + 16 per key it is given.
      *>
      *> Create takes the record length, the number of keys and per key
      *> its position (from 1), length and flags; it ignores the fields
      *> only Stat fills (page size, number of records, distinct
      *> values). Start from LOW-VALUES: the file flags, the type and
      *> the reserved bytes must be 0.
      *>
      *> Copy it with a prefix of the program's own for a second
      *> definition: COPY RLDEF5 REPLACING LEADING ==RL-== BY ==NEW-==.
      *>
      *> Valid in fixed and free format: code within columns 8-72,
      *> comments introduced by "*>".
      *>****************************************************************
      *> Key flags, added together: duplicates allowed; an Update may
      *> change the key's value (without it the key is fixed: 10);
      *> another segment of the key follows; the segment descends; the
      *> type byte counts; type 0 compares a-z as A-Z.
       78  RL-KEY-FLAG-DUPLICATES   VALUE 1.
       78  RL-KEY-FLAG-MODIFIABLE   VALUE 2.
       78  RL-KEY-FLAG-SEGMENT-FOLLOWS VALUE 16.
       78  RL-KEY-FLAG-DESCENDING   VALUE 64.
       78  RL-KEY-FLAG-TYPED        VALUE 256.
       78  RL-KEY-FLAG-CASE-INSENSITIVE VALUE 1024.
      *> Create's key number: replace an existing data file in place,
      *> or never replace anything (an existing file: status 59).
       78  RL-CREATE-REPLACE        VALUE 0.
       78  RL-CREATE-NEW-ONLY       VALUE -1.
       01  RL-DEFINITION.
           05  RL-DEF-RECORD-LENGTH PIC 9(4) COMP-5.
      *>   Stat: the store's page size.
           05  RL-DEF-PAGE-SIZE     PIC 9(4) COMP-5.
           05  RL-DEF-KEY-COUNT     PIC 9(4) COMP-5.
      *>   Stat: the number of records.
           05  RL-DEF-RECORD-COUNT  PIC 9(9) COMP-5.
      *>   None known: 0.
           05  RL-DEF-FILE-FLAGS    PIC 9(4) COMP-5.
           05  FILLER               PIC X(4).
      *>   One entry a key segment, in key order.
           05  RL-DEF-KEY           OCCURS 119 TIMES.
      *>       The first byte of the key in the record is position 1.
               10  RL-DEF-KEY-POSITION PIC 9(4) COMP-5.
               10  RL-DEF-KEY-LENGTH   PIC 9(4) COMP-5.
               10  RL-DEF-KEY-FLAGS    PIC 9(4) COMP-5.
      *>       Stat: 0, not kept.
               10  RL-DEF-KEY-DISTINCT PIC 9(9) COMP-5.
      *>       With RL-KEY-FLAG-TYPED: 0 bytes, 1 and 2 signed and
      *>       unsigned machine order, 3 and 4 big-endian, 5 packed,
      *>       6 zoned; else 0.
               10  RL-DEF-KEY-TYPE     PIC X.
               10  FILLER              PIC X(5).
