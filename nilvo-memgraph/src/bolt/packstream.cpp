/*
 * Decodes PackStream bytes into BoltValue trees and encodes the requests sent to the server. The
 * reader keeps unfinished containers on its own stack instead of recursing, so nested input cannot
 * exhaust the call stack. Each finished value moves into the container on top, which may finish
 * that one in turn. When a budget is given, storage is charged to it, and running out sets it to 0
 * so that the caller can tell this from malformed bytes. The writer appends to one buffer, and its
 * headers only announce counts: the caller has to write that many elements next.
 */
#include "nilvo-memgraph/src/bolt/packstream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace nilvo {

namespace {

// A container's size is only a claim in the input: five bytes can announce four billion elements.
// The first reservation is therefore capped, and make_room grows the storage as elements really
// arrive.
constexpr std::size_t reserve_cap = 1024;

// A container being filled: how many elements it still waits for.
struct Open {
  BoltValue value;
  // A map counts keys and values separately, so a map of 3 pairs starts at 6.
  std::uint64_t left = 0;
  std::string key;  // Map: the key read, its value pending
  bool has_key = false;
};

class Reader {
 public:
  Reader(std::string_view bytes, std::uint64_t* budget) : bytes_(bytes), budget_(budget) {}

  // For the bytes 92 01 02 a list opens with left 2, the 1 brings it to 1, and the 2 brings it to
  // 0, so the list closes and is returned. Bytes after the outermost value are not looked at.
  std::optional<BoltValue> run() {
    std::vector<Open> stack;
    while (true) {
      BoltValue scalar;
      std::optional<Open> container;
      if (!next(scalar, container)) return std::nullopt;
      // A value's slot is its parent's storage (charged as it grows); only the
      // outermost value and a text's heap bytes are charged here.
      if (!take_budget((stack.empty() ? bolt_value_slot : 0) + bolt_text_heap_bytes(scalar.text))) return std::nullopt;
      // The reservation is already made at this point, but reserve_cap keeps it small.
      if (container && !take_budget(container_bytes(container->value))) return std::nullopt;
      if (container) {
        if (stack.size() >= bolt_max_depth) return std::nullopt;
        // An empty container waits for nothing, so it goes on as a finished value.
        if (container->left > 0) {
          stack.push_back(std::move(*container));
          continue;
        }
        scalar = std::move(container->value);
      }
      // A finished value goes into its parent; finished parents close in turn.
      while (true) {
        if (stack.empty()) return scalar;
        Open& top = stack.back();
        if (top.value.kind == BoltValue::Kind::Map && !top.has_key) {
          // The value just finished stands where a key belongs, and only strings can be keys.
          if (scalar.kind != BoltValue::Kind::String) return std::nullopt;
          top.key = std::move(scalar.text);
          top.has_key = true;
          --top.left;  // a key and its value count as two; the value is still to come
          break;
        }
        if (top.value.kind == BoltValue::Kind::Map) {
          if (!make_room(top.value.entries)) return std::nullopt;
          top.value.entries.emplace_back(std::move(top.key), std::move(scalar));
          top.has_key = false;
        } else {
          if (!make_room(top.value.items)) return std::nullopt;
          top.value.items.push_back(std::move(scalar));
        }
        if (--top.left > 0) break;
        // Moved out before the pop destroys it. For 91 91 01 the 1 closes the inner list, and the
        // next turn puts that list into the outer one and closes it too.
        scalar = std::move(top.value);
        stack.pop_back();
      }
    }
  }

