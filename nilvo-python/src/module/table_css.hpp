#pragma once

#include <string_view>

namespace nilvo::py {

// The style sheet with which a host dresses the HTML grid of a table result.
std::string_view table_css() noexcept;

}  // namespace nilvo::py
