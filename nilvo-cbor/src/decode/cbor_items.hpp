#pragma once

// CBOR bytes decoded: the first data item, as a flat list in pre-order where a
// container is followed by its descendants and `end` marks where they stop, with
// text and byte-string contents back to back in one buffer.
//
// Containers and tags nest at most `cbor_nesting_limit` deep, which bounds the
// recursion of the reader and of the tree built from its items. Lengths the input
// declares are only believed as far as the bytes go, so a short file never
// allocates what its headers claim. What follows the first item is not looked at;
// a failure is a `CborError` carrying the reader's diagnostic.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------
// Failures of the CBOR reader.

class CborError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Decode };

  static CborError decode(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// ---- Items ------------------------------------------------------------------

enum class CborItemKind : std::uint8_t {
  unsigned_integer = 0,  // `number` is the value
  negative_integer = 1,  // the value is -1 - `number`
  real = 2,
  text = 3,   // `offset` and `length` into the contents
  bytes = 4,  // likewise
  boolean = 5,  // `number` is 0 or 1
  null = 6,
  array = 7,  // `number` elements follow
  map = 8,    // `number` members follow, each as key then value
  tag = 9,    // `number` is the tag; the tagged item follows
};

struct CborItem {
  CborItemKind kind = CborItemKind::null;
  std::uint64_t number = 0;
  double real = 0.0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t end = 0;  // one past the item's last descendant
};

struct CborItems {
  std::vector<CborItem> items;  // item 0 is the data item read
  std::string contents;         // text and byte-string contents, back to back

  std::string_view contents_of(const CborItem& item) const {
    return std::string_view(contents).substr(static_cast<std::size_t>(item.offset),
                                             static_cast<std::size_t>(item.length));
  }
};

// Containers and tags nest at most this deep.
inline constexpr unsigned cbor_nesting_limit = 256;

// Reads one item from the start; what follows it is not looked at. A failure
// carries the reader's diagnostic: `Io(UnexpectedEof)`, `Syntax(offset)`,
// `Semantic(Some(offset), "…")` or `RecursionLimitExceeded`.
std::expected<CborItems, CborError> decode_cbor_item(std::string_view bytes);

}  // namespace nilvo
