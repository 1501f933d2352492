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

#include <cstddef>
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

// The most node ids one reply may list.
inline constexpr std::size_t max_serve_reply_nodes = std::size_t{1} << 22;

// The most values one JSON reply may make, counted on its line before it is decoded
// (a value decoded costs many times its text).
inline constexpr std::size_t max_serve_reply_values = std::size_t{1} << 22;

// The ids of a reply line that is exactly {"nodes":[N, …]} (JSON white space
// between tokens, each N a non-negative integer that fits 64 bits), read
// straight into the vector with no document between; none for any other line,
// which the caller reads as JSON. `too_many` is set, and none returned, when
// the list holds more than `most` ids, counted before any is stored.
std::optional<std::vector<NodeId>> read_plain_node_list(std::string_view line, std::size_t most, bool& too_many);
// The texts among an array's elements.
std::vector<std::string> reply_texts(const Document& array);
// {"name": text, "value": any}: a null value gives Null; an item without a text
// name or without "value" is dropped.
std::vector<Field> read_property_items(const Document& array);
// {"label": text, "node": id}.
std::vector<Link> read_link_items(const Document& array);

}  // namespace nilvo
