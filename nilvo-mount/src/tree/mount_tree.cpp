// The mount tree's answers: ids tagged with their mount's byte, every operation
// routed to the mount that owns the node and its answer re-tagged, and the
// estimates of a descendant step from the root summed over the mounts.

#include "nilvo-mount/src/tree/mount_tree.hpp"

#include "nilvo-mount/src/tree/retag.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace nilvo {

// ---- Ids under the mount's byte ---------------------------------------------

NodeId mount_root_id(const Mount& mount, std::size_t index) {
  // A root that fits in the low 56 bits keeps its value under the mount's byte; a larger one, or
  // one equal to the alias, goes out as the alias, which route turns back into the real root. The
  // source must not be null.
  const NodeId inner = mount.source->root();
  return mount_tag(index) | (inner < mount_root_alias ? inner : mount_root_alias);
}

std::optional<NodeId> Retag::operator()(NodeId inner) {
  // One compare covers both reserved cases on the common path.
  if (inner < mount_root_alias) return tag_ | inner;
  // A root that does not fit goes out as the alias, which routes back to it.
  if (inner == mount_->source->root()) return tag_ | mount_root_alias;
  // Reported once per Retag object, so a long list of ids that do not fit records a single error.
  if (!reported_) {
    reported_ = true;
    record_source_error("mount: node id " + std::to_string(inner) + " of mount '" + mount_->name +
                        "' does not fit in 56 bits");
  }
  return std::nullopt;
}

void Retag::ids(std::vector<NodeId>& items) { ids_from(items, 0); }

// Entries before the given position are left as they are, which lets a caller retag just what was
// appended.
void Retag::ids_from(std::vector<NodeId>& items, std::size_t from) {
  list(items, [](NodeId& id) -> NodeId& { return id; }, from);
}

// ---- The tree and its mounts ------------------------------------------------

namespace {

// A node of a mount, ready to be asked of its source.
struct Routed {
  // Points into the tree's own vector, so prefetch and origin can recover the mount's index by
  // subtraction.
  const Mount* mount = nullptr;
  // The mount's byte already shifted into place, with the low 56 bits zero, ready to be joined to
  // an inner id.
  NodeId tag = 0;
  NodeId inner = 0;
  bool alias = false;  // came in as the all-ones mount-root alias

  const Adapter& source() const { return *mount->source; }
  // route has already replaced the alias by the real root, so the flag merely spares a second call
  // to root().
  bool at_mount_root() const { return alias || inner == mount->source->root(); }
};

// These two tell Retag::list where the id sits in an element; they return a reference so that it
// can be rewritten in place.
NodeId& node_of_pair(DepthPair& pair) { return pair.node; }
NodeId& node_of_link(Link& link) { return link.node; }

// An empty optional means the source has no answer of this kind and must stay apart from an empty
// list, so it is passed through untouched.
void retag_ids(std::optional<std::vector<NodeId>>& answer, const Routed& at) {
  if (answer) Retag(*at.mount, at.tag).ids(*answer);
}

void retag_pairs(std::optional<std::vector<DepthPair>>& answer, const Routed& at) {
  if (answer) Retag(*at.mount, at.tag).list(*answer, node_of_pair);
}

// None comes back in two cases: the source had no node, or its id does not fit under the mount's
// byte.
std::optional<NodeId> retag_one(std::optional<NodeId> inner, const Routed& at) {
  if (!inner) return std::nullopt;
  return Retag(*at.mount, at.tag)(*inner);
}

// "/name/rest" where the name is a mount's: the text from the "/" after the name on.
std::optional<std::string_view> path_inside(std::string_view scope_path, std::string_view name) {
  // For the name "docs", "/docs/a/b" gives "/a/b". "/docs" alone gives none, as nothing follows
  // the name.
  if (!scope_path.starts_with('/')) return std::nullopt;
  std::string_view rest = scope_path.substr(1);
  // The length test comes first and keeps the index in range; the slash test keeps "/docsets/a"
  // from matching "docs".
  if (rest.size() <= name.size() || !rest.starts_with(name) || rest[name.size()] != '/') return std::nullopt;
  return rest.substr(name.size());
}

}  // namespace

MountTree::MountTree(std::vector<Mount> mounts) noexcept : mounts_(std::move(mounts)) {}

