/*
 * Picks a table's partition and sort key names out of a DescribeTable answer. A missing or
 * misshapen schema gives empty names instead of an error, so callers must be ready for an empty
 * partition name.
 */
#include "nilvo-dynamodb/src/schema/schema.hpp"

namespace nilvo {

KeyNames key_names_of(const Document& description) {
  KeyNames names;
  const Document* schema = document_at_pointer(description, "/Table/KeySchema");
  if (schema == nullptr || !schema->is(DocumentKind::Array)) return names;
  for (const Document& element : schema->as_array()) {
    if (!element.is(DocumentKind::Object)) continue;
    std::string name;
    std::string_view type;
    // Both members are collected before either is used, since JSON fixes no member order. A name
    // that is no string stays empty and is still assigned when the type matches.
    for (const DocumentMember& member : element.as_object()) {
      if (member.name == "AttributeName" && member.value.is(DocumentKind::String))
        name = std::string(member.value.as_string());
      else if (member.name == "KeyType" && member.value.is(DocumentKind::String))
        type = member.value.as_string();
    }
    if (type == "HASH")
      names.partition = std::move(name);
    else if (type == "RANGE")
      names.sort = std::move(name);
  }
  return names;
}

}  // namespace nilvo
