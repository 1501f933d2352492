// What a Kubernetes node shows: JSON converted to values, object records,
// traits, properties, field values and the built-in attributes.

#include "nilvo-kubernetes/src/adapter/adapter.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-kubernetes/src/adapter/pointers.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <array>

namespace nilvo {

namespace {

std::optional<std::string> string_at(const Document& json, std::string_view pointer) {
  auto found = kube::text_at(json, pointer);
  if (!found) return std::nullopt;
  return std::string(*found);
}

constexpr std::array<std::string_view, 3> kMetadataNames = {"path", "length", "n-fields"};

}  // namespace

Value kube_value_from_string(std::string_view text) {
  if (text.find('T') == std::string_view::npos) return Value::text(std::string(text));
  auto read = instant_or_text(text);
  if (const Instant* instant = std::get_if<Instant>(&read)) return Value::instant(*instant);
  return Value::text(std::string(text));
}

// Nesting is bounded by the strict reader, so the recursion is too.
SharedKubeValue kube_value_from_json(const Document& json) {
  auto made = std::make_shared<KubeValue>();
  switch (json.kind()) {
    case DocumentKind::Null:
      break;
    case DocumentKind::Boolean:
      made->scalar = Value::boolean(json.as_bool());
      break;
    case DocumentKind::Integer:
      made->scalar = Value::integer(json.as_int());
      break;
    case DocumentKind::Unsigned:
      made->scalar = Value::real(static_cast<double>(json.as_uint()));
      break;
    case DocumentKind::Float:
      made->scalar = Value::real(json.as_float());
      break;
    case DocumentKind::String:
      made->scalar = kube_value_from_string(json.as_string());
      break;
    case DocumentKind::DateTime:
      made->scalar = kube_value_from_string(json.as_date_time());
      break;
    case DocumentKind::Array:
      made->kind = KubeValue::Kind::Array;
      for (const Document& item : json.as_array()) made->elements.push_back(kube_value_from_json(item));
      break;
    case DocumentKind::Object:
      made->kind = KubeValue::Kind::Map;
      for (const DocumentMember& m : json.as_object())
        made->members.emplace_back(m.name.str(), kube_value_from_json(m.value));
      break;
  }
  return made;
}

std::optional<KubeObject> object_from_json(const Document& item, const KubeResource& resource) {
  auto name = string_at(item, "/metadata/name");
  if (!name) return std::nullopt;
  KubeObject object;
  if (item.is(DocumentKind::Object))
    for (const DocumentMember& m : item.as_object()) object.fields.emplace_back(m.name.str(), kube_value_from_json(m.value));
  object.name = std::move(*name);
  object.kind = string_at(item, "/kind").value_or(resource.kind);
  for (const Document& owner : kube::items_at(item, "/metadata/ownerReferences")) {
    auto kind = string_at(owner, "/kind");
    auto owner_name = string_at(owner, "/name");
    if (kind && owner_name) object.owners.emplace_back(std::move(*kind), std::move(*owner_name));
  }
  const Document* labels = document_at_pointer(item, "/metadata/labels");
  if (labels != nullptr && labels->is(DocumentKind::Object))
    for (const DocumentMember& m : labels->as_object())
      if (m.value.is(DocumentKind::String)) object.labels.emplace_back(m.name.str(), std::string(m.value.as_string()));
  object.namespace_name = string_at(item, "/metadata/namespace");
  object.uid = string_at(item, "/metadata/uid");
  object.phase = string_at(item, "/status/phase");
  object.node_name = string_at(item, "/spec/nodeName");
  if (auto created = string_at(item, "/metadata/creationTimestamp")) {
    Value read = kube_value_from_string(*created);
    if (read.tag() == ValueTag::Instant) object.created = std::move(read);
  }
  return object;
}

std::vector<std::string> KubernetesAdapter::traits(NodeId node) const {
  if (node >= nodes_.size()) return {};
  const KubeNodeData& data = nodes_[node].data;
  switch (data.kind) {
    case KubeNodeData::Kind::Root:
      return {};
    case KubeNodeData::Kind::Listing:
      return {"resource"};
    case KubeNodeData::Kind::Object: {
      const SharedKubeObject object = object_of(node);
      if (!object) return {};
      return {object->kind};
    }
    case KubeNodeData::Kind::Field:
      break;
  }
  if (!data.value) return {};
  if (data.value->kind == KubeValue::Kind::Map) return {"map"};
  if (data.value->kind == KubeValue::Kind::Array) return {"array"};
  switch (data.value->scalar.tag()) {
    case ValueTag::Null:
      return {"null"};
    case ValueTag::Boolean:
      return {"boolean"};
    case ValueTag::Integer:
    case ValueTag::Float:
      return {"number"};
    case ValueTag::Instant:
      return {"instant"};
    default:
      return {"string"};
  }
}

std::optional<Value> KubernetesAdapter::property(NodeId node, std::string_view name) const {
  const SharedKubeObject object = object_of(node);
  if (!object) return std::nullopt;
  auto text = [](const std::optional<std::string>& held) -> std::optional<Value> {
    if (!held) return std::nullopt;
    return Value::text(*held);
  };
  if (name == "name") return Value::text(object->name);
  if (name == "kind") return Value::text(object->kind);
  if (name == "namespace") return text(object->namespace_name);
  if (name == "uid") return text(object->uid);
  if (name == "phase") return text(object->phase);
  if (name == "node") return text(object->node_name);
  if (name == "owner") {
    if (object->owners.empty()) return std::nullopt;
    return Value::text(object->owners.front().first + "/" + object->owners.front().second);
  }
  if (name == "created") return object->created;
  for (const auto& [key, value] : object->labels)
    if (key == name) return Value::text(value);
  return std::nullopt;
}

std::optional<Value> KubernetesAdapter::default_value(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  const KubeNodeData& data = nodes_[node].data;
  if (data.kind != KubeNodeData::Kind::Field || data.value->kind != KubeValue::Kind::Scalar) return std::nullopt;
  return data.value->scalar;
}

std::optional<Value> KubernetesAdapter::metadata(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (name == "path") return Value::text(node_path(node));
  const KubeNodeData& data = nodes_[node].data;
  if (name == "length" && data.kind == KubeNodeData::Kind::Field) {
    if (data.value->kind == KubeValue::Kind::Map) return Value::integer(static_cast<std::int64_t>(data.value->members.size()));
    if (data.value->kind == KubeValue::Kind::Array)
      return Value::integer(static_cast<std::int64_t>(data.value->elements.size()));
    if (data.value->scalar.tag() == ValueTag::Text)
      return Value::integer(static_cast<std::int64_t>(code_point_count(data.value->scalar.as_text())));
    return std::nullopt;
  }
  if (name == "n-fields")
    if (const SharedKubeObject object = object_of(node))
      return Value::integer(static_cast<std::int64_t>(object->fields.size()));
  return std::nullopt;
}

std::span<const std::string_view> KubernetesAdapter::metadata_names(NodeId) const { return kMetadataNames; }

}  // namespace nilvo
