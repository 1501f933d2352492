/*
 * Writes path elements back as one query text, and finds the first of several property names that
 * leads from a candidate node to a target.
 */
#include "nilvo-engine/src/exec/operand/operand.hpp"

#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

std::string scope_text(std::span<const Step> scope) {
  std::string text;
  for (const Step& element : scope) text += unparse_path_element(element);
  return text;
}

std::optional<std::string> find_referring_property(const Adapter& source, NodeId candidate,
                                                   std::vector<std::string> names,
                                                   std::optional<std::string_view> label, NodeId target,
                                                   std::optional<std::string_view> fallback_label) {
  // Each name is tried under both labels before the next one, so an earlier name that matches
  // through the fallback label beats a later name that matches through the main one.
  for (std::string& name : names) {
    if (source.resolve(candidate, name, label) == target) return std::move(name);
    if (fallback_label && source.resolve(candidate, name, fallback_label) == target) return std::move(name);
  }
  return std::nullopt;
}

}  // namespace nilvo
