// The check that no macro expansion captures a register the surrounding
// query recalls without having invited it through an argument.

#include "nilvo-syntax/src/walk/tree_walk.hpp"
#include "nilvo-syntax/src/parser/query.hpp"

#include <map>
#include <utility>

namespace nilvo {

namespace {

// Totals for one register name over all the capture records that carry it, since several
// expansions may push the same name.
struct RegisterTally {
  std::uint64_t pushes = 0;
  std::uint64_t recalls = 0;
  std::string macro;  // of the first record of the name
};

// Recalls of "$.name" (and "$.N") in the tree, by register name.
class RecallCounts final : public TreeVisitor {
 public:
  std::map<std::string, std::uint64_t, std::less<>> recalls;

  // A recall counts both as an expression and as a pipeline stage. Enter is returned for every
  // node, so recalls nested deeper are reached too.
  WalkStep visit(const TreeNode& node) override {
    const RecallRef* ref = nullptr;
    if (const auto* const* expr = std::get_if<const Expr*>(&node.node)) {
      if (const auto* recall = std::get_if<ExprRecall>(&(*expr)->node)) ref = &recall->ref;
    } else if (const auto* const* stage = std::get_if<const Push*>(&node.node)) {
      if (const auto* recall = std::get_if<RecallStage>(&(*stage)->node)) ref = &recall->ref;
    }
    if (ref != nullptr) {
      const std::string text = recall_ref_text(*ref);
      // "$.x" is counted under "x", the form the capture records use; a bare "$." has no name and
      // is dropped.
      if (text.size() > 2 && text.starts_with("$.")) ++recalls[text.substr(2)];
    }
    return WalkStep::Enter;
  }
};

}  // namespace

std::expected<void, QueryError> check_macro_captures(const QueryParser& parser, const Query& query) {
  if (parser.captures.empty()) return {};
  std::map<std::string, RegisterTally, std::less<>> tallies;
  for (const CaptureRecord& record : parser.captures) {
    auto [entry, added] = tallies.try_emplace(record.register_name);
    // The refusal names the macro recorded first; later records of the same register only add to
    // the counts.
    if (added) entry->second.macro = record.macro;
    entry->second.pushes += record.pushes;
    entry->second.recalls += record.recalls_inside;
  }
  RecallCounts counts;
  walk_tree(TreeNode{&query}, counts);
  for (const auto& [name, tally] : tallies) {
    const auto found = counts.recalls.find(name);
    // A surplus of recalls over those made inside expansions must come from the surrounding query.
    // Three in the tree against two inside is refused, two against two passes. The map is ordered,
    // so the first offending name in sort order is reported.
    if (found == counts.recalls.end() || found->second <= tally.recalls) continue;
    return std::unexpected(parse_error("macro '&" + tally.macro + "' pushes the register '." + name +
                                       "', and the surrounding query recalls '$." + name +
                                       "' — capture must be invited through an argument: pass '$." + name +
                                       "' (or the bare name) to '&" + tally.macro + "', or rename the emitted push"));
  }
  return {};
}

}  // namespace nilvo
