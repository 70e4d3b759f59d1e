// recman as users run it: the real program on real files, its exit status
// and its messages.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "customer_layout.h"
#include "engine/client_api.h"
#include "local/page_checksums.h"
#include "recman_folder.h"

namespace {

namespace fs = std::filesystem;

// The customer file, from demo/sample/customers.layout.
constexpr const char* kFields = "--fields " CUSTOMER_LAYOUT_FIELDS;
constexpr const char* kCreate = CUSTOMER_LAYOUT_CREATE;

using recman_test::Result;
using recman_test::Slurp;

class Recman : public recman_test::RecmanFolder {
 protected:
  Recman() : RecmanFolder("recman") {}

  // A customer file with the given lines loaded.
  void MakeCustomers(const std::string& lines) const {
    ASSERT_EQ(Run("create " + Path("c.dat") + " " + kCreate).exit, 0);
    Write("in.txt", lines);
    Result load = Run("load " + Path("c.dat") + " " + Path("in.txt") + " " + kFields);
    ASSERT_EQ(load.exit, 0) << load.err;
  }
};

const std::string kCustomers =
    "C00003\t佐藤一郎\tｻﾄｳｲﾁﾛｳ\t100-0001\t東京都千代田区\t丸の内１－１\t1980.03.03\n"
    "C00001\t山田太郎\tﾔﾏﾀﾞﾀﾛｳ\t530-0001\t大阪府大阪市\t\t1970.01.01\n"
    "C00002\t山田花子\tﾔﾏﾀﾞﾀﾛｳ\t\t\t\t1970.01.01\n";

TEST_F(Recman, DumpGivesTheLoadedLinesBackInKeyOrder) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  Result dump = Run("dump " + Path("c.dat") + " " + kFields);
  ASSERT_EQ(dump.exit, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "C00001\t山田太郎\tﾔﾏﾀﾞﾀﾛｳ\t530-0001\t大阪府大阪市\t\t1970.01.01\n"
            "C00002\t山田花子\tﾔﾏﾀﾞﾀﾛｳ\t\t\t\t1970.01.01\n"
            "C00003\t佐藤一郎\tｻﾄｳｲﾁﾛｳ\t100-0001\t東京都千代田区\t丸の内１－１\t1980.03.03\n");
  // Key 1: the reading, duplicates in the order they were loaded.
  Result by_reading = Run("dump " + Path("c.dat") + " --key 1 " + kFields);
  ASSERT_EQ(by_reading.exit, 0) << by_reading.err;
  EXPECT_EQ(by_reading.out.substr(0, 7), "C00003\t");
  EXPECT_NE(by_reading.out.find("C00001"), std::string::npos);
  EXPECT_LT(by_reading.out.find("C00001"), by_reading.out.find("C00002"));

  // Raw records back in as they came out: the same file content.
  Result raw = Run("dump " + Path("c.dat") + " --raw");
  ASSERT_EQ(raw.exit, 0);
  ASSERT_EQ(raw.out.size(), 3u * 108);
  EXPECT_EQ(raw.out.substr(6, 8), "\x8e\x52\x93\x63\x91\xbe\x98\x59");  // 山田太郎 in CP932
  Write("raw.bin", raw.out);
  ASSERT_EQ(Run("create " + Path("copy.dat") + " " + kCreate).exit, 0);
  ASSERT_EQ(Run("load " + Path("copy.dat") + " " + Path("raw.bin") + " --raw").exit, 0);
  EXPECT_EQ(Run("dump " + Path("copy.dat") + " " + kFields).out, dump.out);
}

TEST_F(Recman, CreateRefusesAnExistingFileAndBadKeys) {
  Write("exists.dat", "precious");
  Result exists = Run("create " + Path("exists.dat") + " " + kCreate);
  EXPECT_EQ(exists.exit, 1);
  EXPECT_NE(exists.err.find("exists"), std::string::npos) << exists.err;
  EXPECT_EQ(Slurp(Path("exists.dat")), "precious");
  struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--record 300 --key 0,256", "longer than 255"},
      {"--record 108 --key 100,10", "outside the 108-byte record"},
      {"--record 108 --key 0,0", "at least 1"},
      {"--record 108", "at least one --key"},
      {"--key 0,6", "--record LEN is required"},
      {"--record 0 --key 0,1", "not a length"},
      {"--record 108 --key 0,6,unique", "not OFFSET,LEN"},
      {"--record 108 --key 0,6,dup,dup", "not OFFSET,LEN[,dup][,fixed]"},
      {"--record 108 --key 0,6,fixed,fixed", "not OFFSET,LEN[,dup][,fixed]"},
      {"--record 108 --key 0,6,dup --key 0,6,dup", "keys 0 and 1 are defined alike"},
      {"--record 108 --key 0,6 --colour", "unknown option"},
      {"--record 108 --key 0,3,int", "does not suit type 1"},
      {"--record 108 --key 0,1,int-be", "does not suit type 3"},
      {"--record 108 --key 0,4,packed,nocase", "not OFFSET,LEN"},
      {"--record 108 --key 0,4,packed,zoned", "not OFFSET,LEN"},
      {"--record 108 --key 0,4,desc+", "not OFFSET,LEN"},
      {"--record 108 --key 0,4+4,4+8,4+12,4+16,4+20,4+24,4+28,4+32,4", "at most 8 segments"},
      {"--record 108 --key 0,2+100,10", "segment 2: bytes 100 to 109 lie outside"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    Result result = Run("create " + Path("new.dat") + " " + test.arguments);
    EXPECT_EQ(result.exit, 2);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(Path("new.dat")));
  }
}

TEST_F(Recman, BadLineLoadsNothingAndNamesItsLine) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string good = "C00010\tA\tB\tC\tD\tE\tF\n";
  struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"C00011\t山田太郎山田太郎\tB\tC\tD\tE\tF\n", "line 2: field 2 is 16 bytes in CP932, wider than its 14"},
      {"C00011\tA\tB\tC\tD\tE\n", "line 2: 6 fields, the layout has 7"},
      {"C00011\tA\tB\tC\tD\tE\tF\tG\n", "line 2: 8 fields"},
      {"C00011\t\xf0\x9f\x98\x80\tB\tC\tD\tE\tF\n", "line 2: field 2 holds text that has no CP932 form"},
      {"C00001\tA\tB\tC\tD\tE\tF\n", "line 2: a value already present in unique key 0: 'C00001'"},
      {good, "line 2: a value already present in unique key 0: 'C00010'"},  // repeats line 1 of the same load
  };
  const std::string before = Run("dump " + Path("c.dat") + " --raw").out;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    Write("bad.txt", good + test.line + good.substr(0, 5) + "9\tx\tx\tx\tx\tx\tx\n");
    Result result = Run("load " + Path("c.dat") + " " + Path("bad.txt") + " " + kFields);
    EXPECT_EQ(result.exit, 1);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing loaded"), std::string::npos) << result.err;
    EXPECT_EQ(Run("dump " + Path("c.dat") + " --raw").out, before);
  }
  // Raw input that is not whole records.
  Write("short.bin", std::string(108 + 50, ' '));
  Result raw = Run("load " + Path("c.dat") + " " + Path("short.bin") + " --raw");
  EXPECT_EQ(raw.exit, 1);
  EXPECT_NE(raw.err.find("record 2: only 50 bytes left"), std::string::npos) << raw.err;
}

