// The words of a key definition, shared by `recman create --key` and the
// key lines of a layout file: per segment a type (bytes, nocase, int, uint,
// int-be, uint-be, packed, zoned) and desc; per key dup and fixed (not
// modifiable). A word for the whole key may follow any of its segments.
#ifndef TOOLS_RECMAN_KEY_WORDS_H_
#define TOOLS_RECMAN_KEY_WORDS_H_

#include <string>

#include "engine/definition.h"

namespace recman {

// Applies one word to `segment` or to `key`; false for a word of no meaning,
// for a word of the key given twice and for a second type of one segment.
bool ApplyKeyWord(const std::string& word, engine::KeyDefinition* key, engine::KeySegment* segment);

// True for a word that gives a segment its type (bytes, nocase, int, ...).
bool IsKeyTypeWord(const std::string& word);

// The words that give `segment` its type and direction: empty for an
// untyped ascending segment, else for example " packed desc".
std::string SegmentWords(const engine::KeySegment& segment);

// The words a message lists as allowed.
inline constexpr const char* kKeyWordList = "dup, fixed, desc, bytes, nocase, int, uint, int-be, uint-be, packed, zoned";

// Sets the key's first segment from `segment` and adds later ones to `more`.
void AddSegment(const engine::KeySegment& segment, bool first, engine::KeyDefinition* key);

}  // namespace recman

#endif  // TOOLS_RECMAN_KEY_WORDS_H_
