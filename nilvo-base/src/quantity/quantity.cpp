#include "nilvo-base/src/quantity/quantity.hpp"

#include <utility>

namespace nilvo {

bool quantities_equal(const Quantity& a, const Quantity& b) {
  if (!(a.magnitude == b.magnitude) || a.unit != b.unit) return false;
  if (a.written.has_value() != b.written.has_value()) return false;
  if (!a.written) return true;
  return a.written->number == b.written->number && a.written->unit == b.written->unit;
}

Quantity quantity_from_parts(QuantityParts parts) {
  Quantity q;
  q.magnitude = parts.magnitude;
  q.unit = std::move(parts.unit);
  q.written = WrittenForm{parts.written_number, std::move(parts.written_unit)};
  return q;
}

}  // namespace nilvo