TEST_F(Recman, BadArgumentsAndFiles) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  Write("text.dat", "not a data file");
  const std::string c = Path("c.dat");
  const std::string bare = Path("bare.dat");  // made without a layout file
  ASSERT_EQ(Run("create " + bare + " --record 108 --key 0,6").exit, 0);
  struct {
    std::string arguments;
    int exit;
    const char* message;
  } cases[] = {
      {"", 2, "usage"},
      {"frobnicate x", 2, "unknown command"},
      {"dump " + bare, 2, "either --fields"},
      {"load " + bare + " " + Path("text.dat"), 2, "keeps no layout"},
      {"stat " + bare + " --layout-only", 1, "keeps no layout"},
      {"dump " + c + " --fields 6,x14,10,8,30,30,10x", 2, "'10x' is not a field width"},
      {"clone " + c, 2, "give FILE and NEW"},
      {"clone " + c + " " + c, 1, "exists already"},
      {"clone " + Path("text.dat") + " " + Path("new.dat"), 1, "status 30"},
      {"dump " + c + " --raw --fields 108", 2, "either --fields"},
      {"dump " + c + " --fields 6,14", 2, "the fields add up to 20 bytes"},
      {"dump " + c + " --key 3 --raw", 2, "has no key 3"},
      {"dump " + c + " --key x --raw", 2, "not a key number"},
      {"dump " + Path("missing.dat") + " --raw", 1, "status 12"},
      {"dump " + Path("text.dat") + " --raw", 1, "status 30"},
      {"load " + c + " " + Path("missing.txt") + " " + kFields, 1, "cannot open"},
      {"load " + c + " --raw", 2, "give FILE and SOURCE"},
      {"stat " + Path("missing.dat"), 1, "file not found"},
      {"check " + Path("text.dat"), 1, "not a record file"},
      {"backup " + c + " " + c, 1, "exists already"},
      {"status x", 2, "not a status code"},
      {"status 77", 1, "not a status of this engine"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    Result result = Run(test.arguments);
    EXPECT_EQ(result.exit, test.exit);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
  Result status = Run("status 80");
  EXPECT_EQ(status.exit, 0);
  EXPECT_EQ(status.out, "80: conflict: the record was changed or deleted since it was read\n");
  Result stat = Run("stat " + c);
  EXPECT_EQ(stat.exit, 0);
  EXPECT_NE(stat.out.find("records: 3\n"), std::string::npos) << stat.out;
  EXPECT_NE(stat.out.find("key 1: offset 20, length 10, duplicates, modifiable\n"), std::string::npos) << stat.out;
}

TEST_F(Recman, FixedKeysAreMadeAndShown) {
  ASSERT_EQ(Run("create " + Path("f.dat") + " --record 20 --key 0,4,fixed --key 4,4,fixed,dup --key 8,4,dup").exit, 0);
  Result stat = Run("stat " + Path("f.dat"));
  ASSERT_EQ(stat.exit, 0) << stat.err;
  EXPECT_NE(stat.out.find("format: 4\n"), std::string::npos) << stat.out;
  EXPECT_NE(stat.out.find("key 0: offset 0, length 4, unique, fixed\n"
                          "key 1: offset 4, length 4, duplicates, fixed\n"
                          "key 2: offset 8, length 4, duplicates, modifiable\n"),
            std::string::npos)
      << stat.out;
}

// Devices, pipes and folders are no data files, and answer at once; a file
// with two hard links is refused with the reason. As a source for load, a
// device or a pipe is read as the user asked.
TEST_F(Recman, DevicesPipesFoldersAndLinkedFiles) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat"), pipe = Path("pipe.dat"), linked = Path("linked.dat");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(Run("create " + linked + " " + kCreate).exit, 0);
  fs::create_hard_link(linked, Path("second-link.dat"));
  struct {
    std::string arguments;
    int exit;
    const char* message;
  } cases[] = {
      {"stat " + pipe, 1, "not a data file"},
      {"check " + pipe, 1, "not a data file"},
      {"dump " + pipe + " --raw", 1, "status 30"},
      {"load " + pipe + " " + Path("in.txt") + " " + kFields, 1, "status 30"},
      {"create " + pipe + " " + kCreate, 1, "not a data file"},
      {"backup " + c + " " + pipe, 1, "not a data file"},
      {"backup " + pipe + " " + Path("copy.dat"), 1, "not a data file"},
      {"stat /dev/null", 1, "not a data file"},
      {"create /dev/null " + std::string(kCreate), 1, "not a data file"},
      {"stat " + dir_.string(), 1, "not a data file"},
      {"create " + Path("nofolder/x.dat") + " " + kCreate, 1, "no folder of that name"},
      {"stat " + linked, 1, "more than one hard link"},
      {"dump " + Path("second-link.dat") + " --raw", 1, "status 31"},
      {"load " + c + " /dev/null " + kFields, 0, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    Result result = Run(test.arguments, 5);
    EXPECT_EQ(result.exit, test.exit);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(Path("copy.dat")));
  // A pipe as the source of a load: a writer feeds it, recman reads it to its end.
  Write("more.txt", "C00009\t鈴木\tｽｽﾞｷ\t\t\t\t1990.09.09\n");
  const std::string feed = "(cat " + Path("more.txt") + " >" + pipe + " &); ";
  Result load = Run("load " + c + " " + pipe + " " + kFields, 5, feed);
  EXPECT_EQ(load.exit, 0) << load.err;
  EXPECT_NE(Run("stat " + c).out.find("records: 4\n"), std::string::npos);
}

// Names from the command line are file names, never SQLite URIs: each of
// these makes the file of exactly that name and leaves the others alone.
TEST_F(Recman, NamesThatLookLikeUrisAreFileNames) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  ASSERT_EQ(Run("create a.mkd " + std::string(kCreate)).exit, 0);
  ASSERT_EQ(Run("load a.mkd in.txt " + std::string(kFields)).exit, 0);
  const std::string records = Run("dump a.mkd --raw").out;
  ASSERT_EQ(records.size(), 3u * 108);
  Write("o.db", "");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("o.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string unrelated = Slurp(Path("o.db"));

  ASSERT_EQ(Run("create b.mkd " + std::string(kCreate)).exit, 0);
  Result backup = Run("backup b.mkd file:a.mkd");
  EXPECT_EQ(backup.exit, 0) << backup.err;
  EXPECT_EQ(Run("dump a.mkd --raw").out, records) << "the backup went over a.mkd";
  EXPECT_EQ(Run("dump file:a.mkd --raw").out, "");
  Result create = Run("create file:o.db " + std::string(kCreate));
  EXPECT_EQ(create.exit, 0) << create.err;
  EXPECT_EQ(Slurp(Path("o.db")), unrelated) << "create changed an unrelated database";
  EXPECT_TRUE(fs::exists(Path("file:o.db")));
  Result memory = Run("create 'file:m.mkd?mode=memory' " + std::string(kCreate));
  EXPECT_EQ(memory.exit, 0) << memory.err;
  EXPECT_EQ(Run("stat 'file:m.mkd?mode=memory'").exit, 0) << "nothing was written";
  EXPECT_EQ(Run("stat m.mkd").exit, 1);
}

// The customer file moved to a descending birth-date key and a key of two
// segments: create prints nothing, stat shows the words back, copy brings
// every record over, the new keys give the new order, check is clean.
TEST_F(Recman, TypedKeysFromCreateToStatCopyAndCheck) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string typed = Path("typed.dat");
  Result create = Run("create " + typed + " --record 108 --key 0,6 --key 98,10,desc,dup --key 20,10,nocase+0,6,dup");
  ASSERT_EQ(create.exit, 0) << create.err;
  Result stat = Run("stat " + typed);
  EXPECT_NE(stat.out.find("format: 4\n"), std::string::npos) << stat.out;
  EXPECT_NE(stat.out.find("key 1: offset 98, length 10 desc, duplicates, modifiable\n"), std::string::npos) << stat.out;
  EXPECT_NE(stat.out.find("key 2: offset 20, length 10 nocase, duplicates, modifiable\n  segment 2: offset 0, length 6\n"),
            std::string::npos)
      << stat.out;
  Result copy = Run("copy " + Path("c.dat") + " " + typed);
  ASSERT_EQ(copy.exit, 0) << copy.err;
  EXPECT_EQ(copy.out, "3 records copied\n");
  // Newest first; the two of 1970.01.01 in the order stored.
  auto codes = [&](int key) {
    Result dump = Run("dump " + typed + " --key " + std::to_string(key) + " " + kFields);
    std::string codes;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) codes += line.substr(0, 6) + " ";
    return codes;
  };
  EXPECT_EQ(codes(1), "C00003 C00001 C00002 ");
  EXPECT_EQ(codes(2), "C00003 C00001 C00002 ");
  Result check = Run("check " + typed);
  EXPECT_EQ(check.exit, 0) << check.err;
  // Into a file that holds records already, or of another record length: refused.
  Result again = Run("copy " + Path("c.dat") + " " + typed);
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("holds records already"), std::string::npos) << again.err;
  ASSERT_EQ(Run("create " + Path("short.dat") + " --record 20 --key 0,6").exit, 0);
  Result other_length = Run("copy " + Path("c.dat") + " " + Path("short.dat"));
  EXPECT_EQ(other_length.exit, 1);
  EXPECT_NE(other_length.err.find("108 bytes long"), std::string::npos) << other_length.err;
  // A key whose type the records cannot hold: nothing copied.
  ASSERT_EQ(Run("create " + Path("packed.dat") + " --record 108 --key 0,6,packed").exit, 0);
  Result refused = Run("copy " + Path("c.dat") + " " + Path("packed.dat"));
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("not valid for the type of key 0; nothing copied"), std::string::npos) << refused.err;
  EXPECT_NE(Run("stat " + Path("packed.dat")).out.find("records: 0\n"), std::string::npos);
}

// A parts file: a binary weight, a filler, keys out of field order; the
// layout file's own comments and spacing are what stat gives back.
const std::string kPartsLayout =
    "# Parts: the weight is a big-endian count of grams.\n"
    "record 20\n"
    "field Code     4 text\n"
    "field Weight   2 binary   # grams\n"
    "field FILLER   2 text\n"
    "field Name    12 text\n"
    "key Code\n"
    "key Name    dup\n"
    "key Weight  dup           # key 2\n";
const std::string kParts =
    "P002\t03e8\t\tボルト\n"
    "P001\t0010\t\tナット\n"
    "P003\t00ff\tAB\tボルト\n";

// The lines stat prints of the definition: everything from "record length"
// to the last key line (not the file's name or size).
std::string DefinitionLines(const std::string& stat) {
  size_t from = stat.find("record length:"), to = stat.find("size:");
  return from == std::string::npos || to == std::string::npos ? "" : stat.substr(from, to - from);
}

TEST_F(Recman, LayoutFileMakesTheFileThatKeepsIt) {
  Write("parts.layout", kPartsLayout);
  const std::string parts = Path("parts.dat");
  Result create = Run("create " + parts + " --layout " + Path("parts.layout"));
  ASSERT_EQ(create.exit, 0) << create.err;
  Result stat = Run("stat " + parts);
  ASSERT_EQ(stat.exit, 0) << stat.err;
  EXPECT_EQ(DefinitionLines(stat.out),
            "record length: 20\nrecords: 0\n"
            "key 0: offset 0, length 4, unique, modifiable\n"
            "key 1: offset 8, length 12, duplicates, modifiable\n"
            "key 2: offset 4, length 2, duplicates, modifiable\n");
  EXPECT_NE(stat.out.find("format: 4\n"), std::string::npos) << stat.out;
  const size_t layout = stat.out.find("\nlayout:\n");
  ASSERT_NE(layout, std::string::npos) << stat.out;
  EXPECT_EQ(stat.out.substr(layout + 9), kPartsLayout);
  Result only = Run("stat " + parts + " --layout-only");
  ASSERT_EQ(only.exit, 0);
  EXPECT_EQ(only.out, kPartsLayout);

  // Load and dump take the kept fields: hex for the weight, bytes exact.
  Write("parts.txt", kParts);
  Result load = Run("load " + parts + " " + Path("parts.txt"));
  ASSERT_EQ(load.exit, 0) << load.err;
  Result dump = Run("dump " + parts);
  ASSERT_EQ(dump.exit, 0) << dump.err;
  EXPECT_EQ(dump.out, "P001\t0010\t\tナット\nP002\t03e8\t\tボルト\nP003\t00ff\tAB\tボルト\n");
  Result by_weight = Run("dump " + parts + " --key 2");
  EXPECT_EQ(by_weight.out, "P001\t0010\t\tナット\nP003\t00ff\tAB\tボルト\nP002\t03e8\t\tボルト\n");
  Result raw = Run("dump " + parts + " --raw");
  ASSERT_EQ(raw.out.size(), 60u);
  EXPECT_EQ(raw.out.substr(20, 8), std::string("P002\x03\xe8  ", 8));
  // --fields wins over the kept layout.
  Result fields = Run("dump " + parts + " --fields 4,x4,12");
  ASSERT_EQ(fields.exit, 0) << fields.err;
  EXPECT_EQ(fields.out.substr(0, 14), "P001\t00102020\t");

  // The printed layout makes a file of the same definition and layout.
  Write("again.layout", only.out);
  ASSERT_EQ(Run("create " + Path("again.dat") + " --layout " + Path("again.layout")).exit, 0);
  EXPECT_EQ(Run("stat " + Path("again.dat") + " --layout-only").out, kPartsLayout);
  EXPECT_EQ(DefinitionLines(Run("stat " + Path("again.dat")).out), DefinitionLines(stat.out));

  // A clone: the definition and the layout, none of the records.
  Result clone = Run("clone " + parts + " " + Path("clone.dat"));
  ASSERT_EQ(clone.exit, 0) << clone.err;
  Result cloned = Run("stat " + Path("clone.dat"));
  EXPECT_EQ(DefinitionLines(cloned.out), DefinitionLines(stat.out));
  EXPECT_EQ(cloned.out.substr(cloned.out.find("\nlayout:\n") + 9), kPartsLayout);
  ASSERT_EQ(Run("load " + Path("clone.dat") + " " + Path("parts.txt")).exit, 0);
  EXPECT_EQ(Run("dump " + Path("clone.dat") + " --raw").out, raw.out);
}

TEST_F(Recman, CustomerFileFromItsLayoutNeedsNoFields) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  Result with_fields = Run("dump " + c + " " + kFields);
  Result without = Run("dump " + c);
  ASSERT_EQ(without.exit, 0) << without.err;
  EXPECT_EQ(without.out, with_fields.out);
  Write("more.txt", "C00009\tA\tB\tC\tD\tE\tF\n");
  ASSERT_EQ(Run("load " + c + " " + Path("more.txt")).exit, 0);
  EXPECT_NE(Run("dump " + c).out.find("C00009\tA\tB\tC\tD\tE\tF\n"), std::string::npos);
  Result layout = Run("stat " + c + " --layout-only");
  EXPECT_EQ(layout.out, Slurp(CUSTOMER_LAYOUT_FILE));
}

