// Reflection of syntax trees into arbor nodes, off one explicit task stack:
// a task makes its node with all its properties, then pushes its children's
// tasks in reverse, so ids come out in pre-order without recursion.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

// What a task reflects. A group's alternative, a query's pipeline and a match
// arm have no kind word of their own in the tree, hence their own tags.
enum class ReflectItem : std::uint8_t {
  query,
  // Points at a Query just as query does; the separate tag only makes the node carry role
  // "correlation".
  correlation,
  branch,  // a Branch under "branch"
  step,
  alternative,  // a std::vector<Step> under "alt"
  step_filter,
  predicate,
  expr,
  push,
  arg,
  projection,
  pipeline,  // a std::vector<Push> under "pipeline"
  segment,   // an InterpSegment
  arm,       // a MatchArm under "when"
};

// One unit of pending work. The node pointer is untyped, so item alone tells expand which type to
// cast it back to, and the two must agree. The task owns nothing: node points into the syntax
// tree, which has to stay alive and unmoved until run returns.
struct ReflectTask {
  ReflectItem item;
  const void* node;
  // Id of a node that is already in the arbor, since a parent is made before its children's tasks
  // are pushed.
  NodeId parent;
};

// Copies the text into a string of its own, so a view of a temporary, such as the result of
// unparse_expr, is fine as an argument.
Value arbor_text(std::string_view text) { return Value::text(std::string(text)); }

Value arbor_int(std::int64_t n) { return Value::integer(n); }

// Positions and group numbers are unsigned in the tree; past the Integer range
// they saturate rather than wrap.
Value arbor_count(std::uint64_t n) {
  // With top at 9223372036854775807, an n of 9223372036854775808 gives top, where a plain cast
  // would turn negative.
  constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::integer(static_cast<std::int64_t>(n > top ? top : n));
}

// Walks one syntax tree and writes its nodes into a borrowed arbor. run drives the loop and expand
// picks the method for a task. That method calls make for its node, then queues the parts below it
// through the child helpers, passing the new id as their parent. No method expands a queued child
// itself, so nesting depth costs stack entries rather than call frames.
class Reflector {
 public:
  explicit Reflector(QueryArbor& arbor) : arbor_(arbor) {}

  // Works until no task is left. Say a query has correlation C and branches B1 and B2: they are
  // appended as C, B1, B2 and reversed to B2, B1, C, so C is popped next. Whatever C pushes lands
  // above B1, so the whole of C is done before B1 starts, which is what makes the ids pre-order.
  void run(ReflectTask first) {
    pending_.push_back(first);
    while (!pending_.empty()) {
      // Taken by value, because the pop ends the stored task and pushes made by expand may
      // reallocate the vector.
      const ReflectTask task = pending_.back();
      pending_.pop_back();
      // Measured after the pop, so that the reversal covers just the tasks this expansion adds and
      // leaves the waiting ones below in place.
      const std::size_t mark = pending_.size();
      expand(task);
      // Children were appended in written order; the stack pops the last first.
      std::reverse(pending_.begin() + static_cast<std::ptrdiff_t>(mark), pending_.end());
    }
  }

 private:
  // Adds the node at once and returns its id. Ids thus follow the order of make calls, and a
  // method that makes leaf nodes directly gives them lower ids than any child it has queued.
  NodeId make(std::string_view kind, Fields properties, NodeId parent) {
    return add_arbor_node(arbor_, std::string(kind), std::move(properties), parent);
  }

  // The node must be an object inside the tree, not a local or a temporary, as the pointer is read
  // only after the caller has returned.
  void child(ReflectItem item, const void* node, NodeId parent) { pending_.push_back(ReflectTask{item, node, parent}); }
  // A null expression queues nothing and leaves no placeholder, so callers can pass optional
  // operands without a test of their own.
  void child_expr(const Expr* expr, NodeId parent) {
    if (expr != nullptr) child(ReflectItem::expr, expr, parent);
  }
  void child_steps(const std::vector<Step>& steps, NodeId parent) {
    for (const Step& step : steps) child(ReflectItem::step, &step, parent);
  }
  void child_filters(const std::vector<StepFilter>& filters, NodeId parent) {
    for (const StepFilter& filter : filters) child(ReflectItem::step_filter, &filter, parent);
  }
  void child_args(const std::vector<CommandArg>& args, NodeId parent) {
    for (const CommandArg& arg : args) child(ReflectItem::arg, &arg, parent);
  }