MountTree::~MountTree() {
  // Releases the sources from the first mount to the last; the order in which a vector destroys
  // its elements is not fixed by the standard.
  for (Mount& mount : mounts_) mount.source.reset();
}

std::expected<MountTree, std::string> mount_tree_new(std::vector<Mount> mounts) {
  // A mount is told by the top byte of an id and zero is taken by the tree itself, so the count
  // has to stay within what that byte can number.
  if (mounts.size() > max_mounts) {
    return std::unexpected(std::to_string(mounts.size()) + " mounts; at most " + std::to_string(max_mounts) +
                           " can be mounted together");
  }
  return MountTree(std::move(mounts));
}

const Adapter* mount_tree_get_mount(const MountTree& tree, std::size_t i) {
  std::span<const Mount> mounts = tree.mounts();
  // Null stands both for an index past the end and for a mount that has no source.
  return i < mounts.size() ? mounts[i].source.get() : nullptr;
}

// ---- Routing: each operation asked of the owning mount ----------------------

namespace {

// None for the tree's own level and for ids whose top byte names no mount: the
// caller answers the root column for node 0 and empty for the rest.
std::optional<Routed> route(std::span<const Mount> mounts, NodeId node) {
  // Mounts count from one in the top byte: 0x0200000000000007 asks the second mount, mounts[1],
  // for its node 7.
  const NodeId top = node >> mount_byte_shift;
  if (top == 0 || top > mounts.size()) return std::nullopt;
  const Mount& mount = mounts[top - 1];
  // Past this point the source is known to exist, which is why the callers use it without a test
  // of their own.
  if (!mount.source) return std::nullopt;
  Routed at{&mount, top << mount_byte_shift, node & mount_inner_mask, false};
  // The alias is an id the source never gave out, so it is exchanged for the real root before the
  // source sees it.
  if (at.inner == mount_root_alias) {
    at.inner = mount.source->root();
    at.alias = true;
  }
  return at;
}

}  // namespace

// Zero can never be a mount's node, since the byte of a mount is at least one.
NodeId MountTree::root() const { return 0; }

std::vector<NodeId> MountTree::children(NodeId node) const {
  if (node == 0) {
    std::vector<NodeId> out;
    out.reserve(mounts_.size());
    for (std::size_t i = 0; i < mounts_.size(); ++i) {
      // Skipped mounts do not shift the others: the tag comes from the position in the vector, not
      // from the position in this answer.
      if (mounts_[i].source) out.push_back(mount_root_id(mounts_[i], i));
    }
    return out;
  }
  // Zero was handled above, so no route here means an id whose mount does not exist or has no
  // source.
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  std::vector<NodeId> out = at->source().children(at->inner);
  Retag(*at->mount, at->tag).ids(out);
  return out;
}

std::optional<std::string> MountTree::name(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  // The mount's name replaces whatever the source calls its own root, and so matches the names
  // that children_named and the path operations compare.
  if (at->at_mount_root()) return at->mount->name;
  return at->source().name(at->inner);
}

std::optional<NodeId> MountTree::parent(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  // The source is not asked about its own root; this is the step that joins a mount to the tree
  // above it.
  if (at->at_mount_root()) return NodeId{0};
  return retag_one(at->source().parent(at->inner), *at);
}

std::vector<std::string> MountTree::traits(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  // Traits and properties carry no ids that need the mount's byte, so the source's answer is
  // returned as it is.
  return at->source().traits(at->inner);
}

std::optional<Value> MountTree::property(NodeId node, std::string_view name) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().property(at->inner, name);
}

std::vector<Field> MountTree::properties(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  return at->source().properties(at->inner);
}

bool MountTree::walks_for_references() const {
  for (const Mount& mount : mounts_) {
    // A single source that does not walk is enough for false; a tree with no sources answers true.
    if (mount.source && !mount.source->walks_for_references()) return false;
  }
  return true;
}

std::optional<bool> MountTree::may_link(NodeId from, NodeId to) const {
  std::optional<Routed> at = route(mounts_, from);
  if (!at) return std::nullopt;
  // Both ends must belong to the same mount before the source is asked, because it would read
  // another mount's inner id as one of its own nodes.
  if (std::optional<Routed> end = route(mounts_, to); end && end->mount == at->mount) {
    return at->source().may_link(at->inner, end->inner);
  }
  // Across mounts the source cannot judge the target. A reference property on the starting node
  // makes a link possible; without one the answer is left open, not given as false.
  if (at->source().reference_property(at->inner)) return true;
  return std::nullopt;
}

