/*
 * Compiles a name pattern with RE2 once and tests names against the shared result.
 */
#include "nilvo-syntax/src/parser/name_regex.hpp"

#include <re2/re2.h>

namespace nilvo {

struct CompiledRegex {
  CompiledRegex(std::string_view pattern, const RE2::Options& options) : re(pattern, options) {}
  RE2 re;
};

std::expected<std::shared_ptr<const CompiledRegex>, std::string> compile_name_regex(std::string_view pattern) {
  RE2::Options options;
  // A bad pattern is reported only through the returned error text, not also in RE2's log.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const CompiledRegex>(pattern, options);
  if (!compiled->re.ok()) return std::unexpected(compiled->re.error());
  return compiled;
}

bool name_regex_matches(const CompiledRegex& regex, std::string_view name) {
  return RE2::PartialMatch(name, regex.re);
}

}  // namespace nilvo