 private:
  // Takes `cost` from the budget; false, and the budget 0, when it runs out.
  bool take_budget(std::uint64_t cost) {
    // Without a budget nothing is counted.
    if (budget_ == nullptr) return true;
    if (*budget_ < cost) {
      *budget_ = 0;
      return false;
    }
    *budget_ -= cost;
    return true;
  }
  static std::uint64_t container_bytes(const BoltValue& value) {
    // Capacity is charged, not size, because reserved slots take memory before they are filled.
    return value.items.capacity() * sizeof(BoltValue) + value.entries.capacity() * sizeof(value.entries[0]);
  }
  // Room for one more element, grown by doubling as the vector would: the new
  // storage is charged before it is made, the old given back once it goes.
  template <class Vector>
  bool make_room(Vector& elements) {
    if (elements.size() < elements.capacity()) return true;
    const std::size_t grown = std::max<std::size_t>(1, 2 * elements.capacity());
    if (!take_budget(grown * sizeof(typename Vector::value_type))) return false;
    const std::uint64_t old = elements.capacity() * sizeof(typename Vector::value_type);
    elements.reserve(grown);
    // Old and new storage exist together during the move, so growing from 1024 to 2048 slots needs
    // 2048 free in the budget, although only 1024 more stay charged.
    if (budget_ != nullptr) *budget_ += old;
    return true;
  }
  bool take(std::size_t n, std::string_view& out) {
    // at_ does not pass the end, so the subtraction cannot wrap, while at_ + n could.
    if (bytes_.size() - at_ < n) return false;
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool unsigned_of(std::size_t width, std::uint64_t& out) {
    std::string_view raw;
    if (!take(width, raw)) return false;
    out = 0;
    // The most significant byte comes first: 01 2C gives 300.
    for (char c : raw) out = (out << 8) | static_cast<unsigned char>(c);
    return true;
  }
  bool signed_of(std::size_t width, std::int64_t& out) {
    std::uint64_t raw = 0;
    if (!unsigned_of(width, raw)) return false;
    // Moves the number's sign bit to the top, so that shifting back fills with it: one byte 80 is
    // shifted by 56 each way and becomes -128.
    const unsigned shift = 64 - 8 * static_cast<unsigned>(width);
    out = static_cast<std::int64_t>(raw << shift) >> shift;
    return true;
  }
  bool text_of(std::uint64_t size, BoltValue& out, BoltValue::Kind kind) {
    // Both the limit and the bytes really present are checked before anything is copied.
    if (size > bolt_max_text) return false;
    std::string_view raw;
    if (!take(static_cast<std::size_t>(size), raw)) return false;
    out.kind = kind;
    out.text.assign(raw);
    return true;
  }
  static Open opened(BoltValue::Kind kind, std::uint64_t size) {
    Open open;
    open.value.kind = kind;
    open.left = size;
    const std::size_t reserve = size < reserve_cap ? static_cast<std::size_t>(size) : reserve_cap;
    if (kind == BoltValue::Kind::Map) {
      open.value.entries.reserve(reserve / 2);  // a key and its value count as two
    } else {
      open.value.items.reserve(reserve);
    }
    return open;
  }

  // Reads one value, or just the header of a container, whose elements later calls deliver.
  // Returns false when the bytes end early or the marker is unknown.
  bool next(BoltValue& scalar, std::optional<Open>& container) {
    std::uint64_t marker = 0;
    if (!unsigned_of(1, marker)) return false;
    const auto m = static_cast<std::uint8_t>(marker);
    std::uint64_t size = 0;
    if (m < 0x80) {
      scalar.kind = BoltValue::Kind::Integer;
      scalar.integer = m;
      return true;
    }
    if (m >= 0xF0) {
      scalar.kind = BoltValue::Kind::Integer;
      // Markers F0 to FF are the numbers -16 to -1 as signed bytes.
      scalar.integer = static_cast<std::int8_t>(m);
      return true;
    }
    switch (m >> 4) {
      // From 8 to B the high half gives the type and the low half the size: 85 is a string of five
      // bytes.
      case 0x8: return text_of(m & 0x0F, scalar, BoltValue::Kind::String);
      case 0x9: container = opened(BoltValue::Kind::List, m & 0x0F); return true;
      case 0xA: container = opened(BoltValue::Kind::Map, (m & 0x0F) * 2); return true;
      case 0xB:
        {
          // The signature byte stands before the fields.
          std::uint64_t tag = 0;
          if (!unsigned_of(1, tag)) return false;
          container = opened(BoltValue::Kind::Structure, m & 0x0F);
          container->value.tag = static_cast<std::uint8_t>(tag);
        }
        return true;
      default: break;
    }
    switch (m) {
      case 0xC0: scalar.kind = BoltValue::Kind::Null; return true;
      case 0xC2:
      case 0xC3: scalar.kind = BoltValue::Kind::Boolean; scalar.boolean = m == 0xC3; return true;
      case 0xC1: {
        std::uint64_t raw = 0;
        if (!unsigned_of(8, raw)) return false;
        scalar.kind = BoltValue::Kind::Float;
        // The bits were assembled by shifting, so the result does not depend on the machine's byte
        // order.
        scalar.real = std::bit_cast<double>(raw);
        return true;
      }
      case 0xC8:
      case 0xC9:
      case 0xCA:
      case 0xCB: {
        scalar.kind = BoltValue::Kind::Integer;
        // The marker's distance from C8 gives the width: 1, 2, 4 or 8 bytes.
        return signed_of(std::size_t{1} << (m - 0xC8), scalar.integer);
      }
      case 0xCC:
      case 0xCD:
      case 0xCE:
        if (!unsigned_of(std::size_t{1} << (m - 0xCC), size)) return false;
        return text_of(size, scalar, BoltValue::Kind::Bytes);
      case 0xD0:
      case 0xD1:
      case 0xD2:
        if (!unsigned_of(std::size_t{1} << (m - 0xD0), size)) return false;
        return text_of(size, scalar, BoltValue::Kind::String);
      case 0xD4:
      case 0xD5:
      case 0xD6:
        if (!unsigned_of(std::size_t{1} << (m - 0xD4), size)) return false;
        container = opened(BoltValue::Kind::List, size);
        return true;
      case 0xD8:
      case 0xD9:
      case 0xDA:
        if (!unsigned_of(std::size_t{1} << (m - 0xD8), size)) return false;
        // The size has at most 32 bits, so doubling it cannot overflow.
        container = opened(BoltValue::Kind::Map, size * 2);
        return true;
      default: return false;
    }
  }

  // Only a view: the input has to outlive the reader, but decoded values hold their own copies.
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::uint64_t* budget_ = nullptr;
};

}  // namespace

const BoltValue* BoltValue::field(std::string_view key) const {
  // The first of several equal keys wins, and a value without entries gives null. The pointer
  // lasts only as long as this value stays unchanged.
  for (const auto& [name, value] : entries)
    if (name == key) return &value;
  return nullptr;
}

std::optional<BoltValue> read_packstream(std::string_view bytes, std::uint64_t* budget) {
  return Reader(bytes, budget).run();
}

// Picks the shortest form: -1 is the single byte FF, while 200 is too large for a signed byte and
// becomes C9 00 C8.
void PackWriter::integer(std::int64_t value) {
  if (value >= -16 && value <= 127) {
    out_.push_back(static_cast<char>(value));
    return;
  }
  std::size_t width = 8;
  std::uint8_t marker = 0xCB;
  if (value >= INT8_MIN && value <= INT8_MAX) {
    width = 1, marker = 0xC8;
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    width = 2, marker = 0xC9;
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    width = 4, marker = 0xCA;
  }
  out_.push_back(static_cast<char>(marker));
  for (std::size_t i = width; i-- > 0;) out_.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

// Sizes below 16 share a byte with the type; a text of 300 bytes gets D1 01 2C. Four bytes are the
// widest form, so a size has to fit in 32 bits.
void PackWriter::sized(std::size_t size, std::uint8_t tiny, std::uint8_t b8, std::uint8_t b16, std::uint8_t b32) {
  if (size < 16) {
    out_.push_back(static_cast<char>(tiny | size));
    return;
  }
  std::size_t width = 4;
  std::uint8_t marker = b32;
  if (size < 0x100) {
    width = 1, marker = b8;
  } else if (size < 0x10000) {
    width = 2, marker = b16;
  }
  out_.push_back(static_cast<char>(marker));
  for (std::size_t i = width; i-- > 0;) out_.push_back(static_cast<char>(size >> (8 * i)));
}

void PackWriter::text(std::string_view value) {
  // The size counts bytes, not characters.
  sized(value.size(), 0x80, 0xD0, 0xD1, 0xD2);
  out_.append(value);
}

// The size counts pairs, each written by the caller as a key and then its value.
void PackWriter::map_header(std::size_t size) { sized(size, 0xA0, 0xD8, 0xD9, 0xDA); }

void PackWriter::list_header(std::size_t size) { sized(size, 0x90, 0xD4, 0xD5, 0xD6); }

void PackWriter::structure(std::uint8_t tag, std::size_t fields) {
  // The count shares its byte with the type, so at most 15 fields fit: tag 0x10 with 3 fields
  // gives B3 10.
  out_.push_back(static_cast<char>(0xB0 | fields));
  out_.push_back(static_cast<char>(tag));
}

}  // namespace nilvo