  // Casts the node back to the type its tag stands for. The casts are unchecked, so a new tag
  // needs a matching cast here and a matching pointer type wherever it is pushed.
  void expand(const ReflectTask& task) {
    switch (task.item) {
      case ReflectItem::query: return query(*static_cast<const Query*>(task.node), task.parent, false);
      case ReflectItem::correlation: return query(*static_cast<const Query*>(task.node), task.parent, true);
      case ReflectItem::branch: return branch(*static_cast<const Branch*>(task.node), "branch", task.parent);
      case ReflectItem::step: return step(*static_cast<const Step*>(task.node), task.parent);
      // The "alt" node keeps the steps of one alternative together; without it the steps of all of
      // a group's alternatives would run into one another under the group.
      case ReflectItem::alternative: {
        const NodeId id = make("alt", {}, task.parent);
        child_steps(*static_cast<const std::vector<Step>*>(task.node), id);
        return;
      }
      case ReflectItem::step_filter: return step_filter(*static_cast<const StepFilter*>(task.node), task.parent);
      case ReflectItem::predicate: return predicate(*static_cast<const Predicate*>(task.node), task.parent);
      case ReflectItem::expr: return expr(*static_cast<const Expr*>(task.node), task.parent);
      case ReflectItem::push: return push(*static_cast<const Push*>(task.node), task.parent);
      case ReflectItem::arg: return arg(*static_cast<const CommandArg*>(task.node), task.parent);
      // A leaf: the key, when there is one, is a property, and nothing is queued.
      case ReflectItem::projection: {
        const auto& projection = *static_cast<const Projection*>(task.node);
        Fields properties{{"kind", arbor_text(kind_word(projection.kind))}};
        if (projection.key) properties.push_back({"key", arbor_text(*projection.key)});
        make("projection", std::move(properties), task.parent);
        return;
      }
      case ReflectItem::pipeline: {
        const NodeId id = make("pipeline", {}, task.parent);
        for (const Push& stage : *static_cast<const std::vector<Push>*>(task.node)) child(ReflectItem::push, &stage, id);
        return;
      }
      case ReflectItem::segment: return segment(*static_cast<const InterpSegment*>(task.node), task.parent);
      // The pattern is queued before the result, so a "when" node has the pattern as first child
      // and the result as second. The regex property is written only when true, so its absence
      // means false.
      case ReflectItem::arm: {
        const auto& arm = *static_cast<const MatchArm*>(task.node);
        Fields properties;
        if (arm.regex) properties.push_back({"regex", Value::boolean(true)});
        const NodeId id = make("when", std::move(properties), task.parent);
        child_expr(&arm.pattern, id);
        child_expr(&arm.result, id);
        return;
      }
    }
  }

  // Serves both the plain and the correlation tag. Children come as correlations, then branches,
  // then at most one pipeline node. Both role and outer are left out when they do not apply, so a
  // plain query has no properties.
  void query(const Query& q, NodeId parent, bool correlation) {
    Fields properties;
    if (correlation) properties.push_back({"role", arbor_text("correlation")});
    if (q.outer) properties.push_back({"outer", Value::boolean(true)});
    const NodeId id = make("query", std::move(properties), parent);
    for (const Query& joined : q.correlations) child(ReflectItem::correlation, &joined, id);
    for (const Branch& b : q.branches) child(ReflectItem::branch, &b, id);
    // An empty pipeline gets no node at all, rather than a childless one.
    if (!q.pipeline.empty()) child(ReflectItem::pipeline, &q.pipeline, id);
  }

  // Adds at most one property for the anchor, named by the anchor's own kind word. The kind
  // settles the value: true for those that carry no data, text for the named ones, a number for an
  // index. An anchor of kind None adds nothing.
  static void anchor_property(const Anchor& anchor, Fields& properties) {
    const std::string_view word = kind_word(anchor.kind);
    switch (anchor.kind) {
      case AnchorKind::None: return;
      case AnchorKind::Anchored:
      case AnchorKind::MarkTop:
      case AnchorKind::MarksAll: properties.push_back({std::string(word), Value::boolean(true)}); return;
      case AnchorKind::Mark:
      case AnchorKind::MarksName: properties.push_back({std::string(word), arbor_text(anchor.name)}); return;
      case AnchorKind::MarkIndex: properties.push_back({std::string(word), arbor_count(anchor.index)}); return;
      // An integer literal stays an Integer value, so 5 is kept as the number 5. Another
      // expression is unparsed to text in the same property and gets no child nodes. Without an
      // expression the property is left out.
      case AnchorKind::NodeId: {
        if (anchor.expr == nullptr) return;
        if (const auto* literal = std::get_if<ExprLiteral>(&anchor.expr->node);
            literal != nullptr && literal->value.is(ValueTag::Integer)) {
          properties.push_back({std::string(word), literal->value});
        } else {
          properties.push_back({std::string(word), arbor_text(unparse_expr(*anchor.expr))});
        }
        return;
      }
    }
  }

