/*
 * Turns a parsed query into a series of visitor calls, parents before children. `Children` knows
 * where each node type keeps its parts and appends them to a stack; the `walk` loop pops a node,
 * asks the visitor and, on Enter, lets `Children` push that node's parts. The `walk_tree`
 * overloads pick the constness or, for a definition, the roots. A new node kind needs a branch in
 * `Children`: a payload type that no branch names still compiles and counts as a leaf, so its
 * contents go unvisited.
 */
#include "nilvo-syntax/src/walk/walk.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace nilvo {

namespace {

// Drops a top-level const from T, so one branch matches both `Query` and `const Query`. References
// are not dropped: callers that start from `decltype` of a reference must strip it first, or no
// branch matches.
template <class T, class U>
inline constexpr bool is = std::is_same_v<std::remove_const_t<T>, U>;

// The children of one node, in field order; written once for the read-only
// and the mutable walk (the constness of the node carries to its children).
template <class NodeT>
class Children {
 public:
  // Appends to `list`, which the walk keeps as its stack.
  Children(std::vector<NodeT>& list, bool in_hole) : in_hole_(in_hole), list_(list) {}

  template <class T>
  void add(T* node) {
    // An absent optional part (a missing range end or fallback, say) is a null pointer and is
    // dropped here, so visitors never receive a null child.
    if (node != nullptr) list_.push_back(NodeT{node, in_hole_});
  }
  template <class T>
  void add_hole(T* node) {
    if (node != nullptr) list_.push_back(NodeT{node, true});
  }
  template <class T>
  void add(const std::unique_ptr<T>& node) {
    // A const `unique_ptr` still yields a pointer to a mutable T; in the read-only walk it becomes
    // const again when it is stored in the `TreeNode` variant.
    add(node.get());
  }
  template <class T>
  void add(std::unique_ptr<T>& node) {
    add(node.get());
  }
  template <class V>
  void add_all(V& items) {
    // Bound by reference because the stack keeps the address: a copy would be gone before the walk
    // reached it.
    for (auto& item : items) add(&item);
  }

  template <class T>
  void of(T& node) {
    if constexpr (is<T, Query>) {
      add_all(node.correlations);
      add_all(node.branches);
      add_all(node.pipeline);
    } else if constexpr (is<T, Branch>) {
      // The start expression is walked for a node-id anchor alone; with any other anchor kind the
      // branch contributes just its steps.
      if (node.anchor.kind == AnchorKind::NodeId) add(node.anchor.expr);
      add_all(node.steps);
    } else if constexpr (is<T, Step>) {
      std::visit([this](auto& payload) { step(payload); }, node.node);
    } else if constexpr (is<T, StepFilter>) {
      if (auto* e = std::get_if<StepFilterExpr>(&node.node)) add(&e->predicate);
    } else if constexpr (is<T, Predicate>) {
      std::visit([this](auto& payload) { predicate(payload); }, node.node);
    } else if constexpr (is<T, Push>) {
      std::visit([this](auto& payload) { stage(payload); }, node.node);
    } else if constexpr (is<T, CommandArg>) {
      std::visit([this](auto& payload) { argument(payload); }, node.node);
    } else if constexpr (is<T, Expr>) {
      std::visit([this](auto& payload) { expr(payload); }, node.node);
    }
  }

 private:
  template <class S>
  void step(S& s) {
    if constexpr (is<S, PlainStep>) {
      add_all(s.predicates);
      if (s.axis.scope) add_all(*s.axis.scope);
    } else if constexpr (is<S, GroupStep>) {
      // The alternatives are lists of steps and are flattened: a visitor sees the steps one after
      // another, with no sign of where one alternative ends.
      for (auto& alternative : s.alternatives) add_all(alternative);
      add_all(s.predicates);
    } else if constexpr (is<S, ExprPushStep>) {
      std::visit(
          [this](auto& body) {
            // The body is either an expression held by value, whose address is taken, or a pointer
            // that `add` can take as it is.
            if constexpr (is<std::remove_reference_t<decltype(body)>, Expr>) {
              add(&body);
            } else {
              add(body);
            }
          },
          s.body);
    }
  }

  template <class P>
  void predicate(P& p) {
    if constexpr (is<P, PredicateOr> || is<P, PredicateAnd>) {
      add(p.left);
      add(p.right);
    } else if constexpr (is<P, PredicateNot>) {
      add(p.operand);
    } else if constexpr (is<P, PredicateCompare>) {
      add(&p.left);
      add(&p.right);
    } else if constexpr (is<P, PredicateTruth>) {
      add(&p.expr);
    }
  }

  template <class S>
  void stage(S& s) {
    if constexpr (is<S, CmdStage> || is<S, AggStage> || is<S, AggRecordStage> || is<S, RecordWithStage> ||
                  is<S, RecordPushStage>) {
      add_all(s.args);
    } else if constexpr (is<S, SubcontextStage>) {
      add(s.query);
    } else if constexpr (is<S, ExprStage> || is<S, ExprPushStage> || is<S, AggPushStage>) {
      add(&s.expr);
    } else if constexpr (is<S, SelectStage>) {
      add(&s.predicate);
    } else if constexpr (is<S, FilterStage>) {
      add(&s.predicate);
    } else if constexpr (is<S, NavStage>) {
      add(&s.branch);
    } else if constexpr (is<S, AppendStage> || is<S, MapStage> || is<S, RepeatStage>) {
      add(s.stage);
    } else if constexpr (is<S, AppendFieldsStage>) {
      for (auto& field : s.fields) add(&field.value);
    }
  }

  template <class A>
  void argument(A& a) {
    if constexpr (is<A, ExpressionArg>) {
      add(&a.expr);
    } else if constexpr (is<A, SegmentOptionArg>) {
      if (a.value) add(&*a.value);
    } else if constexpr (is<A, PairsArg>) {
      add(&a.left);
      add(&a.right);
    }
  }

