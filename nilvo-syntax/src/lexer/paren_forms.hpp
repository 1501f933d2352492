#pragma once

// The readers behind the parenthesis forms: regex literals, the trait test
// at "(:" and shell literals.

#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct RegexLiteral {
  std::string pattern;  // "(?flags)" first when flags were written
  std::size_t next = 0;  // after the closing ")"
};

// From after "(/". None when the text is no regex literal (a line feed or
// the end before "/)" or "/flags)").
std::optional<RegexLiteral> read_regex_literal(std::u32string_view chars, std::size_t start, bool flags_allowed);
// The same; on no result `stopped` is the index of the line feed or the end
// where the attempt gave up.
std::optional<RegexLiteral> read_regex_literal(std::u32string_view chars, std::size_t start, bool flags_allowed,
                                               std::size_t& stopped);

// Answers whether "(:" opens a trait, for every "(:" of one text. The
// balancing parentheses and the refused characters are found in one pass on
// construction, so each question costs a lookup.
class TraitScanner {
 public:
  explicit TraitScanner(std::u32string_view chars);
  // `start` is the index after "(:".
  bool opens_trait(std::size_t start) const;

 private:
  std::vector<std::size_t> closing_;  // per "(": index of its ")", or npos
  std::vector<std::size_t> refused_before_;  // refused characters in [0, i)
  std::u32string_view chars_;
};

// One question without a scanner kept around.
bool opens_trait(std::u32string_view chars, std::size_t start);

struct ShellBody {
  std::u32string body;
  std::size_t next = 0;  // after the balancing ")"
};

// From after "(;" to the ")" that balances the "(".
std::expected<ShellBody, QueryError> read_shell_literal_body(std::u32string_view chars, std::size_t start);

}  // namespace nilvo
