#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-json/src/decode/structured.hpp"

#include <cmath>
#include <limits>

namespace nilvo {

namespace {

bool is_container(const Document& d) { return d.is(DocumentKind::Array) || d.is(DocumentKind::Object); }

JsonNodeKind kind_of(const Document& d) {
  switch (d.kind()) {
    case DocumentKind::Object: return JsonNodeKind::object;
    case DocumentKind::Array: return JsonNodeKind::array;
    case DocumentKind::String:
    case DocumentKind::DateTime: return JsonNodeKind::string;
    case DocumentKind::Integer:
    case DocumentKind::Unsigned:
    case DocumentKind::Float: return JsonNodeKind::number;
    case DocumentKind::Boolean: return JsonNodeKind::boolean;
    case DocumentKind::Null: return JsonNodeKind::null;
  }
  return JsonNodeKind::null;
}

// A scalar, or an array of scalars, as an engine value. A non-finite float cannot be
// held in the JSON model and becomes null; date-times keep their written text.
Value scalar_value(const Document& d) {
  switch (d.kind()) {
    case DocumentKind::Null: return Value::null();
    case DocumentKind::Boolean: return Value::boolean(d.as_bool());
    case DocumentKind::Integer: return Value::integer(d.as_int());
    case DocumentKind::Unsigned:
      if (d.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value::integer(static_cast<std::int64_t>(d.as_uint()));
      return Value::real(static_cast<double>(d.as_uint()));
    case DocumentKind::Float:
      if (!std::isfinite(d.as_float())) return Value::null();
      return Value::real(d.as_float());
    case DocumentKind::String: return Value::text(d.as_string());
    case DocumentKind::DateTime: return Value::text(d.as_date_time());
    case DocumentKind::Array: {
      List items;
      items.reserve(d.as_array().size());
      for (const Document& item : d.as_array()) items.push_back(is_container(item) ? Value::null() : scalar_value(item));
      return list_value(std::move(items));
    }
    case DocumentKind::Object: return Value::null();
  }
  return Value::null();
}

bool has_container_item(const Document& d) {
  if (!d.is(DocumentKind::Array)) return false;
  for (const Document& item : d.as_array())
    if (is_container(item)) return true;
  return false;
}

struct Frame {
  const Document* document;
  JsonLabel label;
  std::optional<NodeId> parent;
};

void build_nodes(JsonTree& tree, const Document& root, bool json2) {
  std::vector<Frame> stack{Frame{&root, {JsonLabelKind::none, 0}, std::nullopt}};
  std::vector<Frame> pending;  // one node's child frames, in document order
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    const Document& d = *frame.document;
    pending.clear();

    Value value = Value::null();
    if (!is_container(d)) {
      value = scalar_value(d);
    } else if (json2 && !frame.parent && d.is(DocumentKind::Array) && !has_container_item(d)) {
      value = scalar_value(d);
    }
    NodeId id = add_json_node(tree, frame.label, kind_of(d), std::move(value), frame.parent);

    if (d.is(DocumentKind::Array)) {
      const bool pairs = json2 && (frame.parent || has_container_item(d));
      const bool root_list = json2 && !pairs;
      const DocumentArray& items = d.as_array();
      for (std::size_t i = 0; i < items.size() && !root_list; ++i) {
        JsonLabel label{JsonLabelKind::index, static_cast<std::uint32_t>(i)};
        if (!json2 || is_container(items[i])) {
          pending.push_back(Frame{&items[i], label, id});
        } else if (pairs) {
          tree.nodes[id].items.emplace_back(i, scalar_value(items[i]));
        }
      }
    } else if (d.is(DocumentKind::Object)) {
      for (const DocumentMember& member : d.as_object()) {
        std::uint32_t name = name_table_intern(tree.names, member.name);
        JsonLabel label{JsonLabelKind::member, name};
        if (!json2 || member.value.is(DocumentKind::Object) || has_container_item(member.value)) {
          pending.push_back(Frame{&member.value, label, id});
        } else {
          tree.nodes[id].members.emplace_back(name, scalar_value(member.value));
        }
      }
    }
    // Reversed onto the stack, so children are made in document order, in pre-order.
    stack.insert(stack.end(), pending.rbegin(), pending.rend());
  }
}

}  // namespace

JsonAdapter build_json_tree_from_value(Document document, bool json2) {
  JsonTree tree;
  tree.json2 = json2;
  build_nodes(tree, document, json2);
  return JsonAdapter(std::move(tree));
}

std::expected<JsonAdapter, std::string> parse_yaml_document(std::string_view text, bool json2) {
  std::optional<Document> document = read_yaml_document(text);
  if (!document) return std::unexpected(yaml_failure_text(text));
  return build_json_tree_from_value(std::move(*document), json2);
}

std::expected<JsonAdapter, std::string> parse_toml_document(std::string_view text, bool json2) {
  std::expected<Document, std::string> document = read_toml_document_reporting(text);
  if (!document) return std::unexpected(std::move(document.error()));
  return build_json_tree_from_value(std::move(*document), json2);
}

}  // namespace nilvo
