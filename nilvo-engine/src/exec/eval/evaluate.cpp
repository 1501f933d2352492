#include "nilvo-engine/src/exec/eval/evaluator.hpp"

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// A joined expression's own result: its nodes, evaluated from the same start
// but with nothing of the enclosing evaluation. Values bind nothing.
JoinedNodes joined_nodes(const Query& joined, const Adapter& source, NodeId start) {
  EvalResult result;
  {
    const JoinState fresh;
    result = evaluate_query_in_scope(joined, source, start, fresh, nullptr);
  }
  ResultRows rows = rows_from_results(std::move(result.capsae), result.value_result_flag);
  if (auto* nodes = std::get_if<NodeRows>(&rows)) return JoinedNodes(std::move(nodes->nodes));
  return JoinedNodes();
}

bool walks_without_carriage(const Branch& branch) {
  if (branch.anchor.kind != AnchorKind::None && branch.anchor.kind != AnchorKind::Anchored) return false;
  // Only marks, groups and pushes give an end registers or marks.
  return std::all_of(branch.steps.begin(), branch.steps.end(),
                     [](const Step& step) { return std::holds_alternative<PlainStep>(step.node); });
}

// The leading stages that read no more than each end's node and topic, run
// over the walk's ends without a capsa each (`stages_over_ends`); the rest of
// the pipeline as the general road runs it. None: the general road answers.
std::optional<EvalResult> ends_fast_path(const Query& query, const Adapter& source, NodeId start,
                                         const JoinState& incoming, const OperandScope* outer) {
  if (outer != nullptr || !incoming.joined_results.empty() || !query.correlations.empty() ||
      query.branches.size() != 1 || !walks_without_carriage(query.branches.front()))
    return std::nullopt;
  const std::span<const Push> stages(query.pipeline);
  const std::size_t marked =
      static_cast<std::size_t>(std::min<std::uint64_t>(query.splice_mark, static_cast<std::uint64_t>(stages.size())));
  const std::size_t count = stages_over_ends(stages, marked);
  if (count == 0) return std::nullopt;

  const Branch& branch = query.branches.front();
  JoinState state;
  const OperandScope scope;
  const EvalEnv walk_env{&state, {}, nullptr};
  const NodeId from = branch.anchor.kind == AnchorKind::Anchored ? source.root() : start;
  const StageEnv stage_env{&source, &state, nullptr, nullptr};
  const std::uint32_t ordinal = current_stage_ordinal();
  Context context;
  bool folded = false;
  std::optional<std::vector<NodeId>> reached;
  // A measure of numbers folds the ends' values a block at a time as the walk
  // reaches them, holding no end; at a value it does not take, the ends go
  // the road below.
  if (branch.projection && count == 1) {
    EndMeasure measure(*stages.front().call(), *branch.projection, ordinal);
    // Declined at the first value (texts, as XML's), the ends are gathered
    // as they come, and the walk is not taken again.
    std::vector<NodeId> gathered;
    bool gathering = false;
    const auto fold = [&](std::span<const NodeId> ends) {
      if (gathering) {
        gathered.insert(gathered.end(), ends.begin(), ends.end());
        return true;
      }
      const bool first = measure.count() == 0;
      if (measure.add(ends, source)) return true;
      if (!first) return false;
      gathering = true;
      gathered.assign(ends.begin(), ends.end());
      return true;
    };
    if (measure.takes()) {
      VisitedEnds visited = visit_step_ends(branch.steps, source, from, walk_env, fold);
      if (gathering) {
        reached = std::move(gathered);
      } else if (visited.all) {
        if (std::optional<Context> measured = measure.result()) {
          set_stage_ordinal(0, 0);
          context = std::move(*measured);
          folded = true;
        } else {
          reached.emplace();  // no end: the measure of nothing below
        }
      } else {
        reached = std::move(visited.ends);
      }
    }
  }
  if (!folded) {
    WalkEnds ends;
    ends.ordinal = ordinal;
    if (reached) {
      // Plain steps' ends, distinct.
      ends.nodes = std::move(*reached);
    } else {
      StepEnds walked = walk_step_ends(branch.steps, source, from, walk_env, scope.marks, scope.registers);
      // Plain steps file nothing, so no node ends twice.
      if (!walked.distinct) walked.nodes = distinct_nodes(std::move(walked.nodes));
      ends.nodes = std::move(walked.nodes);
    }
    if (branch.projection) {
      ends.projected = true;
      ends.unread = &*branch.projection;
    }
    context = run_stages_over_ends(stages, count, true, std::move(ends), stage_env);
  }
  // The rest in the two slices the general road runs, so stages fuse as they would there.
  const std::size_t splice = std::max(count, marked);
  context = run_pipeline(stages.subspan(count, splice - count), count, true, std::move(context), stage_env);
  context = run_pipeline(stages.subspan(splice), splice, true, std::move(context), stage_env);

  EvalResult result;
  result.capsae = std::move(context);
  result.value_result_flag = result_is_values(query);
  return result;
}

}  // namespace

