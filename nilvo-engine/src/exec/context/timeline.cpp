#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include <algorithm>

namespace nilvo {

void remove_timeline_fields(Fields& fields) {
  std::erase_if(fields, [](const Field& field) { return field.name == "when" || field.name == "from"; });
}

}  // namespace nilvo
