// The wrappers that hold a source: the forwarding base asks the inner source
// every operation unchanged; the shared handle, the engine's wrapper and the
// decoded-text source add only their ownership and, for the last, two answers
// at the inner root.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- forwarding

ForwardingAdapter::~ForwardingAdapter() = default;

NodeId ForwardingAdapter::root() const { return inner_->root(); }

std::vector<NodeId> ForwardingAdapter::children(NodeId node) const { return inner_->children(node); }

std::optional<std::string> ForwardingAdapter::name(NodeId node) const { return inner_->name(node); }

std::optional<NodeId> ForwardingAdapter::parent(NodeId node) const { return inner_->parent(node); }

std::vector<std::string> ForwardingAdapter::traits(NodeId node) const { return inner_->traits(node); }

std::optional<Value> ForwardingAdapter::property(NodeId node, std::string_view name) const {
  return inner_->property(node, name);
}

std::vector<Field> ForwardingAdapter::properties(NodeId node) const { return inner_->properties(node); }

bool ForwardingAdapter::walks_for_references() const { return inner_->walks_for_references(); }

std::optional<bool> ForwardingAdapter::may_link(NodeId from, NodeId to) const { return inner_->may_link(from, to); }

std::vector<std::string> ForwardingAdapter::link_properties(NodeId from, NodeId to) const {
  return inner_->link_properties(from, to);
}
bool ForwardingAdapter::links_depend_on_target() const { return inner_->links_depend_on_target(); }

bool ForwardingAdapter::needs_reference_label(NodeId node, std::string_view property) const {
  return inner_->needs_reference_label(node, property);
}

std::optional<std::string> ForwardingAdapter::reference_label(NodeId node) const {
  return inner_->reference_label(node);
}

std::vector<AnchorLocation> ForwardingAdapter::path_anchors() const { return inner_->path_anchors(); }

std::vector<std::string> ForwardingAdapter::field_names(NodeId node) const { return inner_->field_names(node); }

bool ForwardingAdapter::defines_references() const { return inner_->defines_references(); }

std::optional<std::vector<NodeId>> ForwardingAdapter::lookup_by_value(
    std::string_view scope_path, std::string_view property, const Value& value) const {
  return inner_->lookup_by_value(scope_path, property, value);
}

std::optional<std::vector<NodeId>> ForwardingAdapter::match_by_value(
    std::string_view scope_path, std::string_view property, std::optional<std::string_view> label,
    NodeId node) const {
  return inner_->match_by_value(scope_path, property, label, node);
}

std::vector<NodeId> ForwardingAdapter::non_tree_nodes() const { return inner_->non_tree_nodes(); }

NodeId ForwardingAdapter::child_host(NodeId node) const { return inner_->child_host(node); }

std::vector<NodeId> ForwardingAdapter::children_named(NodeId node, std::string_view name) const {
  return inner_->children_named(node, name);
}

bool ForwardingAdapter::name_is(NodeId node, std::string_view text) const { return inner_->name_is(node, text); }

bool ForwardingAdapter::has_trait(NodeId node, std::string_view word) const { return inner_->has_trait(node, word); }

std::optional<Value> ForwardingAdapter::default_value(NodeId node) const { return inner_->default_value(node); }

std::optional<Value> ForwardingAdapter::metadata(NodeId node, std::string_view name) const {
  return inner_->metadata(node, name);
}

std::span<const std::string_view> ForwardingAdapter::metadata_names(NodeId node) const {
  return inner_->metadata_names(node);
}

std::vector<Link> ForwardingAdapter::links(NodeId node) const { return inner_->links(node); }

std::vector<Link> ForwardingAdapter::backlinks(NodeId node) const { return inner_->backlinks(node); }

std::optional<NodeId> ForwardingAdapter::resolve(
    NodeId node, std::string_view property, std::optional<std::string_view> label) const {
  return inner_->resolve(node, property, label);
}

std::optional<ExternalReference> ForwardingAdapter::external_reference(
    NodeId node, std::string_view property, std::optional<std::string_view> label) const {
  return inner_->external_reference(node, property, label);
}

std::optional<NodeId> ForwardingAdapter::resolve_fragment(NodeId base, std::string_view fragment) const {
  return inner_->resolve_fragment(base, fragment);
}

