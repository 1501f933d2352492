#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- topic stages

namespace {

// A register filed by a push: its nodes share the part list of the capsa's new nodes.
Register pushed_register(const Capsa& capsa, const std::optional<std::string>& name, const NodeSet& nodes,
                         const Value& value) {
  return Register{nodes, name, value, capsa.anchor, current_stage_ordinal()};
}

// While it lives, what the frame recorded (its first error and its notices)
// is set aside, and whatever is recorded meanwhile is dropped when it ends.
// The capture pass evaluates both sides of every "or" and "and", also a side
// the condition skipped; only the condition's own evaluation may decide what
// the run reports.
class RecordsSetAside {
 public:
  RecordsSetAside()
      : error_(std::exchange(current_frame().source_error, std::nullopt)),
        notices_(std::exchange(current_frame().notices, {})) {}
  RecordsSetAside(const RecordsSetAside&) = delete;
  RecordsSetAside& operator=(const RecordsSetAside&) = delete;
  ~RecordsSetAside() {
    RunFrame& frame = current_frame();
    frame.source_error = std::move(error_);
    frame.notices = std::move(notices_);
  }

 private:
  std::optional<std::string> error_;
  std::set<std::string, std::less<>> notices_;
};

// The capture pass over a kept capsa; nothing it records reaches the run.
std::optional<RegexCaptures> quiet_captures(const Adapter& source, NodeId node, const Predicate& condition,
                                            const EvalEnv& eval) {
  const RecordsSetAside aside;
  return predicate_captures(source, node, condition, eval);
}

}  // namespace

Context filter_stage(Context context, const FilterStage& stage, const StageEnv& env) {
  const Predicate& condition = stage.predicate;
  const Predicate* const conditions[] = {&condition};
  std::vector<BoundNode> assignment;
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    // The capsa's bound nodes decide how the condition is tried, not its topic.
    bool holds = false;
    if (!capsa.bound.empty()) {
      holds = eval_predicate(*env.source, capsa.anchor, condition, eval);
    } else {
      EvalEnv unbound = eval;
      unbound.bound = {};
      assignment.clear();
      holds = filter_step_candidates(*env.source, capsa.anchor, std::span<const Predicate* const>(conditions),
                                     unbound, assignment);
    }
    if (!holds) return false;
    if (std::optional<RegexCaptures> groups = quiet_captures(*env.source, capsa.anchor, condition, eval)) {
      capsa.captures = std::move(groups->numbered);
      capsa.named_captures = std::move(groups->named);
    }
    return true;
  });
  return context;
}

Context expression_push_stage(Context context, const ExprPushStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    SampledValue result = eval_value_collecting(*env.source, capsa.anchor, stage.expr, eval);
    // Only what the expression touched: the earlier nodes are replaced, not merged.
    capsa.registers.push_back(pushed_register(capsa, stage.name, result.nodes, result.value));
    capsa.nodes = std::move(result.nodes);
    capsa.topic = std::move(result.value);
    return true;
  });
  return context;
}

Context subcontext_stage(Context context, const SubcontextStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    SampledValue result;
    if (stage.query) result = eval_subcontext(*env.source, capsa.anchor, *stage.query, eval);
    capsa.registers.push_back(pushed_register(capsa, stage.name, result.nodes, result.value));
    capsa.nodes = std::move(result.nodes);
    capsa.topic = std::move(result.value);
    return true;
  });
  return context;
}

namespace {

// The append's value becomes the topic; a refusal is recorded and the topic is Null.
void take_appended(Capsa& capsa, AppendResult appended) {
  if (appended) {
    capsa.topic = std::move(*appended);
    return;
  }
  record_source_error("+|: " + appended.error());
  capsa.topic = Value();
}

}  // namespace

Context list_append_stage(Context context, const AppendFieldsStage& stage, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::vector<AppendItem> items;
    items.reserve(stage.fields.size());
    for (const NamedExpr& field : stage.fields) {
      items.push_back(AppendItem{field.name, eval_operand_to_value(*env.source, capsa.anchor, field.value, eval)});
    }
    // Taken out only now: the items read the topic through the scope.
    Value left = capsa.topic ? std::move(*capsa.topic) : Value();
    capsa.topic.reset();
    take_appended(capsa, table_append(std::move(left), std::move(items), stage.overwrite));
    return true;
  });
  return context;
}

Context append_stage(Context context, const AppendStage& stage, const StageEnv& env) {
  for (Capsa& capsa : context) {
    Value left = capsa.topic ? std::move(*capsa.topic) : Value();
    capsa.topic.reset();
    std::vector<Value> values;
    {
      // The inner capsa is this one without its members, the left side its topic.
      MemberList members = std::move(capsa.piped);
      capsa.piped.clear();
      Context inner;
      inner.push_back(capsa);
      inner.front().topic = left;
      capsa.piped = std::move(members);
      values = result_topics(dispatch_command(*stage.stage, std::move(inner), env));
    }
    // The inner copies are gone: a list or table held once grows in place.
    take_appended(capsa, append_shape_rules(std::move(left), std::move(values), stage.overwrite));
  }
  return context;
}

// ---------------------------------------------------------------- expression streams

