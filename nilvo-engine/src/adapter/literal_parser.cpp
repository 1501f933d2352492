/*
 * Both entry points hand the text to the source's `parse_literal` and return its answer unchanged,
 * a failed parse included.
 */
#include "nilvo-engine/src/adapter/literal_parser.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"

namespace nilvo {

std::optional<UnitResolution> literal_parser::operator()(std::string_view text) const {
  return source_->parse_literal(text);
}

std::optional<UnitResolution> literal_parser::resolve(std::string_view unit_text) const {
  return source_->parse_literal(unit_text);
}

}  // namespace nilvo
