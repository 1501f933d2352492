#pragma once

// Name globs: "*" (any run of characters, "/" included), "?" (one character),
// "[…]" (one character of a set; "!" or "^" first negates, "a-z" is a range,
// a "]" first is a member) and "\" (the next character literally). Compiled
// once when a query is parsed; matching works on code points and never
// backtracks more than once per star, so it is linear in practice.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct GlobRange {
  char32_t first = 0;
  char32_t last = 0;
  friend bool operator==(const GlobRange&, const GlobRange&) = default;
};

struct GlobItem {
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
  Kind kind = Kind::Literal;
  char32_t literal = 0;            // Literal
  bool negated = false;            // Set
  std::vector<GlobRange> ranges;   // Set; a single member is a range of one
  friend bool operator==(const GlobItem&, const GlobItem&) = default;
};

class Glob {
 public:
  const std::string& source() const noexcept { return source_; }
  const std::vector<GlobItem>& items() const noexcept { return items_; }
  friend bool operator==(const Glob& a, const Glob& b) { return a.source_ == b.source_; }

 private:
  friend std::expected<Glob, std::string> compile_glob(std::string_view pattern);
  std::string source_;
  std::vector<GlobItem> items_;
};

// The compiled pattern, or a description of the fault ("unclosed '[' at
// character 3", ...) for the caller to put after its own context.
std::expected<Glob, std::string> compile_glob(std::string_view pattern);

// Whole-name match, case-sensitive, character by character.
bool glob_matches(const Glob& glob, std::string_view name);

}  // namespace nilvo