EvalResult evaluate_query_in_scope(const Query& query, const Adapter& source, NodeId start,
                                   const JoinState& incoming, const OperandScope* outer) {
  if (read_fast_paths()) {
    if (std::optional<EvalResult> counted = count_fast_path(query, source, start, incoming, outer)) {
      return std::move(*counted);
    }
    if (std::optional<EvalResult> ended = ends_fast_path(query, source, start, incoming, outer)) {
      return std::move(*ended);
    }
  }

  // The enclosing positions first, then this query's own, numbered on.
  JoinState state = inherited_join_state(incoming);
  const std::size_t inherited = state.joined_results.size();
  std::vector<std::vector<Predicate>> conditions;
  conditions.reserve(query.correlations.size());
  for (const Query& joined : query.correlations) {
    SplitJoin split = split_joined_expression(joined);
    state.joined_results.push_back(joined_nodes(split.query, source, start));
    state.outer_flags.push_back(joined.outer ? 1 : 0);
    conditions.push_back(std::move(split.conditions));
  }

  Context context = evaluate_branches(query.branches, source, start, state, outer);

  // Only a top-level evaluation numbers its stages; a nested one keeps the
  // number of the stage it runs in.
  const bool top_level = outer == nullptr;
  const StageEnv stage_env{&source, &state, nullptr, outer};
  const std::span<const Push> stages(query.pipeline);
  const std::size_t splice =
      static_cast<std::size_t>(std::min<std::uint64_t>(query.splice_mark, static_cast<std::uint64_t>(stages.size())));
  context = run_pipeline(stages.first(splice), 0, top_level, std::move(context), stage_env);
  if (!query.correlations.empty()) {
    context = correlate_step(std::move(context), inherited, source, conditions, state, outer);
  }
  context = run_pipeline(stages.subspan(splice), splice, top_level, std::move(context), stage_env);

  EvalResult result;
  result.capsae = std::move(context);
  result.value_result_flag = result_is_values(query);
  return result;
}

EvalResult evaluate_query(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                          const std::vector<Capsa>*) {
  return evaluate_query_in_scope(query, source, start, state, nullptr);
}

Capsa capsa_of_step_path(StepPath path, const Projection* projection, const Adapter& source,
                         std::span<const std::string> captures,
                         std::span<const std::pair<std::string, std::string>> named_captures,
                         std::span<const BoundNode> bound) {
  std::optional<Value> topic;
  if (projection != nullptr) topic = eval_projection(source, path.node, *projection);
  Capsa capsa = new_capsa(path.node, std::move(topic));
  if (projection != nullptr) capsa.nodes.sample.note(NodeRef{path.node, current_stage_ordinal()});
  capsa.registers = std::move(path.registers);
  capsa.marks = std::move(path.marks);
  capsa.edges = std::move(path.edges);
  capsa.captures.assign(captures.begin(), captures.end());
  capsa.named_captures.assign(named_captures.begin(), named_captures.end());
  capsa.bound.assign(bound.begin(), bound.end());
  return capsa;
}