  template <class E>
  void expr(E& e) {
    if constexpr (is<E, ExprPath>) {
      add(&e.branch);
    } else if constexpr (is<E, ExprArith> || is<E, ExprCoalesce>) {
      add(e.left);
      add(e.right);
    } else if constexpr (is<E, ExprNeg> || is<E, ExprOuter>) {
      add(e.operand);
    } else if constexpr (is<E, ExprParens>) {
      add(e.condition);
    } else if constexpr (is<E, ExprField> || is<E, ExprValueMeta> || is<E, ExprPeerReg>) {
      add(e.base);
    } else if constexpr (is<E, ExprList>) {
      add_all(e.items);
    } else if constexpr (is<E, ExprTable>) {
      for (auto& row : e.rows) {
        // Rows come in two shapes: plain cells, or cells with a value member. Only the values of
        // the latter are nodes.
        if (auto* cells = std::get_if<0>(&row.cells)) {
          add_all(*cells);
        } else {
          for (auto& cell : std::get<1>(row.cells)) add(&cell.value);
        }
      }
    } else if constexpr (is<E, ExprRecordList>) {
      for (auto& record : e.records) {
        for (auto& field : record) add(&field.value);
      }
    } else if constexpr (is<E, ExprRange>) {
      add(e.start);
      add(e.end);
      add(e.step);
    } else if constexpr (is<E, ExprIndex>) {
      add(e.target);
    } else if constexpr (is<E, ExprPiped>) {
      add(e.input);
      add_all(e.stages);
    } else if constexpr (is<E, ExprCond>) {
      add(e.condition);
      add(e.then_expr);
      add(e.else_expr);
    } else if constexpr (is<E, ExprInterp>) {
      for (auto& part : e.parts) {
        std::visit(
            [this](auto& piece) {
              using Piece = std::remove_reference_t<decltype(piece)>;
              if constexpr (is<Piece, InterpExpr> || is<Piece, InterpStrict>) {
                // The flag is raised here, whatever the text's own state. Parts other than these
                // three kinds add no child.
                add_hole(&piece.expr);
              } else if constexpr (is<Piece, InterpDefault>) {
                add_hole(&piece.expr);
                add_hole(&piece.fallback);
              }
            },
            part.node);
      }
    } else if constexpr (is<E, ExprMatch>) {
      add(e.subject);
      for (auto& arm : e.arms) {
        add(&arm.pattern);
        add(&arm.result);
      }
      add(e.fallback);
    } else if constexpr (is<E, ExprContext>) {
      add_all(e.steps);
    }
  }

  // Taken from the parent node, so once a hole is entered everything beneath it stays marked.
  bool in_hole_;
  std::vector<NodeT>& list_;
};

// Depth-first with an explicit stack. For a root with children A and B, where A has child X, the
// stack holds B, A after the reversal; A is popped, X lands above B, and the visits run root, A,
// X, B. The root pointer must not be null, since it is dereferenced unchecked on Enter.
template <class NodeT, class Visitor>
void walk(NodeT root, Visitor& visitor) {
  std::vector<NodeT> stack;
  stack.push_back(root);
  while (!stack.empty()) {
    // Copied out before the pop, since pushing the children may reallocate the stack.
    NodeT node = stack.back();
    stack.pop_back();
    const WalkStep step = visitor.visit(node);
    if (step == WalkStep::Stop) return;
    if (step == WalkStep::Skip) continue;
    // Marks where this node's children begin, so the reversal leaves the pending siblings of its
    // ancestors in place.
    const std::size_t before = stack.size();
    Children<NodeT> children(stack, node.in_hole);
    std::visit([&children](auto* p) { children.of(*p); }, node.node);
    // Reversed in place, so they come off the stack in field order.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end());
  }
}

// Passes every visit on and notes whether the visitor ended the walk.
class StopSeen final : public TreeVisitor {
 public:
  explicit StopSeen(TreeVisitor& inner) : inner_(inner) {}
  // Holds the outcome of the latest visit; as `walk` makes no visit after a Stop, it stays true
  // once set.
  bool stopped = false;
  WalkStep visit(const TreeNode& node) override {
    const WalkStep step = inner_.visit(node);
    stopped = step == WalkStep::Stop;
    return step;
  }

 private:
  TreeVisitor& inner_;
};

}  // namespace

void walk_tree(TreeNode root, TreeVisitor& visitor) { walk(root, visitor); }

void walk_tree(MutableTreeNode root, MutableTreeVisitor& visitor) { walk(root, visitor); }

void walk_tree(const Definition& definition, TreeVisitor& visitor) {
  std::vector<TreeNode> roots;
  if (const auto* fragment = std::get_if<Fragment>(&definition.entry)) {
    switch (fragment->body_kind) {
      case FragmentBodyKind::Query: roots.push_back(TreeNode{&fragment->query}); break;
      case FragmentBodyKind::Pipeline:
        for (const Push& stage : fragment->stages) roots.push_back(TreeNode{&stage});
        break;
      case FragmentBodyKind::Predicates:
        for (const StepFilter& predicate : fragment->predicates) roots.push_back(TreeNode{&predicate});
        break;
    }
  } else {
    roots.push_back(TreeNode{&std::get<Macro>(definition.entry).body});
  }
  // `walk` returns nothing, so a stopped walk and a finished one look alike to the caller. The
  // wrapper tells them apart: a Stop in the first of three stages must keep the other two from
  // being visited.
  StopSeen seen(visitor);
  for (const TreeNode& root : roots) {
    walk(root, seen);
    if (seen.stopped) return;
  }
}

}  // namespace nilvo