std::vector<std::string> MountTree::link_properties(NodeId from, NodeId to) const {
  std::optional<Routed> at = route(mounts_, from);
  if (!at) return {};
  if (std::optional<Routed> end = route(mounts_, to); end && end->mount == at->mount) {
    return at->source().link_properties(at->inner, end->inner);
  }
  // Follows may_link: for a target in another mount, the node's reference property is the one name
  // that can be offered.
  std::vector<std::string> out;
  if (std::optional<std::string> property = at->source().reference_property(at->inner)) {
    out.push_back(std::move(*property));
  }
  return out;
}

bool MountTree::needs_reference_label(NodeId node, std::string_view property) const {
  std::optional<Routed> at = route(mounts_, node);
  // The test of the route guards the dereference, so a node without a mount answers false.
  return at && at->source().needs_reference_label(at->inner, property);
}

std::optional<std::string> MountTree::reference_label(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().reference_label(at->inner);
}

std::vector<std::string> MountTree::field_names(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  return at->source().field_names(at->inner);
}

// One defining source is enough, the reverse of walks_for_references; with no sources the answer
// is false.
bool MountTree::defines_references() const {
  for (const Mount& mount : mounts_) {
    if (mount.source && mount.source->defines_references()) return true;
  }
  return false;
}

std::optional<std::vector<NodeId>> MountTree::lookup_by_value(std::string_view scope_path,
                                                              std::string_view property,
                                                              const Value& value) const {
  for (std::size_t i = 0; i < mounts_.size(); ++i) {
    const Mount& mount = mounts_[i];
    // The source receives the path with the mount's name removed, as it knows nothing of where it
    // is mounted.
    std::optional<std::string_view> inside = path_inside(scope_path, mount.name);
    if (!inside) continue;
    // The first mount so named decides, even when it answers none.
    if (!mount.source) return std::nullopt;
    std::optional<std::vector<NodeId>> answer = mount.source->lookup_by_value(*inside, property, value);
    if (answer) Retag(mount, mount_tag(i)).ids(*answer);
    return answer;
  }
  return std::nullopt;
}

std::optional<std::vector<NodeId>> MountTree::match_by_value(std::string_view scope_path,
                                                             std::string_view property,
                                                             std::optional<std::string_view> label,
                                                             NodeId node) const {
  // The mount comes from the node here, not from the first matching name as in lookup_by_value;
  // the path must then lie inside that same mount.
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  std::optional<std::string_view> inside = path_inside(scope_path, at->mount->name);
  if (!inside) return std::nullopt;
  std::optional<std::vector<NodeId>> answer =
      at->source().match_by_value(*inside, property, label, at->inner);
  // The match runs on inner ids throughout, so the byte is added to the finished answer.
  retag_ids(answer, *at);
  return answer;
}

std::vector<NodeId> MountTree::non_tree_nodes() const {
  std::vector<NodeId> out;
  for (std::size_t i = 0; i < mounts_.size(); ++i) {
    const Mount& mount = mounts_[i];
    if (!mount.source) continue;
    std::vector<NodeId> part = mount.source->non_tree_nodes();
    Retag(mount, mount_tag(i)).ids(part);
    // The first part that has nodes is moved in whole instead of copied; later ones are appended
    // in mount order. Each part is retagged before it joins, while its mount is still known.
    if (out.empty()) {
      out = std::move(part);
    } else {
      out.insert(out.end(), part.begin(), part.end());
    }
  }
  return out;
}

NodeId MountTree::child_host(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  // The tree root hosts its own children; an id of no mount has nothing to host.
  if (!at) return node;
  // A host that does not fit leaves the node its own host.
  return Retag(*at->mount, at->tag)(at->source().child_host(at->inner)).value_or(node);
}

std::vector<NodeId> MountTree::children_named(NodeId node, std::string_view name) const {
  std::vector<NodeId> out;
  children_named_into(node, name, out);
  return out;
}

