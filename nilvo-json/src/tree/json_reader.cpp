// The strict JSON reader: one pass from text into the records, no document value in
// between. Errors carry the reader's exact message and byte position. The json reading
// runs as one loop over the bytes (`read_json_tight`); json2, which defers arrays, goes by
// recursive steps (`Reader`), whose json reading the tests hold the loop to. The quick
// ways (string bodies copied in runs, numbers converted in place, a cache before the name
// table) decide nothing the byte-by-byte checks would decide otherwise.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-json/src/tree/tree_builder.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nilvo {

namespace {

constexpr int nesting_budget = 128;
constexpr std::uint32_t no_parent = JsonTree::no_parent;
// The items of a deferred json2 array: their holder is made later, if at all.
constexpr std::uint32_t placeholder_parent = JsonTree::no_parent - 1;

struct Slot {
  JsonLabel label;
  std::uint32_t parent = no_parent;  // no_parent for the root
  bool member_value = false;
};

bool has_parent(const Slot& slot) { return slot.parent != no_parent; }
std::uint32_t record_parent(std::uint32_t parent) { return parent == placeholder_parent ? no_parent : parent; }

// What a json2 read hands back: a scalar (a deferred member array's items as a list), or a node.
struct Json2Result {
  bool node = false;
  NodeId id = 0;
  JsonScalar scalar;
};

struct Failure {
  std::string message;
  std::size_t at;  // offending byte; the text's size for the end; `unplaced` for none
};
// A refusal of the whole reading (past its memory budget), which no byte caused.
inline constexpr std::size_t unplaced = SIZE_MAX;
// The tight loop settles its records with the budget once per this many nodes.
inline constexpr std::size_t charge_every = 4096;

// The first byte at or past `p` that ends a run of plain string bytes: a quote, a
// backslash or a control character; `end` when there is none.
[[gnu::always_inline]] inline const char* string_run_end(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                      _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
  }
  return end;
}

// The first byte at or past `p` that is not a blank (space, tab, line feed, carriage
// return); `end` when there is none.
const char* blank_run_end(const char* p, const char* end) noexcept {
  for (int k = 0; k < 4 && p < end; ++k, ++p) {
    const char c = *p;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return p;
  }
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, line_feed), _mm_cmpeq_epi8(v, carriage_return)));
    const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFF;
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return p;
  }
  return end;
}

bool is_digit_byte(char c) noexcept { return static_cast<unsigned char>(c - '0') <= 9; }

// The number eight digits spell, given as their bytes less '0' each, the first in the
// lowest byte.
std::uint64_t eight_digit_value(std::uint64_t v) noexcept {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
          (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
         32;
}

// The digits from `p` on, appended to `mantissa` (which wraps past 19 digits; the caller
// counts them); the first byte past them. Eight bytes are looked at a time.
[[gnu::always_inline]] inline const char* take_digits(const char* p, const char* end, std::uint64_t& mantissa) noexcept {
  static constexpr std::uint64_t scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  std::uint64_t m = mantissa;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      // A zero byte here for each digit; the first nonzero one ends the run (a carry
      // only runs from a byte that is not a digit to the ones after it).
      const std::uint64_t other =
          ((chunk & 0xF0F0F0F0F0F0F0F0ull) | (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
          0x3333333333333333ull;
      if (other == 0) {
        m = m * 100000000 + eight_digit_value(chunk - 0x3030303030303030ull);
        p += 8;
        continue;
      }
      // The digits moved to the top bytes, zeros below them (a borrow only runs upwards,
      // out of the bytes shifted away).
      const int digits = std::countr_zero(other) / 8;
      if (digits != 0) {
        m = m * scale[digits] + eight_digit_value((chunk - 0x3030303030303030ull) << (8 * (8 - digits)));
        p += digits;
      }
      mantissa = m;
      return p;
    }
  }
  for (; p < end && is_digit_byte(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  mantissa = m;
  return p;
}

// A fault met by the scanners below: the message and the offending byte (`end` for the
// end of the text).
struct Fault {
  const char* message = nullptr;
  const char* at = nullptr;
};

// The rest of a number: integers of 19 digits or more, and reals the quick conversion
// leaves open.
[[gnu::noinline]] const char* scan_number_slowly(const char* first, const char* last, bool negative,
                                                 const char* int_start, const char* int_end, bool is_float,
                                                 const char* frac_start, const char* frac_end, std::int64_t exponent,
                                                 JsonScalar& out, Fault& fault) {
  if (!is_float) {
    if (negative) {
      if (int_end - int_start == 1 && *int_start == '0') return out = json_real(-0.0), last;
      std::int64_t n = 0;
      auto r = std::from_chars(first, last, n);
      if (r.ec == std::errc{} && r.ptr == last) return out = json_integer(n), last;
    } else {
      std::uint64_t n = 0;
      auto r = std::from_chars(first, last, n);
      if (r.ec == std::errc{} && r.ptr == last) {
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return out = json_integer(static_cast<std::int64_t>(n)), last;
        return out = json_real(static_cast<double>(n)), last;
      }
    }
  }
  double x = 0.0;
  auto r = std::from_chars(first, last, x);
  if (r.ec == std::errc{} && r.ptr == last) return out = json_real(x), last;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike: the decimal magnitude decides.
    std::int64_t magnitude = exponent;
    const char* lead = int_start;
    while (lead < int_end && *lead == '0') ++lead;
    if (lead < int_end) {
      magnitude += static_cast<std::int64_t>(int_end - lead);
    } else {
      const char* f = frac_start;
      while (f < frac_end && *f == '0') ++f;
      if (f == frac_end) return out = json_real(negative ? -0.0 : 0.0), last;
      magnitude -= static_cast<std::int64_t>(f - frac_start);
    }
    if (magnitude <= 0) return out = json_real(negative ? -0.0 : 0.0), last;
  }
  fault = {"number out of range", first};
  return nullptr;
}

// `first` at a '-' or a digit: the number's scalar and the byte past it; nullptr with
// `fault` set.
[[gnu::always_inline]] inline const char* scan_number(const char* const first, const char* const end,
                                                      JsonScalar& out, Fault& fault) {
  const char* p = first;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end) return fault = {"EOF while parsing a value", end}, nullptr;
  if (!is_digit_byte(*p)) return fault = {"invalid number", p}, nullptr;
  const char* const int_start = p;
  std::uint64_t mantissa = 0;
  if (*p == '0') {
    ++p;
    if (p < end && is_digit_byte(*p)) return fault = {"invalid number", p}, nullptr;
  } else {
    p = take_digits(p, end, mantissa);
  }
  const char* const int_end = p;
  bool is_float = false;
  const char* frac_start = p;
  const char* frac_end = p;
  if (p < end && *p == '.') {
    is_float = true;
    ++p;
    if (p == end) return fault = {"EOF while parsing a value", end}, nullptr;
    if (!is_digit_byte(*p)) return fault = {"invalid number", p}, nullptr;
    frac_start = p;
    p = take_digits(p, end, mantissa);
    frac_end = p;
  }
  std::int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    is_float = true;
    ++p;
    bool exp_negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      exp_negative = *p == '-';
      ++p;
    }
    if (p == end) return fault = {"EOF while parsing a value", end}, nullptr;
    if (!is_digit_byte(*p)) return fault = {"invalid number", p}, nullptr;
    for (; p < end && is_digit_byte(*p); ++p)
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    if (exp_negative) exponent = -exponent;
  }
  const auto int_digits = static_cast<std::size_t>(int_end - int_start);
  const auto frac_digits = static_cast<std::size_t>(frac_end - frac_start);
  if (!is_float && int_digits <= 18) {
    // Fits an int64 either way; "-0" is the real negative zero.
    if (negative && mantissa == 0) return out = json_real(-0.0), p;
    out = json_integer(negative ? -static_cast<std::int64_t>(mantissa) : static_cast<std::int64_t>(mantissa));
    return p;
  }
  if (is_float && exponent < 1000000 && exponent > -1000000) {
    // Leading zeros of "0.00…" carry no digit of the mantissa.
    std::size_t significant = int_digits + frac_digits;
    if (*int_start == '0') {
      const char* f = frac_start;
      while (f < frac_end && *f == '0') ++f;
      significant = static_cast<std::size_t>(frac_end - f);
    }
    if (significant <= 19) {
      if (auto x = json_decimal_to_double(mantissa, exponent - static_cast<std::int64_t>(frac_digits)))
        return out = json_real(negative ? -*x : *x), p;
    }
  }
  return scan_number_slowly(first, p, negative, int_start, int_end, is_float, frac_start, frac_end, exponent, out,
                            fault);
}

