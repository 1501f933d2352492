#pragma once

// The Kafka wire forms: big-endian integers, zig-zag varints, strings and
// bytes with their null markers, arrays, the unsigned-varint compact forms
// with tagged fields, and request framing. The reader is bounded by its
// frame: every length or count is checked against the bytes left before
// anything is reserved.

#include "nilvo-kafka/src/client/errors.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The largest response frame the client reads.
inline constexpr std::uint32_t kafka_max_response_bytes = 104857600;

class KafkaWriter {
 public:
  void i8(std::int8_t v) { out_.push_back(static_cast<char>(v)); }
  void i16(std::int16_t v) { be(static_cast<std::uint16_t>(v), 2); }
  void i32(std::int32_t v) { be(static_cast<std::uint32_t>(v), 4); }
  void i64(std::int64_t v) { be(static_cast<std::uint64_t>(v), 8); }
  void uvarint(std::uint64_t v);
  void varint(std::int32_t v) { uvarint(static_cast<std::uint32_t>((static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31))); }
  void varlong(std::int64_t v) { uvarint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
  void string(std::string_view s);
  void nullable_string(const std::optional<std::string_view>& s);
  void bytes(std::string_view b);
  void compact_string(std::string_view s);
  void compact_nullable_string(const std::optional<std::string_view>& s);
  void compact_bytes(std::string_view b);
  void array_count(std::int32_t n) { i32(n); }
  void compact_array_count(std::int32_t n) { uvarint(static_cast<std::uint64_t>(n) + 1); }
  // An empty tagged-field section.
  void no_tags() { uvarint(0); }
  void raw(std::string_view b) { out_.append(b); }

  const std::string& data() const noexcept { return out_; }
  std::string take() { return std::move(out_); }
  std::size_t size() const noexcept { return out_.size(); }
  // Overwrites four bytes at `at` (a frame length written after its body).
  void patch_i32(std::size_t at, std::int32_t v);

 private:
  void be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  std::string out_;
};

class KafkaReader {
 public:
  explicit KafkaReader(std::string_view data) : data_(data) {}

  KafkaResult<std::int8_t> i8();
  KafkaResult<std::int16_t> i16();
  KafkaResult<std::int32_t> i32();
  KafkaResult<std::int64_t> i64();
  KafkaResult<std::uint32_t> u32();
  KafkaResult<std::uint64_t> uvarint();
  KafkaResult<std::int32_t> varint();
  KafkaResult<std::int64_t> varlong();
  KafkaResult<bool> boolean();
  KafkaResult<std::string_view> string();
  // Absent for the null marker (-1).
  KafkaResult<std::optional<std::string_view>> nullable_string();
  KafkaResult<std::optional<std::string_view>> nullable_bytes();
  KafkaResult<std::string_view> compact_string();
  KafkaResult<std::optional<std::string_view>> compact_nullable_string();
  KafkaResult<std::optional<std::string_view>> compact_bytes();
  // A count of elements each at least `min_element_bytes` long, checked
  // against the bytes left; -1 (null) reads as 0.
  KafkaResult<std::int32_t> array_count(std::size_t min_element_bytes = 1);
  KafkaResult<std::int32_t> compact_array_count(std::size_t min_element_bytes = 1);
  // Skips a tagged-field section.
  KafkaResult<void> skip_tags();
  KafkaResult<std::string_view> raw(std::size_t n);

  std::size_t left() const noexcept { return data_.size() - at_; }
  std::size_t position() const noexcept { return at_; }

 private:
  KafkaResult<std::string_view> take(std::int64_t n, std::string_view what);
  std::string_view data_;
  std::size_t at_ = 0;
};

// The frame length announced by a response's first four bytes, checked
// against the limit ("Message too large, limit is … bytes but got … bytes").
KafkaResult<std::uint32_t> kafka_frame_length(std::string_view four_bytes,
                                              std::uint32_t limit = kafka_max_response_bytes);

// CRC-32C (Castagnoli), as record batches carry it.
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace nilvo
