#pragma once

// What the Google sources share: the bearer token every request of a mount
// carries, the one form of their REST requests, the one rule by which their
// services' decimal texts become 64-bit integers, and the arena their trees
// are made in on first need.
// Invariants: the token is never part of a failure text; `gcloud` runs
// without a shell, its account one positional argument.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// NILVO_GCP_TOKEN trimmed, when it is set, UTF-8 and not blank; else the
// trimmed standard output of `{program} auth print-access-token [ACCOUNT]`,
// the program NILVO_GCLOUD names or "gcloud" on the search path. Fails with
// "running {program}: {system text}", "gcloud auth print-access-token
// failed: {its standard error, trimmed}", or before anything starts for an
// account beginning with "-", which the tool would read as an option. An
// empty output is an empty token: the service's refusal says the rest.
std::expected<std::string, std::string> google_access_token(std::optional<std::string_view> account);

// The base address "http://HOST:PORT" of the local emulator the environment
// variable names ("HOST:PORT", as the official emulators set it); none when
// it is unset or empty. The emulators speak plain HTTP, so only a loopback
// host is taken: anything else fails with "{variable}={value}: must be
// HOST:PORT of a loopback host". A source on an emulator reads no token and
// sends `google_emulator_token`.
std::expected<std::optional<std::string>, std::string> google_emulator_base(std::string_view variable);

// What the emulators take as the administrator's bearer token: no credential.
inline constexpr std::string_view google_emulator_token = "owner";

// Where a source's requests go and the token they carry.
struct GoogleAccess {
  std::string token;
  std::string api_base;  // an emulator's base address; empty: the service's own
};

// The emulator the variable names with `google_emulator_token`, else the
// service with `google_access_token(account)`; the failure of either.
std::expected<GoogleAccess, std::string> google_access(std::string_view emulator_variable,
                                                       std::optional<std::string_view> account);

// The kind word of a plain value in the Google sources' trees: "boolean",
// "number" (integers and floats), "string", else "null".
std::string_view google_value_trait(const Value& value) noexcept;

// An optional "+" or "-", then one or more ASCII digits and nothing else,
// within the signed 64-bit range; none otherwise.
std::optional<std::int64_t> parse_google_integer(std::string_view text) noexcept;

// Each "/"-separated part of the text percent-encoded as one path segment
// ("." and ".." included), the "/" between them kept.
std::string google_path_segments(std::string_view text);

// The "x-goog-request-params" value: "project_id={}&database_id={}", both as
// path segments, so no byte of theirs can end the header or add a parameter.
std::string google_request_params(std::string_view project, std::string_view database);

// One request to a Google REST service through the thread's shared client,
// with "Authorization: Bearer {token}" and "x-goog-request-params"; a body
// goes as JSON. The answer read whole as one JSON document, or the failure:
// "{url}: status code {n}", "{url}: {transport text}" (the URL without its
// query), or "decoding response: Failed to read JSON: {reason}". The token
// is in no failure. `body_bytes`, when given, gets the answer's size. `admit`,
// when given, is shown the answer's size and the count of values in it before it
// is decoded (a decoded value costs many times its text); false gives the failure
// `google_answer_refused` without decoding it.
struct GoogleAnswerSize {
  std::uint64_t bytes = 0;
  std::uint64_t values = 0;
};
inline constexpr std::string_view google_answer_refused = "the answer was refused before it was decoded";
std::expected<Document, std::string> google_json_request(WebMethod method, const std::string& url,
                                                         const std::string& token, const std::string& request_params,
                                                         std::optional<std::string_view> body,
                                                         std::uint64_t* body_bytes = nullptr,
                                                         const std::function<bool(const GoogleAnswerSize&)>& admit = {});

// A node of a tree made on first need: its child list is absent until it has
// been made once without failure, then fixed.
template <class Payload>
struct LazyNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  Payload payload;
  std::optional<std::vector<NodeId>> children;
};

// The nodes of such a tree, node 0 the unlabelled root; ids are indices, and
// one never issued answers empty. Adding a node moves the others, so a caller
// holds no reference into the arena across an `add`.
template <class Payload>
class LazyNodeArena {
 public:
  using Node = LazyNode<Payload>;

  LazyNodeArena() : nodes_(1) {}

  std::size_t size() const noexcept { return nodes_.size(); }
  const Node* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  Node& operator[](NodeId node) { return nodes_[node]; }
  const Node& operator[](NodeId node) const { return nodes_[node]; }

  NodeId add(std::optional<NodeId> parent, std::optional<std::string> label, Payload payload) {
    nodes_.push_back(Node{parent, std::move(label), std::move(payload), std::nullopt});
    return nodes_.size() - 1;
  }

  // The node's children, made by `make(node)` the first time; a failed make
  // (none, its failure recorded) keeps nothing, so the next ask makes again.
  template <class Make>
  std::vector<NodeId> children(NodeId node, Make&& make) {
    if (find(node) == nullptr) return {};
    if (nodes_[node].children) return *nodes_[node].children;
    std::optional<std::vector<NodeId>> made = make(node);
    if (!made) return {};
    nodes_[node].children = *made;
    return std::move(*made);
  }

  std::optional<std::string> label(NodeId node) const {
    const Node* at = find(node);
    return at ? at->label : std::nullopt;
  }

  std::optional<NodeId> parent(NodeId node) const {
    const Node* at = find(node);
    return at ? at->parent : std::nullopt;
  }

  std::string path(NodeId node) const {
    if (node >= nodes_.size()) return "/";
    return labelled_node_path(
        node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
        [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
  }

 private:
  std::vector<Node> nodes_;
};

}  // namespace nilvo
