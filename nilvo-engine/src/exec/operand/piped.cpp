/*
 * Evaluates a piped operand: the head becomes a context of capsae, each stage turns that context
 * into the next through dispatch_command, and the last context is reduced to plain values. The
 * head's kind decides where the context starts: walked nodes, the capsae of the enclosing stage,
 * evaluated values or a single seed capsa. Capsae built here carry the bindings of the operand's
 * scope. Node sets travel with the capsae through the stages, and their samples reach the
 * surrounding collector only at the end.
 */
#include "nilvo-engine/src/exec/operand/kinds.hpp"

#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// "$_" and the seed over the stage's capsae: a value capsa gives its value
// and node set, a node capsa its node's name with that node alone; each new
// capsa stands where its origin stood.
std::vector<Capsa> capsae_of_stage_capsae(const Adapter& source, const OperandScope& scope,
                                          const CapsaBindings& bindings) {
  const MemberList& members = *scope.stage_members;
  std::vector<Capsa> context;
  context.reserve(members.size());
  const std::uint32_t ordinal = current_stage_ordinal();
  if (const std::span<const NodeId> nodes = members.nodes(); !nodes.empty()) {
    // Members held as nodes read as the capsae they stand for would.
    const std::span<const Value> topics = members.topics();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Topics, when there are any, run parallel to the nodes and share their index. A member with
      // a topic has its node recorded under the ordinal of the members' own command, a bare node
      // under that of the current stage.
      if (!topics.empty()) {
        context.push_back(capsa_of_bindings(bindings, nodes[i], topics[i], node_set_of_node(nodes[i], members.command())));
      } else {
        context.push_back(
            capsa_of_bindings(bindings, nodes[i], node_label_value(source, nodes[i]), node_set_of_node(nodes[i], ordinal)));
      }
    }
    return context;
  }
  for (const Capsa& origin : members.capsae()) {
    if (origin.topic) {
      context.push_back(capsa_of_bindings(bindings, origin.anchor, *origin.topic, origin.nodes));
    } else {
      context.push_back(
          capsa_of_bindings(bindings, origin.anchor, capsa_value(origin, source), node_set_of_node(origin.anchor, ordinal)));
    }
  }
  return context;
}

// An empty member list counts as none, so a topic head is then evaluated as an ordinary operand
// and a seed falls back to seed_capsa.
bool has_stage_capsae(const OperandScope* scope) {
  return scope != nullptr && scope->stage_members != nullptr && !scope->stage_members->empty();
}

// The head's values evaluated in a collector of their own, whose sample every
// capsa carries.
std::vector<Capsa> capsae_of_head_values(const Adapter& source, NodeId current, const Expr& head, EvalEnv env,
                                         const CapsaBindings& bindings) {
  // The head's nodes go into the capsae instead of straight to the surrounding collector, so what
  // the stages do to the capsae also decides which of these nodes are merged at the end.
  CollectedValues head_values = evaluate_operand_collecting(source, current, head, env);
  return capsae_of_values(std::move(head_values.values), bindings, current,
                          node_set_of_sample(std::move(head_values.nodes)));
}

// No head: the scope's topic (else the innermost walk's), with the scope's
// node set; with neither, the current node itself.
Capsa seed_capsa(NodeId current, EvalEnv env, const CapsaBindings& bindings) {
  const OperandScope* scope = env.scope;
  std::optional<Value> topic;
  if (scope != nullptr && scope->topic != nullptr) {
    topic = *scope->topic;
  } else {
    topic = current_topic();
  }
  NodeSet nodes;
  // The nodes are chosen apart from the topic: a scope with a topic but no sample still gets the
  // current node, and the parts are taken only along with a sample.
  if (scope != nullptr && scope->topic_sample != nullptr) {
    nodes.sample = *scope->topic_sample;
    if (scope->topic_parts != nullptr) nodes.parts = *scope->topic_parts;
  } else {
    nodes = node_set_of_node(current, current_stage_ordinal());
  }
  return capsa_of_bindings(bindings, current, std::move(topic), std::move(nodes));
}