TEST_F(Recman, CreateRefusesBadLayoutsAndKeysDefinedAlike) {
  struct {
    std::string layout;  // written to bad.layout when not empty
    std::string arguments;
    const char* message;
  } cases[] = {
      {"", "--layout " + Path("missing.layout"), "cannot read the layout file"},
      {"record 4\nfield A 4 text\nkey B\n", "--layout " + Path("bad.layout"), "bad.layout:3: no field named B"},
      {"record 8\nfield A 4 text\nfield B 4 text\nkey A + + B\n", "--layout " + Path("bad.layout"),
       "bad.layout:4: a field before +"},
      {"record 4\nfield A 4 text\nkey A\n", "--layout " + Path("bad.layout") + " --record 4", "not both"},
      {"record 8\nfield A 4 text\nfield B 4 text\nkey A\nkey B dup\nkey A\n", "--layout " + Path("bad.layout"),
       "keys 0 and 2 are defined alike (offset 0, length 4, unique)"},
      {"record 300\nfield A 300 text\nkey A\n", "--layout " + Path("bad.layout"), "longer than 255"},
      {"", "--record 10 --key 2,4,dup --key 0,2 --key 2,4,dup", "keys 0 and 2 are defined alike"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    if (!test.layout.empty()) Write("bad.layout", test.layout);
    Result result = Run("create " + Path("new.dat") + " " + test.arguments);
    EXPECT_EQ(result.exit, 2);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(Path("new.dat")));
  }
  // The same bytes once unique and once with duplicates are two keys.
  EXPECT_EQ(Run("create " + Path("new.dat") + " --record 10 --key 0,2 --key 0,2,dup").exit, 0);
}

