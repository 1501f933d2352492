// Answers read off any source's nodes: the slash path up from a node, the
// trait filter at one node, and the capped count walk down a tree.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include "nilvo-engine/src/plan/plan.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- slash paths

std::string node_path_text(const Adapter& source, NodeId node, NamePathRoot root) {
  // The labels, node side first, in a list kept for the thread (taken out
  // while in use: a source's `name` may itself ask for a path). A tree's
  // parents cannot go round, so only another source's climb keeps the nodes
  // it passed.
  thread_local std::vector<std::string> kept;
  std::vector<std::string> names;
  names.swap(kept);
  names.clear();
  const bool tree = source.is_tree();
  std::unordered_set<NodeId> seen;
  if (!tree) seen.insert(node);
  NodeId current = node;
  for (;;) {
    std::optional<NodeId> up = source.parent(current);
    if (!up) {
      if (root == NamePathRoot::named) {
        if (std::optional<std::string> label = source.name(current)) names.push_back(std::move(*label));
      }
      break;
    }
    if (std::optional<std::string> label = source.name(current)) names.push_back(std::move(*label));
    if (!tree && !seen.insert(*up).second) break;
    current = *up;
  }
  std::size_t length = 1;
  for (const std::string& label : names) length += label.size() + 1;
  std::string out;
  out.reserve(length);
  out += '/';
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) out += '/';
    out += *it;
  }
  if (names.capacity() > kept.capacity()) names.swap(kept);
  return out;
}

NodePathWriter::NodePathWriter(const Adapter& source, NamePathRoot root, PathRoad road) noexcept
    : source_(&source), root_(root), tree_(source.is_tree()), descends_(tree_ && road == PathRoad::any) {}

bool NodePathWriter::descend(NodeId node, std::size_t& kept) {
  // Ranges nest: the chain's nodes that hold `node` are its first ones.
  std::size_t depth = chain_.size();
  while (depth > 0 && !(chain_[depth - 1] <= node && node < ranges_[depth - 1].end)) --depth;
  NodeId at = depth > 0 ? chain_[depth - 1] : source_->root();
  NodeId end = depth > 0 ? ranges_[depth - 1].end : std::numeric_limits<NodeId>::max();
  // A node past the child the last chain took from `at` lies under a later
  // child: in document order, most often the next.
  std::uint64_t from = 0;
  if (depth > 0 && depth < chain_.size() && node >= ranges_[depth].end) from = ranges_[depth].place + 1;
  up_.clear();
  if (depth == 0) up_.push_back(ChildRange{at, end, 0});
  // Each step goes to a later id no later than the node, so the loop ends.
  while (at != node) {
    const std::optional<ChildRange> step = source_->child_toward(at, end, node, from);
    if (!step || step->child <= at || step->child > node || step->end <= node) return false;
    at = step->child;
    end = step->end;
    from = 0;
    up_.push_back(*step);
  }
  std::reverse(up_.begin(), up_.end());
  kept = depth;
  return true;
}

bool NodePathWriter::climb(NodeId node, std::size_t& kept) {
  // The climb stops at a node of the last chain: in a tree its ancestors are
  // the chain's entries before it. Only the chain's deepest entries are looked
  // at, so a deep chain costs no scan per step; a climb that meets none of them
  // goes up to the root and is matched from there.
  constexpr std::size_t looked_at = 8;
  const std::size_t first_looked = chain_.size() > looked_at ? chain_.size() - looked_at : 0;
  up_.clear();
  kept = 0;
  for (NodeId current = node;;) {
    for (std::size_t i = chain_.size(); i > first_looked; --i) {
      if (chain_[i - 1] == current) {
        kept = i;
        return true;
      }
    }
    up_.push_back(ChildRange{current, 0, 0});
    std::optional<NodeId> parent = source_->parent(current);
    if (!parent) break;
    current = *parent;
  }
  const std::size_t climbed = up_.size();
  while (kept < chain_.size() && kept < climbed && chain_[kept] == up_[climbed - 1 - kept].child) ++kept;
  up_.erase(up_.end() - static_cast<std::ptrdiff_t>(kept), up_.end());
  return true;
}

std::string_view NodePathWriter::path(NodeId node) {
  if (!tree_) {
    text_ = node_path_text(*source_, node, root_);
    return text_;
  }
  std::size_t kept = 0;
  if (descends_ && !descend(node, kept)) {
    // The source keeps no ranges, or not for this node: climb from here on,
    // over a chain with no ranges to trust.
    descends_ = false;
    chain_.clear();
    ends_.clear();
    ranges_.clear();
  }
  if (!descends_) climb(node, kept);
  // Only ever shortened here: no growth to provide for.
  chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(kept), chain_.end());
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(kept), ends_.end());
  if (descends_) ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(kept), ranges_.end());
  // An end is the length times two, plus one once a label is written (an
  // empty label still takes its slash).
  bool labelled = kept != 0 && (ends_.back() & 1) != 0;
  if (kept == 0) {
    text_.assign(1, '/');
  } else {
    text_.resize(ends_.back() >> 1);
  }
  // `up_` holds the nodes below the kept chain, the deepest first.
  for (std::size_t i = up_.size(); i > 0; --i) {
    const NodeId at = up_[i - 1].child;
    if (!chain_.empty() || root_ == NamePathRoot::named) {
      const std::size_t before = text_.size();
      if (labelled) text_ += '/';
      // The chain's last node is the parent found for `at`.
      const bool named = chain_.empty() ? source_->name_into(at, text_)
                         : descends_    ? source_->name_at_into(at, chain_.back(), up_[i - 1].place, text_)
                                        : source_->name_under_into(at, chain_.back(), text_);
      if (named) {
        labelled = true;
      } else {
        text_.resize(before);
      }
    }
    chain_.push_back(at);
    ends_.push_back(text_.size() << 1 | (labelled ? 1 : 0));
    if (descends_) ranges_.push_back(up_[i - 1]);
  }
  return text_;
}

