// recman on an orders file of typed fields, as a COBOL program keeps them:
// decimals loaded and dumped back identical, values a field cannot hold
// refused with the line and field named, bytes whose decimal would not load
// back escaped, and get by one value a key segment.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "recman_folder.h"
#include "local/page_checksums.h"

namespace {

using recman_test::Result;

// ORDERS: order number COMP-5, customer code, date PIC 9(8), amount
// S9(9)V99 COMP-3, quantity COMP, status, discount S9(2)V9.
constexpr const char* kOrdersLayout =
    "record 32\n"
    "field OrderNo   4 int\n"
    "field Customer  6 text\n"
    "field OrderDate 8 zoned unsigned\n"
    "field Amount    6 packed 2\n"
    "field Quantity  2 int-be\n"
    "field Status    1 text\n"
    "field Discount  3 zoned 1\n"
    "field FILLER    2 text\n"
    "key OrderNo\n"
    "key Customer + OrderDate desc dup\n"
    "key Amount dup\n"
    "key Customer + OrderDate desc + Quantity dup\n";

const std::string kO1 = "1\tC00018\t20261224\t12.50\t3\tA\t0.0\t\n";
const std::string kO2 = "2\tC00018\t20261225\t-0.50\t1\tA\t-1.5\t\n";
const std::string kO3 = "3\tC00022\t20261201\t1234567.89\t-2\tB\t10.0\t\n";
const std::string kO4 = "4\tC00018\t20261225\t12.50\t7\t\t99.9\t\n";

class TypedRecman : public recman_test::RecmanFolder {
 protected:
  TypedRecman() : RecmanFolder("recman_typed") {}

