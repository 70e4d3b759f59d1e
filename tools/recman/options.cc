/*
 * Sorts the words of a command line into an Options by looking each option up in the lists its
 * caller passes in, and converts values that arrive as text. ParseOptions stops at the first error
 * with the earlier words already stored, so the result is complete on true alone. What a value
 * means is left to the command.
 */
#include "options.h"

#include <algorithm>
#include <cstring>

#include "suggest.h"

namespace recman {

namespace {
bool Listed(std::initializer_list<const char*> names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}
}  // namespace

bool Options::Has(const std::string& name) const {
  return values.count(name) || std::find(flags.begin(), flags.end(), name) != flags.end();
}

const std::string* Options::Value(const std::string& name) const {
  auto [first, last] = values.equal_range(name);
  if (first == last) return nullptr;
  // A multimap keeps equal keys in the order they went in, so the end of the range is the last one
  // given.
  return &std::prev(last)->second;
}

std::vector<std::string> Options::All(const std::string& name) const {
  std::vector<std::string> all;
  auto [first, last] = values.equal_range(name);
  for (auto it = first; it != last; ++it) all.push_back(it->second);
  return all;
}

bool ParseOptions(int argc, char** argv, int first, std::initializer_list<const char*> with_value,
                  std::initializer_list<const char*> flags, Options* options, std::string* error) {
  for (int i = first; i < argc; ++i) {
    std::string word = argv[i];
    if (word.rfind("--", 0) != 0) {
      options->words.push_back(word);
      continue;
    }
    // --name=value is --name value in one word.
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (Listed(flags, name)) {
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return false;
      }
      options->flags.push_back(name);
    } else if (Listed(with_value, name)) {
      if (equals != std::string::npos) {
        options->values.emplace(name, word.substr(equals + 1));
        continue;
      }
      if (i + 1 >= argc) {
        *error = name + " needs a value";
        return false;
      }
      // The next word is taken whatever it looks like, so --key --raw makes --raw the value.
      options->values.emplace(name, argv[++i]);
    } else {
      std::vector<std::string> known(with_value.begin(), with_value.end());
      known.insert(known.end(), flags.begin(), flags.end());
      known.push_back("--help");
      *error = "unknown option " + name + DidYouMean(name, known);
      return false;
    }
  }
  return true;
}

bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  // Numbers of 18 digits stay under 10 to the 18th, which int64_t holds, so the loop needs no
  // overflow test. A minus sign uses up one of the 18 characters.
  if (text.empty() || text.size() > 18) return false;
  int64_t n = 0;
  size_t i = 0;
  bool negative = text[0] == '-';
  if (negative) i = 1;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  if (negative) n = -n;
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // Without a further comma the count is still larger than the rest, and substr stops at the
    // end. Empty parts are kept: a,,b gives three parts, an empty text one.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace recman
