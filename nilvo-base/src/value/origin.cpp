/*
 * Tells an absent origin from one whose texts are merely empty.
 */
#include "nilvo-base/src/value/origin.hpp"

namespace nilvo {

bool is_empty_origin(const OriginRecord& record) {
  return !record.source && !record.dpid && !record.instant;
}

}  // namespace nilvo
