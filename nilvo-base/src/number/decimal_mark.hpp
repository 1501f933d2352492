#pragma once

// Which decimal mark a locale writes numbers with.

#include "nilvo-base/src/number/number.hpp"

#include <string_view>

namespace nilvo {

// Point, Comma, or Unknown for a language the table does not list. The tag is
// trimmed, "_" reads as "-" and ASCII case is ignored ("de_CH", "pt-BR").
DecimalConvention decimal_mark_for_locale(std::string_view tag);

// The value of a decimal setting: "." or "point", "," or "comma", trimmed and
// in any ASCII case; anything else is Unknown.
DecimalConvention read_decimal_mark(std::string_view text);

}  // namespace nilvo
