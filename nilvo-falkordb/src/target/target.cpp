/*
 * Splits a target by plain text search into the Redis client's URL, the graph name and the key
 * names. It checks only the scheme and that a graph is named; host, port and credentials pass on
 * unread.
 */
#include "nilvo-falkordb/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-cypher/src/text/text.hpp"

namespace nilvo {

std::expected<FalkorTarget, FalkordbError> parse_falkor_target(std::string_view target) {
  const auto refused = [&] { return std::unexpected(FalkordbError::target(std::string(target))); };
  std::string_view rest;
  std::string scheme;
  if (target.starts_with("falkor://")) {
    scheme = "redis";
    rest = target.substr(9);
  } else if (target.starts_with("falkors://")) {
    scheme = "rediss";
    rest = target.substr(10);
  } else {
    return refused();
  }
  const std::size_t question = rest.find('?');
  const std::string_view main = rest.substr(0, question);
  const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  // The last slash splits, so "h:7/a/b" gives the authority "h:7/a" and the graph "b".
  const std::size_t slash = main.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == main.size()) return refused();
  FalkorTarget out;
  out.url = scheme + "://" + std::string(main.substr(0, slash));
  out.graph = std::string(main.substr(slash + 1));
  // Without the option `keys` stays empty; "key=" gives one empty name instead.
  if (auto keys = target_option(options, "key")) out.keys = split_key_names(*keys);
  return out;
}

}  // namespace nilvo
