// Deep copies of the syntax tree. Compiled globs and regexes are shared, so a
// copy never compiles anything. Expressions and conditions are copied with a
// work list: the chains the parser's loops build (a + b + c …, x && y && z …)
// have no depth bound of their own.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <utility>

namespace nilvo {

namespace {

// Builds an independent copy of a query tree through clone() methods that call one another, from
// Query down to branches, steps, stages and expressions. Links from expression to expression and
// from condition to condition mostly go through a stack local to one clone() call: a child is
// allocated as an empty shell, linked into its parent's new node, and filled when its entry is
// popped. Other links call the child type's clone() directly, which may start a fresh loop one
// call level deeper. The source is only read, and null pointers, absent optionals, empty lists and
// variant tags carry over unchanged.
template <class T>
std::vector<T> clone_all(const std::vector<T>& items) {
  std::vector<T> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(item.clone());
  return out;
}

// Needed beside clone_all because the elements here are plain vectors, which have no clone() of
// their own. An empty alternative stays in place, so positions match the source.
std::vector<std::vector<Step>> clone_alternatives(const std::vector<std::vector<Step>>& alternatives) {
  std::vector<std::vector<Step>> out;
  out.reserve(alternatives.size());
  for (const auto& alternative : alternatives) out.push_back(clone_all(alternative));
  return out;
}

// A null pointer stays null. A non-null one enters Predicate::clone, so this link costs call depth
// instead of a work entry.
std::unique_ptr<Predicate> clone_owned(const std::unique_ptr<Predicate>& p) {
  return p ? std::make_unique<Predicate>(p->clone()) : nullptr;
}

// Copies one expression node; its expression children become empty shells
// queued on `work` with their sources.
class ExprCopier {
 public:
  using Work = std::vector<std::pair<const Expr*, Expr*>>;
  explicit ExprCopier(Work& work) : work_(work) {}

  // The right-hand side is built completely before it is assigned, so the child shells are already
  // queued when they move into `to`. Moving a unique_ptr leaves the Expr it points at where it
  // was, which keeps those entries valid.
  void copy(const Expr& from, Expr& to) {
    std::visit([&](const auto& n) { to.node = shallow(n); }, from.node);
  }

 private:
  // The returned shell must end up in the node being built, since the queue holds only a raw
  // pointer to it and owns nothing. A null child queues nothing.
  std::unique_ptr<Expr> child(const std::unique_ptr<Expr>& from) {
    if (!from) return nullptr;
    auto to = std::make_unique<Expr>();
    work_.emplace_back(from.get(), to.get());
    return to;
  }

  // The vector's buffer moves with it into the node, so the queued pointers stay valid.
  std::vector<Expr> children(const std::vector<Expr>& from) {
    // Sized once and never grown: a later reallocation would move the elements and leave the
    // queued `&to[i]` pointers dangling.
    std::vector<Expr> to(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) work_.emplace_back(&from[i], &to[i]);
    return to;
  }

