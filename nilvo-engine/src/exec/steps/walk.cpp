#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The paths of a frontier as runs: consecutive paths that share one
// carriage hold it once, so a hop over many nodes costs a node id per path
// and no count of references. Arrivals are held only once a path has one.
struct CarriageRun {
  CarriageHandle carried;  // never null
  std::size_t end = 0;     // one past the run's last path
};

class Frontier {
 public:
  Frontier() = default;
  Frontier(CarriageHandle carried, NodeId node) { append(std::move(carried), node); }

  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  std::span<const NodeId> nodes() const { return nodes_; }
  std::span<const CarriageRun> runs() const { return runs_; }
  std::vector<NodeId> take_nodes() { return std::move(nodes_); }
  void reserve(std::size_t paths) { nodes_.reserve(paths); }

  // The path's arrivals; empty when it has none.
  std::span<const PathEdge> edges(std::size_t at) const {
    return edges_.empty() ? std::span<const PathEdge>() : std::span<const PathEdge>(edges_[at]);
  }
  std::vector<PathEdge>& edges_of(std::size_t at) {
    if (edges_.empty()) edges_.resize(nodes_.size());
    return edges_[at];
  }
  std::vector<PathEdge> take_edges(std::size_t at) { return edges_.empty() ? std::vector<PathEdge>() : std::move(edges_[at]); }

  // Adds a path at the end; it joins the last run when it shares its carriage.
  std::size_t append(const CarriageHandle& carried, NodeId node) {
    if (runs_.empty() || runs_.back().carried != carried) runs_.push_back(CarriageRun{carried, 0});
    return grow(node);
  }
  std::size_t append(CarriageHandle&& carried, NodeId node) {
    if (runs_.empty() || runs_.back().carried != carried) runs_.push_back(CarriageRun{std::move(carried), 0});
    return grow(node);
  }

  // Lets `fill` append paths sharing `carried` at the end; answers the first new one.
  template <class Fill>
  std::size_t append_filled(const CarriageHandle& carried, Fill fill) {
    const std::size_t first = nodes_.size();
    fill(nodes_);
    if (nodes_.size() == first) return first;
    if (runs_.empty() || runs_.back().carried != carried) runs_.push_back(CarriageRun{carried, 0});
    runs_.back().end = nodes_.size();
    if (!edges_.empty()) edges_.resize(nodes_.size());
    return first;
  }

  // Gives every path a carriage of its own (the run's last holder keeps the
  // one it holds) and lets `change` add to it.
  template <class Change>
  void own_each(Change change) {
    std::vector<CarriageRun> owned;
    owned.reserve(nodes_.size());
    std::size_t at = 0;
    for (CarriageRun& run : runs_) {
      for (; at < run.end; ++at) {
        CarriageHandle own = at + 1 == run.end && run.carried.use_count() == 1
                                 ? std::move(run.carried)
                                 : std::make_shared<Carriage>(*run.carried);
        change(at, *own);
        owned.push_back(CarriageRun{std::move(own), at + 1});
      }
    }
    runs_ = std::move(owned);
  }

 private:
  std::size_t grow(NodeId node) {
    nodes_.push_back(node);
    if (!edges_.empty()) edges_.emplace_back();
    runs_.back().end = nodes_.size();
    return nodes_.size() - 1;
  }

  std::vector<NodeId> nodes_;
  std::vector<CarriageRun> runs_;               // in path order, covering every path
  std::vector<std::vector<PathEdge>> edges_;    // empty, or one entry per path

 public:
  // What the frontier holds, charged to the run while it lives.
  MemoryCharge held;
};

