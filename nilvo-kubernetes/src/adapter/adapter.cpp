// Opening the Kubernetes source: the target, the program, discovery; and the
// tree: the arena, the children of each node kind, interning and fetching.

#include "nilvo-kubernetes/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-kubernetes/src/adapter/pointers.hpp"
#include "nilvo-kubernetes/src/runner/runner.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace nilvo {

using kube::items_at;
using kube::text_at;

namespace {

// Discovery names go into paths unescaped, so only these bytes are let through.
bool plain_api_name(std::string_view text) {
  // Empty text is refused first, since all_of is true for an empty range. The allowed set leaves
  // out "/", "%" and "?", so an accepted name stays inside one path segment: "deployments" passes,
  // "pods/log" does not.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// "G/V" or "V", each part plain.
bool plain_group_version(std::string_view text) {
  // "apps/v1" is checked as "apps" and "v1". Only the first slash splits, so "a/b/c" fails on its
  // second half "b/c", and "/v1" fails on its empty first half.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return plain_api_name(text);
  return plain_api_name(text.substr(0, slash)) && plain_api_name(text.substr(slash + 1));
}

// A skipped discovery read is kept out of the tree as specified, but said.
void note_skipped(std::string_view path, const KubernetesError& error) {
  note_notice("kubernetes: reading " + std::string(path) + ": " + error.message());
}

}  // namespace

// An empty result means the name is acceptable, and a value is the message to report. Other odd
// characters pass here because the callers percent-encode names when they build the path.
std::optional<std::string> kubernetes_name_refusal(std::string_view field, std::string_view name) {
  if (name.find('/') == std::string_view::npos && name != "." && name != ".." && !name.empty()) return std::nullopt;
  return "kubernetes: " + std::string(field) + " \"" + std::string(name) +
         "\" is not a Kubernetes name (one holds no \"/\" and is not empty, \".\" or \"..\")";
}

KubernetesAdapter::KubernetesAdapter(std::string program, std::optional<std::string> context)
    : program_(std::move(program)), context_(std::move(context)) {
  // The root takes id 0 before anything else can be pushed. Its default data has kind Root, and it
  // has neither parent nor label, so `node_path` gives "/" for it.
  nodes_.push_back(KubeNode{});
}

std::expected<Document, KubernetesError> KubernetesAdapter::run_kubectl(std::string_view path) const {
  auto ran = run_kubectl_with(program_, context_, path);
  if (!ran) return std::unexpected(KubernetesError::kubectl(std::move(ran.error())));
  return std::move(*ran);
}

// Work runs in a fixed order: parse the target, read the discovery documents, flatten them into
// `resources_`, sort, then index by kind. Later code stores positions in `resources_`, so the
// vector must not be reordered or shortened once this returns.
std::expected<std::shared_ptr<const KubernetesAdapter>, KubernetesError> KubernetesAdapter::open(
    std::string_view target) {
  std::string_view rest;
  // Four characters is the length of the shortest accepted target, "k8s:", which leaves `rest`
  // empty.
  if (target.size() < 4) return std::unexpected(KubernetesError::target(std::string(target)));
  if (target.starts_with("k8s:"))
    rest = target.substr(4);
  else if (target.starts_with("kubernetes:"))
    rest = target.substr(11);
  else
    return std::unexpected(KubernetesError::target(std::string(target)));
  // kubectl would take such a context for an option.
  if (rest.starts_with("-")) return std::unexpected(KubernetesError::target(std::string(target)));
  // With nothing after the prefix no context is set, so "k8s:" gives nullopt and "k8s:dev" gives
  // "dev".
  std::optional<std::string> context;
  if (!rest.empty()) context = std::string(rest);
  std::string program = "kubectl";
  // A value that is not valid UTF-8 is ignored and the default program name stays.
  if (const char* named = std::getenv("NILVO_KUBECTL"); named != nullptr && is_valid_utf8(named)) program = named;
  std::shared_ptr<KubernetesAdapter> made(new KubernetesAdapter(std::move(program), std::move(context)));

  std::vector<Document> documents;
  // The core group is required, so its failure ends the open. A failure on "/apis" or on one group
  // is only noted, and the remaining resources are still offered.
  auto core = made->run_kubectl("/api/v1");
  if (!core) return std::unexpected(std::move(core.error()));
  documents.push_back(std::move(*core));
  if (auto groups = made->run_kubectl("/apis"); !groups) {
    note_skipped("/apis", groups.error());
  } else {
    std::vector<std::string> versions;
    for (const Document& group : items_at(*groups, "/groups"))
      if (auto version = text_at(group, "/preferredVersion/groupVersion"))
        versions.emplace_back(*version);
    for (const std::string& version : versions) {
      const std::string path = "/apis/" + version;
      // The check comes before the read, because `path` already holds the version text unescaped.
      // A version that fails it is passed over without a notice.
      if (!plain_group_version(version)) continue;
      auto read = made->run_kubectl(path);
      if (!read) {
        note_skipped(path, read.error());
        continue;
      }
      documents.push_back(std::move(*read));
    }
  }

  // Shared across all documents, so a resource name is recognised as taken even when another group
  // introduced it. Core was pushed first and therefore gets the short labels.
  std::unordered_set<std::string> seen;
  for (const Document& document : documents) {
    // "v1" splits into an empty group and version "v1", while "apps/v1" gives group "apps" and
    // version "v1". The empty group is what later selects "/api" over "/apis".
    const std::string group_version(text_at(document, "/groupVersion").value_or("v1"));
    const std::size_t slash = group_version.find('/');
    KubeResource base;
    if (slash == std::string::npos) {
      base.version = group_version;
    } else {
      base.group = group_version.substr(0, slash);
      base.version = group_version.substr(slash + 1);
    }
    // An empty group is legitimate here, but a version is needed in either form. Both go into
    // request paths unescaped in `listing_path`.
    if ((!base.group.empty() && !plain_api_name(base.group)) || !plain_api_name(base.version)) continue;
    for (const Document& element : items_at(document, "/resources")) {
      auto name = text_at(element, "/name");
      // This also drops subresources such as "pods/log", whose names hold a slash.
      if (!name || !plain_api_name(*name)) continue;
      // A resource without the "list" verb could not fill a listing node, so it is left out; an
      // absent or empty verbs array has the same effect.
      const DocumentItems verbs = items_at(element, "/verbs");
      if (std::none_of(verbs.begin(), verbs.end(),
                       [](const Document& v) { return v.is(DocumentKind::String) && v.as_string() == "list"; }))
        continue;
      KubeResource resource = base;
      resource.name = std::string(*name);
      resource.kind = std::string(text_at(element, "/kind").value_or(""));
      const Document* namespaced = document_at_pointer(element, "/namespaced");
      // A missing or non-boolean flag counts as cluster-scoped, so such a resource gets no listing
      // under a Namespace.
      resource.namespaced = namespaced != nullptr && namespaced->is(DocumentKind::Boolean) && namespaced->as_bool();
      // The first holder of a name keeps it bare and later ones add their group. With "events" in
      // core and in "events.k8s.io", the labels are "events" and "events.events.k8s.io".
      resource.label = seen.insert(resource.name).second ? resource.name : resource.name + "." + resource.group;
      made->resources_.push_back(std::move(resource));
    }
  }
  std::stable_sort(made->resources_.begin(), made->resources_.end(),
                   [](const KubeResource& a, const KubeResource& b) { return a.label < b.label; });
  // Must follow the sort, since it stores final positions. try_emplace keeps the first entry, so a
  // kind served by several groups resolves to the lowest label: Event goes to "events", not
  // "events.events.k8s.io".
  for (std::size_t i = 0; i < made->resources_.size(); ++i)
    if (!made->resources_[i].kind.empty()) made->by_kind_.try_emplace(made->resources_[i].kind, i);
  if (made->resources_.empty())
    return std::unexpected(KubernetesError::kubectl("discovery returned no listable resources"));
  return std::shared_ptr<const KubernetesAdapter>(std::move(made));
}

std::optional<std::size_t> KubernetesAdapter::resource_of_kind(std::string_view kind) const {
  auto found = by_kind_.find(kind);
  if (found == by_kind_.end()) return std::nullopt;
  return found->second;
}

std::string listing_path(const KubeResource& resource, const std::optional<std::string>& namespace_name) {
  // Core pods at v1 in namespace "default" give "/api/v1/namespaces/default/pods"; deployments in
  // group "apps" without a namespace give "/apis/apps/v1/deployments". Only the namespace is
  // escaped, because the other parts passed the plain-name check during discovery.
  const std::string base =
      resource.group.empty() ? "/api/" + resource.version : "/apis/" + resource.group + "/" + resource.version;
  if (namespace_name) return base + "/namespaces/" + percent_encode_segment(*namespace_name) + "/" + resource.name;
  return base + "/" + resource.name;
}

std::string KubernetesAdapter::object_key(const KubeResource& resource,
                                          const std::optional<std::string>& namespace_name,
                                          std::string_view name) const {
  // A core pod "web-0" in "default" becomes "pods.|default|web-0", and a node "n1" becomes
  // "nodes.|-|n1". Listing and fetching must build the same key, or one object would be read
  // again.
  return resource.name + "." + resource.group + "|" + namespace_name.value_or("-") + "|" + std::string(name);
}

NodeId KubernetesAdapter::push_node(KubeNodeData data, std::optional<std::string> label,
                                    std::optional<NodeId> parent) const {
  // An id is the node's index in the arena, so nodes must never be erased or moved to another
  // position. The push may reallocate, which invalidates any reference into `nodes_` that a caller
  // still holds.
  const NodeId id = nodes_.size();
  nodes_.push_back(KubeNode{parent, std::move(label), std::move(data), std::nullopt});
  return id;
}

NodeId KubernetesAdapter::intern_object_node(KubeObject object, std::size_t resource,
                                             std::optional<NodeId> parent) const {
  // The key and the label are taken before `object` is moved from. The key uses the namespace the
  // object itself reports, not the one that was requested.
  std::string key = object_key(resources_[resource], object.namespace_name, object.name);
  std::string label = object.name;
  // A repeated object replaces the stored record, so older nodes with this key show the newer data
  // as well. Holders of the previous shared pointer keep the old record alive.
  objects_.insert_or_assign(key, std::make_shared<const KubeObject>(std::move(object)));
  KubeNodeData data;
  data.kind = KubeNodeData::Kind::Object;
  data.key = key;
  const NodeId id = push_node(std::move(data), std::move(label), parent);
  // The newest node wins. An object first fetched through a link and later listed has two nodes,
  // and further fetches return the listed one.
  node_by_key_.insert_or_assign(std::move(key), id);
  return id;
}

SharedKubeObject KubernetesAdapter::cached_object(const std::string& key) const {
  auto found = objects_.find(key);
  return found == objects_.end() ? nullptr : found->second;
}

SharedKubeObject KubernetesAdapter::object_of(NodeId node) const {
  if (node >= nodes_.size() || nodes_[node].data.kind != KubeNodeData::Kind::Object) return nullptr;
  return cached_object(nodes_[node].data.key);
}

void KubernetesAdapter::record_listing(std::size_t resource, const std::optional<std::string>& namespace_name,
                                       NodeId node) const {
  // Lets `fetch_object` find a parent for an object that was reached by a link and not by walking
  // the tree.
  listings_.insert_or_assign({resource, namespace_name}, node);
}

std::optional<NodeId> KubernetesAdapter::listing_node(std::size_t resource,
                                                      const std::optional<std::string>& namespace_name) const {
  auto found = listings_.find({resource, namespace_name});
  if (found == listings_.end()) return std::nullopt;
  return found->second;
}

std::vector<NodeId> KubernetesAdapter::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  // Children are computed once. An empty result is stored too, so a listing whose read failed
  // stays empty and does not start kubectl again.
  if (nodes_[node].children) return *nodes_[node].children;
  // `compute_children` dereferences the object without a check and relies on this line. Nothing is
  // cached on this path.
  if (nodes_[node].data.kind == KubeNodeData::Kind::Object && !object_of(node)) return {};
  std::vector<NodeId> made = compute_children(node);
  // The node is indexed afresh here because computing its children grows the arena and may have
  // moved it.
  nodes_[node].children = made;
  return made;
}

