// The word-form built-ins: vowels counted, stress marked, found, removed and
// rendered in a style, case folded, accents stripped, scripts transliterated,
// spelling modernised, code points cut by range and references read. Stress
// works on the decomposed word, where й is и with its breve and ё is е with its
// diaeresis; vowels alone counts over the composed text.

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-engine/src/translit/translit.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace nilvo {

namespace {

constexpr char32_t acute_mark = 0x0301;
constexpr char32_t grave_mark = 0x0300;
constexpr char32_t diaeresis_mark = 0x0308;
// Holds ё composed, as vowels_of meets it. In a decomposed word ё is found through its е, which is
// in the set too.
constexpr std::string_view default_vowel_set = "\u0430\u0435\u0451\u0438\u043e\u0443\u044b\u044d\u044e\u044f"
                                               "aeiouy";

// Hands the message to record_source_error and answers a single null, so a handler can refuse with
// one return statement.
std::vector<Value> word_refusal(std::string message) {
  record_source_error(std::move(message));
  return one(Value::null());
}

std::vector<Value> word_text(const BuiltinCall& call, std::string text) {
  // The claim is in bytes, not characters, and comes before the text is moved into a value. When
  // it fails the text is dropped and the call is refused under its own name.
  if (!claim_run_output(text.size())) return word_refusal(run_output_refusal(call.call.name));
  return one(Value::text(std::move(text)));
}

std::u32string vowel_set(const Call& call, std::size_t position) {
  return to_code_points(text_argument(call, position, default_vowel_set));
}

std::u32string decomposed(std::string_view text) { return to_code_points(nfd_text(text)); }

// ё and Ё carry the stress of themselves; decomposed they are е or Е with a
// diaeresis after.
bool is_yo_at(std::u32string_view word, std::size_t at) {
  // The bound on at + 1 is tested before the next character is read, so a final е is simply no ё.
  // The index itself must already lie inside the word.
  return (word[at] == U'\u0435' || word[at] == U'\u0415') && at + 1 < word.size() && word[at + 1] == diaeresis_mark;
}

// The 1-based number of the stressed vowel of a decomposed word: a vowel with
// an acute after it, else the first ё, else the only vowel.
std::optional<std::int64_t> stressed_vowel(std::u32string_view word, std::u32string_view vowels) {
  // These are 0-based indexes into the code points, while the answer is the vowel's rank among
  // them. In decomposed замо́к the vowels stand at 1 and 3 and the acute at 4, so the second vowel
  // matches and the answer is 2.
  const std::vector<std::int64_t> at = vowel_positions(word, 0, vowels);
  for (std::size_t k = 0; k < at.size(); ++k) {
    const auto i = static_cast<std::size_t>(at[k]);
    if (i + 1 < word.size() && word[i + 1] == acute_mark) return static_cast<std::int64_t>(k + 1);
  }
  // A pass of its own, so that an acute anywhere in the word outranks a ё before it: трёхэта́жный
  // gives 3 for its а, not 1 for its ё.
  for (std::size_t k = 0; k < at.size(); ++k)
    if (is_yo_at(word, static_cast<std::size_t>(at[k]))) return static_cast<std::int64_t>(k + 1);
  // A word with one unmarked vowel, such as дом, gives 1. With no vowels, or with several and no
  // mark, the stress is unknown.
  if (at.size() == 1) return 1;
  return std::nullopt;
}

// Needs decomposed input, since an accent composed into its letter is not seen here. The breve and
// the diaeresis are kept, so й and ё survive. The grave goes as well, although stressed_vowel
// reads only the acute.
std::u32string without_stress_marks(std::u32string_view word) {
  std::u32string out;
  out.reserve(word.size());
  for (char32_t c : word)
    if (c != acute_mark && c != grave_mark) out.push_back(c);
  return out;
}

std::vector<Value> vowels_of(const BuiltinCall& call) {
  const std::u32string vowels = vowel_set(call.call, 0);
  // A null topic answers null, which stays distinct from the 0 of a text without vowels.
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  // Composing makes ё a single code point, the form in which the default set lists it.
  const std::u32string composed = to_code_points(nfc_text(call.topic_text));
  return one(Value::integer(static_cast<std::int64_t>(vowel_positions(composed, 0, vowels).size())));
}

std::vector<Value> stress_at_of(const BuiltinCall& call) {
  const std::u32string vowels = vowel_set(call.call, 0);
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  // An undecided stress, as in unmarked молоко with its three vowels, becomes null and is not
  // refused.
  const std::optional<std::int64_t> k = stressed_vowel(decomposed(call.topic_text), vowels);
  return one(k ? Value::integer(*k) : Value::null());
}

std::vector<Value> stress_of(const BuiltinCall& call) {
  // Only a literal argument counts as a position; a missing one or another kind of argument ends
  // in the refusal below.
  const Value* written = call.call.args.empty() ? nullptr : literal_of(call.call.args.front());
  const std::optional<double> reading = written ? value_as_f64(*written) : std::nullopt;
  // The fraction is cut toward zero, so 2.9 means 2 and -1.5 means -1. A reading of 0.5 becomes 0
  // and is refused like a missing position.
  const std::int64_t n = reading ? saturating_f64_to_i64(std::trunc(*reading)) : 0;
  if (n == 0)
    return word_refusal(
        "stress takes a vowel position \u2014 stress(3), stress(-1); positions are 1-based, negative from the end");
  // Tested after the position, so a bad position is refused on a null topic too.
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  const std::u32string vowels = vowel_set(call.call, 1);
  const std::u32string word = decomposed(call.topic_text);
  const std::vector<std::int64_t> at = vowel_positions(word, 0, vowels);
  const auto count = static_cast<std::int64_t>(at.size());
  // Compared before any sum, so neither end of the 64-bit range overflows.
  if (n > count || n < -count) return one(Value::null());
  // With 3 vowels, -1 gives 3 + -1 + 1 = 3, the last, and -3 gives 1, the first. The range test
  // above keeps k between 1 and count, which the index below relies on; a word without vowels has
  // already returned null.
  const std::int64_t k = n > 0 ? n : count + n + 1;
  const auto chosen = static_cast<std::size_t>(at[static_cast<std::size_t>(k - 1)]);
  // The result is the word up to and including the vowel, then a new acute if one is needed, then
  // the remainder unchanged. Marks on other vowels therefore stay.
  std::u32string out(word.substr(0, chosen + 1));
  // An acute already on the vowel is not doubled, and ё gets none because it counts as stressed by
  // itself.
  const bool marked = chosen + 1 < word.size() && word[chosen + 1] == acute_mark;
  if (!marked && !is_yo_at(word, chosen)) out.push_back(acute_mark);
  out.append(word.substr(chosen + 1));
  return word_text(call, to_utf8(out));
}

std::vector<Value> unstress_of(const BuiltinCall& call) {
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  // Decomposing comes first because it parts an accented letter such as á into the letter and its
  // mark; only then can the mark be dropped alone.
  return word_text(call, to_utf8(without_stress_marks(decomposed(call.topic_text))));
}

std::vector<Value> accent_of(const BuiltinCall& call) {
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  const std::string style = text_argument(call.call, 0, "acute");
  const std::u32string vowels = vowel_set(call.call, 1);
  const std::u32string word = decomposed(call.topic_text);
  const std::u32string base = without_stress_marks(word);
  // The stress is read from the marked word but applied to the unmarked one. Its rank carries over
  // where an index would not: in за̀мо́к the о is at 4 with the marks and at 3 without them, yet
  // is the second vowel in both.
  const std::optional<std::int64_t> k = stressed_vowel(word, vowels);
  const std::vector<std::int64_t> at = vowel_positions(base, 0, vowels);
  // Without a known stress the word is returned with its marks removed. The comparison with the
  // size also keeps the index below inside the list.
  if (!k || *k > static_cast<std::int64_t>(at.size())) return word_text(call, to_utf8(base));
  const auto chosen = static_cast<std::size_t>(at[static_cast<std::size_t>(*k - 1)]);
  // The mark of a ё goes after its diaeresis, where a written acute would stand.
  const bool yo = is_yo_at(base, chosen);
  std::string out = to_utf8(std::u32string_view(base).substr(0, chosen));
  const std::string vowel = to_utf8(std::u32string_view(base).substr(chosen, 1));
  // The vowel is a single code point, so for ё it is just the е and the remainder opens with the
  // diaeresis. Raising the vowel then still gives a Ё.
  const std::string rest = to_utf8(std::u32string_view(base).substr(chosen + 1));
  // For замо́к the styles give замо́к, замОк, замо'к and замок. In the acute and apostrophe styles
  // a ё is left without a mark.
  if (style == "acute") {
    out += vowel;
    if (!yo) append_utf8(out, acute_mark);
  } else if (style == "upper") {
    out += upper_text(vowel);
  } else if (style == "apostrophe") {
    out += vowel;
    if (!yo) out.push_back('\'');
  } else if (style == "none") {
    out += vowel;
  } else {
    return word_refusal("accent takes a style \u2014 accent(\"acute\"), accent(\"upper\"), accent(\"apostrophe\"), "
                        "accent(\"none\") \u2014 not '" + style + "'");
  }
  out += rest;
  return word_text(call, std::move(out));
}

std::vector<Value> casefold_of(const BuiltinCall& call) {
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  const std::string_view text = call.topic_text;
  std::string out;
  out.reserve(text.size());
  // The loop has no step of its own because next_code_point moves the offset past the character it
  // reads.
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    // The cases are characters that need more than lower-casing to compare equal. Lower-casing
    // leaves ß as it is, so without its case Straße and STRASSE would differ; here both become
    // strasse.
    switch (c) {
      case U'\u00df':
      case U'\u1e9e': out += "ss"; break;
      // Final ς joins σ, so a Greek word matches whether its last letter was typed as the final or
      // the ordinary form.
      case U'\u03c2': append_utf8(out, U'\u03c3'); break;
      case U'\ufb00': out += "ff"; break;
      case U'\ufb01': out += "fi"; break;
      case U'\ufb02': out += "fl"; break;
      case U'\ufb03': out += "ffi"; break;
      case U'\ufb04': out += "ffl"; break;
      case U'\ufb05':
      case U'\ufb06': out += "st"; break;
      case U'\u0130':
        out.push_back('i');
        append_utf8(out, U'\u0307');
        break;
      case U'\u0149':
        append_utf8(out, U'\u02bc');
        out.push_back('n');
        break;
      case U'\u017f': out.push_back('s'); break;
      default:
        // A lower-case mapping may hold several code points, so all of them are appended.
        for (char32_t l : lowercase_mapping(c)) append_utf8(out, l);
    }
  }
  return word_text(call, std::move(out));
}

// ICU owns the instance it returns, so it must not be closed. On failure the null result makes
// append_deaccented fall back to dropping standalone marks only.
const UNormalizer2* decomposer() {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  return U_SUCCESS(status) ? nfd : nullptr;
}

// The mask takes in the nonspacing, spacing and enclosing marks alike.
bool is_combining_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// One character without its combining marks: its decomposition, marks dropped.
void append_deaccented(char32_t c, const UNormalizer2* nfd, std::string& out) {
  UChar units[32];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      nfd == nullptr ? -1 : unorm2_getDecomposition(nfd, static_cast<UChar32>(c), units, 32, &status);
  // A negative length means that the character has no decomposition, the usual case for a plain
  // letter. It is then copied, unless it is itself a mark. A decomposition too long for the buffer
  // sets a failure status and ends here too.
  if (length < 0 || U_FAILURE(status)) {
    if (!is_combining_mark(c)) append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 part = 0;
    // The decomposition is UTF-16. This macro advances i by one or two units and joins surrogate
    // pairs, so the mark test sees whole characters.
    U16_NEXT(units, i, length, part);
    if (!is_combining_mark(static_cast<char32_t>(part))) append_utf8(out, static_cast<char32_t>(part));
  }
}

std::vector<Value> deaccent_of(const BuiltinCall& call) {
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  const std::string fold = text_argument(call.call, 0, "");
  if (!fold.empty() && fold != "ru") return word_refusal("deaccent takes nothing, or ru to fold \u0451 as well: deaccent(ru)");
  const bool fold_yo = fold == "ru";
  const UNormalizer2* nfd = decomposer();
  const std::string_view text = call.topic_text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    // Й and й are kept out of the decomposition, which would take their breve for an accent and
    // leave И and и.
    if (c == U'\u0419' || c == U'\u0439') {
      append_utf8(out, c);
    } else if (c == U'\u0401' || c == U'\u0451') {
      // Ё and ё keep their case when folded, becoming Е and е; without ru they are copied whole.
      append_utf8(out, fold_yo ? (c == U'\u0401' ? U'\u0415' : U'\u0435') : c);
    } else {
      append_deaccented(c, nfd, out);
    }
  }
  return word_text(call, std::move(out));
}

