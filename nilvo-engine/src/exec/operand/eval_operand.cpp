#include "nilvo-engine/src/exec/operand/kinds.hpp"

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- operands by kind

namespace {

// Operands nest through paths, their conditions and anchors, parentheses and
// `outer` back into operands; a hand-built tree is bounded by nothing else.
class OperandDepth {
 public:
  OperandDepth() noexcept { ++depth(); }
  ~OperandDepth() { --depth(); }
  OperandDepth(const OperandDepth&) = delete;
  OperandDepth& operator=(const OperandDepth&) = delete;

  static std::size_t& depth() noexcept {
    thread_local std::size_t current = 0;
    return current;
  }
};

// A kind that fails yields one Null, so the enclosing evaluation goes on; the
// run then ends with the message recorded instead of a quietly wrong result.
std::vector<Value> failed(std::string message) {
  record_source_error(std::move(message));
  return {Value()};
}

// One value per node, in node order, each node noted as read.
std::vector<Value> node_values(const Adapter& source, std::span<const NodeId> nodes,
                               const std::optional<Projection>& projection) {
  std::vector<Value> values;
  values.reserve(nodes.size());
  for (NodeId node : nodes) {
    note_sample_node(node);
    values.push_back(projection ? eval_projection(source, node, *projection) : Value::boolean(true));
  }
  return values;
}

// A path of no anchor and no step ("::price") ends where it starts, unless a
// stage's capsae are its starts: read there without the walk, which would
// give that one node after copying the scope and pushing the topic.
bool is_bare_path(const Branch& branch, EvalEnv env) {
  return branch.steps.empty() && branch.anchor.kind == AnchorKind::None &&
         (env.scope == nullptr || env.scope->stage_members == nullptr || env.scope->stage_members->empty());
}

std::vector<Value> eval_path(const Adapter& source, NodeId current, const ExprPath& path, EvalEnv env) {
  const Branch& branch = path.branch;
  if (is_bare_path(branch, env) && read_fast_paths()) {
    note_sample_node(current);
    return {bare_path_value(source, current, branch)};
  }
  const std::vector<NodeId> nodes = walk_operand_path(source, current, branch.steps, branch.anchor, env);
  return node_values(source, nodes, branch.projection);
}

std::vector<Value> eval_context(const Adapter& source, NodeId current, const ExprContext& context, EvalEnv env) {
  const ContextOperandNodes reached = context_operand_nodes(source, current, context, env);
  if (reached.unset_entry) return {Value()};
  return node_values(source, reached.nodes, context.projection);
}

std::vector<Value> eval_parens(const Adapter& source, NodeId current, const ExprParens& parens, EvalEnv env) {
  // The nodes the condition reads say nothing of where the Boolean came from.
  const ScratchHold scratch;
  return {Value::boolean(parens.condition && eval_predicate(source, current, *parens.condition, env))};
}

std::vector<Value> eval_topic(EvalEnv env) {
  const OperandScope* scope = env.scope;
  if (scope != nullptr && scope->topic_sample != nullptr) merge_node_sample(*scope->topic_sample);
  if (scope != nullptr && scope->topic != nullptr) return {*scope->topic};
  // Else the topic of the innermost path walk under way, if any.
  std::optional<Value> walked = current_topic();
  return {walked ? std::move(*walked) : Value()};
}

std::vector<Value> eval_outer(const Adapter& source, NodeId current, const ExprOuter& outer, EvalEnv env) {
  if (env.scope == nullptr || env.scope->outer == nullptr) return {Value()};
  const OperandScope* scope = env.scope->outer;
  if (scope->is_capsa_scope) current = scope->node;
  if (!outer.operand) return {Value()};
  return eval_operand(source, current, *outer.operand, EvalEnv{env.join, env.bound, scope});
}

std::vector<Value> eval_ordinal(EvalEnv env) {
  if (env.scope == nullptr || !env.scope->ordinal) return {Value()};
  return {Value::integer(*env.scope->ordinal)};
}

// "@*": one List over the capsae of the snapshot the stage took; one Null
// when the operand stands outside a stage that took one.
std::vector<Value> eval_capsae(const Adapter& source, const ExprCapsae& capsae, EvalEnv env) {
  if (env.scope == nullptr || env.scope->peers == nullptr) return {Value()};
  return {list_value(capsae_values(source, env.scope->peers->capsae, capsae.projection))};
}

// "@-": one List over the edges the capsa's node was reached by.
std::vector<Value> eval_edges(const Adapter& source, const ExprEdges& edges, EvalEnv env) {
  if (env.scope == nullptr) return {list_value({})};
  return {list_value(edge_values(source, env.scope->edges, edges.projection))};
}

// The named groups of the last match as one Record.
std::vector<Value> eval_captures(EvalEnv env) {
  if (env.scope == nullptr) return {Value::record({})};
  return {Value::record(capture_record_fields(env.scope->named_captures))};
}

// "$.", "$.N", "$.name", "@.", "%.", "%%.": the scope's registers, the
// recalled nodes noted as read.
std::vector<Value> eval_recall(const ExprRecall& recall, EvalEnv env) {
  if (env.scope == nullptr) return {Value()};
  const std::span<const Register> registers = env.scope->registers;
  merge_node_sample(recall_register_sample(registers, recall.ref));
  return {recall_register_value(registers, recall.ref)};
}

// "@(…)": every item's values, concatenated, as one List.
std::vector<Value> eval_list(const Adapter& source, NodeId current, const ExprList& list, EvalEnv env) {
  return {list_value(splice_operand_values(source, current, list.items, env))};
}

}  // namespace

