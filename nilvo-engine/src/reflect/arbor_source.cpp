// The arbor through the adapter interface. Plain nodes answer from the node
// list; data nodes (top bit set) are translated to the dataset's ids, asked
// there, and the node ids in the answer interned on the way back. No
// reference into the intern table is held across a call into the dataset.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-engine/src/plan/plan.hpp"

#include <array>
#include <unordered_set>
#include <utility>

namespace nilvo {
namespace {

// The property `default_value` shows per kind.
std::optional<std::string_view> primary_property(std::string_view kind) {
  // A kind that is not in this table has no default value.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> table = {{
      {"cmd", "name"},
      {"agg", "name"},
      {"push", "name"},
      {"agg-push", "name"},
      {"expr-push", "name"},
      {"subcontext", "name"},
      {"step", "matcher"},
      {"arith", "op"},
      {"compare", "op"},
      {"recall", "ref"},
      {"peer-reg", "ref"},
      {"agg-recall", "ref"},
      {"literal", "value"},
      {"predicate", "value"},
      {"projection", "key"},
  }};
  for (const auto& [k, property] : table) {
    if (k == kind) return property;
  }
  return std::nullopt;
}

// These names must match the ones `metadata` answers for node 0. metadata_names returns a view of
// this array, which is why it has static storage.
constexpr std::array<std::string_view, 2> root_metadata_names = {"source", "vocabulary"};

bool is_data_id(NodeId node) { return (node & arbor_data_bit) != 0; }

std::shared_ptr<const QueryArbor> share_arbor(QueryArbor arbor) {
  return std::make_shared<const QueryArbor>(std::move(arbor));
}

QueryArbor with_data(QueryArbor arbor, const Adapter& data) {
  // Borrowed: an aliasing handle that owns nothing.
  arbor.data = std::shared_ptr<const Adapter>(std::shared_ptr<const Adapter>(), &data);
  // Interned ids are positions in these tables and mean something only for one dataset, so entries
  // left from another one must go.
  arbor.data_ids.clear();
  arbor.data_index.clear();
  return arbor;
}

// An absent answer stays absent and is not turned into an empty list, so the two remain distinct
// for the caller. Only the node ids change; the depths stay as the dataset gave them.
std::optional<std::vector<DepthPair>> interned_pairs(const QueryArbor& arbor,
                                                     std::optional<std::vector<DepthPair>> pairs) {
  if (pairs) {
    for (DepthPair& pair : *pairs) pair.node = intern_data_node(arbor, pair.node);
  }
  return pairs;
}

std::optional<std::vector<NodeId>> interned_list(const QueryArbor& arbor, std::optional<std::vector<NodeId>> ids) {
  if (ids) {
    for (NodeId& id : *ids) id = intern_data_node(arbor, id);
  }
  return ids;
}

std::vector<Link> interned_links(const QueryArbor& arbor, std::vector<Link> links) {
  for (Link& link : links) link.node = intern_data_node(arbor, link.node);
  return links;
}

}  // namespace

// The arbor is moved behind a shared const handle. The node list is not changed through it, so
// views into it hold as long as the arbor lives.
QueryArborAdapter::QueryArborAdapter(QueryArbor arbor) : arbor_(share_arbor(std::move(arbor))) {}
// A null handle is replaced by a new, empty arbor, so `arbor_` is never null and the methods use
// it without a check.
QueryArborAdapter::QueryArborAdapter(std::shared_ptr<const QueryArbor> arbor)
    : arbor_(arbor ? std::move(arbor) : share_arbor(new_query_arbor())) {}
// The dataset is borrowed, not owned: it must outlive this adapter and anyone who shares its
// arbor.
QueryArborAdapter::QueryArborAdapter(QueryArbor arbor, const Adapter& data)
    : arbor_(share_arbor(with_data(std::move(arbor), data))) {}
QueryArborAdapter::~QueryArborAdapter() = default;

