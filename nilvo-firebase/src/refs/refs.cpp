/*
 * Turns the JSON refs document into the field-to-container map that the adapter follows, or into a
 * message saying what is malformed.
 */
#include "nilvo-firebase/src/refs/refs.hpp"

#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

std::expected<FirebaseRefs, std::string> parse_firebase_refs(std::string_view text) {
  auto document = read_json_strict(text);
  if (!document) return std::unexpected("refs document: " + document.error());
  // A top level that is not an object gives null here and so shares the message for a missing
  // "refs".
  const Document* refs = document->is(DocumentKind::Object) ? document_at_pointer(*document, "/refs") : nullptr;
  if (refs == nullptr || !refs->is(DocumentKind::Object))
    return std::unexpected(std::string("refs document: expected {\"refs\": {\"field\": \"container\"}}"));
  FirebaseRefs map;
  for (const DocumentMember& member : refs->as_object()) {
    // One target that is not a string rejects the whole document.
    if (!member.value.is(DocumentKind::String))
      return std::unexpected("refs document: '" + std::string(member.name.view()) + "' target must be a string");
    map.insert_or_assign(std::string(member.name.view()), std::string(member.value.as_string()));
  }
  return map;
}

}  // namespace nilvo