  // The kind is a parameter because a path expression has the same parts as a branch but must
  // appear under its own kind word. Steps come first, and the projection, if present, is the last
  // child.
  void branch(const Branch& b, std::string_view kind, NodeId parent) {
    Fields properties;
    anchor_property(b.anchor, properties);
    const NodeId id = make(kind, std::move(properties), parent);
    child_steps(b.steps, id);
    if (b.projection) child(ReflectItem::projection, &*b.projection, id);
  }

  // The text a step matches by. Labels take precedence: when there are some, the name test is not
  // looked at. Otherwise the name, or the source of the glob or regex, is used as it stands, with
  // "*" and "." for the two tests that hold no text.
  static std::string matcher_text(const PlainStep& s) {
    if (!s.labels.empty()) return unparse_name_alternatives(s.labels);
    switch (s.test.kind()) {
      case NameTestKind::Name: return std::get<NameTestName>(s.test.node).name;
      case NameTestKind::Glob: return std::get<NameTestGlob>(s.test.node).glob.source();
      case NameTestKind::Regex: return std::get<NameTestRegex>(s.test.node).source;
      case NameTestKind::Any: return "*";
      case NameTestKind::Dot: return ".";
    }
    // Reached only if the kind is none of those listed; the switch returns in each of its cases.
    return {};
  }

  // Renders the nested path of a scope as one string, so it becomes a property of the step and
  // adds no nodes below it.
  static std::string scope_text(const std::vector<Step>& scope) {
    std::string out;
    append_path_elements(scope, out);
    return out;
  }

  // Each plain step has axis, matcher, matcher-kind and leaf; leaf is written even when false,
  // unlike most flags here. The axis kind then decides which further properties are added. Traits
  // come before filters among the children.
  void plain_step(const PlainStep& s, NodeId parent) {
    Fields properties{{"axis", arbor_text(axis_display(s.axis))},
                      {"matcher", arbor_text(matcher_text(s))},
                      {"matcher-kind", arbor_text(matcher_kind_word(s))},
                      {"leaf", Value::boolean(s.leaf)}};
    const Axis& axis = s.axis;
    switch (axis.kind) {
      case AxisKind::Resolve:
        if (axis.property) properties.push_back({"property", arbor_text(*axis.property)});
        if (axis.label) properties.push_back({"label", arbor_text(*axis.label)});
        break;
      // A named property wins over any_property, which is shown as "*". When neither is set there
      // is no property entry.
      case AxisKind::ReverseResolve:
        if (axis.property) {
          properties.push_back({"property", arbor_text(*axis.property)});
        } else if (axis.any_property) {
          properties.push_back({"property", arbor_text("*")});
        }
        if (axis.label) properties.push_back({"label", arbor_text(*axis.label)});
        if (axis.scope) properties.push_back({"scope", arbor_text(scope_text(*axis.scope))});
        break;
      case AxisKind::ValueMatch:
        // Here the entry is written in any case, with empty text when the axis has no property,
        // whereas the two kinds above leave it out.
        properties.push_back({"property", arbor_text(axis.property.value_or(std::string()))});
        properties.push_back({"target", arbor_text(axis.target)});
        if (axis.scope) properties.push_back({"scope", arbor_text(scope_text(*axis.scope))});
        break;
      default: break;
    }
    const NodeId id = make("step", std::move(properties), parent);
    // One "trait" node for each group, with the group's members in a list: groups {a, b} and {c}
    // give two nodes, with alts [a, b] and [c]. They are leaves made on the spot, so they take
    // their ids right after the step and ahead of the queued filters, and pre-order holds.
    for (const std::vector<std::string>& group : s.traits) {
      List alternatives;
      alternatives.reserve(group.size());
      for (const std::string& alternative : group) alternatives.push_back(arbor_text(alternative));
      make("trait", Fields{{"alts", list_value(std::move(alternatives))}}, id);
    }
    child_filters(s.predicates, id);
  }

