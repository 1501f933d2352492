#pragma once

// PackStream, the value encoding of Bolt: the reader decodes one message
// without recursion (an explicit stack, at most 64 levels deep), never
// reserves more than 1024 slots from a declared size, charges what it decodes
// to the caller's budget, and refuses strings or bytes past 268435456 bytes; the writer encodes the few shapes the client
// sends (maps of texts, integers and nested maps, structure headers).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

struct BoltValue {
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, String, Bytes, List, Map, Structure };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0;
  std::uint8_t tag = 0;                                  // Structure: its signature byte
  std::string text;                                      // String, Bytes
  std::vector<BoltValue> items;                          // List; Structure: its fields
  std::vector<std::pair<std::string, BoltValue>> entries;  // Map, in stream order

  const BoltValue* field(std::string_view key) const;  // a Map's entry, or null
};

inline constexpr std::size_t bolt_max_depth = 64;
inline constexpr std::size_t bolt_max_text = 268435456;

// What one decoded value holds at least: its slot.
inline constexpr std::uint64_t bolt_value_slot = sizeof(BoltValue);

// The heap bytes a text holds: none while it fits in the string itself.
inline std::uint64_t bolt_text_heap_bytes(const std::string& text) noexcept {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// One value from the front of `bytes`; nothing when it is malformed,
// truncated, too deep or too long. With a budget, what the decoded tree holds
// is taken from it as it is made: the storage of every list, map and
// structure by its capacity (before each growth, the old storage given back
// once it goes), each text's heap bytes and the outermost value's slot, so a
// few encoded bytes cannot make a large tree: nothing, and the budget 0, when
// it runs out.
std::optional<BoltValue> read_packstream(std::string_view bytes, std::uint64_t* budget = nullptr);

class PackWriter {
 public:
  void null() { out_.push_back(static_cast<char>(0xC0)); }
  void integer(std::int64_t value);
  void text(std::string_view value);
  void map_header(std::size_t size);
  void list_header(std::size_t size);
  void structure(std::uint8_t tag, std::size_t fields);
  std::string take() { return std::move(out_); }

 private:
  void sized(std::size_t size, std::uint8_t tiny, std::uint8_t b8, std::uint8_t b16, std::uint8_t b32);
  std::string out_;
};

}  // namespace nilvo
