/*
 * Percent-encodes and decodes bytes, checks UTF-8, and parses and writes URL hosts. parse_host
 * picks the route: input opening with "[" goes to the IPv6 parser, an opaque host is checked and
 * escaped as it stands, and other input is percent-decoded, checked as UTF-8, mapped to an ASCII
 * domain and then read as IPv4 if its last label looks numeric. That order matters, because each
 * step relies on what the one before has established. The host parsers report failure as an empty
 * optional, without a reason. One ICU handle, opened on first use, is the state shared between
 * calls.
 */
#include "nilvo-base/src/target/url_encoding.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- percent-encoding

bool in_encode_set(unsigned char b, UrlEncodeSet set) noexcept {
  // Each set contains the one before it, except that SpecialQuery and Path both
  // extend Query.
  if (b < 0x20 || b > 0x7E) return true;
  // From here the byte lies between 0x20 and 0x7E, since the test above has claimed the rest.
  if (set == UrlEncodeSet::C0Control) return false;
  // Answered before the shared test below because a fragment keeps "#" but escapes the backtick.
  if (set == UrlEncodeSet::Fragment) return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
  // The Query set, on which the sets in the switch build: a byte caught here needs no mention in
  // their cases.
  if (b == ' ' || b == '"' || b == '#' || b == '<' || b == '>') return true;
  switch (set) {
    case UrlEncodeSet::Query:
      return false;
    case UrlEncodeSet::SpecialQuery:
      return b == '\'';
    case UrlEncodeSet::Path:
      return b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
    case UrlEncodeSet::Userinfo:
      return b == '?' || b == '`' || b == '{' || b == '}' || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || (b >= '[' && b <= '^') || b == '|';
    default:
      return false;
  }
}

