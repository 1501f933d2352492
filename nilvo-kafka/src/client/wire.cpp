/*
 * Encodes and decodes the primitive values of Kafka frames and computes the checksum of record
 * batches. The writer appends to one growing string; the reader moves a position through a view it
 * does not own, so the strings and bytes it returns are valid only as long as the frame's buffer.
 * Fixed-size integers and length-prefixed data pass through take, which checks the bounds before
 * moving. Failures come back as values, and a compound read that fails may already have consumed
 * its length prefix, so a reader should not be used further after an error.
 */
#include "nilvo-kafka/src/client/wire.hpp"

#include <array>

namespace nilvo {

namespace {

KafkaClientError short_frame(std::string_view what, std::size_t want, std::size_t left) {
  return KafkaClientError::invalid_response("Cannot read data: " + std::string(what) + " needs " +
                                            std::to_string(want) + " bytes but " + std::to_string(left) + " are left");
}

}  // namespace

// Seven bits go out per byte, lowest first, with the high bit set on all but the last. 300 becomes
// 0xAC 0x02: the low bits 0x2C with 0x80 added, then 300 >> 7 = 2.
void KafkaWriter::uvarint(std::uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<char>(v));
}

void KafkaWriter::string(std::string_view s) {
  i16(static_cast<std::int16_t>(s.size()));
  out_.append(s);
}

// Null is length -1 with no bytes after it, which keeps it distinct from the empty string's length
// 0.
void KafkaWriter::nullable_string(const std::optional<std::string_view>& s) {
  if (!s) return i16(-1);
  string(*s);
}

void KafkaWriter::bytes(std::string_view b) {
  i32(static_cast<std::int32_t>(b.size()));
  out_.append(b);
}

// The length is stored plus one, leaving 0 free to mean null: "abc" is written as 4 and its three
// bytes, an empty string as 1.
void KafkaWriter::compact_string(std::string_view s) {
  uvarint(s.size() + 1);
  out_.append(s);
}

void KafkaWriter::compact_nullable_string(const std::optional<std::string_view>& s) {
  if (!s) return uvarint(0);
  compact_string(*s);
}

void KafkaWriter::compact_bytes(std::string_view b) { compact_string(b); }

// Only overwrites: the four bytes from `at` must already have been written, since indexing does
// not grow the string. The highest byte goes first, as in i32.
void KafkaWriter::patch_i32(std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>((u >> (8 * (3 - i))) & 0xff);
}

// The sign is tested before the cast, as a negative length would turn into a huge unsigned one. On
// failure the position stays where it was.
KafkaResult<std::string_view> KafkaReader::take(std::int64_t n, std::string_view what) {
  if (n < 0 || static_cast<std::uint64_t>(n) > left())
    return std::unexpected(short_frame(what, n < 0 ? 0 : static_cast<std::size_t>(n), left()));
  const std::string_view out = data_.substr(at_, static_cast<std::size_t>(n));
  at_ += static_cast<std::size_t>(n);
  return out;
}

KafkaResult<std::string_view> KafkaReader::raw(std::size_t n) { return take(static_cast<std::int64_t>(n), "data"); }

// Each reader folds its bytes in from the highest: 0x01 0x02 gives 0x0102 = 258. The cast to
// unsigned char stops bytes from 0x80 up being sign-extended over the bits already gathered; the
// final cast restores the sign, so 0xFF 0xFF reads as -1 in i16.
#define NILVO_KAFKA_BE(name, type, utype, n)                                  \
  KafkaResult<type> KafkaReader::name() {                                     \
    auto b = take(n, #name);                                                  \
    if (!b) return std::unexpected(b.error());                                \
    utype v = 0;                                                              \
    for (const char c : *b) v = static_cast<utype>((v << 8) | static_cast<unsigned char>(c)); \
    return static_cast<type>(v);                                              \
  }
NILVO_KAFKA_BE(i8, std::int8_t, std::uint8_t, 1)
NILVO_KAFKA_BE(i16, std::int16_t, std::uint16_t, 2)
NILVO_KAFKA_BE(i32, std::int32_t, std::uint32_t, 4)
NILVO_KAFKA_BE(i64, std::int64_t, std::uint64_t, 8)
NILVO_KAFKA_BE(u32, std::uint32_t, std::uint32_t, 4)
#undef NILVO_KAFKA_BE

KafkaResult<bool> KafkaReader::boolean() {
  auto v = i8();
  if (!v) return std::unexpected(v.error());
  return *v != 0;
}

// Shifts run from 0 to 63 in steps of 7, so at most ten bytes are read; a tenth byte that still
// has its high bit set ends in the error below.
KafkaResult<std::uint64_t> KafkaReader::uvarint() {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at_ >= data_.size()) return std::unexpected(short_frame("varint", 1, 0));
    const auto byte = static_cast<unsigned char>(data_[at_++]);
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return v;
  }
  return std::unexpected(KafkaClientError::invalid_response("Cannot read data: varint longer than 10 bytes"));
}

// Undoes zig-zag, where the lowest bit carries the sign: 0, 1, 2, 3 read as 0, -1, 1, -2. For 3,
// the shift gives 1 and the mask ~1 + 1 is all ones, so the XOR yields -2.
KafkaResult<std::int32_t> KafkaReader::varint() {
  auto u = uvarint();
  if (!u) return std::unexpected(u.error());
  if (*u > 0xffffffffu) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: varint out of range"));
  const auto v = static_cast<std::uint32_t>(*u);
  return static_cast<std::int32_t>((v >> 1) ^ (~(v & 1) + 1));
}

