#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

template <class T>
void apply_reference_parts(std::vector<T>& list, const PlainStep& hop, const StepCandidateTest& test) {
  if (hop.predicates.empty() || list.empty()) return;
  apply_step_parts(list, hop.predicates, test);
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

// ---------------------------------------------------------------- "->", "<-", "--"

void edge_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
              std::span<const Register> registers, std::vector<NodeId>& out) {
  const StepCandidateTest test = step_candidate_test(source, node, hop, env, marks, registers);
  if (hop.axis.kind == AxisKind::LinksBoth) {
    const std::vector<Link> outgoing = select_edges_by_label(*references_memo(source, node), hop);
    const std::vector<Link> incoming = select_edges_by_label(*referrers_memo(source, node), hop);
    std::vector<DirectedLink> items = collect_directed_references(source, hop, outgoing, incoming);
    apply_reference_parts(items, hop, test);
    append_reference_targets(items, out);
    return;
  }
  const EdgeListHandle edges =
      hop.axis.kind == AxisKind::LinksOut ? references_memo(source, node) : referrers_memo(source, node);
  std::vector<Link> items = select_edges_by_label(*edges, hop);
  retain_reference_pairs(source, hop, items);
  apply_reference_parts(items, hop, test);
  append_reference_targets(items, out);
}

// ---------------------------------------------------------------- "-->"

void resolution_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                    std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out,
                    const ExternalTargetResolver& resolver) {
  // Asked before anything else: such a source has nothing to follow.
  if (!source.defines_references()) {
    record_source_error(
        "resolution follows references, and this source defines none (no keys, no reference properties): match by "
        "value instead — '::a=>(/scope/*::b)' — or declare the reference in a model ('ref /scope/*::a --> "
        "target;')");
    return;
  }
  const std::optional<std::string> property =
      hop.axis.property ? hop.axis.property : source.reference_property(node);
  if (!property) return;
  const std::optional<std::string_view> label = view_of(hop.axis.label);
  if (!label && source.needs_reference_label(node, *property)) {
    record_source_error("'::" + *property +
                        "-->' needs a reference label here: the property declares no target, so name the container "
                        "it points into — '::" +
                        *property + "-->target'");
    return;
  }

  std::optional<NodeId> reached = source.resolve(node, *property, label);
  if (!reached) {
    const std::optional<ExternalReference> external = source.external_reference(node, *property, label);
    if (!external) return;
    TargetOutcome outcome = resolver(source, external->document, node, TargetWalk{env, marks, registers});
    if (outcome.kind == TargetOutcome::Kind::notice) {
      note_notice(std::move(outcome.notice));
      return;
    }
    if (outcome.kind != TargetOutcome::Kind::node) return;
    reached = outcome.node;
    // A fragment that names nothing leaves the document itself.
    if (external->fragment) {
      if (std::optional<NodeId> inner = source.resolve_fragment(outcome.node, *external->fragment)) reached = inner;
    }
  }
  if (!node_passes_step_filters(source, *reached, hop)) return;

  std::vector<NodeId> candidates{*reached};
  if (!hop.predicates.empty()) {
    StepCandidateTest test;
    test.source = &source;
    test.context = node;
    test.kind = AxisKind::Resolve;
    test.property = *property;
    test.env = env;
    test.marks = marks;
    test.registers = registers;
    apply_reference_parts(candidates, hop, test);
  }
  out.insert(out.end(), candidates.begin(), candidates.end());
}

// ---------------------------------------------------------------- "=>"

void value_match_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                     std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out) {
  const Axis& axis = hop.axis;
  const std::optional<Value> value = source.property(node, axis.property.value_or(std::string()));
  if (!value) return;

  std::vector<NodeId> candidates;
  std::vector<Value> held;  // the index's values of the candidates, when it gave them
  ScopeMemoHandle memo;     // held until the candidates are checked
  if (axis.scope) {
    const std::string text = scope_text(*axis.scope);
    if (std::optional<std::vector<NodeId>> pushed = source.lookup_by_value(text, axis.target, *value)) {
      candidates = std::move(*pushed);
    } else if (memo_key_text(text)) {
      memo = memoized_scope(source, text, *axis.scope, env, marks, registers);
      candidates = build_value_index(source, *memo, axis.target, *value, &held);
    } else {
      candidates = walk_scope_nodes(source, *axis.scope, env, marks, registers);
    }
  } else {
    if (!source.walks_for_references()) {
      record_source_error(
          "value match over the whole arbor: this source does not open to the walk — give the match a scope, "
          "'=>(/path/*::b)'");
      return;
    }
    memo = memoized_whole_scope(source);
    candidates = build_value_index(source, *memo, axis.target, *value, &held);
  }

  const literal_parser units(source);
  const bool read_already = held.size() == candidates.size() && !candidates.empty();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const NodeId candidate = candidates[i];
    std::optional<Value> read;
    if (!read_already) read = source.property(candidate, axis.target);
    const Value* compared = read_already ? &held[i] : (read ? &*read : nullptr);
    if (compared == nullptr || !loose_values_equal(*compared, *value, units)) continue;
    if (!node_passes_step_filters(source, candidate, hop)) continue;
    candidates[kept++] = candidate;
  }
  candidates.resize(kept);
  apply_reference_parts(candidates, hop, step_candidate_test(source, node, hop, env, marks, registers));
  out.insert(out.end(), candidates.begin(), candidates.end());
}

