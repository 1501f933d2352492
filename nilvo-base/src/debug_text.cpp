#include "nilvo-base/src/debug_text.hpp"

#include "nilvo-base/src/error/error_render.hpp"

namespace nilvo {

// One set of escapes for every debug form: the error renderer's.
void append_debug_quote(std::string& out, std::string_view text) { append_debug_text(out, text); }

std::string debug_quote(std::string_view text) { return debug_text_of(text); }

}  // namespace nilvo
