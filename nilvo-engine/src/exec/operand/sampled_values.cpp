/*
 * Pairs values with the nodes they were read from, for nested queries, operands and record fields.
 * The collecting evaluations open a ScratchHold, evaluate, then take what was noted, so the nodes
 * travel in the result and the caller decides where they go. A nested query runs in the caller's
 * scope, and its capsae are folded into one value. Record fields are built entry by entry on top
 * of the collecting evaluation, with pairwise entries expanded into several fields.
 */
#include "nilvo-engine/src/exec/operand/kinds.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- nested queries

namespace {

// The topic moved out; a capsa without one (a node) folds to Null.
Value take_topic(Capsa& capsa) { return capsa.topic ? std::move(*capsa.topic) : Value(); }

}  // namespace

SampledValue fold_query_result(EvalResult result) {
  std::vector<Capsa>& capsae = result.capsae;
  SampledValue out;
  // A query that ends in nodes folds to their count: three capsae give the integer 3, with their
  // three anchors noted as the nodes behind it.
  if (!result.value_result_flag) {
    const std::uint32_t ordinal = current_stage_ordinal();
    for (const Capsa& capsa : capsae) out.nodes.sample.note(NodeRef{capsa.anchor, ordinal});
    out.value = Value::integer(static_cast<std::int64_t>(capsae.size()));
    return out;
  }
  // No item gives Null without nodes, and a single item gives its own value, not a list of one.
  if (capsae.empty()) return out;
  if (capsae.size() == 1) {
    // Handed over whole: the sample and the parts list stay the item's own.
    out.value = take_topic(capsae.front());
    out.nodes = std::move(capsae.front().nodes);
    return out;
  }
  std::vector<Value> values;
  values.reserve(capsae.size());
  auto parts = std::make_shared<std::vector<NodePart>>();
  parts->reserve(capsae.size());
  for (std::size_t i = 0; i < capsae.size(); ++i) {
    Capsa& capsa = capsae[i];
    values.push_back(take_topic(capsa));
    // The sample has to be merged before the next statement moves the capsa's nodes away. Each
    // part is named by its zero-based position, so the second item's nodes stand under "1" while
    // the list as a whole keeps the merged sample.
    out.nodes.sample.merge(capsa.nodes.sample);
    parts->push_back(NodePart{std::to_string(i), std::move(capsa.nodes)});
  }
  out.value = list_value(std::move(values));
  out.nodes.parts = std::shared_ptr<const std::vector<NodePart>>(std::move(parts));
  return out;
}

SampledValue eval_subcontext(const Adapter& source, NodeId node, const Query& query, EvalEnv env) {
  // The caller's join state is shared when there is one; otherwise a state that lives for this
  // call alone serves the query.
  JoinState fresh;
  JoinState& state = env.join != nullptr ? *env.join : fresh;
  return fold_query_result(evaluate_query_in_scope(query, source, node, state, env.scope));
}

// ---------------------------------------------------------------- collecting evaluations

SampledValue eval_value_collecting(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  SampledValue result;
  // Must exist before the operand is evaluated, since it gathers the nodes noted from here until
  // take().
  ScratchHold collector;
  result.value = eval_operand_to_value(source, current, operand, env);
  result.nodes.sample = collector.take();
  return result;
}

// All values share the one sample gathered during the evaluation; it does not tell which node gave
// which value.
CollectedValues evaluate_operand_collecting(const Adapter& source, NodeId current, const Expr& operand,
                                            EvalEnv env) {
  CollectedValues result;
  ScratchHold collector;
  result.values = eval_operand(source, current, operand, env);
  result.nodes = collector.take();
  return result;
}

// ---------------------------------------------------------------- record fields