// A second user's read-only dump leaves -wal and -shm files of its own;
// the owner's load is then refused, and the message names the file in the
// way, its owner and the fix. Root ignores file modes: the test runs as two
// other users, so it needs root and the test user scripts/setup makes.
TEST_F(Recman, CompanionFilesOfAnotherUserAreNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run recman as two users";
  if (!getpwnam("reclink-test") || !getpwnam("nobody")) GTEST_SKIP() << "no user reclink-test: run scripts/setup";
  char folder[] = "/tmp/reclink-recman-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  ASSERT_EQ(chmod(folder, 01777), 0);
  const std::string path = std::string(folder) + "/c.dat";
  // Everything the two users read or run lies in that folder (recman needs
  // no library beside it): the clone the tests run in may be a folder no
  // other user can enter.
  const std::string layout = std::string(folder) + "/customers.layout", input = std::string(folder) + "/in.txt";
  const std::string recman = std::string(folder) + "/recman";
  fs::copy_file(CUSTOMER_LAYOUT_FILE, layout);
  fs::copy_file(RECMAN_PATH, recman);
  std::ofstream(input, std::ios::binary) << kCustomers;
  chmod(layout.c_str(), 0644);
  chmod(input.c_str(), 0644);
  chmod(recman.c_str(), 0755);
  const std::string as_owner = "runuser -u reclink-test -- ", as_other = "runuser -u nobody -- ";
  auto run_as = [&](const std::string& user, const std::string& arguments) {
    return RunProgram(recman, arguments, "/dev/null", 0, user);
  };
  ASSERT_EQ(run_as(as_owner, "create " + path + " --layout " + layout).exit, 0);
  Result dump = run_as(as_other, "dump " + path + " --raw");
  EXPECT_EQ(dump.exit, 0) << dump.err;
  Result load = run_as(as_owner, "load " + path + " " + input + " " + kFields);
  EXPECT_EQ(load.exit, 1);
  EXPECT_NE(load.err.find("status 94"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find(path + "-"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("user nobody"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("2770"), std::string::npos) << load.err;
  fs::remove_all(folder);
}

// Records the plain text form cannot hold: a tab typed into a field, bytes
// that are not CP932, a character that converts back to other bytes. The
// plain dump writes all the others and names these; the escaped dump and
// load carry every record over byte for byte.
TEST_F(Recman, DumpNamesRecordsPlainTextCannotHoldAndEscapedTextKeepsThem) {
  auto record = [](const std::string& code, const std::string& name) {
    std::string bytes = code;
    bytes.resize(6, ' ');
    bytes += name;
    bytes.resize(108, ' ');
    return bytes;
  };
  Write("records.bin", record("C00001", "Yamada") + record("C00002", "tab\there") + record("C00003", "\x82") +
                           record("C00004", "\x87\x90") + record("C00005", "back\\slash\r\n") +
                           record("C00006", "Sato"));
  ASSERT_EQ(Run("create c.dat " + std::string(kCreate)).exit, 0);
  ASSERT_EQ(Run("load c.dat records.bin --raw").exit, 0);
  Result plain = Run("dump c.dat " + std::string(kFields));
  EXPECT_EQ(plain.exit, 1);
  EXPECT_EQ(plain.out, "C00001\tYamada\t\t\t\t\t\nC00006\tSato\t\t\t\t\t\n");
  for (const char* code : {"433030303032", "433030303033", "433030303034", "433030303035"})
    EXPECT_NE(plain.err.find(std::string("value ") + code + ") not written"), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("4 records not written"), std::string::npos) << plain.err;

  Result escaped = Run("dump c.dat --escaped " + std::string(kFields));
  ASSERT_EQ(escaped.exit, 0) << escaped.err;
  EXPECT_NE(escaped.out.find("C00002\ttab\\there\t"), std::string::npos) << escaped.out;
  EXPECT_NE(escaped.out.find("C00004\t\\x87\\x90\t"), std::string::npos) << escaped.out;
  Write("escaped.txt", escaped.out);
  ASSERT_EQ(Run("create copy.dat " + std::string(kCreate)).exit, 0);
  Result load = Run("load copy.dat escaped.txt --escaped " + std::string(kFields));
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(Run("dump copy.dat --raw").out, Run("dump c.dat --raw").out);

  Write("bad.txt", "C00007\tA\t\t\t\t\t\nC00008\tA\\q\t\t\t\t\t\n");
  ASSERT_EQ(Run("create bad.dat " + std::string(kCreate)).exit, 0);
  Result bad = Run("load bad.dat bad.txt --escaped " + std::string(kFields));
  EXPECT_EQ(bad.exit, 1);
  EXPECT_NE(bad.err.find("line 2: field 2 holds an unknown escape"), std::string::npos) << bad.err;
  EXPECT_EQ(Run("dump bad.dat --raw").out, "");
  // Without --escaped a backslash is text, as in files written before.
  Write("plain.txt", "C00009\tA\\q\t\t\t\t\t\n");
  EXPECT_EQ(Run("load bad.dat plain.txt " + std::string(kFields)).exit, 0);
  EXPECT_EQ(Run("dump bad.dat " + std::string(kFields)).out, "C00009\tA\\q\t\t\t\t\t\n");
}

// A program that crashed left its log (-wal) beside the file. Restoring a
// backup through the file's own connection takes that log into account; the
// result checks clean and holds the backup's records.
TEST_F(Recman, RestorePutsABackupInPlaceOfAFileWithAStaleLog) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  ASSERT_EQ(Run("backup c.dat copy.dat").exit, 0);
  const std::string saved = Run("dump copy.dat --raw").out;
  const pid_t crashing = fork();
  if (crashing == 0) {
    unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
    unsigned char key[255];
    std::memset(key, ' ', sizeof key);
    const std::string path = Path("c.dat");
    std::memcpy(key, path.data(), path.size());
    char record[108];
    uint32_t length = 0;
    if (EngineCall(ENGINE_OP_OPEN, block, record, &length, key, 255, 0) != 0) _exit(1);
    for (int i = 0; i < 50; ++i) {
      std::memset(record, ' ', sizeof record);
      std::snprintf(record, sizeof record, "X%05d", i);
      record[6] = ' ';
      length = sizeof record;
      if (EngineCall(ENGINE_OP_INSERT, block, record, &length, key, 255, 0) != 0) _exit(2);
    }
    _exit(0);  // no close: the log stays
  }
  int status = 0;
  waitpid(crashing, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(Path("c.dat-wal")) && fs::file_size(Path("c.dat-wal")) > 0);

  ASSERT_EQ(Run("create other.dat --record 20 --key 0,6").exit, 0);
  const std::string current = Run("dump c.dat --raw").out;
  Result refused = Run("restore other.dat c.dat");
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("the definitions differ"), std::string::npos) << refused.err;
  EXPECT_EQ(Run("dump c.dat --raw").out, current);

  Result restore = Run("restore copy.dat c.dat");
  ASSERT_EQ(restore.exit, 0) << restore.err;
  Result check = Run("check c.dat");
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_EQ(Run("dump c.dat --raw").out, saved);
  EXPECT_EQ(Run("dump c.dat --key 1 --raw").out, Run("dump copy.dat --key 1 --raw").out);
}

// A restore takes only a copy of the same definition, fixed keys included,
// and of the same kept layout: the file never loses or changes the layout
// its records are read by, nor takes a copy of another file of its shape.
TEST_F(Recman, RestoreNeedsTheSameDefinitionAndLayout) {
  Write("parts.layout", kPartsLayout);
  Write("parts.txt", kParts);
  ASSERT_EQ(Run("create parts.dat --layout parts.layout").exit, 0);
  ASSERT_EQ(Run("load parts.dat parts.txt").exit, 0);
  ASSERT_EQ(Run("backup parts.dat copy.dat").exit, 0);
  Write("more.txt", "P004\t0001\t\tワッシャー\n");
  ASSERT_EQ(Run("load parts.dat more.txt").exit, 0);
  Write("other.layout", "# Another file of the same shape.\n" + kPartsLayout);
  const std::string keys = " --record 20 --key 0,4 --key 8,12,dup --key 4,2,dup";
  ASSERT_EQ(Run("create other.dat --layout other.layout").exit, 0);
  ASSERT_EQ(Run("create fixed.dat --record 20 --key 0,4,fixed --key 8,12,dup --key 4,2,dup").exit, 0);
  ASSERT_EQ(Run("create plain.dat" + keys).exit, 0);
  ASSERT_EQ(Run("create plain2.dat" + keys).exit, 0);
  const std::string records = Run("dump parts.dat --raw").out;
  struct {
    const char* copy;
    const char* file;
    const char* message;
  } cases[] = {
      {"fixed.dat", "parts.dat", "key 0: fixed against modifiable"},
      {"other.dat", "parts.dat", "the copy keeps another layout than the file"},
      {"plain.dat", "parts.dat", "the copy keeps no layout, the file keeps one"},
      {"copy.dat", "plain.dat", "the copy keeps a layout, the file keeps none"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.copy);
    Result refused = Run(std::string("restore ") + test.copy + " " + test.file);
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find(test.message), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing changed"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(Run("dump parts.dat --raw").out, records);
  EXPECT_EQ(Run("stat parts.dat --layout-only").out, kPartsLayout);
  EXPECT_EQ(Run("dump plain.dat --raw").out, "");

  // Alike in both: the backup's records, the layout as it was. A program
  // that has the file open gets 98 from then on, as after a Create in place:
  // its positions were in records that are gone. Opened again, it reads the
  // backup's records.
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  std::memset(key, ' ', sizeof key);
  const std::string path = Path("parts.dat");
  std::memcpy(key, path.data(), path.size());
  char data[20];
  uint32_t length = sizeof data;
  ASSERT_EQ(EngineCall(ENGINE_OP_OPEN, block, data, &length, key, 255, 0), 0);
  ASSERT_EQ(EngineCall(ENGINE_OP_GET_LAST, block, data, &length, key, 255, 0), 0);
  EXPECT_EQ(std::string(data, 4), "P004");
  Result restore = Run("restore copy.dat parts.dat");
  ASSERT_EQ(restore.exit, 0) << restore.err;
  length = sizeof data;
  EXPECT_EQ(EngineCall(ENGINE_OP_GET_FIRST, block, data, &length, key, 255, 0), ENGINE_STATUS_FILE_REPLACED);
  EXPECT_EQ(EngineCall(ENGINE_OP_CLOSE, block, data, &length, key, 255, 0), 0);
  std::memcpy(key, path.data(), path.size());
  ASSERT_EQ(EngineCall(ENGINE_OP_OPEN, block, data, &length, key, 255, 0), 0);
  length = sizeof data;
  ASSERT_EQ(EngineCall(ENGINE_OP_GET_LAST, block, data, &length, key, 255, 0), 0);
  EXPECT_EQ(std::string(data, 4), "P003");
  EXPECT_EQ(EngineCall(ENGINE_OP_CLOSE, block, data, &length, key, 255, 0), 0);
  EXPECT_EQ(Run("dump parts.dat").out, "P001\t0010\t\tナット\nP002\t03e8\t\tボルト\nP003\t00ff\tAB\tボルト\n");
  EXPECT_EQ(Run("stat parts.dat --layout-only").out, kPartsLayout);
  EXPECT_EQ(Run("restore plain.dat plain2.dat").exit, 0);
}

// The escaped pair on a file that keeps its layout, without --fields:
// binary fields are hex in both forms (a tab or line feed byte there stops
// nothing), text fields are escaped, and the load gives the bytes back.
TEST_F(Recman, EscapedDumpAndLoadTakeTheKeptLayoutAndItsBinaryFields) {
  auto record = [](std::string code, std::string weight, std::string filler, std::string name) {
    filler.resize(2, ' ');
    name.resize(12, ' ');
    return code + weight + filler + name;
  };
  Write("parts.layout", kPartsLayout);
  Write("records.bin", record("P001", std::string("\x09\x0a", 2), "", "Nut") +
                           record("P002", std::string("\0\0", 2), "", "tab\there") +
                           record("P003", std::string("\0\xff", 2), "\\", "\x87\x90"));
  ASSERT_EQ(Run("create parts.dat --layout parts.layout").exit, 0);
  ASSERT_EQ(Run("load parts.dat records.bin --raw").exit, 0);
  Result plain = Run("dump parts.dat");
  EXPECT_EQ(plain.exit, 1);
  EXPECT_EQ(plain.out, "P001\t090a\t\tNut\n");
  for (const char* code : {"50303032", "50303033"})
    EXPECT_NE(plain.err.find(std::string("value ") + code + ") not written"), std::string::npos) << plain.err;

  Result escaped = Run("dump parts.dat --escaped");
  ASSERT_EQ(escaped.exit, 0) << escaped.err;
  EXPECT_EQ(escaped.out, "P001\t090a\t\tNut\nP002\t0000\t\ttab\\there\nP003\t00ff\t\\\\\t\\x87\\x90\n");
  Write("escaped.txt", escaped.out);
  ASSERT_EQ(Run("clone parts.dat copy.dat").exit, 0);
  Result load = Run("load copy.dat escaped.txt --escaped");
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(Run("dump copy.dat --raw").out, Run("dump parts.dat --raw").out);

  // An escape is text: in a binary field it is no hex.
  Write("bad.txt", "P009\t\\x41\t\tA\n");
  Result bad = Run("load copy.dat bad.txt --escaped");
  EXPECT_EQ(bad.exit, 1);
  EXPECT_NE(bad.err.find("field 2 is binary"), std::string::npos) << bad.err;
  EXPECT_EQ(Run("dump parts.dat --escaped --raw").exit, 2);
}

// Batches and rejects on escaped text and a kept layout; get in both text forms.
TEST_F(Recman, EscapedLoadsInBatchesWithRejectsAndGetEscaped) {
  Write("parts.layout", kPartsLayout);
  ASSERT_EQ(Run("create parts.dat --layout parts.layout").exit, 0);
  ASSERT_EQ(Run("clone parts.dat batches.dat").exit, 0);
  const std::string unknown_escape = "P003\t00ff\t\tA\\q\n", repeated = "P001\t0002\t\tdup\n";
  Write("escaped.txt", "P001\t0010\t\tNut\n"
                       "P002\t0000\t\ttab\\there\n" +
                           unknown_escape + "P004\t0001\t\tback\\\\slash\n" + repeated + "P005\t0003\t\tlast\n");
  Result load = Run("load parts.dat escaped.txt --escaped --commit-every 2 --reject rejects.txt");
  EXPECT_EQ(load.exit, 1);
  EXPECT_EQ(load.out, "loaded 4 records into parts.dat; 2 bad lines written to rejects.txt\n");
  EXPECT_NE(load.err.find("line 3: field 4 holds an unknown escape"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("line 5: a value already present in unique key 0: 'P001'"), std::string::npos) << load.err;
  EXPECT_EQ(Slurp(Path("rejects.txt")), unknown_escape + repeated);
  EXPECT_EQ(Run("dump parts.dat --escaped").out,
            "P001\t0010\t\tNut\nP002\t0000\t\ttab\\there\nP004\t0001\t\tback\\\\slash\nP005\t0003\t\tlast\n");

  Result batches = Run("load batches.dat escaped.txt --escaped --commit-every 2");
  EXPECT_EQ(batches.exit, 1);
  EXPECT_NE(batches.err.find("stopped at line 3; 2 records committed (lines 1 to 2), nothing after them; "
                             "resume from line 3"),
            std::string::npos)
      << batches.err;
  EXPECT_NE(Run("stat batches.dat").out.find("records: 2\n"), std::string::npos);

  // get: a record plain text cannot hold is named; --escaped writes it.
  Result plain = Run("get parts.dat --key 0 P002");
  EXPECT_EQ(plain.exit, 1);
  EXPECT_EQ(plain.out, "");
  EXPECT_NE(plain.err.find("--escaped writes every record"), std::string::npos) << plain.err;
  Result escaped = Run("get parts.dat --key 0 P002 --escaped");
  EXPECT_EQ(escaped.exit, 0) << escaped.err;
  EXPECT_EQ(escaped.out, "P002\t0000\t\ttab\\there\n");
}

// What a test folder holds, but for the output files of Run.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  names.erase("out.txt");
  names.erase("err.txt");
  return names;
}

// A create or backup that fails on the way leaves nothing: a retry is not
// refused as "exists already". A full disk is a file-size limit on recman.
TEST_F(Recman, FailedCreateOrBackupLeavesNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  // Held open here, so the backup's source has its -wal and -shm already.
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  std::memset(key, ' ', sizeof key);
  const std::string source = Path("c.dat");
  std::memcpy(key, source.data(), source.size());
  uint32_t length = 0;
  char record[108];
  ASSERT_EQ(EngineCall(ENGINE_OP_OPEN, block, record, &length, key, 255, 0), 0);
  const std::string full_disk = "trap '' XFSZ; prlimit --fsize=2048 ";
  const std::string too_long(252, 'n');  // its "-wal" would be 256 bytes long
  struct {
    std::string arguments;
    std::string prefix;
    const char* message;
  } cases[] = {
      {"create full.dat " + std::string(kCreate), full_disk, "cannot create the file"},
      {"backup c.dat full.dat", full_disk, "cannot copy"},
      {"create " + too_long + " " + kCreate, "", "too long"},
      {"backup c.dat " + too_long, "", "too long"},
      {"create '' " + std::string(kCreate), "", "the name is empty"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.prefix + test.arguments.substr(0, 40));
    const std::set<std::string> before = Listing(dir_);
    Result result = Run(test.arguments, 0, test.prefix);
    EXPECT_EQ(result.exit, 1);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_EQ(Listing(dir_), before);
  }
  Result retry = Run("create full.dat " + std::string(kCreate));
  EXPECT_EQ(retry.exit, 0) << retry.err;
  Result backup = Run("backup c.dat copy.dat");
  EXPECT_EQ(backup.exit, 0) << backup.err;
  EXPECT_EQ(Run("dump copy.dat --raw").out, Run("dump c.dat --raw").out);
  EXPECT_EQ(EngineCall(ENGINE_OP_CLOSE, block, record, &length, key, 255, 0), 0);
}

TEST_F(Recman, CheckFindsDamage) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  Result clean = Run("check " + Path("c.dat"));
  EXPECT_EQ(clean.exit, 0) << clean.err;
  EXPECT_NE(clean.out.find(": ok"), std::string::npos);
  // Overwrite everything after the first page.
  const auto size = fs::file_size(Path("c.dat"));
  {
    std::fstream file(Path("c.dat"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file << std::string(size - 4096, '\x5a');
  }
  Result damaged = Run("check " + Path("c.dat"));
  EXPECT_EQ(damaged.exit, 1);
  EXPECT_NE(damaged.err.find("damaged"), std::string::npos) << damaged.err;
  // Truncated to its first page.
  ASSERT_NO_FATAL_FAILURE(Write("in2.txt", kCustomers));
  ASSERT_EQ(Run("create " + Path("t.dat") + " " + kCreate).exit, 0);
  ASSERT_EQ(Run("load " + Path("t.dat") + " " + Path("in2.txt") + " " + kFields).exit, 0);
  fs::resize_file(Path("t.dat"), 4096);
  EXPECT_EQ(Run("check " + Path("t.dat")).exit, 1);
}

// check writes nothing: not to a file in use with its -wal and -shm (no
// checkpoint at its close, no log removed), not to one left with a -wal and
// no -shm (checked on a private copy: no -shm is made). A log whose frames
// stop checking before its end is reported, with what follows the break,
// and left as it is for recover.
TEST_F(Recman, CheckWritesNothingAndReportsABrokenLog) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  std::memset(key, ' ', sizeof key);
  const std::string path = Path("c.dat");
  std::memcpy(key, path.data(), path.size());
  char record[108];
  uint32_t length = 0;
  ASSERT_EQ(EngineCall(ENGINE_OP_OPEN, block, record, &length, key, 255, 0), ENGINE_STATUS_SUCCESS);
  for (const char* code : {"C00009", "C00010", "C00011", "C00012"}) {  // commits in the log, not yet in the file
    std::memset(record, ' ', sizeof record);
    std::memcpy(record, code, 6);
    length = sizeof record;
    ASSERT_EQ(EngineCall(ENGINE_OP_INSERT, block, record, &length, key, 255, 0), ENGINE_STATUS_SUCCESS);
  }
  // A copy with its log and no -shm, as a writer killed and its -shm lost leave it.
  fs::copy_file(path, Path("k.dat"));
  fs::copy_file(path + "-wal", Path("k.dat-wal"));
  auto files = [&](const std::string& name) {
    std::vector<std::string> bytes;
    for (const char* suffix : {"", "-wal", "-shm"})
      bytes.push_back(fs::exists(Path(name) + suffix) ? Slurp(Path(name) + suffix) : "(none)");
    return bytes;
  };
  for (const char* name : {"c.dat", "k.dat"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> before = files(name);
    Result check = Run("check " + Path(name));
    EXPECT_EQ(check.exit, 0) << check.err;
    EXPECT_EQ(files(name), before) << "check changed the file or a companion";
  }
  EXPECT_EQ(EngineCall(ENGINE_OP_CLOSE, block, record, &length, key, 255, 0), ENGINE_STATUS_SUCCESS);

  // One byte changed in the second frame's page: the frames after it are the
  // same log's, and whole.
  std::string log = Slurp(Path("k.dat-wal"));
  const size_t page = (static_cast<unsigned char>(log[10]) << 8) | static_cast<unsigned char>(log[11]);
  ASSERT_GT(log.size(), 32 + 3 * (24 + page));
  log[32 + (24 + page) + 24 + page / 2] ^= 0x10;
  Write("k.dat-wal", log);
  const std::vector<std::string> before = files("k.dat");
  Result broken = Run("check " + Path("k.dat"));
  EXPECT_EQ(broken.exit, 1);
  EXPECT_NE(broken.err.find("the log (-wal) stops checking at frame 2 of"), std::string::npos) << broken.err;
  EXPECT_EQ(files("k.dat"), before);
}

TEST_F(Recman, BackupWhileTheFileIsOpenAndBeingWritten) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  std::memset(key, ' ', sizeof key);
  const std::string path = Path("c.dat");
  std::memcpy(key, path.data(), path.size());
  char record[108];
  uint32_t length = 0;
  ASSERT_EQ(EngineCall(ENGINE_OP_OPEN, block, record, &length, key, 255, 0), 0);
  std::memset(record, ' ', sizeof record);
  std::memcpy(record, "C00009", 6);
  length = sizeof record;
  ASSERT_EQ(EngineCall(ENGINE_OP_INSERT, block, record, &length, key, 255, 0), 0);  // in the log, not yet in the file

  Result backup = Run("backup " + path + " " + Path("copy.dat"));
  ASSERT_EQ(backup.exit, 0) << backup.err;
  EXPECT_EQ(Run("check " + Path("copy.dat")).exit, 0);
  Result dump = Run("dump " + Path("copy.dat") + " " + kFields);
  EXPECT_NE(dump.out.find("C00009"), std::string::npos);
  EXPECT_EQ(dump.out, Run("dump " + path + " " + kFields).out);
  EXPECT_EQ(EngineCall(ENGINE_OP_CLOSE, block, record, &length, key, 255, 0), 0);
}

// Every command explains itself; the overall help lists them all.
TEST_F(Recman, EveryCommandAnswersHelp) {
  const char* commands[] = {"create", "clone", "load",   "dump", "get",   "stat",
                            "check",  "recover", "backup", "restore", "copy", "status"};
  Result overall = Run("--help");
  ASSERT_EQ(overall.exit, 0);
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    EXPECT_NE(overall.out.find(std::string("\n  ") + command + " "), std::string::npos) << overall.out;
    for (const std::string& form : {std::string(command) + " --help", std::string(command) + " x y --help",
                                    std::string(command) + " -h", "help " + std::string(command)}) {
      Result help = Run(form);
      EXPECT_EQ(help.exit, 0) << form;
      EXPECT_EQ(help.out.rfind(std::string("usage: recman ") + command + " ", 0), 0u) << form << "\n" << help.out;
      EXPECT_NE(help.out.find(std::string("example: recman ") + command + " "), std::string::npos) << help.out;
      EXPECT_EQ(help.err, "");
    }
  }
  Result version = Run("--version");
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, "recman " RECMAN_VERSION "\n");
  // Without a command: the same list, on standard error, as a usage error.
  Result none = Run("");
  EXPECT_EQ(none.exit, 2);
  EXPECT_EQ(none.err, overall.out);
}

