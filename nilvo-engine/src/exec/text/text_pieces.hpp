#pragma once

// The pieces the segmenting built-ins cut a text into, in text order.

#include "nilvo-base/src/value/value.hpp"

#include <string_view>
#include <vector>

namespace nilvo {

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

}  // namespace nilvo