std::optional<std::string> ForwardingAdapter::reference_property(NodeId node) const {
  return inner_->reference_property(node);
}

std::optional<std::string> ForwardingAdapter::reference_label_of(NodeId node, std::string_view property) const {
  return inner_->reference_label_of(node, property);
}

std::optional<Value> ForwardingAdapter::link_property(
    NodeId from, std::string_view label, NodeId to, std::string_view property) const {
  return inner_->link_property(from, label, to, property);
}

std::optional<NodeId> ForwardingAdapter::resolve_address(std::string_view address) const {
  return inner_->resolve_address(address);
}

std::optional<std::vector<NodeId>> ForwardingAdapter::referrers_of(
    NodeId node, std::optional<std::string_view> property, std::optional<std::string_view> label) const {
  return inner_->referrers_of(node, property, label);
}

std::optional<std::vector<DepthPair>> ForwardingAdapter::descendants_with_trait(
    NodeId node, std::string_view word) const {
  return inner_->descendants_with_trait(node, word);
}

std::optional<std::vector<DepthPair>> ForwardingAdapter::descendants_where(
    NodeId node, std::string_view name, std::string_view property, const Value& value) const {
  return inner_->descendants_where(node, name, property, value);
}

std::optional<StepAnswer> ForwardingAdapter::step_fast_path(NodeId node, const ChildStep& step) const {
  return inner_->step_fast_path(node, step);
}

std::optional<std::vector<bool>> ForwardingAdapter::pushable_predicates(
    std::span<const std::string> path, const ChildStep& step) const {
  return inner_->pushable_predicates(path, step);
}

std::optional<StepEstimate> ForwardingAdapter::estimate_step(
    std::span<const std::string> path, const ChildStep& step) const {
  return inner_->estimate_step(path, step);
}

std::optional<std::uint64_t> ForwardingAdapter::child_count(NodeId node, const ChildStep& step) const {
  return inner_->child_count(node, step);
}

void ForwardingAdapter::prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const {
  inner_->prefetch_fields(nodes, names);
}

void ForwardingAdapter::prefetch(std::span<const NodeId> nodes, LinkDirection direction) const {
  inner_->prefetch(nodes, direction);
}

std::uint32_t ForwardingAdapter::quantifier_hint() const { return inner_->quantifier_hint(); }

OriginRecord ForwardingAdapter::origin(NodeId node) const { return inner_->origin(node); }

bool ForwardingAdapter::is_attached(NodeId node) const { return inner_->is_attached(node); }

OriginList ForwardingAdapter::origins(NodeId node) const { return inner_->origins(node); }

std::optional<UnitResolution> ForwardingAdapter::parse_literal(std::string_view text) const {
  return inner_->parse_literal(text);
}

// ---------------------------------------------------------------- the shared handle

SharedSource::SharedSource(std::shared_ptr<const Adapter> source) noexcept
    : ForwardingAdapter(*source), source_(std::move(source)) {}

SharedSource::SharedSource(const SharedSource& other) noexcept = default;

SharedSource& SharedSource::operator=(const SharedSource& other) noexcept = default;

SharedSource::~SharedSource() = default;

// ---------------------------------------------------------------- the engine's wrapper

// The base only keeps the address; the share it points into is the member below.
SourceWrapper::SourceWrapper(std::shared_ptr<const Adapter> source) noexcept
    : ForwardingAdapter(*source), source_(std::move(source)) {}

SourceWrapper::SourceWrapper(const SharedSource& source) noexcept : SourceWrapper(source.share()) {}

SourceWrapper::SourceWrapper(const SourceWrapper& other) noexcept = default;

SourceWrapper& SourceWrapper::operator=(const SourceWrapper& other) noexcept = default;

SourceWrapper::~SourceWrapper() = default;

// ---------------------------------------------------------------- decoded text

EncodingAdapter::EncodingAdapter(std::string charset, std::unique_ptr<const Adapter> inner,
                                 std::uint64_t replaced) noexcept
    : ForwardingAdapter(*inner), charset_(std::move(charset)), owned_(std::move(inner)), replaced_(replaced) {}

EncodingAdapter::~EncodingAdapter() = default;

