#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// What a path carries beside its node: its registers, their key texts and its
// marks. Every path a hop grows from one path shares that path's carriage, so
// a hop copies none of them; a mark, a push or a merge of samples gives a
// path a carriage of its own first. Registers and marks are only ever
// appended along a path.
struct Carriage {
  std::vector<Register> registers;
  std::vector<std::string> texts;  // the key text of each register
  std::vector<Mark> marks;
};
using CarriageHandle = std::shared_ptr<Carriage>;

struct WalkedPath {
  CarriageHandle carried;  // never null
  NodeId node = 0;
  std::vector<PathEdge> edges;  // the distinct arrivals of the last hop or group
};

// Grown in blocks: a frontier of many paths is never copied to grow, and
// holds little room it does not use.
using Frontier = std::deque<WalkedPath>;

// The path's carriage, made its own when others share it.
Carriage& own_carriage(WalkedPath& walked) {
  if (walked.carried.use_count() > 1) walked.carried = std::make_shared<Carriage>(*walked.carried);
  return *walked.carried;
}

// The texts of `registers`, reusing those `known` has for the leading ones.
std::vector<std::string> key_texts(std::span<const Register> registers, std::span<const std::string> known) {
  std::vector<std::string> texts;
  texts.reserve(registers.size());
  const std::size_t reuse = std::min(known.size(), registers.size());
  texts.assign(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(reuse));
  for (std::size_t i = reuse; i < registers.size(); ++i) texts.push_back(display_key_text(registers[i].value));
  return texts;
}

void write_name(SipHash13& h, const std::optional<std::string>& name) {
  h.write_byte(name ? 1 : 0);
  if (!name) return;
  h.write_u64(name->size());
  h.write(*name);
}

// Everything of a path's key but its node. The node is fed last, so the paths
// one hop grows from one path hash this prefix once. The lengths keep (a, bc)
// and (ab, c) apart.
SipHash13 key_prefix(HashKeys keys, const Carriage& key) {
  SipHash13 h(keys);
  h.write_u64(key.registers.size());
  for (std::size_t i = 0; i < key.registers.size(); ++i) {
    write_name(h, key.registers[i].name);
    h.write_u64(key.texts[i].size());
    h.write(key.texts[i]);
  }
  h.write_u64(key.marks.size());
  for (const Mark& mark : key.marks) {
    write_name(h, mark.name);
    h.write_u64(mark.node);
  }
  return h;
}

std::uint64_t key_digest(SipHash13 prefix, NodeId node) {
  prefix.write_u64(node);
  return prefix.finish();
}

bool same_key(const WalkedPath& kept, const Carriage& key, NodeId node) {
  if (kept.node != node) return false;
  const Carriage& held = *kept.carried;
  if (&held == &key) return true;
  if (held.marks != key.marks || held.registers.size() != key.registers.size()) return false;
  for (std::size_t i = 0; i < key.registers.size(); ++i) {
    if (held.registers[i].name != key.registers[i].name || held.texts[i] != key.texts[i]) return false;
  }
  return true;
}

// Positions by key digest, probed in place: one slot per held path and no
// node per entry. Digests are keyed, so they spread without a second hash.
class DigestSlots {
 public:
  // The first held position whose path `same` accepts among those filed under `digest`.
  template <class Same>
  std::optional<std::size_t> find(std::uint64_t digest, Same same) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(digest) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == 0) return std::nullopt;
      if (slot.digest == digest && same(slot.position - 1)) return slot.position - 1;
    }
  }

  void add(std::uint64_t digest, std::size_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(digest, position + 1);
    ++count_;
  }

 private:
  struct Slot {
    std::uint64_t digest = 0;
    std::size_t position = 0;  // one more than the path's index; 0 is empty
  };

  void place(std::uint64_t digest, std::size_t stored) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(digest) & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = Slot{digest, stored};
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.position != 0) place(slot.digest, slot.position);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// The next frontier, de-duplicated as its paths arrive: a path whose key is
// held is merged into the earlier one and never copied. A frontier told that
// no duplicate can arrive keeps every path without a key.
class NextFrontier {
 public:
  explicit NextFrontier(bool keyed = true) : keyed_(keyed) {}

  bool keyed() const { return keyed_; }
  HashKeys keys() const { return keys_; }