namespace {

bool has_field(const std::vector<RecordField>& fields, std::string_view name) noexcept {
  for (const RecordField& field : fields)
    if (field.name.size() == name.size() && field.name == name) return true;
  return false;
}

// Returns the failure message, or nullopt on success. Fields appended before a repeated name is
// met stay in `fields`, which the caller then discards by returning the error.
std::optional<std::string> expand_pairs(const PairsArg& pairs, const Adapter& source, NodeId current, EvalEnv env,
                                        std::vector<RecordField>& fields) {
  Value names;
  {
    // The names say which fields there are, not where the values came from.
    ScratchHold dropped;
    names = eval_operand_to_value(source, current, pairs.left, env);
  }
  // Both sides are evaluated before either shape is checked, so the right side runs even when the
  // left is not a list.
  SampledValue values = eval_value_collecting(source, current, pairs.right, env);
  if (names.tag() != ValueTag::List)
    return "the pairwise field takes a list of names on the left of '=', not " + describe_value_shape(names);
  if (values.value.tag() != ValueTag::List)
    return "the pairwise field takes a list of values on the right of '=', not " +
           describe_value_shape(values.value);
  const List& name_items = names.as_list();
  const List& value_items = values.value.as_list();
  if (name_items.size() != value_items.size()) {
    return "the pairwise field's names and values differ in number, " + std::to_string(name_items.size()) +
           " and " + std::to_string(value_items.size());
  }
  for (std::size_t i = 0; i < name_items.size(); ++i) {
    const Value& item = name_items[i];
    std::string name = item.tag() == ValueTag::Text ? item.as_text() : display_text(item);
    // The list being tested grows with each pair, so this catches a name repeated within the
    // pairs, as in a, b, a, as well as one given by an earlier entry.
    if (has_field(fields, name)) return "'" + name + "' is already a field of the record";
    // Each field carries the sample of the whole right side, because the nodes were gathered for
    // the list and not per element.
    fields.push_back(RecordField{std::move(name), SampledValue{value_items[i], NodeSet{values.nodes.sample, {}}}});
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<RecordField>, std::string> eval_record_fields(std::span<const CommandArg> entries,
                                                                       const Adapter& source, NodeId current,
                                                                       EvalEnv env) {
  // `env` is this function's own copy, so the caller's bound nodes are untouched.
  env.bound = {};
  std::vector<RecordField> fields;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CommandArg& entry = entries[i];
    if (const auto* literal = std::get_if<LiteralArg>(&entry.node)) {
      // A literal that is not a text cannot name a field, so it becomes the value of an unnamed
      // one, with no nodes.
      if (literal->value.tag() != ValueTag::Text) {
        fields.push_back(RecordField{std::string(), SampledValue{literal->value, {}}});
        continue;
      }
      // A text names the field the next entry gives, whatever that entry is.
      RecordField field{literal->value.as_text(), {}};
      // The increment consumes the next entry along with the name: "a", 1, "b" gives a=1, then
      // b=Null because nothing follows it. A following entry that is neither an expression nor a
      // literal is consumed too and leaves Null.
      if (i + 1 < entries.size()) {
        const CommandArg& next = entries[++i];
        if (const auto* expression = std::get_if<ExpressionArg>(&next.node)) {
          field.value = eval_value_collecting(source, current, expression->expr, env);
        } else if (const auto* value = std::get_if<LiteralArg>(&next.node)) {
          field.value.value = value->value;
        }
      }
      fields.push_back(std::move(field));
    } else if (const auto* expression = std::get_if<ExpressionArg>(&entry.node)) {
      // An expression that offers no name still gives a field, under the empty name.
      const std::optional<std::string_view> name = expression_field_name(expression->expr);
      fields.push_back(RecordField{name ? std::string(*name) : std::string(),
                                   eval_value_collecting(source, current, expression->expr, env)});
    } else if (const auto* pairs = std::get_if<PairsArg>(&entry.node)) {
      if (std::optional<std::string> failure = expand_pairs(*pairs, source, current, env, fields))
        return std::unexpected(std::move(*failure));
    }
    // Spans and options name no field.
  }
  return fields;
}

}  // namespace nilvo
