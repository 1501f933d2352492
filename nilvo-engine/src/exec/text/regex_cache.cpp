/*
 * Looks a pattern up in a per-thread map and compiles it on a miss, storing failures as well as
 * successes.
 */
#include "nilvo-engine/src/exec/text/regex_cache.hpp"

#include "nilvo-engine/src/exec/run/keyed_hash.hpp"

#include <re2/re2.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace nilvo {

namespace {

struct RegexCache {
  // A null handle records a pattern that does not compile.
  std::unordered_map<std::string, RegexHandle, KeyedTextHash, std::equal_to<>> patterns;
  // Counts misses, failed compiles included; emptying the map does not reset it.
  std::uint64_t compiled = 0;
};

RegexCache& regex_cache() {
  thread_local RegexCache cache;
  return cache;
}

RegexHandle compile(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(pattern, options);
  if (!re->ok()) return nullptr;
  return re;
}

}  // namespace

RegexHandle cached_regex(std::string_view pattern) {
  RegexCache& cache = regex_cache();
  auto it = cache.patterns.find(pattern);
  if (it != cache.patterns.end()) return it->second;
  // Emptied before the insert, so the new entry stays and the map never exceeds the limit. Handles
  // already given out keep their RE2 alive through shared ownership.
  if (cache.patterns.size() >= regex_cache_limit) cache.patterns.clear();
  RegexHandle compiled = compile(pattern);
  ++cache.compiled;
  cache.patterns.emplace(std::string(pattern), compiled);
  return compiled;
}

std::uint64_t regex_compile_count() noexcept { return regex_cache().compiled; }

}  // namespace nilvo
