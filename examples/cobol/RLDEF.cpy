      *>****************************************************************
      *> RLDEF.cpy - a file's definition as Create (RL-OP-CREATE)
      *> reads it and Stat (RL-OP-STAT) writes it, in GnuCOBOL's own
      *> binary types (RLDEF5.cpy: the same as PIC ... COMP-5).
      *> Pass it as the record buffer of the call.
      *>
      *> A header of 16 bytes, then one 16-byte entry per key
      *> segment: the keys in key order, each key's segments in
      *> order, each but its last with RL-KEY-FLAG-SEGMENT-FOLLOWS.
      *> Integers in the machine's byte order. Room for the most
      *> segments a file can have (119 keys of 8): Stat needs a data
      *> length of at least 16 + 16 per segment of the file (a smaller
      *> one: status 22, nothing written); Create reads 16 + 16 per
      *> segment it is given. RL-DEF-KEY-COUNT counts keys, not
      *> segments.
      *>
      *> Create takes the record length, the number of keys and per
      *> segment its position, length, flags and type; it ignores the
      *> fields only Stat fills (page size, number of records, distinct
      *> values). A position counts from 1: recman's offset plus 1.
      *> Start from LOW-VALUES: the file flags and the reserved bytes
      *> must be 0, and so must the type without RL-KEY-FLAG-TYPED.
      *>
      *> Copy it with a prefix of the program's own for a second
      *> definition: COPY RLDEF REPLACING LEADING ==RL-== BY ==NEW-==.
      *>
      *> Valid in fixed and free format: code within columns 8-72,
      *> comments introduced by "*>".
      *>****************************************************************
      *> Key flags, added together: duplicates allowed; an Update may
      *> change the key's value (without it the key is fixed: 10);
      *> another segment of the key follows; the segment descends; the
      *> type byte counts; type 0 compares a-z as A-Z. Duplicates and
      *> modifiable are the whole key's: the same on each segment.
       78  RL-KEY-FLAG-DUPLICATES   VALUE 1.
       78  RL-KEY-FLAG-MODIFIABLE   VALUE 2.
       78  RL-KEY-FLAG-SEGMENT-FOLLOWS VALUE 16.
       78  RL-KEY-FLAG-DESCENDING   VALUE 64.
       78  RL-KEY-FLAG-TYPED        VALUE 256.
       78  RL-KEY-FLAG-CASE-INSENSITIVE VALUE 1024.
      *> Segment types, with RL-KEY-FLAG-TYPED: unsigned bytes; a
      *> signed and an unsigned integer in the machine's order (COMP-5,
      *> 1, 2, 4 or 8 bytes); the same high-order byte first (COMP,
      *> BINARY: 2, 4 or 8); packed decimal (COMP-3); zoned decimal,
      *> the sign overpunched on the last digit (PIC S9(n) DISPLAY).
       78  RL-KEY-TYPE-BYTES        VALUE 0.
       78  RL-KEY-TYPE-INT          VALUE 1.
       78  RL-KEY-TYPE-UINT         VALUE 2.
       78  RL-KEY-TYPE-INT-BE       VALUE 3.
       78  RL-KEY-TYPE-UINT-BE      VALUE 4.
       78  RL-KEY-TYPE-PACKED       VALUE 5.
       78  RL-KEY-TYPE-ZONED        VALUE 6.
      *> Create's key number: replace an existing data file in place,
      *> or never replace anything (an existing file: status 59).
       78  RL-CREATE-REPLACE        VALUE 0.
       78  RL-CREATE-NEW-ONLY       VALUE -1.
       01  RL-DEFINITION.
           05  RL-DEF-RECORD-LENGTH BINARY-SHORT UNSIGNED.
      *>   Stat: the store's page size.
           05  RL-DEF-PAGE-SIZE     BINARY-SHORT UNSIGNED.
           05  RL-DEF-KEY-COUNT     BINARY-SHORT UNSIGNED.
      *>   Stat: the number of records.
           05  RL-DEF-RECORD-COUNT  BINARY-LONG UNSIGNED.
      *>   None known: 0.
           05  RL-DEF-FILE-FLAGS    BINARY-SHORT UNSIGNED.
           05  FILLER               PIC X(4).
      *>   One entry a key segment, in key order.
           05  RL-DEF-KEY           OCCURS 952 TIMES.
      *>       The first byte of the record is position 1.
               10  RL-DEF-KEY-POSITION BINARY-SHORT UNSIGNED.
               10  RL-DEF-KEY-LENGTH   BINARY-SHORT UNSIGNED.
               10  RL-DEF-KEY-FLAGS    BINARY-SHORT UNSIGNED.
      *>       Stat: 0, not kept.
               10  RL-DEF-KEY-DISTINCT BINARY-LONG UNSIGNED.
      *>       With RL-KEY-FLAG-TYPED one of the RL-KEY-TYPE- codes;
      *>       else 0.
               10  RL-DEF-KEY-TYPE     BINARY-CHAR UNSIGNED.
               10  FILLER              PIC X(5).