  ExprNode shallow(const ExprPattern& n) { return ExprPattern{n.segments}; }
  // The branch is copied completely here, on the call stack. Expressions inside its anchor or its
  // step filters run their own Expr::clone loops.
  ExprNode shallow(const ExprPath& n) { return ExprPath{n.branch.clone()}; }
  ExprNode shallow(const ExprLiteral& n) { return ExprLiteral{n.value}; }
  // For a + b + c, held as (a + b) + c, the root queues (a + b) and c. c is popped and copied,
  // then (a + b) is popped and queues a and b. The stack never holds more than two entries however
  // long the sum is, and the call depth does not grow.
  ExprNode shallow(const ExprArith& n) { return ExprArith{child(n.left), child(n.right), n.op}; }
  ExprNode shallow(const ExprNeg& n) { return ExprNeg{child(n.operand)}; }
  ExprNode shallow(const ExprParens& n) { return ExprParens{clone_owned(n.condition)}; }
  ExprNode shallow(const ExprRecall& n) { return ExprRecall{n.ref}; }
  ExprNode shallow(const ExprTopic&) { return ExprTopic{}; }
  ExprNode shallow(const ExprField& n) { return ExprField{n.name, child(n.base)}; }
  ExprNode shallow(const ExprValueMeta& n) { return ExprValueMeta{n.key, child(n.base)}; }
  ExprNode shallow(const ExprPeerReg& n) { return ExprPeerReg{n.ref, child(n.base)}; }
  ExprNode shallow(const ExprCaptures&) { return ExprCaptures{}; }
  // List items join the work list, unlike table rows, record fields and match arms, whose values
  // are cloned by nested calls.
  ExprNode shallow(const ExprList& n) { return ExprList{children(n.items)}; }
  ExprNode shallow(const ExprTable& n) { return ExprTable{clone_all(n.rows), n.columns}; }
  // Filled field by field because each record is itself a vector of move-only NamedExpr values,
  // which a plain vector copy could not duplicate.
  ExprNode shallow(const ExprRecordList& n) {
    ExprRecordList out;
    out.names = n.names;
    out.records.reserve(n.records.size());
    for (const auto& record : n.records) out.records.push_back(clone_all(record));
    return out;
  }
  ExprNode shallow(const ExprRange& n) { return ExprRange{child(n.start), child(n.end), child(n.step)}; }
  ExprNode shallow(const ExprIndex& n) { return ExprIndex{n.selector, n.projection, child(n.target), n.second}; }
  ExprNode shallow(const ExprOrdinal&) { return ExprOrdinal{}; }
  ExprNode shallow(const ExprParam& n) { return ExprParam{n.name}; }
  ExprNode shallow(const ExprCapture& n) { return ExprCapture{n.group}; }
  ExprNode shallow(const ExprOuter& n) { return ExprOuter{child(n.operand)}; }
  ExprNode shallow(const ExprEdge& n) { return ExprEdge{n.projection}; }
  ExprNode shallow(const ExprCapsae& n) { return ExprCapsae{n.projection}; }
  ExprNode shallow(const ExprSeed&) { return ExprSeed{}; }
  // Only the input joins the work list, so a chain that leans through `input` adds no call depth.
  // The stages are cloned at once through Push::clone.
  ExprNode shallow(const ExprPiped& n) { return ExprPiped{child(n.input), clone_all(n.stages)}; }
  ExprNode shallow(const ExprNow&) { return ExprNow{}; }
  ExprNode shallow(const ExprCond& n) {
    return ExprCond{clone_owned(n.condition), child(n.then_expr), child(n.else_expr)};
  }
  ExprNode shallow(const ExprCoalesce& n) { return ExprCoalesce{child(n.left), child(n.right)}; }
  ExprNode shallow(const ExprEdges& n) { return ExprEdges{n.projection}; }
  ExprNode shallow(const ExprInterp& n) { return ExprInterp{clone_all(n.parts)}; }
  // The subject and fallback are still empty shells when this returns, while the arms are already
  // complete. The caller's loop must run to the end before the node is usable.
  ExprNode shallow(const ExprMatch& n) { return ExprMatch{child(n.subject), clone_all(n.arms), child(n.fallback)}; }
  ExprNode shallow(const ExprContext& n) { return ExprContext{n.level, n.projection, clone_all(n.steps)}; }

  Work& work_;
};

}  // namespace

// The first copy handles the root directly, and the loop then runs until no shell is left. Entries
// are independent, each writing only to its own target, so last-in first-out order does not affect
// the result.
Expr Expr::clone() const {
  Expr root;
  ExprCopier::Work work;
  ExprCopier copier(work);
  copier.copy(*this, root);
  while (!work.empty()) {
    // The pair is taken by value before the pop, because copy() may append to `work` and
    // reallocate it. A reference into the vector would not survive that.
    auto [from, to] = work.back();
    work.pop_back();
    copier.copy(*from, *to);
  }
  return root;
}

// The same shell technique for Or, And and Not. For x && y && z, held as (x && y) && z, the root
// queues (x && y) and z, and (x && y) queues x and y in its turn. Operands of comparisons and
// truth tests are expressions, so they leave this loop for Expr::clone.
Predicate Predicate::clone() const {
  Predicate root;
  // `&root` stays valid because root is a local that is not moved until the queue is empty.
  std::vector<std::pair<const Predicate*, Predicate*>> work{{this, &root}};
  auto child = [&work](const std::unique_ptr<Predicate>& from) -> std::unique_ptr<Predicate> {
    if (!from) return nullptr;
    auto to = std::make_unique<Predicate>();
    work.emplace_back(from.get(), to.get());
    return to;
  };
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    if (const auto* o = std::get_if<PredicateOr>(&from->node)) {
      to->node = PredicateOr{child(o->left), child(o->right)};
    } else if (const auto* a = std::get_if<PredicateAnd>(&from->node)) {
      to->node = PredicateAnd{child(a->left), child(a->right)};
    } else if (const auto* n = std::get_if<PredicateNot>(&from->node)) {
      to->node = PredicateNot{child(n->operand)};
    } else if (const auto* c = std::get_if<PredicateCompare>(&from->node)) {
      to->node = PredicateCompare{c->left.clone(), c->right.clone(), c->op};
    } else {
      // Truth is the one kind left here. A new predicate kind needs its own branch above, or
      // std::get throws std::bad_variant_access.
      to->node = PredicateTruth{std::get<PredicateTruth>(from->node).expr.clone()};
    }
  }
  return root;
}

