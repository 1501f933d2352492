// Arguments put in place of parameter references when a fragment splices.

#include "nilvo-syntax/src/walk/tree_walk.hpp"
#include "nilvo-syntax/src/parser/query.hpp"

#include <utility>

namespace nilvo {

namespace {

// Replaces parameter nodes in place as walk_tree reaches them. The context is held by reference
// and must outlive the walk.
class Substitution final : public MutableTreeVisitor {
 public:
  explicit Substitution(const SubstitutionContext& context) : context_(context) {}

  WalkStep visit(const MutableTreeNode& node) override {
    Expr* const* expr = std::get_if<Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    const auto* param = std::get_if<ExprParam>(&(*expr)->node);
    if (param == nullptr) return WalkStep::Enter;
    // The same name can be bound differently inside a hole and outside it, so the node's place
    // picks the table.
    const FragmentBinding& binding = node.in_hole ? context_.in_holes : context_.outside;
    const auto bound = binding.find(param->name);
    // A name with no binding, or a null one, stays in the tree as a parameter. A bound one is
    // cloned per use, so two references never share nodes.
    if (bound == binding.end() || bound->second == nullptr) return WalkStep::Enter;
    // The copy is not walked again: an argument naming a parameter keeps it.
    **expr = bound->second->clone();
    return WalkStep::Skip;
  }

 private:
  const SubstitutionContext& context_;
};

void substitute(MutableTreeNodePtr root, const SubstitutionContext& context) {
  if (context.outside.empty() && context.in_holes.empty()) return;
  Substitution visitor(context);
  walk_tree(MutableTreeNode{root}, visitor);
}

}  // namespace

SubstitutionContext substitution_for(FragmentBinding binding) {
  SubstitutionContext context;
  // Copy first, move second: the other way round, in_holes would be filled from a moved-from
  // binding.
  context.in_holes = binding;
  context.outside = std::move(binding);
  return context;
}

void substitute_parameters(Query& tree, const SubstitutionContext& context) { substitute(&tree, context); }
void substitute_parameters(Push& stage, const SubstitutionContext& context) { substitute(&stage, context); }
void substitute_parameters(StepFilter& predicate, const SubstitutionContext& context) {
  substitute(&predicate, context);
}
void substitute_parameters(Expr& expr, const SubstitutionContext& context) { substitute(&expr, context); }

}  // namespace nilvo
