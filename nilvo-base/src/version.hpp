#pragma once

#include <string_view>

namespace nilvo {

// The product version, as written in the repository's VERSION file.
std::string_view version() noexcept;

}  // namespace nilvo
