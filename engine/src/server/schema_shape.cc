/*
 * Compares a description of a file's schema, as a catalog query reports it, with what the engine
 * itself would have made, and words each difference as a sentence; an empty list means a match.
 * The description is text with one line per object, a name, a tab and its details, which becomes a
 * sorted map from name to details. The expected map is built from fixed tables of lines plus the
 * functions cut out of the engine's own SQL text, so both sides must be spelled alike to the
 * letter. ShapeFormat tells the format from the description, while DefinitionReadable and
 * ShapeProblems are given it. KeyTableProblems works apart from these, on the rows of the key
 * tables rather than on the schema.
 */
#include "server/schema_shape.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/sort_key.h"
#include "server/pg_sql.h"

namespace engine {

namespace {

using Shape = std::map<std::string, std::string>;

// As the catalog query escapes its names and code.
std::string Escaped(std::string_view text) {
  // The backslash is doubled too, so that a real newline (\n) and a backslash followed by n in the
  // code (\\n) stay different. With tabs and newlines gone from names and code, Parse can split on
  // the raw ones.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Splits each line at its first tab; a line without one is a name with empty details, as a primary
// key has. A name that comes twice keeps its last details.
Shape Parse(std::string_view shape) {
  Shape parsed;
  while (!shape.empty()) {
    const size_t end = std::min(shape.find('\n'), shape.size());
    const std::string_view line = shape.substr(0, end);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) parsed[std::string(line)] = "";
    else parsed[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
    // Steps over the newline as well; the min keeps a last line without one from running past the
    // end.
    shape.remove_prefix(std::min(end + 1, shape.size()));
  }
  return parsed;
}

// The tables, sequences and columns every file has, and what format 2 adds.
constexpr const char* kTableLines[][2] = {
    {"table definition", "a table"},
    {"column definition.format", "integer not null"},
    {"column definition.record_length", "integer not null"},
    {"column definition.definition", "bytea not null"},
    {"column definition.layout", "bytea not null"},
    {"table keys", "a table"},
    {"column keys.number", "integer not null"},
    {"column keys.duplicates", "boolean not null"},
    {"column keys.modifiable", "boolean not null"},
    {"keys PRIMARY KEY (number)", ""},
    {"table segments", "a table"},
    {"column segments.key", "integer not null"},
    {"column segments.segment", "integer not null"},
    {"column segments.offset", "integer not null"},
    {"column segments.length", "integer not null"},
    {"segments PRIMARY KEY (key, segment)", ""},
    {"table records", "a table"},
    {"column records.id", "bigint not null"},
    {"column records.version", "bigint not null"},
    {"column records.data", "bytea not null"},
    {"records PRIMARY KEY (id)", ""},
    {"table entries", "a table"},
    {"column entries.key", "integer not null"},
    {"column entries.k", "bytea not null"},
    {"column entries.seq", "bigint not null"},
    {"column entries.id", "bigint not null"},
    {"entries PRIMARY KEY (key, k, seq)", ""},
};
// The identity column has to stay first, since DefinitionReadable takes it as entry 0, and has to
// be spelled as kIdentityColumn below.
constexpr const char* kIdentityLines[][2] = {
    {"column definition.identity", "uuid not null with a default"},
    {"table marks", "a table"},
    {"column marks.name", "text not null"},
    {"column marks.value", "bigint not null"},
    {"marks PRIMARY KEY (name)", ""},
};
constexpr const char* kIdentityColumn = "column definition.identity";
// A counter never goes back nor round.
constexpr const char* kCounting = "bigint from 1 by 1 between 1 and 9223372036854775807";

// The functions kCreateFunctions makes in `quoted_schema`, as the catalog
// query describes them: "function name(arguments)" and "result language
// volatility [settings] code".
void AddFunctions(std::string_view quoted_schema, Shape* shape) {
  // The text is searched, not truly parsed, so the SQL has to keep to one form: the head exactly
  // as spelled here, no ")" within the arguments, and the code between " AS $f$" and the next
  // "$f$".
  const std::string text = pg_sql::ForSchema(pg_sql::kCreateFunctions, quoted_schema);
  const std::string head = "CREATE OR REPLACE FUNCTION " + std::string(quoted_schema) + ".";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
    at += head.size();
    const size_t open = text.find('(', at), close = text.find(')', open);
    // The 7 is the length of " AS $f$". A failed find passes npos on to the next ones, so testing
    // the last three is enough; functions already added stay in the map.
    const size_t body = text.find(" AS $f$", close), end = text.find("$f$", body + 7);
    if (close == std::string::npos || body == std::string::npos || end == std::string::npos) return;
    const std::string attributes = text.substr(close + 1, body - close - 1);
    // Gives the single word after the marker, or an empty string without the marker. When the word
    // ends the attributes, find gives npos and substr stops at the end.
    auto word_after = [&](const char* marker) {
      const size_t from = attributes.find(marker);
      if (from == std::string::npos) return std::string();
      const size_t start = from + std::char_traits<char>::length(marker);
      return attributes.substr(start, attributes.find(' ', start) - start);
    };
    // Without RETURNS: the one OUT argument's type, or a record of several.
    std::string result = word_after("RETURNS ");
    const std::string arguments = text.substr(open + 1, close - open - 1);
    if (result.empty()) {
      const size_t out = arguments.find("OUT ");
      // A second "OUT " makes it a record. With only one, the type is the last word of all the
      // arguments, so "a integer, OUT b bigint" gives bigint; the OUT argument must therefore come
      // last, with a type of one word.
      result = out != std::string::npos && arguments.find("OUT ", out + 4) == std::string::npos
                   ? arguments.substr(arguments.rfind(' ') + 1)
                   : "record";
    }
    // The letters stand for stable, immutable and volatile; volatile is what PostgreSQL assumes
    // when none is named.
    const char volatility = attributes.find(" STABLE") != std::string::npos      ? 's'
                            : attributes.find(" IMMUTABLE") != std::string::npos ? 'i'
                                                                                 : 'v';
    // SET name = value is kept as name=value.
    std::string setting;
    // Takes all up to " AS $f$", so SET has to be the last attribute.
    if (const size_t set = attributes.find(" SET "); set != std::string::npos) {
      setting = attributes.substr(set + 5);
      if (const size_t equals = setting.find(" = "); equals != std::string::npos) setting.replace(equals, 3, "=");
    }
    (*shape)[Escaped("function " + text.substr(at, close + 1 - at))] =
        Escaped(result + " " + word_after("LANGUAGE ") + " " + volatility + " [" + setting + "] " +
                text.substr(body + 7, end - body - 7));
    // Goes on from the closing "$f$", so a function's own code is never searched for the head.
    at = end;
  }
}

// Needs the actual shape as well, because the autoinc sequence and the format 1 functions are
// judged by what is there.
Shape Expected(const Shape& actual, int format, std::string_view quoted_schema) {
  Shape expected;
  for (const auto& line : kTableLines) expected[line[0]] = line[1];
  if (format >= pg_sql::kIdentityServerFormat) {
    for (const auto& line : kIdentityLines) expected[line[0]] = line[1];
  }
  for (const char* sequence : {"tickets", "autoinc"}) {
    const std::string what = std::string("sequence ") + sequence;
    // The auto-numbered key's counter is made only by the engines that know it.
    if (std::string_view(sequence) == "autoinc" && !actual.count(what)) continue;
    expected[what] = "a sequence";
    expected[what + " counting"] = kCounting;
  }
  if (format >= pg_sql::kIdentityServerFormat) {
    AddFunctions(quoted_schema, &expected);
  } else {
    // Format 1: the functions of those names, code unchecked (see the header).
    Shape current;
    AddFunctions(quoted_schema, &current);
    // A function that is there is expected with its own details, so it always compares equal; one
    // that is absent keeps the engine's details and is told as missing. Those with "fid uuid" in
    // their arguments are left out, so in format 1 they count as something the engine does not
    // make.
    for (const auto& [what, how] : current)
      if (what.find("fid uuid") == std::string::npos) expected[what] = actual.count(what) ? actual.at(what) : how;
  }
  return expected;
}

}  // namespace

int ShapeFormat(std::string_view shape) {
  return Parse(shape).count(kIdentityColumn) ? pg_sql::kIdentityServerFormat : pg_sql::kOldestServerFormat;
}

// Looks at the definition table alone: other tables may be missing or changed and the answer is
// still true. Extra columns do not matter here either; ShapeProblems tells of those.
bool DefinitionReadable(std::string_view shape, int format) {
  const Shape actual = Parse(shape);
  for (const auto& [what, how] : actual)
    if (what.find(" on definition") != std::string::npos) return false;  // a rule or policy
  auto as_made = [&](const char* what, const char* how) {
    auto it = actual.find(what);
    return it != actual.end() && it->second == how;
  };
  for (const auto& line : kTableLines)
    if (std::string_view(line[0]).rfind("column definition.", 0) == 0 && !as_made(line[0], line[1])) return false;
  return as_made("table definition", "a table") &&
         (format < pg_sql::kIdentityServerFormat || as_made(kIdentityLines[0][0], kIdentityLines[0][1]));
}

std::vector<std::string> ShapeProblems(std::string_view shape, int format, std::string_view quoted_schema) {
  const Shape actual = Parse(shape);
  const Shape expected = Expected(actual, format, quoted_schema);
  std::vector<std::string> problems;
  // A table or sequence that is missing: its columns and counting are not told again.
  auto missing_whole = [&](const std::string& what) {
    // If table entries is missing, "column entries.k" and "entries PRIMARY KEY (key, k, seq)" are
    // passed over, and for sequence tickets so is "sequence tickets counting". The parent itself
    // is excluded by what != parent, so it is still told once.
    for (const char* kind : {"table ", "sequence "}) {
      for (const auto& [parent, how] : expected) {
        if (parent.rfind(kind, 0) != 0 || actual.count(parent)) continue;
        const std::string name = parent.substr(std::char_traits<char>::length(kind));
        if (what != parent && (what.rfind("column " + name + ".", 0) == 0 || what.rfind(name + " ", 0) == 0 ||
                               what == parent + " counting"))
          return true;
      }
    }
    return false;
  };
  for (const auto& [what, how] : expected) {
    auto it = actual.find(what);
    if (it == actual.end()) {
      if (!missing_whole(what)) problems.push_back("the schema's " + what + " is missing");
    } else if (it->second != how) {
      // For a function the details hold its whole code, so they are kept out of the message, here
      // and in the loop below.
      problems.push_back(what.rfind("function ", 0) == 0
                             ? "the schema's " + what + " was changed: it is not the engine's code"
                             : "the schema's " + what + " is " + it->second + " where the engine makes " +
                                   (how.empty() ? "none" : how));
    }
  }
  for (const auto& [what, how] : actual)
    if (!expected.count(what))
      problems.push_back("the schema has " + what + (how.empty() || what.rfind("function ", 0) == 0 ? "" : " (" + how + ")") +
                         ", which the engine does not make");
  return problems;
}

namespace {

// "a:b:c;d:e:f" as rows of whole numbers; false when it is not that.
bool Rows(std::string_view text, size_t columns, std::vector<std::vector<int64_t>>* rows) {
  // Empty text is true with no rows, and one ";" at the end is allowed.
  while (!text.empty()) {
    const size_t end = std::min(text.find(';'), text.size());
    std::string_view item = text.substr(0, end);
    std::vector<int64_t> row;
    while (true) {
      const size_t colon = std::min(item.find(':'), item.size());
      int64_t value = 0;
      const std::string_view number = item.substr(0, colon);
      auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
      // The whole item must be a number: an empty one, as in "1:", a space, a plus sign or a value
      // beyond 64 bits all fail. Rows read before the failure stay in the output.
      if (error != std::errc() || ptr != number.data() + number.size()) return false;
      row.push_back(value);
      if (colon == item.size()) break;
      item.remove_prefix(colon + 1);
    }
    if (row.size() != columns) return false;
    rows->push_back(std::move(row));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return true;
}

std::string KeyWords(int64_t number, bool duplicates, bool modifiable) {
  return std::to_string(number) + (duplicates ? " duplicates" : " unique") + (modifiable ? " modifiable" : " fixed");
}

// Segments count from 0 in the table but from 1 in the words, so 0, 0, 4, 8 reads "0 segment 1
// offset 4 length 8". Both sides go through the same words, so the comparison is not affected.
std::string SegmentWords(int64_t key, int64_t segment, int64_t offset, int64_t length) {
  return std::to_string(key) + " segment " + std::to_string(segment + 1) + " offset " + std::to_string(offset) +
         " length " + std::to_string(length);
}

}  // namespace

// The change functions go by these tables, Stat and the engine by the
// definition: a difference makes Updates and Stat disagree.
std::vector<std::string> KeyTableProblems(const FileDefinition& definition, std::string_view keys,
                                          std::string_view segments) {
  // Both sides become lists of words compared by position, so the rows must come in order of key
  // number, and segments by key and then segment.
  std::vector<std::string> expected_keys, expected_segments, have_keys, have_segments, problems;
  for (size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    expected_keys.push_back(KeyWords(static_cast<int64_t>(i), key.duplicates, key.modifiable));
    const std::vector<KeySegment> parts = Segments(key);
    for (size_t j = 0; j < parts.size(); ++j)
      expected_segments.push_back(
          SegmentWords(static_cast<int64_t>(i), static_cast<int64_t>(j), parts[j].offset, parts[j].length));
  }
  std::vector<std::vector<int64_t>> rows;
  if (!Rows(keys, 3, &rows)) problems.push_back("the server's table of keys cannot be read");
  for (const auto& row : rows) have_keys.push_back(KeyWords(row[0], row[1] != 0, row[2] != 0));
  // Rows appends, so without this the three-number key rows would be read as segments and row[3]
  // would lie past their end.
  rows.clear();
  if (!Rows(segments, 4, &rows)) problems.push_back("the server's table of key segments cannot be read");
  for (const auto& row : rows) have_segments.push_back(SegmentWords(row[0], row[1], row[2], row[3]));
  auto compare = [&](const char* table, const std::vector<std::string>& want, const std::vector<std::string>& have) {
    // Runs to the longer list, so a row too many or too few shows as "(none)" on the other side.
    for (size_t i = 0; i < std::max(want.size(), have.size()); ++i) {
      if (i < want.size() && i < have.size() && want[i] == have[i]) continue;
      problems.push_back(std::string("the server's table of ") + table + " disagrees with the definition: key " +
                         (i < have.size() ? have[i] : "(none)") + " there, key " +
                         (i < want.size() ? want[i] : "(none)") + " in the definition");
      return;  // one line: what follows is shifted
    }
  };
  // Unreadable text leaves a partial list, which would only give a misleading difference on top.
  if (problems.empty()) {
    compare("keys", expected_keys, have_keys);
    compare("key segments", expected_segments, have_segments);
  }
  return problems;
}

}  // namespace engine