  // Picks the node kind by the step's kind; a mark is a leaf, while groups and pushed expressions
  // can have children.
  void step(const Step& s, NodeId parent) {
    switch (s.kind()) {
      case StepKind::Mark: {
        const auto& mark = std::get<MarkStep>(s.node);
        Fields properties;
        if (mark.name) properties.push_back({"name", arbor_text(*mark.name)});
        make("mark", std::move(properties), parent);
        return;
      }
      case StepKind::Step: return plain_step(std::get<PlainStep>(s.node), parent);
      // min is given for each group, but max and reach only when set. The alternatives precede the
      // filters among the children, and each alternative gets its own "alt" node.
      case StepKind::Group: {
        const auto& group = std::get<GroupStep>(s.node);
        Fields properties{{"min", arbor_int(group.min)}};
        if (group.max) properties.push_back({"max", arbor_int(*group.max)});
        // None is ruled out first, so whatever is not Question comes out as "!".
        if (group.reach != Reach::None) {
          properties.push_back({"reach", arbor_text(group.reach == Reach::Question ? "?" : "!")});
        }
        const NodeId id = make("group", std::move(properties), parent);
        for (const std::vector<Step>& alternative : group.alternatives) child(ReflectItem::alternative, &alternative, id);
        child_filters(group.predicates, id);
        return;
      }
      case StepKind::ExprPush: {
        const auto& in_path = std::get<ExprPushStep>(s.node);
        Fields properties;
        if (in_path.name) properties.push_back({"name", arbor_text(*in_path.name)});
        // The body is either a query or an expression, and the node kind tells which: "subcontext"
        // or "expr-push". The name, if any, goes on the node in both cases.
        if (const auto* sub = std::get_if<std::unique_ptr<Query>>(&in_path.body)) {
          const NodeId id = make("subcontext", std::move(properties), parent);
          // Tests the owning pointer inside the variant; when it is null the "subcontext" node
          // stays childless.
          if (*sub) child(ReflectItem::query, sub->get(), id);
        } else {
          const NodeId id = make("expr-push", std::move(properties), parent);
          child_expr(&std::get<Expr>(in_path.body), id);
        }
        return;
      }
    }
  }

  // The three forms share the node kind "predicate" and are told apart by its kind property. Only
  // the expression form has a child; index and range keep their numbers as properties.
  void step_filter(const StepFilter& f, NodeId parent) {
    switch (f.kind()) {
      case StepFilterKind::Expr: {
        const NodeId id = make("predicate", Fields{{"kind", arbor_text("expr")}}, parent);
        child(ReflectItem::predicate, &std::get<StepFilterExpr>(f.node).predicate, id);
        return;
      }
      case StepFilterKind::Index:
        make("predicate",
             Fields{{"kind", arbor_text("index")}, {"value", arbor_int(std::get<StepFilterIndex>(f.node).value)}},
             parent);
        return;
      case StepFilterKind::Range: {
        const auto& range = std::get<StepFilterRange>(f.node);
        // An open end is left out rather than given a default: a range with from 2 and no to has
        // just kind and from.
        Fields properties{{"kind", arbor_text("range")}};
        if (range.from) properties.push_back({"from", arbor_int(*range.from)});
        if (range.to) properties.push_back({"to", arbor_int(*range.to)});
        make("predicate", std::move(properties), parent);
        return;
      }
    }
  }

  // Operands are queued in written order, left before right, so the order of the children carries
  // the meaning. A null operand is skipped.
  void predicate(const Predicate& p, NodeId parent) {
    switch (p.kind()) {
      case PredicateKind::Or: {
        const auto& o = std::get<PredicateOr>(p.node);
        const NodeId id = make("or", {}, parent);
        if (o.left) child(ReflectItem::predicate, o.left.get(), id);
        if (o.right) child(ReflectItem::predicate, o.right.get(), id);
        return;
      }
      case PredicateKind::And: {
        const auto& a = std::get<PredicateAnd>(p.node);
        const NodeId id = make("and", {}, parent);
        if (a.left) child(ReflectItem::predicate, a.left.get(), id);
        if (a.right) child(ReflectItem::predicate, a.right.get(), id);
        return;
      }
      case PredicateKind::Not: {
        const auto& n = std::get<PredicateNot>(p.node);
        const NodeId id = make("not", {}, parent);
        if (n.operand) child(ReflectItem::predicate, n.operand.get(), id);
        return;
      }
      // The operator is a property and the two sides are the children, so for a comparison that is
      // not symmetric the first child must remain the left side.
      case PredicateKind::Compare: {
        const auto& c = std::get<PredicateCompare>(p.node);
        const NodeId id = make("compare", Fields{{"op", arbor_text(compare_op_text(c.op))}}, parent);
        child_expr(&c.left, id);
        child_expr(&c.right, id);
        return;
      }
      // Makes no node of its own: the expression hangs straight under the parent. A bare
      // expression under a negation is thus a direct child of "not".
      case PredicateKind::Truth: child_expr(&std::get<PredicateTruth>(p.node).expr, parent); return;
    }
  }

