#pragma once

// The text helpers the built-ins, the name tests and the markup writers share:
// the pieces a text is cut into (tokens, words, lines, split pieces), element
// names made from data labels, and compiled patterns.
//
// Pieces come in text order and are cut on code points, never inside one;
// white space is Unicode white space. An element name is checked on code
// points too, and a label that is no valid name (or is not valid UTF-8) is
// written as "item". Patterns are kept per thread for the thread's life so
// that a pattern used once per node or per value compiles once, and a pattern
// that does not compile is found so once. Patterns compile with RE2's default
// options: its syntax is linear-time, so back-references and look-around do
// not compile, and its \d, \w and \s are ASCII classes. A comparison's
// pattern that does not compile is the run's source error, never a silent
// "no match".

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace nilvo {

// Pieces of a text.

// "word" when the segment holds a letter, else "number" when it holds a digit,
// else "punct".
std::string_view token_class(std::string_view segment) noexcept;

// The word-boundary segments that are not all whitespace; with a class, only
// those of that class. The caller checks the class name.
std::vector<Value> collect_tokens(std::string_view text, std::string_view wanted_class);

// The maximal runs of non-whitespace characters.
std::vector<Value> collect_words(std::string_view text);
std::vector<std::string_view> collect_word_slices(std::string_view text);

// Lines ended by line feeds; a carriage return before the feed goes with it,
// and an empty tail after the last feed is no line.
std::vector<Value> collect_lines(std::string_view text);
std::size_t line_count(std::string_view text) noexcept;

// The pieces around each occurrence of the separator, empty ones included; an
// empty separator occurs before every character and at the end.
std::vector<Value> collect_split_pieces(std::string_view text, std::string_view separator);

// The sentences of the text (its sentence boundaries), as slices of it, each
// holding at least one letter or number; the caller trims them.
std::vector<std::string_view> collect_sentences(std::string_view text);

// The positions, counted from `first`, of the code points whose lowercase
// mapping holds one of the vowel letters (the caller has normalised the text).
std::vector<std::int64_t> vowel_positions(std::u32string_view text, std::int64_t first, std::u32string_view vowels);

// The code points of the text with each katakana letter (U+30A1 to U+30F6)
// replaced by its hiragana letter 0x60 below; every other code point stays.
std::u32string fold_katakana(std::u32string_view text);

// Element names of markup made from data labels.

// First a letter (Unicode Alphabetic) or "_"; then letters, Unicode numbers
// (Nd, Nl, No), "-", ".", ":" or "_". The empty label is not a name.
bool is_xml_element_name(std::string_view label) noexcept;

// The label itself when it is a valid name, else "item".
std::string xml_element_name(std::string_view label);

// A value as escaped markup under `name` (the caller's, already valid): a List
// is its elements one after another under that name (nothing when empty); a
// Record is one element whose "@x" fields are attributes (x must be a valid
// name, else the field is a child element "item"), whose "#text" field is
// text and whose other fields are child elements named after them; any other
// value is one element holding its escaped display text. Nesting is walked on
// an explicit stack, so any depth renders; never fails.
std::string render_value_as_xml(const Value& value, std::string_view name);

// Compiled patterns.

// Shared by every copy; use it only on the thread that asked for it.
using RegexHandle = std::shared_ptr<const re2::RE2>;

// Null when the pattern does not compile.
RegexHandle cached_regex(std::string_view pattern);

// The same; when the pattern does not compile, null with the run's source
// error recorded: "bad regex '<pattern>': <why>", the feature named.
RegexHandle reported_regex(std::string_view pattern);

// The cache holds at most this many patterns; a miss on a full cache empties it.
inline constexpr std::size_t regex_cache_limit = 4096;

// How many patterns this thread has compiled (for tests).
std::uint64_t regex_compile_count() noexcept;

}  // namespace nilvo
