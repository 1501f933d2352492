/*
 * Turns the JSON form of a property value into a PropertyValue by looking for the typed members
 * one after the other. convert_property_value calls itself for array elements and
 * convert_properties for an embedded entity, which calls it back for each member, so nested data
 * comes out as one owned tree. What fits no form becomes null, so the conversion reports no
 * errors.
 */
#include "nilvo-datastore/src/value/value.hpp"

#include "nilvo-engine/src/source/google/google.hpp"

namespace nilvo {

namespace {

// Gives the first member of that name whatever its JSON type; the caller checks the type.
const Document* member(const Document& object, std::string_view name) {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& each : object.as_object())
    if (each.name.view() == name) return &each.value;
  return nullptr;
}

PropertyValue plain(Value value) {
  PropertyValue out;
  out.plain = std::move(value);
  return out;
}

}  // namespace

PropertyValue convert_property_value(const Document& value) {
  // Tried in this order; a member of another JSON type leaves it to the next.
  if (const Document* text = member(value, "stringValue"); text && text->is(DocumentKind::String))
    return plain(Value::text(std::string(text->as_string())));
  // Text that does not parse, such as 9223372036854775808, one past the largest int64, gives null
  // at once and no later form is tried. A JSON number here falls through instead.
  if (const Document* text = member(value, "integerValue"); text && text->is(DocumentKind::String)) {
    const std::optional<std::int64_t> number = parse_google_integer(text->as_string());
    return plain(number ? Value::integer(*number) : Value::null());
  }
  if (const Document* number = member(value, "doubleValue")) {
    // A whole number such as 2 may be held as an integer, so each number kind is widened to
    // double; beyond 2^53 that can round.
    if (number->is(DocumentKind::Integer)) return plain(Value::real(static_cast<double>(number->as_int())));
    if (number->is(DocumentKind::Unsigned)) return plain(Value::real(static_cast<double>(number->as_uint())));
    if (number->is(DocumentKind::Float)) return plain(Value::real(number->as_float()));
  }
  if (const Document* flag = member(value, "booleanValue"); flag && flag->is(DocumentKind::Boolean))
    return plain(Value::boolean(flag->as_bool()));
  if (const Document* text = member(value, "timestampValue"); text && text->is(DocumentKind::String))
    return plain(Value::text(std::string(text->as_string())));
  // A key that key_path_label refuses, say one with an empty path, falls through to the forms
  // below.
  if (const Document* key = member(value, "keyValue"))
    if (std::optional<DatastoreKey> parsed = key_path_label(*key)) {
      PropertyValue out;
      out.kind = PropertyValue::Kind::Key;
      out.key = std::move(*parsed);
      return out;
    }
  if (const Document* array = member(value, "arrayValue"))
    if (const Document* values = member(*array, "values"); values && values->is(DocumentKind::Array)) {
      PropertyValue out;
      out.kind = PropertyValue::Kind::Array;
      out.elements.reserve(values->as_array().size());
      for (const Document& element : values->as_array()) out.elements.push_back(convert_property_value(element));
      return out;
    }
  if (const Document* entity = member(value, "entityValue")) {
    const Document* properties = member(*entity, "properties");
    // Without a properties object the entity is null, while an empty properties object gives an
    // Embedded value with no entries.
    if (properties == nullptr || !properties->is(DocumentKind::Object)) return plain(Value::null());
    PropertyValue out;
    out.kind = PropertyValue::Kind::Embedded;
    out.entries = convert_properties(properties);
    return out;
  }
  return plain(Value::null());
}

DatastoreProperties convert_properties(const Document* properties) {
  DatastoreProperties out;
  if (properties == nullptr || !properties->is(DocumentKind::Object)) return out;
  out.reserve(properties->as_object().size());
  for (const DocumentMember& each : properties->as_object())
    out.push_back(DatastoreEntry{std::string(each.name.view()), convert_property_value(each.value)});
  return out;
}

}  // namespace nilvo
