/*
 * Compares a topic's text with one other text, as an edit distance or as a Jaro-Winkler score.
 * Both bodies first obtain the other text from the call's first argument, then decode both sides
 * to code points, so a character of several bytes counts once. The scoring functions are pure and
 * know nothing of calls or values; refusals and Null answers are settled before they run. The
 * binding table at the end connects the two bodies to their handlers.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

namespace {

using H = BuiltinHandler;

std::u32string code_points(std::string_view text) {
  std::u32string out;
  // The byte count is an upper limit, as each code point takes at least one byte.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out.push_back(next_code_point(text, at));
  return out;
}

// The other text: the display text of the first operand, which the stage has
// made a literal; none for a literal Null (the capsa answers Null). No
// operand, or one that is no literal, is refused with `usage`.
std::optional<std::string> other_text(const Call& call, std::string_view usage) {
  const Value* literal = call.args.empty() ? nullptr : literal_of(call.args.front());
  // Only this case records an error. A literal Null also ends in nullopt, but silently, and the
  // callers answer Null for both.
  if (literal == nullptr) {
    record_source_error(std::string(usage));
    return std::nullopt;
  }
  if (literal->is_null()) return std::nullopt;
  return display_text(*literal);
}

// Counts the fewest insertions, deletions and substitutions, keeping two rows instead of the full
// matrix. For "ab" against "b" the rows run 0 1, then 1 1, then 2 1, and the answer is the last
// cell, 1.
std::size_t edit_distance(std::u32string_view a, std::u32string_view b) {
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  // Two rows over the other text.
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    // After the swap `previous` holds the row just finished, which is why the result is read from
    // it and not from `current`.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// Scores from 0 to 1. "martha" against "marhta" has a window of 2, six matches and two matched
// places out of order, so one transposition: (6/6 + 6/6 + 5/6) / 3, about 0.944.
double jaro(std::u32string_view a, std::u32string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const std::size_t longer = std::max(a.size(), b.size());
  // The test keeps the unsigned subtraction from wrapping when the longer text has a single code
  // point.
  const std::size_t window = longer / 2 > 0 ? longer / 2 - 1 : 0;
  std::vector<bool> a_matched(a.size());
  std::vector<bool> b_matched(b.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > window ? i - window : 0;
    const std::size_t to = std::min(b.size(), i + window + 1);
    for (std::size_t j = from; j < to; ++j) {
      // A place in `b` can be matched once only, so repeated letters are not counted twice.
      if (b_matched[j] || a[i] != b[j]) continue;
      a_matched[i] = true;
      b_matched[j] = true;
      ++matches;
      break;
    }
  }
  // Leaving here also avoids dividing by zero matches below.
  if (matches == 0) return 0.0;
  std::size_t half_transpositions = 0;
  std::size_t k = 0;
  // Pairs the matched places of both texts in order. Both sides have the same number of them, so
  // `k` finds its next match before the end of `b`.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[k]) ++k;
    if (a[i] != b[k]) ++half_transpositions;
    ++k;
  }
  const double m = static_cast<double>(matches);
  const double t = static_cast<double>(half_transpositions / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
}

double jaro_winkler_similarity(std::u32string_view a, std::u32string_view b) {
  const double j = jaro(a, b);
  if (!(j > 0.7)) return j;
  std::size_t prefix = 0;
  while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  // Up to four equal leading code points close part of the gap to 1: 0.944 with a shared prefix of
  // 3 becomes about 0.961.
  return j + (1 - j) * (0.1 * static_cast<double>(prefix));
}

std::vector<Value> levenshtein(const BuiltinCall& call) {
  const std::optional<std::string> other = other_text(
      call.call, "levenshtein takes the other text \u2014 levenshtein(\"word\"), levenshtein(::name)");
  if (!other) return one(Value::null());
  const std::size_t distance = edit_distance(code_points(call.topic_text), code_points(*other));
  return one(Value::integer(static_cast<std::int64_t>(
      std::min<std::uint64_t>(distance, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))));
}

std::vector<Value> jaro_winkler(const BuiltinCall& call) {
  const std::optional<std::string> other = other_text(
      call.call, "jaro_winkler takes the other text \u2014 jaro_winkler(\"word\"), jaro_winkler(::name)");
  // The operand is checked before the topic, so a missing operand is recorded even when the topic
  // is Null.
  if (!other || call.topic.is_null()) return one(Value::null());
  return one(Value::real(jaro_winkler_similarity(code_points(call.topic_text), code_points(*other))));
}

constexpr BuiltinBinding similarity_binding_rows[] = {
    {H::Levenshtein, false, &levenshtein},
    {H::JaroWinkler, false, &jaro_winkler},
};

}  // namespace

std::span<const BuiltinBinding> similarity_bindings() noexcept { return similarity_binding_rows; }

}  // namespace nilvo
