/*
 * Three of these scans keep input order and duplicates, and the fourth function yields a list of
 * at most one node. None keeps state between calls.
 */
#include "nilvo-engine/src/exec/steps/collectors.hpp"

#include "nilvo-engine/src/exec/steps/name_tests.hpp"
#include "nilvo-engine/src/exec/steps/node_test.hpp"

#include <variant>

namespace nilvo {

std::vector<std::uint64_t> marks_named(std::span<const Mark> marks, std::string_view name) {
  std::vector<std::uint64_t> out;
  for (const Mark& mark : marks) {
    if (mark.name && *mark.name == name) out.push_back(mark.node);
  }
  return out;
}

std::vector<NodeId> single_step_candidate(const Adapter& source, std::optional<NodeId> node, const PlainStep& step) {
  // The absent node is tested first, so the step test is run on a real node only.
  if (!node || !node_passes_step_test(source, *node, step)) return {};
  return {*node};
}

std::vector<const Predicate*> step_predicate_parts(std::span<const StepFilter> parts) {
  std::vector<const Predicate*> out;
  for (const StepFilter& part : parts) {
    // The pointers lead into the caller's parts, which must outlive the returned list; the links
    // and node ids gathered elsewhere here are copies.
    if (const auto* expr = std::get_if<StepFilterExpr>(&part.node)) out.push_back(&expr->predicate);
  }
  return out;
}

std::vector<Link> references_matching_name(std::span<const Link> references, const PlainStep& step) {
  std::vector<Link> out;
  for (const Link& link : references) {
    if (name_matches_pattern(step.test, link.label)) out.push_back(link);
  }
  return out;
}

}  // namespace nilvo