Value bare_path_value(const Adapter& source, NodeId current, const Branch& branch) {
  return branch.projection ? eval_projection(source, current, *branch.projection) : Value::boolean(true);
}

const Branch* bare_node_branch(const Expr& operand) {
  if (operand.kind() != ExprKind::Path || !read_fast_paths()) return nullptr;
  const Branch& branch = std::get<ExprPath>(operand.node).branch;
  return branch.steps.empty() && branch.anchor.kind == AnchorKind::None ? &branch : nullptr;
}

std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  if (OperandDepth::depth() >= operand_depth_limit) {
    return failed("operands nest more than " + std::to_string(operand_depth_limit) + " levels deep");
  }
  const OperandDepth depth;
  switch (operand.kind()) {
    case ExprKind::Pattern:
      // Read by the pattern comparison itself, never as values.
      return {};
    case ExprKind::Path:
      return eval_path(source, current, std::get<ExprPath>(operand.node), env);
    case ExprKind::Literal:
      return {std::get<ExprLiteral>(operand.node).value};
    case ExprKind::Parens:
      return eval_parens(source, current, std::get<ExprParens>(operand.node), env);
    case ExprKind::Topic:
    case ExprKind::Seed:
      return eval_topic(env);
    case ExprKind::Outer:
      return eval_outer(source, current, std::get<ExprOuter>(operand.node), env);
    case ExprKind::Context:
      return eval_context(source, current, std::get<ExprContext>(operand.node), env);
    case ExprKind::Ordinal:
      return eval_ordinal(env);
    case ExprKind::List:
      return eval_list(source, current, std::get<ExprList>(operand.node), env);
    case ExprKind::Capsae:
      return eval_capsae(source, std::get<ExprCapsae>(operand.node), env);
    case ExprKind::Edges:
      return eval_edges(source, std::get<ExprEdges>(operand.node), env);
    case ExprKind::Captures:
      return eval_captures(env);
    case ExprKind::Recall:
      return eval_recall(std::get<ExprRecall>(operand.node), env);
    case ExprKind::Piped:
      return eval_piped(source, current, std::get<ExprPiped>(operand.node), env);
    case ExprKind::Now:
      // The run's fixed instant, so every capsa of a run reads the same time.
      return {invocation_instant_value()};
    case ExprKind::Arith:
      return eval_arith_operand(source, current, std::get<ExprArith>(operand.node), env);
    case ExprKind::Neg:
      return eval_neg_operand(source, current, std::get<ExprNeg>(operand.node), env);
    case ExprKind::Field:
      return eval_field_operand(source, current, std::get<ExprField>(operand.node), env);
    case ExprKind::ValueMeta:
      return eval_value_meta_operand(source, current, std::get<ExprValueMeta>(operand.node), env);
    case ExprKind::PeerReg:
      return eval_peer_register_operand(source, current, std::get<ExprPeerReg>(operand.node), env);
    case ExprKind::Table:
      return eval_table_operand(source, current, std::get<ExprTable>(operand.node), env);
    case ExprKind::RecordList:
      return eval_record_list_operand(source, current, std::get<ExprRecordList>(operand.node), env);
    case ExprKind::Range:
      return eval_range(source, current, std::get<ExprRange>(operand.node), env);
    case ExprKind::Index:
      return eval_index_operand(source, current, std::get<ExprIndex>(operand.node), env);
    case ExprKind::Param:
      // A definition's parameter has no value of its own at evaluation time.
      return {Value()};
    case ExprKind::Capture:
      return eval_capture_operand(std::get<ExprCapture>(operand.node), env);
    case ExprKind::Edge:
      return eval_edge_operand(source, std::get<ExprEdge>(operand.node), env);
    case ExprKind::Cond:
      return eval_cond_operand(source, current, std::get<ExprCond>(operand.node), env);
    case ExprKind::Coalesce:
      return eval_coalesce_operand(source, current, std::get<ExprCoalesce>(operand.node), env);
    case ExprKind::Match:
      return eval_match_operand(source, current, std::get<ExprMatch>(operand.node), env);
    case ExprKind::Interp:
      return eval_interp_operand(source, current, std::get<ExprInterp>(operand.node), env);
  }
  // Every kind returns above; -Wswitch names a kind added without a case.
  return {};
}

