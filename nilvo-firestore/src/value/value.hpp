#pragma once

// Firestore's typed values converted once, as a document is read: strings,
// timestamps (their text as received), integers from their decimal text,
// doubles, booleans; references as the document path after "/documents/";
// maps and arrays with their entries in the answer's order. Everything else
// (the service's null, geo points, bytes, an empty map or array, a member of
// the wrong JSON type) is null. Recursion follows the document, which the
// reader keeps within its nesting bound.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct FirestoreEntry;

struct FirestoreValue {
  enum class Kind : std::uint8_t { Plain, Reference, Map, Array };
  Kind kind = Kind::Plain;
  Value plain;                          // Plain
  std::string reference;                // Reference: the document path
  std::vector<FirestoreEntry> entries;  // Map, in order
  std::vector<FirestoreValue> elements; // Array, in order
};

struct FirestoreEntry {
  std::string name;
  FirestoreValue value;
};

// A document's fields, in the order of its "fields" object.
using FirestoreFields = std::vector<FirestoreEntry>;

FirestoreValue decode_firestore_value(const Document& value);

// The "fields" object of a document converted member by member; none or not
// an object gives no fields.
FirestoreFields decode_firestore_fields(const Document& document);

// A resource name's text after its first "/documents/"; the empty path when
// it has none.
std::string firestore_document_path(std::string_view name);

// The text after a path's last "/" (the whole path without one).
std::string firestore_last_segment(std::string_view path);

}  // namespace nilvo