// The gate between the two id spaces. An id with the data bit and position 3 becomes data_ids[3],
// the dataset's own id. Plain nodes, an arbor without a dataset and positions not yet interned
// give nothing, so a result also proves that data() can be called.
std::optional<NodeId> QueryArborAdapter::data_node(NodeId node) const {
  if (!is_data_id(node) || data() == nullptr) return std::nullopt;
  const NodeId position = node & ~arbor_data_bit;
  if (position >= arbor_->data_ids.size()) return std::nullopt;
  return arbor_->data_ids[position];
}

// The way back: each id from the dataset is replaced by its interned one, in the same order. Ids
// must pass through here or a sibling helper before they leave the adapter, or they would be read
// as list nodes.
std::vector<NodeId> QueryArborAdapter::interned(std::vector<NodeId> ids) const {
  for (NodeId& id : ids) id = intern_data_node(*arbor_, id);
  return ids;
}

std::vector<NodeId> QueryArborAdapter::children(NodeId node) const { return arbor_children(*arbor_, node); }

std::optional<std::string> QueryArborAdapter::name(NodeId node) const { return arbor_name(*arbor_, node); }

std::optional<NodeId> QueryArborAdapter::parent(NodeId node) const { return arbor_parent(*arbor_, node); }

std::vector<std::string> QueryArborAdapter::traits(NodeId node) const {
  // Traits exist only on data nodes; a reflected node has none.
  if (const std::optional<NodeId> inner = data_node(node)) return data()->traits(*inner);
  return {};
}

std::optional<Value> QueryArborAdapter::property(NodeId node, std::string_view name) const {
  // The bit is tested before the lookup, so a data id that cannot be translated answers nothing
  // instead of being tried as a list node.
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    return inner ? data()->property(*inner, name) : std::nullopt;
  }
  if (const Value* value = arbor_property(*arbor_, node, name)) return *value;
  return std::nullopt;
}

// Plain nodes list no properties, so a record view of one shows its children's
// kinds rather than its scalar fields.
std::vector<Field> QueryArborAdapter::properties(NodeId node) const {
  if (const std::optional<NodeId> inner = data_node(node)) return data()->properties(*inner);
  return {};
}

bool QueryArborAdapter::walks_for_references() const {
  // Without a dataset there is nothing to search for references; the list's own links are worked
  // out by arbor_deref on demand.
  return data() != nullptr ? data()->walks_for_references() : false;
}

std::optional<bool> QueryArborAdapter::may_link(NodeId from, NodeId to) const {
  const std::optional<NodeId> a = data_node(from);
  const std::optional<NodeId> b = data_node(to);
  // The dataset knows only its own nodes. If either end is a reflected node there is no answer,
  // which is not the same as answering false.
  if (!a || !b) return std::nullopt;
  return data()->may_link(*a, *b);
}

std::vector<std::string> QueryArborAdapter::link_properties(NodeId from, NodeId to) const {
  const std::optional<NodeId> a = data_node(from);
  const std::optional<NodeId> b = data_node(to);
  if (!a || !b) return {};
  return data()->link_properties(*a, *b);
}

bool QueryArborAdapter::needs_reference_label(NodeId node, std::string_view property) const {
  const std::optional<NodeId> inner = data_node(node);
  // The left side guards the right: `inner` is read only when it holds an id.
  return inner && data()->needs_reference_label(*inner, property);
}

std::optional<std::string> QueryArborAdapter::reference_label(NodeId node) const {
  if (const std::optional<NodeId> inner = data_node(node)) return data()->reference_label(*inner);
  return std::nullopt;
}

// For a reflected node the field names are the distinct kinds of its children, in order of first
// sight: step, branch, step gives step, branch. With a dataset attached, reflected nodes list
// none.
std::vector<std::string> QueryArborAdapter::field_names(NodeId node) const {
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    return inner ? data()->field_names(*inner) : std::vector<std::string>{};
  }
  if (data() != nullptr || node >= arbor_->nodes.size()) return {};
  std::vector<std::string> kinds;
  // The set holds views of the kinds stored in the arbor, which does not change during the loop.
  std::unordered_set<std::string_view, KeyedTextHash> seen;
  for (NodeId child : arbor_->nodes[node].children) {
    const std::optional<std::string>& kind = arbor_->nodes[child].kind;
    if (kind && seen.insert(*kind).second) kinds.push_back(*kind);
  }
  return kinds;
}

