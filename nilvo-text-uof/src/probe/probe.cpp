/*
 * Answers with the reader's own load test, discarding the loaded text.
 */
#include "nilvo-text-uof/src/probe/probe.hpp"

#include "nilvo-text-uof/src/uof/uof.hpp"

namespace nilvo {

bool looks_like_uof(std::string_view bytes) { return is_uof_document(bytes); }

}  // namespace nilvo
