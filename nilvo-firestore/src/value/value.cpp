/*
 * Converts the service's JSON into values that own their texts, and cuts resource names down to
 * paths. The two decode functions call each other, so maps and arrays nested in one another are
 * followed to their leaves. No error is reported from here: a value that cannot be converted
 * becomes null and keeps its place.
 */
#include "nilvo-firestore/src/value/value.hpp"

#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-firestore/src/request/request.hpp"

namespace nilvo {

namespace {

FirestoreValue plain(Value value) {
  FirestoreValue out;
  out.plain = std::move(value);
  return out;
}

// A whole number in JSON, such as 3, may arrive as an integer kind and still has to become the
// double 3.0.
std::optional<double> number_of(const Document& value) {
  switch (value.kind()) {
    case DocumentKind::Integer: return static_cast<double>(value.as_int());
    case DocumentKind::Unsigned: return static_cast<double>(value.as_uint());
    case DocumentKind::Float: return value.as_float();
    default: return std::nullopt;
  }
}

}  // namespace

FirestoreValue decode_firestore_value(const Document& value) {
  if (!value.is(DocumentKind::Object)) return plain(Value::null());
  // Tried in this order; a member of another JSON type leaves it to the next.
  if (const Document* text = firestore_member(value, "stringValue"); text && text->is(DocumentKind::String))
    return plain(Value::text(std::string(text->as_string())));
  if (const Document* text = firestore_member(value, "integerValue"); text && text->is(DocumentKind::String)) {
    const std::optional<std::int64_t> number = parse_google_integer(text->as_string());
    // Once the member is a string the choice is settled: text that does not parse gives null and
    // no later member is tried.
    return plain(number ? Value::integer(*number) : Value::null());
  }
  if (const Document* number = firestore_member(value, "doubleValue"); number)
    if (const std::optional<double> x = number_of(*number)) return plain(Value::real(*x));
  if (const Document* flag = firestore_member(value, "booleanValue"); flag && flag->is(DocumentKind::Boolean))
    return plain(Value::boolean(flag->as_bool()));
  if (const Document* text = firestore_member(value, "timestampValue"); text && text->is(DocumentKind::String))
    return plain(Value::text(std::string(text->as_string())));
  if (const Document* text = firestore_member(value, "referenceValue"); text && text->is(DocumentKind::String)) {
    FirestoreValue out;
    out.kind = FirestoreValue::Kind::Reference;
    const std::string_view name = text->as_string();
    // "projects/p/databases/d/documents/users/bob" becomes "users/bob". A name without the marker
    // is kept whole, because firestore_document_path would answer it with an empty path.
    out.reference = name.find("/documents/") == std::string_view::npos ? std::string(name)
                                                                        : firestore_document_path(name);
    return out;
  }
  if (const Document* map = firestore_member(value, "mapValue"); map != nullptr) {
    if (const Document* fields = firestore_member(*map, "fields"); fields && fields->is(DocumentKind::Object)) {
      FirestoreValue out;
      out.kind = FirestoreValue::Kind::Map;
      // Takes the map itself, not its fields, since the callee looks up "fields" on its argument.
      out.entries = decode_firestore_fields(*map);
      return out;
    }
  }
  if (const Document* array = firestore_member(value, "arrayValue"); array != nullptr) {
    if (const Document* values = firestore_member(*array, "values"); values && values->is(DocumentKind::Array)) {
      FirestoreValue out;
      out.kind = FirestoreValue::Kind::Array;
      out.elements.reserve(values->as_array().size());
      // An element that converts to null is still pushed, so positions match those in the answer.
      for (const Document& element : values->as_array()) out.elements.push_back(decode_firestore_value(element));
      return out;
    }
  }
  return plain(Value::null());
}

FirestoreFields decode_firestore_fields(const Document& document) {
  FirestoreFields fields;
  const Document* object = firestore_member(document, "fields");
  if (object == nullptr || !object->is(DocumentKind::Object)) return fields;
  fields.reserve(object->as_object().size());
  // Nothing is merged: a name the object holds twice gives two entries.
  for (const DocumentMember& member : object->as_object())
    fields.push_back(FirestoreEntry{std::string(member.name.view()), decode_firestore_value(member.value)});
  return fields;
}

std::string firestore_document_path(std::string_view name) {
  constexpr std::string_view marker = "/documents/";
  // The first marker counts, so a later collection called "documents" stays in the path:
  // "projects/p/databases/d/documents/a/documents/b" gives "a/documents/b".
  const std::size_t at = name.find(marker);
  if (at == std::string_view::npos) return {};
  return std::string(name.substr(at + marker.size()));
}

std::string firestore_last_segment(std::string_view path) {
  // "users/alice" gives "alice"; a path ending in a slash gives the empty string.
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace nilvo
