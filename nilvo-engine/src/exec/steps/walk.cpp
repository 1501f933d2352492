#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The key texts of a path's registers. A hop leaves registers as they were, so
// every path it grows from one path shares that path's texts; null when the
// path carries no registers.
using KeyTexts = std::shared_ptr<const std::vector<std::string>>;

struct WalkedPath {
  StepPath path;
  KeyTexts texts;
};

std::span<const std::string> texts_of(const KeyTexts& texts) {
  return texts ? std::span<const std::string>(*texts) : std::span<const std::string>();
}

// The texts of `registers`, reusing those `known` has for the leading ones
// (registers are only ever appended along a path).
KeyTexts key_texts(std::span<const Register> registers, const KeyTexts& known) {
  const std::size_t have = known ? known->size() : 0;
  if (registers.size() == have) return known;
  auto texts = std::make_shared<std::vector<std::string>>();
  texts->reserve(registers.size());
  const std::size_t reuse = std::min(have, registers.size());
  if (reuse > 0) texts->assign(known->begin(), known->begin() + static_cast<std::ptrdiff_t>(reuse));
  for (std::size_t i = reuse; i < registers.size(); ++i) texts->push_back(display_key_text(registers[i].value));
  return texts;
}

// Everything of a path's key but its node.
struct KeyView {
  std::span<const Register> registers;
  std::span<const std::string> texts;
  std::span<const Mark> marks;
};

void write_name(SipHash13& h, const std::optional<std::string>& name) {
  h.write_byte(name ? 1 : 0);
  if (!name) return;
  h.write_u64(name->size());
  h.write(*name);
}