// ---------------------------------------------------------------- trait filters

namespace {

bool is_any_trait_literal(std::string_view literal) { return literal == "*" || literal == "!*"; }

bool literal_holds(const Adapter& source, NodeId node, bool has_any_trait, std::string_view literal) {
  if (literal == "*") return has_any_trait;
  if (literal == "!*") return !has_any_trait;
  // A lone "!" negates the empty word, the same reading as "!" before any word.
  if (literal.starts_with('!')) return !source.has_trait(node, literal.substr(1));
  return source.has_trait(node, literal);
}

}  // namespace

bool trait_clause_holds(const Adapter& source, NodeId node, bool has_any_trait,
                        std::span<const std::string> clause) {
  for (const std::string& literal : clause) {
    if (literal_holds(source, node, has_any_trait, literal)) return true;
  }
  return false;
}

bool node_traits_match(const Adapter& source, NodeId node, std::span<const std::vector<std::string>> filter) {
  // The trait list is only needed for the two wildcard literals; most filters name words.
  bool needs_traits = false;
  for (const std::vector<std::string>& clause : filter) {
    for (const std::string& literal : clause) {
      if (is_any_trait_literal(literal)) {
        needs_traits = true;
        break;
      }
    }
    if (needs_traits) break;
  }
  const bool has_any_trait = needs_traits && !source.traits(node).empty();
  for (const std::vector<std::string>& clause : filter) {
    if (!trait_clause_holds(source, node, has_any_trait, clause)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- the capped count walk

CountWalkTree::~CountWalkTree() = default;

namespace {

std::uint64_t add_measure(std::uint64_t sum, std::uint64_t more) noexcept {
  return sum > unbounded_count - more ? unbounded_count : sum + more;
}

}  // namespace

std::optional<StepEstimate> estimate_tree_step(const CountWalkTree& tree, std::span<const std::string> path,
                                               const ChildStep& step) {
  NodeId at = tree.walk_root();
  std::vector<NodeId> kids;
  for (const std::string& segment : path) {
    kids.clear();
    tree.walk_children(at, kids);
    std::optional<NodeId> only;
    for (NodeId kid : kids) {
      if (!tree.walk_name_is(kid, segment)) continue;
      if (only) return std::nullopt;
      only = kid;
    }
    if (!only) return std::nullopt;
    at = *only;
  }

  auto matches = [&](NodeId node) { return !step.name || tree.walk_name_is(node, *step.name); };
  const bool measured = tree.walk_measures_bytes();
  std::uint64_t bytes = 0;
  auto over_cap = [&](std::uint64_t count) {
    return (step.node_cap && count > *step.node_cap) || (measured && step.byte_cap && bytes > *step.byte_cap);
  };

  std::uint64_t count = 0;
  bool stopped = false;
  kids.clear();
  tree.walk_children(at, kids);
  if (!step.descendant) {
    for (NodeId kid : kids) {
      if (!matches(kid)) continue;
      ++count;
      if (measured) bytes = add_measure(bytes, tree.walk_bytes(kid));
      if (over_cap(count)) {
        stopped = true;
        break;
      }
    }
  } else {
    // Depth first from the children; the stack holds what is left to visit and
    // the last child pushed is taken first.
    std::vector<NodeId> stack(kids.begin(), kids.end());
    std::uint64_t visits = 0;
    while (!stack.empty()) {
      if (visits == count_walk_visit_budget) {
        stopped = true;
        break;
      }
      NodeId node = stack.back();
      stack.pop_back();
      ++visits;
      if (matches(node)) {
        ++count;
        if (measured) bytes = add_measure(bytes, tree.walk_bytes(node));
        if (over_cap(count)) {
          stopped = true;
          break;
        }
      }
      kids.clear();
      tree.walk_children(node, kids);
      stack.insert(stack.end(), kids.begin(), kids.end());
    }
  }

  StepEstimate estimate;
  estimate.cost = CostClass::memory;
  bool further = !step.predicates.empty() || !step.traits.empty();
  if (stopped) {
    estimate.nodes = CountRange{count, unbounded_count};
    estimate.exactness = Exactness::bound;
  } else if (further) {
    estimate.nodes = CountRange{0, count};
    estimate.exactness = Exactness::bound;
  } else {
    estimate.nodes = CountRange{count, count};
    estimate.exactness = Exactness::exact;
  }
  if (measured) {
    estimate.bytes = stopped ? CountRange{bytes, unbounded_count} : CountRange{0, bytes};
    estimate.requests = 0;
  }
  return estimate;
}

}  // namespace nilvo
