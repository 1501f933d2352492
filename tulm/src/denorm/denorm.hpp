#pragma once

// Denormalisation: a ".!rulm" stream, whose values may still name earlier
// values ("$x", "$/a::b"), into the ".!dulm" stream with every reference
// replaced by what it names. One pass over the text, line by line; every
// other byte is kept, line terminators included ("\r\n" stays, a last line
// without a terminator stays without one). ".!verbatim" before the first
// value keeps the values as written and leaves the output; a value line that
// is no assignment ("!:m" alone) gets the unit shorthand written out.
//
// References may repeat earlier values, so the output can grow much faster
// than the input: it is bounded (expansion_limit), as is one value.

#include "tulm/src/error/error.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The output bound for an input of `input_bytes`: 64 MiB or 256 times the
// input, whichever is larger; one value at most 16 MiB.
std::size_t expansion_limit(std::size_t input_bytes);
inline constexpr std::size_t max_expanded_value = std::size_t{16} << 20;

// "expansion exceeds {n} bytes at line {line}".
TulmError expansion_error(std::size_t bytes, std::size_t line);

// The length of the reference name at `start` (just after its "$"): letters,
// digits, "_", "/", "::" pairs, "@" first or after "/"; then trailing "/",
// ":" and "@" given back. 0 when nothing is left.
std::size_t reference_name_length(std::string_view value, std::size_t start);

std::expected<std::string, TulmError> denormalize(std::string_view stream);

// Leading blanks, then "!:" becomes "!float:"; none for any other line.
std::optional<std::string> expand_unit_shorthand(std::string_view line);

}  // namespace nilvo
