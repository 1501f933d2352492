#pragma once

// Whether a file's bytes are a Uniform Office Format document, asked before
// the reader is: the reader's own test (`is_uof_document`), so a single file
// names the root within its first 4096 bytes and a zip package holds such a
// member. The opener hands it the first 4096 bytes of a single file and the
// whole of a file that starts with "PK".
// Invariants: never fails.

#include <cstddef>
#include <string_view>

namespace nilvo {

// How many leading bytes a single file is looked at.
inline constexpr std::size_t uof_probe_bytes = 4096;

bool looks_like_uof(std::string_view bytes);

}  // namespace nilvo