using TextService = std::expected<std::string, std::string> (*)(std::string_view, std::string_view);

// Shared by the built-ins that pass the topic and one word to a service. The service checks the
// word itself, and its error text becomes the refusal; a null topic returns before the service is
// asked.
std::vector<Value> through_service(const BuiltinCall& call, TextService service) {
  if (call.topic.is(ValueTag::Null)) return one(Value::null());
  const std::string word = text_argument(call.call, 0, "");
  std::expected<std::string, std::string> done = service(call.topic_text, word);
  if (!done) return word_refusal(std::move(done.error()));
  return word_text(call, std::move(*done));
}

// ---------------------------------------------------------------- substr

constexpr std::string_view substr_takes =
    "substr takes a range \u2014 substr(1..3), substr(..3), substr(2..), substr(-2..) \u2014 or one position";

std::vector<Value> substr_of(const BuiltinCall& call) {
  // An empty bound stands for an open end of the range and is filled in once the length is known.
  std::optional<std::int64_t> from, to;
  bool read = false;
  if (!call.call.args.empty()) {
    const CommandArg& first = call.call.args.front();
    if (const auto* span = std::get_if<SpanArg>(&first.node)) {
      from = span->from;
      to = span->to;
      read = true;
    } else if (const Value* n = literal_of(first); n != nullptr && n->is(ValueTag::Integer)) {
      // One position is the range from it to itself, so substr(3) gives the third character.
      from = to = n->as_int();
      read = true;
    }
  }
  if (!read) return word_refusal(std::string(substr_takes));
  // An open bound passes this test, since an empty optional does not equal 0.
  if (from == 0 || to == 0)
    return word_refusal("substr(0): positions are 1-based \u2014 1 is the first character, -1 the last");
  const std::string_view text = call.topic_text;
  const auto count = static_cast<std::int64_t>(code_point_count(text));
  // A negative bound is at least -2^63 and count is at most the text's bytes, so the sums stay in range.
  std::int64_t start = from.value_or(1);
  // In a text of 5 characters substr(-2..) starts at -2 + 5 + 1 = 4 and gives the last two.
  if (start < 0) start += count + 1;
  // A negative start from before the text is pulled up to the first character: -9 in 5 characters
  // becomes -3, then 1.
  if (start < 1) start = 1;
  std::int64_t end = to.value_or(count);
  if (end < 0) end += count + 1;
  if (end > count) end = count;
  // A range wholly outside the text is empty text, not a refusal: substr(7..) in 5 characters has
  // start 7 and end 5.
  if (end < start) return word_text(call, "");
  std::size_t begin_byte = 0;
  std::int64_t position = 1;
  // Positions count characters but the cut needs bytes, so both offsets are found by walking the
  // text. For position 2 of абв, at two bytes a letter, the offsets are 2 and 4. The second loop
  // continues from the position where this one stops, and the clamps above keep both walks inside
  // the text.
  for (; position < start; ++position) begin_byte += code_point_length(text, begin_byte);
  std::size_t end_byte = begin_byte;
  for (; position <= end; ++position) end_byte += code_point_length(text, end_byte);
  return word_text(call, std::string(text.substr(begin_byte, end_byte - begin_byte)));
}