// ---------------------------------------------------------------- "<--"

namespace {

// One evaluation of "<--" from one node: the hop's form and what it learnt.
struct ReverseAsk {
  const Adapter& source;
  NodeId node;
  const PlainStep& hop;
  EvalEnv env;
  std::span<const Mark> marks;
  std::span<const Register> registers;
  bool any = false;                           // "::*"
  std::optional<std::string> named;           // "::y"
  std::optional<std::string_view> written;    // the label after the arrow
  std::optional<std::string> reference_label; // written, else the node's container name

  bool none_form() const { return !any && !named; }
  // The label a confirmation also tries when none is written.
  std::optional<std::string_view> fallback_label() const {
    if (written || any) return std::nullopt;
    return view_of(reference_label);
  }
};

void finish_reverse(const ReverseAsk& ask, std::vector<ReferringPair>& items, std::vector<NodeId>& out) {
  apply_reference_parts(items, ask.hop,
                        step_candidate_test(ask.source, ask.node, ask.hop, ask.env, ask.marks, ask.registers));
  out.reserve(out.size() + items.size());
  for (const ReferringPair& item : items) out.push_back(item.node);
}

// The memo's referrers of the node for the hop's form: the index with the
// written label, then, when none is written, the one with the reference
// label, whose nodes follow (a node both list stands once).
std::vector<NodeId> indexed_referrers(const ReverseAsk& ask, const ScopeMemo& memo) {
  std::string key;
  ReferencePolicy policy = ReferencePolicy::Named;
  if (ask.named) {
    key = *ask.named;
  } else if (ask.any) {
    key = any_reference_key();
    policy = ReferencePolicy::Any;
  } else {
    // One index for the whole scope unless the source's reference properties
    // name the target's container: a key per container would walk the scope
    // once for every container asked about.
    key = ask.source.links_depend_on_target() ? default_reference_key(ask.source.parent(ask.node))
                                              : default_reference_key(std::nullopt);
    policy = ReferencePolicy::Declared;
  }
  std::vector<NodeId> found = build_reference_index(ask.source, memo, policy, key, ask.written, ask.node);
  if (std::optional<std::string_view> fallback = ask.fallback_label()) {
    const std::vector<NodeId> more = build_reference_index(ask.source, memo, policy, key, fallback, ask.node);
    if (!more.empty()) {
      NodeIdSet seen(found.begin(), found.end());
      for (NodeId other : more) {
        if (seen.insert(other).second) found.push_back(other);
      }
    }
  }
  return found;
}

bool may_point_here(const ReverseAsk& ask, std::span<const NodeId> nodes) {
  for (NodeId candidate : nodes) {
    if (candidate == ask.node) continue;
    if (ask.any) {
      if (ask.source.may_link(candidate, ask.node) == true) return true;
    } else if (!ask.source.link_properties(candidate, ask.node).empty()) {
      return true;
    }
  }
  return false;
}

// Whether anything in the scope could point at the node's container, decided
// once per form and parent for a memoised scope. `scope_listed`: the list
// tested first already is every node of the scope.
bool something_can_point_here(const ReverseAsk& ask, const ScopeMemo* memo, std::span<const NodeId> candidates,
                              bool scope_listed) {
  // One answer for every node when the source's answers ignore the target.
  const std::optional<NodeId> parent =
      ask.source.links_depend_on_target() ? ask.source.parent(ask.node) : std::nullopt;
  if (memo != nullptr) {
    if (std::optional<bool> known = memo->reverse_answer(ask.any, parent)) return *known;
  }
  const std::span<const NodeId> first = memo != nullptr ? memo->scope_nodes() : candidates;
  bool answer = may_point_here(ask, first);
  const std::optional<std::vector<Step>>& scope = ask.hop.axis.scope;
  if (!answer && scope) {
    std::vector<NodeId> walked;
    std::span<const NodeId> scope_nodes = first;
    if (!scope_listed && memo == nullptr) {
      walked = walk_scope_nodes(ask.source, *scope, ask.env, ask.marks, ask.registers);
      scope_nodes = walked;
      answer = may_point_here(ask, scope_nodes);
    }
    if (!answer && scope_nodes.empty() && !scope->empty()) {
      // The scope reached nothing: its containers decide, and only a "no" refuses.
      const std::span<const Step> containers_path(scope->data(), scope->size() - 1);
      const std::vector<NodeId> containers =
          walk_scope_nodes(ask.source, containers_path, ask.env, ask.marks, ask.registers);
      bool some_no = false;
      for (NodeId container : containers) {
        const std::optional<bool> may = ask.source.may_link(container, ask.node);
        if (may == true) {
          answer = true;
          break;
        }
        if (may == false) some_no = true;
      }
      if (!answer) answer = !some_no;
    }
  }
  if (memo != nullptr) memo->store_reverse_answer(ask.any, parent, answer);
  return answer;
}

void refuse_unpointable(const ReverseAsk& ask) {
  if (!ask.any) {
    const char* who = ask.hop.axis.scope ? "the scoped nodes declare" : "this source declares";
    record_source_error(std::string("reverse resolution with no property named: ") + who +
                        " no reference property that can point at this node's container, so there is nothing to "
                        "read — name the property, '<--(…::y)'");
    return;
  }
  std::string message =
      "reverse resolution through any property ('::*'): nothing declared on the scoped nodes can refer to this "
      "node's container, so an empty answer would not mean that nothing points here — name the property, "
      "'<--(…::y)'";
  if (ask.reference_label) message += ", or write the reference label, '<--" + *ask.reference_label + "(…::*)'";
  record_source_error(std::move(message));
}

}  // namespace