// The node is fed last, so the paths one hop grows from one path hash this
// prefix once. The lengths keep (a, bc) and (ab, c) apart.
SipHash13 key_prefix(HashKeys keys, const KeyView& key) {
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

bool same_key(const WalkedPath& kept, const KeyView& key, NodeId node) {
  if (kept.path.node != node) return false;
  if (!std::equal(kept.path.marks.begin(), kept.path.marks.end(), key.marks.begin(), key.marks.end())) return false;
  if (kept.path.registers.size() != key.registers.size()) return false;
  const std::span<const std::string> texts = texts_of(kept.texts);
  for (std::size_t i = 0; i < key.registers.size(); ++i) {
    if (kept.path.registers[i].name != key.registers[i].name || texts[i] != key.texts[i]) return false;
  }
  return true;
}

// The already hashed keys are their own buckets.
// The next frontier, de-duplicated as its paths arrive: a path whose key is
// held is merged into the earlier one and never copied.
class NextFrontier {
 public:
  HashKeys keys() const { return keys_; }

  // Where the path with this key is held.
  std::optional<std::size_t> find(std::uint64_t digest, const KeyView& key, NodeId node) const {
    auto [first, last] = positions_.equal_range(digest);
    for (auto it = first; it != last; ++it) {
      if (same_key(paths_[it->second], key, node)) return it->second;
    }
    return std::nullopt;
  }

  void add(std::uint64_t digest, WalkedPath path) {
    positions_.emplace(digest, paths_.size());
    paths_.push_back(std::move(path));
    edges_indexed_.push_back(false);
  }

  // Equal keys have equal register counts.
  void merge(std::size_t at, std::span<const Register> registers, std::span<const PathEdge> edges) {
    std::vector<Register>& into = paths_[at].path.registers;
    for (std::size_t i = 0; i < into.size(); ++i) into[i].nodes.sample.merge(registers[i].nodes.sample);
    for (const PathEdge& edge : edges) add_edge(at, edge);
  }

  bool empty() const { return paths_.empty(); }
  std::vector<WalkedPath> take() { return std::move(paths_); }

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
    std::vector<PathEdge>& edges = paths_[at].path.edges;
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

  HashKeys keys_ = fresh_hash_keys();
  std::vector<WalkedPath> paths_;
  std::unordered_multimap<std::uint64_t, std::size_t, DigestHash> positions_;
  std::vector<bool> edges_indexed_;
  std::unordered_multimap<std::uint64_t, EdgeSlot, DigestHash> edge_slots_;
};

// Lets a source that reads references from a service fetch them for the whole
// frontier at once; it changes no answer.
void prefetch_references(const Adapter& source, const PlainStep& hop, std::span<const WalkedPath> frontier) {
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
  for (const WalkedPath& walked : frontier) nodes.push_back(walked.path.node);
  if (outgoing) source.prefetch(nodes, LinkDirection::outgoing);
  if (incoming) source.prefetch(nodes, LinkDirection::incoming);
}

class StepWalker {
 public:
  StepWalker(const Adapter& source, EvalEnv env) : source_(source), env_(env) {}

  std::vector<StepPath> walk(std::span<const Step> elements, NodeId start, std::span<const Mark> marks,
                             std::span<const Register> registers);

 private:
  std::vector<WalkedPath> hop(const PlainStep& step, std::span<const WalkedPath> frontier);
  std::vector<WalkedPath> group(const GroupStep& step, std::span<const WalkedPath> frontier);
  void push(const ExprPushStep& step, std::span<WalkedPath> frontier);

  const Adapter& source_;
  EvalEnv env_;
  std::vector<NodeId> reached_;  // reused per frontier path; a nested walk has its own
};

std::vector<WalkedPath> StepWalker::hop(const PlainStep& step, std::span<const WalkedPath> frontier) {
  prefetch_references(source_, step, frontier);
  NextFrontier next;
  for (const WalkedPath& from : frontier) {
    reached_.clear();
    evaluate_hop(source_, from.path.node, step, env_, from.path.marks, from.path.registers, reached_);
    if (reached_.empty()) continue;
    const KeyView key{from.path.registers, texts_of(from.texts), from.path.marks};
    const SipHash13 prefix = key_prefix(next.keys(), key);
    for (NodeId node : reached_) {
      std::optional<PathEdge> edge = hop_edge(source_, from.path.node, step, node);
      const std::span<const PathEdge> edges = edge ? std::span<const PathEdge>(&*edge, 1) : std::span<const PathEdge>();
      const std::uint64_t digest = key_digest(prefix, node);
      if (std::optional<std::size_t> at = next.find(digest, key, node)) {
        next.merge(*at, from.path.registers, edges);
        continue;
      }
      WalkedPath grown;
      grown.path.registers = from.path.registers;
      grown.path.marks = from.path.marks;
      grown.path.node = node;
      if (edge) grown.path.edges.push_back(std::move(*edge));
      grown.texts = from.texts;
      next.add(digest, std::move(grown));
    }
  }
  return next.take();
}

std::vector<WalkedPath> StepWalker::group(const GroupStep& step, std::span<const WalkedPath> frontier) {
  NextFrontier next;
  for (const WalkedPath& from : frontier) {
    PathRecord start;
    start.visited = {from.path.node};
    start.registers = from.path.registers;
    start.marks = from.path.marks;
    start.current = from.path.node;
    std::vector<PathRecord> results = bounded_closure_step(source_, step, std::move(start), env_);
    for (PathRecord& result : results) {
      KeyTexts texts = key_texts(result.registers, from.texts);
      const KeyView key{result.registers, texts_of(texts), result.marks};
      const std::uint64_t digest = key_digest(key_prefix(next.keys(), key), result.current);
      const std::span<const PathEdge> edges =
          result.last_edge ? std::span<const PathEdge>(&*result.last_edge, 1) : std::span<const PathEdge>();
      if (std::optional<std::size_t> at = next.find(digest, key, result.current)) {
        next.merge(*at, result.registers, edges);
        continue;
      }
      WalkedPath grown;
      grown.path.registers = std::move(result.registers);
      grown.path.marks = std::move(result.marks);
      grown.path.node = result.current;
      if (result.last_edge) grown.path.edges.push_back(std::move(*result.last_edge));
      grown.texts = std::move(texts);
      next.add(digest, std::move(grown));
    }
  }
  return next.take();
}

void StepWalker::push(const ExprPushStep& step, std::span<WalkedPath> frontier) {
  for (WalkedPath& walked : frontier) {
    // A path merged from several arrivals shows the body its own, the first.
    const PathEdge* edge = walked.path.edges.empty() ? nullptr : &walked.path.edges.front();
    walked.path.registers.push_back(push_register(source_, step, walked.path.node, edge, env_));
    walked.texts = key_texts(walked.path.registers, walked.texts);
  }
}

std::vector<StepPath> StepWalker::walk(std::span<const Step> elements, NodeId start, std::span<const Mark> marks,
                                       std::span<const Register> registers) {
  std::vector<WalkedPath> frontier(1);
  frontier[0].path.registers.assign(registers.begin(), registers.end());
  frontier[0].path.marks.assign(marks.begin(), marks.end());
  frontier[0].path.node = start;
  frontier[0].texts = key_texts(frontier[0].path.registers, nullptr);

  for (const Step& element : elements) {
    if (const auto* mark = std::get_if<MarkStep>(&element.node)) {
      for (WalkedPath& walked : frontier) walked.path.marks.push_back(Mark{mark->name, walked.path.node});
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

  std::vector<StepPath> out;
  out.reserve(frontier.size());
  for (WalkedPath& walked : frontier) out.push_back(std::move(walked.path));
  return out;
}

}  // namespace

std::vector<StepPath> walk_step(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                std::span<const Mark> marks, std::span<const Register> registers) {
  StepWalker walker(source, env);
  return walker.walk(elements, start, marks, registers);
}

std::vector<NodeId> walk_step_to_nodes(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                       std::span<const Mark> marks, std::span<const Register> registers) {
  return walk_step_to_nodes([&] { return walk_step(elements, source, start, env, marks, registers); });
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
    // The register keeps the sub-query's value and sample; its parts list stays behind.
    SampledValue result = eval_subcontext(source, node, **query, inner);
    reg.value = std::move(result.value);
    reg.nodes.sample = result.nodes.sample;
  } else {
    begin_node_sample();
    reg.value = eval_operand_to_value(source, node, std::get<Expr>(push.body), inner);
    reg.nodes.sample = end_node_sample().value_or(NodeSample{});
  }
  reg.name = push.name;
  reg.anchor = node;
  reg.command = current_stage_ordinal();
  return reg;
}

}  // namespace nilvo