// The path's carriage, made its own when others share it.
Carriage& own_carriage(CarriageHandle& carried) {
  if (carried.use_count() > 1) carried = std::make_shared<Carriage>(*carried);
  return *carried;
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

bool same_key(NodeId kept_node, const Carriage& held, const Carriage& key, NodeId node) {
  if (kept_node != node) return false;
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
// no duplicate can arrive keeps every path without a key, in runs as they
// come; a keyed one holds a carriage per path until it is taken, as a merge
// may give any of them one of its own.
class NextFrontier {
 public:
  explicit NextFrontier(bool keyed = true) : keyed_(keyed) {}

  bool keyed() const { return keyed_; }
  HashKeys keys() const { return keys_; }

  // Where the path with this key is held.
  std::optional<std::size_t> find(std::uint64_t digest, const Carriage& key, NodeId node) const {
    return positions_.find(digest, [&](std::size_t at) { return same_key(nodes_[at], *carried_[at], key, node); });
  }

  void add(std::uint64_t digest, CarriageHandle carried, NodeId node, std::optional<PathEdge> edge) {
    positions_.add(digest, nodes_.size());
    nodes_.push_back(node);
    carried_.push_back(std::move(carried));
    std::vector<PathEdge>& edges = edges_.emplace_back();
    if (edge) edges.push_back(std::move(*edge));
    edges_indexed_.push_back(false);
  }

  // Paths of a frontier without keys, appended by `fill` straight to its nodes.
  template <class Fill>
  std::size_t add_unkeyed(const CarriageHandle& carried, Fill fill) {
    return unkeyed_.append_filled(carried, fill);
  }
  std::span<const NodeId> unkeyed_nodes() const { return unkeyed_.nodes(); }
  void reserve_unkeyed(std::size_t paths) { unkeyed_.reserve(paths); }
  std::vector<PathEdge>& unkeyed_edges(std::size_t at) { return unkeyed_.edges_of(at); }

  // Equal keys have equal register counts.
  void merge(std::size_t at, std::span<const Register> registers, std::span<const PathEdge> edges) {
    if (!registers.empty()) {
      std::vector<Register>& into = own_carriage(carried_[at]).registers;
      for (std::size_t i = 0; i < into.size(); ++i) into[i].nodes.sample.merge(registers[i].nodes.sample);
    }
    for (const PathEdge& edge : edges) add_edge(at, edge);
  }

  bool empty() const { return keyed_ ? nodes_.empty() : unkeyed_.empty(); }
  std::size_t size() const { return keyed_ ? nodes_.size() : unkeyed_.size(); }

  Frontier take() {
    if (!keyed_) return std::move(unkeyed_);
    Frontier out;
    for (std::size_t at = 0; at < nodes_.size(); ++at) out.append(std::move(carried_[at]), nodes_[at]);
    for (std::size_t at = 0; at < nodes_.size(); ++at) {
      if (!edges_[at].empty()) out.edges_of(at) = std::move(edges_[at]);
    }
    return out;
  }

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
    std::vector<PathEdge>& edges = edges_[at];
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
  Frontier unkeyed_;
  // The keyed paths, one entry each.
  std::vector<NodeId> nodes_;
  std::vector<CarriageHandle> carried_;
  std::vector<std::vector<PathEdge>> edges_;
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
  const std::span<const NodeId> nodes = frontier.nodes();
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
  // The ends of `last` from `frontier`, counted, with the first `noted` of them.
  CountedEnds count_hop(const PlainStep& last, const Frontier& frontier, std::size_t noted);
  // The ends of the child steps `rest` from `frontier`, handed to `visit` a
  // block at a time, each step taken a block of paths at a time and the
  // block's ends walked on before the next block: no level is held whole.
  // False where `visit` stops the walk (answers false) or some node is not its
  // own child host (its children may be another's too): then `visit` has seen
  // only some ends.
  bool visit_blocks(std::span<const Step> rest, const Frontier& frontier,
                    const std::function<bool(std::span<const NodeId>)>& visit);
  // The plain steps `rest` walked on from `frontier` a whole level at a time,
  // as `walk` takes them.
  Frontier walk_on(std::span<const Step> rest, Frontier frontier) {
    for (const Step& element : rest) {
      frontier = hop(std::get<PlainStep>(element.node), frontier);
      if (frontier.empty()) return {};
    }
    return frontier;
  }

 private:
  static constexpr std::size_t block_ = 4096;  // paths per block of a counted hop

  bool hop_meets_no_duplicate(const PlainStep& step, std::span<const NodeId> nodes) const;
  // The next nodes of a hop that meets no duplicate from `nodes`, which share `carried`, into `out`.
  void hop_unkeyed(const PlainStep& step, const std::optional<std::optional<std::string_view>>& each,
                   const CarriageHandle& carried, std::span<const NodeId> nodes, std::vector<NodeId>& out);
  // The name (or none, for every child) a hop may ask the source for a whole
  // run's children with, when it has nothing to test and no arrival to note.
  std::optional<std::optional<std::string_view>> whole_run_request(const PlainStep& step,
                                                                   const std::optional<ChildHopPlan>& plan,
                                                                   bool keyed) const;
  // The same for a hop whose predicates all compile into `condition`, which
  // then filters the run's children: read once per frontier, not per path.
  std::optional<std::optional<std::string_view>> filtered_run_request(const PlainStep& step,
                                                                      const std::optional<ChildHopPlan>& plan,
                                                                      bool keyed,
                                                                      std::optional<ConditionRun>& condition) const;
  std::optional<std::optional<std::string_view>> whole_run_name(const PlainStep& step,
                                                                const std::optional<ChildHopPlan>& plan,
                                                                bool keyed) const;
  // The name of `second` where `first` is a child hop to every child and
  // `second` one to a name, both asked of the source whole, and the source
  // takes the two in one pass.
  std::optional<std::string_view> paired_name(const PlainStep& first, const PlainStep& second) const;
  // Such a pair from a frontier whose paths meet no duplicate at `first`.
  Frontier hop_pair(const PlainStep& first, const PlainStep& second, std::string_view name, const Frontier& frontier);
  // The pair's ends from `nodes`, which share `carried`, into `out`.
  void hop_pair_unkeyed(const PlainStep& first, const PlainStep& second, std::string_view name,
                        const CarriageHandle& carried, std::span<const NodeId> nodes, std::vector<NodeId>& out);
  // `keyed`: whether the next frontier is de-duplicated, when the caller knows.
  Frontier hop(const PlainStep& step, const Frontier& frontier, std::optional<bool> keyed = std::nullopt);
  Frontier group(const GroupStep& step, const Frontier& frontier);
  void push(const ExprPushStep& step, Frontier& frontier);

  // Whether the hop being taken may skip its arrivals: it is the walk's last
  // and the caller dropped them, so no later step reads them.
  bool edges_wanted() const { return (arrivals_ == Arrivals::kept || !tree_) && !last_unread_; }

  const Adapter& source_;
  EvalEnv env_;
  Arrivals arrivals_;
  bool tree_;                    // the source is a tree and the run takes shortcuts
  bool last_unread_ = false;     // the walk's last hop, its arrivals dropped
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
bool StepWalker::hop_meets_no_duplicate(const PlainStep& step, std::span<const NodeId> nodes) const {
  if (!tree_) return false;
  switch (step.axis.kind) {
    case AxisKind::Children:
      return source_.hosts_own_children(nodes);
    case AxisKind::Descendants:
      return nodes.size() == 1;
    default:
      return false;
  }
}

std::optional<std::optional<std::string_view>> StepWalker::whole_run_name(const PlainStep& step,
                                                                          const std::optional<ChildHopPlan>& plan,
                                                                          bool keyed) const {
  // Over a tree, parents answer from memory and nobody reads the arrivals a
  // caller dropped.
  const bool edges = edges_wanted();
  if (!plan || !plan->fast || edges || keyed) return std::nullopt;
  if (plan->literal != nullptr && step_filters_keep_all(step)) return std::optional<std::string_view>(*plan->literal);
  if (plan->literal == nullptr && step_test_keeps_all(step)) return std::optional<std::string_view>();
  return std::nullopt;
}

std::optional<std::optional<std::string_view>> StepWalker::whole_run_request(const PlainStep& step,
                                                                             const std::optional<ChildHopPlan>& plan,
                                                                             bool keyed) const {
  if (!step.predicates.empty()) return std::nullopt;
  return whole_run_name(step, plan, keyed);
}

std::optional<std::optional<std::string_view>> StepWalker::filtered_run_request(
    const PlainStep& step, const std::optional<ChildHopPlan>& plan, bool keyed,
    std::optional<ConditionRun>& condition) const {
  if (step.predicates.empty()) return std::nullopt;
  std::optional<std::optional<std::string_view>> name = whole_run_name(step, plan, keyed);
  if (!name) return std::nullopt;
  // Positions count within each parent's children: only conditions qualify.
  std::vector<const Predicate*> run;
  run.reserve(step.predicates.size());
  for (const StepFilter& part : step.predicates) {
    const auto* predicate = std::get_if<StepFilterExpr>(&part.node);
    if (predicate == nullptr) return std::nullopt;
    run.push_back(&predicate->predicate);
  }
  StepCandidateTest test;
  test.source = &source_;
  test.env = env_;
  test.run = run;
  condition = ConditionRun::compile(run, test);
  if (!condition) return std::nullopt;
  return name;
}

std::optional<std::string_view> StepWalker::paired_name(const PlainStep& first, const PlainStep& second) const {
  if (first.axis.kind != AxisKind::Children || second.axis.kind != AxisKind::Children) return std::nullopt;
  const std::optional<std::optional<std::string_view>> every = whole_run_request(first, child_hop_plan(first), false);
  if (!every || *every) return std::nullopt;
  const std::optional<std::optional<std::string_view>> named =
      whole_run_request(second, child_hop_plan(second), false);
  if (!named || !*named) return std::nullopt;
  // The source's answer does not depend on the nodes: asked over none.
  std::vector<NodeId> none;
  if (!source_.named_grandchildren_of_each({}, **named, none)) return std::nullopt;
  return **named;
}

Frontier StepWalker::hop_pair(const PlainStep& first, const PlainStep& second, std::string_view name,
                              const Frontier& frontier) {
  if (!hop_meets_no_duplicate(first, frontier.nodes())) return hop(second, hop(first, frontier));
  NextFrontier next(false);
  next.reserve_unkeyed(frontier.size());
  bool refused = false;
  std::size_t at = 0;
  for (const CarriageRun& run : frontier.runs()) {
    const std::span<const NodeId> from = frontier.nodes().subspan(at, run.end - at);
    at = run.end;
    next.add_unkeyed(run.carried, [&](std::vector<NodeId>& out) {
      refused = !source_.named_grandchildren_of_each(from, name, out);
    });
    // Only a source that breaks its word gets here: the two hops as they come.
    if (refused) return hop(second, hop(first, frontier));
  }
  return next.take();
}

void StepWalker::hop_pair_unkeyed(const PlainStep& first, const PlainStep& second, std::string_view name,
                                  const CarriageHandle& carried, std::span<const NodeId> nodes,
                                  std::vector<NodeId>& out) {
  out.clear();
  if (source_.named_grandchildren_of_each(nodes, name, out)) return;
  Frontier paths;
  paths.append_filled(carried, [&](std::vector<NodeId>& into) { into.insert(into.end(), nodes.begin(), nodes.end()); });
  out = hop(second, hop(first, paths)).take_nodes();
}

Frontier StepWalker::hop(const PlainStep& step, const Frontier& frontier, std::optional<bool> keyed) {
  prefetch_references(source_, step, frontier);
  NextFrontier next(keyed ? *keyed : !hop_meets_no_duplicate(step, frontier.nodes()));
  // A hop reaches about a node per path or more: growing from nothing would
  // copy the nodes a few times over.
  if (!next.keyed()) next.reserve_unkeyed(frontier.size());
  // Over a tree, parents answer from memory and nobody reads the arrivals a
  // caller dropped; nor does anyone those of the last hop.
  const bool edges = edges_wanted();
  // The next frontier is charged to the run as it grows, by what a path holds:
  // its node, and its arrival in a list of its own; a keyed one its carriage
  // and its slots as well. Past the budget the hop stops, refused.
  const std::uint64_t path_bytes =
      sizeof(NodeId) + (edges ? sizeof(std::vector<PathEdge>) + sizeof(PathEdge) + 16 : 0) +
      (next.keyed() ? sizeof(CarriageHandle) + sizeof(std::vector<PathEdge>) + 4 * sizeof(std::uint64_t) : 0);
  MemoryCharge held;
  std::size_t charged_paths = 0;
  const auto over_budget = [&] {
    constexpr std::size_t charge_every = std::size_t{1} << 16;
    const std::size_t paths = next.size();
    if (paths - charged_paths < charge_every) [[likely]]
      return false;
    charged_paths = paths;
    held.settle(paths * path_bytes);
    const std::optional<std::uint64_t> bound = memory_budget_passed();
    if (bound) record_source_error(document_memory_message(*bound));
    return bound.has_value();
  };
  // A child hop's request is the same for every path.
  std::optional<ChildHopPlan> plan;
  if (step.axis.kind == AxisKind::Children) plan = child_hop_plan(step);
  // Worth asking only over a frontier too long to stay near.
  const bool warm = frontier.size() > 64;
  std::optional<ConditionRun> condition;
  std::optional<std::optional<std::string_view>> each = whole_run_request(step, plan, next.keyed());
  if (!each) each = filtered_run_request(step, plan, next.keyed(), condition);
  std::size_t at = 0;
  for (const CarriageRun& run : frontier.runs()) {
    const Carriage& carried = *run.carried;
    if (each) {
      const std::span<const NodeId> from = frontier.nodes().subspan(at, run.end - at);
      bool answered = false;
      next.add_unkeyed(run.carried, [&](std::vector<NodeId>& out) {
        const std::size_t first = out.size();
        answered = source_.children_of_each(from, *each, out);
        if (!answered || !condition) return;
        // Kept in place, in order. (Warming the next candidates measured no faster:
        // a run's candidates lie close, and the processor fetches them itself.)
        std::size_t kept = first;
        for (std::size_t read = first; read < out.size(); ++read) {
          if (condition->holds(source_, out[read])) out[kept++] = out[read];
        }
        out.resize(kept);
      });
      if (answered) {
        at = run.end;
        if (over_budget()) return Frontier();
        continue;
      }
    }
    // The key's prefix is the run's own, so it is hashed once per run.
    std::optional<SipHash13> prefix;
    for (; at < run.end; ++at) {
      const NodeId from = frontier.nodes()[at];
      // The source may bring the next paths' nodes near while this one is taken.
      if (warm) source_.warm(frontier.nodes().subspan(at + 1, std::min<std::size_t>(8, frontier.size() - at - 1)));
      const auto reach = [&](std::vector<NodeId>& out) {
        if (plan) {
          child_hop(source_, from, step, *plan, env_, carried.marks, carried.registers, out);
        } else {
          evaluate_hop(source_, from, step, env_, carried.marks, carried.registers, out);
        }
      };
      if (over_budget()) return Frontier();
      if (!next.keyed()) {
        // The hop appends its nodes to the next frontier itself.
        const std::size_t first = next.add_unkeyed(run.carried, reach);
        // Asked before the paths' arrivals are made.
        if (over_budget()) return Frontier();
        if (!edges) continue;
        for (std::size_t grown = first; grown < next.unkeyed_nodes().size(); ++grown) {
          if (std::optional<PathEdge> edge = hop_edge(source_, from, step, next.unkeyed_nodes()[grown])) {
            next.unkeyed_edges(grown).push_back(std::move(*edge));
          }
        }
        continue;
      }
      reached_.clear();
      reach(reached_);
      if (reached_.empty()) continue;
      if (!prefix) prefix = key_prefix(next.keys(), carried);
      for (NodeId node : reached_) {
        if (over_budget()) return Frontier();
        std::optional<PathEdge> edge;
        if (edges) edge = hop_edge(source_, from, step, node);
        const std::uint64_t digest = key_digest(*prefix, node);
        if (std::optional<std::size_t> held = next.find(digest, carried, node)) {
          const std::span<const PathEdge> arrived =
              edge ? std::span<const PathEdge>(&*edge, 1) : std::span<const PathEdge>();
          next.merge(*held, carried.registers, arrived);
          continue;
        }
        next.add(digest, run.carried, node, std::move(edge));
      }
    }
  }
  if (over_budget()) return Frontier();
  held.settle(next.size() * path_bytes);
  Frontier out = next.take();
  out.held = std::move(held);
  return out;
}

Frontier StepWalker::group(const GroupStep& step, const Frontier& frontier) {
  NextFrontier next;
  std::size_t at = 0;
  for (const CarriageRun& run : frontier.runs()) {
    const Carriage& from = *run.carried;
    for (; at < run.end; ++at) {
      const NodeId node = frontier.nodes()[at];
      PathRecord start;
      start.visited = {node};
      start.registers = from.registers;
      start.marks = from.marks;
      start.current = node;
      std::vector<PathRecord> results = bounded_closure_step(source_, step, std::move(start), env_);
      for (PathRecord& result : results) {
        auto carried = std::make_shared<Carriage>();
        carried->texts = key_texts(result.registers, from.texts);
        carried->registers = std::move(result.registers);
        carried->marks = std::move(result.marks);
        const std::uint64_t digest = key_digest(key_prefix(next.keys(), *carried), result.current);
        if (std::optional<std::size_t> held = next.find(digest, *carried, result.current)) {
          const std::span<const PathEdge> edges =
              result.last_edge ? std::span<const PathEdge>(&*result.last_edge, 1) : std::span<const PathEdge>();
          next.merge(*held, carried->registers, edges);
          continue;
        }
        next.add(digest, std::move(carried), result.current, std::move(result.last_edge));
      }
    }
  }
  return next.take();
}

void StepWalker::push(const ExprPushStep& step, Frontier& frontier) {
  frontier.own_each([&](std::size_t at, Carriage& carried) {
    // A path merged from several arrivals shows the body its own, the first.
    const std::span<const PathEdge> edges = frontier.edges(at);
    const PathEdge* edge = edges.empty() ? nullptr : &edges.front();
    Register reg = push_register(source_, step, frontier.nodes()[at], edge, env_);
    std::string text = display_key_text(reg.value);
    carried.registers.push_back(std::move(reg));
    carried.texts.push_back(std::move(text));
  });
}

Frontier StepWalker::walk(std::span<const Step> elements, NodeId start, std::span<const Mark> marks,
                                         std::span<const Register> registers) {
  auto carried = std::make_shared<Carriage>();
  carried->registers.assign(registers.begin(), registers.end());
  carried->texts = key_texts(carried->registers, {});
  carried->marks.assign(marks.begin(), marks.end());
  Frontier frontier(std::move(carried), start);

  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Step& element = elements[i];
    if (const auto* mark = std::get_if<MarkStep>(&element.node)) {
      frontier.own_each(
          [&](std::size_t at, Carriage& carried) { carried.marks.push_back(Mark{mark->name, frontier.nodes()[at]}); });
    } else if (const auto* push = std::get_if<ExprPushStep>(&element.node)) {
      // Distinct keys stay distinct with one register more, so there is
      // nothing to de-duplicate afterwards.
      this->push(*push, frontier);
    } else {
      if (const auto* plain = std::get_if<PlainStep>(&element.node)) {
        const PlainStep* next = i + 1 < elements.size() ? std::get_if<PlainStep>(&elements[i + 1].node) : nullptr;
        const std::optional<std::string_view> name = next ? paired_name(*plain, *next) : std::nullopt;
        if (name) {
          frontier = hop_pair(*plain, *next, *name, frontier);
          ++i;
        } else {
          // Elsewhere than over a tree, only a later step reads the arrivals a caller dropped.
          last_unread_ = arrivals_ == Arrivals::dropped && i + 1 == elements.size();
          frontier = hop(*plain, frontier);
          last_unread_ = false;
        }
      } else {
        frontier = group(std::get<GroupStep>(element.node), frontier);
      }
      if (frontier.empty()) return {};
    }
  }
  return frontier;
}

void StepWalker::hop_unkeyed(const PlainStep& step, const std::optional<std::optional<std::string_view>>& each,
                             const CarriageHandle& carried, std::span<const NodeId> nodes, std::vector<NodeId>& out) {
  out.clear();
  if (each && source_.children_of_each(nodes, *each, out)) return;
  Frontier paths;
  paths.append_filled(carried, [&](std::vector<NodeId>& into) { into.insert(into.end(), nodes.begin(), nodes.end()); });
  out = hop(step, paths, false).take_nodes();
}

// A hop whose ends cannot meet is taken a block of paths at a time, so the
// ends are counted as they come and never held all together (over a large
// tree they would be written to fresh memory only to be counted).
CountedEnds StepWalker::count_hop(const PlainStep& last, const Frontier& frontier, std::size_t noted) {
  CountedEnds counted;
  const auto note = [&](std::span<const NodeId> ends) {
    counted.count += ends.size();
    for (std::size_t i = 0; i < ends.size() && counted.first.size() < noted; ++i) counted.first.push_back(ends[i]);
  };
  // One path's descendants are counted as they are met: a document of
  // millions of words need not hold them all to count its tokens.
  if (frontier.size() == 1) {
    if (const std::optional<std::uint64_t> count =
            count_descendant_hop(source_, frontier.nodes()[0], last, noted, counted.first)) {
      counted.count = *count;
      return counted;
    }
  }
  if (frontier.size() <= block_ || !hop_meets_no_duplicate(last, frontier.nodes())) {
    note(hop(last, frontier).nodes());
    return counted;
  }
  std::optional<ChildHopPlan> plan;
  if (last.axis.kind == AxisKind::Children) plan = child_hop_plan(last);
  const std::optional<std::optional<std::string_view>> each = whole_run_request(last, plan, false);
  std::vector<NodeId> ends;  // one block's, reused
  std::size_t at = 0;
  for (const CarriageRun& run : frontier.runs()) {
    for (; at < run.end; at += std::min(block_, run.end - at)) {
      hop_unkeyed(last, each, run.carried, frontier.nodes().subspan(at, std::min(block_, run.end - at)), ends);
      note(ends);
    }
  }
  return counted;
}

// Depth first by blocks: a block's ends at one step are the next step's
// paths, taken a block at a time before the first step's next block. The
// ends come in the order a step-by-step walk gives them, and each level holds
// one block's ends, which stay near while they are read.
bool StepWalker::visit_blocks(std::span<const Step> rest, const Frontier& frontier,
                              const std::function<bool(std::span<const NodeId>)>& visit) {
  struct Level {
    const PlainStep* step = nullptr;
    std::optional<std::optional<std::string_view>> each;
    const PlainStep* second = nullptr;  // the step taken with `step` in one pass, to `name`
    std::string_view name;
    std::vector<NodeId> ends;  // of the block taken last at this level
    std::size_t taken = 0;     // of this level's paths, how many are taken
  };
  std::vector<Level> levels;
  levels.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    Level& level = levels.emplace_back();
    level.step = &std::get<PlainStep>(rest[i].node);
    if (i + 1 < rest.size()) {
      const PlainStep& next = std::get<PlainStep>(rest[i + 1].node);
      if (const std::optional<std::string_view> name = paired_name(*level.step, next)) {
        level.second = &next;
        level.name = *name;
        ++i;
        continue;
      }
    }
    const std::optional<ChildHopPlan> plan = child_hop_plan(*level.step);
    level.each = whole_run_request(*level.step, plan, false);
  }
  std::size_t at = 0;
  for (const CarriageRun& run : frontier.runs()) {
    const std::span<const NodeId> first = frontier.nodes().subspan(at, run.end - at);
    at = run.end;
    levels.front().taken = 0;
    std::size_t depth = 0;
    while (true) {
      Level& level = levels[depth];
      const std::span<const NodeId> paths = depth == 0 ? first : std::span<const NodeId>(levels[depth - 1].ends);
      if (level.taken == paths.size()) {
        if (depth == 0) break;
        --depth;
        continue;
      }
      const std::span<const NodeId> part = paths.subspan(level.taken, std::min(block_, paths.size() - level.taken));
      level.taken += part.size();
      if (!hop_meets_no_duplicate(*level.step, part)) return false;
      if (level.second) {
        hop_pair_unkeyed(*level.step, *level.second, level.name, run.carried, part, level.ends);
      } else {
        hop_unkeyed(*level.step, level.each, run.carried, part, level.ends);
      }
      if (depth + 1 < levels.size()) {
        levels[++depth].taken = 0;
        continue;
      }
      if (!visit(level.ends)) return false;
    }
  }
  return true;
}

// The ends as the walk's answers. A carriage shared by several ends is copied
// into each; the last holder takes it.
std::vector<StepPath> step_paths_of(Frontier frontier) {
  std::vector<StepPath> out;
  out.reserve(frontier.size());
  std::size_t at = 0;
  for (const CarriageRun& run : frontier.runs()) {
    for (; at < run.end; ++at) {
      StepPath& path = out.emplace_back();
      if (at + 1 == run.end && run.carried.use_count() == 1) {
        path.registers = std::move(run.carried->registers);
        path.marks = std::move(run.carried->marks);
      } else {
        path.registers = run.carried->registers;
        path.marks = run.carried->marks;
      }
      path.node = frontier.nodes()[at];
      path.edges = frontier.take_edges(at);
    }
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
  // The ends' keys differ; with the registers and marks of the start on every
  // end (both are only appended), their nodes do.
  for (const CarriageRun& run : frontier.runs()) {
    if (run.carried->registers.size() != registers.size() || run.carried->marks.size() != marks.size()) {
      ends.distinct = false;
    }
  }
  ends.nodes = frontier.take_nodes();
  return ends;
}

namespace {

// Whether a walk of `elements` may take the plain walker's shortcuts: plain
// steps only, and the fast paths on.
bool walks_plainly(std::span<const Step> elements) {
  return !elements.empty() && read_fast_paths() && std::all_of(elements.begin(), elements.end(), [](const Step& step) {
           return std::holds_alternative<PlainStep>(step.node);
         });
}

// Where the child steps after the last other plain step begin (the size when
// the last step is no child step): over a tree, those are taken by blocks.
std::size_t trailing_children_from(std::span<const Step> elements) {
  std::size_t whole = elements.size();
  while (whole > 0 && std::get<PlainStep>(elements[whole - 1].node).axis.kind == AxisKind::Children) --whole;
  return whole;
}

}  // namespace

CountedEnds count_step_ends(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                            std::size_t noted) {
  if (!walks_plainly(elements)) {
    const std::vector<NodeId> nodes = walk_step_to_nodes(elements, source, start, env, {}, {});
    CountedEnds counted;
    counted.count = nodes.size();
    counted.first.assign(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(std::min(noted, nodes.size())));
    return counted;
  }
  // Plain steps give no end a register or a mark, so the ends differ by node.
  StepWalker walker(source, env, Arrivals::dropped);
  // Over a tree, the child steps after the last other one are taken by blocks;
  // the steps before them, whole.
  const std::size_t whole = trailing_children_from(elements);
  if (whole < elements.size() && source.is_tree()) {
    const Frontier before = walker.walk(elements.first(whole), start, {}, {});
    if (before.empty()) return {};
    CountedEnds counted;
    const auto count = [&](std::span<const NodeId> ends) {
      counted.count += ends.size();
      for (std::size_t i = 0; i < ends.size() && counted.first.size() < noted; ++i) counted.first.push_back(ends[i]);
      return true;
    };
    if (walker.visit_blocks(elements.subspan(whole), before, count)) return counted;
  }
  const Frontier before = walker.walk(elements.first(elements.size() - 1), start, {}, {});
  if (before.empty()) return {};
  return walker.count_hop(std::get<PlainStep>(elements.back().node), before, noted);
}

VisitedEnds visit_step_ends(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                            const std::function<bool(std::span<const NodeId>)>& visit) {
  if (!walks_plainly(elements)) return {};
  StepWalker walker(source, env, Arrivals::dropped);
  VisitedEnds visited;
  const std::size_t whole = trailing_children_from(elements);
  if (whole == elements.size() || !source.is_tree()) {
    // Plain steps give no end a register or a mark, so the ends differ by node.
    Frontier frontier = walker.walk(elements, start, {}, {});
    visited.all = visit(frontier.nodes());
    if (!visited.all) visited.ends = frontier.take_nodes();
    return visited;
  }
  Frontier before = walker.walk(elements.first(whole), start, {}, {});
  visited.all = before.empty() || walker.visit_blocks(elements.subspan(whole), before, visit);
  // Declined: the steps before are not walked again.
  if (!visited.all) visited.ends = walker.walk_on(elements.subspan(whole), std::move(before)).take_nodes();
  return visited;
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
