// The notation's lexical rules: which keys, paths and segments are well formed in
// each profile.

#include "tulm/src/builder/builder.hpp"

#include "tulm/src/unit/unit.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

// ---- Keys and paths ---------------------------------------------------------

namespace {

// Hands each piece between "/" and "::" outside quotes to `take`, in order;
// quotes stay in the pieces. False, after the pieces, when a quote is left open.
template <typename Take>
bool each_segment(std::string_view text, Take&& take) {
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Only a quote met inside an open run can be half of a doubled one. In "" the first quote
      // opens the run and the second closes it.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '/') {
      // A leading "/" yields an empty first piece: "/a::b" is handed over as "", "a" and "b".
      take(text.substr(start, i - start));
      start = i + 1;
    } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      take(text.substr(start, i - start));
      start = i + 2;
      // Steps over the second colon. Otherwise, in ":::", it would pair with the third while
      // `start` already lies beyond `i`, and the length `i - start` would wrap around.
      ++i;
    }
  }
  if (quoted) return false;
  // The tail is handed over even when empty, so a text ending in "/" gives an empty last piece and
  // an empty text gives one empty piece.
  take(text.substr(start));
  return true;
}

}  // namespace

bool is_valid_segment(std::string_view segment) {
  // At most one of each prefix is taken, in this order: "@.a" passes, while ".@a" is left with
  // "@a" and fails. A prefix with nothing after it fails too.
  if (!segment.empty() && segment.front() == '@') segment.remove_prefix(1);
  if (!segment.empty() && segment.front() == '.') segment.remove_prefix(1);
  if (segment.empty()) return false;
  const char first = segment.front();
  // Three bytes are the least that leaves something between the quotes.
  if (first == '"') return segment.size() >= 3 && segment.back() == '"';
  if (is_ascii_digit(first)) {
    // "0" passes, "07" and "7a" do not.
    if (first == '0') return segment.size() == 1;
    for (char c : segment)
      if (!is_ascii_digit(c)) return false;
    return true;
  }
  if (!is_ascii_letter(first) && first != '_') return false;
  for (char c : segment)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  return true;
}

std::vector<std::string_view> split_path(std::string_view text) { return split_outside_quotes(text, '/'); }

// `key` shrinks step by step: type prefix, then the library marks "?" and "&", then the sigil, and
// what remains is checked as segments. Each step expects the earlier ones to be done, so their
// order matters.
std::optional<LexError> check_key(std::string_view key, LexProfile profile) {
  constexpr auto invalid = LexError::InvalidKey;
  // Blanks only inside quotes, quotes closed, and the first apostrophe outside
  // quotes ends a type prefix.
  std::optional<std::size_t> apostrophe;
  bool quoted = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '"') {
      if (quoted && i + 1 < key.size() && key[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == ' ' || c == '\t') return invalid;
    if (c == '\'' && !apostrophe) apostrophe = i;
  }
  if (quoted) return invalid;
  if (apostrophe) {
    // "!int'/a::n" goes on as "/a::n", while "a'b" is refused. What the prefix says is not
    // examined here, beyond its blanks and quotes.
    if (key.front() != '!' || *apostrophe == 0) return invalid;
    key.remove_prefix(*apostrophe + 1);
    if (key.empty()) return std::nullopt;
  }
  // A list variable of the compiler: ".." and a name, then "+" or ";".
  if (profile == LexProfile::Data && key.size() > 3 && key.starts_with("..") && (key.ends_with('+') || key.ends_with(';'))) {
    // For "..ab+" this takes 2 bytes, "ab". The size test above guarantees at least one, and the
    // case must be settled before the sigil step, which would demand an "@" segment before the
    // "+".
    const std::string_view name = key.substr(2, key.size() - 3);
    const bool word = std::ranges::all_of(name, [](char c) { return is_ascii_alnum(c) || c == '_'; });
    return word ? std::nullopt : std::optional<LexError>(invalid);
  }
  bool began_with_amp = false;
  if (profile != LexProfile::Data) {
    if (!key.empty() && key.back() == '?') key.remove_suffix(1);
    if (!key.empty() && key.front() == '&') {
      key.remove_prefix(1);
      // Remembered because the "&" is now gone from `key`, yet two later rules depend on it.
      began_with_amp = true;
    }
  }
  if (profile == LexProfile::UnitLibrary) {
    if (!key.empty() && key.front() == '~') {
      return is_currency_code(key) ? std::nullopt : std::optional<LexError>(invalid);
    }
    if (began_with_amp) {
      bool non_ascii = false;
      for (char c : key)
        if (static_cast<unsigned char>(c) >= 0x80) non_ascii = true;
      // A name such as "&µm" is accepted at once, since the segment test would refuse its
      // non-ASCII bytes; its ASCII bytes must be letters, so "&µ2" fails. The casts matter where
      // plain char is signed.
      if (non_ascii) {
        for (char c : key)
          if (!is_ascii_letter(c) && static_cast<unsigned char>(c) < 0x80) return invalid;
        return std::nullopt;
      }
    }
  }
  enum class Sigil { none, plus_colon, colon, plus, semicolon };
  Sigil sigil = Sigil::none;
  // "+:" must be tried before ":", or the "+" would stay behind in the last segment. A quoted name
  // ends in a quote, so a sigil found at the end is never part of one.
  if (key.ends_with("+:")) {
    sigil = Sigil::plus_colon;
    key.remove_suffix(2);
  } else if (key.ends_with(':')) {
    sigil = Sigil::colon;
    if (profile == LexProfile::Data && !key.starts_with('/')) return invalid;
    key.remove_suffix(1);
  } else if (key.ends_with('+')) {
    sigil = Sigil::plus;
    key.remove_suffix(1);
  } else if (key.ends_with(';')) {
    sigil = Sigil::semicolon;
    key.remove_suffix(1);
  }
  std::string_view first;
  std::string_view last;
  std::size_t count = 0;
  bool valid = true;
  const bool closed = each_segment(key, [&](std::string_view segment) {
    if (count == 0) first = segment;
    last = segment;
    // Only the first piece may be empty, which allows "/a" and "::a" but refuses "/a//b" and a
    // trailing "/".
    if (segment.empty() ? count != 0 : !is_valid_segment(segment)) valid = false;
    ++count;
  });
  if (!closed || !valid) return invalid;
  // "/a/@b+" passes and "/a/b+" does not; a plain ":" has no such demand.
  if ((sigil == Sigil::plus_colon || sigil == Sigil::plus || sigil == Sigil::semicolon) && !last.starts_with('@'))
    return invalid;
  // "re" with a delimiter is also how a pattern is written, so "re/x" is refused as a key while
  // "&re/x" is accepted.
  if (profile == LexProfile::TypeLibrary && first == "re" && !began_with_amp) return invalid;
  return std::nullopt;
}

}  // namespace nilvo
