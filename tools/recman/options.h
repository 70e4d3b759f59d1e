// Command-line parsing for recman: positional words and --options.
//
// An option listed as taking a value takes the next word, or what follows
// "=" in the same word (--key=1); one listed as a flag takes none; anything
// else starting with "--" is an error, which names the nearest known option.
// Options may repeat (--key). A lone "-" is a word. Plain data; no
// synchronization needed.
#ifndef TOOLS_RECMAN_OPTIONS_H_
#define TOOLS_RECMAN_OPTIONS_H_

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace recman {

struct Options {
  std::vector<std::string> words;
  std::multimap<std::string, std::string> values;
  std::vector<std::string> flags;

  bool Has(const std::string& name) const;
  // The last value given for `name`, or nullptr.
  const std::string* Value(const std::string& name) const;
  std::vector<std::string> All(const std::string& name) const;
};

// False (with `error` set) for an unknown option or a missing value.
bool ParseOptions(int argc, char** argv, int first, std::initializer_list<const char*> with_value,
                  std::initializer_list<const char*> flags, Options* options, std::string* error);

// A whole decimal number in [low, high]; false for anything else.
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value);

// Comma-separated parts of `text`.
std::vector<std::string> SplitCommas(const std::string& text);

}  // namespace recman

#endif  // TOOLS_RECMAN_OPTIONS_H_