TEST_F(Recman, MistypedCommandsAndOptionsGetASuggestion) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"laod " + c, "unknown command 'laod' (did you mean load?)"},
      {"dupm " + c, "(did you mean dump?)"},
      {"recovr " + c + " x", "(did you mean recover?)"},
      {"stats " + c, "(did you mean stat?)"},
      {"--verison", "unknown option '--verison' (did you mean --version?)"},
      {"dump " + c + " --kye 1", "unknown option --kye (did you mean --key?)"},
      {"dump " + c + " --rwa", "(did you mean --raw?)"},
      {"load " + c + " x --feilds=6", "unknown option --feilds (did you mean --fields?)"},
      {"check " + c + " --verbos", "(did you mean --verbose?)"},
      {"stat " + c + " --layoutonly", "(did you mean --layout-only?)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    Result result = Run(test.arguments);
    EXPECT_EQ(result.exit, 2);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
  // Nothing near enough: no guess.
  for (const char* far : {"frobnicate", "x", "--colour"}) {
    Result result = Run(far);
    EXPECT_EQ(result.exit, 2);
    EXPECT_EQ(result.err.find("did you mean"), std::string::npos) << result.err;
  }
}

TEST_F(Recman, OptionValuesAfterEqualsAndStandardStreams) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  Result spaced = Run("dump " + c + " --key 1 " + kFields);
  ASSERT_EQ(spaced.exit, 0) << spaced.err;
  Result equals = Run("dump " + c + " --key=1 --fields=" CUSTOMER_LAYOUT_FIELDS);
  ASSERT_EQ(equals.exit, 0) << equals.err;
  EXPECT_EQ(equals.out, spaced.out);
  Result flag_value = Run("dump " + c + " --raw=yes");
  EXPECT_EQ(flag_value.exit, 2);
  EXPECT_NE(flag_value.err.find("--raw takes no value"), std::string::npos) << flag_value.err;

  // dump: - and no OUT are standard output; OUT is a new file, never one that exists.
  Result to_dash = Run("dump " + c + " -");
  EXPECT_EQ(to_dash.exit, 0);
  EXPECT_EQ(to_dash.out, Run("dump " + c).out);
  Result to_file = Run("dump " + c + " " + Path("out.tsv"));
  ASSERT_EQ(to_file.exit, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(Slurp(Path("out.tsv")), to_dash.out);
  Result raw_file = Run("dump " + c + " " + Path("out.bin") + " --raw");
  ASSERT_EQ(raw_file.exit, 0) << raw_file.err;
  EXPECT_EQ(Slurp(Path("out.bin")), Run("dump " + c + " --raw").out);
  Write("precious.tsv", "precious");
  Result exists = Run("dump " + c + " " + Path("precious.tsv"));
  EXPECT_EQ(exists.exit, 1);
  EXPECT_NE(exists.err.find("exists already; it is left as it is"), std::string::npos) << exists.err;
  EXPECT_EQ(Slurp(Path("precious.tsv")), "precious");
  Result no_folder = Run("dump " + c + " " + Path("nofolder/out.tsv"));
  EXPECT_EQ(no_folder.exit, 1);
  EXPECT_NE(no_folder.err.find("cannot make " + Path("nofolder/out.tsv") + ": No such file or directory"),
            std::string::npos)
      << no_folder.err;

  // load: SOURCE - is standard input, text or raw.
  Write("more.txt", "C00009\t鈴木\tｽｽﾞｷ\t\t\t\t1990.09.09\n");
  Result text_in = RunWithInput("load " + c + " -", Path("more.txt"));
  ASSERT_EQ(text_in.exit, 0) << text_in.err;
  EXPECT_EQ(text_in.out, "loaded 1 records into " + c + "\n");
  ASSERT_EQ(Run("create " + Path("copy.dat") + " " + kCreate).exit, 0);
  Result raw_in = RunWithInput("load " + Path("copy.dat") + " - --raw", Path("out.bin"));
  ASSERT_EQ(raw_in.exit, 0) << raw_in.err;
  EXPECT_EQ(Run("dump " + Path("copy.dat") + " --raw").out, Slurp(Path("out.bin")));
  Write("dup.txt", "C00009\tA\tB\tC\tD\tE\tF\n");
  Result bad_in = RunWithInput("load " + c + " -", Path("dup.txt"));
  EXPECT_EQ(bad_in.exit, 1);
  EXPECT_NE(bad_in.err.find("standard input: line 1:"), std::string::npos) << bad_in.err;

  // The system's reason for a source that cannot be read.
  struct {
    std::string source;
    const char* reason;
  } sources[] = {
      {Path("nosuch.tsv"), ": No such file or directory"},
      {dir_.string(), ": Is a directory"},
  };
  for (const auto& test : sources) {
    SCOPED_TRACE(test.source);
    Result result = Run("load " + c + " " + test.source);
    EXPECT_EQ(result.exit, 1);
    EXPECT_NE(result.err.find(test.source + test.reason), std::string::npos) << result.err;
  }
}

