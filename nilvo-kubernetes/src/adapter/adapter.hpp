#pragma once

// The Kubernetes source: the API of the cluster kubectl reaches, read only
// through "kubectl get --raw PATH" (`run_kubectl`, one process per read).
// Open discovers the listable resource types once (core, then each group's
// preferred version) and sorts them by label. The tree lives in an arena
// filled on first need (0 the root): the root lists one node per resource,
// a listing its objects, an object its JSON members, and a Namespace object
// also one listing per namespaced resource in that namespace. An object's
// converted JSON is shared by its record and its field nodes. Objects answer
// their kind, name, namespace, phase, node, owner, creation instant and
// labels as properties, and link to their owners, node and namespace, each
// fetched at most once.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-kubernetes/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

struct KubeResource {
  std::string name;
  std::string kind;
  std::string group;
  std::string version;
  std::string label;
  bool namespaced = false;
};

// Converted JSON; members and elements are shared with the nodes that show them.
struct KubeValue {
  enum class Kind : std::uint8_t { Scalar, Map, Array };
  Kind kind = Kind::Scalar;
  Value scalar;
  std::vector<std::pair<std::string, std::shared_ptr<const KubeValue>>> members;
  std::vector<std::shared_ptr<const KubeValue>> elements;
};
using SharedKubeValue = std::shared_ptr<const KubeValue>;

struct KubeObject {
  std::vector<std::pair<std::string, SharedKubeValue>> fields;
  std::string name;
  std::string kind;
  std::vector<std::pair<std::string, std::string>> owners;  // (kind, name)
  std::vector<std::pair<std::string, std::string>> labels;
  std::optional<std::string> namespace_name;
  std::optional<std::string> uid;
  std::optional<std::string> phase;
  std::optional<std::string> node_name;
  std::optional<Value> created;
};
using SharedKubeObject = std::shared_ptr<const KubeObject>;

struct KubeNodeData {
  enum class Kind : std::uint8_t { Root, Listing, Object, Field };
  Kind kind = Kind::Root;
  std::optional<std::string> namespace_name;  // Listing
  std::size_t resource = 0;                   // Listing
  std::string key;                            // Object
  SharedKubeValue value;                      // Field
};

struct KubeNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  KubeNodeData data;
  std::optional<std::vector<NodeId>> children;
};

// The empty string is empty Text; a string holding an upper-case "T" that
// reads as a time is an Instant; anything else Text.
Value kube_value_from_string(std::string_view text);
// Integers past the signed range become Floats.
SharedKubeValue kube_value_from_json(const Document& json);
// None when "/metadata/name" is not a string; `kind` falls back to the resource's.
std::optional<KubeObject> object_from_json(const Document& item, const KubeResource& resource);
// "/api/V" or "/apis/G/V", then "/namespaces/NS" (one escaped segment) and "/NAME".
std::string listing_path(const KubeResource& resource, const std::optional<std::string>& namespace_name);

class KubernetesAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_kubernetes::KubernetesAdapter";

  static std::expected<std::shared_ptr<const KubernetesAdapter>, KubernetesError> open(std::string_view target);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  std::expected<Document, KubernetesError> run_kubectl(std::string_view path) const;
  std::string node_path(NodeId node) const;
  NodeId push_node(KubeNodeData data, std::optional<std::string> label, std::optional<NodeId> parent) const;
  NodeId intern_object_node(KubeObject object, std::size_t resource, std::optional<NodeId> parent) const;
  // `name_field` says where the name was read, for the refusal of one that is a path.
  std::optional<NodeId> fetch_object(std::size_t resource, const std::optional<std::string>& namespace_name,
                                     const std::string& name, std::string_view name_field = "metadata.name") const;
  SharedKubeObject cached_object(const std::string& key) const;
  std::optional<NodeId> find_object_by_kind(const KubeObject& referrer, const std::string& kind,
                                            const std::string& name, std::string_view name_field) const;

  const std::vector<KubeResource>& resources() const noexcept { return resources_; }
  const std::optional<std::string>& context() const noexcept { return context_; }
  const std::string& program() const noexcept { return program_; }
  std::optional<std::size_t> resource_of_kind(std::string_view kind) const;
  const KubeNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  KubernetesAdapter(std::string program, std::optional<std::string> context);
  std::vector<NodeId> compute_children(NodeId node) const;
  SharedKubeObject object_of(NodeId node) const;
  std::string object_key(const KubeResource& resource, const std::optional<std::string>& namespace_name,
                         std::string_view name) const;
  void record_listing(std::size_t resource, const std::optional<std::string>& namespace_name, NodeId node) const;
  std::optional<NodeId> listing_node(std::size_t resource, const std::optional<std::string>& namespace_name) const;

  std::string program_;
  std::vector<KubeResource> resources_;
  std::optional<std::string> context_;
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> by_kind_;
  mutable std::vector<KubeNode> nodes_;
  mutable std::unordered_map<std::string, SharedKubeObject, KeyedTextHash, std::equal_to<>> objects_;
  mutable std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>> node_by_key_;
  mutable std::map<std::pair<std::size_t, std::optional<std::string>>, NodeId> listings_;
};

std::string kubernetes_node_path(const KubernetesAdapter& source, NodeId node);

// Why a name read from the cluster may not go into a request path, naming the
// field it came from: Kubernetes names never hold "/" and are never "." or "..",
// and kubectl decodes "%2F", so such a name would reach another resource.
std::optional<std::string> kubernetes_name_refusal(std::string_view field, std::string_view name);

}  // namespace nilvo
