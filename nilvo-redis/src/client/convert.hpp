#pragma once

// The conversions of replies the sources need. Each takes the reply by value
// (move it in: bulk strings move out without a copy) and gives the value or
// a failure text ("expected {what}, got {kind}", "invalid UTF-8 in a reply").
// A null bulk reads as an empty text or byte string, a null array as an
// empty list.

#include "nilvo-redis/src/client/reply.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// An integer reply, or a string of decimal digits (SCAN's cursor).
std::expected<std::uint64_t, std::string> reply_to_u64(const RedisReply& reply);
std::expected<std::int64_t, std::string> reply_to_i64(const RedisReply& reply);
// What a text conversion does with bytes that are not UTF-8: refuse the reply,
// or read each invalid sequence as U+FFFD (the values of keys, of every type).
enum class RedisUtf8 : bool { refuse, replace };

// A simple or bulk string that is UTF-8.
std::expected<std::string, std::string> reply_to_text(RedisReply reply, RedisUtf8 rule = RedisUtf8::refuse);
// A simple or bulk string, any bytes.
std::expected<std::string, std::string> reply_to_bytes(RedisReply reply);
std::expected<std::vector<std::string>, std::string> reply_to_texts(RedisReply reply,
                                                                    RedisUtf8 rule = RedisUtf8::refuse);
// An array of even length: (field, value), ...
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> reply_to_text_pairs(
    RedisReply reply, RedisUtf8 rule = RedisUtf8::refuse);
// An array of even length: (member, score), the score a float ("1.5", "inf", "-inf").
std::expected<std::vector<std::pair<std::string, double>>, std::string> reply_to_scored_members(
    RedisReply reply, RedisUtf8 rule = RedisUtf8::refuse);
// SCAN's [cursor, [key, ...]].
std::expected<std::pair<std::uint64_t, std::vector<std::string>>, std::string> reply_to_scan_page(RedisReply reply);

}  // namespace nilvo