void reverse_resolution_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                            std::span<const Mark> marks, std::span<const Register> registers,
                            std::vector<NodeId>& out) {
  const Axis& axis = hop.axis;
  ReverseAsk ask{source, node, hop, env, marks, registers};
  ask.any = axis.any_property;
  if (!ask.any) ask.named = axis.property;
  ask.written = view_of(axis.label);

  std::string text;
  std::optional<std::vector<NodeId>> pushed;
  if (axis.scope) {
    text = scope_text(*axis.scope);
    if (ask.named) pushed = source.match_by_value(text, *ask.named, ask.written, node);
  }
  ask.reference_label = axis.label ? axis.label : source.reference_label(node);

  std::vector<NodeId> candidates;
  ScopeMemoHandle memo;  // held until the candidates are confirmed
  bool scope_listed = false;
  if (axis.scope) {
    if (pushed) {
      candidates = std::move(*pushed);
    } else if (memo_key_text(text)) {
      memo = memoized_scope(source, text, *axis.scope, env, marks, registers);
      candidates = indexed_referrers(ask, *memo);
    } else {
      candidates = walk_scope_nodes(source, *axis.scope, env, marks, registers);
      scope_listed = true;
    }
  } else {
    std::optional<std::vector<NodeId>> listed = source.referrers_of(node, view_of(ask.named), ask.written);
    if (listed && !ask.any) {
      // The source's whole answer stands as it is: no confirmation.
      std::vector<ReferringPair> items = referrer_edges(source, hop, node, *listed);
      finish_reverse(ask, items, out);
      return;
    }
    if (!source.walks_for_references()) {
      record_source_error(
          "reverse resolution over the whole arbor: this source does not open to the walk — give the arrow a scope, "
          "'<--(/path/*::y)', or declare the reference in a model");
      return;
    }
    memo = memoized_whole_scope(source);
    candidates = indexed_referrers(ask, *memo);
  }

  // After the candidates: the scope is walked (and its index built) first.
  if (!source.defines_references()) {
    record_source_error(
        "reverse resolution follows references, and this source defines none (no keys, no reference properties): "
        "match by value instead — 't::id=>(/scope/*::y)' — or declare the reference in a model ('ref "
        "/scope/*::y --> target;')");
    return;
  }
  if ((ask.none_form() || (ask.any && !ask.written)) &&
      !something_can_point_here(ask, memo.get(), candidates, scope_listed)) {
    refuse_unpointable(ask);
    return;
  }

  std::vector<ReferringPair> items;
  for (NodeId candidate : candidates) {
    if (candidate == node) continue;
    std::vector<std::string> names;
    if (ask.named) {
      names.push_back(*ask.named);
    } else if (ask.any) {
      names = source.field_names(candidate);
    } else {
      names = source.link_properties(candidate, node);
    }
    std::optional<std::string> through =
        find_referring_property(source, candidate, std::move(names), ask.written, node, ask.fallback_label());
    if (!through || !node_passes_step_filters(source, candidate, hop)) continue;
    items.push_back(ReferringPair{candidate, std::move(*through)});
  }
  finish_reverse(ask, items, out);
}

}  // namespace nilvo
