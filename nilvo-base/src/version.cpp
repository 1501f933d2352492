/*
 * Answers one fixed text, `NILVO_VERSION_TEXT`, as the product's version.
 */
#include "nilvo-base/src/version.hpp"

namespace nilvo {

std::string_view version() noexcept { return NILVO_VERSION_TEXT; }

}  // namespace nilvo
