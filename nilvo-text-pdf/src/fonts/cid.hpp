#pragma once

// The Unicode character of each CID of Adobe's CJK character collections
// (Japan1, GB1, CNS1, Korea1), for composite fonts with Identity codes and no
// ToUnicode map. The data is generated (scripts/gen_pdf_cid_tables.py).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nilvo {

struct PdfCidSupplement {
  std::uint32_t cid;
  char32_t code_point;
};

struct PdfCidCollection {
  std::string_view ordering;
  const char16_t* bmp;  // by CID; 0 where the character is beyond the BMP or none
  std::size_t size;
  const PdfCidSupplement* supplement;  // sorted by CID
  std::size_t supplement_size;
};

extern const PdfCidCollection pdf_cid_collections[];
extern const std::size_t pdf_cid_collection_count;

// The collection of an Adobe ordering ("Japan1", …); none for another.
const PdfCidCollection* pdf_cid_collection(std::string_view ordering);

// The character of a CID; 0 when the collection names none.
char32_t pdf_cid_code_point(const PdfCidCollection& collection, std::uint32_t cid);

}  // namespace nilvo
