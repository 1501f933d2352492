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

// `params` and `args` each arrive with their own parentheses, and `args` must name the parameters
// in the order of `params`. `R` stands bare, so a result type with a comma outside parentheses
// would split into two macro arguments. `return` also serves operations whose result is void.
#define NILVO_FORWARD_OPERATION(R, name, params, args) \
  R ForwardingAdapter::name params const { return inner_->name args; }
// An operation added to this list gets its forwarding definition here; one kept outside it, like
// `links_depend_on_target` below, needs a definition by hand.
NILVO_ADAPTER_OPERATIONS(NILVO_FORWARD_OPERATION)
#undef NILVO_FORWARD_OPERATION

bool ForwardingAdapter::links_depend_on_target() const { return inner_->links_depend_on_target(); }

// ---------------------------------------------------------------- the shared handle

SharedSource::SharedSource(std::shared_ptr<const Adapter> source) noexcept
    : ForwardingAdapter(*source), source_(std::move(source)) {}

// The base's address and the share are copied together, so the copy forwards to the same source
// and also keeps it open.
SharedSource::SharedSource(const SharedSource& other) noexcept = default;

// The base is assigned before the member: by the time the old share is dropped, which may close
// the old source, the base already points at the new one.
SharedSource& SharedSource::operator=(const SharedSource& other) noexcept = default;

// The share goes before the base is destroyed, so the base's destructor must not use the source's
// address.
SharedSource::~SharedSource() = default;

// ---------------------------------------------------------------- the engine's wrapper

// The base only keeps the address; the share it points into is the member below.
SourceWrapper::SourceWrapper(std::shared_ptr<const Adapter> source) noexcept
    : ForwardingAdapter(*source), source_(std::move(source)) {}

// `share()` gives a reference and the delegated constructor takes its pointer by value, so this
// adds a share and the wrapper stays usable after the handle is gone.
SourceWrapper::SourceWrapper(const SharedSource& source) noexcept : SourceWrapper(source.share()) {}

// Copies share one source, so any state it keeps is common to them all.
SourceWrapper::SourceWrapper(const SourceWrapper& other) noexcept = default;

// As with the shared handle, base first and share second; assigning a wrapper to itself leaves the
// source open.
SourceWrapper& SourceWrapper::operator=(const SourceWrapper& other) noexcept = default;

SourceWrapper::~SourceWrapper() = default;

// ---------------------------------------------------------------- decoded text

EncodingAdapter::EncodingAdapter(std::string charset, std::unique_ptr<const Adapter> inner,
                                 std::uint64_t replaced) noexcept
    : ForwardingAdapter(*inner), charset_(std::move(charset)), owned_(std::move(inner)), replaced_(replaced) {}

// The source was taken over from a `unique_ptr` at construction, so its life ends with this
// adapter.
EncodingAdapter::~EncodingAdapter() = default;

// Two exact names at the inner root are answered from the fields set at construction, and hide
// whatever the inner source would say there under those names. Every other node or name falls
// through to the inner source.
std::optional<Value> EncodingAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == inner().root()) {
    if (name == "encoding") return Value::text(charset_);
    if (name == "replaced") {
      // An Integer is signed; a count past its range saturates instead of wrapping.
      constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      // For example, 12 stays 12, while 9223372036854775808 (one past the signed maximum) gives
      // 9223372036854775807.
      return Value::integer(static_cast<std::int64_t>(replaced_ < most ? replaced_ : most));
    }
  }
  // The qualified call picks the base's forwarding version; a plain `metadata(node, name)` would
  // call this override again without end.
  return ForwardingAdapter::metadata(node, name);
}

// ---------------------------------------------------------------- tree answers

// The final wrappers never answer `children`, `children_named` or `name` differently, so
// the source's tree, its borrowed children, its named children and its labels stay theirs.
bool SharedSource::is_tree() const { return inner().is_tree(); }
// `scratch` belongs to the caller and goes straight to the source. The span is returned as given,
// so it is valid just as long as the source's own answer would be.
std::span<const NodeId> SharedSource::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  return inner().children_view(node, scratch);
}
void SharedSource::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  inner().children_named_into(node, name, out);
}
// `NodePathWriter::path` passes the path written so far as `out` and expects the label behind it:
// "/a/" becomes "/a/b". Clearing `out` here would lose the ancestors. On false the writer cuts the
// text back itself.
bool SharedSource::name_into(NodeId node, std::string& out) const { return inner().name_into(node, out); }
bool SharedSource::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  return inner().name_under_into(node, parent, out);
}

// `from` is a hint built from an earlier answer's `place`: after a path through the child with
// place 0 and end 5, a request for node 6 under the same parent arrives with `from` 1. An empty
// answer must pass through too, since it makes `NodePathWriter` switch to climbing by `parent`.
std::optional<ChildRange> SharedSource::child_toward(NodeId node, NodeId end, NodeId target,
                                                     std::uint64_t from) const {
  return inner().child_toward(node, end, target, from);
}

