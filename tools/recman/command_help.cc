/*
 * Holds the command line help of recman as one table and answers two questions from it.
 * FindCommandHelp looks a command up by name and hands out its entry, while OverallHelp walks the
 * same table to list each command with its summary between a fixed opening and a fixed closing
 * text. A command added to the table therefore appears in both without further code. Nothing here
 * prints or changes state: the table is constant, built once at program start, and callers get
 * either a pointer into it or a new string.
 */
#include "command_help.h"

namespace recman {

namespace {

// What the text commands share, for their help.
#define RECMAN_FIELDS_HELP                                                              \
  "  --fields W1,W2,...  the field widths in bytes, xW for a binary field written as\n" \
  "                      hex, two digits a byte, W:TYPE[:unsigned][:SCALE] for a\n" \
  "                      number as COBOL keeps it, written as a decimal (TYPE int,\n" \
  "                      uint, int-be, uint-be, packed or zoned; for example\n" \
  "                      6,x4,4:int,6:packed:2,8:zoned:unsigned); without it, the\n" \
  "                      fields of the layout FILE keeps\n"

// Each entry gives the command name, its one-line summary and the full help, in that order; the
// order of entries is the order OverallHelp lists them in. Adjacent literals join into one string,
// so a comma forgotten after a name would merge it with the summary and the command would no
// longer be found. RECMAN_FIELDS_HELP is pasted in the same way, outside the quotes and after a
// space, since a name touching the closing quote would be read as a literal suffix. Each help line
// carries its own line break, and a backslash meant for the reader is doubled.
const std::vector<CommandHelp> kHelp = {
    {"create", "make a new, empty data file",
     "usage: recman create FILE --layout LAYOUT\n"
     "       recman create FILE --record LEN --key SEGMENT[+SEGMENT...] [--key ...]\n"
     "       recman create LINK --server CONNINFO --name NAME [--allow-plaintext]\n"
     "                          (--layout LAYOUT | --record ... --key ...)\n"
     "\n"
     "Makes a new, empty data file. An existing FILE is refused and left as it is.\n"
     "With --server the file is made on that PostgreSQL server, under NAME (1 to 48\n"
     "of a-z, 0-9 and _, starting with a letter), and LINK is the link to it that\n"
     "programs open. CONNINFO is a libpq connection string or a postgresql:// URI and\n"
     "holds no password: keep that in a password file (PGPASSFILE or ~/.pgpass) or a\n"
     "service file. To another machine, CONNINFO without sslmode is reached with\n"
     "sslmode=verify-full; a weaker sslmode written for another machine is refused\n"
     "unless --allow-plaintext is given.\n"
     "\n"
     "  --allow-plaintext  keep a weaker sslmode written for another machine\n"
     "  --layout LAYOUT  a layout file: the record length, the fields and the keys;\n"
     "                   FILE keeps it, and load, dump and get then need no --fields\n"
     "  --record LEN     the record length in bytes (without a layout file)\n"
     "  --key SEGMENT    one key, in key-number order; a SEGMENT is OFFSET,LEN[,WORD...]\n"
     "                   with the words dup (duplicates allowed) and fixed (an update\n"
     "                   may not change the value) for the key, desc and a type for\n"
     "                   the segment: bytes nocase int uint int-be uint-be packed zoned\n"
     "                   autoinc (a 2, 4 or 8-byte int the file numbers: an insert of\n"
     "                   0 takes the next number)\n"
     "\n"
     "example: recman create CUSTOMER.MKD --layout customers.layout\n"},
    {"link", "write a link to a data file on a server",
     "usage: recman link LINK --server CONNINFO --name NAME [--allow-plaintext]\n"
     "       recman link LINK --server-of OTHER --name NAME [--allow-plaintext]\n"
     "\n"
     "Writes the link file LINK (which must not exist) to the data file NAME on the\n"
     "PostgreSQL server CONNINFO, once the server shows that it has that file.\n"
     "CONNINFO holds no password (see recman help create). It may name several\n"
     "hosts, as libpq allows (host=a,b port=5432,5433 target_session_attrs=read-write),\n"
     "for a primary and its standbys. --server-of copies the server text of the\n"
     "link OTHER byte for byte: links to one cluster should carry the same text,\n"
     "since a program shares one session per server text. A weaker sslmode than\n"
     "verify-full written for another machine is refused unless --allow-plaintext\n"
     "is given (see recman help create).\n"
     "\n"
     "example: recman link CUSTOMER.MKD --server \"host=db.example dbname=records\" --name customers\n"
     "         recman link ORDERS.MKD --server-of CUSTOMER.MKD --name orders\n"},
    {"clone", "make an empty file with another file's definition and layout",
     "usage: recman clone FILE NEW\n"
     "\n"
     "Makes a new, empty NEW with the record length, keys and layout of FILE. An\n"
     "existing NEW is refused.\n"
     "\n"
     "example: recman clone CUSTOMER.MKD TEST.MKD\n"},
    {"load", "add records from text or from raw bytes",
     "usage: recman load FILE SOURCE [--fields W1,W2,...] [--escaped] [--commit-every N] [--reject BAD]\n"
     "       recman load FILE SOURCE --raw [--commit-every N] [--reject BAD]\n"
     "\n"
     "Adds the records of SOURCE to FILE; SOURCE - is standard input. Text is UTF-8,\n"
     "one record a line, the fields separated by tabs, as dump writes it. By default\n"
     "the whole load is one transaction: a bad line and nothing is loaded; up to 10\n"
     "bad lines are named, each with its number and what is wrong with it. On a\n"
     "terminal, the share of SOURCE read so far is shown on standard error. A record\n"
     "whose autoinc key holds 0 gets the file's next number, as an insert does.\n"
     "\n" RECMAN_FIELDS_HELP
     "  --escaped           the text dump --escaped writes: \\t \\n \\r \\\\ and \\xhh in text\n"
     "                      fields stand for a tab, a line feed, a carriage return, a\n"
     "                      backslash and a byte; a numeric field is a decimal or\n"
     "                      \\xhh for every byte of it\n"
     "  --raw               fixed-length records given as bytes, nothing between them\n"
     "  --commit-every N    commit each N records: programs using FILE meanwhile wait\n"
     "                      for one batch at most. A bad line ends the load; the\n"
     "                      batches before it stay, and the message names the line to\n"
     "                      resume from\n"
     "  --reject BAD        write the bad lines to BAD, a new file, and load the rest\n"
     "                      (exit status 1 when there were any)\n"
     "  --quiet             no progress\n"
     "\n"
     "example: recman load CUSTOMER.MKD customers.tsv\n"},
    {"dump", "print the records in the order of a key",
     "usage: recman dump FILE [OUT] [--key N] [--fields W1,W2,...] [--escaped]\n"
     "       recman dump FILE [OUT] [--key N] --raw\n"
     "\n"
     "Writes every record of FILE in the order of key N to OUT, a new file, or to\n"
     "standard output (without OUT, or OUT -). Text is one record a line, the fields\n"
     "separated by tabs, each text field's trailing blanks removed, each numeric field\n"
     "a decimal with exactly its scale's decimals; load takes it back. A record that\n"
     "plain text would not load back as the same bytes is named and left out (exit\n"
     "status 1).\n"
     "\n"
     "  --key N             the key whose order to follow (default 0)\n" RECMAN_FIELDS_HELP
     "  --escaped           every record, losslessly: \\t \\n \\r \\\\ in text fields for a\n"
     "                      tab, a line feed, a carriage return and a backslash, \\xhh\n"
     "                      for each byte that would not come back as it was (every\n"
     "                      byte of a numeric field whose decimal would not)\n"
     "  --raw               the records as bytes, nothing between them\n"
     "\n"
     "example: recman dump CUSTOMER.MKD --key 1 > by-reading.tsv\n"},
    {"get", "print the records with one key value",
     "usage: recman get FILE --key N VALUE... [--fields W1,W2,...] [--escaped]\n"
     "       recman get FILE --key N VALUE... --raw\n"
     "\n"
     "Prints the record, or the duplicates in the order they were stored, whose key N\n"
     "holds VALUE, in the form dump writes. Give one VALUE for each segment of the\n"
     "key: a segment that is one whole field takes that field's form (a decimal for\n"
     "a numeric field, scale included: 12.50); any other a whole number for a\n"
     "numeric type (int, uint, int-be, uint-be, packed, zoned), text (UTF-8), padded\n"
     "with spaces, in text fields, and hex, two digits a byte as dump shows it, over\n"
     "a binary field and with --raw. A single VALUE for a key of several segments is\n"
     "the whole key in hex, their bytes one after another.\n"
     "Exit status 1 when no record has that value.\n"
     "\n"
     "  --key N             the key to search (required)\n" RECMAN_FIELDS_HELP
     "  --escaped           the lossless text form of dump --escaped\n"
     "  --raw               the records as bytes\n"
     "\n"
     "example: recman get CUSTOMER.MKD --key 0 C00001\n"
     "         recman get ORDERS.MKD --key 1 C00018 20261225\n"},
    {"stat", "show a file's definition, record count and layout",
     "usage: recman stat FILE [--layout-only]\n"
     "\n"
     "Shows the file's format, record length, number of records, keys, size and the\n"
     "layout it keeps.\n"
     "\n"
     "  --layout-only  only the layout, as create --layout takes it\n"
     "\n"
     "example: recman stat CUSTOMER.MKD --layout-only > customers.layout\n"},
    {"check", "check a file's pages and key indexes",
     "usage: recman check FILE [--verbose]\n"
     "\n"
     "Checks every page of FILE and every key index against the records. Exit status\n"
     "0 when the file is sound, 1 when it is damaged; then recman recover copies what\n"
     "can still be read into a new file.\n"
     "\n"
     "  --verbose  also each problem the page check found, in its own words\n"
     "\n"
     "example: recman check CUSTOMER.MKD\n"},
    {"recover", "copy every readable record of a damaged file into a new file",
     "usage: recman recover FILE NEW\n"
     "\n"
     "Reads the records of a damaged FILE one by one, skipping those in damaged pages,\n"
     "and loads every one it can read into NEW, a new file with FILE's definition and\n"
     "layout; the key indexes of NEW are built afresh. Says how many records it saved\n"
     "and how many it could not read: exit status 0 when none was lost, 1 when some\n"
     "were (NEW then holds the rest). A part of a committed transaction of several\n"
     "files still waiting in FILE's journal (FILE-rlj) goes into NEW as the next open\n"
     "would put it into FILE; one that cannot be decided has its records counted lost.\n"
     "FILE is only read. An existing NEW is refused.\n"
     "FILE may be a link: NEW is then a local file of every record row the server\n"
     "still gives, which recman restore can put back.\n"
     "\n"
     "example: recman recover CUSTOMER.MKD CUSTOMER-RECOVERED.MKD\n"},
    {"backup", "make a consistent copy while programs use the file",
     "usage: recman backup FILE COPY\n"
     "\n"
     "Copies FILE to COPY, a new file, as it is at one moment, also while programs\n"
     "read and write FILE.\n"
     "\n"
     "example: recman backup CUSTOMER.MKD CUSTOMER-MONDAY.MKD\n"},
    {"restore", "put a backup's records in place of a file's",
     "usage: recman restore COPY FILE\n"
     "\n"
     "Puts the records of COPY, a backup made by recman backup, in place of FILE's,\n"
     "in one transaction. COPY is checked first: a copy that does not check clean,\n"
     "or whose definition or kept layout differs from FILE's, is refused and\n"
     "nothing changes. Programs that have FILE open get status 98 from their next\n"
     "call and open it again; no position FILE gave before is given again.\n"
     "\n"
     "example: recman restore CUSTOMER-MONDAY.MKD CUSTOMER.MKD\n"},
    {"copy", "copy every record into an empty file whose keys may differ",
     "usage: recman copy FROM TO\n"
     "\n"
     "Copies every record of FROM, in the order they were stored, into TO, an empty\n"
     "data file of the same record length whose keys may differ (typed keys, say),\n"
     "in one transaction: a record that TO's keys refuse and nothing is copied.\n"
     "\n"
     "example: recman copy CUSTOMER.MKD NEW.MKD\n"
     "         after recman create NEW.MKD --record 108 --key 0,6 --key 98,10,desc,dup\n"},
    {"upgrade", "move a file to the newest format of its kind",
     "usage: recman upgrade FILE\n"
     "\n"
     "Moves FILE, made by an older version of the engine, to the newest format, in\n"
     "one transaction; its records, keys and layout stay as they are. Programs that\n"
     "have FILE open get status 98 and open it again. An older engine refuses the\n"
     "file from then on (status 30): upgrade a file once every program that uses it\n"
     "runs on this version. Files not upgraded keep working with both. For a link,\n"
     "run it as the role that owns the file on the server.\n"
     "\n"
     "example: recman upgrade CUSTOMER.MKD\n"},
    {"who", "list the programs that have a file open and the locks they hold",
     "usage: recman who FILE\n"
     "\n"
     "Lists every other program that has FILE open: its process id (a program under\n"
     "wine shows its Windows process id, and says so), user, host, program name and\n"
     "since when; under each, the record locks it holds: kind, record position, the\n"
     "client identifier (hex) of the holder and since when.\n"
     "\n"
     "example: recman who CUSTOMER.MKD\n"},
    {"status", "say what a status code means",
     "usage: recman status N\n"
     "\n"
     "Prints what the status code N, as a program gets it from a call, means.\n"
     "\n"
     "example: recman status 85\n"},
};

#undef RECMAN_FIELDS_HELP

}  // namespace


// Compares the name with each entry in turn and returns the address of the entry that equals it.
// The match is exact and case-sensitive: "load" is found, while "Load", "loa" and an empty name
// are not. The pointer leads into the constant table, so the caller must not free it, and it stays
// valid until the table is destroyed at program exit. The table is filled during static
// initialization, so a static initializer in another source file must not rely on this lookup.
const CommandHelp* FindCommandHelp(const std::string& name) {
  // The loop variable has to be a reference. With a copy for each entry, the address returned
  // below would point at a local object that is gone once the function returns. A linear search
  // also means that, if two entries ever carried the same name, the earlier one would win and the
  // later one could not be reached.
  for (const CommandHelp& help : kHelp)
    if (name == help.name) return &help;
  // An unknown name is an ordinary result here, reported as null without a message, so the caller
  // has to test the pointer before reading a summary or help text through it.
  return nullptr;
}

// Builds the general help in three steps: an opening with the version and usage line, one line for
// each table entry, and a closing with the rules common to the commands. The version must be a
// valid, null-terminated string, because it is appended as it stands; a null pointer would be
// undefined behavior. The text is put together anew on each call, and the caller owns the result.
std::string OverallHelp(const char* version) {
  // The explicit std::string is needed because two character pointers cannot be added. The
  // literals after the version are joined by the compiler before the addition, so they are
  // appended as one piece. With version "1.2" the first line starts "recman 1.2, the data tool:",
  // which is why the literal begins with a comma and no space.
  std::string text = std::string("recman ") + version +
                     ", the data tool: makes, loads, dumps, checks and recovers data files.\n"
                     "\n"
                     "usage: recman COMMAND ARGUMENTS [OPTIONS]\n"
                     "\n"
                     "commands:\n";
  // Reads the same table as FindCommandHelp, so a name listed here is one that the lookup finds.
  // Only the name and summary are used; the full help text stays out of the list.
  for (const CommandHelp& help : kHelp) {
    // A copy, since the padding below changes the string and the table entry is constant.
    std::string name = help.name;
    // Pads the name with spaces to ten characters so that the summaries line up: "get" gains seven
    // spaces, "recover" three. The same call cuts a longer name down to ten, and a name of exactly
    // ten would run straight into its summary. A command name therefore has to stay at nine
    // characters or fewer, or this width must grow with it.
    name.resize(10, ' ');
    // With two spaces of indent and ten for the name, each summary starts after twelve characters.
    // A summary should be a single short line without a line break of its own, because nothing
    // here wraps or indents a second line.
    text += "  " + name + help.summary + "\n";
  }
  // The leading line break leaves an empty line after the last command. This part is fixed text
  // and not derived from the table, so a change to how options are written, to the meaning of - or
  // to the exit statuses has to be made here by hand. The statuses also appear in single entries,
  // such as check, get and recover, which should keep agreeing with the 0, 1 and 2 given here.
  text +=
      "\n"
      "recman COMMAND --help tells more of each, with an example; recman --version\n"
      "prints the version. An option's value follows it as the next word or after =\n"
      "(--key 1, --key=1). A SOURCE or OUT of - is standard input or output.\n"
      "Text is UTF-8 outside the data file and code page 932 inside it.\n"
      "Exit status: 0 done, 1 the file or the data is bad, 2 the command line is.\n";
  // The text already ends in a line break, so it can be written out as it is without adding
  // another.
  return text;
}

}  // namespace recman
