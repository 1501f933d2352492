#pragma once

// Canonical streams back into readable tulm text. A canonical stream holds one
// fully qualified assignment per line; `unbuild` reads it into records and
// `format_tulm` lays runs of assignments that share a namespace or an array out
// in the most compact form that keeps their meaning: one full-path line, a
// ":=" map line, a ";=" value list, "+:=" rows, or an open section closed by
// "()" or "[]". Nothing is reordered and values are copied byte for byte.

#include "tulm/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

struct CanonicalLine {
  struct Text {
    std::string text;
  };
  struct Blank {};
  struct Assignment {
    std::vector<std::string> namespace_;  // segments without "/"; empty is the root
    std::string field;                    // empty for an item of a value array
    std::vector<std::string> annotations;  // whole annotation lines
    std::string value;                     // already escaped for tulm
  };
  std::variant<Text, Blank, Assignment> line;
};

enum class AssignmentClassKind : std::uint8_t { ValueArray, Root, MapArray, Namespace };

struct AssignmentClass {
  AssignmentClassKind kind = AssignmentClassKind::Root;
  std::vector<std::string> key;  // empty for Root
  friend bool operator==(const AssignmentClass&, const AssignmentClass&) = default;
};

// [A-Za-z_][A-Za-z0-9_]*, and a non-empty run of ASCII digits.
bool is_plain_identifier(std::string_view text);
bool is_digit_run(std::string_view text);

AssignmentClass classify_assignment(const CanonicalLine::Assignment& assignment);
bool is_simple_assignment(const CanonicalLine::Assignment& assignment);
// P, the operator, then "field=value" cells joined by "|".
std::string join_assignments(std::string_view path, std::string_view op,
                             const std::vector<const CanonicalLine::Assignment*>& assignments);
// The formatter's entry for one line of a stream, and its two readers the
// compact row lines use: the entries that are field assignments, in order,
// and P, the operator, then the "field=value" cells (join_assignments).
using FormatterEntry = CanonicalLine;
std::vector<const CanonicalLine::Assignment*> select_field_entries(const std::vector<const FormatterEntry*>& entries);
inline std::string render_assignment_line(std::string_view path, std::string_view op,
                                          const std::vector<const CanonicalLine::Assignment*>& assignments) {
  return join_assignments(path, op, assignments);
}

// The annotation lines, then name "=" value.
void assignment_lines(const CanonicalLine::Assignment& assignment, std::string_view name,
                      std::vector<std::string>& out);

// Every line ends with "\n"; the empty list gives "\n". Cannot fail.
std::string format_tulm(std::vector<CanonicalLine> lines);
inline std::string format_canonical_stream(std::vector<CanonicalLine> lines) {
  return format_tulm(std::move(lines));
}

// A directive with its declaration's version word dropped and its blanks
// collapsed to single spaces.
std::string normalise_directive(std::string_view line);
// "/a/@b/0" or "a/@b/0" to its segments; "" and "/" are the root. Absent on a
// double quote, an empty piece or a piece that is no identifier, "@" plus an
// identifier, or digits.
std::optional<std::vector<std::string>> split_namespace(std::string_view text);

// A .dulm or .rulm stream to tulm text.
std::expected<std::string, TulmError> unbuild(std::string_view stream);

}  // namespace nilvo
