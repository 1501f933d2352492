/*
 * Trims a context's values to a run at one end, or renders them as one text: joined display text,
 * JSON or tulm notation. The three renderers build their whole text first and then hand it to one
 * helper, which claims its size from the run's output count. A refused claim is recorded there and
 * answered with an empty value, so a renderer never returns part of a text.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// A rendering of the whole context counts against the run's output like any text.
Value rendered_text(const Call& call, std::string text) {
  // The claim comes before the text is moved into a value, since the size must be read while the
  // string still holds its content.
  if (!claim_run_output(text.size())) {
    record_source_error(run_output_refusal(call.name));
    return Value();
  }
  return Value::text(std::move(text));
}

}  // namespace

// Without an integer argument one value is kept. With five values and an argument of 2, the front
// form keeps the first two and the `from_end` form erases the first three; both keep input order.
std::vector<Value> first_values(const Call& call, std::vector<Value> values, bool from_end) {
  const std::int64_t wanted = integer_argument(call, 0).value_or(1);
  // Zero and negative counts are settled first, so the cast to unsigned cannot turn -1 into a huge
  // count.
  const std::size_t count = wanted <= 0 ? 0
                            : static_cast<std::uint64_t>(wanted) < values.size() ? static_cast<std::size_t>(wanted)
                                                                                  : values.size();
  if (from_end) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(count));
  else values.resize(count);
  return values;
}

Value joined_values(const Call& call, const std::vector<Value>& values) {
  const std::string separator = text_argument(call, 0, "");
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += separator;
    display_value(values[i], text);
  }
  return rendered_text(call, std::move(text));
}

// The values 1 and 2 give "[1, 2]", or with `lines` one value per line without a final line feed.
// No values give "[]" or an empty text.
Value json_values(const Call& call, const std::vector<Value>& values, bool lines) {
  std::string text;
  if (!lines) text += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += lines ? "\n" : ", ";
    text += value_to_json(values[i]);
  }
  if (!lines) text += ']';
  return rendered_text(call, std::move(text));
}

Value tulm_values(const Call& call, const std::vector<Value>& values) {
  // A value the notation refuses gives its refusal as the text; nothing is recorded.
  std::expected<std::string, std::string> text = values_to_tulm_text(values);
  return rendered_text(call, text ? std::move(*text) : std::move(text.error()));
}

}  // namespace nilvo