  // Where the path with this key is held.
  std::optional<std::size_t> find(std::uint64_t digest, const Carriage& key, NodeId node) const {
    return positions_.find(digest, [&](std::size_t at) { return same_key(paths_[at], key, node); });
  }

  void add(std::uint64_t digest, WalkedPath path) {
    positions_.add(digest, paths_.size());
    paths_.push_back(std::move(path));
    edges_indexed_.push_back(false);
  }

  // A path of a frontier without keys, made in place.
  WalkedPath& add_unkeyed(const CarriageHandle& carried, NodeId node) {
    WalkedPath& path = paths_.emplace_back();
    path.carried = carried;
    path.node = node;
    return path;
  }

  // Equal keys have equal register counts.
  void merge(std::size_t at, std::span<const Register> registers, std::span<const PathEdge> edges) {
    if (!registers.empty()) {
      std::vector<Register>& into = own_carriage(paths_[at]).registers;
      for (std::size_t i = 0; i < into.size(); ++i) into[i].nodes.sample.merge(registers[i].nodes.sample);
    }
    for (const PathEdge& edge : edges) add_edge(at, edge);
  }

  bool empty() const { return paths_.empty(); }
  Frontier take() { return std::move(paths_); }

 private:
  // A node reached from many paths gathers many edges: past a few, they are
  // found by hash instead of by scanning.
  static constexpr std::size_t few_edges = 8;

  std::uint64_t edge_digest(std::size_t at, const PathEdge& edge) const {
    SipHash13 h(keys_);
    h.write_u64(at);
    h.write_u64(edge.from);
    h.write_u64(edge.to);
    h.write(edge.label);
    return h.finish();
  }

  void add_edge(std::size_t at, const PathEdge& edge) {
    std::vector<PathEdge>& edges = paths_[at].edges;
    if (!edges_indexed_[at]) {
      if (std::find(edges.begin(), edges.end(), edge) != edges.end()) return;
      edges.push_back(edge);
      if (edges.size() < few_edges) return;
      for (std::size_t i = 0; i < edges.size(); ++i) edge_slots_.emplace(edge_digest(at, edges[i]), EdgeSlot{at, i});
      edges_indexed_[at] = true;
      return;
    }
    const std::uint64_t digest = edge_digest(at, edge);
    auto [first, last] = edge_slots_.equal_range(digest);
    for (auto it = first; it != last; ++it) {
      if (it->second.path == at && edges[it->second.edge] == edge) return;
    }
    edge_slots_.emplace(digest, EdgeSlot{at, edges.size()});
    edges.push_back(edge);
  }

  struct EdgeSlot {
    std::size_t path = 0;
    std::size_t edge = 0;
  };

  bool keyed_ = true;
  HashKeys keys_ = keyed_ ? fresh_hash_keys() : HashKeys{};
  Frontier paths_;
  DigestSlots positions_;
  std::vector<bool> edges_indexed_;
  std::unordered_multimap<std::uint64_t, EdgeSlot, DigestHash> edge_slots_;
};

// Lets a source that reads references from a service fetch them for the whole
// frontier at once; it changes no answer.
void prefetch_references(const Adapter& source, const PlainStep& hop, const Frontier& frontier) {
  if (frontier.size() < 2) return;
  bool outgoing = false;
  bool incoming = false;
  switch (hop.axis.kind) {
    case AxisKind::LinksOut:
      outgoing = true;
      break;
    case AxisKind::LinksIn:
      incoming = true;
      break;
    case AxisKind::LinksBoth:
      outgoing = incoming = true;
      break;
    case AxisKind::Resolve:
      outgoing = !hop.axis.label.has_value();
      break;
    default:
      break;
  }
  if (!outgoing && !incoming) return;
  std::vector<NodeId> nodes;
  nodes.reserve(frontier.size());
  for (const WalkedPath& walked : frontier) nodes.push_back(walked.node);
  if (outgoing) source.prefetch(nodes, LinkDirection::outgoing);
  if (incoming) source.prefetch(nodes, LinkDirection::incoming);
}

// What the walk keeps of its paths' arrivals: every edge, or none for a
// caller that reads the ends' nodes alone.
enum class Arrivals : std::uint8_t { kept = 0, dropped = 1 };

class StepWalker {
 public:
  StepWalker(const Adapter& source, EvalEnv env, Arrivals arrivals = Arrivals::kept)
      : source_(source), env_(env), arrivals_(arrivals), tree_(read_fast_paths() && source.is_tree()) {}