// Fields are assigned one by one, so a field added to Axis must be added here too, or copies
// silently keep its default. The same holds for the other clones that fill a default-built `out`.
Axis Axis::clone() const {
  Axis out(kind, reach);
  out.property = property;
  out.any_property = any_property;
  out.label = label;
  // Tests presence, not emptiness: a scope that is present but has no steps stays present in the
  // copy.
  if (scope) out.scope = clone_all(*scope);
  out.target = target;
  return out;
}

Anchor Anchor::clone() const {
  Anchor out(kind);
  out.name = name;
  out.index = index;
  // Null for anchors that carry no expression, and it stays null in the copy.
  if (expr) out.expr = std::make_unique<Expr>(expr->clone());
  return out;
}

Branch Branch::clone() const {
  Branch out;
  out.projection = projection;
  out.anchor = anchor.clone();
  out.steps = clone_all(steps);
  return out;
}

StepFilter StepFilter::clone() const {
  if (const auto* e = std::get_if<StepFilterExpr>(&node)) return StepFilter{StepFilterExpr{e->predicate.clone()}};
  if (const auto* i = std::get_if<StepFilterIndex>(&node)) return StepFilter{*i};
  return StepFilter{std::get<StepFilterRange>(node)};
}

NamedExpr NamedExpr::clone() const { return NamedExpr{name, value.clone()}; }

// The element type passed on picks the variant alternative, so even an empty named row stays Named
// rather than turning Positional.
TableRow TableRow::clone() const {
  if (const auto* positional = std::get_if<std::vector<Expr>>(&cells)) return TableRow{clone_all(*positional)};
  return TableRow{clone_all(std::get<std::vector<NamedExpr>>(cells))};
}

// `if constexpr` is required here, since the lambda is instantiated for each piece type and a
// literal, for example, has no `expr` member to compile against.
InterpSegment InterpSegment::clone() const {
  return std::visit(
      [](const auto& n) -> InterpSegment {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, InterpLiteral>) {
          return InterpSegment{n};
        } else if constexpr (std::is_same_v<T, InterpExpr>) {
          return InterpSegment{InterpExpr{n.expr.clone()}};
        } else if constexpr (std::is_same_v<T, InterpStrict>) {
          return InterpSegment{InterpStrict{n.expr.clone(), n.message}};
        } else {
          return InterpSegment{InterpDefault{n.expr.clone(), n.fallback.clone()}};
        }
      },
      node);
}

MatchArm MatchArm::clone() const { return MatchArm{pattern.clone(), regex, result.clone()}; }

Step Step::clone() const {
  return std::visit(
      [](const auto& n) -> Step {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, MarkStep>) {
          return Step{n};
        } else if constexpr (std::is_same_v<T, PlainStep>) {
          PlainStep out;
          out.labels = n.labels;
          out.traits = n.traits;
          out.predicates = clone_all(n.predicates);
          // Copying the test duplicates only its shared pointer to a compiled glob or regex, and
          // the labels, which hold name tests too, behave the same way.
          out.test = n.test;
          out.axis = n.axis.clone();
          out.leaf = n.leaf;
          return Step{std::move(out)};
        } else if constexpr (std::is_same_v<T, GroupStep>) {
          GroupStep out;
          out.max = n.max;
          out.min = n.min;
          out.alternatives = clone_alternatives(n.alternatives);
          out.predicates = clone_all(n.predicates);
          out.traits = n.traits;
          out.reach = n.reach;
          return Step{std::move(out)};
        } else {
          ExprPushStep out;
          if (const auto* e = std::get_if<Expr>(&n.body)) {
            out.body = e->clone();
          } else {
            const auto& q = std::get<std::unique_ptr<Query>>(n.body);
            // A null sub-query is stored as a null Query pointer, so the body keeps its sub-query
            // alternative instead of falling back to the default Expr.
            out.body = q ? std::make_unique<Query>(q->clone()) : std::unique_ptr<Query>();
          }
          out.name = n.name;
          return Step{std::move(out)};
        }
      },
      node);
}

