#pragma once

// Values inside the messages of a served program: JSON values (the document
// model) whose objects keep their key order. A reply becomes engine values
// here: plain scalars and arrays as they are, typed values ({"t": TYPE,
// "v": VALUE}) as integers, floats, texts, booleans, lists, instants,
// durations and quantities; anything else (a plain object, an unknown type)
// is Null. Node ids are non-negative integers; lists of ids, texts, property
// items and link items keep the elements that read, in order, and drop the
// rest. Nothing here fails: the wrong kind gives the kind's default.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The member of an object; null for a missing key and for any other kind.
const Document* reply_member(const Document& reply, std::string_view key) noexcept;

// A non-negative integer (of either integer kind); none for anything else.
std::optional<NodeId> reply_node_id(const Document& value) noexcept;

Value reply_to_value(const Document& value);

// A quantity's written form: {"value": number, "unit": text}.
std::optional<WrittenForm> read_written_form(const Document& value);

// The ids among an array's elements; empty for anything but an array.
std::vector<NodeId> reply_node_ids(const Document& array);
// The texts among an array's elements.
std::vector<std::string> reply_texts(const Document& array);
// {"name": text, "value": any}: a null value gives Null; an item without a text
// name or without "value" is dropped.
std::vector<Field> read_property_items(const Document& array);
// {"label": text, "node": id}.
std::vector<Link> read_link_items(const Document& array);

}  // namespace nilvo
