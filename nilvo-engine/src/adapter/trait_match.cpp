#include "nilvo-engine/src/adapter/trait_match.hpp"

#include <string_view>

namespace nilvo {

namespace {

bool is_any_trait_literal(std::string_view literal) { return literal == "*" || literal == "!*"; }

bool literal_holds(const Adapter& source, NodeId node, bool has_any_trait, std::string_view literal) {
  if (literal == "*") return has_any_trait;
  if (literal == "!*") return !has_any_trait;
  // A lone "!" negates the empty word, the same reading as "!" before any word.
  if (literal.starts_with('!')) return !source.has_trait(node, literal.substr(1));
  return source.has_trait(node, literal);
}

}  // namespace

bool trait_clause_holds(const Adapter& source, NodeId node, bool has_any_trait,
                        std::span<const std::string> clause) {
  for (const std::string& literal : clause) {
    if (literal_holds(source, node, has_any_trait, literal)) return true;
  }
  return false;
}

bool node_traits_match(const Adapter& source, NodeId node, std::span<const std::vector<std::string>> filter) {
  // The trait list is only needed for the two wildcard literals; most filters name words.
  bool needs_traits = false;
  for (const std::vector<std::string>& clause : filter) {
    for (const std::string& literal : clause) {
      if (is_any_trait_literal(literal)) {
        needs_traits = true;
        break;
      }
    }
    if (needs_traits) break;
  }
  const bool has_any_trait = needs_traits && !source.traits(node).empty();
  for (const std::vector<std::string>& clause : filter) {
    if (!trait_clause_holds(source, node, has_any_trait, clause)) return false;
  }
  return true;
}

}  // namespace nilvo
