/*
 * Turns the text of one agtype cell into a JSON document and picks the parts of a vertex or edge
 * out of it. parse_agtype() comes first; the readers for id, label and properties then work on its
 * result, each looking up one top-level member. A part that is absent or of the wrong kind gives
 * an empty result.
 */
#include "nilvo-age/src/agtype/agtype.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <limits>

namespace nilvo {

namespace {

bool suffix_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The pointer leads into parsed and is valid only as long as that document; of two members with
// the same name the first is found.
const Document* member(const Document& parsed, std::string_view name) {
  if (!parsed.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& each : parsed.as_object())
    if (each.name.view() == name) return &each.value;
  return nullptr;
}

}  // namespace

std::optional<Document> parse_agtype(std::string_view cell) {
  std::string_view text = trim_white_space(cell);
  const std::size_t cut = text.rfind("::");
  // {"id": 7}::vertex becomes {"id": 7}, while "a::b" in quotes stays whole because the closing
  // quote is no suffix character.
  if (cut != std::string_view::npos) {
    bool plain = true;
    for (char c : text.substr(cut + 2)) plain = plain && suffix_character(c);
    if (plain) text = text.substr(0, cut);
  }
  if (text.empty()) return std::nullopt;
  return read_json_document(text);
}

Value agtype_to_value(const Document& parsed) { return value_from_json(parsed); }

std::optional<std::int64_t> agtype_id(const Document& parsed) {
  const Document* id = member(parsed, "id");
  if (id == nullptr) return std::nullopt;
  if (id->is(DocumentKind::Integer)) return id->as_int();
  // Values above the signed maximum give no id, since the cast would turn them into a different
  // number.
  if (id->is(DocumentKind::Unsigned) && id->as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(id->as_uint());
  return std::nullopt;
}

std::optional<std::string> agtype_label(const Document& parsed) {
  const Document* label = member(parsed, "label");
  if (label == nullptr || !label->is(DocumentKind::String)) return std::nullopt;
  return std::string(label->as_string());
}

AgeProperties agtype_properties(const Document& parsed) {
  AgeProperties out;
  const Document* properties = member(parsed, "properties");
  if (properties == nullptr || !properties->is(DocumentKind::Object)) return out;
  out.reserve(properties->as_object().size());
  for (const DocumentMember& each : properties->as_object())
    out.emplace_back(std::string(each.name.view()), agtype_to_value(each.value));
  return out;
}

}  // namespace nilvo
