      *>****************************************************************
      *> RECLINK.cpy - everything a program with one open file needs:
      *> the codes as named constants (RLCODES.cpy) and one set of call
      *> items (RLCALL.cpy). A program with more files copies RLCODES
      *> once and RLCALL (or RLPOS) once per file instead; see there.
      *>
      *> Valid in fixed and free format: code within columns 8-72,
      *> comments introduced by "*>".
      *>****************************************************************
           COPY RLCODES.
           COPY RLCALL.