  // Taken by reference because the queued pointer aims inside the optional; a copy would be gone
  // by the time the task is run.
  void projection_child(const std::optional<Projection>& projection, NodeId parent) {
    if (projection) child(ReflectItem::projection, &*projection, parent);
  }

  // Makes one node under the expression's kind word, then queues its operands. The visitor is
  // instantiated for each alternative, so every branch sees the concrete type. Alternatives
  // without a branch of their own fall to the last one and become bare nodes.
  void expr(const Expr& e, NodeId parent) {
    const std::string_view kind = kind_word(e.kind());
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ExprPattern>) {
            // The form property holds the whole pattern as text, which needs the enclosing
            // expression, not just the alternative.
            const NodeId id = make(kind, Fields{{"form", arbor_text(unparse_expr(e))}}, parent);
            // A present segment becomes a text literal and an absent one a "star". The segments
            // "a", none, "b" give literal, star, literal, all made directly and in order.
            for (const std::optional<std::string>& segment : n.segments) {
              if (segment) {
                make("literal", Fields{{"value", arbor_text(*segment)}, {"type", arbor_text("text")}}, id);
              } else {
                make("star", {}, id);
              }
            }
          } else if constexpr (std::is_same_v<T, ExprPath>) {
            // Reuses branch, so the anchor, steps and projection of a path look the same as under
            // a "branch" node.
            branch(n.branch, kind, parent);
          } else if constexpr (std::is_same_v<T, ExprLiteral>) {
            // The value is kept as it is and its type is spelled out next to it, so a reader need
            // not work the type out from the value.
            make(kind, Fields{{"value", n.value}, {"type", arbor_text(literal_type_word(n.value))}}, parent);
          } else if constexpr (std::is_same_v<T, ExprArith>) {
            const NodeId id = make(kind, Fields{{"op", arbor_text(arith_op_text(n.op))}}, parent);
            child_expr(n.left.get(), id);
            child_expr(n.right.get(), id);
          } else if constexpr (std::is_same_v<T, ExprNeg> || std::is_same_v<T, ExprOuter>) {
            // make runs as an argument, before child_expr is entered. The node therefore exists
            // before its operand is queued, and it exists even when the operand is null.
            child_expr(n.operand.get(), make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, ExprParens>) {
            const NodeId id = make(kind, {}, parent);
            // What the parentheses hold is a predicate, so it is queued under that tag; the expr
            // tag would cast the pointer to the wrong type.
            if (n.condition) child(ReflectItem::predicate, n.condition.get(), id);
          } else if constexpr (std::is_same_v<T, ExprRecall>) {
            make(kind, Fields{{"ref", arbor_text(recall_ref_text(n.ref))}}, parent);
          } else if constexpr (std::is_same_v<T, ExprField>) {
            child_expr(n.base.get(), make(kind, Fields{{"name", arbor_text(n.name)}}, parent));
          } else if constexpr (std::is_same_v<T, ExprValueMeta>) {
            child_expr(n.base.get(), make(kind, Fields{{"key", arbor_text(n.key)}}, parent));
          } else if constexpr (std::is_same_v<T, ExprPeerReg>) {
            child_expr(n.base.get(), make(kind, Fields{{"ref", arbor_text(recall_ref_text(n.ref))}}, parent));
          } else if constexpr (std::is_same_v<T, ExprList>) {
            const NodeId id = make(kind, {}, parent);
            for (const Expr& item : n.items) child_expr(&item, id);
          } else if constexpr (std::is_same_v<T, ExprTable>) {
            const NodeId id = make(kind, {}, parent);
            // Cells of all rows go under the one table node, row by row, with no node in between:
            // two rows of three cells give six children. Of a named cell only the value is
            // reflected.
            for (const TableRow& row : n.rows) {
              if (const auto* cells = std::get_if<std::vector<Expr>>(&row.cells)) {
                for (const Expr& cell : *cells) child_expr(&cell, id);
              } else {
                for (const NamedExpr& cell : std::get<std::vector<NamedExpr>>(row.cells)) child_expr(&cell.value, id);
              }
            }
          } else if constexpr (std::is_same_v<T, ExprRecordList>) {
            const NodeId id = make(kind, {}, parent);
            // Flattened like the table: the field values of each record follow those of the record
            // before.
            for (const std::vector<NamedExpr>& record : n.records) {
              for (const NamedExpr& field : record) child_expr(&field.value, id);
            }
          } else if constexpr (std::is_same_v<T, ExprRange>) {
            const NodeId id = make(kind, {}, parent);
            // Missing parts leave no gap. With a start and a step but no end, the step is the
            // second child, so position alone does not identify a part.
            child_expr(n.start.get(), id);
            child_expr(n.end.get(), id);
            child_expr(n.step.get(), id);
          } else if constexpr (std::is_same_v<T, ExprIndex>) {
            child_expr(n.target.get(), make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, ExprParam>) {
            make(kind, Fields{{"name", arbor_text(n.name)}}, parent);
          } else if constexpr (std::is_same_v<T, ExprCapture>) {
            make(kind, Fields{{"group", arbor_count(n.group)}}, parent);
          } else if constexpr (std::is_same_v<T, ExprEdge> || std::is_same_v<T, ExprCapsae> ||
                               std::is_same_v<T, ExprEdges>) {
            projection_child(n.projection, make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, ExprPiped>) {
            const NodeId id = make(kind, {}, parent);
            // The input comes first and the stages follow in the order they are listed, directly
            // under this node and without a "pipeline" node.
            child_expr(n.input.get(), id);
            for (const Push& stage : n.stages) child(ReflectItem::push, &stage, id);
          } else if constexpr (std::is_same_v<T, ExprCond>) {
            const NodeId id = make(kind, {}, parent);
            // Order tells the parts apart: condition, then the two results. The condition is a
            // predicate and so needs its own tag.
            if (n.condition) child(ReflectItem::predicate, n.condition.get(), id);
            child_expr(n.then_expr.get(), id);
            child_expr(n.else_expr.get(), id);
          } else if constexpr (std::is_same_v<T, ExprCoalesce>) {
            const NodeId id = make(kind, {}, parent);
            child_expr(n.left.get(), id);
            child_expr(n.right.get(), id);
          } else if constexpr (std::is_same_v<T, ExprInterp>) {
            const NodeId id = make(kind, {}, parent);
            for (const InterpSegment& part : n.parts) child(ReflectItem::segment, &part, id);
          } else if constexpr (std::is_same_v<T, ExprMatch>) {
            const NodeId id = make(kind, {}, parent);
            child_expr(n.subject.get(), id);
            for (const MatchArm& arm : n.arms) child(ReflectItem::arm, &arm, id);
            // Queued after the arms, so it is the last child; since it has no "when" node around
            // it, it can be told from an arm.
            child_expr(n.fallback.get(), id);
          } else if constexpr (std::is_same_v<T, ExprContext>) {
            Fields properties;
            // Present only when a level was given; steps and projection then follow as children,
            // as they do for a branch.
            if (n.level) properties.push_back({"index", arbor_int(*n.level)});
            const NodeId id = make(kind, std::move(properties), parent);
            child_steps(n.steps, id);
            projection_child(n.projection, id);
          } else {
            // topic, captures, ordinal, seed, now
            make(kind, {}, parent);
          }
        },
        e.node);
  }

