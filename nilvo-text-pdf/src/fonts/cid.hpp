#pragma once

// The Unicode character of each CID of Adobe's CJK character collections
// (Japan1, GB1, CNS1, Korea1), and the predefined CMaps that turn a
// composite font's codes into those CIDs (90ms-RKSJ-H, GBK-EUC-H, KSCms-UHC-H,
// ETen-B5-H, …: one to four bytes a code, by the CMap's code space), for
// composite fonts without a ToUnicode map. The data is generated
// (scripts/gen_pdf_cid_tables.py).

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

// Codes of `bytes` bytes whose every byte lies between its place's bounds.
struct PdfCodeSpaceRange {
  std::uint8_t bytes;
  std::uint8_t lo[4];
  std::uint8_t hi[4];
};

// Codes lo to hi (big-endian numbers of `bytes` bytes) are CIDs cid, cid + 1, ….
struct PdfCidRange {
  std::uint32_t lo;
  std::uint32_t hi;
  std::uint32_t cid;
  std::uint8_t bytes;
};

struct PdfPredefinedCmap {
  std::string_view name;
  std::string_view ordering;  // of the collection its CIDs belong to
  int base;                   // the CMap it uses for codes it does not map (an index), or -1
  const PdfCodeSpaceRange* spaces;
  std::size_t space_count;
  const PdfCidRange* ranges;  // sorted by (bytes, lo), not overlapping
  std::size_t range_count;
};

extern const PdfPredefinedCmap pdf_predefined_cmaps[];  // sorted by name
extern const std::size_t pdf_predefined_cmap_count;

// The predefined CMap of a name ("90ms-RKSJ-H", …); none for another.
const PdfPredefinedCmap* pdf_predefined_cmap(std::string_view name);

// How many bytes the code at the start of `bytes` (not empty) spans: those
// of the code space range it matches; where it matches none, those of the
// shortest range its first byte could start, else 1; never past the end.
std::size_t pdf_cmap_code_length(const PdfPredefinedCmap& cmap, std::string_view bytes);

// The CID of a code (its bytes); 0 where the CMap and its bases map none.
std::uint32_t pdf_cmap_cid(const PdfPredefinedCmap& cmap, std::string_view code);

// The collection of an Adobe ordering ("Japan1", …); none for another.
const PdfCidCollection* pdf_cid_collection(std::string_view ordering);

// The character of a CID; 0 when the collection names none.
char32_t pdf_cid_code_point(const PdfCidCollection& collection, std::uint32_t cid);

}  // namespace nilvo
