/*
 * Reduces an entity key in JSON to a DatastoreKey by walking its path from the root ancestor to
 * the last element. Each element must yield a textual kind and a name or id, or the whole key is
 * refused, so no half-built key gets out.
 */
#include "nilvo-datastore/src/key/key.hpp"

namespace nilvo {

namespace {

// The first member of that name decides: if it is not a string, a later duplicate is not looked
// at.
const Document* text_member(const Document& object, std::string_view name) {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& member : object.as_object())
    if (member.name.view() == name) return member.value.is(DocumentKind::String) ? &member.value : nullptr;
  return nullptr;
}

}  // namespace

std::optional<std::string> key_element_id(const Document& element) {
  if (const Document* name = text_member(element, "name")) return std::string(name->as_string());
  if (const Document* id = text_member(element, "id")) return std::string(id->as_string());
  return std::nullopt;
}

std::optional<DatastoreKey> key_path_label(const Document& key) {
  const Document* path = document_at_pointer(key, "/path");
  if (path == nullptr || !path->is(DocumentKind::Array) || path->as_array().empty()) return std::nullopt;
  const DocumentItems elements = path->as_array();
  DatastoreKey out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Document* kind = text_member(elements[i], "kind");
    const std::optional<std::string> id = key_element_id(elements[i]);
    if (kind == nullptr || !id) return std::nullopt;
    // Asked again because key_element_id gives the text without telling which member it came from.
    const bool named = text_member(elements[i], "name") != nullptr;
    if (elements.size() == 1) {
      out.label = *id;
    } else {
      if (i > 0) out.label += '/';
      out.label.append(kind->as_string()).append(":").append(*id);
    }
    // Each part quoted, so no kind or id can run into the next.
    append_json_quote(kind->as_string(), out.identity);
    // Kind T with the name 5 adds "T"n"5", with the id 5 it adds "T"i"5".
    out.identity += named ? 'n' : 'i';
    append_json_quote(*id, out.identity);
    if (i + 1 == elements.size()) out.kind = std::string(kind->as_string());
  }
  return out;
}

}  // namespace nilvo
