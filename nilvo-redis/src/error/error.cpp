/*
 * Builds the two Redis failures from message templates, redacting a target before it is stored.
 */
#include "nilvo-redis/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Rows follow the order of Variant, since variant() casts the index back.
constexpr VariantRow redis_variants[] = {
    {"Api", "redis: {}"},
    {"Target", "redis target: {} (expected redis://[USER:PASS@]HOST[:PORT][/DB])"},
};

}  // namespace

RedisError RedisError::api(std::string message) {
  return {redis_variants, Variant::Api, text_field(std::move(message))};
}
RedisError RedisError::target(std::string target) {
  return {redis_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
