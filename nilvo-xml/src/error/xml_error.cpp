/*
 * Keeps the name and message of each failure in one table, from which the factories pick a row and
 * add the field, if any, that fills its `{}`.
 */
#include "nilvo-xml/src/error/xml_error.hpp"

namespace nilvo {

namespace {

// Rows follow the order of `XmlError::Variant`, whose enumerator is the index; moving one alone
// would swap messages.
constexpr VariantRow variants[] = {
    {.name = "Syntax", .message = "{}", .inner = InnerRole::Transparent},
    {"UnknownEntity", "unknown entity reference '&{};'"},
    {"Unclosed", "unclosed element '<{}>'"},
    {"NoRoot", "no root element"},
    {"TrailingContent", "content after the root element"},
};

using V = XmlError::Variant;

}  // namespace

XmlError XmlError::syntax(ClientError reader_error) {
  return {variants, V::Syntax, error_field(std::move(reader_error))};
}
XmlError XmlError::unknown_entity(std::string entity) {
  return {variants, V::UnknownEntity, text_field(std::move(entity))};
}
XmlError XmlError::unclosed(std::string element) { return {variants, V::Unclosed, text_field(std::move(element))}; }
XmlError XmlError::no_root() { return {variants, V::NoRoot, no_fields()}; }
XmlError XmlError::trailing_content() { return {variants, V::TrailingContent, no_fields()}; }

}  // namespace nilvo
