/*
 * Holds the bodies of the text built-ins and the table that binds each handler to its body.
 * text_builtin hands the call and that table to run_family_body; a body reads the topic and its
 * arguments and answers a vector of values, with a single null in place of a refused result. Newly
 * built texts are claimed against the run's output, while counts are not. Bodies whose size
 * follows from a count work out the bytes, test them against result_limit, claim them and only
 * then build. The others build first and claim in counted_text or counted_pieces.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

namespace {

// The largest text a built-in builds from a count it is given. Every text a
// built-in answers also counts against the run's output cap (run_frame.hpp).
constexpr std::uint64_t result_limit = 67108864;

using H = BuiltinHandler;

std::vector<Value> text_result(std::string text) { return one(Value::text(std::move(text))); }

// A size past the signed 64-bit maximum is held at that maximum, since a plain cast would turn it
// negative.
std::vector<Value> count_result(std::size_t count) {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return one(Value::integer(static_cast<std::int64_t>(std::min<std::uint64_t>(count, most))));
}

// A refused call still yields one value, so the error and the null always come together.
std::vector<Value> refused(std::string message) {
  record_source_error(std::move(message));
  return one(Value::null());
}

// Callers pass the count after clamping, so a refused ngrams(0) is reported as ngrams(1).
std::string call_with_count(const Call& call, std::int64_t n) { return call.name + "(" + std::to_string(n) + ")"; }

// The figure in the message is written out by hand and has to change together with result_limit.
std::vector<Value> too_large(const Call& call, std::int64_t n) {
  return refused(call_with_count(call, n) + ": the result would exceed 67108864 bytes");
}

// A text built from a count is claimed before it is built; the refusal names the count.
bool claimed_before_building(const Call& call, std::int64_t n, std::uint64_t bytes) {
  // On false the error is already recorded, so callers answer null themselves; going through
  // refused would record a second one.
  if (claim_run_output(bytes)) return true;
  record_source_error(run_output_refusal(call_with_count(call, n)));
  return false;
}

// Any other text is claimed once built: it is no larger than a few times the topic.
std::vector<Value> counted_text(const BuiltinCall& call, std::string text) {
  if (!claim_run_output(text.size())) return refused(run_output_refusal(call.call.name));
  return text_result(std::move(text));
}

// The list is claimed as a whole: one sum, one claim, and on refusal one null replaces all the
// pieces. Pieces that are not text add nothing to the sum.
std::vector<Value> counted_pieces(const BuiltinCall& call, std::vector<Value> pieces) {
  std::uint64_t bytes = 0;
  for (const Value& piece : pieces)
    if (piece.is(ValueTag::Text)) bytes += piece.as_text().size();
  if (!claim_run_output(bytes)) return refused(run_output_refusal(call.call.name));
  return pieces;
}

// ---------------------------------------------------------------- classes

// `which` is Alpha, Digit or Alnum.
std::string keep_class(std::string_view text, std::string_view extra_text, BuiltinHandler which) {
  std::u32string extra;
  for (std::size_t at = 0; at < extra_text.size();) extra += next_code_point(extra_text, at);
  // The binary search in the loop needs the extra characters in order; duplicates among them do no
  // harm.
  std::sort(extra.begin(), extra.end());
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = next_code_point(text, at);
    bool keep = false;
    switch (which) {
      case H::Alpha: keep = is_query_letter(c); break;
      case H::Digit: keep = is_query_digit(c); break;
      default: keep = is_query_alnum(c); break;
    }
    // The character's own bytes are copied from the topic, not encoded again. Keeping digits with
    // "-" as an extra turns "a1-2" into "1-2".
    if (keep || std::binary_search(extra.begin(), extra.end(), c)) out.append(text.substr(start, at - start));
  }
  return out;
}

// Counts the steps from white space into a word, so repeated spaces and spaces at either end add
// nothing: "  ab  c " gives 2.
std::size_t word_count(std::string_view text) noexcept {
  std::size_t count = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size();) {
    const bool space = is_white_space(next_code_point(text, at));
    if (!space && !in_word) ++count;
    in_word = !space;
  }
  return count;
}

// ---------------------------------------------------------------- segmentation

bool known_token_class(std::string_view wanted) noexcept {
  // The empty string is what token_list passes when the call names no class.
  return wanted.empty() || wanted == "word" || wanted == "number" || wanted == "punct";
}

// Slides a window of n words over the topic, one word at a time, and joins each window with single
// spaces. Without an integer argument n is 2, and a value below 1 becomes 1.
std::vector<Value> ngrams(const BuiltinCall& call) {
  std::int64_t n = 2;
  if (const std::optional<std::int64_t> given = integer_argument(call.call, 0)) n = std::max<std::int64_t>(*given, 1);
  const std::vector<std::string_view> words = collect_word_slices(call.topic_text);
  // Fewer words than n answer no value at all, not a null. The test also keeps the subtraction for
  // windows from wrapping below zero.
  if (static_cast<std::uint64_t>(n) > words.size()) return {};
  const auto size = static_cast<std::size_t>(n);
  const std::size_t windows = words.size() - size + 1;

  // Every window's bytes, summed before any is built: the joined grams grow
  // with n times the words.
  std::uint64_t window = size - 1;
  // The window starts with its n - 1 joining spaces, then slides by dropping one word and adding
  // the next. For "a bb ccc" and n = 2 the first is 1 + 1 + 2 = 4 bytes and the second 4 - 1 + 3 =
  // 6, so the total is 10.
  for (std::size_t i = 0; i < size; ++i) window += words[i].size();
  std::uint64_t total = window;
  for (std::size_t i = 1; i < windows; ++i) {
    window = window - words[i - 1].size() + words[i + size - 1].size();
    total += window;
    // Stopping at the first excess spares the rest of the walk and keeps the sum from growing
    // towards overflow.
    if (total > result_limit) break;
  }
  if (total > result_limit) return too_large(call.call, n);
  if (!claimed_before_building(call.call, n, total)) return one(Value::null());

  std::vector<Value> grams;
  grams.reserve(windows);
  for (std::size_t i = 0; i < windows; ++i) {
    std::string gram;
    for (std::size_t k = 0; k < size; ++k) {
      if (k > 0) gram += ' ';
      gram += words[i + k];
    }
    grams.push_back(Value::text(std::move(gram)));
  }
  return grams;
}

// ---------------------------------------------------------------- layout

// The bytes of the first `count` characters of the fill repeated; none past the limit.
std::optional<std::uint64_t> pad_bytes(std::string_view fill, std::uint64_t count) {
  // The fill must not be empty, or this count is 0 and the next line divides by it; pad returns
  // before that can happen. With the fill "é-" (3 bytes, 2 characters) and a count of 5, two
  // cycles give 6 bytes and the one character left over gives 2, so 8.
  const std::uint64_t per_cycle = code_point_count(fill);
  const std::uint64_t cycles = count / per_cycle;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(cycles, static_cast<std::uint64_t>(fill.size()), &bytes) || bytes > result_limit)
    return std::nullopt;
  std::size_t at = 0;
  // Walks the last, partial cycle only to learn at which byte it ends.
  for (std::uint64_t i = 0; i < count % per_cycle; ++i) next_code_point(fill, at);
  bytes += at;
  if (bytes > result_limit) return std::nullopt;
  return bytes;
}

// The byte count must come from pad_bytes for the same fill, so that the last piece ends between
// characters. With an empty fill the loop would never end.
void append_pad(std::string& out, std::string_view fill, std::uint64_t bytes) {
  while (bytes >= fill.size()) {
    out += fill;
    bytes -= fill.size();
  }
  out += fill.substr(0, static_cast<std::size_t>(bytes));
}

// `side` is Pad (centred), Lpad or Rpad.
std::vector<Value> pad(const BuiltinCall& call, BuiltinHandler side) {
  // An absent or negative width becomes 0, which any topic already fills, so the topic comes back
  // as it is.
  const std::int64_t width = std::max<std::int64_t>(integer_argument(call.call, 0).value_or(0), 0);
  const std::string fill = text_argument(call.call, 1, " ");
  const std::string& text = call.topic_text;
  if (fill.empty()) return counted_text(call, text);
  // The width is measured in graphemes, while pad_bytes counts the fill in code points.
  const std::uint64_t graphemes = grapheme_count(text);
  if (graphemes >= static_cast<std::uint64_t>(width)) return counted_text(call, text);
  const std::uint64_t d = static_cast<std::uint64_t>(width) - graphemes;
  // Centring puts the odd character on the right. "ab" at width 7 with the fill "xy" has d = 5, so
  // 2 go before and 3 after: "xyabxyx". The fill starts afresh on each side.
  const std::uint64_t before_count = side == H::Lpad ? d : side == H::Rpad ? 0 : d / 2;
  const std::optional<std::uint64_t> before = pad_bytes(fill, before_count);
  const std::optional<std::uint64_t> after = pad_bytes(fill, d - before_count);
  // Both halves are at most result_limit by the time they are added, so the sum cannot overflow.
  if (!before || !after || *before + *after + text.size() > result_limit) return too_large(call.call, width);
  const std::uint64_t bytes = *before + *after + text.size();
  if (!claimed_before_building(call.call, width, bytes)) return one(Value::null());
  std::string out;
  out.reserve(static_cast<std::size_t>(bytes));
  append_pad(out, fill, *before);
  out += text;
  append_pad(out, fill, *after);
  return text_result(std::move(out));
}

// The bytes of the unit n times, or none past the limit; the multiplication is checked.
std::optional<std::uint64_t> repeated_bytes(std::string_view unit, std::int64_t n) {
  // n must not be negative, as the cast would turn it into a huge count; repeat and indent clamp
  // it to 0 or more.
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(unit.size()), static_cast<std::uint64_t>(n), &bytes) ||
      bytes > result_limit)
    return std::nullopt;
  return bytes;
}

// The unit n times, then the tail, in storage reserved once.
std::string repeated(std::string_view unit, std::int64_t n, std::string_view tail) {
  std::string out;
  // This product is not checked, so callers run repeated_bytes first.
  out.reserve(unit.size() * static_cast<std::size_t>(n) + tail.size());
  // An empty unit passes the limit at any n, so without this test the loop could run up to the
  // largest 64-bit count and add nothing.
  if (!unit.empty())
    for (std::int64_t i = 0; i < n; ++i) out += unit;
  out += tail;
  return out;
}

// An absent or negative count gives an empty text, not an error.
std::vector<Value> repeat(const BuiltinCall& call) {
  const std::int64_t n = std::max<std::int64_t>(integer_argument(call.call, 0).value_or(0), 0);
  const std::optional<std::uint64_t> bytes = repeated_bytes(call.topic_text, n);
  if (!bytes) return too_large(call.call, n);
  if (!claimed_before_building(call.call, n, *bytes)) return one(Value::null());
  return text_result(repeated(call.topic_text, n, {}));
}

// The count as a literal number, an integer, a float or a text that reads as
// one, truncated towards zero; anything else counts as 0.
std::int64_t indent_count(const Call& call) {
  if (call.args.empty()) return 0;
  const auto* literal = std::get_if<LiteralArg>(&call.args.front().node);
  if (literal == nullptr) return 0;
  const Value& value = literal->value;
  if (value.tag() == ValueTag::Integer) return std::max<std::int64_t>(value.as_int(), 0);
  if (value.tag() != ValueTag::Float && value.tag() != ValueTag::Text) return 0;
  const std::optional<double> number = value_as_f64(value);
  if (!number) return 0;
  // The fraction goes first and the clamp comes last: 2.9 gives 2 and -3.5 gives 0.
  return std::max<std::int64_t>(saturating_f64_to_i64(std::trunc(*number)), 0);
}

// The units go once in front of the whole topic, not in front of each line: n = 2 with the default
// unit puts four spaces before it.
std::vector<Value> indent(const BuiltinCall& call) {
  const std::int64_t n = indent_count(call.call);
  const std::string unit = text_argument(call.call, 1, "  ");
  const std::optional<std::uint64_t> bytes = repeated_bytes(unit, n);
  if (!bytes) return too_large(call.call, n);
  // The claim includes the topic, because the answer holds both it and the indentation.
  if (!claimed_before_building(call.call, n, *bytes + call.topic_text.size())) return one(Value::null());
  return text_result(repeated(unit, n, call.topic_text));
}

// ---------------------------------------------------------------- the rest

std::vector<Value> stem(const BuiltinCall& call) {
  // A null topic stays null; going on would answer a text instead.
  if (call.topic.is_null()) return one(Value::null());
  const std::string language = text_argument(call.call, 0, "");
  std::expected<std::string, std::string> out = stem_words(call.topic_text, language);
  if (!out) return refused(std::move(out.error()));
  return counted_text(call, std::move(*out));
}

// The room left in the run's output goes in as a bound on the substitution, and the finished text
// is still claimed in counted_text.
std::vector<Value> substitute(const BuiltinCall& call) {
  const std::string pattern = text_argument(call.call, 0, "");
  const std::string replacement = text_argument(call.call, 1, "");
  const std::string modifiers = text_argument(call.call, 2, "");
  std::expected<std::string, SubstituteFailure> out =
      substitute_text(call.topic_text, pattern, replacement, modifiers, run_output_room());
  // A pattern that does not compile leaves the topic, unreported.
  if (!out && out.error() == SubstituteFailure::bad_pattern) return one(call.topic);
  // Each failure other than a bad pattern is reported as the output cap, so a new kind of failure
  // needs its own branch before this line.
  if (!out) return refused(run_output_refusal(call.call.name));
  return counted_text(call, std::move(*out));
}

std::vector<Value> class_kept(const BuiltinCall& call, BuiltinHandler which) {
  return counted_text(call, keep_class(call.topic_text, text_argument(call.call, 0, ""), which));
}

std::vector<Value> token_list(const BuiltinCall& call) {
  // Null is answered before the class is checked, so a null topic with an unknown class records no
  // error.
  if (call.topic.is_null()) return one(Value::null());
  const std::string wanted = text_argument(call.call, 0, "");
  if (!known_token_class(wanted))
    return refused("tokens takes nothing, or a class to keep: tokens(word), tokens(number), tokens(punct)");
  return counted_pieces(call, collect_tokens(call.topic_text, wanted));
}

std::vector<Value> normalised_text(const BuiltinCall& call, bool composed) {
  if (call.topic.is_null()) return one(Value::null());
  return counted_text(call, composed ? nfc_text(call.topic_text) : nfd_text(call.topic_text));
}

// ---------------------------------------------------------------- sentences

// The run frame's splitter when it has one, else the text's sentence
// boundaries; each piece trimmed, blank ones dropped.
std::vector<Value> sentence_values(std::string_view text) {
  std::vector<Value> sentences;
  // Trimming comes before the blank test, so a piece of nothing but white space is dropped. What
  // is kept is copied and does not depend on the pieces outliving the loop.
  const auto keep = [&](std::string_view piece) {
    piece = trim_white_space(piece);
    if (!piece.empty()) sentences.push_back(Value::text(std::string(piece)));
  };
  // A splitter replaces the default boundaries entirely; the two are not combined. Sentences and
  // Sc both come through here, so the count agrees with the list.
  if (const SentenceSplitterHandle splitter = read_sentence_splitter()) {
    for (const std::string& piece : splitter->split(text)) keep(piece);
  } else {
    for (std::string_view piece : collect_sentences(text)) keep(piece);
  }
  return sentences;
}

// ---------------------------------------------------------------- the bindings

constexpr BuiltinBinding text_binding_rows[] = {
    {H::Upper, false, [](const BuiltinCall& c) { return counted_text(c, upper_text(c.topic_text)); }},
    {H::Lower, false, [](const BuiltinCall& c) { return counted_text(c, lower_text(c.topic_text)); }},
    {H::Title, false, [](const BuiltinCall& c) { return counted_text(c, title_text(c.topic_text)); }},
    {H::Trim, false, [](const BuiltinCall& c) { return counted_text(c, std::string(trim_white_space(c.topic_text))); }},
    {H::Ltrim, false,
     [](const BuiltinCall& c) { return counted_text(c, std::string(trim_white_space_start(c.topic_text))); }},
    {H::Rtrim, false,
     [](const BuiltinCall& c) { return counted_text(c, std::string(trim_white_space_end(c.topic_text))); }},
    {H::Alpha, false, [](const BuiltinCall& c) { return class_kept(c, H::Alpha); }},
    {H::Digit, false, [](const BuiltinCall& c) { return class_kept(c, H::Digit); }},
    {H::Alnum, false, [](const BuiltinCall& c) { return class_kept(c, H::Alnum); }},
    {H::Cc, false, [](const BuiltinCall& c) { return count_result(code_point_count(c.topic_text)); }},
    {H::Bc, false, [](const BuiltinCall& c) { return count_result(c.topic_text.size()); }},
    {H::Wc, false, [](const BuiltinCall& c) { return count_result(word_count(c.topic_text)); }},
    {H::Lc, false, [](const BuiltinCall& c) { return count_result(line_count(c.topic_text)); }},
    {H::Gc, false, [](const BuiltinCall& c) { return count_result(grapheme_count(c.topic_text)); }},
    {H::Lines, false, [](const BuiltinCall& c) { return counted_pieces(c, collect_lines(c.topic_text)); }},
    {H::Words, false, [](const BuiltinCall& c) { return counted_pieces(c, collect_words(c.topic_text)); }},
    {H::Split, false,
     [](const BuiltinCall& c) {
       // A call without a separator uses a comma.
       return counted_pieces(c, collect_split_pieces(c.topic_text, text_argument(c.call, 0, ",")));
     }},
    {H::Tokens, false, &token_list},
    {H::Ngrams, false, &ngrams},
    {H::Pad, false, [](const BuiltinCall& c) { return pad(c, H::Pad); }},
    {H::Lpad, false, [](const BuiltinCall& c) { return pad(c, H::Lpad); }},
    {H::Rpad, false, [](const BuiltinCall& c) { return pad(c, H::Rpad); }},
    {H::Repeat, false, &repeat},
    {H::Indent, false, &indent},
    {H::Nfc, false, [](const BuiltinCall& c) { return normalised_text(c, true); }},
    {H::Nfd, false, [](const BuiltinCall& c) { return normalised_text(c, false); }},
    {H::Stem, false, &stem},
    {H::Substitute, false, &substitute},
    {H::Sentences, false, [](const BuiltinCall& c) { return counted_pieces(c, sentence_values(c.topic_text)); }},
    {H::Sc, false, [](const BuiltinCall& c) { return count_result(sentence_values(c.topic_text).size()); }},
};

}  // namespace

std::span<const BuiltinBinding> text_bindings() noexcept { return text_binding_rows; }

// Runs from the same rows that text_bindings exposes, so a handler added to the table is found
// both ways.
BuiltinResult text_builtin(const BuiltinCall& call) { return run_family_body(text_binding_rows, call); }

}  // namespace nilvo