// The source appends its own ids to `out`; only that tail is retagged.
void MountTree::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  // Every mount of that name is listed, so two mounts that share a name give two nodes.
  if (node == 0) {
    for (std::size_t i = 0; i < mounts_.size(); ++i) {
      if (mounts_[i].source && mounts_[i].name == name) out.push_back(mount_root_id(mounts_[i], i));
    }
    return;
  }
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return;
  // The caller may already have ids in the vector, and those carry their own mount's byte; tagging
  // them again would spoil them.
  const std::size_t from = out.size();
  at->source().children_named_into(at->inner, name, out);
  Retag(*at->mount, at->tag).ids_from(out, from);
}

bool MountTree::name_is(NodeId node, std::string_view text) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return false;
  // Must agree with name(): at a mount's root the mount's name counts and the source's does not.
  if (at->at_mount_root()) return at->mount->name == text;
  return at->source().name_is(at->inner, text);
}

bool MountTree::has_trait(NodeId node, std::string_view word) const {
  std::optional<Routed> at = route(mounts_, node);
  // The tree's own root has no traits and answers false for every word.
  return at && at->source().has_trait(at->inner, word);
}

std::optional<Value> MountTree::default_value(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().default_value(at->inner);
}

std::optional<Value> MountTree::metadata(NodeId node, std::string_view name) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().metadata(at->inner, name);
}

std::span<const std::string_view> MountTree::metadata_names(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  // A span owns nothing, so the names it refers to must be kept alive elsewhere for as long as the
  // caller reads them.
  return at->source().metadata_names(at->inner);
}

std::vector<Link> MountTree::links(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  std::vector<Link> out = at->source().links(at->inner);
  // The id in each link is rewritten here, while the link's other members stay as the source set
  // them.
  Retag(*at->mount, at->tag).list(out, node_of_link);
  return out;
}

std::vector<Link> MountTree::backlinks(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return {};
  std::vector<Link> out = at->source().backlinks(at->inner);
  Retag(*at->mount, at->tag).list(out, node_of_link);
  return out;
}

std::optional<NodeId> MountTree::resolve(NodeId node, std::string_view property,
                                         std::optional<std::string_view> label) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  // The source resolves within itself, so the node it finds gets the same byte as the node that
  // was asked about.
  return retag_one(at->source().resolve(at->inner, property, label), *at);
}

std::optional<ExternalReference> MountTree::external_reference(NodeId node, std::string_view property,
                                                               std::optional<std::string_view> label) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().external_reference(at->inner, property, label);
}

std::optional<NodeId> MountTree::resolve_fragment(NodeId base, std::string_view fragment) const {
  std::optional<Routed> at = route(mounts_, base);
  if (!at) return std::nullopt;
  // Base and result share a mount: the fragment is looked up by the source that owns the base.
  return retag_one(at->source().resolve_fragment(at->inner, fragment), *at);
}

std::optional<std::string> MountTree::reference_property(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().reference_property(at->inner);
}

std::optional<std::string> MountTree::reference_label_of(NodeId node, std::string_view property) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  return at->source().reference_label_of(at->inner, property);
}

std::optional<Value> MountTree::link_property(NodeId from, std::string_view label, NodeId to,
                                              std::string_view property) const {
  std::optional<Routed> at = route(mounts_, from);
  if (!at) return std::nullopt;
  std::optional<Routed> end = route(mounts_, to);
  // A link property is asked for when one source owns both ends; otherwise the inner id of the
  // target would point at an unrelated node.
  if (!end || end->mount != at->mount) return std::nullopt;
  return at->source().link_property(at->inner, label, end->inner, property);
}

std::optional<NodeId> MountTree::resolve_address(std::string_view address) const {
  // The order of the mounts decides when more than one source knows the address.
  for (std::size_t i = 0; i < mounts_.size(); ++i) {
    const Mount& mount = mounts_[i];
    if (!mount.source) continue;
    // The first answer stands; one that does not fit is dropped, not passed on.
    if (std::optional<NodeId> inner = mount.source->resolve_address(address)) {
      return Retag(mount, mount_tag(i))(*inner);
    }
  }
  return std::nullopt;
}

std::optional<std::vector<NodeId>> MountTree::referrers_of(NodeId node, std::optional<std::string_view> property,
                                                           std::optional<std::string_view> label) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  std::optional<std::vector<NodeId>> answer = at->source().referrers_of(at->inner, property, label);
  // The referrers come from the node's own source, so one tag serves them all.
  retag_ids(answer, *at);
  return answer;
}

