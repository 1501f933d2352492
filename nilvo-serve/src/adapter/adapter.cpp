#include "nilvo-serve/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-serve/src/values/values.hpp"

#include <utility>

namespace nilvo {

namespace {

// A request: "op" first, then the arguments in the order they are added.
class ServeRequest {
 public:
  explicit ServeRequest(std::string_view op) { members_.push_back(DocumentMember{"op", Document::string(op)}); }
  ServeRequest& node(std::string_view key, NodeId id) {
    members_.push_back(DocumentMember{key, Document::unsigned_integer(id)});
    return *this;
  }
  ServeRequest& text(std::string_view key, std::string_view value) {
    members_.push_back(DocumentMember{key, Document::string(value)});
    return *this;
  }
  ServeRequest& flag(std::string_view key, bool value) {
    members_.push_back(DocumentMember{key, Document::boolean(value)});
    return *this;
  }
  Document done() { return Document::object(std::move(members_)); }

 private:
  DocumentObject members_;
};

// The member `key` of the reply to `request`; null when the request failed or
// the reply lacks it. The reply is kept alive by `holder`.
const Document* served_member(const ServeAdapter& source, ServeRequest& request, std::string_view key,
                              ServeReply& holder) {
  auto reply = source.request(request.done());
  if (!reply) {
    if (source.failure() || source.over_value_bound()) record_source_error(reply.error().message());
    return nullptr;
  }
  holder = std::move(*reply);
  return reply_member(*holder, key);
}

std::optional<NodeId> served_node(const ServeAdapter& source, ServeRequest request) {
  ServeReply holder;
  const Document* member = served_member(source, request, "node", holder);
  return member ? reply_node_id(*member) : std::nullopt;
}

// The ids come straight from the reply line when it is a plain node list; a
// list past the node bound is recorded, as a broken conversation is.
std::vector<NodeId> served_nodes(const ServeAdapter& source, ServeRequest request) {
  bool too_many = false;
  auto nodes = source.request_nodes(request.done(), too_many);
  if (!nodes) {
    if (too_many || source.failure() || source.over_value_bound()) record_source_error(nodes.error().message());
    return {};
  }
  return **nodes;
}

// "value", but null counts as no value.
std::optional<Value> served_value(const ServeAdapter& source, ServeRequest request) {
  ServeReply holder;
  const Document* member = served_member(source, request, "value", holder);
  if (member == nullptr || member->is(DocumentKind::Null)) return std::nullopt;
  return reply_to_value(*member);
}

std::vector<Link> served_links(const ServeAdapter& source, ServeRequest request) {
  ServeReply holder;
  const Document* member = served_member(source, request, "links", holder);
  return member ? read_link_items(*member) : std::vector<Link>();
}

}  // namespace

ServeAdapter::ServeAdapter(std::string served_name, ServeTransport transport, std::size_t node_bound)
    : served_name_(std::move(served_name)), transport_(std::move(transport)), node_bound_(node_bound) {}

std::expected<ServeReply, ServeError> ServeAdapter::request(const Document& message) const {
  return transport_.request(message);
}

std::expected<ServeNodes, ServeError> ServeAdapter::request_nodes(const Document& message, bool& too_many) const {
  return transport_.request_nodes(message, node_bound_, too_many);
}

std::string ServeAdapter::node_path(NodeId node) const {
  ServeReply holder;
  ServeRequest request("locator");
  request.node("node", node);
  const Document* member = served_member(*this, request, "locator", holder);
  if (member == nullptr || !member->is(DocumentKind::String)) return "/";
  return std::string(member->as_string());
}

NodeId ServeAdapter::root() const { return served_node(*this, ServeRequest("root")).value_or(0); }

std::vector<NodeId> ServeAdapter::children(NodeId node) const {
  return served_nodes(*this, std::move(ServeRequest("children").node("node", node)));
}

std::optional<std::string> ServeAdapter::name(NodeId node) const {
  ServeReply holder;
  ServeRequest request("name");
  request.node("node", node);
  const Document* member = served_member(*this, request, "name", holder);
  if (member == nullptr || !member->is(DocumentKind::String)) return std::nullopt;
  return std::string(member->as_string());
}

std::optional<NodeId> ServeAdapter::parent(NodeId node) const {
  return served_node(*this, std::move(ServeRequest("parent").node("node", node)));
}

std::vector<std::string> ServeAdapter::traits(NodeId node) const {
  ServeReply holder;
  ServeRequest request("traits");
  request.node("node", node);
  const Document* member = served_member(*this, request, "traits", holder);
  return member ? reply_texts(*member) : std::vector<std::string>();
}

std::optional<Value> ServeAdapter::property(NodeId node, std::string_view name) const {
  return served_value(*this, std::move(ServeRequest("property").node("node", node).text("name", name)));
}

std::vector<Field> ServeAdapter::properties(NodeId node) const {
  ServeReply holder;
  ServeRequest request("properties");
  request.node("node", node);
  const Document* member = served_member(*this, request, "properties", holder);
  return member ? read_property_items(*member) : std::vector<Field>();
}

bool ServeAdapter::walks_for_references() const {
  ServeReply holder;
  ServeRequest request("walks_for_references");
  const Document* member = served_member(*this, request, "value", holder);
  return member != nullptr && member->is(DocumentKind::Boolean) && member->as_bool();
}

std::vector<NodeId> ServeAdapter::non_tree_nodes() const { return served_nodes(*this, ServeRequest("non_tree_nodes")); }

NodeId ServeAdapter::child_host(NodeId node) const {
  return served_node(*this, std::move(ServeRequest("child_host").node("node", node))).value_or(node);
}

std::vector<NodeId> ServeAdapter::children_named(NodeId node, std::string_view name) const {
  return served_nodes(*this, std::move(ServeRequest("children_named").node("node", node).text("name", name)));
}

std::optional<Value> ServeAdapter::default_value(NodeId node) const {
  return served_value(*this, std::move(ServeRequest("default_value").node("node", node)));
}

std::optional<Value> ServeAdapter::metadata(NodeId node, std::string_view name) const {
  return served_value(*this, std::move(ServeRequest("metadata").node("node", node).text("name", name)));
}

std::vector<Link> ServeAdapter::links(NodeId node) const {
  return served_links(*this, std::move(ServeRequest("links").node("node", node)));
}

std::vector<Link> ServeAdapter::backlinks(NodeId node) const {
  return served_links(*this, std::move(ServeRequest("backlinks").node("node", node)));
}

std::optional<NodeId> ServeAdapter::resolve(NodeId node, std::string_view property,
                                            std::optional<std::string_view> label) const {
  ServeRequest request("resolve");
  request.node("node", node).text("name", property);
  if (label) request.text("hint", *label);
  return served_node(*this, std::move(request));
}

std::optional<Value> ServeAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                 std::string_view property) const {
  return served_value(
      *this,
      std::move(ServeRequest("link_property").node("source", from).text("label", label).node("target", to).text("name", property)));
}

