// References between Kubernetes objects: owners, the node a pod runs on and
// an object's namespace, each target fetched once and remembered.

#include "nilvo-kubernetes/src/adapter/adapter.hpp"

namespace nilvo {

std::optional<NodeId> KubernetesAdapter::find_object_by_kind(const KubeObject& referrer, const std::string& kind,
                                                             const std::string& name,
                                                             std::string_view name_field) const {
  const auto resource = resource_of_kind(kind);
  if (!resource) return std::nullopt;
  std::optional<std::string> namespace_name;
  // A namespaced target is looked up in the referrer's own namespace. A cluster-scoped one must
  // get none, both for a valid path and to match the key under which it is stored.
  if (resources_[*resource].namespaced) namespace_name = referrer.namespace_name;
  return fetch_object(*resource, namespace_name, name, name_field);
}

std::vector<Link> KubernetesAdapter::links(NodeId node) const {
  std::vector<Link> out;
  // The shared pointer keeps the record alive through the loop, since a fetch below may replace
  // the stored entry while `owners` is being walked.
  const SharedKubeObject object = object_of(node);
  if (!object) return out;
  // Each owner that resolves adds one link; those of an undiscovered kind or with a failed fetch
  // are left out.
  for (const auto& [kind, name] : object->owners)
    if (auto owner = find_object_by_kind(*object, kind, name, "metadata.ownerReferences.name")) out.push_back({"owner", *owner});
  if (object->node_name)
    if (auto resource = resource_of_kind("Node"))
      if (auto target = fetch_object(*resource, std::nullopt, *object->node_name, "spec.nodeName")) out.push_back({"node", *target});
  return out;
}

std::optional<NodeId> KubernetesAdapter::resolve(NodeId node, std::string_view property,
                                                 std::optional<std::string_view>) const {
  // Nodes that are not objects, such as listings and fields, resolve to nothing.
  const SharedKubeObject object = object_of(node);
  if (!object) return std::nullopt;
  if (property == "node") {
    auto resource = resource_of_kind("Node");
    if (!object->node_name || !resource) return std::nullopt;
    return fetch_object(*resource, std::nullopt, *object->node_name, "spec.nodeName");
  }
  if (property == "owner") {
    // Only the first owner is followed here, whereas `links` returns every one it can reach.
    if (object->owners.empty()) return std::nullopt;
    return find_object_by_kind(*object, object->owners.front().first, object->owners.front().second,
                               "metadata.ownerReferences.name");
  }
  // Namespaces are cluster-scoped, so the fetch passes no namespace. This relation is available by
  // name only and does not appear among `links`.
  if (property == "namespace") {
    auto resource = resource_of_kind("Namespace");
    if (!object->namespace_name || !resource) return std::nullopt;
    return fetch_object(*resource, std::nullopt, *object->namespace_name, "metadata.namespace");
  }
  return std::nullopt;
}

}  // namespace nilvo