bool QueryArborAdapter::defines_references() const {
  // A plain arbor has references of its own, recalls and context levels, so it says true even
  // without a dataset.
  return data() != nullptr ? data()->defines_references() : true;
}

std::optional<std::vector<NodeId>> QueryArborAdapter::lookup_by_value(std::string_view scope_path,
                                                                      std::string_view property,
                                                                      const Value& value) const {
  // Reflected nodes have no index by value, so without a dataset the answer is absent and not an
  // empty match.
  if (data() == nullptr) return std::nullopt;
  return interned_list(*arbor_, data()->lookup_by_value(scope_path, property, value));
}

std::optional<std::vector<NodeId>> QueryArborAdapter::match_by_value(std::string_view scope_path,
                                                                     std::string_view target_property,
                                                                     std::optional<std::string_view> source_property,
                                                                     NodeId source_node) const {
  const std::optional<NodeId> inner = data_node(source_node);
  // The value to match is taken from the source node, so that node must be one the dataset knows.
  if (!inner) return std::nullopt;
  return interned_list(*arbor_, data()->match_by_value(scope_path, target_property, source_property, *inner));
}

std::vector<NodeId> QueryArborAdapter::non_tree_nodes() const {
  // Reflected nodes all hang in the tree; only the dataset can have nodes outside it.
  if (data() == nullptr) return {};
  return interned(data()->non_tree_nodes());
}

NodeId QueryArborAdapter::child_host(NodeId node) const {
  if (const std::optional<NodeId> inner = data_node(node)) {
    return intern_data_node(*arbor_, data()->child_host(*inner));
  }
  // A reflected node is its own host, as is a data id that cannot be translated.
  return node;
}

std::vector<NodeId> QueryArborAdapter::children_named(NodeId node, std::string_view name) const {
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    return inner ? interned(data()->children_named(*inner, name)) : std::vector<NodeId>{};
  }
  // Filters the list by kind directly, without copying the children first.
  if (node >= arbor_->nodes.size()) return {};
  std::vector<NodeId> found;
  for (NodeId child : arbor_->nodes[node].children) {
    const std::optional<std::string>& kind = arbor_->nodes[child].kind;
    if (kind && *kind == name) found.push_back(child);
  }
  // The dataset's root is added last, the same place arbor_children gives it, so both ways of
  // reaching the children agree on the order.
  if (node == 0 && data() != nullptr && name == "data") found.push_back(intern_data_node(*arbor_, data()->root()));
  return found;
}

bool QueryArborAdapter::name_is(NodeId node, std::string_view text) const {
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    if (!inner) return false;
    // Within the arbor the dataset's root is called "data", whatever name the dataset itself gives
    // it. children_named uses the same word, and the two must stay the same.
    if (*inner == data()->root()) return text == "data";
    return data()->name_is(*inner, text);
  }
  if (node >= arbor_->nodes.size()) return false;
  const std::optional<std::string>& kind = arbor_->nodes[node].kind;
  return kind && *kind == text;
}

bool QueryArborAdapter::has_trait(NodeId node, std::string_view word) const {
  const std::optional<NodeId> inner = data_node(node);
  // A reflected node never has a trait, in line with `traits`.
  return inner && data()->has_trait(*inner, word);
}

// For a reflected node this is the one property that stands for its kind: a compare node shows its
// "op", a step its "matcher". A kind without such a property, or a node that lacks it, has no
// default.
std::optional<Value> QueryArborAdapter::default_value(NodeId node) const {
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    return inner ? data()->default_value(*inner) : std::nullopt;
  }
  if (node >= arbor_->nodes.size() || !arbor_->nodes[node].kind) return std::nullopt;
  const std::optional<std::string_view> primary = primary_property(*arbor_->nodes[node].kind);
  if (!primary) return std::nullopt;
  if (const Value* value = arbor_property(*arbor_, node, *primary)) return *value;
  return std::nullopt;
}

