/*
 * Turns the bytes of composite font text into characters by table lookup. A CMap found by name
 * measures the next code with pdf_cmap_code_length and maps it with pdf_cmap_cid; the collection
 * of the CMap's ordering then gives the character. The functions keep no state, and their binary
 * searches depend on the tables being sorted.
 */
#include "nilvo-text-pdf/src/fonts/cid.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace nilvo {

const PdfCidCollection* pdf_cid_collection(std::string_view ordering) {
  for (std::size_t i = 0; i < pdf_cid_collection_count; ++i)
    if (pdf_cid_collections[i].ordering == ordering) return &pdf_cid_collections[i];
  return nullptr;
}

char32_t pdf_cid_code_point(const PdfCidCollection& collection, std::uint32_t cid) {
  // A CID past the array, or one with a zero entry, goes on to the supplement.
  if (cid < collection.size && collection.bmp[cid] != 0) return collection.bmp[cid];
  const PdfCidSupplement* end = collection.supplement + collection.supplement_size;
  const PdfCidSupplement* hit = std::lower_bound(collection.supplement, end, cid,
                                                 [](const PdfCidSupplement& s, std::uint32_t c) { return s.cid < c; });
  return hit != end && hit->cid == cid ? hit->code_point : 0;
}

const PdfPredefinedCmap* pdf_predefined_cmap(std::string_view name) {
  const PdfPredefinedCmap* end = pdf_predefined_cmaps + pdf_predefined_cmap_count;
  const PdfPredefinedCmap* hit = std::lower_bound(
      pdf_predefined_cmaps, end, name, [](const PdfPredefinedCmap& c, std::string_view n) { return c.name < n; });
  return hit != end && hit->name == name ? hit : nullptr;
}

std::size_t pdf_cmap_code_length(const PdfPredefinedCmap& cmap, std::string_view bytes) {
  std::size_t shortest = 0;
  // Lengths are tried from 1 up, so the shorter code wins where two would fit.
  for (std::size_t n = 1; n <= 4 && n <= bytes.size(); ++n)
    for (std::size_t i = 0; i < cmap.space_count; ++i) {
      const PdfCodeSpaceRange& space = cmap.spaces[i];
      if (space.bytes != n) continue;
      bool inside = true;
      for (std::size_t k = 0; k < n && inside; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        inside = b >= space.lo[k] && b <= space.hi[k];
      }
      if (inside) return n;
    }
  const auto first = static_cast<unsigned char>(bytes[0]);
  for (std::size_t i = 0; i < cmap.space_count; ++i) {
    const PdfCodeSpaceRange& space = cmap.spaces[i];
    // Only the first byte is compared here, since no range matched in full.
    if (first >= space.lo[0] && first <= space.hi[0] && (shortest == 0 || space.bytes < shortest)) shortest = space.bytes;
  }
  // The lead byte of a two-byte range standing alone at the end gives min(2, 1) = 1.
  return std::min(std::max<std::size_t>(shortest, 1), bytes.size());
}

std::uint32_t pdf_cmap_cid(const PdfPredefinedCmap& cmap, std::string_view code) {
  if (code.empty() || code.size() > 4) return 0;
  std::uint32_t value = 0;
  for (char c : code) value = (value << 8) | static_cast<unsigned char>(c);
  // The length is part of the key: bytes 41 and 00 41 have equal values but are different codes.
  const auto bytes = static_cast<std::uint8_t>(code.size());
  // A CMap's bases are earlier in no order: the chain is bounded by the table.
  const PdfPredefinedCmap* at = &cmap;
  for (std::size_t depth = 0; at != nullptr && depth < pdf_predefined_cmap_count; ++depth) {
    const PdfCidRange* end = at->ranges + at->range_count;
    // Finds the first range starting after the code, so only the one before it can contain the
    // code.
    const PdfCidRange* hit = std::upper_bound(at->ranges, end, std::pair{bytes, value},
                                              [](const std::pair<std::uint8_t, std::uint32_t>& key, const PdfCidRange& r) {
                                                return key.first != r.bytes ? key.first < r.bytes : key.second < r.lo;
                                              });
    if (hit != at->ranges) {
      const PdfCidRange& r = *std::prev(hit);
      // With lo 100 and cid 500, code 103 gives 503.
      if (r.bytes == bytes && value <= r.hi) return r.cid + (value - r.lo);
    }
    at = at->base >= 0 ? &pdf_predefined_cmaps[at->base] : nullptr;
  }
  return 0;
}

}  // namespace nilvo