  // Reflects one part of an interpolated string. Literal text becomes a text literal and a plain
  // expression gets no wrapper. The strict form is wrapped with its optional message, and the last
  // form becomes "default", holding the expression first and its fallback second.
  void segment(const InterpSegment& s, NodeId parent) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, InterpLiteral>) {
            make("literal", Fields{{"value", arbor_text(n.text)}, {"type", arbor_text("text")}}, parent);
          } else if constexpr (std::is_same_v<T, InterpExpr>) {
            child_expr(&n.expr, parent);
          } else if constexpr (std::is_same_v<T, InterpStrict>) {
            Fields properties;
            if (n.message) properties.push_back({"message", arbor_text(*n.message)});
            child_expr(&n.expr, make("strict", std::move(properties), parent));
          } else {
            const NodeId id = make("default", {}, parent);
            child_expr(&n.expr, id);
            child_expr(&n.fallback, id);
          }
        },
        s.node);
  }

  // "lib:cmd" splits when both sides of the first colon hold text.
  static void command_name(std::string_view name, Fields& properties) {
    // Worked through: "a:b:c" has its first colon at 1 and gives lib "a" and name "b:c". With
    // ":cmd" the colon is at 0, and with "lib:" nothing follows it, so both stay whole as the
    // name.
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos && colon > 0 && colon + 1 < name.size()) {
      properties.push_back({"lib", arbor_text(name.substr(0, colon))});
      properties.push_back({"name", arbor_text(name.substr(colon + 1))});
    } else {
      properties.push_back({"name", arbor_text(name)});
    }
  }

  // Leaves the name property out when there is none, so an unnamed stage differs from one whose
  // name is empty text.
  static void optional_name(const std::optional<std::string>& name, Fields& properties) {
    if (name) properties.push_back({"name", arbor_text(*name)});
  }

  // Makes the stage's node under its kind word and queues what it holds. Flags are written only
  // when true. There is no catch-all branch at the end, so a new stage type needs its own branch
  // to get a node.
  void push(const Push& p, NodeId parent) {
    const std::string_view kind = kind_word(p.kind());
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          // Starts empty for each stage; a branch fills it before moving it into make, since
          // nothing can be added afterwards through this variable.
          Fields properties;
          if constexpr (std::is_same_v<T, CmdStage> || std::is_same_v<T, AggStage>) {
            command_name(n.name, properties);
            child_args(n.args, make(kind, std::move(properties), parent));
          } else if constexpr (std::is_same_v<T, PushStage>) {
            optional_name(n.name, properties);
            make(kind, std::move(properties), parent);
          } else if constexpr (std::is_same_v<T, SubcontextStage>) {
            optional_name(n.name, properties);
            const NodeId id = make(kind, std::move(properties), parent);
            if (n.query) child(ReflectItem::query, n.query.get(), id);
          } else if constexpr (std::is_same_v<T, ExprStage>) {
            child_expr(&n.expr, make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, ExprPushStage> || std::is_same_v<T, AggPushStage>) {
            optional_name(n.name, properties);
            child_expr(&n.expr, make(kind, std::move(properties), parent));
          } else if constexpr (std::is_same_v<T, AggRecordStage>) {
            if (n.enriched) properties.push_back({"enriched", Value::boolean(true)});
            child_args(n.args, make(kind, std::move(properties), parent));
          } else if constexpr (std::is_same_v<T, AggRecallStage> || std::is_same_v<T, RecallStage>) {
            make(kind, Fields{{"ref", arbor_text(recall_ref_text(n.ref))}}, parent);
          } else if constexpr (std::is_same_v<T, SelectStage>) {
            // Gives two levels: the stage's node, then the "predicate" node that step_filter
            // makes. A filter stage instead holds a predicate tree directly.
            child(ReflectItem::step_filter, &n.predicate, make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, FilterStage>) {
            child(ReflectItem::predicate, &n.predicate, make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, RecordWithStage>) {
            child_args(n.args, make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, RecordPushStage>) {
            optional_name(n.name, properties);
            if (n.enriched) properties.push_back({"enriched", Value::boolean(true)});
            child_args(n.args, make(kind, std::move(properties), parent));
          } else if constexpr (std::is_same_v<T, SpreadStage>) {
            if (n.outer) properties.push_back({"outer", Value::boolean(true)});
            make(kind, std::move(properties), parent);
          } else if constexpr (std::is_same_v<T, FieldsPushStage>) {
            make(kind, {}, parent);
          } else if constexpr (std::is_same_v<T, NavStage>) {
            child(ReflectItem::branch, &n.branch, make(kind, {}, parent));
          } else if constexpr (std::is_same_v<T, AppendStage>) {
            if (n.overwrite) properties.push_back({"overwrite", Value::boolean(true)});
            const NodeId id = make(kind, std::move(properties), parent);
            // The wrapped stage is itself a Push and goes back through the task stack, so stages
            // nested in stages need no recursion.
            if (n.stage) child(ReflectItem::push, n.stage.get(), id);
          } else if constexpr (std::is_same_v<T, AppendFieldsStage>) {
            if (n.overwrite) properties.push_back({"overwrite", Value::boolean(true)});
            const NodeId id = make(kind, std::move(properties), parent);
            // Only the values are reflected, as direct children in field order.
            for (const NamedExpr& field : n.fields) child_expr(&field.value, id);
          } else if constexpr (std::is_same_v<T, MapStage>) {
            const NodeId id = make(kind, {}, parent);
            if (n.stage) child(ReflectItem::push, n.stage.get(), id);
          } else if constexpr (std::is_same_v<T, RepeatStage>) {
            // min is written for each repeat and max only when set; the repeated stage is the
            // single child.
            properties.push_back({"min", arbor_int(n.min)});
            if (n.max) properties.push_back({"max", arbor_int(*n.max)});
            const NodeId id = make(kind, std::move(properties), parent);
            if (n.stage) child(ReflectItem::push, n.stage.get(), id);
          }
        },
        p.node);
  }

  // Reflects one command argument. An expression argument adds no wrapper, so its own node sits
  // directly under the command. What remains after the named types is the two-sided form, which
  // becomes "pairs" with left first.
  void arg(const CommandArg& a, NodeId parent) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, LiteralArg>) {
            make("literal", Fields{{"value", n.value}, {"type", arbor_text(literal_type_word(n.value))}}, parent);
          } else if constexpr (std::is_same_v<T, ExpressionArg>) {
            child_expr(&n.expr, parent);
          } else if constexpr (std::is_same_v<T, SpanArg>) {
            Fields properties{{"kind", arbor_text("range")}};
            if (n.from) properties.push_back({"from", arbor_int(*n.from)});
            if (n.to) properties.push_back({"to", arbor_int(*n.to)});
            make("span", std::move(properties), parent);
          } else if constexpr (std::is_same_v<T, OptionArg>) {
            // This option's value is a ready value and is kept as a property.
            make("option", Fields{{"name", arbor_text(n.name)}, {"value", n.value}}, parent);
          } else if constexpr (std::is_same_v<T, SegmentOptionArg>) {
            // Here the value is an expression, so it becomes a child of the option, and a missing
            // one leaves just the name.
            const NodeId id = make("option", Fields{{"name", arbor_text(n.name)}}, parent);
            if (n.value) child_expr(&*n.value, id);
          } else {
            const NodeId id = make("pairs", {}, parent);
            child_expr(&n.left, id);
            child_expr(&n.right, id);
          }
        },
        a.node);
  }

  QueryArbor& arbor_;
  // Last in, first out: the back is the next task. It is empty again whenever run returns.
  std::vector<ReflectTask> pending_;
};