std::optional<Value> QueryArborAdapter::metadata(NodeId node, std::string_view name) const {
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    return inner ? data()->metadata(*inner, name) : std::nullopt;
  }
  // Among the reflected nodes only the root carries metadata.
  if (node != 0) return std::nullopt;
  // A name added here also belongs in root_metadata_names, or it can be read but not listed.
  if (name == "source") return Value::text(arbor_->source);
  if (name == "vocabulary") return Value::integer(2);
  return std::nullopt;
}

std::span<const std::string_view> QueryArborAdapter::metadata_names(NodeId node) const {
  if (const std::optional<NodeId> inner = data_node(node)) return data()->metadata_names(*inner);
  if (node == 0) return root_metadata_names;
  return {};
}

std::vector<Link> QueryArborAdapter::links(NodeId node) const {
  // Both link directions have only the end node translated; the other parts of each link pass
  // through unchanged.
  if (const std::optional<NodeId> inner = data_node(node)) return interned_links(*arbor_, data()->links(*inner));
  return {};
}

std::vector<Link> QueryArborAdapter::backlinks(NodeId node) const {
  if (const std::optional<NodeId> inner = data_node(node)) {
    return interned_links(*arbor_, data()->backlinks(*inner));
  }
  return {};
}

// Three cases: a data node is resolved by the dataset and the target interned; a reflected node
// beside a dataset points nowhere; a reflected node in a plain arbor goes to arbor_deref, which
// does not use the label.
std::optional<NodeId> QueryArborAdapter::resolve(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const {
  if (is_data_id(node)) {
    const std::optional<NodeId> inner = data_node(node);
    if (!inner) return std::nullopt;
    const std::optional<NodeId> target = data()->resolve(*inner, property, label);
    // Checked before interning, since an absent target has no id to intern.
    if (!target) return std::nullopt;
    return intern_data_node(*arbor_, *target);
  }
  // A data-aware arbor lives for one expansion; its own nodes point nowhere.
  if (data() != nullptr) return std::nullopt;
  return arbor_deref(*arbor_, node, property);
}

std::optional<Value> QueryArborAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                      std::string_view property) const {
  const std::optional<NodeId> a = data_node(from);
  const std::optional<NodeId> b = data_node(to);
  // A link property needs both ends in the dataset, because links between reflected nodes carry
  // none.
  if (!a || !b) return std::nullopt;
  return data()->link_property(*a, label, *b, property);
}

std::optional<std::vector<NodeId>> QueryArborAdapter::referrers_of(NodeId node,
                                                                   std::optional<std::string_view> property,
                                                                   std::optional<std::string_view> label) const {
  const std::optional<NodeId> inner = data_node(node);
  // Absent for reflected nodes: it says that no ready list exists, not that nothing refers to the
  // node.
  if (!inner) return std::nullopt;
  return interned_list(*arbor_, data()->referrers_of(*inner, property, label));
}

std::optional<std::vector<DepthPair>> QueryArborAdapter::descendants_with_trait(NodeId node,
                                                                                std::string_view word) const {
  const std::optional<NodeId> inner = data_node(node);
  // No shortcut for reflected nodes, the root included, even though the dataset lies below it.
  if (!inner) return std::nullopt;
  return interned_pairs(*arbor_, data()->descendants_with_trait(*inner, word));
}

std::optional<std::vector<DepthPair>> QueryArborAdapter::descendants_where(NodeId node, std::string_view name,
                                                                           std::string_view property,
                                                                           const Value& value) const {
  const std::optional<NodeId> inner = data_node(node);
  if (!inner) return std::nullopt;
  return interned_pairs(*arbor_, data()->descendants_where(*inner, name, property, value));
}

// Only a bare child name test is answered here; everything else walks.
std::optional<StepAnswer> QueryArborAdapter::step_fast_path(NodeId node, const ChildStep& step) const {
  if (!step.name || step.descendant || !step.predicates.empty() || !step.traits.empty()) return std::nullopt;
  StepAnswer answer;
  // The hits are direct children, so each has depth 1. When no child matches, the answer is
  // present but empty, which differs from the absent answer above.
  for (NodeId id : children_named(node, *step.name)) answer.hits.push_back(DepthPair{id, 1});
  return answer;
}