TEST_F(Recman, GetFindsTheRecordsOfOneKeyValue) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  const std::string yamada = "C00001\t山田太郎\tﾔﾏﾀﾞﾀﾛｳ\t530-0001\t大阪府大阪市\t\t1970.01.01\n";
  const std::string hanako = "C00002\t山田花子\tﾔﾏﾀﾞﾀﾛｳ\t\t\t\t1970.01.01\n";
  struct {
    std::string arguments;
    std::string out;
  } found[] = {
      {"--key 0 C00001", yamada},
      {"--key=0 C00002 " + std::string(kFields), hanako},
      {"--key 1 ﾔﾏﾀﾞﾀﾛｳ", yamada + hanako},  // duplicates in the order stored
      {"--key 2 1970.01.01", yamada + hanako},
  };
  for (const auto& test : found) {
    SCOPED_TRACE(test.arguments);
    Result result = Run("get " + c + " " + test.arguments);
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, test.out);
  }
  // --raw: the value in hex, the record as bytes.
  Result raw = Run("get " + c + " --key 0 433030303033 --raw");
  ASSERT_EQ(raw.exit, 0) << raw.err;
  EXPECT_EQ(raw.out, Run("dump " + c + " --raw").out.substr(2 * 108, 108));

  // Parts: key 2 is a binary field, given and shown as hex.
  Write("parts.layout", kPartsLayout);
  const std::string parts = Path("parts.dat");
  ASSERT_EQ(Run("create " + parts + " --layout " + Path("parts.layout")).exit, 0);
  Write("parts.txt", kParts);
  ASSERT_EQ(Run("load " + parts + " " + Path("parts.txt")).exit, 0);
  Result weight = Run("get " + parts + " --key 2 03E8");
  ASSERT_EQ(weight.exit, 0) << weight.err;
  EXPECT_EQ(weight.out, "P002\t03e8\t\tボルト\n");
  Result name = Run("get " + parts + " --key 1 ボルト");
  EXPECT_EQ(name.out, "P002\t03e8\t\tボルト\nP003\t00ff\tAB\tボルト\n");

  struct {
    std::string arguments;
    int exit;
    const char* message;
  } refused[] = {
      {"get " + c + " --key 0 C00009", 1, "no record has 'C00009' in key 0"},
      {"get " + c + " --key 0 C0000", 1, "no record has 'C0000' in key 0"},  // a prefix is not the value
      {"get " + c + " C00001", 2, "--key N is required"},
      {"get " + c + " --key 0", 2, "give FILE, --key N and VALUE"},
      {"get " + c + " --key 3 C00001", 2, "has no key 3"},
      {"get " + c + " --key 0 C000011", 2, "7 bytes in CP932, longer than the key's 6"},
      {"get " + c + " --key 0 C00001 --raw", 2, "key 0 with --raw: give the value as 12 hex digits"},
      {"get " + parts + " --key 2 100000", 2, "key 2 covers a binary field: give the value as 4 hex digits"},
      {"get " + parts + " --key 2 03eg", 2, "give the value as 4 hex digits"},
      {"get " + parts + " --key 2 AB --fields 4,4,12", 1, "no record has 'AB'"},  // --fields: key 2 read as text
      {"get " + Path("missing.dat") + " --key 0 x", 1, "status 12"},
  };
  for (const auto& test : refused) {
    SCOPED_TRACE(test.arguments);
    Result result = Run(test.arguments);
    EXPECT_EQ(result.exit, test.exit);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// Keys of numeric types take a number, equal by value whatever its form in the record.
TEST_F(Recman, GetTakesANumberForATypedKey) {
  Write("typed.layout",
        "record 16\n"
        "field Code    4 text\n"
        "field Count   4 binary   # int, this machine's order\n"
        "field Amount  3 binary   # packed\n"
        "field Zoned   5 text\n"
        "key Code\n"
        "key Count int dup\n"
        "key Amount packed dup\n"
        "key Zoned zoned dup\n");
  const std::string typed = Path("typed.dat");
  ASSERT_EQ(Run("create " + typed + " --layout " + Path("typed.layout")).exit, 0);
  const std::string p1 = "P001\te8030000\t12345c\t0012p\n";  // 1000, +12345, -120
  const std::string p2 = "P002\tfbffffff\t00007d\t00007\n";  // -5, -7, 7
  const std::string p3 = "P003\te8030000\t12345f\t0000G\n";  // 1000, +12345 (sign F), +7 overpunched
  Write("typed.txt", p1 + p2 + p3);
  Result load = Run("load " + typed + " " + Path("typed.txt"));
  ASSERT_EQ(load.exit, 0) << load.err;
  struct {
    std::string arguments;
    int exit;
    std::string out;
    const char* message;
  } cases[] = {
      {"--key 1 1000", 0, p1 + p3, ""},
      {"--key 1 -5", 0, p2, ""},
      {"--key=1 +1000 --raw", 0, "", ""},  // checked below
      {"--key 2 12345", 0, p1 + p3, ""},
      {"--key 2 -7", 0, p2, ""},
      {"--key 2 -0007", 0, p2, ""},
      {"--key 3 7", 0, p2 + p3, ""},
      {"--key 3 -120", 0, p1, ""},
      {"--key 1 999", 1, "", "no record has '999' in key 1"},
      {"--key 1 2147483648", 2, "", "give a whole number from -2147483648 to 2147483647"},
      {"--key 1 e8030000", 2, "", "give a whole number"},
      {"--key 2 123456", 2, "", "at most 5 digits"},
      {"--key 3 7.5", 2, "", "at most 5 digits"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    Result result = Run("get " + typed + " " + test.arguments);
    EXPECT_EQ(result.exit, test.exit) << result.err;
    if (test.arguments.find("--raw") != std::string::npos)
      EXPECT_EQ(result.out.size(), 32u);
    else
      EXPECT_EQ(result.out, test.out);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
}

// Lines for the customer file: C1xxxx codes, one a line.
std::string CustomerLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += "C1" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + "\tN\tK\t\t\t\t\n";
  return lines;
}

TEST_F(Recman, CommitEveryKeepsTheBatchesBeforeABadLineAndNamesWhereToResume) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  const std::string bad = "C10008\ttoo wide for fourteen bytes\tK\t\t\t\t\n";
  Write("batches.txt", CustomerLines(1, 7) + bad + CustomerLines(9, 12));
  Result load = Run("load " + c + " " + Path("batches.txt") + " --commit-every 3");
  EXPECT_EQ(load.exit, 1);
  EXPECT_NE(load.err.find("batches.txt: line 8: field 2 is 27 bytes in CP932, wider than its 14"), std::string::npos)
      << load.err;
  EXPECT_NE(load.err.find("stopped at line 8; 6 records committed (lines 1 to 6), nothing after them; resume from line 7"),
            std::string::npos)
      << load.err;
  const std::string dump = Run("dump " + c).out;
  EXPECT_NE(dump.find("C10006\t"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("C10007\t"), std::string::npos) << "line 7 was in the batch the bad line ended:\n" << dump;
  EXPECT_NE(Run("stat " + c).out.find("records: 9\n"), std::string::npos);
  // Resumed from line 7, the bad line mended: every line in once.
  Write("rest.txt", CustomerLines(7, 12));
  Result resumed = Run("load " + c + " " + Path("rest.txt") + " --commit-every=3");
  ASSERT_EQ(resumed.exit, 0) << resumed.err;
  EXPECT_EQ(resumed.out, "loaded 6 records into " + c + "\n");
  EXPECT_NE(Run("stat " + c).out.find("records: 15\n"), std::string::npos);

  // A bad line in the first batch: nothing committed, resume from line 1.
  Write("first.txt", CustomerLines(20, 21) + bad);
  Result first = Run("load " + c + " " + Path("first.txt") + " --commit-every 5");
  EXPECT_EQ(first.exit, 1);
  EXPECT_NE(first.err.find("stopped at line 3; 0 records committed, nothing after them; resume from line 1"),
            std::string::npos)
      << first.err;
  // Raw records: counted as records; a short last one drops the open batch (record 5).
  std::string raw = Run("dump " + c + " --raw").out.substr(0, 5 * 108);
  ASSERT_EQ(Run("create " + Path("raw.dat") + " " + kCreate).exit, 0);
  Write("raw.bin", raw + std::string(20, ' '));
  Result short_raw = Run("load " + Path("raw.dat") + " " + Path("raw.bin") + " --raw --commit-every 2");
  EXPECT_EQ(short_raw.exit, 1);
  EXPECT_NE(short_raw.err.find("record 6: only 20 bytes left"), std::string::npos) << short_raw.err;
  EXPECT_NE(short_raw.err.find("stopped at record 6; 4 records committed (records 1 to 4), nothing after them; resume from record 5"),
            std::string::npos)
      << short_raw.err;
  EXPECT_EQ(Run("dump " + Path("raw.dat") + " --raw").out, raw.substr(0, 4 * 108));
  for (const char* every : {"0", "-1", "x", "1000000001"}) {
    Result refused = Run("load " + c + " " + Path("rest.txt") + " --commit-every " + every);
    EXPECT_EQ(refused.exit, 2) << every;
    EXPECT_NE(refused.err.find("is not a number of records"), std::string::npos) << refused.err;
  }
}

TEST_F(Recman, RejectSetsTheBadLinesAsideAndLoadsTheRest) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  const std::vector<std::string> bad = {
      "C10003\ttoo wide for fourteen bytes\tK\t\t\t\t\n",
      "C00002\tN\tK\t\t\t\t\n",  // in the file already
      "C10001\tN\tK\t\t\t\t\n",  // repeats line 1
      "C10009\tN\tK\n",
      "C10010\tN\tK\t\t\t\t\r\n",  // CRLF: the line as it was, ending and all
  };
  Write("mixed.txt", CustomerLines(1, 2) + bad[0] + bad[1] + CustomerLines(4, 5) + bad[2] + bad[3] +
                         CustomerLines(6, 6) + "C10007\tN\tK\t\t\t\t\r\n" + bad[4].substr(0, 6) + "\tN\tK\t\t\t\t\t\r\n");
  Result load = Run("load " + c + " " + Path("mixed.txt") + " --reject " + Path("rejects.txt"));
  EXPECT_EQ(load.exit, 1);
  EXPECT_EQ(load.out, "loaded 6 records into " + c + "; 5 bad lines written to " + Path("rejects.txt") + "\n");
  EXPECT_NE(load.err.find("line 4: a value already present in unique key 0: 'C00002'"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("line 7: a value already present in unique key 0: 'C10001'"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("line 11: 8 fields"), std::string::npos) << load.err;
  EXPECT_EQ(Slurp(Path("rejects.txt")), bad[0] + bad[1] + bad[2] + bad[3] + "C10010\tN\tK\t\t\t\t\t\r\n");
  const std::string dump = Run("dump " + c).out;
  for (const char* code : {"C10001", "C10002", "C10004", "C10005", "C10006", "C10007"})
    EXPECT_NE(dump.find(std::string(code) + "\tN\tK"), std::string::npos) << code;
  EXPECT_NE(Run("stat " + c).out.find("records: 9\n"), std::string::npos);

  // With batches too; an existing reject file is refused before anything is read.
  Write("more.txt", CustomerLines(20, 22) + bad[1] + CustomerLines(23, 25));
  Result batched = Run("load " + c + " " + Path("more.txt") + " --commit-every 2 --reject=" + Path("more-rejects.txt"));
  EXPECT_EQ(batched.exit, 1);
  EXPECT_EQ(Slurp(Path("more-rejects.txt")), bad[1]);
  EXPECT_NE(Run("stat " + c).out.find("records: 15\n"), std::string::npos);
  const std::string before = Run("dump " + c + " --raw").out;
  Result exists = Run("load " + c + " " + Path("more.txt") + " --reject " + Path("rejects.txt"));
  EXPECT_EQ(exists.exit, 1);
  EXPECT_NE(exists.err.find("exists already; it is left as it is"), std::string::npos) << exists.err;
  EXPECT_EQ(Run("dump " + c + " --raw").out, before);
  // Every line good: an empty reject file, exit 0.
  Write("good.txt", CustomerLines(30, 31));
  Result good = Run("load " + c + " " + Path("good.txt") + " --reject " + Path("none.txt"));
  EXPECT_EQ(good.exit, 0) << good.err;
  EXPECT_EQ(Slurp(Path("none.txt")), "");
}

TEST_F(Recman, AllOrNothingLoadReportsUpToTenBadLines) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  const std::string c = Path("c.dat");
  const std::string before = Run("dump " + c + " --raw").out;
  Write("three.txt", "x\n" + CustomerLines(1, 3) + "C00001\tN\tK\t\t\t\t\n" + CustomerLines(4, 4) + "y\tz\n");
  Result three = Run("load " + c + " " + Path("three.txt"));
  EXPECT_EQ(three.exit, 1);
  for (const char* line : {"three.txt: line 1: 1 fields", "three.txt: line 5: a value already present in unique key 0: 'C00001'",
                           "three.txt: line 7: 2 fields", "three.txt: 3 bad lines; nothing loaded"})
    EXPECT_NE(three.err.find(line), std::string::npos) << line << "\n" << three.err;
  EXPECT_EQ(Run("dump " + c + " --raw").out, before);
  std::string many;
  for (int i = 1; i <= 12; ++i) many += CustomerLines(i, i) + "bad\n";
  Write("many.txt", many);
  Result twelve = Run("load " + c + " " + Path("many.txt"));
  EXPECT_EQ(twelve.exit, 1);
  EXPECT_NE(twelve.err.find("line 20: 1 fields"), std::string::npos) << twelve.err;
  EXPECT_EQ(twelve.err.find("line 22:"), std::string::npos) << twelve.err;
  EXPECT_NE(twelve.err.find("stopped at the 10th bad line, line 20; nothing loaded"), std::string::npos) << twelve.err;
  EXPECT_EQ(Run("dump " + c + " --raw").out, before);
}

// Progress only on a terminal: a real one (script's pseudo-terminal), else none.
TEST_F(Recman, LoadShowsProgressOnlyOnATerminal) {
  ASSERT_NO_FATAL_FAILURE(MakeCustomers(kCustomers));
  Write("lots.txt", CustomerLines(1, 3000));
  ASSERT_EQ(Run("clone " + Path("c.dat") + " " + Path("t.dat")).exit, 0);
  const std::string on_terminal = "script -qec '" + std::string(RECMAN_PATH) + " load " + Path("t.dat") + " " +
                                  Path("lots.txt") + "' " + Path("typescript") + " >/dev/null </dev/null";
  ASSERT_EQ(std::system(on_terminal.c_str()), 0);
  const std::string screen = Slurp(Path("typescript"));
  EXPECT_NE(screen.find("\rrecman: loading " + Path("lots.txt") + ": 50%"), std::string::npos) << screen;
  EXPECT_NE(screen.find("loaded 3000 records"), std::string::npos) << screen;
  ASSERT_EQ(Run("clone " + Path("c.dat") + " " + Path("q.dat")).exit, 0);
  const std::string quiet = "script -qec '" + std::string(RECMAN_PATH) + " load " + Path("q.dat") + " " +
                            Path("lots.txt") + " --quiet' " + Path("quiet") + " >/dev/null </dev/null";
  ASSERT_EQ(std::system(quiet.c_str()), 0);
  EXPECT_EQ(Slurp(Path("quiet")).find("loading"), std::string::npos);
  Result redirected = Run("load " + Path("c.dat") + " " + Path("lots.txt"));
  ASSERT_EQ(redirected.exit, 0);
  EXPECT_EQ(redirected.err, "");
}

// A copy of a customer file with `count` records whose pages `damaged` of
// the records table (their order in the file) are overwritten; the address
// field, in no key, marks the records table's pages.
class DamagedCopy : public Recman {
 protected:
  void MakeDamaged(int count, std::initializer_list<size_t> damaged) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
      char line[120];
      std::snprintf(line, sizeof line, "R%05d\t名前%d\tﾅﾏｴ\t\tADDR-%05d\t\t1970.01.01\n", i, i, i);
      lines += line;
    }
    Write("all.txt", lines);
    ASSERT_EQ(Run("create " + Path("d.dat") + " " + kCreate).exit, 0);
    ASSERT_EQ(Run("load " + Path("d.dat") + " " + Path("all.txt")).exit, 0);
    original_ = Run("dump " + Path("d.dat")).out;
    ASSERT_EQ(Run("check " + Path("d.dat")).exit, 0);
    std::string bytes = Slurp(Path("d.dat"));
    const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    std::vector<size_t> record_pages;
    for (size_t at = 0; at + page <= bytes.size(); at += page)
      if (bytes.substr(at, page).find("ADDR-") != std::string::npos)
        record_pages.push_back(at);
    for (size_t which : damaged) ASSERT_LT(which + 1, record_pages.size()) << "a page after it stays sound";
    for (size_t which : damaged) bytes.replace(record_pages.at(which), page, page, '\x5a');
    Write("d.dat", bytes);
  }
  std::string original_;
};

