// "Did you mean": the known word nearest to a mistyped one.
#ifndef TOOLS_RECMAN_SUGGEST_H_
#define TOOLS_RECMAN_SUGGEST_H_

#include <string>
#include <vector>

namespace recman {

// The edit distance of two words: insertions, deletions, substitutions and
// swaps of two neighbouring characters, one each.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to `word` when it is near enough to be what was
// meant (at most two edits, one for a word of three characters or fewer);
// empty when none is. The first of equally near ones wins.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// " (did you mean X?)" for the nearest candidate, or nothing.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace recman

#endif  // TOOLS_RECMAN_SUGGEST_H_
