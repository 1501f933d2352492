#pragma once

// The pattern dialect of pattern constraints ("/^-?[0-9]+$/"): a body compiled
// into a small instruction program and matched by simulating all threads at
// once, so matching takes time in proportion to the value's length times the
// program's, whatever the pattern. The dialect is the library's own: literals,
// ".", classes with ranges and "^", "\d", "\xHH" below 0x80, anchors, groups,
// "|", and the quantifiers "?", "*", "+", "{n}", "{n,}" and "{n,m}"; no
// captures, flags, shorthands but "\d", or non-greedy and look-around forms.
//
// Patterns come from type libraries, that is from data, so compiling is bounded:
// a body of at most 4,096 bytes, at most 128 nested groups, counts of at most
// 1,024 and a program of at most 200,000 instructions. Positions count
// characters, not bytes. A compiled pattern is read-only and may be shared
// between threads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace nilvo {

struct TypePattern {
  enum class Op : std::uint8_t { Char, Any, Class, AssertStart, AssertEnd, Split, Jump, Match };

  struct ClassRange {
    char32_t low;
    char32_t high;
  };

  // Class ranges in the order written; copies of a repeated class share them.
  using Ranges = std::shared_ptr<const std::vector<ClassRange>>;

  struct Instruction {
    Op op = Op::Match;
    bool negated = false;     // Class
    char32_t ch = 0;          // Char
    std::uint32_t first = 0;  // Split, Jump: a target
    std::uint32_t second = 0;  // Split: the other target
    Ranges ranges;            // Class
  };

  std::vector<Instruction> program;  // entry at 0, ends with Match
  // No thread started after the first position can go anywhere ("^..."), so
  // the simulation may stop once its threads have died.
  bool anchored = false;
};

// Why a body does not compile.
enum class TypePatternFault : std::uint8_t {
  BodyTooLong,       // over 4,096 bytes
  InvalidUtf8,
  TooDeep,           // over 128 nested groups
  BadEscape,         // "\w", "\x80", a final "\"
  Unclosed,          // a group or class without its end
  NothingToRepeat,   // a quantifier in atom position: "*a", "a**", "(?:a)"
  BadCount,          // "{,2}", "{ 2}", "{3,2}", no "}"
  CountTooLarge,     // a count above 1,024
  ProgramTooLarge,   // over 200,000 instructions
  StrayParen,        // a ")" that closes nothing
};

inline constexpr std::size_t max_type_pattern_body = 4096;
inline constexpr int max_type_pattern_depth = 128;
inline constexpr std::uint32_t max_type_pattern_count = 1024;
inline constexpr std::size_t max_type_pattern_program = 200000;

// The body between the slashes, escapes as written.
std::expected<TypePattern, TypePatternFault> compile_type_pattern_or_fault(std::string_view body);
// The same with every fault as none.
std::optional<TypePattern> compile_type_pattern(std::string_view body);

// Counts what a match did: instructions visited over all steps.
struct TypePatternStats {
  std::uint64_t visits = 0;
};

// True when some stretch of the value matches.
bool type_pattern_is_match(const TypePattern& pattern, std::string_view value, TypePatternStats* stats = nullptr);

}  // namespace nilvo
