/*
 * Looks up one option of a target and decodes it; the lookup runs on the raw text, so an escaped
 * separator cannot cut a value short.
 */
#include "nilvo-logs/src/options/options.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

namespace nilvo {

std::string log_percent_decode(std::string_view text) { return decode_utf8_replacing(percent_decode(text)); }

std::optional<std::string> query_option(std::string_view options, std::string_view name) {
  const auto value = target_option(options, name);
  if (!value) return std::nullopt;
  return log_percent_decode(*value);
}

}  // namespace nilvo