#if defined(__SSE2__)
// Lanes at or past 16 - n are kept by the 16 bytes at `keep_last + n`.
constexpr unsigned char keep_last[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                     0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The run of digits at `p`: its length, 16 for 16 or more, and the value of its first 16 at
// most. Reads the 16 bytes before `p` and the 16 from it.
[[gnu::always_inline]] inline int digit_run(const char* p, std::uint64_t& value) noexcept {
  const __m128i zero_digit = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i ahead = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero_digit);
  const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(ahead, nine), ahead)));
  const int n = std::countr_one(digits);
  // The run moved to the last n lanes (the most significant digit first), zeros before it.
  __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), zero_digit);
  d = _mm_and_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep_last + n)));
  // Pairs of digits, then fours, then eights.
  const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                      _mm_srli_epi16(d, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  value = std::uint64_t{high} * 100000000 + low;
  return n;
}
#endif

// The usual numbers, read quickly: an optional minus, digits, and perhaps a point and more
// digits, at most 18 for an integer and 19 in all, no exponent. For these scan_number gives
// the same scalar; for any other number (or one it refuses) this gives nullptr and the
// caller reads it by scan_number. `first` at a '-' or a digit, with 16 readable bytes
// before it and 48 after.
[[gnu::always_inline]] inline const char* scan_number_quick(const char* first, JsonScalar& out) noexcept {
#if defined(__SSE2__)
  static constexpr std::uint64_t powers[] = {1,           10,           100,           1000,          10000,
                                             100000,      1000000,      10000000,      100000000,     1000000000,
                                             10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                             1000000000000000};
  const bool negative = *first == '-';
  const char* p = first + negative;
  std::uint64_t whole = 0;
  int whole_digits = digit_run(p, whole);
  if (whole_digits == 16) {
    std::uint64_t more = 0;
    const int extra = digit_run(p + 16, more);
    // 19 digits or more: scan_number's.
    if (extra > 2) return nullptr;
    whole = whole * powers[extra] + more;
    whole_digits += extra;
  }
  // No digit, or a leading zero: scan_number's.
  if (whole_digits == 0 || (*p == '0' && whole_digits > 1)) return nullptr;
  p += whole_digits;
  if (*p == '.') {
    std::uint64_t fraction = 0;
    const int fraction_digits = digit_run(p + 1, fraction);
    if (fraction_digits == 0 || fraction_digits == 16 || whole_digits + fraction_digits > 19) return nullptr;
    p += 1 + fraction_digits;
    if (*p == 'e' || *p == 'E') return nullptr;
    const std::optional<double> x = json_decimal_to_double(whole * powers[fraction_digits] + fraction, -fraction_digits);
    if (!x) return nullptr;
    out = json_real(negative ? -*x : *x);
    return p;
  }
  if (*p == 'e' || *p == 'E') return nullptr;
  // Fits an int64 either way; "-0" is the real negative zero.
  if (negative && whole == 0) return out = json_real(-0.0), p;
  out = json_integer(negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole));
  return p;
#else
  (void)first;
  (void)out;
  return nullptr;
#endif
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* scan_hex4(const char* p, const char* end, std::uint32_t& value, Fault& fault) noexcept {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k, ++p) {
    if (p == end) return fault = {"EOF while parsing a string", end}, nullptr;
    const int d = hex_digit(*p);
    if (d < 0) return fault = {"unexpected end of hex escape", p}, nullptr;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  value = v;
  return p;
}

// `p` just past a backslash: the escape's UTF-8 bytes written at `out` (at most four,
// never more than the escape's own length), their count in `written`; the byte past the
// escape, or nullptr with `fault` set.
[[gnu::noinline]] const char* decode_escape(const char* p, const char* end, char* out, int& written, Fault& fault) {
  if (p == end) return fault = {"EOF while parsing a string", end}, nullptr;
  written = 1;
  switch (*p++) {
    case '"': *out = '"'; return p;
    case '\\': *out = '\\'; return p;
    case '/': *out = '/'; return p;
    case 'b': *out = '\b'; return p;
    case 'f': *out = '\f'; return p;
    case 'n': *out = '\n'; return p;
    case 'r': *out = '\r'; return p;
    case 't': *out = '\t'; return p;
    case 'u': break;
    default: return fault = {"invalid escape", p - 1}, nullptr;
  }
  std::uint32_t cp = 0;
  if (!(p = scan_hex4(p, end, cp, fault))) return nullptr;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fault = {"invalid unicode code point", p - 1}, nullptr;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') {
      if (p == end) return fault = {"EOF while parsing a string", end}, nullptr;
      return fault = {"lone leading surrogate in hex escape", p}, nullptr;
    }
    std::uint32_t low = 0;
    if (!(p = scan_hex4(p + 2, end, low, fault))) return nullptr;
    if (low < 0xDC00 || low > 0xDFFF) return fault = {"lone leading surrogate in hex escape", p - 1}, nullptr;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  // A scalar value here: the surrogates were paired or refused above.
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    written = 2;
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    written = 3;
  } else {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    written = 4;
  }
  return p;
}

