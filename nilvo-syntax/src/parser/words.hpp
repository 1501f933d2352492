#pragma once

// Small decisions on single words that many grammar stages share: a step
// name's test, a literal word's value, the step after the universal search,
// and plain identifiers.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string_view>

namespace nilvo {

// Quoted: the literal name. "*": any name. Holding "*": a glob, compiled now
// ("bad glob '…': …" when it does not compile). Otherwise the literal name,
// so "?" and "[" alone never make a glob.
std::expected<NameTest, QueryError> name_test_from_word(std::string_view text, bool quoted);

// A word standing as an operand: quoted is text; "true", "false", "null";
// numbers with a decimal comma or point and "_" between digits; plain
// integers and finite floats; every other word is text. Never fails.
Value literal_word_value(std::string_view text, bool quoted);

// The step after "*//": a plain step naming a name, a pattern or "*", or a
// group of such single steps, each without a reach. The checked steps get the
// whole-arbor axis, in order, up to the first that fails.
std::expected<void, QueryError> check_universal_search(Step& target);

// An ASCII letter, "_" or an alphabetic character at or above U+00AA, then
// word characters of the query language ("row-to-header" is one); no "/".
bool is_identifier(std::string_view text);

}  // namespace nilvo
