/*
 * Turns RDF terms of a query answer into typed values and shortens IRIs to labels. term_value
 * reads the lexical form and the datatype, cuts the datatype to its local name and hands the text
 * to the reader of that group; a reader that answers none lets control fall through to plain text.
 * The functions share no state, and lang_accepts stands apart from the conversion.
 */
#include "nilvo-sparql/src/terms/terms.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace nilvo {

namespace {

// All of these are read into a signed 64-bit integer, so an unsignedLong of 9223372036854775808
// does not fit and stays text.
constexpr std::array<std::string_view, 9> integer_types{
    "int", "long", "short", "byte", "integer", "unsignedInt", "unsignedLong", "positiveInteger", "nonNegativeInteger"};
constexpr std::array<std::string_view, 3> float_types{"float", "double", "decimal"};

// The match is exact and case-sensitive: "Integer" is not "integer" and would stay text.
bool one_of(std::string_view name, auto&& names) {
  for (std::string_view each : names)
    if (each == name) return true;
  return false;
}

// A missing member and one that is no string both give the empty view, so callers need no null
// test. The view must not outlive the object.
std::string_view string_member(const Document& object, std::string_view pointer) {
  const Document* found = document_at_pointer(object, pointer);
  return found != nullptr && found->is(DocumentKind::String) ? found->as_string() : std::string_view();
}

// An optional "+" or "-", then ASCII digits only, within 64 bits.
std::optional<std::int64_t> integer_of(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Only one sign was removed, so "+-5" stops here at its "-"; without this test from_chars would
  // read it as -5 once the "+" is gone.
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes a leading "-" but not a "+".
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Digits with an optional sign, point and exponent, or inf, infinity, nan in
// any case with an optional sign.
std::optional<double> float_of(std::string_view text) {
  std::string_view body = text;
  const bool negative = body.starts_with('-');
  if (body.starts_with('+') || body.starts_with('-')) body.remove_prefix(1);
  if (ascii_fold_equal(body, "inf") || ascii_fold_equal(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii_fold_equal(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Gets the text with its sign, not body, so that "-1.5" stays negative.
  return read_decimal_float(text);
}

}  // namespace

std::string local_name(std::string_view iri) {
  // A "#" at the very end leaves nothing after it, so such an IRI goes on to the slash rule:
  // "x/ns#" gives "ns#", and "x/a/" gives "a".
  if (const std::size_t hash = iri.rfind('#'); hash != std::string_view::npos && hash + 1 < iri.size()) {
    return std::string(iri.substr(hash + 1));
  }
  std::string_view trimmed = iri;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  const std::string_view label = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  return label.empty() ? std::string(iri) : std::string(label);
}

Value term_value(const Document& term) {
  const std::string_view lexical = string_member(term, "/value");
  const std::string datatype = local_name(string_member(term, "/datatype"));
  if (one_of(datatype, integer_types)) {
    if (auto figure = integer_of(lexical)) return Value::integer(*figure);
  } else if (one_of(datatype, float_types)) {
    if (auto figure = float_of(lexical)) return Value::real(*figure);
  } else if (datatype == "boolean") {
    return Value::boolean(lexical == "true");
  } else if (datatype == "date" || datatype == "dateTime") {
    if (auto instant = parse_instant(lexical)) return Value::instant(*instant);
  } else if (datatype == "duration" || datatype == "dayTimeDuration" || datatype == "yearMonthDuration") {
    if (auto duration = parse_iso_duration(lexical)) return Value::duration(*duration);
  }
  return Value::text(std::string(lexical));
}

bool lang_accepts(const Document* tag, std::string_view lang) {
  if (tag == nullptr || !tag->is(DocumentKind::String)) return true;
  const std::string_view text = tag->as_string();
  // The tag "en-GB" passes for the lang "en" by its first part, but the tag "en" does not pass for
  // the lang "en-GB". Without a "-", substr takes the whole tag.
  return ascii_fold_equal(text, lang) || ascii_fold_equal(text.substr(0, text.find('-')), lang);
}

}  // namespace nilvo
