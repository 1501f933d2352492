#pragma once

// The dulm framing of served messages: a message (a JSON value whose objects
// keep their key order) as a short document of the tulm notation, one typed
// assignment per leaf under the namespace "/@serve". Arrays become a namespace
// of their indexes plus the leaf "kind" = "list"; typed values of the types
// int, str, bool and float become one leaf of that type. Encoding never fails:
// a leaf the builder refuses is tried once as "str-json" and else left out.
// Decoding reads only assignment lines of the served form and ignores every
// other line; it fails on a lexer error, a path collision, or namespaces nested
// deeper than the document model allows, and then returns nothing partial.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-serve/src/error/error.hpp"
#include "tulm/src/builder/builder.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// Appends the assignments of one entry (NS::KEY = VALUE), recursively.
void encode_serve_entry(TulmBuilder& builder, std::string_view ns, std::string_view key, const Document& value);

// The frame of a message: the header line and one line per leaf, each ended by
// a line feed; a message that is not an object gives the header alone.
std::string encode_serve_frame(const Document& message);

std::expected<Document, ServeError> decode_serve_frame(std::string_view frame);

// Objects shaped as lists ("kind" = "list" beside index keys only) become
// arrays ordered by index; other values are copied as they are.
Document restore_lists(const Document& value);

}  // namespace nilvo