std::vector<NodeId> KubernetesAdapter::compute_children(NodeId node) const {
  std::vector<NodeId> out;
  // A copy, not a reference: each push below may reallocate `nodes_` while `data` is still in use.
  const KubeNodeData data = nodes_[node].data;
  auto push_listing = [&](std::size_t i, const std::optional<std::string>& namespace_name) {
    KubeNodeData listing;
    listing.kind = KubeNodeData::Kind::Listing;
    listing.resource = i;
    listing.namespace_name = namespace_name;
    const NodeId id = push_node(std::move(listing), resources_[i].label, node);
    record_listing(i, namespace_name, id);
    out.push_back(id);
  };
  auto push_field = [&](std::string label, SharedKubeValue value) {
    KubeNodeData field;
    field.kind = KubeNodeData::Kind::Field;
    field.value = std::move(value);
    out.push_back(push_node(std::move(field), std::move(label), node));
  };
  switch (data.kind) {
    case KubeNodeData::Kind::Root:
      for (std::size_t i = 0; i < resources_.size(); ++i) push_listing(i, std::nullopt);
      break;
    case KubeNodeData::Kind::Listing: {
      if (data.resource >= resources_.size()) break;
      // The namespace is the name of a Namespace object as the cluster sent it, so it is checked
      // before it enters a path. A refusal leaves the listing empty.
      if (data.namespace_name)
        if (auto refused = kubernetes_name_refusal("metadata.name of a Namespace", *data.namespace_name)) {
          record_source_error(std::move(*refused));
          break;
        }
      const std::string path = listing_path(resources_[data.resource], data.namespace_name);
      auto document = run_kubectl(path);
      if (!document) {
        // Kept empty as listed; the run still says why, so a lost credential is not an empty cluster.
        note_notice("kubernetes: reading " + path + ": " + document.error().message());
        break;
      }
      // Items that yield no object are skipped; the others become children of this listing in the
      // order the reply gives them.
      for (const Document& item : items_at(*document, "/items"))
        if (auto object = object_from_json(item, resources_[data.resource]))
          out.push_back(intern_object_node(std::move(*object), data.resource, node));
      break;
    }
    case KubeNodeData::Kind::Object: {
      // Holding the shared pointer keeps the record alive while the loops push nodes.
      const SharedKubeObject object = object_of(node);
      // JSON fields come first, and a Namespace then adds its listings, for example "pods" with
      // the namespace set to the object's name.
      for (const auto& [label, value] : object->fields) push_field(label, value);
      if (object->kind == "Namespace")
        for (std::size_t i = 0; i < resources_.size(); ++i)
          if (resources_[i].namespaced) push_listing(i, object->name);
      break;
    }
    case KubeNodeData::Kind::Field:
      // The value pointers are shared, not copied deeply. Array elements are labelled by index,
      // "0", "1" and so on, and a scalar has no children.
      if (data.value->kind == KubeValue::Kind::Map)
        for (const auto& [label, value] : data.value->members) push_field(label, value);
      else if (data.value->kind == KubeValue::Kind::Array)
        for (std::size_t i = 0; i < data.value->elements.size(); ++i)
          push_field(std::to_string(i), data.value->elements[i]);
      break;
  }
  return out;
}