KafkaResult<std::int64_t> KafkaReader::varlong() {
  auto u = uvarint();
  if (!u) return std::unexpected(u.error());
  return static_cast<std::int64_t>((*u >> 1) ^ (~(*u & 1) + 1));
}

// Only -1 means null; other negative lengths are errors.
KafkaResult<std::optional<std::string_view>> KafkaReader::nullable_string() {
  auto n = i16();
  if (!n) return std::unexpected(n.error());
  if (*n == -1) return std::optional<std::string_view>{};
  if (*n < 0) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: negative string length " + std::to_string(*n)));
  auto s = take(*n, "string");
  if (!s) return std::unexpected(s.error());
  return std::optional<std::string_view>(*s);
}

// An empty string is accepted here, while the null marker is an error.
KafkaResult<std::string_view> KafkaReader::string() {
  auto s = nullable_string();
  if (!s) return std::unexpected(s.error());
  if (!*s) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: null where a string is required"));
  return **s;
}

KafkaResult<std::optional<std::string_view>> KafkaReader::nullable_bytes() {
  auto n = i32();
  if (!n) return std::unexpected(n.error());
  if (*n == -1) return std::optional<std::string_view>{};
  if (*n < 0) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: negative bytes length " + std::to_string(*n)));
  auto s = take(*n, "bytes");
  if (!s) return std::unexpected(s.error());
  return std::optional<std::string_view>(*s);
}

KafkaResult<std::optional<std::string_view>> KafkaReader::compact_bytes() {
  auto n = uvarint();
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return std::optional<std::string_view>{};
  // Compared while still unsigned, so that a huge length is refused before the cast to a signed
  // type below.
  if (*n - 1 > left()) return std::unexpected(short_frame("compact string", static_cast<std::size_t>(*n - 1), left()));
  auto s = take(static_cast<std::int64_t>(*n - 1), "compact string");
  if (!s) return std::unexpected(s.error());
  return std::optional<std::string_view>(*s);
}

KafkaResult<std::optional<std::string_view>> KafkaReader::compact_nullable_string() { return compact_bytes(); }

KafkaResult<std::string_view> KafkaReader::compact_string() {
  auto s = compact_bytes();
  if (!s) return std::unexpected(s.error());
  if (!*s) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: null where a string is required"));
  return **s;
}

namespace {

// Refuses counts that the remaining bytes cannot hold, so a caller may reserve by the result. With
// 50 bytes left, 100 elements of at least 4 bytes fail because 400 > 50. A minimum of 0 is treated
// as 1. Both callers pass at most 2147483647, so the final cast keeps the value.
KafkaResult<std::int32_t> checked_count(std::int64_t n, std::size_t min_element_bytes, std::size_t left) {
  if (n == -1) return 0;
  if (n < 0) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: negative array length " + std::to_string(n)));
  if (static_cast<std::uint64_t>(n) * std::max<std::size_t>(min_element_bytes, 1) > left)
    return std::unexpected(KafkaClientError::invalid_response("Cannot read data: array of " + std::to_string(n) +
                                                              " elements in " + std::to_string(left) + " bytes"));
  return static_cast<std::int32_t>(n);
}

}  // namespace

KafkaResult<std::int32_t> KafkaReader::array_count(std::size_t min_element_bytes) {
  auto n = i32();
  if (!n) return std::unexpected(n.error());
  return checked_count(*n, min_element_bytes, left());
}

KafkaResult<std::int32_t> KafkaReader::compact_array_count(std::size_t min_element_bytes) {
  auto n = uvarint();
  if (!n) return std::unexpected(n.error());
  // The stored value is the count plus one, so 0x80000000 is the largest whose count still fits an
  // int32. A stored 0 becomes -1 and is handled as null.
  if (*n > 0x80000000u) return std::unexpected(KafkaClientError::invalid_response("Cannot read data: array length out of range"));
  return checked_count(static_cast<std::int64_t>(*n) - 1, min_element_bytes, left());
}

KafkaResult<void> KafkaReader::skip_tags() {
  auto count = uvarint();
  if (!count) return std::unexpected(count.error());
  // Each field takes at least one byte, so a count above the bytes left cannot be right; this also
  // bounds the loop.
  if (*count > left()) return std::unexpected(short_frame("tagged fields", static_cast<std::size_t>(*count), left()));
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (auto tag = uvarint(); !tag) return std::unexpected(tag.error());
    auto size = uvarint();
    if (!size) return std::unexpected(size.error());
    if (*size > left()) return std::unexpected(short_frame("tagged field", static_cast<std::size_t>(*size), left()));
    // Cannot pass the end, as the size was just compared with left(). The field's content is not
    // looked at.
    at_ += static_cast<std::size_t>(*size);
  }
  return {};
}

KafkaResult<std::uint32_t> kafka_frame_length(std::string_view four_bytes, std::uint32_t limit) {
  KafkaReader reader(four_bytes);
  auto n = reader.i32();
  if (!n) return std::unexpected(n.error());
  // Tested before the cast, which would turn -1 into 4294967295 and report a misleading size. A
  // length equal to the limit is accepted.
  if (*n < 0) return std::unexpected(KafkaClientError::invalid_response("Cannot read framed message: negative frame length " + std::to_string(*n)));
  const auto size = static_cast<std::uint32_t>(*n);
  if (size > limit)
    return std::unexpected(KafkaClientError::invalid_response("Message too large, limit is " + std::to_string(limit) +
                                                              " bytes but got " + std::to_string(size) + " bytes"));
  return size;
}

// The table is built once, one entry per byte value. Since the value is inverted on entry and
// exit, a result can be passed back as `crc` to continue: crc32c(b, crc32c(a)) equals the checksum
// of a followed by b. Empty input returns `crc` unchanged.
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace nilvo
