#pragma once

// Whether a file's bytes are a Uniform Office Format document, asked before
// the reader is: the format's root element, with or without a namespace
// prefix, named near the start of the file.
// Invariants: looks at the first 4096 bytes only and never fails.

#include <cstddef>
#include <string_view>

namespace nilvo {

// How many leading bytes the probe looks in.
inline constexpr std::size_t uof_probe_bytes = 4096;

// The first 4096 bytes hold "<UOF" or ":UOF".
bool looks_like_uof(std::string_view bytes);

}  // namespace nilvo