// `p` just past an opening quote: the body copied to `dst` while it is scanned, 16 bytes
// at a time. `dst` must have room for 16 bytes past any place it reaches: a body never
// outgrows the text it came from, so a buffer as large as the text, filled no further than
// the bytes read, always has it. The byte past the closing quote, with `dst` moved past the
// body; nullptr with `fault` set.
[[gnu::always_inline]] inline const char* copy_string(const char* p, const char* end, char*& dst, Fault& fault) {
  char* d = dst;
  for (;;) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    for (;;) {
      if (end - p < 16) goto bytes;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                        _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
      const int mask = _mm_movemask_epi8(stop);
      if (mask != 0) {
        const int k = __builtin_ctz(static_cast<unsigned>(mask));
        p += k;
        d += k;
        goto stopped;
      }
      p += 16;
      d += 16;
    }
  bytes:
#endif
    for (;; ++p) {
      if (p == end) return fault = {"EOF while parsing a string", end}, nullptr;
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20) break;
      *d++ = static_cast<char>(c);
    }
#if defined(__SSE2__)
  stopped:
#endif
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      dst = d;
      return p + 1;
    }
    if (c < 0x20) return fault = {"control character (\\u0000-\\u001F) found while parsing a string", p}, nullptr;
    int written = 0;
    if (!(p = decode_escape(p + 1, end, d, written, fault))) return nullptr;
    d += written;
  }
}

// Enough room for any reading of the text: every value but the first of its holder
// follows a comma, and a holder's first follows its bracket (commas and brackets inside
// strings only make the guess larger).
struct SizeGuess {
  std::size_t commas = 0;
  std::size_t opens = 0;
};

SizeGuess guess_sizes(std::string_view text) noexcept {
  SizeGuess guess;
  const char* p = text.data();
  const char* end = p + text.size();
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i bracket = _mm_set1_epi8('[');
  const __m128i brace = _mm_set1_epi8('{');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // Byte counters, summed before any can pass 255.
    __m128i commas = zero;
    __m128i opens = zero;
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      commas = _mm_sub_epi8(commas, _mm_cmpeq_epi8(v, comma));
      opens = _mm_sub_epi8(opens, _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, brace)));
    }
    const __m128i c = _mm_sad_epu8(commas, zero);
    const __m128i o = _mm_sad_epu8(opens, zero);
    guess.commas += static_cast<std::size_t>(_mm_cvtsi128_si32(c) + _mm_extract_epi16(c, 4));
    guess.opens += static_cast<std::size_t>(_mm_cvtsi128_si32(o) + _mm_extract_epi16(o, 4));
  }
#endif
  for (; p < end; ++p) {
    guess.commas += *p == ',';
    guess.opens += *p == '[' || *p == '{';
  }
  return guess;
}

// Member names by a hash of their bytes, ahead of the name table: most names repeat.
// Sized by the text, up to 4096 slots from 64 KB on: a small document's parse
// would otherwise clear 112 KB of fresh pages for a handful of names.
class KeyCache {
 public:
  explicit KeyCache(std::size_t text_size)
      : bits_(std::clamp(static_cast<int>(std::bit_width(text_size / 32)), 6, 12)),
        slots_(std::size_t{1} << bits_, 0),
        short_(std::size_t{1} << bits_) {}

  [[gnu::noinline]] std::uint32_t intern(NameTable& names, std::string_view key) {
    std::uint32_t& slot = slots_[slot_of(key)];
    if (slot != 0 && names.names[slot - 1] == key) return slot - 1;
    const std::uint32_t id = name_table_intern(names, key);
    if (id != std::numeric_limits<std::uint32_t>::max()) slot = id + 1;
    return id;
  }

  // The same, where 16 bytes from the key's start can be read (up to `readable_end`): a
  // name of at most 16 bytes is then kept in its slot and compared as two words. Inline
  // in the reading loop, which calls it for every member; a new name goes out of line.
  [[gnu::always_inline]] std::uint32_t intern(NameTable& names, std::string_view key, const char* readable_end) {
    const std::size_t n = key.size();
    if (n > 16 || readable_end - key.data() < 16) [[unlikely]]
      return intern(names, key);
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, key.data(), 8);
    std::memcpy(&b, key.data() + 8, 8);
    if (n < 8) {
      a &= (std::uint64_t{1} << (8 * n)) - 1;
      b = 0;
    } else if (n < 16) {
      b &= (std::uint64_t{1} << (8 * (n - 8))) - 1;
    }
    const std::uint64_t h = (a * 0x9E3779B97F4A7C15ull + b * 0xC2B2AE3D27D4EB4Full + n) * 0xFF51AFD7ED558CCDull;
    Short& slot = short_[static_cast<std::size_t>(h >> (64 - bits_))];
    if (slot.id != 0 && slot.a == a && slot.b == b && slot.size == n) [[likely]]
      return slot.id - 1;
    return remember(names, key, slot, a, b);
  }

 private:
  struct Short;

  [[gnu::noinline]] std::uint32_t remember(NameTable& names, std::string_view key, Short& slot, std::uint64_t a,
                                           std::uint64_t b) {
    const std::uint32_t id = name_table_intern(names, key);
    if (id != std::numeric_limits<std::uint32_t>::max())
      slot = Short{a, b, static_cast<std::uint32_t>(key.size()), id + 1};
    return id;
  }

  std::size_t slot_of(std::string_view key) const noexcept {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (key.size() >= 8) {
      std::memcpy(&head, key.data(), 8);
      std::memcpy(&tail, key.data() + key.size() - 8, 8);
    } else {
      for (char c : key) head = head << 8 | static_cast<unsigned char>(c);
    }
    const std::uint64_t h = head * 0x9E3779B97F4A7C15ull + tail * 0xC2B2AE3D27D4EB4Full + key.size();
    return static_cast<std::size_t>((h * 0xFF51AFD7ED558CCDull) >> (64 - bits_));
  }

  struct Short {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t size = 0;
    std::uint32_t id = 0;  // the name's id + 1; 0 for an empty slot
  };

  int bits_;
  std::vector<std::uint32_t> slots_;
  std::vector<Short> short_;
};

