#pragma once

// The parser's definition table: `def` fragments and `macro`s in definition
// order, their names unique across both kinds.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

enum class FragmentBodyKind : std::uint8_t { Query = 0, Pipeline = 1, Predicates = 2 };

// A `def` statement's body: a query, a run of pipeline stages or a run of
// predicates, by `body_kind`; only the field of that kind is filled.
struct Fragment {
  std::string name;                     // without the "&"
  std::vector<std::string> parameters;  // without the "$", in written order
  FragmentBodyKind body_kind = FragmentBodyKind::Query;
  Query query;
  std::vector<Push> stages;
  std::vector<StepFilter> predicates;
};

struct Macro {
  std::string name;
  std::vector<std::string> parameters;
  std::optional<std::string> rest;  // the trailing "@rest" parameter
  Query body;
  bool data_aware = false;  // "!" after the name
};

struct Definition {
  std::variant<Fragment, Macro> entry;
  const std::string& name() const noexcept;
  bool is_macro() const noexcept { return entry.index() == 1; }
  // A deep copy (the bodies are move-only trees).
  Definition clone() const;
};

using DefinitionTable = std::vector<Definition>;

// A deep copy of the table, for a nested parser that sees the enclosing definitions.
DefinitionTable copy_definitions(const DefinitionTable& table);

// The first entry of that exact name, or null.
const Definition* find_definition(const DefinitionTable& table, std::string_view name) noexcept;

// One uninvited register that a macro expansion pushes.
struct CaptureRecord {
  std::string macro;
  std::string register_name;
  std::uint64_t pushes = 0;
  std::uint64_t recalls_inside = 0;
};

}  // namespace nilvo
