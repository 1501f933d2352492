// A zone's offset through ICU's time zones, which live in libicui18n: the
// Python module loads that library only with the first Memgraph source, so
// there this file is built into the helper library of the "zones" group
// (helper/zone_helper.cpp) and values.cpp finds the function by name.

#include "nilvo-memgraph/src/values/values.hpp"

#if !defined(NILVO_LAZY_LIBRARIES)

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

extern "C" __attribute__((visibility("default"))) bool nilvo_zone_offset(const char* zone, std::size_t size,
                                                                         std::int64_t seconds, bool local,
                                                                         std::int64_t* offset) noexcept {
  const icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(zone, static_cast<std::int32_t>(size)));
  const std::unique_ptr<icu::TimeZone> found(icu::TimeZone::createTimeZone(id));
  if (!found || *found == icu::TimeZone::getUnknown()) return false;
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  found->getOffset(static_cast<UDate>(seconds) * 1000.0, local, raw, dst, status);
  if (U_FAILURE(status)) return false;
  *offset = (static_cast<std::int64_t>(raw) + dst) / 1000;
  return true;
}

#endif