// A path into the dataset starts with "data"; the rest is the dataset's own.
std::optional<std::vector<bool>> QueryArborAdapter::pushable_predicates(std::span<const std::string> path,
                                                                        const ChildStep& step) const {
  if (data() == nullptr || path.empty() || path.front() != "data") return std::nullopt;
  // The dataset counts paths from its own root, so the leading "data" is cut: {"data", "a"} is
  // passed on as {"a"}.
  return data()->pushable_predicates(path.subspan(1), step);
}

std::optional<StepEstimate> QueryArborAdapter::estimate_step(std::span<const std::string> path,
                                                             const ChildStep& step) const {
  // The step "data" itself is asked with an empty path and gets no estimate. Plan pricing skips an
  // unpriced bare child, so a path like /data/a can still be priced from its second step on, where
  // the dataset sees an empty path and the name a.
  if (data() == nullptr || path.empty() || path.front() != "data") return std::nullopt;
  return data()->estimate_step(path.subspan(1), step);
}

std::optional<std::uint64_t> QueryArborAdapter::child_count(NodeId node, const ChildStep& step) const {
  const std::optional<NodeId> inner = data_node(node);
  // No count is offered for reflected nodes.
  if (!inner) return std::nullopt;
  return data()->child_count(*inner, step);
}

// The operations the arbor leaves to the defaults.
NodeId QueryArborAdapter::root() const { return Adapter::root(); }
std::vector<AnchorLocation> QueryArborAdapter::path_anchors() const { return Adapter::path_anchors(); }
std::optional<ExternalReference> QueryArborAdapter::external_reference(NodeId node, std::string_view property,
                                                                       std::optional<std::string_view> label) const {
  return Adapter::external_reference(node, property, label);
}
std::optional<NodeId> QueryArborAdapter::resolve_fragment(NodeId base, std::string_view fragment) const {
  return Adapter::resolve_fragment(base, fragment);
}
std::optional<std::string> QueryArborAdapter::reference_property(NodeId node) const {
  return Adapter::reference_property(node);
}
std::optional<std::string> QueryArborAdapter::reference_label_of(NodeId node, std::string_view property) const {
  return Adapter::reference_label_of(node, property);
}
std::optional<NodeId> QueryArborAdapter::resolve_address(std::string_view address) const {
  return Adapter::resolve_address(address);
}
void QueryArborAdapter::prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const {
  Adapter::prefetch_fields(nodes, names);
}
void QueryArborAdapter::prefetch(std::span<const NodeId> nodes, LinkDirection direction) const {
  Adapter::prefetch(nodes, direction);
}
OriginRecord QueryArborAdapter::origin(NodeId node) const { return Adapter::origin(node); }
bool QueryArborAdapter::is_attached(NodeId node) const { return Adapter::is_attached(node); }
OriginList QueryArborAdapter::origins(NodeId node) const { return Adapter::origins(node); }

std::uint32_t QueryArborAdapter::quantifier_hint() const {
  return data() != nullptr ? data()->quantifier_hint() : 32;
}

std::optional<UnitResolution> QueryArborAdapter::parse_literal(std::string_view text) const {
  // With a dataset attached, its own reading of literals applies, even where comparisons touch
  // reflected nodes; parse_quantity serves only the plain arbor.
  return data() != nullptr ? data()->parse_literal(text) : parse_quantity(text);
}

// The list is a tree; interning keeps one id per data node, so the whole is a
// tree when the dataset is.
bool QueryArborAdapter::is_tree() const { return data() == nullptr || data()->is_tree(); }

// Gives the children without a copy where possible. The span points either into the arbor or into
// `scratch`, so it holds only while the arbor lives and `scratch` is left alone; a later call with
// the same `scratch` may overwrite it.
std::span<const NodeId> QueryArborAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  // The root with a dataset is left out because its stored list lacks the data root, which
  // `children` adds.
  if (!is_data_id(node) && node < arbor_->nodes.size() && !(node == 0 && data() != nullptr)) {
    return arbor_->nodes[node].children;
  }
  scratch = children(node);
  return scratch;
}

}  // namespace nilvo
