/*
 * Reads from a parsed hop the trait names and the simple comparison that a source can use when a
 * plan is priced. Results are views and pointers into the syntax tree, which must outlive them.
 */
#include "nilvo-engine/src/exec/steps/plan_extracts.hpp"

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <variant>

namespace nilvo {

namespace {

std::optional<std::uint8_t> conjunct_op(CompareOp op) {
  switch (op) {
    case CompareOp::Eq: return 0;
    case CompareOp::Ne: return 1;
    case CompareOp::Lt: return 2;
    case CompareOp::Le: return 3;
    case CompareOp::Gt: return 4;
    case CompareOp::Ge: return 5;
    case CompareOp::Contains: return 6;
    // The match operators have no plan code, so a comparison using them is not offered.
    case CompareOp::Match:
    case CompareOp::NotMatch: break;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> required_trait_names(const PlainStep& hop) {
  std::vector<std::string_view> words;
  words.reserve(hop.traits.size());
  for (const std::vector<std::string>& clause : hop.traits) {
    // One clause that does not fit empties the whole answer: clauses [a] and [b, c] give nothing,
    // not a.
    if (clause.size() != 1) return {};
    const std::string& word = clause.front();
    if (word == "*" || word.starts_with('!')) return {};
    words.push_back(word);
  }
  return words;
}

std::optional<ConjunctView> pushable_comparison(const Predicate& condition) {
  const auto* compare = std::get_if<PredicateCompare>(&condition.node);
  if (compare == nullptr) return std::nullopt;
  const std::optional<std::uint8_t> op = conjunct_op(compare->op);
  if (!op) return std::nullopt;
  const std::string* name = bare_property_name(compare->left);
  if (name == nullptr) return std::nullopt;
  const auto* literal = std::get_if<ExprLiteral>(&compare->right.node);
  // The type is checked on the literal itself, so a computed right side is turned down even if its
  // value is constant.
  if (literal == nullptr || literal->value.is_null() || literal->value.is(ValueTag::List)) return std::nullopt;
  return ConjunctView{*name, *op, &literal->value};
}

}  // namespace nilvo