std::vector<Capsa> head_context(const Adapter& source, NodeId current, const Expr* head, EvalEnv env,
                                const CapsaBindings& bindings) {
  // A missing head is read as a seed, so the branches that dereference `head` are not reached with
  // a null pointer.
  const ExprKind kind = head == nullptr ? ExprKind::Seed : head->kind();
  switch (kind) {
    case ExprKind::Path: {
      const Branch& branch = std::get<ExprPath>(head->node).branch;
      const std::vector<NodeId> nodes = walk_operand_path(source, current, branch.steps, branch.anchor, env);
      return capsae_of_nodes(nodes, bindings, source, branch.projection);
    }
    case ExprKind::Topic:
      if (has_stage_capsae(env.scope)) return capsae_of_stage_capsae(source, *env.scope, bindings);
      return capsae_of_head_values(source, current, *head, env, bindings);
    case ExprKind::Seed: {
      if (has_stage_capsae(env.scope)) return capsae_of_stage_capsae(source, *env.scope, bindings);
      std::vector<Capsa> context;
      context.push_back(seed_capsa(current, env, bindings));
      return context;
    }
    default:
      return capsae_of_head_values(source, current, *head, env, bindings);
  }
}

bool is_default_stage(const Push& stage) {
  return stage.kind() == PushKind::Cmd && stage.call()->name == "default";
}

// A per-topic built-in's expression arguments read the operand's own scope,
// once, not each capsa's: the stage runs as a copy holding their values.
std::optional<Push> stage_with_scope_arguments(const Push& stage, const Adapter& source, NodeId current,
                                               EvalEnv env) {
  if (stage.kind() != PushKind::Cmd) return std::nullopt;
  const Call& call = *stage.call();
  // These two keep their expressions as written. eval_record_fields takes a field's name from its
  // expression and reads a literal text as the name of the next field, so values put in place of
  // expressions would change the fields.
  if (call.name == "record" || call.name == "rec") return std::nullopt;
  if (builtin_per_topic_flag(call.name) == 0 || !call.has_expression_argument()) return std::nullopt;
  CmdStage copy;
  copy.name = call.name;
  copy.args = evaluate_operand_arguments(call.args, source, current, env);
  return Push{PushNode{std::move(copy)}};
}

// An empty context counts as holding values, so capsae that a stage then makes without a topic are
// given Null as well.
bool all_hold_values(const std::vector<Capsa>& context) {
  for (const Capsa& capsa : context)
    if (!capsa.topic) return false;
  return true;
}

}  // namespace

std::vector<Value> eval_piped(const Adapter& source, NodeId current, const ExprPiped& piped, EvalEnv env) {
  const CapsaBindings bindings = bindings_of_scope(env.scope, env.bound);
  std::vector<Capsa> context = head_context(source, current, piped.input.get(), env, bindings);

  StageEnv stage_env;
  stage_env.source = &source;
  stage_env.join = env.join;
  stage_env.outer = env.scope;
  for (const Push& stage : piped.stages) {
    // An empty context gets one Null capsa so that the default stage has an element to work on.
    // Its empty node set adds nothing to the merged sample.
    if (context.empty() && is_default_stage(stage)) {
      context.push_back(capsa_of_bindings(bindings, current, Value(), NodeSet{}));
    }
    const PushKind kind = stage.kind();
    // With one capsa holding the List [3, 5], an aggregate or select sees two elements, 3 and 5.
    // Two capsae that each hold a List stay two elements, and other kinds of stage receive a
    // single List whole.
    if ((kind == PushKind::Agg || kind == PushKind::Select) && context.size() == 1 && context.front().topic &&
        context.front().topic->is(ValueTag::List)) {
      // A single List spreads into its elements, each with the nodes of the
      // part its position names.
      Capsa list = std::move(context.front());
      // The tag was tested in the condition above, so the result is dereferenced without another
      // check.
      std::optional<List> elements = value_into_list(std::move(*list.topic));
      context = capsae_of_part_positions(std::move(*elements), bindings, list.anchor, list.nodes, 0);
    }
    const std::optional<Push> copy = stage_with_scope_arguments(stage, source, current, env);
    // Asked before the dispatch, because the context is moved into the stage.
    const bool values_only = all_hold_values(context);
    context = dispatch_command(copy ? *copy : stage, std::move(context), stage_env);
    // A context of values stays one. Without this, a capsa that comes back without a topic would
    // be read as its anchor's name instead of Null.
    if (values_only) {
      for (Capsa& capsa : context)
        if (!capsa.topic) capsa.topic = Value();
    }
  }

  // The samples are merged before capsa_values consumes the context. This loop adds the nodes of
  // the capsae left after the last stage, not those of capsae dropped on the way.
  for (const Capsa& capsa : context) merge_node_sample(capsa.nodes.sample);
  return capsa_values(std::move(context));
}

}  // namespace nilvo