  // The frontier after the last element; empty when the path leads nowhere.
  Frontier walk(std::span<const Step> elements, NodeId start, std::span<const Mark> marks,
                               std::span<const Register> registers);

 private:
  bool hop_meets_no_duplicate(const PlainStep& step, const Frontier& frontier) const;
  Frontier hop(const PlainStep& step, const Frontier& frontier);
  Frontier group(const GroupStep& step, const Frontier& frontier);
  void push(const ExprPushStep& step, Frontier& frontier);

  const Adapter& source_;
  EvalEnv env_;
  Arrivals arrivals_;
  bool tree_;                    // the source is a tree and the run takes shortcuts
  std::vector<NodeId> reached_;  // reused per frontier path; a nested walk has its own
};

// The frontier is de-duplicated, so two of its paths differ by node, registers
// or marks; a hop keeps the registers and marks of the path it grows from.
// Over a tree, paths from one path cannot meet: a child list never holds a
// node twice, a node's descendants are met once each, and positions and the
// reach only select. Paths from two paths with different registers or marks
// stay apart by those. Two paths with the same ones stand at different nodes:
// their children differ, as each node has one parent (unless a child host
// answers for the node, which may be another's host too), but their
// descendants may not (one may lie below the other), so a descendant hop is
// only free of duplicates from a single path. Every other axis, the whole
// arbor with the source's non-tree nodes among them, is de-duplicated.
bool StepWalker::hop_meets_no_duplicate(const PlainStep& step, const Frontier& frontier) const {
  if (!tree_) return false;
  switch (step.axis.kind) {
    case AxisKind::Children:
      return std::all_of(frontier.begin(), frontier.end(),
                         [&](const WalkedPath& walked) { return source_.child_host(walked.node) == walked.node; });
    case AxisKind::Descendants:
      return frontier.size() == 1;
    default:
      return false;
  }
}

Frontier StepWalker::hop(const PlainStep& step, const Frontier& frontier) {
  prefetch_references(source_, step, frontier);
  NextFrontier next(!hop_meets_no_duplicate(step, frontier));
  // Over a tree, parents answer from memory and nobody reads the arrivals a
  // caller dropped.
  const bool edges = arrivals_ == Arrivals::kept || !tree_;
  // A child hop's request is the same for every path.
  std::optional<ChildHopPlan> plan;
  if (step.axis.kind == AxisKind::Children) plan = child_hop_plan(step);
  for (const WalkedPath& from : frontier) {
    reached_.clear();
    if (plan) {
      child_hop(source_, from.node, step, *plan, env_, from.carried->marks, from.carried->registers, reached_);
    } else {
      evaluate_hop(source_, from.node, step, env_, from.carried->marks, from.carried->registers, reached_);
    }
    if (reached_.empty()) continue;
    if (!next.keyed()) {
      for (NodeId node : reached_) {
        WalkedPath& grown = next.add_unkeyed(from.carried, node);
        if (edges) {
          if (std::optional<PathEdge> edge = hop_edge(source_, from.node, step, node)) {
            grown.edges.push_back(std::move(*edge));
          }
        }
      }
      continue;
    }
    const SipHash13 prefix = key_prefix(next.keys(), *from.carried);
    for (NodeId node : reached_) {
      std::optional<PathEdge> edge;
      if (edges) edge = hop_edge(source_, from.node, step, node);
      const std::span<const PathEdge> arrived = edge ? std::span<const PathEdge>(&*edge, 1) : std::span<const PathEdge>();
      const std::uint64_t digest = key_digest(prefix, node);
      if (std::optional<std::size_t> at = next.find(digest, *from.carried, node)) {
        next.merge(*at, from.carried->registers, arrived);
        continue;
      }
      WalkedPath grown{from.carried, node, {}};
      if (edge) grown.edges.push_back(std::move(*edge));
      next.add(digest, std::move(grown));
    }
  }
  return next.take();
}