std::expected<std::shared_ptr<ServeAdapter>, ServeError> serve_open(std::string_view command, ServeLimits limits) {
  auto process = ServeProcess::start(command, limits.reply_bound, limits.reply_deadline);
  if (!process) return std::unexpected(std::move(process.error()));
  // From here a failure drops the transport, which kills the program.
  ServeTransport transport(std::move(*process), limits.reply_values);
  auto hello = transport.request(std::move(ServeRequest("hello").flag("typed", true)).done());
  if (!hello) return std::unexpected(std::move(hello.error()));
  const Document* version = reply_member(**hello, "serve");
  const bool speaks_serve = version != nullptr &&
                            ((version->is(DocumentKind::Integer) && version->as_int() == 1) ||
                             (version->is(DocumentKind::Unsigned) && version->as_uint() == 1));
  if (!speaks_serve) return std::unexpected(ServeError::protocol("handshake failed (no {\"serve\":1})"));
  const Document* given = reply_member(**hello, "name");
  std::string served_name = given != nullptr && given->is(DocumentKind::String) ? std::string(given->as_string()) : "served";
  bool offers_dulm = false;
  if (const Document* formats = reply_member(**hello, "formats"); formats != nullptr && formats->is(DocumentKind::Array))
    for (const Document& format : formats->as_array())
      if (format.is(DocumentKind::String) && format.as_string() == "dulm") offers_dulm = true;
  if (offers_dulm) {
    auto agreed = transport.request(std::move(ServeRequest("format").text("format", "dulm")).done());
    if (!agreed) return std::unexpected(std::move(agreed.error()));
    const Document* ok = reply_member(**agreed, "ok");
    if (ok != nullptr && ok->is(DocumentKind::Boolean) && ok->as_bool()) transport.use_dulm_framing();
  }
  return std::make_shared<ServeAdapter>(std::move(served_name), std::move(transport), limits.reply_nodes);
}

}  // namespace nilvo