// "%" is in none of the sets, so an escape already in the input passes through: "%20" does not
// become "%2520", and encoding twice gives the same text as encoding once.
void append_percent_encoded(std::string& out, unsigned char b, UrlEncodeSet set) {
  if (!in_encode_set(b, set)) {
    out.push_back(static_cast<char>(b));
    return;
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back('%');
  // High half first: 0xE9 picks digits[14] and digits[9], giving "%E9".
  out.push_back(digits[b >> 4]);
  out.push_back(digits[b & 0x0F]);
}

void append_percent_encoded(std::string& out, std::string_view bytes, UrlEncodeSet set) {
  // Bytes are judged one at a time, so a two-byte character becomes two escapes: U+00E9 gives
  // "%C3%A9".
  for (char c : bytes) append_percent_encoded(out, static_cast<unsigned char>(c), set);
}

namespace {

// The unreserved bytes kept, "/" too when asked, a space as "+" for a form
// when asked; every other byte "%XY" in upper-case hex.
std::string encode_unreserved(std::string_view bytes, bool keep_slash, bool space_as_plus) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // A lower bound: an escaped byte takes three characters, so the string may still grow.
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // "%" is not kept here, unlike in the encode sets, so text that is already encoded gets
    // encoded again: "%20" becomes "%2520".
    if (is_ascii_alnum(b) || b == '-' || b == '.' || b == '_' || b == '~' || (keep_slash && b == '/')) {
      out.push_back(c);
    } else if (space_as_plus && b == ' ') {
      // A literal "+" goes to the last branch as "%2B", so it stays distinct from a space.
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode_component(std::string_view bytes, bool keep_slash) {
  return encode_unreserved(bytes, keep_slash, false);
}

std::string form_encode(std::string_view bytes) { return encode_unreserved(bytes, false, true); }

std::string percent_encode_segment(std::string_view bytes) {
  if (bytes == ".") return "%2E";
  if (bytes == "..") return "%2E%2E";
  return percent_encode_component(bytes);
}

// A single pass whose output is not scanned again: "%2541" gives "%41", not "A". A "+" is left
// alone, so this does not undo form_encode for spaces.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist before they are read, so a trailing "%4" is copied as it stands, as
    // is "%zz".
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_value(text[i + 1]) >= 0 && ascii_hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Walks whole characters: the lead byte gives the length, the continuation bytes fill in the code
// point, and the range test at the end refuses what the lead byte alone cannot rule out. Empty
// text is valid.
bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    } else {
      // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
      // 0xF5 up would exceed U+10FFFF.
      return false;
    }
    // Must come before the loop, which reads len - 1 bytes ahead; i < n here, so the subtraction
    // cannot wrap.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// ---------------------------------------------------------------- hosts
// Hosts of the URL component: domains through UTS #46, IPv4 in all its number
// forms, IPv6 with its compressed serialisation, opaque hosts.

namespace {

bool is_forbidden_host_byte(unsigned char c) noexcept {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// parse_host has decoded the input by the time this runs, so a "%" still present was itself
// escaped or began no valid escape. It is refused here, though opaque hosts may contain it.
bool is_forbidden_domain_byte(unsigned char c) noexcept {
  return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Gives -1 for a digit too large for the radix as well as for a non-digit: "8" in octal and "a" in
// decimal both fail.
int digit_in_radix(char c, int radix) noexcept {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && v < radix ? v : -1;
}

// Yields at least one part, so callers may use back() unchecked: "" gives one empty part and "a."
// gives "a" and "". The parts are views into text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hex or leading-zero octal. Values
// far past 2^32 are held at a cap; every caller refuses them anyway.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    // "0x" alone leaves nothing to read, so the loop is skipped and the value is 0.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // 2^40 lies above the largest limit parse_ipv4 uses, 2^32, and a value below it times 16 still
  // fits easily in 64 bits, so long digit strings cannot wrap round to a small number.
  constexpr std::uint64_t cap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : part) {
    const int d = digit_in_radix(c, radix);
    if (d < 0) return std::nullopt;
    value = value >= cap ? cap : value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  return value;
}

// Decides whether a domain must be an IPv4 address. Once this says yes, parse_host does not fall
// back to a domain name if parse_ipv4 fails.
bool ends_in_a_number(std::string_view text) {
  std::vector<std::string_view> parts = split_dots(text);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    // One trailing dot is ignored: "1.2.3.4." is judged by "4".
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    // Digits count even when they form no valid number: "a.09" is no octal, yet it answers true
    // here and is then refused by parse_ipv4.
    if (all_digits) return true;
  }
  return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split_dots(text);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // Also keeps the shift below in range, as numbers then holds one to four entries.
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills all the bytes the earlier ones leave: one part may reach 2^32 - 1, two
  // parts leave it 24 bits, four leave it 8.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

// Takes the text without its brackets. Pieces are stored from the left as they are read, with the
// place of "::" kept in compress; once the input ends, the pieces after it are moved to the right
// end. Needs eight pieces, or fewer together with one "::".
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The gap counts as one zero piece here and in the loop, so "::" stands for at least one
    // piece.
    ++piece;
    compress = piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the split of zeros between the two gaps undecided.
      if (compress) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are taken; a fifth is neither ":" nor the end, so it is refused
    // below.
    while (length < 4 && at(p) != -1 && digit_in_radix(static_cast<char>(at(p)), 16) >= 0) {
      value = value * 16 + static_cast<unsigned>(digit_in_radix(static_cast<char>(at(p)), 16));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex belong to a dotted decimal tail, so step back and read them
      // again as decimal.
      p -= length;
      // The tail fills two pieces, so it can start no later than piece 6.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const unsigned d = static_cast<unsigned>(at(p) - '0');
          // An empty v4 means no digit yet. A leading zero followed by another digit is refused:
          // "0" is valid, "01" is not.
          if (!v4) v4 = d;
          else if (*v4 == 0) return std::nullopt;
          else v4 = *v4 * 10 + d;
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share one piece: 192 then 168 gives 0xC0 * 0x100 + 0xA8 = 0xC0A8, and piece
        // moves on after the second and fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing ":" is refused; a closing "::" still has its second colon here and is
      // handled by the next turn.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    if (piece >= 8) return std::nullopt;
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // For "1::2", compress is 2 and piece is 3, so one swap exchanges address[7] with address[2]:
    // the 2 lands last and zeros fill the gap.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Opened on the first call and shared afterwards; the static's initialisation is thread-safe. A
// failed open is remembered as null, so later calls do not retry and the domains that need IDNA
// are refused.
const UIDNA* uts46() {
  // Nontransitional processing with the Bidi and ContextJ rules; STD3 rules off.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// An "xn--" label in any letter case is ASCII but carries Punycode, which still has to be
// validated by ICU.
bool has_ace_label(std::string_view domain) {
  for (std::string_view label : split_dots(domain))
    if (label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
        label[2] == '-' && label[3] == '-')
      return true;
  return false;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && !has_ace_label(domain)) {
    // Lower-casing is all that UTS #46 would do here.
    result.assign(domain);
    for (char& c : result)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  } else {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > 0x7FFFFFFF) return std::nullopt;
    const auto length = static_cast<std::int32_t>(domain.size());
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    // The first call has no buffer and just measures, so the overflow error is its expected
    // outcome.
    const std::int32_t needed = uidna_nameToASCII_UTF8(idna, domain.data(), length, nullptr, 0, &info, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    if (needed <= 0) return std::nullopt;
    result.resize(static_cast<std::size_t>(needed));
    // ICU functions return at once when handed a failing status, so the overflow must be cleared
    // before the second call.
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    const std::int32_t written =
        uidna_nameToASCII_UTF8(idna, domain.data(), length, result.data(), needed, &info, &status);
    // The buffer has no room for a terminator; ICU reports that as a warning, which U_FAILURE does
    // not count.
    if (U_FAILURE(status) || written != needed) return std::nullopt;
    // CheckHyphens and VerifyDnsLength are off for URLs.
    constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~ignored) != 0) return std::nullopt;
  }
  // The mapping can also produce forbidden bytes, so both routes are checked on their result
  // rather than on the input.
  if (result.empty()) return std::nullopt;
  for (char c : result)
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  return result;
}

// Drops leading zeros but keeps the last digit: 0x00a0 gives "a0" and 0 gives "0".
std::string hex16(std::uint16_t v) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned d = (v >> shift) & 0xF;
    if (d != 0 || started || shift == 0) {
      out.push_back(digits[d]);
      started = true;
    }
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 with a strict comparison leaves a lone zero uncompressed and lets the first of
  // two equal runs win.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // The piece before has already written its colon, so one more makes "::"; at the start there
      // is none to build on.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += hex16(a[i]);
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace

std::optional<UrlHost> parse_host(std::string_view input, bool opaque) {
  UrlHost host;
  if (!input.empty() && input.front() == '[') {
    // The size test refuses a lone "[", which would make the length below wrap.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    host.kind = UrlHostKind::Ipv6;
    host.ipv6 = *address;
    return host;
  }
  if (opaque) {
    for (char c : input)
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
    host.kind = input.empty() ? UrlHostKind::Empty : UrlHostKind::Opaque;
    append_percent_encoded(host.name, input, UrlEncodeSet::C0Control);
    return host;
  }
  if (input.empty()) return std::nullopt;
  // Decoding comes before the forbidden-byte check, so "a%2Fb" becomes "a/b" and is refused.
  const std::string domain = percent_decode(input);
  // Bytes that are not UTF-8 would decode to U+FFFD, which IDNA refuses.
  if (!is_valid_utf8(domain)) return std::nullopt;
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // Tested on the mapped text, so digits that reach ASCII only through the mapping, such as
  // full-width ones, count too.
  if (ends_in_a_number(*ascii)) {
    const auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    host.kind = UrlHostKind::Ipv4;
    host.ipv4 = *v4;
    return host;
  }
  host.kind = UrlHostKind::Domain;
  host.name = std::move(*ascii);
  return host;
}

std::string serialize_host(const UrlHost& host) {
  switch (host.kind) {
    case UrlHostKind::Ipv4: {
      std::string out;
      for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((host.ipv4 >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
      }
      return out;
    }
    case UrlHostKind::Ipv6:
      // parse_host strips the brackets, so they are put back here.
      return "[" + serialize_ipv6(host.ipv6) + "]";
    case UrlHostKind::Empty:
      return "";
    default:
      return host.name;
  }
}

}  // namespace nilvo
