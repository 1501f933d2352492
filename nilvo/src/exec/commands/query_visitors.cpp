/*
 * Answers two questions about a query tree by running a small visitor over it with walk_tree and
 * reading the visitor's field afterwards. The context question can stop at the first hit, while
 * the largest join reference needs the full walk. The public overloads differ only in the type of
 * root they wrap in a TreeNode.
 */
#include "nilvo/src/exec/commands/query_visitors.hpp"

#include "nilvo/src/exec/commands/tree_walk.hpp"

namespace nilvo {

namespace {

bool starts_at_mark(const Branch& branch) noexcept {
  switch (branch.anchor.kind) {
    case AnchorKind::Mark:
    case AnchorKind::MarkIndex:
    case AnchorKind::MarkTop:
    case AnchorKind::MarksAll:
    case AnchorKind::MarksName: return true;
    default: return false;
  }
}

class ContextReads final : public TreeVisitor {
 public:
  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    // A "$$N" expression has the kind Context, which falls to the default: it is no hit itself,
    // but the walk still enters it.
    switch ((*expr)->kind()) {
      case ExprKind::Recall:
      case ExprKind::Topic:
      case ExprKind::Captures:
      case ExprKind::Ordinal:
      case ExprKind::Capture:
      case ExprKind::Outer: found = true; return WalkStep::Stop;
      case ExprKind::Path:
        if (starts_at_mark(std::get<ExprPath>((*expr)->node).branch)) {
          found = true;
          return WalkStep::Stop;
        }
        // A path that starts elsewhere may still hold a context read further down, so the walk
        // goes on inside it.
        return WalkStep::Enter;
      default: return WalkStep::Enter;
    }
  }
};

class JoinReferences final : public TreeVisitor {
 public:
  std::uint64_t largest = 0;

  WalkStep visit(const TreeNode& node) override {
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    if (const auto* context = std::get_if<ExprContext>(&(*expr)->node); context != nullptr && context->level) {
      const std::int64_t level = *context->level;
      // The sign is tested before the cast, since -1 as unsigned would beat every real level.
      // Levels 2, 0 and 3 give 3; a tree with only "$$0" gives 0, the same as one without
      // references.
      if (level > 0 && static_cast<std::uint64_t>(level) > largest) largest = static_cast<std::uint64_t>(level);
    }
    return WalkStep::Enter;
  }
};

bool context_reads(TreeNodePtr root) {
  ContextReads visitor;
  walk_tree(TreeNode{root}, visitor);
  return visitor.found;
}

std::uint64_t join_references(TreeNodePtr root) {
  JoinReferences visitor;
  walk_tree(TreeNode{root}, visitor);
  return visitor.largest;
}

}  // namespace

bool refers_to_context(const Step& step) { return context_reads(&step); }
bool refers_to_context(const Predicate& condition) { return context_reads(&condition); }
bool refers_to_context(const StepFilter& predicate) { return context_reads(&predicate); }
bool refers_to_context(const Expr& expr) { return context_reads(&expr); }

std::uint64_t max_join_reference(const Step& step) { return join_references(&step); }
std::uint64_t max_join_reference(const Predicate& condition) { return join_references(&condition); }
std::uint64_t max_join_reference(const StepFilter& predicate) { return join_references(&predicate); }
std::uint64_t max_join_reference(const Push& stage) { return join_references(&stage); }
std::uint64_t max_join_reference(const Expr& expr) { return join_references(&expr); }

}  // namespace nilvo