TEST_F(DamagedCopy, RecoverSavesTheReadableRecords) {
  ASSERT_NO_FATAL_FAILURE(MakeDamaged(2000, {5, 6, 15}));
  const std::string damaged = Slurp(Path("d.dat"));
  Result check = Run("check " + Path("d.dat"));
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.err.find("recman recover " + Path("d.dat") + " NEW"), std::string::npos) << check.err;
  EXPECT_EQ(check.err.find("btree"), std::string::npos) << "SQLite's own lines only with --verbose:\n" << check.err;
  EXPECT_EQ(check.err.find("malformed"), std::string::npos) << check.err;
  Result verbose = Run("check " + Path("d.dat") + " --verbose");
  EXPECT_EQ(verbose.exit, 1);
  EXPECT_NE(verbose.err.find("page check: "), std::string::npos) << verbose.err;

  Result recover = Run("recover " + Path("d.dat") + " " + Path("saved.dat"));
  EXPECT_EQ(recover.exit, 1) << "records were lost";
  EXPECT_NE(recover.err.find("records a key index names cannot be read, at positions "), std::string::npos)
      << recover.err;
  EXPECT_EQ(Slurp(Path("d.dat")), damaged) << "recover only reads the damaged file";
  EXPECT_EQ(Run("check " + Path("saved.dat")).exit, 0);
  EXPECT_EQ(Run("stat " + Path("saved.dat") + " --layout-only").out, Slurp(CUSTOMER_LAYOUT_FILE));
  // Every saved record as it was, in key order; saved and lost add up to all.
  Result saved = Run("dump " + Path("saved.dat"));
  ASSERT_EQ(saved.exit, 0) << saved.err;
  std::istringstream lines(saved.out);
  int64_t count = 0;
  size_t from = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const size_t at = original_.find(line + "\n", from);
    ASSERT_NE(at, std::string::npos) << line;
    from = at + line.size() + 1;
  }
  // Lost: at most what the three damaged pages held, a record taking more
  // than 64 bytes of a page.
  const size_t page = (static_cast<unsigned char>(damaged[16]) << 8) | static_cast<unsigned char>(damaged[17]);
  EXPECT_GT(count, 2000 - 3 * static_cast<int64_t>(page / 64));
  EXPECT_LT(count, 2000);
  // Exact: the key indexes name every record.
  EXPECT_EQ(recover.out, "recovered " + Path("d.dat") + " into " + Path("saved.dat") + ": " + std::to_string(count) +
                             " records saved, " + std::to_string(2000 - count) + " lost\n");
  // The key indexes of the new file are whole: a key read finds a saved record.
  EXPECT_EQ(Run("get " + Path("saved.dat") + " --key 0 R01999").exit, 0);

  Result again = Run("recover " + Path("d.dat") + " " + Path("saved.dat"));
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
}