std::optional<std::vector<DepthPair>> MountTree::descendants_with_trait(NodeId node, std::string_view word) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  std::optional<std::vector<DepthPair>> answer = at->source().descendants_with_trait(at->inner, word);
  // Depths stay as they are, because the source counted them from the same starting node; just the
  // ids change.
  retag_pairs(answer, *at);
  return answer;
}

std::optional<std::vector<DepthPair>> MountTree::descendants_where(NodeId node, std::string_view name,
                                                                   std::string_view property,
                                                                   const Value& value) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  std::optional<std::vector<DepthPair>> answer = at->source().descendants_where(at->inner, name, property, value);
  retag_pairs(answer, *at);
  return answer;
}

std::optional<StepAnswer> MountTree::step_fast_path(NodeId node, const ChildStep& step) const {
  if (node == 0) {
    // A descendant step, or a child step without a name, is left to the engine by answering none.
    if (step.descendant || !step.name) return std::nullopt;
    StepAnswer answer;
    // Mounts are direct children of the root, hence depth 1. A name that no mount has gives an
    // answer with no hits, which is a result and not a refusal.
    for (NodeId id : children_named(0, *step.name)) answer.hits.push_back(DepthPair{id, 1});
    // The tree applies no predicate itself: the engine still tests every one.
    answer.applied.assign(step.predicates.size(), false);
    return answer;
  }
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return std::nullopt;
  std::optional<StepAnswer> answer = at->source().step_fast_path(at->inner, step);
  // The record of which predicates the source applied passes through with the answer; only the
  // hits hold ids.
  if (answer) Retag(*at->mount, at->tag).list(answer->hits, node_of_pair);
  return answer;
}

std::optional<std::vector<bool>> MountTree::pushable_predicates(std::span<const std::string> path,
                                                                const ChildStep& step) const {
  if (path.empty()) return std::nullopt;
  for (const Mount& mount : mounts_) {
    // The first element of the path is the mount's name, and the source is given the rest. As in
    // lookup_by_value, the first mount of that name decides, even when its answer is none.
    if (mount.name != path.front()) continue;
    if (!mount.source) return std::nullopt;
    return mount.source->pushable_predicates(path.subspan(1), step);
  }
  return std::nullopt;
}

std::optional<StepEstimate> MountTree::estimate_step(std::span<const std::string> path,
                                                     const ChildStep& step) const {
  // Three cases follow: a path into a mount is that source's to estimate, a child step from the
  // root is answered from the mount list, and a descendant step from the root is summed over the
  // sources.
  if (!path.empty()) {
    for (const Mount& mount : mounts_) {
      if (mount.name != path.front()) continue;
      if (!mount.source) return std::nullopt;
      return mount.source->estimate_step(path.subspan(1), step);
    }
    return std::nullopt;
  }
  if (!step.descendant) {
    StepEstimate estimate;
    // The list of mounts is already in memory, so the step reads no bytes and sends no requests.
    estimate.bytes = CountRange{0, 0};
    estimate.requests = 0;
    const std::uint64_t count = mounts_.size();
    estimate.nodes = step.name ? CountRange{0, 1} : CountRange{count, count};
    estimate.cost = CostClass::memory;
    estimate.exactness = Exactness::exact;
    return estimate;
  }
  // Unknown parts make the whole unknown: a sum over the remaining mounts would look complete and
  // be too small. A tree with no mounts also ends with none.
  std::optional<StepEstimate> total;
  for (const Mount& mount : mounts_) {
    if (!mount.source) return std::nullopt;
    // The empty path stands for the source's own root, from which its share of the descendants is
    // counted.
    std::optional<StepEstimate> part = mount.source->estimate_step({}, step);
    if (!part) return std::nullopt;
    total = total ? combine_estimates(*total, *part) : *part;
  }
  return total;
}