// The public functions come through here, each call with a fresh stack. The pointer loses its type
// at this point, so the item given must match what node really points to.
void reflect_from(QueryArbor& arbor, ReflectItem item, const void* node, NodeId parent) {
  Reflector(arbor).run(ReflectTask{item, node, parent});
}

}  // namespace

NodeId reflect_query(QueryArbor& arbor, const Query& query, NodeId parent, bool correlation) {
  // Read before anything is added: the query's own node is the first one made, so the node count
  // at this moment becomes its id.
  const NodeId id = arbor.nodes.size();
  reflect_from(arbor, correlation ? ReflectItem::correlation : ReflectItem::query, &query, parent);
  return id;
}

void reflect_expr(QueryArbor& arbor, const Expr& expr, NodeId parent) { reflect_from(arbor, ReflectItem::expr, &expr, parent); }

void reflect_push(QueryArbor& arbor, const Push& stage, NodeId parent) {
  reflect_from(arbor, ReflectItem::push, &stage, parent);
}

// A predicate that is only an expression yields that expression's node under the parent, with no
// node for the predicate.
void reflect_predicate(QueryArbor& arbor, const Predicate& predicate, NodeId parent) {
  reflect_from(arbor, ReflectItem::predicate, &predicate, parent);
}

void reflect_step_predicate(QueryArbor& arbor, const StepFilter& predicate, NodeId parent) {
  reflect_from(arbor, ReflectItem::step_filter, &predicate, parent);
}

