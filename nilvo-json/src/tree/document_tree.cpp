#include "nilvo-json/src/tree/tree_builder.hpp"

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

// A scalar, or an array of scalars, as a record scalar. A non-finite float cannot be
// held in the JSON model and becomes null; date-times keep their written text.
JsonScalar scalar_of(JsonTreeBuilder& builder, const Document& d) {
  switch (d.kind()) {
    case DocumentKind::Null: return JsonScalar{};
    case DocumentKind::Boolean: return json_boolean(d.as_bool());
    case DocumentKind::Integer: return json_integer(d.as_int());
    case DocumentKind::Unsigned:
      if (d.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return json_integer(static_cast<std::int64_t>(d.as_uint()));
      return json_real(static_cast<double>(d.as_uint()));
    case DocumentKind::Float:
      if (!std::isfinite(d.as_float())) return JsonScalar{};
      return json_real(d.as_float());
    case DocumentKind::String: return builder.text(d.as_string());
    case DocumentKind::DateTime: return builder.text(d.as_date_time());
    case DocumentKind::Array: {
      const JsonTreeBuilder::Mark mark = builder.mark();
      for (const Document& item : d.as_array())
        builder.push_pair(0, is_container(item) ? JsonScalar{} : scalar_of(builder, item));
      return builder.take_list(mark);
    }
    case DocumentKind::Object: return JsonScalar{};
  }
  return JsonScalar{};
}

bool has_container_item(const Document& d) {
  if (!d.is(DocumentKind::Array)) return false;
  for (const Document& item : d.as_array())
    if (is_container(item)) return true;
  return false;
}

// A node to make, or (`closing`) a container whose descendants are all made.
struct Frame {
  const Document* document = nullptr;
  JsonLabel label;
  std::uint32_t parent = JsonTree::no_parent;
  bool closing = false;
  NodeId id = 0;
  JsonTreeBuilder::Mark mark{};
};

// With `charge`, what the records and the frames hold is settled with the reading's
// budget once every few thousand nodes; past it, the budget's bound.
std::optional<std::uint64_t> build_nodes(JsonTreeBuilder& builder, const Document& root, bool json2,
                                         MemoryCharge* charge = nullptr) {
  std::vector<Frame> stack{Frame{&root, {JsonLabelKind::none, 0}, JsonTree::no_parent}};
  std::vector<Frame> pending;  // one node's child frames, in document order
  std::size_t next_charge = document_charge_every;
  while (!stack.empty()) {
    if (charge != nullptr && builder.node_count() >= next_charge) [[unlikely]] {
      next_charge = builder.node_count() + document_charge_every;
      // A node's payload, tag, label and child id; the texts; the frames.
      charge->settle(builder.node_count() * 16 + builder.texts().size() +
                     (stack.capacity() + pending.capacity()) * sizeof(Frame));
      if (const auto bound = memory_budget_passed()) return bound;
    }
    Frame frame = stack.back();
    stack.pop_back();
    const bool has_parent = frame.parent != JsonTree::no_parent;
    if (frame.closing) {
      builder.close_children(frame.id, frame.mark, false);
      if (json2) builder.close_pairs(frame.id, frame.mark);
      if (has_parent) builder.push_child(frame.id);
      continue;
    }
    const Document& d = *frame.document;
    if (!is_container(d)) {
      const NodeId id = builder.add(frame.label, kind_of(d), scalar_of(builder, d), frame.parent);
      if (has_parent) builder.push_child(id);
      continue;
    }
    const NodeId id = builder.add(frame.label, kind_of(d), {}, frame.parent);
    if (json2 && !has_parent && d.is(DocumentKind::Array) && !has_container_item(d)) {
      // The root array of scalars holds its items as its value.
      builder.set_list_value(id, scalar_of(builder, d));
      continue;
    }
    const auto self = static_cast<std::uint32_t>(id);
    if (charge != nullptr) {
      // The children's frames are made at once, on two stacks: asked first.
      const std::size_t children = d.is(DocumentKind::Array) ? d.as_array().size() : d.as_object().size();
      if (const auto bound = memory_budget_passed(2 * children * sizeof(Frame))) return bound;
    }
    stack.push_back(Frame{nullptr, frame.label, frame.parent, true, id, builder.mark()});
    pending.clear();
    if (d.is(DocumentKind::Array)) {
      const DocumentItems items = d.as_array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        JsonLabel label{JsonLabelKind::index, static_cast<std::uint32_t>(i)};
        if (!json2 || is_container(items[i])) {
          pending.push_back(Frame{&items[i], label, self});
        } else {
          builder.push_pair(label.payload, scalar_of(builder, items[i]));
        }
      }
    } else {
      for (const DocumentMember& member : d.as_object()) {
        std::uint32_t name = name_table_intern(builder.names(), member.name);
        JsonLabel label{JsonLabelKind::member, name};
        if (!json2 || member.value.is(DocumentKind::Object) || has_container_item(member.value)) {
          pending.push_back(Frame{&member.value, label, self});
        } else {
          builder.push_pair(name, scalar_of(builder, member.value));
        }
      }
    }
    // Reversed onto the stack, so children are made in document order, in pre-order.
    stack.insert(stack.end(), pending.rbegin(), pending.rend());
  }
  return std::nullopt;
}

// The tree of a document read under the budget open on this thread, the document's
// own charge held beside it by the caller.
std::expected<JsonAdapter, std::string> tree_within_budget(Document document, bool json2) {
  JsonTreeBuilder builder(json2);
  MemoryCharge charge;
  if (const auto bound = build_nodes(builder, document, json2, &charge))
    return std::unexpected(document_memory_message(*bound));
  return JsonAdapter(std::move(builder).finish());
}

}  // namespace

JsonAdapter build_json_tree_from_value(Document document, bool json2) {
  JsonTreeBuilder builder(json2);
  build_nodes(builder, document, json2);
  return JsonAdapter(std::move(builder).finish());
}

// Charged to the reading open on this thread, or to one of its own: the document
// as it is read, then its tree beside it as that is built.
std::expected<JsonAdapter, std::string> parse_yaml_document(std::string_view text, bool json2, HeldText* held) {
  const MemoryBudget reading(document_memory_bound());
  MemoryCharge document_charge;
  std::expected<Document, std::string> document = read_yaml_document_reporting(text, held, &document_charge);
  if (!document) return std::unexpected(std::move(document.error()));
  return tree_within_budget(std::move(*document), json2);
}

std::expected<JsonAdapter, std::string> parse_toml_document(std::string_view text, bool json2) {
  const MemoryBudget reading(document_memory_bound());
  MemoryCharge document_charge;
  std::expected<Document, std::string> document = read_toml_document_reporting(text, &document_charge);
  if (!document) return std::unexpected(std::move(document.error()));
  return tree_within_budget(std::move(*document), json2);
}

}  // namespace nilvo