void MountTree::prefetch(std::span<const NodeId> nodes, LinkDirection direction) const {
  // One group per mount, so that each source gets its nodes in a single call instead of one call
  // per node.
  std::vector<std::vector<NodeId>> groups(mounts_.size());
  for (NodeId node : nodes) {
    std::optional<Routed> at = route(mounts_, node);
    if (!at) continue;
    // The distance from the start of the vector is the mount's index. The inner id is stored with
    // the alias already resolved.
    groups[static_cast<std::size_t>(at->mount - mounts_.data())].push_back(at->inner);
  }
  for (std::size_t i = 0; i < mounts_.size(); ++i) {
    // A group has nodes only if route accepted them, which means the source is there; this test
    // therefore also covers mounts without one.
    if (!groups[i].empty()) mounts_[i].source->prefetch(groups[i], direction);
  }
}

std::optional<std::uint64_t> MountTree::child_count(NodeId node, const ChildStep& step) const {
  // The qualified call runs the base class's version; without the qualifier the method would call
  // itself.
  return Adapter::child_count(node, step);
}

void MountTree::prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const {
  Adapter::prefetch_fields(nodes, names);
}

std::uint32_t MountTree::quantifier_hint() const {
  std::optional<std::uint32_t> largest;
  for (const Mount& mount : mounts_) {
    if (!mount.source) continue;
    const std::uint32_t hint = mount.source->quantifier_hint();
    // The first hint is taken whatever its size, so hints of 8 and 16 give 16. The fallback of 32
    // applies just when no mount has a source.
    if (!largest || hint > *largest) largest = hint;
  }
  return largest.value_or(32);
}

OriginRecord MountTree::origin(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return OriginRecord{};
  // mount_origin_record takes the mount's index, recovered here from the pointer that route
  // returned.
  const std::size_t index = static_cast<std::size_t>(at->mount - mounts_.data());
  // What the source knows about the node is joined with the record of the mount itself. Both are
  // asked with the inner id.
  return merge_origin_records(at->source().origin(at->inner), mount_origin_record(*this, index, at->inner));
}

bool MountTree::is_attached(NodeId node) const {
  // The root has no mount to route to, so without this line it would count as detached.
  if (node == 0) return true;
  std::optional<Routed> at = route(mounts_, node);
  return at && at->source().is_attached(at->inner);
}

OriginList MountTree::origins(NodeId node) const {
  std::optional<Routed> at = route(mounts_, node);
  if (!at) return OriginList{};
  const std::size_t index = static_cast<std::size_t>(at->mount - mounts_.data());
  // Keeps the source's origins as a list and adds the mount's record to them, where origin()
  // merges the two into one record.
  return layered_origin_list(at->source().origins(at->inner), mount_origin_record(*this, index, at->inner));
}

std::optional<UnitResolution> MountTree::parse_literal(std::string_view text) const {
  for (const Mount& mount : mounts_) {
    if (!mount.source) continue;
    // Sources are tried in mount order and the first that can read the text decides its meaning;
    // later ones are not asked.
    if (std::optional<UnitResolution> answer = mount.source->parse_literal(text)) return answer;
  }
  return std::nullopt;
}

// ---- Step estimates summed --------------------------------------------------

namespace {

// The builtin returns true when the true sum does not fit. The maximum then stands in for it,
// where plain unsigned addition would wrap round to a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint32_t>::max() : sum;
}

CountRange add_ranges(const CountRange& a, const CountRange& b) {
  // Both ends are held separately, so a range can keep an exact low end while its high end sits at
  // the maximum.
  return CountRange{saturating_add(a.low, b.low), saturating_add(a.high, b.high)};
}

}  // namespace

// estimate_step calls this once for each mount after the first, with the running total as the
// first argument.
StepEstimate combine_estimates(const StepEstimate& a, const StepEstimate& b) {
  StepEstimate out;
  if (a.bytes && b.bytes) {
    out.bytes = add_ranges(*a.bytes, *b.bytes);
  } else {
    // A side without a byte range adds nothing, so the result then covers the other side alone.
    out.bytes = a.bytes ? a.bytes : b.bytes;
  }
  if (a.requests && b.requests) {
    out.requests = saturating_add(*a.requests, *b.requests);
  } else {
    out.requests = a.requests ? a.requests : b.requests;
  }
  out.nodes = add_ranges(a.nodes, b.nodes);
  // The enumerators are compared by their order, so that order must run from cheap to costly, and
  // for exactness from least to most certain.
  out.cost = std::max(a.cost, b.cost);
  out.exactness = std::min(a.exactness, b.exactness);
  return out;
}

}  // namespace nilvo
