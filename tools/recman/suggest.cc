/*
 * Suggestions flow from DidYouMean through Nearest, which runs EditDistance on each candidate; an
 * empty string coming back means no suggestion.
 */
#include "suggest.h"

#include <algorithm>

namespace recman {

size_t EditDistance(const std::string& a, const std::string& b) {
  // Three rows of the distance table: two back for a swap, one back, this one.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      // A swap adds one edit to the distance before both characters, so "laod" to "load" is 1, not
      // 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the rows without copying; row keeps stale values, which the next pass overwrites.
    before.swap(previous);
    previous.swap(row);
  }
  return previous[b.size()];
}

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  const size_t allowed = word.size() <= 3 ? 1 : 2;
  std::string best;
  // One past the limit, so the strict comparison below rejects distant words and keeps the first
  // of equals.
  size_t best_distance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(word, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string nearest = Nearest(word, candidates);
  return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
}

}  // namespace recman
