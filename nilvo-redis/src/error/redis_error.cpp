/*
 * Pairs each Redis failure with its template and text; a target passes through redact_target
 * first.
 */
#include "nilvo-redis/src/error/redis_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Keep the rows in Variant's order: variant() casts an index to it.
constexpr VariantRow variants[] = {
    {"Api", "redis: {}"},
    {"Target", "redis target: {} (expected redis://[USER:PASS@]HOST[:PORT][/DB])"},
};

using V = RedisError::Variant;

}  // namespace

RedisError RedisError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
RedisError RedisError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