namespace {

CollectedValues evaluate_for(const Capsa& capsa, std::int64_t ordinal, const Expr& expr, const StageEnv& env) {
  OperandScope scope = capsa_scope(capsa, ordinal, env);
  // A group's expression sees its members: relative paths start at them.
  if (!capsa.piped.empty()) scope.stage_members = &capsa.piped;
  return evaluate_operand_collecting(*env.source, capsa.anchor, expr, capsa_eval_env(capsa, scope, env));
}

}  // namespace

Context expr_stage_stream(Context context, const Expr& expr, const StageEnv& env) {
  // A separate output: no scope ever views a capsa that has moved.
  Context out;
  out.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    Capsa& capsa = context[i];
    CollectedValues result = evaluate_for(capsa, static_cast<std::int64_t>(i) + 1, expr, env);
    if (capsa.piped.empty() && result.values.size() > 1) {
      Context copies = copies_per_value(std::move(result.values), capsa, result.nodes);
      out.insert(out.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
      continue;
    }
    // One capsa out, moved: a group folds all its values, any other capsa has
    // at most one by now.
    capsa.topic = fold_operand_values(std::move(result.values));
    capsa.nodes = node_set_of_sample(result.nodes);
    out.push_back(std::move(capsa));
  }
  return out;
}

Context ungroup_stream(Context context) {
  std::size_t total = 0;
  for (const Capsa& capsa : context) total += capsa.piped.empty() ? 1 : capsa.piped.size();
  Context out;
  out.reserve(total);
  for (Capsa& capsa : context) {
    if (capsa.piped.empty()) {
      out.push_back(std::move(capsa));
      continue;
    }
    // Members held as nodes are made one by one straight into the output,
    // with no list of capsae between.
    const std::vector<Register> inherited = std::move(capsa.registers);
    MemberList members = std::move(capsa.piped);
    capsa = Capsa();
    members.drain([&](Capsa member) {
      member.registers.reserve(member.registers.size() + inherited.size());
      member.registers.insert(member.registers.end(), inherited.begin(), inherited.end());
      out.push_back(std::move(member));
    });
  }
  return out;
}

// ---------------------------------------------------------------- spawned capsae

namespace {

// The input's lists a spawned capsa copies, moved out; the input is left
// empty so its topic, nodes and members go now, not with the context.
Capsa spawn_model(Capsa& input) {
  Capsa model;
  model.registers = std::move(input.registers);
  model.captures = std::move(input.captures);
  model.named_captures = std::move(input.named_captures);
  model.marks = std::move(input.marks);
  model.bound = std::move(input.bound);
  model.edges = std::move(input.edges);
  model.anchor = input.anchor;
  input = Capsa();
  return model;
}

// The copies of `model` with their topics; the last takes the model itself.
void spawn_from_model(Capsa model, std::vector<Value>& values, std::vector<NodeSet>* heads, std::size_t count,
                      Context& out) {
  if (count == 0) return;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    out.push_back(model);
    if (heads != nullptr) out.back().nodes = std::move((*heads)[i]);
    out.back().topic = std::move(values[i]);
  }
  if (heads != nullptr) model.nodes = std::move((*heads)[count - 1]);
  model.topic = std::move(values[count - 1]);
  out.push_back(std::move(model));
}

}  // namespace

void spawn_capsae_from_values(Capsa& input, std::vector<Value> values, Context& out) {
  NodeSample sample = std::move(input.nodes.sample);
  Capsa model = spawn_model(input);
  if (values.empty()) return;
  model.nodes.sample = std::move(sample);
  model.nodes.parts = std::make_shared<const std::vector<NodePart>>();
  spawn_from_model(std::move(model), values, nullptr, values.size(), out);
}

void spawn_capsae_from_values(Capsa& input, std::vector<Value> values, std::vector<NodeSet> heads, Context& out) {
  // The spread makes one node set per item; a mismatch would drop capsae.
  if (values.size() != heads.size())
    throw std::logic_error("a spread paired " + std::to_string(values.size()) + " items with " +
                           std::to_string(heads.size()) + " node sets");
  spawn_from_model(spawn_model(input), values, &heads, values.size(), out);
}

Context spread_stage(Context context, const SpreadStage& stage, const StageEnv&) {
  Context out;
  out.reserve(context.size());
  for (Capsa& capsa : context) {
    // The items: a List's elements (a shared List copied, never changed in
    // place), no item for Null or a node, any other topic as it is.
    std::vector<Value> items;
    bool topic_is_list = false;
    if (capsa.topic && capsa.topic->is(ValueTag::List)) {
      topic_is_list = true;
      items = std::move(*value_into_list(std::move(*capsa.topic)));
    } else if (capsa.topic && !capsa.topic->is_null()) {
      items.push_back(std::move(*capsa.topic));
    }
    if (items.empty() && stage.outer) items.emplace_back();
    // The element samples: a List's item i takes its part "i".
    std::vector<NodeSet> heads = spread_node_parts(capsa.nodes, items.size(), topic_is_list);
    spawn_capsae_from_values(capsa, std::move(items), std::move(heads), out);
  }
  return out;
}

Context output_lines_to_capsae(std::string_view output, const NodeSet& nodes, const std::vector<Register>& registers,
                               NodeId anchor) {
  std::vector<Value> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t feed = output.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? output.size() : feed;
    std::string_view line = output.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Value::text(std::string(line)));
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return capsae_of_command_results(std::move(lines), registers, nodes.sample, anchor);
}

}  // namespace nilvo