bool is_direct_operand(const Expr& operand, EvalEnv env) {
  if (OperandDepth::depth() >= operand_depth_limit) return false;
  if (operand.kind() == ExprKind::Literal) return true;
  const auto* path = std::get_if<ExprPath>(&operand.node);
  return path != nullptr && is_bare_path(path->branch, env);
}

std::span<const Value> direct_operand_values(const Adapter& source, NodeId current, const Expr& operand,
                                             EvalEnv env, DirectRead read, Value& single,
                                             std::vector<Value>& several) {
  if (read != DirectRead::general && is_direct_operand(operand, env)) {
    if (const auto* literal = std::get_if<ExprLiteral>(&operand.node)) return {&literal->value, 1};
    if (read == DirectRead::noted) note_sample_node(current);
    single = bare_path_value(source, current, std::get<ExprPath>(operand.node).branch);
    return {&single, 1};
  }
  several = eval_operand(source, current, operand, env);
  return several;
}

Value fold_operand_values(std::vector<Value> values) {
  if (values.empty()) return Value();
  if (values.size() == 1) return std::move(values.front());
  return list_value(std::move(values));
}

Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  return fold_operand_values(eval_operand(source, current, operand, env));
}

Value eval_operand_value_in_context(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  env.bound = {};
  const bool gathered = env.scope != nullptr && env.scope->stage_members != nullptr && !env.scope->stage_members->empty();
  return gathered ? eval_operand_to_value(source, current, operand, env)
                  : eval_operand_first(source, current, operand, env);
}

Value eval_operand_first(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  // A literal or a bare path ("::price", a sort key or a measure's operand per
  // member) read in place, noted as its evaluation notes it, with no list made.
  if (read_fast_paths() && is_direct_operand(operand, env)) {
    Value single;
    std::vector<Value> several;
    const std::span<const Value> read =
        direct_operand_values(source, current, operand, env, DirectRead::noted, single, several);
    if (read.empty()) return Value();
    return read.data() == &single ? std::move(single) : read.front();
  }
  std::vector<Value> values = eval_operand(source, current, operand, env);
  if (values.empty()) return Value();
  return std::move(values.front());
}

// ---------------------------------------------------------------- nodes

std::vector<NodeId> walk_operand_path(const Adapter& source, NodeId current, std::span<const Step> steps,
                                      const Anchor& anchor, EvalEnv env) {
  std::vector<NodeId> nodes;
  {
    const FrameTopicHold topic(env.scope != nullptr ? env.scope->topic : nullptr);
    path_operand_nodes(source, anchor, current, env, steps, nodes);
  }
  return distinct_nodes(std::move(nodes));
}

ContextOperandNodes context_operand_nodes(const Adapter& source, NodeId current, const ExprContext& context,
                                          EvalEnv env) {
  const std::span<const BoundNode> bound =
      env.bound.empty() && env.scope != nullptr ? env.scope->bound_nodes : env.bound;
  ContextOperandNodes out;
  NodeId start = current;
  if (context.level) {
    // Compared as signed first: a negative position lies before the list, and
    // must not wrap into a huge index.
    if (*context.level < 0) return out;
    const std::uint64_t level = static_cast<std::uint64_t>(*context.level);
    const std::uint64_t index = level == 0 ? 0 : level - 1;
    if (index >= bound.size()) return out;
    if (!bound[index].present) {
      out.unset_entry = true;
      return out;
    }
    start = bound[index].node;
  }
  if (context.steps.empty()) {
    out.nodes.push_back(start);
    return out;
  }
  const OperandScope* scope = env.scope;
  const OperandScope* walk_scope = scope == nullptr ? nullptr : scope->is_capsa_scope ? scope : scope->outer;
  const EvalEnv walk_env{env.join, bound, walk_scope};
  out.nodes = walk_step_to_nodes(context.steps, source, start, walk_env,
                                 scope != nullptr ? scope->marks : std::span<const Mark>{},
                                 scope != nullptr ? scope->registers : std::span<const Register>{});
  return out;
}

std::vector<NodeId> eval_operand_nodes(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  // An `outer` chain is followed in a loop: a hand-built tree may nest it
  // deeper than any recursion should go.
  const Expr* expr = &operand;
  while (expr->kind() == ExprKind::Outer) {
    const auto& outer = std::get<ExprOuter>(expr->node);
    if (env.scope == nullptr || env.scope->outer == nullptr || !outer.operand) return {};
    const OperandScope* scope = env.scope->outer;
    if (scope->is_capsa_scope) current = scope->node;
    env.scope = scope;
    expr = outer.operand.get();
  }
  switch (expr->kind()) {
    case ExprKind::Path: {
      const Branch& branch = std::get<ExprPath>(expr->node).branch;
      return walk_operand_path(source, current, branch.steps, branch.anchor, env);
    }
    case ExprKind::Context:
      return context_operand_nodes(source, current, std::get<ExprContext>(expr->node), env).nodes;
    default:
      return {};
  }
}

