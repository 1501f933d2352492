/*
 * Reads one reply out of bytes that may come in any split. feed gathers either a header line,
 * which on_line interprets, or the data of a bulk string; each finished value goes to complete,
 * which stores it in the innermost open array and closes every array this fills. What must outlast
 * a call is kept in the members: open arrays in stack_, a partial line in line_, a partial bulk
 * string in bulk_. total_ adds up bytes read and array storage, and reset clears it all after a
 * reply or a failure.
 */
#include "nilvo-redis/src/client/reply.hpp"

#include <algorithm>
#include <charconv>

namespace nilvo {

namespace {

constexpr std::size_t max_line_bytes = 1 << 20;
// An array's announced count reserves at most this many slots; "*1000000" starts with 1024, and
// complete grows the rest only as elements really arrive.
constexpr std::size_t max_reserved_slots = 1024;

std::unexpected<std::string> exceeds(std::int64_t bound) {
  return std::unexpected("reply exceeds " + std::to_string(bound) + " bytes");
}

// A strict decimal: an optional "-" and digits, nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
  std::int64_t n = 0;
  if (text.empty() || text[0] == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first byte it cannot use, so "12a" is caught by the end check and a
  // number past 64 bits by the error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

std::string_view RedisReply::kind_name() const noexcept {
  switch (kind) {
    case Kind::SimpleString: return "simple string";
    case Kind::Error: return "error";
    case Kind::Integer: return "integer";
    case Kind::BulkString: return "bulk string";
    case Kind::NullBulk: return "null";
    case Kind::Array: return "array";
    case Kind::NullArray: return "null array";
  }
  // Reached only when kind holds a value outside the enumerators.
  return "reply";
}

void RedisReplyParser::reset() {
  stack_.clear();
  line_.clear();
  in_bulk_ = false;
  bulk_left_ = crlf_left_ = total_ = 0;
  bulk_ = RedisReply{};
}

// The sum is raised even when the answer is false, so a caller must fail the reply, which resets
// it.
bool RedisReplyParser::charge(std::int64_t bytes) {
  total_ += bytes;
  return total_ <= redis_max_reply_bytes;
}

std::expected<std::optional<RedisReply>, std::string> RedisReplyParser::complete(RedisReply value) {
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    // An element held costs its slot too: the bound is on memory, not only
    // on bytes read (four bytes ":0\r\n" make one whole slot). The storage
    // doubles as a vector's would, charged before it is made.
    std::vector<RedisReply>& elements = top.array.elements;
    // Old and new storage exist together while the elements move. Growing from 1024 to 2048 slots
    // therefore counts 3072 for a moment, then 2048.
    if (elements.size() == elements.capacity()) {
      const std::size_t grown = std::max<std::size_t>(1, 2 * elements.capacity());
      if (!charge(static_cast<std::int64_t>(grown * sizeof(RedisReply)))) {
        reset();
        return exceeds(redis_max_reply_bytes);
      }
      const auto old = static_cast<std::int64_t>(elements.capacity() * sizeof(RedisReply));
      elements.reserve(grown);
      total_ -= old;
    }
    elements.push_back(std::move(value));
    // The last element turns its array into the value for the next frame out: in
    // "*1\r\n*1\r\n:5\r\n" the 5 closes the inner array, and that closes the outer one.
    if (--top.remaining > 0) return std::nullopt;
    value = std::move(top.array);
    stack_.pop_back();
  }
  reset();
  return value;
}

std::expected<std::optional<RedisReply>, std::string> RedisReplyParser::feed(std::string_view in, std::size_t& used) {
  while (used < in.size()) {
    if (in_bulk_) {
      if (bulk_left_ > 0) {
        // Nothing is charged here, as on_line has already counted the whole bulk string.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(bulk_left_), in.size() - used);
        bulk_.text.append(in.data() + used, take);
        used += take;
        bulk_left_ -= static_cast<std::int64_t>(take);
        continue;
      }
      const char expected = crlf_left_ == 2 ? '\r' : '\n';
      if (in[used++] != expected) {
        reset();
        return std::unexpected("protocol error: a bulk string not ended by CRLF");
      }
      if (--crlf_left_ > 0) continue;
      in_bulk_ = false;
      auto whole = complete(std::move(bulk_));
      // On a failure or a whole reply, complete has already reset the parser.
      if (!whole || *whole) return whole;
      // The old one was moved from; the next bulk string appends to text and needs it empty.
      bulk_ = RedisReply{};
      continue;
    }
    const std::size_t newline = in.find('\n', used);
    const std::size_t end = newline == std::string_view::npos ? in.size() : newline + 1;
    const std::size_t piece = end - used;
    total_ += static_cast<std::int64_t>(piece);
    if (total_ > redis_max_reply_bytes) {
      reset();
      return exceeds(redis_max_reply_bytes);
    }
    // The bound covers the type byte and the line ending too, and is checked before the piece is
    // stored.
    if (line_.size() + piece > max_line_bytes) {
      reset();
      return std::unexpected("protocol error: a line longer than " + std::to_string(max_line_bytes) + " bytes");
    }
    line_.append(in.data() + used, piece);
    used = end;
    if (newline == std::string_view::npos) continue;
    auto outcome = on_line();
    // Cleared only now, because on_line reads its body as a view into line_.
    line_.clear();
    if (!outcome) {
      reset();
      return outcome;
    }
    // Bytes after the reply stay unread, with used at the first of them.
    if (*outcome) return outcome;
  }
  return std::nullopt;
}

std::expected<std::optional<RedisReply>, std::string> RedisReplyParser::on_line() {
  if (line_.size() < 3 || line_[line_.size() - 2] != '\r')
    return std::unexpected(std::string("protocol error: a line not ended by CRLF"));
  const char type = line_[0];
  // Drops the type byte and CRLF: "+OK\r\n" has 5 bytes, so the body is the 2 from offset 1.
  const std::string_view body(line_.data() + 1, line_.size() - 3);
  RedisReply value;
  switch (type) {
    case '+':
    case '-':
      value.kind = type == '+' ? RedisReply::Kind::SimpleString : RedisReply::Kind::Error;
      value.text.assign(body);
      return complete(std::move(value));
    case ':': {
      const auto n = decimal(body);
      if (!n) return std::unexpected(std::string("protocol error: an integer reply that is not a decimal number"));
      value.kind = RedisReply::Kind::Integer;
      value.integer = *n;
      return complete(std::move(value));
    }
    case '$': {
      const auto n = decimal(body);
      if (!n || *n < -1) return std::unexpected(std::string("protocol error: a bad bulk string length"));
      if (*n == -1) {
        value.kind = RedisReply::Kind::NullBulk;
        return complete(std::move(value));
      }
      if (*n > redis_max_bulk_bytes) return exceeds(redis_max_bulk_bytes);
      // Charged before the data comes, so an oversized reply fails at its header. For
      // "$5\r\nhello\r\n" feed counted 4 bytes and this adds 7.
      total_ += *n + 2;
      if (total_ > redis_max_reply_bytes) return exceeds(redis_max_reply_bytes);
      in_bulk_ = true;
      bulk_left_ = *n;
      crlf_left_ = 2;
      bulk_.kind = RedisReply::Kind::BulkString;
      return std::nullopt;
    }
    case '*': {
      const auto n = decimal(body);
      if (!n || *n < -1) return std::unexpected(std::string("protocol error: a bad array count"));
      // An empty or null array is whole at once; a frame with nothing remaining would swallow the
      // value that follows it.
      if (*n <= 0) {
        value.kind = *n == -1 ? RedisReply::Kind::NullArray : RedisReply::Kind::Array;
        return complete(std::move(value));
      }
      // Counts the arrays still open, so siblings do not add up.
      if (stack_.size() >= redis_max_depth)
        return std::unexpected("reply nested deeper than " + std::to_string(redis_max_depth) + " levels");
      Frame frame;
      frame.array.kind = RedisReply::Kind::Array;
      const std::size_t reserved = std::min<std::size_t>(static_cast<std::size_t>(*n), max_reserved_slots);
      if (!charge(static_cast<std::int64_t>(reserved * sizeof(RedisReply)))) return exceeds(redis_max_reply_bytes);
      frame.array.elements.reserve(reserved);
      frame.remaining = *n;
      stack_.push_back(std::move(frame));
      return std::nullopt;
    }
    default:
      return std::unexpected(std::string("protocol error: an unknown reply type"));
  }
}

}  // namespace nilvo