Frontier StepWalker::group(const GroupStep& step, const Frontier& frontier) {
  NextFrontier next;
  for (const WalkedPath& from : frontier) {
    PathRecord start;
    start.visited = {from.node};
    start.registers = from.carried->registers;
    start.marks = from.carried->marks;
    start.current = from.node;
    std::vector<PathRecord> results = bounded_closure_step(source_, step, std::move(start), env_);
    for (PathRecord& result : results) {
      auto carried = std::make_shared<Carriage>();
      carried->texts = key_texts(result.registers, from.carried->texts);
      carried->registers = std::move(result.registers);
      carried->marks = std::move(result.marks);
      const std::uint64_t digest = key_digest(key_prefix(next.keys(), *carried), result.current);
      const std::span<const PathEdge> edges =
          result.last_edge ? std::span<const PathEdge>(&*result.last_edge, 1) : std::span<const PathEdge>();
      if (std::optional<std::size_t> at = next.find(digest, *carried, result.current)) {
        next.merge(*at, carried->registers, edges);
        continue;
      }
      WalkedPath grown{std::move(carried), result.current, {}};
      if (result.last_edge) grown.edges.push_back(std::move(*result.last_edge));
      next.add(digest, std::move(grown));
    }
  }
  return next.take();
}

void StepWalker::push(const ExprPushStep& step, Frontier& frontier) {
  for (WalkedPath& walked : frontier) {
    // A path merged from several arrivals shows the body its own, the first.
    const PathEdge* edge = walked.edges.empty() ? nullptr : &walked.edges.front();
    Register reg = push_register(source_, step, walked.node, edge, env_);
    std::string text = display_key_text(reg.value);
    Carriage& carried = own_carriage(walked);
    carried.registers.push_back(std::move(reg));
    carried.texts.push_back(std::move(text));
  }
}

Frontier StepWalker::walk(std::span<const Step> elements, NodeId start, std::span<const Mark> marks,
                                         std::span<const Register> registers) {
  Frontier frontier(1);
  auto carried = std::make_shared<Carriage>();
  carried->registers.assign(registers.begin(), registers.end());
  carried->texts = key_texts(carried->registers, {});
  carried->marks.assign(marks.begin(), marks.end());
  frontier[0].carried = std::move(carried);
  frontier[0].node = start;

  for (const Step& element : elements) {
    if (const auto* mark = std::get_if<MarkStep>(&element.node)) {
      for (WalkedPath& walked : frontier) own_carriage(walked).marks.push_back(Mark{mark->name, walked.node});
    } else if (const auto* push = std::get_if<ExprPushStep>(&element.node)) {
      // Distinct keys stay distinct with one register more, so there is
      // nothing to de-duplicate afterwards.
      this->push(*push, frontier);
    } else {
      if (const auto* plain = std::get_if<PlainStep>(&element.node)) {
        frontier = hop(*plain, frontier);
      } else {
        frontier = group(std::get<GroupStep>(element.node), frontier);
      }
      if (frontier.empty()) return {};
    }
  }
  return frontier;
}

// The ends as the walk's answers. A carriage shared by several ends is copied
// into each; the last holder takes it.
std::vector<StepPath> step_paths_of(Frontier frontier) {
  std::vector<StepPath> out;
  out.reserve(frontier.size());
  for (WalkedPath& walked : frontier) {
    StepPath path;
    if (walked.carried.use_count() == 1) {
      path.registers = std::move(walked.carried->registers);
      path.marks = std::move(walked.carried->marks);
    } else {
      path.registers = walked.carried->registers;
      path.marks = walked.carried->marks;
    }
    walked.carried.reset();
    path.node = walked.node;
    path.edges = std::move(walked.edges);
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

std::vector<StepPath> walk_step(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                std::span<const Mark> marks, std::span<const Register> registers) {
  StepWalker walker(source, env);
  return step_paths_of(walker.walk(elements, start, marks, registers));
}

StepEnds walk_step_ends(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                        std::span<const Mark> marks, std::span<const Register> registers) {
  StepWalker walker(source, env, Arrivals::dropped);
  Frontier frontier = walker.walk(elements, start, marks, registers);
  StepEnds ends;
  ends.nodes.reserve(frontier.size());
  // The ends' keys differ; with the registers and marks of the start on every
  // end (both are only appended), their nodes do.
  const Carriage* same = nullptr;
  for (const WalkedPath& walked : frontier) {
    ends.nodes.push_back(walked.node);
    if (walked.carried.get() == same) continue;
    same = walked.carried.get();
    if (same->registers.size() != registers.size() || same->marks.size() != marks.size()) ends.distinct = false;
  }
  return ends;
}

std::vector<NodeId> walk_step_to_nodes(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                       std::span<const Mark> marks, std::span<const Register> registers) {
  // A path of no element ends where it starts (a bare "::name" operand).
  if (elements.empty()) return {start};
  if (!read_fast_paths()) {
    return walk_step_to_nodes([&] { return walk_step(elements, source, start, env, marks, registers); });
  }
  StepEnds ends = walk_step_ends(elements, source, start, env, marks, registers);
  if (ends.distinct) return std::move(ends.nodes);
  return distinct_nodes(std::move(ends.nodes));
}

void retain_unseen_node_ids(std::vector<NodeId>& nodes, NodeIdSet& seen) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < nodes.size(); ++read) {
    if (seen.insert(nodes[read]).second) nodes[write++] = nodes[read];
  }
  nodes.resize(write);
}