void reflect_projection(QueryArbor& arbor, const Projection& projection, NodeId parent) {
  reflect_from(arbor, ReflectItem::projection, &projection, parent);
}

// Finishes each argument and everything below it before the next, so ids keep argument order. An
// empty span adds nothing.
void reflect_args(QueryArbor& arbor, std::span<const CommandArg> args, NodeId parent) {
  for (const CommandArg& arg : args) reflect_from(arbor, ReflectItem::arg, &arg, parent);
}

void reflect_step(QueryArbor& arbor, const Step& step, NodeId parent) { reflect_from(arbor, ReflectItem::step, &step, parent); }

// Fills a new arbor with the query placed under node 0 and reflected as a plain query, without the
// correlation role.
QueryArbor query_arbor(const Query& query, std::string source) {
  QueryArbor arbor = new_query_arbor(std::move(source));
  reflect_query(arbor, query, 0);
  return arbor;
}

// Lexes, parses and reflects, stopping at the first stage that fails and handing its error on
// unchanged. Parsing gets an empty definition table. The arbor is given its own copy of the text,
// so the caller's view need not outlive the call.
std::expected<QueryArbor, QueryError> query_arbor_from_text(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  auto query = parse_query(lexed->tokens, lexed->spans, DefinitionTable{}, nullptr);
  if (!query) return std::unexpected(std::move(query.error()));
  return query_arbor(*query, std::string(text));
}

}  // namespace nilvo
