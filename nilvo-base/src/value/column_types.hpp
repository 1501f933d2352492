#pragma once

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <vector>

namespace nilvo {

// One code per column position in [first, first + count): the scalar kind code
// of the first non-Null cell at that position going down the rows (rows too
// short are passed over); 7 for another variant or a column without such a cell.
std::vector<std::uint8_t> column_type_codes(const std::vector<std::vector<Value>>& rows, std::size_t first,
                                            std::size_t count);

}  // namespace nilvo
