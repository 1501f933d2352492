/*
 * Finds command stages in a query's syntax tree with two visitors that share one stage filter. One
 * visitor walks the whole tree and gathers a copy of each prefixed command; the other stops at its
 * first match.
 */
#include "nilvo-engine/src/exec/commands/environment_commands.hpp"

#include "nilvo-syntax/src/walk/walk.hpp"

#include <string_view>

namespace nilvo {

namespace {

// The call of a command stage, with whether it stands after "@|".
const Call* command_call(const TreeNode& node, bool& aggregation) {
  const auto* const* push = std::get_if<const Push*>(&node.node);
  if (push == nullptr) return nullptr;
  const PushKind kind = (*push)->kind();
  if (kind != PushKind::Cmd && kind != PushKind::Agg) return nullptr;
  // Written only on this path, so callers set the flag to false beforehand.
  aggregation = kind == PushKind::Agg;
  return (*push)->call();
}

// The first colon, with something on both sides of it.
bool names_environment(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  // With "a:b:c" the colon is at 1 and the name passes; ":b" fails on position 0, and "a:" fails
  // because 1 + 1 equals its size.
  return colon != std::string_view::npos && colon != 0 && colon + 1 != name.size();
}

class EnvironmentStages final : public TreeVisitor {
 public:
  std::vector<EnvironmentCommandRef> found;

  WalkStep visit(const TreeNode& node) override {
    bool aggregation = false;
    const Call* call = command_call(node, aggregation);
    if (call != nullptr && names_environment(call->name)) {
      EnvironmentCommandRef ref;
      ref.name = call->name;
      ref.arguments.reserve(call->args.size());
      for (const CommandArg& arg : call->args) ref.arguments.push_back(arg.clone());
      ref.aggregation = aggregation;
      found.push_back(std::move(ref));
    }
    // Entered even after a match, since the arguments may hold further stages.
    return WalkStep::Enter;
  }
};

class ShellStages final : public TreeVisitor {
 public:
  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    bool aggregation = false;
    const Call* call = command_call(node, aggregation);
    // An exact match: "sh:x" is not counted here but passes names_environment.
    if (call != nullptr && call->name == "sh") {
      found = true;
      return WalkStep::Stop;
    }
    return WalkStep::Enter;
  }
};

}  // namespace

std::vector<EnvironmentCommandRef> environment_commands(const Query& query) {
  EnvironmentStages visitor;
  walk_tree(TreeNode{&query}, visitor);
  // A member of a local is not moved implicitly; without std::move the vector would be copied.
  return std::move(visitor.found);
}

bool uses_shell(const Query& query) {
  ShellStages visitor;
  walk_tree(TreeNode{&query}, visitor);
  return visitor.found;
}

}  // namespace nilvo
