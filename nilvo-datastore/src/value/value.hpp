#pragma once

// Datastore's property values converted once, as an entity page is read:
// strings and timestamps (their text as received), integers from their
// decimal text, doubles, booleans, keys (see key.hpp), arrays and embedded
// entities with their members in the answer's order. Anything else (the
// service's null, blobs, geo points, an array without values, a member of
// the wrong JSON type) is null. Recursion follows the document, which the
// reader keeps within its nesting bound.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-datastore/src/key/key.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nilvo {

struct DatastoreEntry;

struct PropertyValue {
  enum class Kind : std::uint8_t { Plain, Key, Array, Embedded };
  Kind kind = Kind::Plain;
  Value plain;                          // Plain
  DatastoreKey key;                     // Key
  std::vector<PropertyValue> elements;  // Array
  std::vector<DatastoreEntry> entries;  // Embedded, in order
};

struct DatastoreEntry {
  std::string name;
  PropertyValue value;
};

using DatastoreProperties = std::vector<DatastoreEntry>;

PropertyValue convert_property_value(const Document& value);

// A "properties" object member by member, in order; anything else gives none.
DatastoreProperties convert_properties(const Document* properties);

}  // namespace nilvo
