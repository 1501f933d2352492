/*
 * Deep-copies definition tables entry by entry and finds entries by exact name, whichever of the
 * two kinds an entry holds.
 */
#include "nilvo-syntax/src/parser/definitions.hpp"

#include <utility>

namespace nilvo {

const std::string& Definition::name() const noexcept {
  if (const auto* f = std::get_if<Fragment>(&entry)) return f->name;
  return std::get<Macro>(entry).name;
}

Definition Definition::clone() const {
  // Copied field by field, so a field added to Fragment or Macro must be added here too, or clones
  // silently carry its default value.
  if (const auto* f = std::get_if<Fragment>(&entry)) {
    Fragment fragment;
    fragment.name = f->name;
    fragment.parameters = f->parameters;
    fragment.body_kind = f->body_kind;
    fragment.query = f->query.clone();
    fragment.stages.reserve(f->stages.size());
    for (const Push& stage : f->stages) fragment.stages.push_back(stage.clone());
    fragment.predicates.reserve(f->predicates.size());
    for (const StepFilter& predicate : f->predicates) fragment.predicates.push_back(predicate.clone());
    return Definition{std::move(fragment)};
  }
  const Macro& m = std::get<Macro>(entry);
  Macro macro;
  macro.name = m.name;
  macro.parameters = m.parameters;
  macro.rest = m.rest;
  macro.body = m.body.clone();
  macro.data_aware = m.data_aware;
  return Definition{std::move(macro)};
}

DefinitionTable copy_definitions(const DefinitionTable& table) {
  DefinitionTable copy;
  copy.reserve(table.size());
  for (const Definition& d : table) copy.push_back(d.clone());
  return copy;
}

const Definition* find_definition(const DefinitionTable& table, std::string_view name) noexcept {
  // Linear scan in definition order. The result points into the table's own storage, so it dangles
  // once the vector reallocates or the table is destroyed.
  for (const Definition& d : table) {
    if (d.name() == name) return &d;
  }
  return nullptr;
}

}  // namespace nilvo