std::vector<CommandArg> evaluate_operand_arguments(std::span<const CommandArg> arguments, const Adapter& source,
                                                   NodeId current, EvalEnv env) {
  const EvalEnv unbound{env.join, {}, env.scope};
  std::vector<CommandArg> out;
  out.reserve(arguments.size());
  for (const CommandArg& argument : arguments) {
    if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) {
      out.push_back(CommandArg{LiteralArg{eval_operand_first(source, current, expression->expr, unbound)}});
    } else {
      out.push_back(argument.clone());
    }
  }
  return out;
}

// ---------------------------------------------------------------- streams

std::vector<Value> capsae_values(const Adapter& source, std::span<const Capsa> capsae,
                                 const std::optional<Projection>& projection) {
  std::vector<Value> values;
  values.reserve(capsae.size());
  for (const Capsa& capsa : capsae) {
    // Noted before the read, so provenance needs no second pass.
    if (projection) {
      note_sample_node(capsa.anchor);
      values.push_back(eval_projection(source, capsa.anchor, *projection));
      continue;
    }
    if (capsa.topic) {
      merge_node_sample(capsa.nodes.sample);
    } else {
      note_sample_node(capsa.anchor);
    }
    values.push_back(capsa_value(capsa, source));
  }
  return values;
}

Value edge_value(const Adapter& source, const PathEdge& edge, const std::optional<Projection>& projection) {
  if (!projection || (projection->kind == ProjectionKind::Property && !projection->key)) {
    return Value::text(edge.label);
  }
  if (projection->kind != ProjectionKind::Property) return Value();
  std::optional<Value> property = source.link_property(edge.from, edge.label, edge.to, *projection->key);
  return property ? std::move(*property) : Value();
}

std::vector<Value> edge_values(const Adapter& source, std::span<const PathEdge> edges,
                               const std::optional<Projection>& projection) {
  std::vector<Value> values;
  values.reserve(edges.size());
  for (const PathEdge& edge : edges) values.push_back(edge_value(source, edge, projection));
  return values;
}

Fields capture_record_fields(std::span<const std::pair<std::string, std::string>> named_captures) {
  Fields fields;
  fields.reserve(named_captures.size());
  for (const auto& [name, text] : named_captures) fields.push_back(Field{name, Value::text(text)});
  return fields;
}

List splice_operand_values(const Adapter& source, NodeId current, std::span<const Expr> items, EvalEnv env) {
  List values;
  for (const Expr& item : items) {
    std::vector<Value> yielded = eval_operand(source, current, item, env);
    for (Value& value : yielded) values.push_back(std::move(value));
  }
  return values;
}

std::vector<Value> eval_each_to_value(const Adapter& source, NodeId current, std::span<const Expr> cells,
                                     EvalEnv env) {
  std::vector<Value> values;
  values.reserve(cells.size());
  for (const Expr& cell : cells) values.push_back(eval_operand_to_value(source, current, cell, env));
  return values;
}

std::vector<Value> eval_each_to_value(const Adapter& source, NodeId current, std::span<const NamedExpr> cells,
                                     EvalEnv env) {
  std::vector<Value> values;
  values.reserve(cells.size());
  for (const NamedExpr& cell : cells) values.push_back(eval_operand_to_value(source, current, cell.value, env));
  return values;
}

List record_list_rows(std::vector<Fields> rows, std::span<const std::string> columns) {
  List records;
  records.reserve(rows.size());
  for (Fields& row : rows) {
    records.push_back(Value::record(align_record_to_header(columns, row)));
    Fields().swap(row);
  }
  return records;
}

// ---------------------------------------------------------------- rows

std::expected<std::vector<std::string>, std::string> collect_row_column_names(std::uint64_t row_number,
                                                                              std::span<const NamedExpr> items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].name) {
      return std::unexpected("row " + std::to_string(row_number) + ": item " + std::to_string(i + 1) +
                             " has no name while the others name their columns");
    }
    names.push_back(*items[i].name);
  }
  return names;
}

Fields align_record_to_header(std::span<const std::string> header, const Fields& record) {
  Fields aligned;
  aligned.reserve(header.size());
  for (const std::string& name : header) {
    Value value;
    for (const Field& field : record) {
      if (field.name == name) {
        value = field.value;
        break;
      }
    }
    aligned.push_back(Field{name, std::move(value)});
  }
  return aligned;
}

}  // namespace nilvo
