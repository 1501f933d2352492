#include "nilvo-redis/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

std::expected<RedisTarget, RedisError> parse_redis_target(std::string_view target) {
  if (!target.starts_with("redis://") && !target.starts_with("rediss://"))
    return std::unexpected(RedisError::target(std::string(target)));
  RedisTarget parsed;
  const std::size_t query = target.find('?');
  parsed.url = std::string(target.substr(0, query));
  if (query != std::string_view::npos) {
    if (auto pattern = target_option(target.substr(query + 1), "scan")) parsed.pattern = std::string(*pattern);
  }
  return parsed;
}

}  // namespace nilvo