std::optional<Value> EncodingAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == inner().root()) {
    if (name == "encoding") return Value::text(charset_);
    if (name == "replaced") {
      // An Integer is signed; a count past its range saturates instead of wrapping.
      constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      return Value::integer(static_cast<std::int64_t>(replaced_ < most ? replaced_ : most));
    }
  }
  return ForwardingAdapter::metadata(node, name);
}

// ---------------------------------------------------------------- tree answers

// The final wrappers never answer `children`, `children_named` or `name` differently, so
// the source's tree, its borrowed children, its named children and its labels stay theirs.
bool SharedSource::is_tree() const { return inner().is_tree(); }
std::span<const NodeId> SharedSource::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  return inner().children_view(node, scratch);
}
void SharedSource::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  inner().children_named_into(node, name, out);
}
bool SharedSource::name_into(NodeId node, std::string& out) const { return inner().name_into(node, out); }
bool SharedSource::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  return inner().name_under_into(node, parent, out);
}

void SharedSource::warm(std::span<const NodeId> upcoming) const { inner().warm(upcoming); }
bool SharedSource::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                    std::vector<NodeId>& out) const {
  return inner().children_of_each(nodes, name, out);
}
bool SharedSource::named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                               std::vector<NodeId>& out) const {
  return inner().named_grandchildren_of_each(nodes, name, out);
}
bool SharedSource::hosts_own_children(std::span<const NodeId> nodes) const { return inner().hosts_own_children(nodes); }
std::optional<std::string_view> SharedSource::property_text(NodeId node, std::string_view name) const {
  return inner().property_text(node, name);
}
ScalarView SharedSource::default_scalar(NodeId node) const { return inner().default_scalar(node); }
ScalarView SharedSource::property_scalar(NodeId node, std::string_view name) const {
  return inner().property_scalar(node, name);
}
bool EncodingAdapter::is_tree() const { return inner().is_tree(); }
std::span<const NodeId> EncodingAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  return inner().children_view(node, scratch);
}
void EncodingAdapter::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  inner().children_named_into(node, name, out);
}
bool EncodingAdapter::name_into(NodeId node, std::string& out) const { return inner().name_into(node, out); }
bool EncodingAdapter::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  return inner().name_under_into(node, parent, out);
}

void EncodingAdapter::warm(std::span<const NodeId> upcoming) const { inner().warm(upcoming); }
bool EncodingAdapter::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                       std::vector<NodeId>& out) const {
  return inner().children_of_each(nodes, name, out);
}
bool EncodingAdapter::named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                               std::vector<NodeId>& out) const {
  return inner().named_grandchildren_of_each(nodes, name, out);
}
bool EncodingAdapter::hosts_own_children(std::span<const NodeId> nodes) const { return inner().hosts_own_children(nodes); }
std::optional<std::string_view> EncodingAdapter::property_text(NodeId node, std::string_view name) const {
  return inner().property_text(node, name);
}
ScalarView EncodingAdapter::default_scalar(NodeId node) const { return inner().default_scalar(node); }
ScalarView EncodingAdapter::property_scalar(NodeId node, std::string_view name) const {
  return inner().property_scalar(node, name);
}
bool SourceWrapper::is_tree() const { return inner().is_tree(); }
std::span<const NodeId> SourceWrapper::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  return inner().children_view(node, scratch);
}
void SourceWrapper::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  inner().children_named_into(node, name, out);
}
bool SourceWrapper::name_into(NodeId node, std::string& out) const { return inner().name_into(node, out); }
bool SourceWrapper::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  return inner().name_under_into(node, parent, out);
}

void SourceWrapper::warm(std::span<const NodeId> upcoming) const { inner().warm(upcoming); }
bool SourceWrapper::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                     std::vector<NodeId>& out) const {
  return inner().children_of_each(nodes, name, out);
}
bool SourceWrapper::named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                               std::vector<NodeId>& out) const {
  return inner().named_grandchildren_of_each(nodes, name, out);
}
bool SourceWrapper::hosts_own_children(std::span<const NodeId> nodes) const { return inner().hosts_own_children(nodes); }
std::optional<std::string_view> SourceWrapper::property_text(NodeId node, std::string_view name) const {
  return inner().property_text(node, name);
}
ScalarView SourceWrapper::default_scalar(NodeId node) const { return inner().default_scalar(node); }
ScalarView SourceWrapper::property_scalar(NodeId node, std::string_view name) const {
  return inner().property_scalar(node, name);
}

}  // namespace nilvo
