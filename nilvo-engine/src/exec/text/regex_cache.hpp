#pragma once

// Compiled patterns, kept per thread for the thread's life so that a pattern
// used once per node or per value compiles once, and a pattern that does not
// compile is found so once. Patterns compile with RE2's default options: its
// syntax is linear-time, so back-references and look-around do not compile
// (such a pattern is absent like any other that fails), and its \d, \w and \s
// are ASCII classes.

#include <cstdint>
#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace nilvo {

// Shared by every copy; use it only on the thread that asked for it.
using RegexHandle = std::shared_ptr<const re2::RE2>;

// Null when the pattern does not compile.
RegexHandle cached_regex(std::string_view pattern);

// The cache holds at most this many patterns; a miss on a full cache empties it.
inline constexpr std::size_t regex_cache_limit = 4096;

// How many patterns this thread has compiled (for tests).
std::uint64_t regex_compile_count() noexcept;

}  // namespace nilvo
