#pragma once

// The one registry of the query language's built-in functions: constant data,
// never built or changed at run time. The parser, the highlighter, the operand
// evaluator and the dispatchers all read it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nilvo {

// Byte values are fixed; 0xff (not 5) marks a function that is no stage of its own.
enum class BuiltinKind : std::uint8_t {
  PerCapsa = 0xff,
  PairedMeasure = 0,
  LabelMeasure = 1,
  Aggregate = 2,
  ContextTransform = 3,
  Keyed = 4,
};

// What the parenthesised operands of a call hold.
enum class BuiltinArgForm : std::uint8_t {
  Plain = 0,
  Retired = 1,
  KeyList = 2,
  CountOrRange = 3,
  SchemeWord = 4,
  ModeOrPair = 5,
};

struct BuiltinEntry {
  std::string_view name;
  std::string_view description;
  // Option names with their leading dashes; empty for all but a few rows.
  std::span<const std::string_view> options;
  BuiltinKind kind = BuiltinKind::PerCapsa;
  BuiltinArgForm arg_form = BuiltinArgForm::Plain;
  // 1 when callable on each capsa's topic (after "|"), 0 when only on a context.
  std::uint8_t per_capsa = 0;
};

inline constexpr std::size_t builtin_count = 190;

// Every row, in table order.
std::span<const BuiltinEntry> builtin_table() noexcept;

// The first row whose name has exactly these bytes (no folding, no prefixes).
const BuiltinEntry* find_builtin(std::string_view name) noexcept;

// Kind PairedMeasure or LabelMeasure.
bool builtin_is_paired_measure(std::string_view name) noexcept;
bool builtin_is_label_measure(std::string_view name) noexcept;
bool builtin_is_keyed(std::string_view name) noexcept;
// Any kind but PerCapsa: the name may stand after "@|".
bool builtin_is_pipeline_stage(std::string_view name) noexcept;
// The row's per-capsa byte; 0 for an unknown name.
std::uint8_t builtin_per_topic_flag(std::string_view name) noexcept;

}  // namespace nilvo
