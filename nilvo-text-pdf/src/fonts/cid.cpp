#include "nilvo-text-pdf/src/fonts/cid.hpp"

#include <algorithm>

namespace nilvo {

const PdfCidCollection* pdf_cid_collection(std::string_view ordering) {
  for (std::size_t i = 0; i < pdf_cid_collection_count; ++i)
    if (pdf_cid_collections[i].ordering == ordering) return &pdf_cid_collections[i];
  return nullptr;
}

char32_t pdf_cid_code_point(const PdfCidCollection& collection, std::uint32_t cid) {
  if (cid < collection.size && collection.bmp[cid] != 0) return collection.bmp[cid];
  const PdfCidSupplement* end = collection.supplement + collection.supplement_size;
  const PdfCidSupplement* hit = std::lower_bound(collection.supplement, end, cid,
                                                 [](const PdfCidSupplement& s, std::uint32_t c) { return s.cid < c; });
  return hit != end && hit->cid == cid ? hit->code_point : 0;
}

}  // namespace nilvo