std::vector<NodeId> step_results_to_nodes(std::span<const StepPath> results) {
  std::vector<NodeId> nodes;
  nodes.reserve(results.size());
  for (const StepPath& result : results) nodes.push_back(result.node);
  return nodes;
}

std::vector<NodeId> walk_step_to_nodes(const StepWalk& walk) {
  std::vector<NodeId> nodes = step_results_to_nodes(walk());
  return distinct_nodes(std::move(nodes));
}

namespace {

std::vector<NodeId> expression_nodes(const Adapter& source, const Anchor& anchor, NodeId current, EvalEnv env) {
  if (!anchor.expr) return {};
  std::vector<Value> values;
  {
    ScratchHold scratch;
    values = eval_operand(source, current, *anchor.expr, env);
  }
  std::vector<NodeId> ids;
  for (const Value& value : values) node_ids_of_value(value, ids);
  ids = distinct_nodes(std::move(ids));
  // The root passes even where a source's own test would miss it.
  std::optional<NodeId> root;
  std::size_t write = 0;
  for (std::size_t read = 0; read < ids.size(); ++read) {
    bool keep = source.is_attached(ids[read]);
    if (!keep) {
      if (!root) root = source.root();
      keep = ids[read] == *root;
    }
    if (keep) ids[write++] = ids[read];
  }
  ids.resize(write);
  return ids;
}

}  // namespace

std::vector<NodeId> resolve_anchor(const Adapter& source, const Anchor& anchor, NodeId current, EvalEnv env,
                                   std::span<const Mark> marks) {
  std::vector<NodeId> out;
  switch (anchor.kind) {
    case AnchorKind::None:
      out.push_back(current);
      break;
    case AnchorKind::Anchored:
      out.push_back(source.root());
      break;
    case AnchorKind::Mark:
      for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (it->name && *it->name == anchor.name) {
          out.push_back(it->node);
          break;
        }
      }
      break;
    case AnchorKind::MarkIndex:
      if (anchor.index >= 1 && anchor.index <= marks.size()) out.push_back(marks[anchor.index - 1].node);
      break;
    case AnchorKind::MarkTop:
      if (!marks.empty()) out.push_back(marks.back().node);
      break;
    case AnchorKind::MarksAll:
      out.reserve(marks.size());
      for (const Mark& mark : marks) out.push_back(mark.node);
      break;
    case AnchorKind::MarksName:
      out = marks_named(marks, anchor.name);
      break;
    case AnchorKind::NodeId:
      out = expression_nodes(source, anchor, current, env);
      break;
  }
  return out;
}

Register push_register(const Adapter& source, const ExprPushStep& push, NodeId node, const PathEdge* edge,
                       EvalEnv env) {
  OperandScope scope;
  scope.edge_label = edge;
  scope.outer = env.scope;
  const EvalEnv inner{env.join, env.bound, &scope};

  Register reg;
  if (const auto* query = std::get_if<std::unique_ptr<Query>>(&push.body)) {
    // The register keeps the sub-query's value, sample and part list whole.
    SampledValue result = eval_subcontext(source, node, **query, inner);
    reg.value = std::move(result.value);
    reg.nodes = std::move(result.nodes);
  } else {
    SampledValue result = eval_value_collecting(source, node, std::get<Expr>(push.body), inner);
    reg.value = std::move(result.value);
    reg.nodes = std::move(result.nodes);
  }
  reg.name = push.name;
  reg.anchor = node;
  reg.command = current_stage_ordinal();
  return reg;
}

}  // namespace nilvo
