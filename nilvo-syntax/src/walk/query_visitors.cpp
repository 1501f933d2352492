/*
 * Answers questions about what the expressions in a query tree read, such as join references,
 * context values or topic properties. Each question has a small visitor that steers walk_tree by
 * returning Enter, Skip or Stop and leaves its answer in a public field, which a wrapper function
 * reads after the walk. Visitors are created per call, so no state passes between questions. They
 * differ in whether they look inside subcontexts, so a change to one does not carry over to the
 * others.
 */
#include "nilvo-syntax/src/walk/walk.hpp"

#include <vector>

namespace nilvo {

namespace {

// The anchor alone decides; steps and projection play no part. A kind not listed here counts as
// not starting at a mark.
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

// Finds the first expression that reads context and stops there. A path counts by itself only when
// it starts at a mark; otherwise it is still entered, because expressions nested in it may read
// context. Subcontexts are not skipped.
class ContextReads final : public TreeVisitor {
 public:
  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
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
        return WalkStep::Enter;
      default: return WalkStep::Enter;
    }
  }
};

// Keeps the highest positive level, with 0 meaning that none was found: levels 1, 3 and 2 give 3.
// The walk never stops early, since a later reference may be higher.
class JoinReferences final : public TreeVisitor {
 public:
  std::uint64_t largest = 0;

  WalkStep visit(const TreeNode& node) override {
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    if (const auto* context = std::get_if<ExprContext>(&(*expr)->node); context != nullptr && context->level) {
      const std::int64_t level = *context->level;
      // The sign is tested before the cast, as a negative level would otherwise turn into a huge
      // unsigned number.
      if (level > 0 && static_cast<std::uint64_t>(level) > largest) largest = static_cast<std::uint64_t>(level);
    }
    return WalkStep::Enter;
  }
};

bool is_subcontext_stage(const TreeNode& node) noexcept {
  const auto* const* stage = std::get_if<const Push*>(&node.node);
  return stage != nullptr && std::holds_alternative<SubcontextStage>((*stage)->node);
}

// True just for a push step whose body holds a whole query; a push step with another kind of body
// is walked normally.
bool is_subcontext_step(const TreeNode& node) noexcept {
  const auto* const* step = std::get_if<const Step*>(&node.node);
  if (step == nullptr) return false;
  const auto* push = std::get_if<ExprPushStep>(&(*step)->node);
  return push != nullptr && std::holds_alternative<std::unique_ptr<Query>>(push->body);
}

// A piped chain stands for its innermost input: the visitor skips the chain
// and hands that input back as a root of its own, so the walk stays flat.
class AbsentJoinReads final : public TreeVisitor {
 public:
  // The tuple is borrowed, not copied, and must outlive the visitor.
  explicit AbsentJoinReads(std::span<const BoundNode> tuple) : tuple_(tuple) {}

  bool found = false;
  std::vector<const Expr*> deferred;

  WalkStep visit(const TreeNode& node) override {
    if (is_subcontext_step(node)) return WalkStep::Skip;
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    const Expr* examined = *expr;
    if (std::holds_alternative<ExprPiped>(examined->node)) {
      // Follows the inputs down to the first one that is not piped: for "a | f | g" only a is
      // deferred, and f and g are not examined. A chain with a missing input has nothing to defer.
      while (const auto* piped = std::get_if<ExprPiped>(&examined->node)) {
        if (piped->input == nullptr) return WalkStep::Skip;
        examined = piped->input.get();
      }
      deferred.push_back(examined);
      return WalkStep::Skip;
    }
    if (const auto* context = std::get_if<ExprContext>(&examined->node); context != nullptr && context->level) {
      const std::int64_t level = *context->level;
      // Levels up to 1 read entry 0, level 2 reads entry 1. With two entries, level 3 gives
      // position 2, which is out of range and does not count as absent.
      const std::uint64_t position = level <= 1 ? 0 : static_cast<std::uint64_t>(level) - 1;
      if (position < tuple_.size() && !tuple_[position].present) {
        found = true;
        return WalkStep::Stop;
      }
    }
    return WalkStep::Enter;
  }

 private:
  std::span<const BoundNode> tuple_;
};

// Collects keys from paths that consist of a property projection alone, without anchor or steps.
// Other paths are entered, so matching paths nested in them are found too. Names keep the order of
// first appearance, and repeats are dropped.
class TopicProperties final : public TreeVisitor {
 public:
  std::vector<std::string> names;

  WalkStep visit(const TreeNode& node) override {
    if (is_subcontext_stage(node)) return WalkStep::Skip;
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    const auto* path = std::get_if<ExprPath>(&(*expr)->node);
    if (path == nullptr) return WalkStep::Enter;
    const Branch& branch = path->branch;
    if (branch.anchor.kind != AnchorKind::None || !branch.steps.empty() || !branch.projection ||
        branch.projection->kind != ProjectionKind::Property || !branch.projection->key) {
      return WalkStep::Enter;
    }
    const std::string& key = *branch.projection->key;
    for (const std::string& seen : names) {
      if (seen == key) return WalkStep::Skip;
    }
    names.push_back(key);
    return WalkStep::Skip;
  }
};

// Both forms of subcontext are skipped, so peer reads inside them do not count for the stage being
// asked about.
class PeerReads final : public TreeVisitor {
 public:
  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    if (is_subcontext_stage(node) || is_subcontext_step(node)) return WalkStep::Skip;
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    if (std::holds_alternative<ExprPeerReg>((*expr)->node) || std::holds_alternative<ExprCapsae>((*expr)->node)) {
      found = true;
      return WalkStep::Stop;
    }
    return WalkStep::Enter;
  }
};

// Unlike PeerReads, this one enters subcontexts, so an edges expression nested there counts as
// well.
class ArrivalReads final : public TreeVisitor {
 public:
  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr || !std::holds_alternative<ExprEdges>((*expr)->node)) return WalkStep::Enter;
    found = true;
    return WalkStep::Stop;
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

bool refers_to_absent_join(const Predicate& condition, std::span<const BoundNode> tuple) {
  AbsentJoinReads visitor(tuple);
  walk_tree(TreeNode{&condition}, visitor);
  // Walking a deferred input may defer further ones, so the list is drained until it is empty or a
  // read is found. Taking the last first is harmless, as only the existence of such a read
  // matters.
  while (!visitor.found && !visitor.deferred.empty()) {
    const Expr* next = visitor.deferred.back();
    visitor.deferred.pop_back();
    walk_tree(TreeNode{next}, visitor);
  }
  return visitor.found;
}

std::vector<std::string> topic_property_names(const Push& stage) {
  TopicProperties visitor;
  walk_tree(TreeNode{&stage}, visitor);
  // A member of a local object is not moved implicitly on return, so without std::move the names
  // would be copied.
  return std::move(visitor.names);
}

bool uses_peer_registers(const Push& stage) {
  PeerReads visitor;
  walk_tree(TreeNode{&stage}, visitor);
  return visitor.found;
}

bool reads_arrivals(const Push& stage) {
  ArrivalReads visitor;
  walk_tree(TreeNode{&stage}, visitor);
  return visitor.found;
}

bool is_join_condition(const StepFilter& filter) {
  // Positional filters select from the candidate list as a whole: they stay.
  if (filter.kind() != StepFilterKind::Expr) return false;
  // Either kind of read is enough, and the second walk runs only when the first found no positive
  // join level.
  return max_join_reference(filter) > 0 || refers_to_context(filter);
}

}  // namespace nilvo
