#pragma once

// A RESP2 reply, and the incremental parser that reads one out of the bytes a
// server sends, in any split, with the bounds the client header lists.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct RedisReply {
  enum class Kind : std::uint8_t { SimpleString, Error, Integer, BulkString, NullBulk, Array, NullArray };

  Kind kind = Kind::NullBulk;
  std::string text;                 // SimpleString, Error, BulkString (binary-safe)
  std::int64_t integer = 0;         // Integer
  std::vector<RedisReply> elements;  // Array

  // "simple string", "error", "integer", "bulk string", "null", "array", "null array".
  std::string_view kind_name() const noexcept;
};

inline constexpr std::int64_t redis_max_bulk_bytes = 536870912;
inline constexpr std::int64_t redis_max_reply_bytes = 1073741824;
inline constexpr std::size_t redis_max_depth = 64;

class RedisReplyParser {
 public:
  // Consumes bytes of `in` from `used` on; a reply when one is whole (`used`
  // then just past it), none when more bytes are needed (all consumed), or
  // the failure text. After a failure or a reply the parser starts afresh.
  std::expected<std::optional<RedisReply>, std::string> feed(std::string_view in, std::size_t& used);

 private:
  struct Frame {
    RedisReply array;
    std::int64_t remaining = 0;
  };
  std::expected<std::optional<RedisReply>, std::string> on_line();
  // The value into its array, or the whole reply when it is the outermost;
  // the failure when the array's storage would grow past the bound.
  std::expected<std::optional<RedisReply>, std::string> complete(RedisReply value);
  // What the reply holds: its arrays' storage by capacity (charged before it
  // grows, the old storage given back once it goes) and the bytes read.
  bool charge(std::int64_t bytes);
  void reset();

  std::vector<Frame> stack_;
  std::string line_;
  bool in_bulk_ = false;
  std::int64_t bulk_left_ = 0;  // data bytes still to come, then 2 for CRLF
  std::int64_t crlf_left_ = 0;
  RedisReply bulk_;
  std::int64_t total_ = 0;
};

}  // namespace nilvo
