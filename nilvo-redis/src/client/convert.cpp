#include "nilvo-redis/src/client/convert.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

#include <charconv>

namespace nilvo {

namespace {

std::unexpected<std::string> expected_kind(std::string_view what, const RedisReply& reply) {
  return std::unexpected("expected " + std::string(what) + ", got " + std::string(reply.kind_name()));
}

bool is_string(const RedisReply& reply) {
  return reply.kind == RedisReply::Kind::BulkString || reply.kind == RedisReply::Kind::SimpleString ||
         reply.kind == RedisReply::Kind::NullBulk;
}

template <class Number>
std::expected<Number, std::string> to_integer(const RedisReply& reply, std::string_view what) {
  if (reply.kind == RedisReply::Kind::Integer) {
    if (std::is_unsigned_v<Number> && reply.integer < 0) return expected_kind(what, reply);
    return static_cast<Number>(reply.integer);
  }
  if (reply.kind == RedisReply::Kind::BulkString || reply.kind == RedisReply::Kind::SimpleString) {
    Number n = 0;
    const std::string& t = reply.text;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!t.empty() && t[0] != '+' && error == std::errc() && end == t.data() + t.size()) return n;
  }
  return expected_kind(what, reply);
}

// Elements of an array (a null array: none).
std::expected<std::vector<RedisReply>, std::string> to_elements(RedisReply reply, std::string_view what) {
  if (reply.kind == RedisReply::Kind::NullArray) return std::vector<RedisReply>{};
  if (reply.kind != RedisReply::Kind::Array) return expected_kind(what, reply);
  return std::move(reply.elements);
}

std::expected<std::vector<RedisReply>, std::string> to_even_elements(RedisReply reply, std::string_view what) {
  auto elements = to_elements(std::move(reply), what);
  if (elements && elements->size() % 2 != 0)
    return std::unexpected("expected " + std::string(what) + ", got an array of odd length");
  return elements;
}

}  // namespace

std::expected<std::uint64_t, std::string> reply_to_u64(const RedisReply& reply) {
  return to_integer<std::uint64_t>(reply, "an unsigned integer");
}
std::expected<std::int64_t, std::string> reply_to_i64(const RedisReply& reply) {
  return to_integer<std::int64_t>(reply, "an integer");
}

std::expected<std::string, std::string> reply_to_bytes(RedisReply reply) {
  if (!is_string(reply)) return expected_kind("a string", reply);
  return std::move(reply.text);
}

std::expected<std::string, std::string> reply_to_text(RedisReply reply, RedisUtf8 rule) {
  if (!is_string(reply)) return expected_kind("a text", reply);
  if (!is_valid_utf8(reply.text)) {
    if (rule == RedisUtf8::replace) return decode_utf8_replacing(reply.text);
    return std::unexpected(std::string("invalid UTF-8 in a reply"));
  }
  return std::move(reply.text);
}

std::expected<std::vector<std::string>, std::string> reply_to_texts(RedisReply reply, RedisUtf8 rule) {
  auto elements = to_elements(std::move(reply), "a list of texts");
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::vector<std::string> out;
  out.reserve(elements->size());
  for (RedisReply& element : *elements) {
    auto text = reply_to_text(std::move(element), rule);
    if (!text) return std::unexpected(std::move(text.error()));
    out.push_back(std::move(*text));
  }
  return out;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> reply_to_text_pairs(RedisReply reply,
                                                                                                  RedisUtf8 rule) {
  auto elements = to_even_elements(std::move(reply), "a list of pairs");
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(elements->size() / 2);
  for (std::size_t i = 0; i < elements->size(); i += 2) {
    auto first = reply_to_text(std::move((*elements)[i]), rule);
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = reply_to_text(std::move((*elements)[i + 1]), rule);
    if (!second) return std::unexpected(std::move(second.error()));
    out.emplace_back(std::move(*first), std::move(*second));
  }
  return out;
}

std::expected<std::vector<std::pair<std::string, double>>, std::string> reply_to_scored_members(RedisReply reply,
                                                                                                 RedisUtf8 rule) {
  auto elements = to_even_elements(std::move(reply), "a list of scored members");
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::vector<std::pair<std::string, double>> out;
  out.reserve(elements->size() / 2);
  for (std::size_t i = 0; i < elements->size(); i += 2) {
    auto member = reply_to_text(std::move((*elements)[i]), rule);
    if (!member) return std::unexpected(std::move(member.error()));
    const RedisReply& score = (*elements)[i + 1];
    double value = 0;
    const std::string& t = score.text;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (!is_string(score) || t.empty() || error != std::errc() || end != t.data() + t.size())
      return std::unexpected(std::string("expected a score, got ") +
                             (is_string(score) ? "a text that is no number" : std::string(score.kind_name())));
    out.emplace_back(std::move(*member), value);
  }
  return out;
}

std::expected<std::pair<std::uint64_t, std::vector<std::string>>, std::string> reply_to_scan_page(RedisReply reply) {
  if (reply.kind != RedisReply::Kind::Array || reply.elements.size() != 2)
    return std::unexpected(std::string("expected a scan page (cursor and keys), got ") +
                           (reply.kind == RedisReply::Kind::Array ? "an array of another length"
                                                                  : std::string(reply.kind_name())));
  auto cursor = reply_to_u64(reply.elements[0]);
  if (!cursor) return std::unexpected(std::move(cursor.error()));
  auto keys = reply_to_texts(std::move(reply.elements[1]));
  if (!keys) return std::unexpected(std::move(keys.error()));
  return std::pair{*cursor, std::move(*keys)};
}

}  // namespace nilvo