// `place` is the value `child_toward` returned for this node, so both calls have to reach the same
// source.
bool SharedSource::name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const {
  return inner().name_at_into(node, parent, place, out);
}

void SharedSource::warm(std::span<const NodeId> upcoming) const { inner().warm(upcoming); }
// An absent `name` is passed on as absent, which is not the same as an empty one. The flag and
// `out` form one answer, and nothing is undone here on false.
bool SharedSource::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                    std::vector<NodeId>& out) const {
  return inner().children_of_each(nodes, name, out);
}
bool SharedSource::named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                               std::vector<NodeId>& out) const {
  return inner().named_grandchildren_of_each(nodes, name, out);
}
bool SharedSource::hosts_own_children(std::span<const NodeId> nodes) const { return inner().hosts_own_children(nodes); }
// The view is not copied, so its lifetime is whatever the source grants.
std::optional<std::string_view> SharedSource::property_text(NodeId node, std::string_view name) const {
  return inner().property_text(node, name);
}
ScalarView SharedSource::default_scalar(NodeId node) const { return inner().default_scalar(node); }
ScalarView SharedSource::property_scalar(NodeId node, std::string_view name) const {
  return inner().property_scalar(node, name);
}
// Node ids pass through this adapter untouched, so the inner source's answer about its shape holds
// here as well. `NodePathWriter` asks it once, at construction, and picks its way of walking by
// it.
bool EncodingAdapter::is_tree() const { return inner().is_tree(); }
std::span<const NodeId> EncodingAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  return inner().children_view(node, scratch);
}
void EncodingAdapter::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  inner().children_named_into(node, name, out);
}
// Labels come from the inner source even at the root; the charset shows up only through
// `metadata`.
bool EncodingAdapter::name_into(NodeId node, std::string& out) const { return inner().name_into(node, out); }
bool EncodingAdapter::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  return inner().name_under_into(node, parent, out);
}

// The ranges are in the inner source's ids, which are also this adapter's ids, so no bound needs
// shifting.
std::optional<ChildRange> EncodingAdapter::child_toward(NodeId node, NodeId end, NodeId target,
                                                        std::uint64_t from) const {
  return inner().child_toward(node, end, target, from);
}

bool EncodingAdapter::name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const {
  return inner().name_at_into(node, parent, place, out);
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
// Property reads bypass the two root answers of `metadata`: asking for "encoding" here asks the
// inner source.
std::optional<std::string_view> EncodingAdapter::property_text(NodeId node, std::string_view name) const {
  return inner().property_text(node, name);
}
ScalarView EncodingAdapter::default_scalar(NodeId node) const { return inner().default_scalar(node); }
ScalarView EncodingAdapter::property_scalar(NodeId node, std::string_view name) const {
  return inner().property_scalar(node, name);
}
// Has to agree with `parent`, which the base forwards: on true, the path code drops its guard
// against cycles.
bool SourceWrapper::is_tree() const { return inner().is_tree(); }
std::span<const NodeId> SourceWrapper::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  return inner().children_view(node, scratch);
}
void SourceWrapper::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  inner().children_named_into(node, name, out);
}
bool SourceWrapper::name_into(NodeId node, std::string& out) const { return inner().name_into(node, out); }
// `parent` is the node the path writer has already found above `node`, which spares the source a
// lookup of its own.
bool SourceWrapper::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  return inner().name_under_into(node, parent, out);
}

// The path writer checks each step, so a range that does not hold the target ends the descent
// instead of looping; the wrapper adds no check.
std::optional<ChildRange> SourceWrapper::child_toward(NodeId node, NodeId end, NodeId target,
                                                      std::uint64_t from) const {
  return inner().child_toward(node, end, target, from);
}

bool SourceWrapper::name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const {
  return inner().name_at_into(node, parent, place, out);
}

void SourceWrapper::warm(std::span<const NodeId> upcoming) const { inner().warm(upcoming); }
bool SourceWrapper::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                     std::vector<NodeId>& out) const {
  return inner().children_of_each(nodes, name, out);
}
// The node order and the flag are the source's own; a caller that gets false here gets it from the
// source, not from the wrapper.
bool SourceWrapper::named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                               std::vector<NodeId>& out) const {
  return inner().named_grandchildren_of_each(nodes, name, out);
}
bool SourceWrapper::hosts_own_children(std::span<const NodeId> nodes) const { return inner().hosts_own_children(nodes); }
std::optional<std::string_view> SourceWrapper::property_text(NodeId node, std::string_view name) const {
  return inner().property_text(node, name);
}
// Like the text view above, the result is handed on without a copy of the data behind it.
ScalarView SourceWrapper::default_scalar(NodeId node) const { return inner().default_scalar(node); }
ScalarView SourceWrapper::property_scalar(NodeId node, std::string_view name) const {
  return inner().property_scalar(node, name);
}

}  // namespace nilvo
