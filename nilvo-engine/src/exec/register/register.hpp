#pragma once

// The registers a pipeline files its results in, read back: one register by a
// reference (the topic, a position, a name), or a view of all of them as a
// list or a record, on the value side and on the node side; and the content
// hash that stands for a long list in register keys.
//
// Nothing here records an error: a reference that selects nothing reads Null
// and an empty node set. A view lists names in the order they were first
// filed, a later register of a name replacing the earlier one in place. The
// content hash is SipHash-1-3 under the key (0, 0) over each element's display
// text followed by the byte 0xFF, so elements that display alike hash alike
// (1 and "1"). A register key asks it about the same list again and again, so
// the hash of the list last asked about is kept (one entry per thread, keyed by
// the list's allocation).

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nilvo {

// Reading registers back.

Value recall_register_value(std::span<const Register> registers, const RecallRef& ref);

// A selected register's nodes share its part list; a view gets a new part list
// with one part per register it shows, each sharing that register's parts.
NodeSet recall_register_nodes(std::span<const Register> registers, const RecallRef& ref);

// The sample `recall_register_nodes` answers, without building a part list.
NodeSample recall_register_sample(std::span<const Register> registers, const RecallRef& ref);

// The part of that name in what the reference recalls: a selected register's
// own part list, else the view's (so "a" under "%.", "2" under "@.", ".1"
// under "%%."). Without one, the recalled sample with no parts.
NodeSet recall_register_part(std::span<const Register> registers, const RecallRef& ref, std::string_view name);

// The named view: one entry per distinct name in the order names were first
// filed, a later register of a name replacing the earlier one in place.
Fields named_register_fields(std::span<const Register> registers);
std::vector<NodePart> named_register_nodes(std::span<const Register> registers);

// The content hash of long lists.

std::uint64_t list_content_hash(const ListHandle& list);

// Lists shorter than this are keyed by their display text instead.
inline constexpr std::size_t content_hash_threshold = 16;

// How many hashes this thread has computed rather than reused (for tests).
std::uint64_t content_hash_compute_count() noexcept;

}  // namespace nilvo