// ---------------------------------------------------------------- bibref

// The standard is checked before the topic, so a bad word is refused on any
// topic; a topic that is no text is no reference, silently.
std::vector<Value> bibref_of(const BuiltinCall& call) {
  const std::string word = text_argument(call.call, 0, "");
  if (std::expected<ReferenceStandard, std::string> standard = reference_standard(word); !standard)
    return word_refusal(std::move(standard.error()));
  if (!call.topic.is(ValueTag::Text)) return one(Value::null());
  // There are three outcomes: an error is refused, an empty optional means the text is no
  // reference and gives null, and a reference goes on to become a record.
  std::expected<std::optional<BibReference>, std::string> read = parse_reference(word, call.topic.as_text());
  if (!read) return word_refusal(std::move(read.error()));
  if (!*read) return one(Value::null());
  std::size_t bytes = 0;
  // The keys count toward the claim along with the values, and the claim is made before the record
  // is built.
  for (const auto& [key, value] : (*read)->fields) bytes += key.size() + value.size();
  if (!claim_run_output(bytes)) return word_refusal(run_output_refusal(call.call.name));
  return one(reference_record(**read));
}

using H = BuiltinHandler;

// The two lambdas fix which service through_service calls, so their rows hold a handler that takes
// just the call, like the others.
constexpr BuiltinBinding word_form_binding_rows[] = {
    {H::Vowels, false, &vowels_of},
    {H::Stress, false, &stress_of},
    {H::StressAt, false, &stress_at_of},
    {H::Unstress, false, &unstress_of},
    {H::Accent, false, &accent_of},
    {H::Casefold, false, &casefold_of},
    {H::Deaccent, false, &deaccent_of},
    {H::Translit, false, [](const BuiltinCall& call) { return through_service(call, &transliterate); }},
    {H::Modernize, false, [](const BuiltinCall& call) { return through_service(call, &modernize_spelling); }},
    {H::Substr, false, &substr_of},
    {H::Bibref, false, &bibref_of},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const BuiltinBinding> word_form_bindings() noexcept { return word_form_binding_rows; }

}  // namespace nilvo