Context evaluate_branches(std::span<const Branch> branches, const Adapter& source, NodeId start, JoinState& state,
                          const OperandScope* outer) {
  const OperandScope empty;
  const OperandScope& scope = outer != nullptr ? *outer : empty;
  const EvalEnv anchor_env{&state, {}, &scope};
  const EvalEnv walk_env{&state, {}, outer};

  Context capsae;
  std::size_t walks = 0;
  bool marks_kept = true;  // every path carries the scope's marks and no more
  for (const Branch& branch : branches) {
    for (NodeId from : resolve_anchor(source, branch.anchor, start, anchor_env, scope.marks)) {
      ++walks;
      // Each walk's records are used up before the next walk starts.
      std::vector<StepPath> paths = walk_step(branch.steps, source, from, walk_env, scope.marks, scope.registers);
      // A capsa is large: one walk's capsae are placed once, not copied through
      // the doublings, and many small walks still grow the list geometrically.
      if (capsae.capacity() - capsae.size() < paths.size())
        capsae.reserve(std::max(capsae.size() + paths.size(), 2 * capsae.capacity()));
      for (StepPath& path : paths) {
        if (path.marks.size() != scope.marks.size()) marks_kept = false;
        capsae.push_back(capsa_of_step_path(std::move(path), branch.projection ? &*branch.projection : nullptr,
                                            source, scope.numbered_captures, scope.named_captures, {}));
      }
    }
  }
  // One walk's paths differ by node, registers or marks (a path's key), and
  // marks are only appended; with the same marks on all, no two capsae share
  // an anchor and registers, so the fold would find nothing.
  if (walks <= 1 && marks_kept && read_fast_paths()) return capsae;
  return merge_duplicate_capsae(std::move(capsae));
}

namespace {

bool steps_push(std::span<const Step> steps) {
  for (const Step& step : steps) {
    if (std::holds_alternative<ExprPushStep>(step.node)) return true;
    if (const auto* group = std::get_if<GroupStep>(&step.node)) {
      for (const std::vector<Step>& alternative : group->alternatives) {
        if (steps_push(alternative)) return true;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<ResultRows> evaluate_walk_rows(const Query& query, const Adapter& source, NodeId start) {
  if (!read_fast_paths() || !query.correlations.empty() || !query.pipeline.empty()) return std::nullopt;
  bool values = false;
  for (const Branch& branch : query.branches) {
    if (steps_push(branch.steps)) return std::nullopt;
    values = values || branch.projection.has_value();
  }
  JoinState state;
  const OperandScope scope;
  const EvalEnv anchor_env{&state, {}, &scope};
  const EvalEnv walk_env{&state, {}, nullptr};

  std::vector<NodeId> nodes;
  std::vector<Value> topics;  // with a projection: each end's value, as its capsa would hold it
  std::size_t walks = 0;
  bool distinct = true;
  for (const Branch& branch : query.branches) {
    for (NodeId from : resolve_anchor(source, branch.anchor, start, anchor_env, scope.marks)) {
      StepEnds ends = walk_step_ends(branch.steps, source, from, walk_env, scope.marks, scope.registers);
      distinct = distinct && ends.distinct && ++walks == 1;
      if (values) {
        topics.reserve(topics.size() + ends.nodes.size());
        for (NodeId node : ends.nodes)
          topics.push_back(branch.projection ? viewed_projection(source, node, *branch.projection) : Value());
      }
      if (nodes.empty()) {
        nodes = std::move(ends.nodes);
      } else {
        nodes.insert(nodes.end(), ends.nodes.begin(), ends.nodes.end());
      }
    }
  }
  // Without registers the fold's key is the node alone; the first capsa of a node is kept.
  if (!values) {
    if (!distinct) nodes = distinct_nodes(std::move(nodes));
    return NodeRows{std::move(nodes)};
  }
  if (!distinct) {
    NodeIdSet seen;
    seen.reserve(nodes.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!seen.insert(nodes[i]).second) continue;
      if (kept != i) topics[kept] = std::move(topics[i]);
      ++kept;
    }
    topics.resize(kept);
  }
  return ValueRows{std::move(topics)};
}

bool result_is_values(const Query& query) {
  bool values = std::any_of(query.branches.begin(), query.branches.end(),
                            [](const Branch& branch) { return branch.projection.has_value(); });
  std::vector<bool> saved;
  for (const Push& stage : query.pipeline) {
    const PushKind kind = stage.kind();
    if (kind == PushKind::Agg) {
      const std::string& name = stage.call()->name;
      if (name == "group" || name == "window") {
        saved.push_back(values);
        values = true;
        continue;
      }
      if (name == "ungroup") {
        values = !saved.empty() && saved.back();
        if (!saved.empty()) saved.pop_back();
        continue;
      }
      if (!values && !builtin_is_keyed(name)) values = true;
      continue;
    }
    if (kind == PushKind::Nav) {
      values = std::get<NavStage>(stage.node).branch.projection.has_value();
      continue;
    }
    if (values) continue;
    if (kind != PushKind::Push && kind != PushKind::Select && kind != PushKind::Filter) values = true;
  }
  return values;
}

}  // namespace nilvo
