#include "nilvo/src/parser/definitions.hpp"

namespace nilvo {

const std::string& Definition::name() const noexcept {
  if (const auto* f = std::get_if<Fragment>(&entry)) return f->name;
  return std::get<Macro>(entry).name;
}

const Definition* find_definition(const DefinitionTable& table, std::string_view name) noexcept {
  for (const Definition& d : table) {
    if (d.name() == name) return &d;
  }
  return nullptr;
}

}  // namespace nilvo
