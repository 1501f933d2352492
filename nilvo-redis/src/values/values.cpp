#include "nilvo-redis/src/values/values.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-redis/src/client/convert.hpp"

#include <algorithm>
#include <charconv>

namespace nilvo {

namespace {

void record_failure(std::string_view command, std::string_view key, std::string_view why) {
  std::string message = "redis: ";
  message.append(command).append(" ").append(key).append(": ").append(why);
  record_source_error(std::move(message));
}

bool by_name(const RedisMember& a, const RedisMember& b) { return a.name < b.name; }

std::optional<std::string> entry_text(const RedisReply& item) {
  if (item.kind == RedisReply::Kind::SimpleString) return item.text;
  if (item.kind == RedisReply::Kind::BulkString) return decode_utf8_replacing(item.text);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> key_type(RedisKeyReads& reads, const std::string& key) {
  if (auto cached = reads.type_cache.find(key); cached != reads.type_cache.end()) return cached->second;
  auto reply = reads.connection.command("TYPE", {key});
  std::expected<std::string, std::string> type =
      reply ? reply_to_text(std::move(*reply)) : std::unexpected(std::move(reply.error()));
  if (!type) {
    record_failure("TYPE", key, type.error());
    return std::nullopt;
  }
  reads.type_cache.emplace(key, *type);
  return *type;
}

KeyValue read_key_value(RedisKeyReads& reads, const std::string& key) {
  const std::optional<std::string> read_type = key_type(reads, key);
  KeyValue value;
  if (!read_type) {
    // Not known to be missing: the key is read again next time.
    value.failed = true;
    return value;
  }
  const std::string& type = *read_type;
  auto fail = [&](std::string_view command, std::string why, KeyValue::Kind kind) {
    record_failure(command, key, why);
    value.kind = kind;
    value.failed = true;
    return value;
  };
  if (type == "string") {
    auto reply = reads.connection.command("GET", {key});
    auto bytes = reply ? reply_to_bytes(std::move(*reply)) : std::unexpected(std::move(reply.error()));
    if (!bytes) return fail("GET", std::move(bytes.error()), KeyValue::Kind::Missing);
    value.kind = KeyValue::Kind::String;
    // One rule for every type, the stream's: invalid UTF-8 reads as U+FFFD.
    value.string = redis_text_value(utf8_valid_up_to(*bytes) == bytes->size() ? *bytes : decode_utf8_replacing(*bytes));
    return value;
  }
  if (type == "hash") {
    auto reply = reads.connection.command("HGETALL", {key});
    auto pairs = reply ? reply_to_text_pairs(std::move(*reply), RedisUtf8::replace) : std::unexpected(std::move(reply.error()));
    if (!pairs) return fail("HGETALL", std::move(pairs.error()), KeyValue::Kind::Hash);
    value.kind = KeyValue::Kind::Hash;
    value.fields.reserve(pairs->size());
    for (auto& [name, text] : *pairs) value.fields.push_back(RedisMember{std::move(name), redis_text_value(text)});
    std::stable_sort(value.fields.begin(), value.fields.end(), by_name);
    return value;
  }
  if (type == "list" || type == "set") {
    const bool list = type == "list";
    auto reply = list ? reads.connection.command("LRANGE", {key, "0", "-1"}) : reads.connection.command("SMEMBERS", {key});
    auto texts = reply ? reply_to_texts(std::move(*reply), RedisUtf8::replace) : std::unexpected(std::move(reply.error()));
    const KeyValue::Kind kind = list ? KeyValue::Kind::List : KeyValue::Kind::Set;
    if (!texts) return fail(list ? "LRANGE" : "SMEMBERS", std::move(texts.error()), kind);
    if (!list) std::sort(texts->begin(), texts->end());
    value.kind = kind;
    value.items.reserve(texts->size());
    for (const std::string& text : *texts) value.items.push_back(redis_text_value(text));
    return value;
  }
  if (type == "zset") {
    auto reply = reads.connection.command("ZRANGE", {key, "0", "-1", "WITHSCORES"});
    auto scored =
        reply ? reply_to_scored_members(std::move(*reply), RedisUtf8::replace) : std::unexpected(std::move(reply.error()));
    if (!scored) return fail("ZRANGE", std::move(scored.error()), KeyValue::Kind::SortedSet);
    value.kind = KeyValue::Kind::SortedSet;
    value.scored = std::move(*scored);
    return value;
  }
  if (type == "stream") {
    auto reply = reads.connection.command("XRANGE", {key, "-", "+"});
    if (!reply) return fail("XRANGE", std::move(reply.error()), KeyValue::Kind::Stream);
    value.kind = KeyValue::Kind::Stream;
    if (reply->kind != RedisReply::Kind::Array) return value;
    for (const RedisReply& element : reply->elements)
      if (auto entry = decode_stream_entry(element)) value.entries.push_back(std::move(*entry));
    return value;
  }
  return value;
}

std::optional<std::int64_t> key_ttl(RedisKeyReads& reads, const std::string& key) {
  auto reply = reads.connection.command("TTL", {key});
  auto seconds = reply ? reply_to_i64(*reply) : std::unexpected(std::move(reply.error()));
  if (!seconds) {
    record_failure("TTL", key, seconds.error());
    return std::nullopt;
  }
  return *seconds;
}

std::optional<StreamEntry> decode_stream_entry(const RedisReply& element) {
  if (element.kind != RedisReply::Kind::Array || element.elements.size() < 2) return std::nullopt;
  auto id = entry_text(element.elements[0]);
  if (!id) return std::nullopt;
  std::string_view time = std::string_view(*id).substr(0, id->find('-'));
  if (time.starts_with('+')) time.remove_prefix(1);
  std::int64_t milliseconds = 0;
  if (time.empty() || time.front() == '+') return std::nullopt;
  auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), milliseconds);
  if (error != std::errc() || end != time.data() + time.size()) return std::nullopt;
  const RedisReply& list = element.elements[1];
  if (list.kind != RedisReply::Kind::Array) return std::nullopt;
  StreamEntry entry{std::move(*id), milliseconds, {}};
  for (std::size_t i = 0; i + 1 < list.elements.size(); i += 2) {
    auto name = entry_text(list.elements[i]);
    auto text = entry_text(list.elements[i + 1]);
    if (name && text) entry.fields.push_back(RedisMember{std::move(*name), redis_text_value(*text)});
  }
  std::stable_sort(entry.fields.begin(), entry.fields.end(), by_name);
  return entry;
}

}  // namespace nilvo
