#pragma once

// The served source: a user command, started under `sh -c` when the source is
// opened, owns every node, name and value, and the source answers each
// operation it implements with one request to it (or the cached reply of an
// earlier one). A request is an object whose "op" names the operation,
// followed by its arguments in a fixed order; the operation reads one member
// of the reply. A failed request, or a reply without that member in the right
// form, gives the operation's default; a failure that ended the conversation
// (the program gone, silent past the deadline, a reply past the bound) is also
// recorded as the run's source error, each time an operation meets it, and so is
// a reply that lists more nodes or would make more values than its bound. Node
// ids are the program's own and pass unchanged. The operations left to the
// interface's defaults (name_is, has_trait, field_names, the step fast path,
// is_attached) ask through the ones here.
//
// The command comes only from the caller's open or mount, never from data:
// running it is what the target asks for, so no run option gates it.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-serve/src/error/error.hpp"
#include "nilvo-serve/src/transport/transport.hpp"
#include "nilvo-serve/src/values/values.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class ServeAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_serve::ServeAdapter";

  ServeAdapter(std::string served_name, ServeTransport transport, std::size_t node_bound = max_serve_reply_nodes);

  // The hello reply's "name" when it was a text, else "served".
  const std::string& served_name() const noexcept { return served_name_; }
  bool dulm_framing() const noexcept { return transport_.dulm_framing(); }
  std::uint64_t exchanges() const noexcept { return transport_.exchanges(); }

  // One exchange with the program, or a cache hit.
  std::expected<ServeReply, ServeError> request(const Document& message) const;
  // The request's "nodes" ids; more than the node bound set `too_many`.
  std::expected<ServeNodes, ServeError> request_nodes(const Document& message, bool& too_many) const;
  // The failure that ended the conversation, if one has.
  const std::optional<ServeError>& failure() const noexcept { return transport_.failure(); }
  // Whether the last reply was refused for the values it would make.
  bool over_value_bound() const noexcept { return transport_.over_value_bound(); }


  // The reply's "locator" to {"op":"locator","node":ID} when it is a text,
  // else "/".
  std::string node_path(NodeId node) const;

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool walks_for_references() const override;
  std::vector<NodeId> non_tree_nodes() const override;
  NodeId child_host(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override;

 private:
  std::string served_name_;
  mutable ServeTransport transport_;
  std::size_t node_bound_ = max_serve_reply_nodes;
};

// The bounds of one conversation (smaller in tests).
struct ServeLimits {
  std::size_t reply_bound = max_serve_reply_bytes;
  std::chrono::milliseconds reply_deadline = serve_reply_deadline;
  std::size_t reply_nodes = max_serve_reply_nodes;
  std::size_t reply_values = max_serve_reply_values;
};

// Starts the command and completes the handshake: hello, then the dulm
// framing when the program offers it. The program is killed when this fails.
std::expected<std::shared_ptr<ServeAdapter>, ServeError> serve_open(std::string_view command, ServeLimits limits = {});

}  // namespace nilvo
