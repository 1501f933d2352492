#pragma once

// How a mounted vault's fact bodies read as values: a member converts like the document
// model, except that an array or an object is its compact JSON text (with the vault's
// short escapes); integer-only readings take exactly the signed 64-bit integers.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

Value body_value(const Document& member);
// The member of that name as a signed 64-bit integer; none when missing or anything else.
std::optional<std::int64_t> body_integer(const Document& body, std::string_view name);
std::string body_compact_json(const Document& body);

// The largest content blob an entry's text reads, the file system's whole-text bound.
inline constexpr std::uint64_t vault_text_limit = std::uint64_t{1} << 28;

// Counts the content blobs read for text; a test watches it.
inline std::uint64_t vault_text_reads = 0;

}  // namespace nilvo