std::optional<NodeId> KubernetesAdapter::fetch_object(std::size_t resource,
                                                      const std::optional<std::string>& namespace_name,
                                                      const std::string& name, std::string_view name_field) const {
  if (resource >= resources_.size()) return std::nullopt;
  const std::string key = object_key(resources_[resource], namespace_name, name);
  // A known object is returned without a process. Failures are not remembered, so a later call for
  // the same name tries again.
  if (auto found = node_by_key_.find(key); found != node_by_key_.end()) return found->second;
  // Both names are vetted before the path is built. The namespace is looked at only when the
  // object name passes, so at most one refusal is reported.
  auto refused = kubernetes_name_refusal(name_field, name);
  if (!refused && namespace_name) refused = kubernetes_name_refusal("metadata.namespace", *namespace_name);
  if (refused) {
    record_source_error(std::move(*refused));
    return std::nullopt;
  }
  const std::string path = listing_path(resources_[resource], namespace_name) + "/" + percent_encode_segment(name);
  auto document = run_kubectl(path);
  if (!document) {
    record_source_error("kubernetes: reading " + path + ": " + document.error().message());
    return std::nullopt;
  }
  auto object = object_from_json(*document, resources_[resource]);
  if (!object) return std::nullopt;
  // The listing of the same namespace is preferred, then the cluster-wide one. If neither has been
  // made the node has no parent. The listing's own children are not changed by this.
  std::optional<NodeId> parent;
  if (namespace_name) parent = listing_node(resource, namespace_name);
  if (!parent) parent = listing_node(resource, std::nullopt);
  return intern_object_node(std::move(*object), resource, parent);
}

std::optional<std::string> KubernetesAdapter::name(NodeId node) const {
  return node < nodes_.size() ? nodes_[node].label : std::nullopt;
}

std::optional<NodeId> KubernetesAdapter::parent(NodeId node) const {
  return node < nodes_.size() ? nodes_[node].parent : std::nullopt;
}

// Parents are always lower ids, so the walk ends.
std::string KubernetesAdapter::node_path(NodeId node) const {
  // Holds pointers into the arena, which is sound because nothing in this method pushes a node.
  std::vector<const std::string*> labels;
  for (std::optional<NodeId> at = node; at && *at < nodes_.size(); at = nodes_[*at].parent) {
    if (nodes_[*at].label) labels.push_back(&*nodes_[*at].label);
    if (nodes_[*at].parent && *nodes_[*at].parent >= *at) break;
  }
  std::string out;
  // Labels were gathered from the node upwards, so they are joined in reverse, as in
  // "/pods/web-0/metadata". Unlabelled nodes add nothing.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) out += "/" + **it;
  return out.empty() ? "/" : out;
}

std::string kubernetes_node_path(const KubernetesAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