// The damage table: each damage of a sound 500-record file, what check
// says and what recover saves. Saved records are always records of the
// original, never more than there were; saved and lost add up to 500 where
// a structure names every record, and the report says "at least" where the
// losses cannot be counted. The damaged file is never written.
TEST_F(DamagedCopy, DamageTable) {
  constexpr int kRecords = 500;
  // The page at `root`'s table or index in the file's schema, read before the damage.
  auto root_page = [&](const std::string& table) {
    sqlite3* db = nullptr;
    int page = 0;
    if (sqlite3_open_v2(Path("d.dat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      const std::string sql = "SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "'";
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        page = sqlite3_column_int(statement, 0);
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return page;
  };
  struct Case {
    const char* name;
    std::function<void(std::string& bytes, size_t page)> damage;
    bool found_by_check;
    bool exact;          // a structure names every record: saved + lost + set aside = 500
    int least_saved;     // saved at least this many (kAllButOnePage: all but what one page holds)
    bool recovers;       // recover makes NEW (else it fails and makes none)
    bool checksum_fails = false;  // check names the page; recover sets its records aside
  };
  // A page holds fewer records than its size over 100 (bytes a record takes at least).
  constexpr int kAllButOnePage = -1;
  // The n-th page holding records (the address field marks them) and the
  // n-th leaf page of the entries (page type 10: an index leaf; the birth
  // dates of key 2 mark them).
  auto nth_of = [](const std::string& bytes, size_t page, const std::function<bool(std::string_view)>& is, int n) {
    for (size_t at = page; at + page <= bytes.size(); at += page)  // page 1 holds the schema
      if (is(std::string_view(bytes).substr(at, page)) && n-- == 0) return at;
    return std::string::npos;
  };
  auto records_page = [](std::string_view p) { return p.find("ADDR-") != std::string_view::npos && p[0] == 13; };
  auto entries_page = [](std::string_view p) {
    return p[0] == 10 && p.find("ADDR-") == std::string_view::npos && p.find("1970.01.01") != std::string_view::npos;
  };
  int definition_page = 0;
  const Case cases[] = {
      {"a flipped bit in a cell pointer of a records page",
       [&](std::string& bytes, size_t page) { bytes[nth_of(bytes, page, records_page, 3) + 9] ^= 0x04; }, true, true,
       kAllButOnePage, true, true},
      // ADDR-00123 made ADDR-00133: a record as plausible as the others,
      // which SQLite's own checks cannot tell from one written so.
      {"a digit of a record changed", [](std::string& bytes, size_t) { bytes[bytes.find("ADDR-00123") + 8] ^= 0x01; },
       true, true, kAllButOnePage, true, true},
      {"a records page overwritten",
       [&](std::string& bytes, size_t page) {
         bytes.replace(nth_of(bytes, page, records_page, 3), page, page, '\x5a');
       },
       true, true, kAllButOnePage, true, true},
      {"an index page overwritten",
       [&](std::string& bytes, size_t page) {
         bytes.replace(nth_of(bytes, page, entries_page, 1), page, page, '\x5a');
       },
       true, true, kRecords, true, true},
      // The definition rebuilt from the records' length and the key tables.
      {"the definition page zeroed",
       [&](std::string& bytes, size_t page) {
         bytes.replace((static_cast<size_t>(definition_page) - 1) * page, page, page, '\0');
       },
       true, true, kRecords, true},
      // The mark still says the pages carry checksums; recover judges them by it.
      {"the header's room for page checksums zeroed", [](std::string& bytes, size_t) { bytes[20] = 0; }, true, true,
       kRecords, true},
      // SQLite cannot read the damaged file at all; its pages still read.
      {"the file header's page size zeroed", [](std::string& bytes, size_t) { bytes[16] = bytes[17] = 0; }, true, false,
       kRecords, true},
      {"truncated to two thirds", [](std::string& bytes, size_t page) { bytes.resize(bytes.size() / page * 2 / 3 * page); },
       true, false, 1, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const char* name : {"d.dat", "saved.dat", "saved.dat.rejected"}) fs::remove(Path(name));
    ASSERT_NO_FATAL_FAILURE(MakeDamaged(kRecords, {}));
    definition_page = root_page("definition");
    ASSERT_GT(definition_page, 0);
    // The definition as stat shows it, without the count of records.
    auto definition_of = [&](const char* name) {
      std::string lines = DefinitionLines(Run("stat " + Path(name)).out);
      const size_t count = lines.find("records: ");
      if (count != std::string::npos) lines.erase(count, lines.find('\n', count) + 1 - count);
      return lines;
    };
    const std::string sound_definition = definition_of("d.dat");
    ASSERT_NE(sound_definition.find("108"), std::string::npos) << sound_definition;
    std::string bytes = Slurp(Path("d.dat"));
    const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    test.damage(bytes, page);
    Write("d.dat", bytes);

    Result check = Run("check " + Path("d.dat"));
    EXPECT_EQ(check.exit, test.found_by_check ? 1 : 0) << check.err;
    EXPECT_EQ(check.err.find(": the checksum fails on page ") != std::string::npos, test.checksum_fails) << check.err;
    if (bytes[20] == 0) {
      EXPECT_NE(check.err.find("carries page checksums, but its header says it has none"), std::string::npos)
          << check.err;
    }
    Result recover = Run("recover " + Path("d.dat") + " " + Path("saved.dat"));
    std::printf("  %-52s check exit %d; recover exit %d: %s", test.name, check.exit, recover.exit,
                recover.out.empty() ? (recover.err.substr(recover.err.rfind("recman:")) + "").c_str() : recover.out.c_str());
    EXPECT_EQ(Slurp(Path("d.dat")), bytes) << "recover wrote to the damaged file";
    EXPECT_EQ(fs::exists(Path("saved.dat")), test.recovers) << recover.err;
    if (!test.recovers) {
      EXPECT_EQ(recover.exit, 1);
      continue;
    }
    // The new file has the old one's definition and layout, rebuilt or read.
    EXPECT_EQ(Run("stat " + Path("saved.dat") + " --layout-only").out, Slurp(CUSTOMER_LAYOUT_FILE));
    EXPECT_EQ(definition_of("saved.dat"), sound_definition);
    Result saved = Run("dump " + Path("saved.dat"));
    ASSERT_EQ(saved.exit, 0) << saved.err;
    std::istringstream lines(saved.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
      EXPECT_NE(original_.find(line + "\n"), std::string::npos) << "not a record of the original: " << line;
    EXPECT_GE(count, test.least_saved == kAllButOnePage ? kRecords - static_cast<int>(page / 100) : test.least_saved);
    EXPECT_LE(count, kRecords);
    // Records of a page whose checksum fails go aside, whole, as `load --raw` reads them.
    const std::string aside = fs::exists(Path("saved.dat.rejected")) ? Slurp(Path("saved.dat.rejected")) : "";
    EXPECT_EQ(aside.size() % 108, 0u);
    const int set_aside = static_cast<int>(aside.size() / 108);
    // At most one page of records; none of another table's pages (the
    // schema's, say) is taken for one.
    EXPECT_LE(set_aside, test.checksum_fails ? static_cast<int>(page / 100) : 0);
    const std::string head = "recovered " + Path("d.dat") + " into " + Path("saved.dat") + ": " +
                             std::to_string(count) + " records saved, ";
    const std::string tail =
        set_aside ? ", " + std::to_string(set_aside) + " rejected into " + Path("saved.dat.rejected") + "\n" : "\n";
    if (test.exact)
      EXPECT_EQ(recover.out, head + std::to_string(kRecords - count - set_aside) + " lost" + tail);
    else
      EXPECT_EQ(recover.out.rfind(head + "at least ", 0), 0u) << recover.out;
    EXPECT_EQ(recover.exit, count == kRecords && test.exact ? 0 : 1) << recover.err;
  }
}

// A zeroed definition page with no record left to tell the record length:
// recover says so and makes no NEW.
TEST_F(Recman, RecoverSaysWhyADefinitionCannotBeRebuilt) {
  ASSERT_EQ(Run("create " + Path("e.dat") + " " + kCreate).exit, 0);
  std::string bytes = Slurp(Path("e.dat"));
  const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  bytes.replace(page, page, page, '\0');  // page 2: the definition's, in a new file
  Write("e.dat", bytes);
  EXPECT_EQ(Run("check " + Path("e.dat")).exit, 1);
  Result recover = Run("recover " + Path("e.dat") + " " + Path("new.dat"));
  EXPECT_EQ(recover.exit, 1);
  EXPECT_NE(recover.err.find("no record is left to tell the record length, so nothing can be saved"), std::string::npos)
      << recover.err;
  EXPECT_FALSE(fs::exists(Path("new.dat")));
}

// A checksummed file with one byte of a record changed: check names the
// page, a read of a record on it answers status 2 and never the changed
// bytes, a record on another page reads as before, and recover sets the
// page's records aside.
TEST_F(DamagedCopy, ChangedByteOfAChecksummedFileIsFoundOnRead) {
  ASSERT_NO_FATAL_FAILURE(MakeDamaged(500, {}));
  std::string bytes = Slurp(Path("d.dat"));
  ASSERT_EQ(bytes[20], 16) << "a new file reserves room for its page checksums";
  const size_t at = bytes.find("ADDR-00123");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] ^= 0x01;
  Write("d.dat", bytes);
  const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);

  Result check = Run("check " + Path("d.dat"));
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.err.find(": the checksum fails on page " + std::to_string(at / page + 1) + ": "), std::string::npos)
      << check.err;
  Result changed = Run("get " + Path("d.dat") + " --key 0 R00123");
  EXPECT_EQ(changed.exit, 1);
  EXPECT_NE(changed.err.find("status 2"), std::string::npos) << changed.err;
  EXPECT_EQ(changed.out.find("ADDR-0013"), std::string::npos) << changed.out;
  Result dump = Run("dump " + Path("d.dat"));
  EXPECT_EQ(dump.exit, 1);
  EXPECT_EQ(dump.out.find("ADDR-00133"), std::string::npos) << "the changed record is never given";
  Result other = Run("get " + Path("d.dat") + " --key 0 R00499");
  EXPECT_EQ(other.exit, 0) << other.err;
  EXPECT_NE(other.out.find("ADDR-00499"), std::string::npos) << other.out;

  Result recover = Run("recover " + Path("d.dat") + " " + Path("saved.dat"));
  EXPECT_EQ(recover.exit, 1);
  EXPECT_NE(recover.err.find("lay on pages whose checksums fail"), std::string::npos) << recover.err;
  const std::string aside = Slurp(Path("saved.dat.rejected"));
  EXPECT_NE(aside.find("ADDR-00133"), std::string::npos) << "the changed record is among those set aside";
  Result saved = Run("dump " + Path("saved.dat"));
  ASSERT_EQ(saved.exit, 0) << saved.err;
  EXPECT_EQ(saved.out.find("ADDR-00133"), std::string::npos);
  EXPECT_EQ(std::count(saved.out.begin(), saved.out.end(), '\n') + static_cast<long>(aside.size() / 108), 500);

  // A header that lost the room for the checksums would have every page
  // read unchecked: the file's mark still says it has them, and it opens
  // as damaged.
  bytes[at + 8] ^= 0x01;
  bytes[20] = 0;
  Write("d.dat", bytes);
  Result unchecked = Run("get " + Path("d.dat") + " --key 0 R00499");
  EXPECT_EQ(unchecked.exit, 1);
  EXPECT_NE(unchecked.err.find("status 2"), std::string::npos) << unchecked.err;
}

// One record of 200 whose packed key value a changed byte made invalid: it
// goes, as it is, to NEW.rejected (which `load --raw` reads), the other 199
// into NEW; recover goes on past it and exits 1.
TEST_F(Recman, RecoverRejectsARecordWhoseKeyValueItsTypeCannotHold) {
  ASSERT_EQ(Run("create " + Path("p.dat") + " --record 8 --key 0,4 --key 4,4,packed,dup").exit, 0);
  std::string raw;
  for (int i = 0; i < 200; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "P%03d", i);
    // 4-byte packed: 7 digits and the sign nibble C, value i.
    raw += std::string(code, 4) + std::string{'\0', static_cast<char>(i / 100), static_cast<char>((i / 10 % 10) << 4 | i % 10), '\x0c'};
  }
  Write("raw.bin", raw);
  ASSERT_EQ(Run("load " + Path("p.dat") + " " + Path("raw.bin") + " --raw").exit, 0);
  // P123's tens digit made a nibble no digit has, in the file's page.
  std::string bytes = Slurp(Path("p.dat"));
  const std::string sound = raw.substr(123 * 8, 8);
  const size_t at = bytes.find(sound);
  ASSERT_NE(at, std::string::npos);
  std::string bad = sound;
  bad[6] = '\xa3';
  bytes.replace(at, 8, bad);
  ASSERT_EQ(bytes.find(sound), std::string::npos);
  // The page itself sound (its checksum made again): a value written bad,
  // not a page changed under the file.
  const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  engine::StampPageChecksum(reinterpret_cast<unsigned char*>(bytes.data()) + at / page * page, static_cast<int>(page),
                            false);
  Write("p.dat", bytes);

  Result check = Run("check " + Path("p.dat"));
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.err.find("not valid for the key's type"), std::string::npos) << check.err;
  Result recover = Run("recover " + Path("p.dat") + " " + Path("new.dat"));
  EXPECT_EQ(recover.exit, 1);
  EXPECT_EQ(recover.out, "recovered " + Path("p.dat") + " into " + Path("new.dat") +
                             ": 199 records saved, 0 lost, 1 rejected into " + Path("new.dat") + ".rejected\n");
  EXPECT_EQ(Slurp(Path("new.dat") + ".rejected"), bad);
  EXPECT_EQ(Run("check " + Path("new.dat")).exit, 0);
  EXPECT_EQ(Run("dump " + Path("new.dat") + " --raw").out.size(), 199u * 8);
}

TEST_F(DamagedCopy, RecoverOfASoundFileSavesEverything) {
  ASSERT_NO_FATAL_FAILURE(MakeDamaged(500, {}));
  Result recover = Run("recover " + Path("d.dat") + " " + Path("saved.dat"));
  EXPECT_EQ(recover.exit, 0) << recover.err;
  EXPECT_EQ(recover.out, "recovered " + Path("d.dat") + " into " + Path("saved.dat") +
                             ": 500 records saved, 0 lost\n");
  EXPECT_EQ(Run("dump " + Path("saved.dat")).out, original_);
  Write("text.dat", "not a data file");
  Result foreign = Run("recover " + Path("text.dat") + " " + Path("other.dat"));
  EXPECT_EQ(foreign.exit, 1);
  EXPECT_NE(foreign.err.find("status 30"), std::string::npos) << foreign.err;
  EXPECT_FALSE(fs::exists(Path("other.dat")));
}

}  // namespace
