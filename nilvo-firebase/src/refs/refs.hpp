#pragma once

// The refs document, {"refs": {"field": "container", "list/*": "container"}}:
// which fields name members of which containers. A field ending "/*" is a
// list field: each of its children refers. Containers are paths from the
// mounted root.

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace nilvo {

// Field name to container name, ordered by field name bytes.
using FirebaseRefs = std::map<std::string, std::string, std::less<>>;

// The refs map, or "refs document: {reader's message}", "refs document:
// expected {"refs": {"field": "container"}}", or "refs document: '{field}'
// target must be a string".
std::expected<FirebaseRefs, std::string> parse_firebase_refs(std::string_view text);

}  // namespace nilvo