  void MakeOrders() const {
    Write("orders.layout", kOrdersLayout);
    ASSERT_EQ(Run("create orders.dat --layout orders.layout").exit, 0);
    Write("orders.txt", kO3 + kO1 + kO4 + kO2);
    Result load = Run("load orders.dat orders.txt");
    ASSERT_EQ(load.exit, 0) << load.err;
  }
};

TEST_F(TypedRecman, DecimalsLoadAndDumpBackIdentical) {
  ASSERT_NO_FATAL_FAILURE(MakeOrders());
  Result dump = Run("dump orders.dat");
  ASSERT_EQ(dump.exit, 0) << dump.err;
  EXPECT_EQ(dump.out, kO1 + kO2 + kO3 + kO4);
  // The bytes are COBOL's: 1 as COMP-5, 12.50 as COMP-3, the date as digits.
  const std::string raw = Run("dump orders.dat --raw").out;
  ASSERT_EQ(raw.size(), 4u * 32);
  EXPECT_EQ(raw.substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(raw.substr(10, 8), "20261224");
  EXPECT_EQ(raw.substr(18, 6), std::string("\0\0\0\x01\x25\x0c", 6));
  EXPECT_EQ(raw.substr(24, 2), std::string("\0\x03", 2));
  EXPECT_EQ(raw.substr(32 + 27, 3), "01u");  // -1.5
  // The keys took their fields' types.
  Result stat = Run("stat orders.dat");
  for (const char* shown : {"int", "zoned desc", "packed", "int-be"})
    EXPECT_NE(stat.out.find(shown), std::string::npos) << shown << "\n" << stat.out;
  // In another key's order; and --fields gives the same types in short.
  EXPECT_EQ(Run("dump orders.dat --key 2").out, kO2 + kO1 + kO4 + kO3);
  EXPECT_EQ(Run("dump orders.dat --fields 4:int,6,8:zoned:unsigned,6:packed:2,2:int-be,1,3:zoned:1,2").out, dump.out);
}

TEST_F(TypedRecman, ValuesAFieldCannotHoldAreRefusedWithTheLineAndField) {
  ASSERT_NO_FATAL_FAILURE(MakeOrders());
  const struct {
    std::string line;
    const char* error;
  } cases[] = {
      {"5\tC00030\t20261224\t12.345\t1\tA\t0\t\n", "line 2: field 4: '12.345' has 3 decimals, the field takes 2"},
      {"5\tC00030\t20261224\t123456789012\t1\tA\t0\t\n", "line 2: field 4: 123456789012.00 has more digits"},
      {"5\tC00030\t-20261224\t1\t1\tA\t0\t\n", "line 2: field 3: -20261224 is negative, the field is unsigned"},
      {"5\tC00030\t20261224\t1\t32768\tA\t0\t\n", "line 2: field 5: 32768 does not fit the field (-32768 to 32767)"},
      {"5\tC00030\t20261224\t1\t1\tA\t1,5\t\n", "line 2: field 7: '1,5' is not a decimal number"},
      {"5\tC00030\t20261224\t1\t1\tA\t100\t\n", "line 2: field 7: 100.0 has more digits than the field's 3"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    Write("more.txt", "6\tC00031\t20261224\t1\t1\tA\t0\t\n" + test.line);
    Result load = Run("load orders.dat more.txt");
    EXPECT_EQ(load.exit, 1);
    EXPECT_NE(load.err.find(test.error), std::string::npos) << load.err;
    EXPECT_NE(load.err.find("nothing loaded"), std::string::npos) << load.err;
  }
  EXPECT_EQ(Run("dump orders.dat").out, kO1 + kO2 + kO3 + kO4);
}

// Records stored by a program in forms the decimal would not give back
// (a packed sign F, a '{' zoned sign, a negative zero, an invalid packed
// value outside any key): plain dump names them and leaves them out, the
// escaped dump writes them as \xhh and loads back byte for byte.
TEST_F(TypedRecman, BytesWhoseDecimalDoesNotComeBackAreEscapedLosslessly) {
  Write("orders.layout", kOrdersLayout);
  ASSERT_EQ(Run("create orders.dat --layout orders.layout").exit, 0);
  auto record = [](char number, std::string date, std::string amount, std::string discount) {
    return std::string(1, number) + std::string("\0\0\0", 3) + "C00018" + date + amount + std::string("\0\x01", 2) +
           "A" + discount + "  ";
  };
  const std::string good = record(1, "20261224", std::string("\0\0\0\x01\x25\x0c", 6), "000");
  const std::string sign_f = record(2, "20261224", std::string("\0\0\0\x01\x25\x0f", 6), "000");
  const std::string brace = record(3, "20261224", std::string("\0\0\0\x01\x25\x0c", 6), "01{");
  const std::string minus_zero = record(4, "20261224", std::string("\0\0\0\0\0\x0d", 6), "000");
  const std::string invalid = record(5, "20261224", std::string("\0\0\0\x01\x25\x0c", 6), "0 1");
  Write("records.bin", good + sign_f + brace + minus_zero + invalid);
  ASSERT_EQ(Run("load orders.dat records.bin --raw").exit, 0);

  Result plain = Run("dump orders.dat");
  EXPECT_EQ(plain.exit, 1);
  EXPECT_EQ(plain.out, "1\tC00018\t20261224\t12.50\t1\tA\t0.0\t\n");
  for (const char* named : {"record 2 (key 0 value 02000000) not written: field 4 holds 12.50 in a form",
                            "record 3 (key 0 value 03000000) not written: field 7 holds 1.0 in a form",
                            "record 4 (key 0 value 04000000) not written: field 4 holds -0.00 in a form",
                            "record 5 (key 0 value 05000000) not written: field 7 holds bytes that are no zoned value",
                            "4 records not written; --escaped"})
    EXPECT_NE(plain.err.find(named), std::string::npos) << named << "\n" << plain.err;

  Result escaped = Run("dump orders.dat --escaped");
  ASSERT_EQ(escaped.exit, 0) << escaped.err;
  EXPECT_EQ(escaped.out,
            "1\tC00018\t20261224\t12.50\t1\tA\t0.0\t\n"
            "2\tC00018\t20261224\t\\x00\\x00\\x00\\x01\\x25\\x0f\t1\tA\t0.0\t\n"
            "3\tC00018\t20261224\t12.50\t1\tA\t\\x30\\x31\\x7b\t\n"
            "4\tC00018\t20261224\t\\x00\\x00\\x00\\x00\\x00\\x0d\t1\tA\t0.0\t\n"
            "5\tC00018\t20261224\t12.50\t1\tA\t\\x30\\x20\\x31\t\n");
  Write("escaped.txt", escaped.out);
  ASSERT_EQ(Run("clone orders.dat copy.dat").exit, 0);
  Result load = Run("load copy.dat escaped.txt --escaped");
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(Run("dump copy.dat --raw").out, Run("dump orders.dat --raw").out);

  // Escaped bytes a key's type cannot hold: the engine's 93, named.
  Write("bad-key.txt", "6\tC00018\t20261224\t\\x00\\x00\\x00\\x01\\x25\\xac\t1\tA\t0.0\t\n");
  Result bad = Run("load copy.dat bad-key.txt --escaped");
  EXPECT_EQ(bad.exit, 1);
  EXPECT_NE(bad.err.find("line 1: a value not valid for the type of key 2"), std::string::npos) << bad.err;
  Write("taken.txt", "1\tC00018\t20261224\t0\t1\tA\t0.0\t\n");
  Result taken = Run("load copy.dat taken.txt");
  EXPECT_NE(taken.err.find("line 1: a value already present in unique key 0: 1\n"), std::string::npos) << taken.err;
}

// get: one value a segment, each in its field's form (scale included); one
// hex value for the whole of a key of several segments.
TEST_F(TypedRecman, GetTakesOneValueASegment) {
  ASSERT_NO_FATAL_FAILURE(MakeOrders());
  const struct {
    std::string arguments;
    int exit;
    std::string out;
    const char* message = "";
  } cases[] = {
      {"--key 0 3", 0, kO3},
      {"--key 0 +3", 0, kO3},
      {"--key 2 12.50", 0, kO1 + kO4},
      {"--key 2 12.5", 0, kO1 + kO4},
      {"--key 2 -0.5", 0, kO2},
      {"--key 1 C00018 20261225", 0, kO4 + kO2},  // duplicates in the order stored
      {"--key 1 C00022 20261201", 0, kO3},
      {"--key 3 C00018 20261225 7", 0, kO4},
      {"--key 3 C00022 20261201 -2", 0, kO3},
      {"--key 1 433030303138" "3230323631323234", 0, kO1},  // one value: the whole key in hex
      {"--key 2 12.505", 2, "", "key 2: '12.505' has 3 decimals, the field takes 2"},
      {"--key 0 2147483648", 2, "", "key 0: 2147483648 does not fit the field"},
      {"--key 3 C00018 20261225", 2, "", "key 3: give one value for each of the key's 3 segments"},
      {"--key 0 1 2", 2, "", "key 0: give one value for each of the key's 1 segments"},
      {"--key 1 C00018", 2, "", "key 1 has several segments: give the value as 28 hex digits"},
      {"--key 3 C00018 2026122x 7", 2, "", "key 3: segment 2: '2026122x' is not a decimal number"},
      {"--key 3 C00018 20261225 40000", 2, "", "key 3: segment 3: 40000 does not fit the field"},
      {"--key 1 C00099 20261225", 1, "", "no record has 'C00099 20261225' in key 1"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    Result result = Run("get orders.dat " + test.arguments);
    EXPECT_EQ(result.exit, test.exit) << result.err;
    EXPECT_EQ(result.out, test.out);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
  // --raw: no fields known, each segment in its type's form, text as hex.
  Result raw = Run("get orders.dat --key 3 433030303232 20261201 -2 --raw");
  EXPECT_EQ(raw.exit, 0) << raw.err;
  EXPECT_EQ(raw.out.size(), 32u);
}

// A segment that is not one whole field takes its type's form: here a key
// on the first 4 digits of a date, zoned, and on part of a text field.
TEST_F(TypedRecman, GetOnSegmentsThatAreNotWholeFields) {
  Write("parts.layout",
        "record 14\n"
        "field Code 6 text\n"
        "field Date 8 zoned unsigned\n"
        "key Code\n");
  ASSERT_EQ(Run("create parts.dat --layout parts.layout").exit, 0);
  Write("parts.txt", "AB0001\t20261224\nAB0002\t20251224\nCD0001\t20261231\n");
  ASSERT_EQ(Run("load parts.dat parts.txt").exit, 0);
  ASSERT_EQ(Run("create years.dat --record 14 --key 6,4,zoned,dup --key 0,2,dup+6,4,zoned,desc").exit, 0);
  ASSERT_EQ(Run("load years.dat parts.txt --fields 6,8:zoned:unsigned").exit, 0);
  EXPECT_EQ(Run("get years.dat --key 0 2026 --fields 6,8:zoned:unsigned").out, "AB0001\t20261224\nCD0001\t20261231\n");
  EXPECT_EQ(Run("get years.dat --key 1 AB 2026 --fields 6,8:zoned:unsigned").out, "AB0001\t20261224\n");
  Result refused = Run("get years.dat --key 1 AB 2026.5 --fields 6,8:zoned:unsigned");
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.err.find("segment 2: give a whole number of at most 4 digits"), std::string::npos) << refused.err;
}

}  // namespace

namespace {

// ORDERS with an auto-numbered order number: the layout's key line says so.
constexpr const char* kNumberedLayout =
    "record 16\n"
    "field OrderNo  4 int\n"
    "field Customer 6 text\n"
    "field Amount   6 packed 2\n"
    "key OrderNo autoinc\n"
    "key Customer dup\n";

std::string CounterLine(const std::string& stat) {
  const size_t at = stat.find("  counter: ");
  return at == std::string::npos ? "" : stat.substr(at, stat.find('\n', at) - at);
}

// load numbers the lines whose order number is 0; a load that goes back
// leaves its numbers given; copy, backup and restore carry the counter;
// check compares it with the numbers stored.
TEST_F(TypedRecman, AutoNumberedKeyThroughLoadStatCopyBackupAndCheck) {
  Write("orders.layout", kNumberedLayout);
  ASSERT_EQ(Run("create orders.dat --layout orders.layout").exit, 0);
  Write("bad.txt", "0\tC00018\t1.50\n0\tC00022\t2\n0\tC00030\tx\n");
  EXPECT_EQ(Run("load orders.dat bad.txt").exit, 1);  // nothing loaded...
  EXPECT_EQ(CounterLine(Run("stat orders.dat").out), "  counter: 2 (the next insert of 0 gets 3)");  // ...2 given
  Write("orders.txt", "0\tC00018\t1.50\n0\tC00022\t2\n10\tC00030\t-0.01\n0\tC00018\t3\n");
  Result load = Run("load orders.dat orders.txt");
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(Run("dump orders.dat").out, "3\tC00018\t1.50\n4\tC00022\t2.00\n10\tC00030\t-0.01\n11\tC00018\t3.00\n");
  Result stat = Run("stat orders.dat");
  EXPECT_NE(stat.out.find("key 0: offset 0, length 4 autoinc, unique"), std::string::npos) << stat.out;
  EXPECT_EQ(CounterLine(stat.out), "  counter: 11 (the next insert of 0 gets 12)");

  ASSERT_EQ(Run("clone orders.dat copy.dat").exit, 0);
  ASSERT_EQ(Run("copy orders.dat copy.dat").exit, 0);
  ASSERT_EQ(Run("backup orders.dat orders.bak").exit, 0);
  for (const char* file : {"copy.dat", "orders.bak"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(CounterLine(Run(std::string("stat ") + file).out), "  counter: 11 (the next insert of 0 gets 12)");
    EXPECT_EQ(Run(std::string("check ") + file).exit, 0);
  }
  Write("more.txt", "0\tC00040\t4\n");
  ASSERT_EQ(Run("load copy.dat more.txt").exit, 0);
  EXPECT_EQ(Run("get copy.dat --key 1 C00040").out, "12\tC00040\t4.00\n");
  ASSERT_EQ(Run("restore orders.bak copy.dat").exit, 0);  // the copy's counter stays at 12
  ASSERT_EQ(Run("load copy.dat more.txt").exit, 0);
  EXPECT_EQ(Run("get copy.dat --key 1 C00040").out, "13\tC00040\t4.00\n");

  // A rescue keeps the counter past the highest number stored (13): the
  // load that went back gave 14 and 15.
  EXPECT_EQ(Run("load copy.dat bad.txt").exit, 1);
  Result recover = Run("recover copy.dat rescued.dat");
  ASSERT_EQ(recover.exit, 0) << recover.err;
  EXPECT_EQ(CounterLine(Run("stat rescued.dat").out), "  counter: 15 (the next insert of 0 gets 16)");

  // The counter below a stored number: check names it.
  sqlite3* db = nullptr;
  // Through the engine's own layer: the pages keep their checksums.
  ASSERT_EQ(sqlite3_open_v2(Path("orders.dat").c_str(), &db, SQLITE_OPEN_READWRITE, engine::PageChecksumVfs()), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE marks SET value = 5 WHERE name = 'auto_numbered_keys'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Result check = Run("check orders.dat");
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.err.find("key 0: the counter is at 5, below the highest number stored, 11"), std::string::npos)
      << check.err;

  // Definitions an autoinc key cannot have.
  const struct {
    const char* key;
    const char* error;
  } refused[] = {
      {"--key 0,1,autoinc", "length 1 does not suit type 7 (2, 4 or 8 bytes)"},
      {"--key 0,4,autoinc,dup", "an autoinc key is unique"},
      {"--key 0,4,autoinc+4,2", "an autoinc segment is a key of its own"},
      {"--key 4,2+0,4,autoinc", "an autoinc segment is a key of its own"},
      {"--key 0,4,autoinc --key 4,8,autoinc", "a file has at most one autoinc key"},
  };
  for (const auto& test : refused) {
    SCOPED_TRACE(test.key);
    Result result = Run(std::string("create bad.dat --record 16 ") + test.key);
    EXPECT_EQ(result.exit, 2) << result.err;
    EXPECT_NE(result.err.find(test.error), std::string::npos) << result.err;
  }
}

}  // namespace

namespace {

// The lines of `text` after the line `after`, up to the next line starting
// with "$ " or "```".
std::string LinesAfter(const std::string& text, const std::string& after) {
  size_t at = text.find(after + "\n");
  if (at == std::string::npos) return "";
  at += after.size() + 1;
  std::string lines;
  while (at < text.size() && text.compare(at, 2, "$ ") != 0 && text.compare(at, 3, "```") != 0) {
    const size_t end = text.find('\n', at);
    lines += text.substr(at, end - at + 1);
    at = end + 1;
  }
  return lines;
}

// The ORDERS example of docs/recman.md, as it stands there: its layout, its
// text of decimals, what load, dump and get print.
TEST_F(TypedRecman, TheOrdersExampleOfTheGuideRunsAsShown) {
  const std::string page = recman_test::Slurp(RECLINK_DOCS_DIR "/recman.md");
  const size_t start = page.find("```\n# ORDERS, as the COBOL program declares its record:");
  ASSERT_NE(start, std::string::npos) << "the example is gone from docs/recman.md";
  const size_t end = page.find("```", start + 3);
  Write("orders.layout", page.substr(start + 4, end - start - 4));
  const std::string input = LinesAfter(page, "$ cat orders.txt                      # tab-separated; 0: number it");
  ASSERT_FALSE(input.empty());
  Write("orders.txt", input);
  ASSERT_EQ(Run("create ORDERS.MKD --layout orders.layout").exit, 0);
  Result load = Run("load ORDERS.MKD orders.txt");
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(load.out, LinesAfter(page, "$ recman load ORDERS.MKD orders.txt"));
  Result dump = Run("dump ORDERS.MKD");
  EXPECT_EQ(dump.out, LinesAfter(page, "$ recman dump ORDERS.MKD > back.txt; cat back.txt"));
  EXPECT_EQ(Run("get ORDERS.MKD --key 1 C00018 20261225").out,
            LinesAfter(page, "$ recman get ORDERS.MKD --key 1 C00018 20261225"));
  Write("back.txt", dump.out);
  ASSERT_EQ(Run("clone ORDERS.MKD AGAIN.MKD").exit, 0);
  ASSERT_EQ(Run("load AGAIN.MKD back.txt").exit, 0);
  EXPECT_EQ(Run("dump AGAIN.MKD").out, dump.out);
}

}  // namespace
