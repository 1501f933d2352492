#pragma once

// The six standard type libraries: "std/core" (int, float, bool, null, b64,
// text), "std/enc" (base64url content by kind, each derived from b64),
// "std/net" (uri, url, hostname, port, email), "std/num" (inf, nan),
// "std/math" (complex) and "std/time" (datetime, localdatetime, date, time).
// Their texts are data files compiled in; each is loaded once per process on
// first request (concurrent first requests load it once) and shared read-only
// afterwards. A text that does not load is a damaged build: the program stops
// with the message that names it.

#include "tulm/src/library/library.hpp"

#include <array>
#include <string_view>

namespace nilvo {

inline constexpr std::array<std::string_view, 6> std_library_names = {"std/enc",  "std/net",  "std/num",
                                                                       "std/core", "std/math", "std/time"};

// The standard library of exactly this name, compared byte for byte; none for
// every other name, a longer path below one of them included.
// (find_std_type_library, declared with the loaders, is the one lookup.)
inline const TypeLibrary* std_type_library(std::string_view name) { return find_std_type_library(name); }
inline const TypeLibrary* std_library(std::string_view name) { return find_std_type_library(name); }

}  // namespace nilvo
