      *>****************************************************************
      *> RLPOS.cpy - one position block: what a program needs for one
      *> more open file when it shares the other call items (operation,
      *> status, data length, key buffer, key number) of RLCALL.cpy.
      *> Copy it with a prefix of the program's own:
      *>     COPY RLPOS REPLACING LEADING ==RL-== BY ==STOCK-==.
      *> gives STOCK-POSITION-BLOCK, passed in the third place of the
      *> CALL for that file. Owned by the engine from the open to the
      *> close; never touched by the program.
      *>
      *> Valid in fixed and free format: code within columns 8-72,
      *> comments introduced by "*>".
      *>****************************************************************
       01  RL-POSITION-BLOCK        PIC X(128).
