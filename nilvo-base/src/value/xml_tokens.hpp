#pragma once

// The XML tokenizer's common path (character runs, start and end tags), inline for
// a reader that takes every token in one loop: there the kind each path answers is
// known where the reader branches on it, so a token costs one dispatch, not two.
// References, markup declarations, processing instructions and the end go through
// `XmlTokenizer::next_other`.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nilvo {

namespace xml_scan {

constexpr bool name_ender(char c) {
  return is_ascii_blank(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' || c == '&' ||
         c == ';';
}

// Byte tables: names are scanned a byte at a time, and a lookup per byte is
// cheaper than a search of a set of stop bytes.
inline constexpr std::array<bool, 256> name_enders = [] {
  std::array<bool, 256> enders{};
  for (int c = 0; c < 256; ++c) enders[static_cast<std::size_t>(c)] = name_ender(static_cast<char>(c));
  return enders;
}();

// The bytes a line end the tree normalises can start with: CR, and the lead bytes
// of U+0085 and U+2028.
constexpr bool line_end_lead(unsigned char c) { return c == '\r' || c == 0xC2 || c == 0xE2; }

inline bool ends_name(char c) { return name_enders[static_cast<unsigned char>(c)]; }

struct RunEnd {
  std::size_t end;
  bool line_end_leads;
};

// The end of the character run that starts at `from` (not a '<' or '&'): the next
// '<' or '&', or the end; and whether a byte before it may start a line end.
// Sixteen bytes at a time where the target has SSE2, reading no further than the text.
[[gnu::always_inline]] inline RunEnd run_end(std::string_view s, std::size_t from) {
  std::size_t i = from;
  bool leads = false;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2));
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp))));
    const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, c2)), _mm_cmpeq_epi8(v, e2))));
    if (stops != 0) {
      // The lead bytes below the first stop.
      leads |= (lead & ((stops & (0u - stops)) - 1)) != 0;
      return {i + static_cast<std::size_t>(std::countr_zero(stops)), leads};
    }
    leads |= lead != 0;
  }
#endif
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '<' || c == '&') break;
    leads |= line_end_lead(c);
  }
  return {i, leads};
}

// The end of the name from `from`: the first byte that ends one, or the end.
// Every such byte is at most '>' (0x3E), and letters are above it, so sixteen
// bytes at a time only the few lower ones are looked up.
[[gnu::always_inline]] inline std::size_t name_end(std::string_view s, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(0x3E);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    for (auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v))); low != 0;
         low &= low - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(low));
      if (ends_name(s[at])) return at;
    }
  }
#endif
  while (i < s.size() && !ends_name(s[i])) ++i;
  return i;
}

}  // namespace xml_scan

// Each path sets the fields of its own kind only.
[[gnu::always_inline]] inline XmlTokenKind XmlTokenizer::next_kind(XmlToken& token) {
  if (!done_ && i_ < s_.size()) {
    const char c = s_[i_];
    if (c != '<' && c != '&') return text_run(token);
    // The byte after '<' tells the markup apart, so most tags are told at once.
    const char after = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    if (c == '<' && after == '/') return end_tag(token);
    if (c == '<' && after != '!' && after != '?') return start_tag(token);
  }
  return next_other(token);
}

[[gnu::always_inline]] inline XmlTokenKind XmlTokenizer::text_run(XmlToken& token) {
  const xml_scan::RunEnd stop = xml_scan::run_end(s_, i_);
  token.offset = i_;
  token.text = std::string_view(s_.data() + i_, stop.end - i_);
  token.line_end_leads = stop.line_end_leads;
  i_ = stop.end;
  return token.kind = XmlTokenKind::text;
}

[[gnu::always_inline]] inline std::string_view XmlTokenizer::name_at() {
  const std::size_t start = i_;
  i_ = xml_scan::name_end(s_, i_);
  return std::string_view(s_.data() + start, i_ - start);
}

[[gnu::always_inline]] inline void XmlTokenizer::skip_space() {
  while (i_ < s_.size() && is_ascii_blank(s_[i_])) ++i_;
}

// "<name>", the common shape, inline; the rest of any other start tag is read apart.
[[gnu::always_inline]] inline XmlTokenKind XmlTokenizer::start_tag(XmlToken& token) {
  const std::size_t at = i_;
  token.offset = at;
  token.attributes.clear();
  token.empty_element = false;
  ++i_;
  token.text = name_at();
  if (!token.text.empty() && i_ < s_.size() && s_[i_] == '>') {
    ++i_;
    return token.kind = XmlTokenKind::start_tag;
  }
  if (token.text.empty()) return fail(token, at, "a tag without a name");
  return start_tag_rest(token, at);
}

[[gnu::always_inline]] inline XmlTokenKind XmlTokenizer::end_tag(XmlToken& token) {
  const std::size_t at = i_;
  token.offset = at;
  i_ += 2;
  token.text = name_at();
  skip_space();
  if (i_ >= s_.size() || s_[i_] != '>') return fail(token, at, "unclosed end tag");
  ++i_;
  return token.kind = XmlTokenKind::end_tag;
}

}  // namespace nilvo