class Reader {
 public:
  // `held` (whose text holds `text`) gets back the bytes behind each container opened.
  Reader(std::string_view text, JsonTreeBuilder& builder, KeyCache& keys, HeldText& held)
      : text_(text), builder_(builder), keys_(keys), held_(held) {}

  std::optional<Failure> failure;

  void skip_blank() {
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
    pos_ = static_cast<std::size_t>(blank_run_end(text_.data() + pos_, text_.data() + text_.size()) - text_.data());
  }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t pos() const { return pos_; }

  // Out of the way of the reading paths: each failure is met once.
  [[gnu::cold]] [[gnu::noinline]] bool fail(const char* message, std::size_t at) {
    if (!failure) failure = Failure{message, at};
    return false;
  }

  bool read_json_value(const Slot& slot) {
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size());
    char c = text_[pos_];
    if (c == '{' || c == '[') {
      bool object = c == '{';
      held_.passed(text_.data() + pos_);
      if (!enter() || !room()) return false;
      NodeId id = builder_.add(slot.label, object ? JsonNodeKind::object : JsonNodeKind::array, {}, slot.parent);
      const JsonTreeBuilder::Mark mark = builder_.mark();
      ++pos_;
      bool ok = object ? read_members_json(id) : read_items_json(id);
      --depth_;
      if (!ok) return false;
      builder_.close_children(id, mark, false);
      if (has_parent(slot)) builder_.push_child(id);
      return true;
    }
    JsonNodeKind kind;
    JsonScalar scalar;
    if (!read_scalar(kind, scalar) || !room()) return false;
    NodeId id = builder_.add(slot.label, kind, scalar, slot.parent);
    if (has_parent(slot)) builder_.push_child(id);
    return true;
  }

  std::optional<Json2Result> read_json2_value(const Slot& slot) {
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size()), std::nullopt;
    char c = text_[pos_];
    if (c == '{' || c == '[') held_.passed(text_.data() + pos_);
    if (c == '{') {
      if (!enter() || !room()) return std::nullopt;
      NodeId id = builder_.add(slot.label, JsonNodeKind::object, {}, record_parent(slot.parent));
      const JsonTreeBuilder::Mark mark = builder_.mark();
      ++pos_;
      bool ok = read_members_json2(id);
      --depth_;
      if (!ok) return std::nullopt;
      builder_.close_children(id, mark, false);
      builder_.close_pairs(id, mark);
      if (has_parent(slot)) builder_.push_child(id);
      return Json2Result{true, id, {}};
    }
    if (c == '[') {
      if (!enter()) return std::nullopt;
      ++pos_;
      auto result = read_items_json2(slot);
      --depth_;
      return result;
    }
    JsonNodeKind kind;
    JsonScalar scalar;
    if (!read_scalar(kind, scalar)) return std::nullopt;
    if (has_parent(slot)) return Json2Result{false, 0, scalar};
    if (!room()) return std::nullopt;
    return Json2Result{true, builder_.add(slot.label, kind, scalar, no_parent), {}};
  }

  // A json2 scalar read on its own: it becomes a pair of the node that closes next.
  bool push_pair(std::uint32_t key, JsonScalar scalar) {
    if (!pair_room()) return false;
    builder_.push_pair(key, scalar);
    return true;
  }

 private:
  bool enter() {
    if (depth_ + 1 >= nesting_budget) return fail("recursion limit exceeded", pos_);
    ++depth_;
    return true;
  }

  bool room() {
    if (!builder_.full()) [[likely]]
      return true;
    return fail_full();
  }

  bool pair_room() {
    if (!builder_.pairs_full()) [[likely]]
      return true;
    return fail_full();
  }

  [[gnu::cold]] [[gnu::noinline]] bool fail_full() { return fail("too many values", pos_); }

  // After an item: true to go on, false at the closing bracket; failure set on error.
  enum class After { more, done, error };
  After after_entry(char close, const char* eof_message, const char* expected_message) {
    skip_blank();
    if (at_end()) return fail(eof_message, text_.size()), After::error;
    char c = text_[pos_];
    if (c == close) {
      ++pos_;
      return After::done;
    }
    if (c != ',') return fail(expected_message, pos_), After::error;
    ++pos_;
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size()), After::error;
    if (text_[pos_] == close) return fail("trailing comma", pos_), After::error;
    return After::more;
  }

  // Opening position just past the bracket: true for an empty container (closed), false
  // otherwise; failure set at the end of text.
  std::optional<bool> empty_container(char close, const char* eof_message) {
    skip_blank();
    if (at_end()) return fail(eof_message, text_.size()), std::nullopt;
    if (text_[pos_] == close) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<std::uint32_t> read_key() {
    if (at_end()) return fail("EOF while parsing an object", text_.size()), std::nullopt;
    if (text_[pos_] != '"') return fail("key must be a string", pos_), std::nullopt;
    ++pos_;
    // A key without escapes is looked up where it stands.
    const char* data = text_.data();
    const char* body = data + pos_;
    const char* stop = string_run_end(body, data + text_.size());
    std::string_view key;
    if (stop != data + text_.size() && *stop == '"') {
      key = std::string_view(body, static_cast<std::size_t>(stop - body));
      pos_ = static_cast<std::size_t>(stop - data) + 1;
    } else {
      key_buffer_.clear();
      if (!read_string_body(key_buffer_)) return std::nullopt;
      key = key_buffer_;
    }
    skip_blank();
    if (at_end()) return fail("EOF while parsing an object", text_.size()), std::nullopt;
    if (text_[pos_] != ':') return fail("expected `:`", pos_), std::nullopt;
    ++pos_;
    return keys_.intern(builder_.names(), key);
  }

  bool read_members_json(NodeId id) {
    auto empty = empty_container('}', "EOF while parsing an object");
    if (!empty) return false;
    if (*empty) return true;
    const auto parent = static_cast<std::uint32_t>(id);
    for (;;) {
      auto key = read_key();
      if (!key) return false;
      if (!read_json_value(Slot{{JsonLabelKind::member, *key}, parent, true})) return false;
      After a = after_entry('}', "EOF while parsing an object", "expected `,` or `}`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  bool read_items_json(NodeId id) {
    auto empty = empty_container(']', "EOF while parsing a list");
    if (!empty) return false;
    if (*empty) return true;
    const auto parent = static_cast<std::uint32_t>(id);
    for (std::uint32_t i = 0;; ++i) {
      if (!read_json_value(Slot{{JsonLabelKind::index, i}, parent, false})) return false;
      After a = after_entry(']', "EOF while parsing a list", "expected `,` or `]`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  bool read_members_json2(NodeId id) {
    auto empty = empty_container('}', "EOF while parsing an object");
    if (!empty) return false;
    if (*empty) return true;
    const auto parent = static_cast<std::uint32_t>(id);
    for (;;) {
      auto key = read_key();
      if (!key) return false;
      auto got = read_json2_value(Slot{{JsonLabelKind::member, *key}, parent, true});
      if (!got) return false;
      if (!got->node && !push_pair(*key, got->scalar)) return false;
      After a = after_entry('}', "EOF while parsing an object", "expected `,` or `}`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  // A member's array is deferred: it stays a list pair of its object until an item is a
  // container, and only then becomes a node, after that item.
  std::optional<Json2Result> read_items_json2(const Slot& slot) {
    const bool deferred = has_parent(slot) && slot.member_value;
    std::optional<NodeId> node;
    if (!deferred) {
      if (!room()) return std::nullopt;
      node = builder_.add(slot.label, JsonNodeKind::array, {}, record_parent(slot.parent));
    }
    const JsonTreeBuilder::Mark mark = builder_.mark();
    auto empty = empty_container(']', "EOF while parsing a list");
    if (!empty) return std::nullopt;
    if (!*empty) {
      for (std::uint32_t i = 0;; ++i) {
        const std::uint32_t holder = node ? static_cast<std::uint32_t>(*node) : placeholder_parent;
        auto got = read_json2_value(Slot{{JsonLabelKind::index, i}, holder, false});
        if (!got) return std::nullopt;
        if (!got->node) {
          if (!push_pair(i, got->scalar)) return std::nullopt;
        } else if (!node) {
          if (!room()) return std::nullopt;
          node = builder_.add(slot.label, JsonNodeKind::array, {}, record_parent(slot.parent));
        }
        After a = after_entry(']', "EOF while parsing a list", "expected `,` or `]`");
        if (a == After::error) return std::nullopt;
        if (a == After::done) break;
      }
    }
    if (!node) return Json2Result{false, 0, builder_.take_list(mark)};
    if (!has_parent(slot) && !builder_.has_children_since(mark)) {
      // The root array of scalars holds its items as its value.
      builder_.set_list_value(*node, builder_.take_list(mark));
      return Json2Result{true, *node, {}};
    }
    builder_.close_pairs(*node, mark);
    builder_.close_children(*node, mark, deferred);
    if (has_parent(slot)) builder_.push_child(*node);
    return Json2Result{true, *node, {}};
  }

  bool read_scalar(JsonNodeKind& kind, JsonScalar& scalar) {
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      std::string& texts = builder_.texts();
      const std::size_t start = texts.size();
      if (!read_string_body(texts)) return false;
      kind = JsonNodeKind::string;
      scalar = builder_.text_since(start);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      kind = JsonNodeKind::number;
      auto number = read_number();
      if (!number) return false;
      scalar = *number;
      return true;
    }
    if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (char expected : word) {
        if (at_end()) return fail("EOF while parsing a value", text_.size());
        if (text_[pos_] != expected) return fail("expected ident", pos_);
        ++pos_;
      }
      if (c == 'n') {
        kind = JsonNodeKind::null;
        scalar = JsonScalar{};
        return true;
      }
      kind = JsonNodeKind::boolean;
      scalar = json_boolean(c == 't');
      return true;
    }
    return fail("expected value", pos_);
  }

  bool fail_at(const Fault& fault) { return fail(fault.message, static_cast<std::size_t>(fault.at - text_.data())); }

  std::optional<JsonScalar> read_number() {
    const char* const data = text_.data();
    JsonScalar scalar;
    Fault fault;
    const char* past = scan_number(data + pos_, data + text_.size(), scalar, fault);
    if (past == nullptr) return fail_at(fault), std::nullopt;
    pos_ = static_cast<std::size_t>(past - data);
    return scalar;
  }

  // Just past the opening quote; ends past the closing one. Plain runs are copied whole.
  bool read_string_body(std::string& out) {
    const char* data = text_.data();
    const char* end = data + text_.size();
    for (;;) {
      const char* run = data + pos_;
      const char* stop = string_run_end(run, end);
      out.append(run, static_cast<std::size_t>(stop - run));
      pos_ = static_cast<std::size_t>(stop - data);
      if (at_end()) return fail("EOF while parsing a string", text_.size());
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", pos_);
      char bytes[4];
      int written = 0;
      Fault fault;
      const char* past = decode_escape(data + pos_ + 1, end, bytes, written, fault);
      if (past == nullptr) return fail_at(fault);
      out.append(bytes, static_cast<std::size_t>(written));
      pos_ = static_cast<std::size_t>(past - data);
    }
  }

  std::string_view text_;
  JsonTreeBuilder& builder_;
  KeyCache& keys_;
  HeldText& held_;
  std::string key_buffer_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// Inline for no blank and for the one space after a comma or colon; longer runs go out of line.
[[gnu::always_inline]] inline const char* skip_blanks(const char* p, const char* end) noexcept {
  if (p < end && static_cast<unsigned char>(*p) > ' ') [[likely]]
    return p;
  if (end - p >= 2 && *p == ' ' && static_cast<unsigned char>(p[1]) > ' ') return p + 1;
  return blank_run_end(p, end);
}

// Where the tight loop writes text bytes: a buffer as large as the whole text, of which
// `used` bytes are texts; past them, escaped member names are decoded for a moment.
struct TextSink {
  char* base = nullptr;
  std::size_t used = 0;
};

// The json reading of one value and the blanks after it, in one loop over the bytes: the
// open containers on a stack of the loop's own, the records written in place. It makes
// the same checks in the same order as the Reader's json reading, so every answer,
// message and position is the same. The root takes `root_label` and joins the children
// of `root_parent` unless that is no_parent.
std::optional<Failure> read_json_tight(std::string_view text, JsonTreeBuilder& builder, KeyCache& keys,
                                       TextSink& sink, JsonLabel root_label, std::uint32_t root_parent,
                                       HeldText& held, MemoryCharge& charge) {
  JsonTree& tree = builder.records();
  JsonArray<std::uint32_t>& stack = builder.child_stack();
  const char* const data = text.data();
  const char* const end = data + text.size();
  const char* p = data;
  const bool root_joins = root_parent != no_parent;

  // The records by raw pointers; `limit` is where they must grow (or the ids run out).
  std::size_t nodes = tree.tags.size();
  std::size_t child_count = tree.child_ids.size();
  std::size_t top = stack.size();
  // A bit marks each container (the builder zeroes the words).
  std::uint64_t* bits = nullptr;
  std::uint64_t* payloads = nullptr;
  std::uint8_t* tags = nullptr;
  std::uint32_t* labels = nullptr;
  std::uint16_t* short_labels = nullptr;  // json's; json2 writes `labels`
  std::uint32_t* child_ids = nullptr;
  std::uint32_t* stacked = nullptr;
  std::size_t limit = 0;
  // The pages of the records every node writes (its payload, its tag and its child id) are
  // made a stretch ahead, in one call each, not a fault a page: `limit` stops at `ready`,
  // short of the capacities' `room`. A member's label is left to fault in, as few documents
  // label every node. Records of 4 MiB and more fault in huge pages (advise_large_block),
  // where the calls would only add up.
  std::size_t room = 0;
  std::size_t ready = 0;
  const auto make_ready = [&] {
    constexpr std::size_t stretch = std::size_t{8} << 10;  // nodes: 64 KiB of payloads
    constexpr std::size_t huge = (std::size_t{4} << 20) / sizeof(std::uint64_t);
    const std::size_t upto = room >= huge ? room : std::min(room, std::max(nodes, ready) + stretch);
    if (upto > ready && room < huge) {
      populate_block(payloads + ready, (upto - ready) * sizeof(*payloads));
      populate_block(tags + ready, (upto - ready) * sizeof(*tags));
      populate_block(child_ids + ready, (upto - ready) * sizeof(*child_ids));
    }
    ready = std::max(ready, upto);
    limit = std::min(ready, nodes + charge_every);
  };
  const auto attach = [&] {
    bits = tree.container_bits.data();
    payloads = tree.payloads.data();
    tags = tree.tags.data();
    labels = tree.labels.data();
    short_labels = tree.wide_labels ? nullptr : tree.short_labels.data();
    child_ids = tree.child_ids.data();
    stacked = stack.data();
    room = std::min({tree.container_bits.capacity() * 64, tree.payloads.capacity(), tree.tags.capacity(),
                     builder.label_room(), tree.child_ids.capacity(), stack.capacity(),
                     JsonTreeBuilder::max_nodes});
    ready = nodes;
    make_ready();
  };
  // What the records hold so far, settled with the reading's budget once every
  // `charge_every` nodes: a dense text (an array of small numbers) holds many
  // times its bytes, more than the price asked before it was read.
  const auto over_budget = [&] {
    const std::size_t label_bytes = short_labels == nullptr ? sizeof(std::uint32_t) : sizeof(std::uint16_t);
    charge.settle(nodes * (sizeof(std::uint64_t) + sizeof(std::uint8_t) + label_bytes) + nodes / 8 +
                  (child_count + top) * sizeof(std::uint32_t) + sink.used + tree.names.names.size() * 40);
    return memory_budget_passed();
  };
  // Past the first reservation, which is a guess from the text's size.
  const auto grow = [&]() -> std::optional<std::uint64_t> {
    if (const auto bound = over_budget()) return bound;
    if (nodes < ready) {
      limit = std::min(ready, nodes + charge_every);
      return std::nullopt;
    }
    if (ready < room) {
      make_ready();
      return std::nullopt;
    }
    const std::size_t want = std::max<std::size_t>(2 * nodes, 64);
    builder.reserve_container_bits(want);
    tree.payloads.reserve(want);
    tree.tags.reserve(want);
    builder.reserve_labels(want);
    tree.child_ids.reserve(want);
    stack.reserve(want);
    attach();
    return std::nullopt;
  };
  stack.reserve(tree.tags.capacity());
  attach();

  struct Frame {
    NodeId id;
    std::size_t mark;  // the child stack's height when it opened
    bool object;
    char close;
  };
  Frame frames[nesting_budget];
  int depth = 0;
  Fault fault;
  std::optional<std::uint64_t> refused;  // the budget's bound, once the records pass it
  JsonLabelKind label_kind = root_label.kind;
  std::uint32_t label = root_label.payload;
  std::uint32_t parent = root_parent;

value:
  p = skip_blanks(p, end);
  if (p == end) {
    fault = {"EOF while parsing a value", end};
    goto failed;
  }
value_here:  // `p` at a byte of the text that is not a blank
  {
    const char c = *p;
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      held.passed(p);
      if (depth + 1 >= nesting_budget) {
        fault = {"recursion limit exceeded", p};
        goto failed;
      }
      if (nodes >= limit) [[unlikely]] {
        if (nodes >= JsonTreeBuilder::max_nodes) {
          fault = {"too many values", p};
          goto failed;
        }
        if ((refused = grow())) goto failed;
      }
      const NodeId id = nodes++;
      bits[id / 64] |= std::uint64_t{1} << (id % 64);
      // Open, a container holds its parent as one whose children follow it does.
      payloads[id] = json_run(parent, 0);
      tags[id] = json_tag_following(
          json_tag_byte(object ? JsonNodeKind::object : JsonNodeKind::array, JsonScalarTag::null, label_kind));
      if (label_kind == JsonLabelKind::member) {
        if (short_labels == nullptr) {
          labels[id] = label;
        } else {
          short_labels[id] = builder.member_word(id, label);
        }
      }
      frames[depth++] = Frame{id, top, object, object ? '}' : ']'};
      parent = static_cast<std::uint32_t>(id);
      p = skip_blanks(p + 1, end);
      if (p == end) {
        fault = {object ? "EOF while parsing an object" : "EOF while parsing a list", end};
        goto failed;
      }
      if (*p == (object ? '}' : ']')) {
        ++p;
        goto close;
      }
      if (object) goto key;
      label_kind = JsonLabelKind::index;
      goto value_here;
    }
    JsonNodeKind kind;
    JsonScalar scalar;
    if (c == '"') {
      char* d = sink.base + sink.used;
      const char* past = copy_string(p + 1, end, d, fault);
      if (past == nullptr) goto failed;
      p = past;
      const std::size_t start = sink.used;
      sink.used = static_cast<std::size_t>(d - sink.base);
      kind = JsonNodeKind::string;
      scalar = builder.text_at(start, sink.used - start);
    } else if (c == '-' || is_digit_byte(c)) {
      const char* past = p - data >= 16 && end - p >= 48 ? scan_number_quick(p, scalar) : nullptr;
      p = past != nullptr ? past : scan_number(p, end, scalar, fault);
      if (p == nullptr) goto failed;
      kind = JsonNodeKind::number;
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      // The last four bytes of the word compared at once.
      std::uint32_t tail = 0;
      std::uint32_t want = 0;
      const std::size_t skip = word.size() - 4;
      if (static_cast<std::size_t>(end - p) >= word.size()) {
        std::memcpy(&tail, p + skip, 4);
        std::memcpy(&want, word.data() + skip, 4);
      }
      if (static_cast<std::size_t>(end - p) >= word.size() && tail == want) {
        p += word.size();
      } else {
        for (char expected : word) {
          if (p == end) {
            fault = {"EOF while parsing a value", end};
            goto failed;
          }
          if (*p != expected) {
            fault = {"expected ident", p};
            goto failed;
          }
          ++p;
        }
      }
      kind = c == 'n' ? JsonNodeKind::null : JsonNodeKind::boolean;
      scalar = c == 'n' ? JsonScalar{} : json_boolean(c == 't');
    } else {
      fault = {"expected value", p};
      goto failed;
    }
    if (nodes >= limit) [[unlikely]] {
      if (nodes >= JsonTreeBuilder::max_nodes) {
        fault = {"too many values", p};
        goto failed;
      }
      if ((refused = grow())) goto failed;
    }
    const NodeId id = nodes++;
    payloads[id] = scalar.payload;
    tags[id] = json_tag_byte(kind, scalar.tag, label_kind);
    if (label_kind == JsonLabelKind::member) {
      if (short_labels == nullptr) {
        labels[id] = label;
      } else {
        short_labels[id] = builder.member_word(id, label);
      }
    }
    if (depth > 0 || root_joins) stacked[top++] = static_cast<std::uint32_t>(id);
    goto after;
  }

close: {
  // The children stacked since the container opened become its run.
  const Frame& frame = frames[--depth];
  const std::size_t count = top - frame.mark;
  const auto up = static_cast<std::uint32_t>(payloads[frame.id]);
  // Ids rise in pre-order: the children follow the container one by one exactly
  // when the last is `count` past it, and then keep no run.
  if (count == 0 || stacked[top - 1] - frame.id == count) {
    payloads[frame.id] = json_run(up, count);
  } else if (json_children_stride(stacked + frame.mark, count, frame.id, tags, payloads)) {
    payloads[frame.id] = json_run(up, count);
    tags[frame.id] = json_tag_striding(tags[frame.id]);
  } else {
    // The run and the parent's word before it; past the ids' room (a chain of
    // single containers takes more words than nodes) the run grows.
    if (child_count + count + 1 > tree.child_ids.capacity()) [[unlikely]] {
      if (child_count + count + 1 > JsonTreeBuilder::max_nodes) {
        fault = {"too many values", p};
        goto failed;
      }
      tree.child_ids.resize(child_count);
      tree.child_ids.reserve(std::max(2 * tree.child_ids.capacity(), child_count + count + 1));
      child_ids = tree.child_ids.data();
    }
    child_ids[child_count++] = up;
    if (count <= 4) {
      for (std::size_t i = 0; i < count; ++i) child_ids[child_count + i] = stacked[frame.mark + i];
    } else {
      std::memcpy(child_ids + child_count, stacked + frame.mark, count * sizeof(std::uint32_t));
    }
    payloads[frame.id] = json_run(child_count, count);
    tags[frame.id] = json_tag_keeping_run(tags[frame.id]);
    child_count += count;
  }
  top = frame.mark;
  if (depth > 0 || root_joins) stacked[top++] = static_cast<std::uint32_t>(frame.id);
}

after:
  if (depth == 0) goto done;
  {
    const Frame& frame = frames[depth - 1];
    const char close_byte = frame.close;
    p = skip_blanks(p, end);
    if (p == end) {
      fault = {frame.object ? "EOF while parsing an object" : "EOF while parsing a list", end};
      goto failed;
    }
    if (*p == close_byte) {
      ++p;
      goto close;
    }
    if (*p != ',') {
      fault = {frame.object ? "expected `,` or `}`" : "expected `,` or `]`", p};
      goto failed;
    }
    p = skip_blanks(p + 1, end);
    if (p == end) {
      fault = {"EOF while parsing a value", end};
      goto failed;
    }
    if (*p == close_byte) {
      fault = {"trailing comma", p};
      goto failed;
    }
    parent = static_cast<std::uint32_t>(frame.id);
    if (frame.object) goto key;
    label_kind = JsonLabelKind::index;
    goto value_here;
  }

key:
  if (*p != '"') {
    fault = {"key must be a string", p};
    goto failed;
  }
  ++p;
  {
    // A name without escapes is looked up where it stands (and the text's bytes past it
    // can be read).
    std::string_view name;
    const char* readable_end = end;
    const char* stop = string_run_end(p, end);
    if (stop != end && *stop == '"') {
      name = std::string_view(p, static_cast<std::size_t>(stop - p));
      p = stop + 1;
    } else {
      char* const first = sink.base + sink.used;
      char* d = first;
      const char* past = copy_string(p, end, d, fault);
      if (past == nullptr) goto failed;
      p = past;
      name = std::string_view(first, static_cast<std::size_t>(d - first));
      readable_end = first;
    }
    p = skip_blanks(p, end);
    if (p == end) {
      fault = {"EOF while parsing an object", end};
      goto failed;
    }
    if (*p != ':') {
      fault = {"expected `:`", p};
      goto failed;
    }
    ++p;
    label_kind = JsonLabelKind::member;
    label = keys.intern(tree.names, name, readable_end);
    goto value;
  }

done:
  p = skip_blanks(p, end);
  if (p != end) fault = {"trailing characters", p};

failed:
  tree.container_bits.resize((nodes + 63) / 64);
  tree.payloads.resize(nodes);
  tree.tags.resize(nodes);
  tree.child_ids.resize(child_count);
  stack.resize(depth == 0 ? top : 0);
  if (refused) return Failure{document_memory_message(*refused), unplaced};
  if (fault.message == nullptr) return std::nullopt;
  return Failure{fault.message, static_cast<std::size_t>(fault.at - data)};
}

// Bytes `held` gave back were counted as they went.
JsonError make_error(std::string_view text, const Failure& f, const HeldText* held = nullptr) {
  if (f.at == unplaced) return JsonError{f.message, 0, 0};
  std::size_t at = f.at < text.size() ? f.at : text.size();
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  std::size_t from = 0;
  if (held != nullptr && held->kept() > text.data() && held->kept() <= text.data() + at) {
    from = static_cast<std::size_t>(held->kept() - text.data());
    line += held->given_back_line_feeds();
    if (const char* start = held->given_back_line_start(); start != nullptr && start > text.data())
      line_start = static_cast<std::size_t>(start - text.data());
  }
  for (std::size_t i = from; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::uint64_t column = f.at < text.size() ? at - line_start + 1 : at - line_start;
  return JsonError{f.message, line, column};
}

// Reads one value into `slot` and checks that only blanks follow.
bool read_one(Reader& reader, bool json2, const Slot& slot, std::uint32_t line_index) {
  if (json2) {
    auto got = reader.read_json2_value(slot);
    if (!got) return false;
    if (!got->node && !reader.push_pair(line_index, got->scalar)) return false;
  } else if (!reader.read_json_value(slot)) {
    return false;
  }
  reader.skip_blank();
  if (!reader.at_end()) return reader.fail("trailing characters", reader.pos());
  return true;
}

// Room for every text of the document and 16 bytes more: the tight loop's copies store
// whole runs of 16 (see copy_string).
std::size_t text_room(std::string_view text) noexcept { return text.size() + 16; }

// JSON lines are separated by line ends, each of which may start a value.
JsonTreeBuilder builder_for(std::string_view text, bool json2, bool lines) {
  // The tight loop grows the records itself when they fill: a node per 12 bytes is the
  // usual density (a short number and its comma; names and texts take more).
  if (!json2) return JsonTreeBuilder(false, text.size() / 12 + 16, 0, text_room(text));
  const SizeGuess guess = guess_sizes(text);
  const std::size_t line_ends = lines ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1 : 0;
  const std::size_t values = 1 + guess.commas + guess.opens + line_ends;
  return JsonTreeBuilder(json2, json2 ? 1 + guess.opens : values, json2 ? values : 0, text_room(text));
}

}  // namespace

std::string JsonError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<JsonTree, JsonError> parse_json_tree_text(std::string_view text, bool json2, HeldText* held) {
  if (json2) return parse_json_tree_text_by_steps(text, true, held);
  // Charged to the reading open on this thread, or to one of its own.
  const MemoryBudget reading(document_memory_bound());
  MemoryCharge charge;
  JsonTreeBuilder builder = builder_for(text, false, false);
  KeyCache keys(text.size());
  std::optional<Failure> failure;
  HeldText unheld;
  if (held != nullptr) held->count_lines();  // for the message's line and column
  builder.texts().resize_and_overwrite(text_room(text), [&](char* base, std::size_t) {
    TextSink sink{base, 0};
    failure = read_json_tight(text, builder, keys, sink, JsonLabel{JsonLabelKind::none, 0}, no_parent,
                              held != nullptr ? *held : unheld, charge);
    return sink.used;
  });
  if (failure) return std::unexpected(make_error(text, *failure, held));
  return std::move(builder).finish();
}

std::expected<JsonTree, JsonError> parse_json_tree_text_by_steps(std::string_view text, bool json2, HeldText* held) {
  JsonTreeBuilder builder = builder_for(text, json2, false);
  KeyCache keys(text.size());
  HeldText unheld;
  if (held != nullptr) held->count_lines();  // for the message's line and column
  Reader reader(text, builder, keys, held != nullptr ? *held : unheld);
  Slot root{{JsonLabelKind::none, 0}, no_parent, false};
  if (!read_one(reader, json2, root, 0)) return std::unexpected(make_error(text, *reader.failure, held));
  return std::move(builder).finish();
}

std::expected<JsonTree, JsonError> parse_json_lines_tree(std::string_view text, bool json2, HeldText* held) {
  const MemoryBudget reading(document_memory_bound());
  MemoryCharge charge;
  JsonTreeBuilder builder = builder_for(text, json2, true);
  KeyCache keys(text.size());
  const NodeId root = builder.add({JsonLabelKind::none, 0}, JsonNodeKind::array, {}, no_parent);
  const JsonTreeBuilder::Mark mark = builder.mark();
  HeldText unheld;
  HeldText& passing = held != nullptr ? *held : unheld;
  // Each line that holds more than blanks is one item; `read_line` reads it. A message
  // counts within its line, so what lies before the line can go back.
  const auto read_lines = [&](auto&& read_line) -> std::optional<JsonError> {
    std::uint32_t k = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (end != text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = next;
      passing.passed(line.data());
      if (trim_white_space(line).empty()) continue;
      if (std::optional<Failure> failure = read_line(line, k)) return make_error(line, *failure);
      ++k;
    }
    return std::nullopt;
  };
  std::optional<JsonError> error;
  if (json2) {
    error = read_lines([&](std::string_view line, std::uint32_t k) -> std::optional<Failure> {
      Reader reader(line, builder, keys, passing);
      Slot slot{{JsonLabelKind::index, k}, static_cast<std::uint32_t>(root), false};
      if (!read_one(reader, true, slot, k)) return *reader.failure;
      return std::nullopt;
    });
  } else {
    builder.texts().resize_and_overwrite(text_room(text), [&](char* base, std::size_t) {
      TextSink sink{base, 0};
      error = read_lines([&](std::string_view line, std::uint32_t k) {
        return read_json_tight(line, builder, keys, sink, JsonLabel{JsonLabelKind::index, k},
                               static_cast<std::uint32_t>(root), passing, charge);
      });
      return sink.used;
    });
  }
  if (error) return std::unexpected(std::move(*error));
  builder.close_children(root, mark, false);
  if (json2) builder.close_pairs(root, mark);
  return std::move(builder).finish();
}

std::expected<JsonAdapter, JsonError> parse_json_node_text(std::string_view text, bool json2, HeldText* held) {
  auto tree = parse_json_tree_text(text, json2, held);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

std::expected<JsonAdapter, JsonError> parse_json_document(std::string_view text, HeldText* held) {
  return parse_json_node_text(text, false, held);
}

std::expected<JsonAdapter, JsonError> parse_json_lines(std::string_view text, bool json2, HeldText* held) {
  auto tree = parse_json_lines_tree(text, json2, held);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

}  // namespace nilvo