CommandArg CommandArg::clone() const {
  return std::visit(
      [](const auto& n) -> CommandArg {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ExpressionArg>) {
          return CommandArg{ExpressionArg{n.expr.clone()}};
        } else if constexpr (std::is_same_v<T, SegmentOptionArg>) {
          SegmentOptionArg out;
          out.name = n.name;
          // An option written without a value keeps `value` absent.
          if (n.value) out.value = n.value->clone();
          return CommandArg{std::move(out)};
        } else if constexpr (std::is_same_v<T, PairsArg>) {
          return CommandArg{PairsArg{n.left.clone(), n.right.clone()}};
        } else {
          // This fallback also guards against omissions: Expr cannot be copied, so a new argument
          // type that holds one fails to compile here until it gets its own branch.
          return CommandArg{n};  // literal, span, option: plain values
        }
      },
      node);
}

// Returns the plain base type. The command and aggregate stages both derive from Call, so
// Push::clone wraps the result again to restore the right tag.
Call Call::clone() const { return Call{name, clone_all(args)}; }

namespace {

// The counterpart for nested stages, chosen by pointer type. Each stage inside an append, map or
// repeat adds a level of call depth.
std::unique_ptr<Push> clone_owned(const std::unique_ptr<Push>& p) {
  return p ? std::make_unique<Push>(p->clone()) : nullptr;
}

}  // namespace

Push Push::clone() const {
  return std::visit(
      [](const auto& n) -> Push {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, CmdStage>) {
          return Push{CmdStage{n.clone()}};
        } else if constexpr (std::is_same_v<T, AggStage>) {
          return Push{AggStage{n.clone()}};
        } else if constexpr (std::is_same_v<T, SubcontextStage>) {
          // A null query stays null, and the stage keeps its Subcontext kind and name.
          return Push{SubcontextStage{n.query ? std::make_unique<Query>(n.query->clone()) : nullptr, n.name}};
        } else if constexpr (std::is_same_v<T, ExprStage>) {
          return Push{ExprStage{n.expr.clone()}};
        } else if constexpr (std::is_same_v<T, ExprPushStage>) {
          return Push{ExprPushStage{n.name, n.expr.clone()}};
        } else if constexpr (std::is_same_v<T, AggPushStage>) {
          return Push{AggPushStage{n.name, n.expr.clone()}};
        } else if constexpr (std::is_same_v<T, AggRecordStage>) {
          return Push{AggRecordStage{n.name, clone_all(n.args), n.enriched}};
        } else if constexpr (std::is_same_v<T, SelectStage>) {
          return Push{SelectStage{n.predicate.clone()}};
        } else if constexpr (std::is_same_v<T, FilterStage>) {
          return Push{FilterStage{n.predicate.clone()}};
        } else if constexpr (std::is_same_v<T, RecordWithStage>) {
          return Push{RecordWithStage{n.name, clone_all(n.args)}};
        } else if constexpr (std::is_same_v<T, RecordPushStage>) {
          return Push{RecordPushStage{n.name, n.record_name, clone_all(n.args), n.enriched}};
        } else if constexpr (std::is_same_v<T, NavStage>) {
          return Push{NavStage{n.branch.clone()}};
        } else if constexpr (std::is_same_v<T, AppendStage>) {
          return Push{AppendStage{clone_owned(n.stage), n.overwrite}};
        } else if constexpr (std::is_same_v<T, AppendFieldsStage>) {
          return Push{AppendFieldsStage{clone_all(n.fields), n.overwrite}};
        } else if constexpr (std::is_same_v<T, MapStage>) {
          return Push{MapStage{clone_owned(n.stage)}};
        } else if constexpr (std::is_same_v<T, RepeatStage>) {
          return Push{RepeatStage{n.min, n.max, clone_owned(n.stage)}};
        } else {
          // Reached only by stages that own no expression or nested stage. As with command
          // arguments, a new stage holding a move-only member would not compile here.
          return Push{n};  // push, agg-recall, recall, spread, fields-push: plain values
        }
      },
      node);
}

Query Query::clone() const {
  Query out;
  out.correlations = clone_all(correlations);
  out.branches = clone_all(branches);
  out.pipeline = clone_all(pipeline);
  // A count of leading stages, still correct because clone_all keeps the pipeline's length and
  // order. With a mark of 2, the first two copied stages match the first two of the source.
  out.splice_mark = splice_mark;
  out.outer = outer;
  return out;
}

}  // namespace nilvo
