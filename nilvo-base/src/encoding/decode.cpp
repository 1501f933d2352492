/*
 * Turns bytes into UTF-8 text and reports which encoding was used and how it was chosen. The first
 * half walks a fixed chain of label, byte-order mark, sniffer and container label. It ends either
 * in a strict UTF-8 check, which can fail, or in decode_with_encoding, which cannot. That function
 * picks one decoder by encoding; the decoders append to one output string, and those that can meet
 * malformed input add to one replacement counter. The tables for single-byte encodings are built
 * on first use and then shared, while a converter for a multi-byte encoding is opened for each
 * call.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/parallel/parallel.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- choosing the encoding

TextDecodeError TextDecodeError::unknown_label(std::string_view label) {
  return TextDecodeError{UnknownLabel{std::string(label)}};
}

TextDecodeError TextDecodeError::not_utf8(std::uint64_t offset) { return TextDecodeError{NotUtf8{offset}}; }

void TextDecodeError::display(std::string& out) const {
  if (const auto* unknown = std::get_if<UnknownLabel>(&variant)) {
    out += "unknown encoding label ";
    append_debug_quote(out, unknown->label);
    out += " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, \u2026)";
    return;
  }
  const auto& bad = std::get<NotUtf8>(variant);
  out += "not valid UTF-8 at byte ";
  out += std::to_string(bad.offset);
  out += " (no byte-order mark, no declaration); say its encoding with ?encoding=LABEL";
}

std::string TextDecodeError::message() const {
  std::string out;
  display(out);
  return out;
}

namespace {

// Turns a missing encoding into the error that carries the label, so each step of the chain
// reports a bad label in the same way.
std::expected<Encoding, TextDecodeError> lookup(std::string_view label) {
  if (auto encoding = encoding_for_label(label)) return *encoding;
  return std::unexpected(TextDecodeError::unknown_label(label));
}

// substr stops at the end of the input, so bytes shorter than the prefix compare unequal instead
// of being read past their end.
bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::expected<DecodedText, TextDecodeError> decode_text_bytes(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes) {
  return decode_text_bytes(options, name, bytes, std::nullopt);
}

namespace {

// Declared ahead of its definition because the byte-order mark branch below calls it.
void decode_utf32(std::string_view s, bool big_endian, std::string& out, std::uint64_t& replacements);

// A UTF-32 byte-order mark: true for big-endian, false for little-endian.
std::optional<bool> utf32_mark(std::string_view bytes) {
  // The length is given because the marks contain zero bytes. Built from the bare literal, this
  // view would end at the first zero, be empty and match every input.
  if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return true;
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return false;
  return std::nullopt;
}

// `owned`, when given, holds `bytes` and may be moved into the text.
std::expected<DecodedText, TextDecodeError> decode_text_bytes_into(const DecodeOptions& options, std::string_view name,
                                                                   std::string_view bytes,
                                                                   std::optional<ContainerLabel> container,
                                                                   std::string* owned) {
  // Reads the container without testing it, so it may be called only where a container label is
  // known to be present.
  auto with_container = [&]() -> std::expected<DecodedText, TextDecodeError> {
    auto encoding = lookup(container->label);
    if (!encoding) return std::unexpected(std::move(encoding.error()));
    return decode_with_encoding(bytes, *encoding, DetectedBy::Declared);
  };
  // A declared label beats even a byte-order mark: bytes starting EF BB BF under the label
  // windows-1251 are read as windows-1251, mark included. A label that names no encoding ends the
  // call with an error; the later steps are not tried.
  if (options.label) {
    auto encoding = lookup(*options.label);
    if (!encoding) return std::unexpected(std::move(encoding.error()));
    return decode_with_encoding(bytes, *encoding, DetectedBy::Declared);
  }
  if (starts_with(bytes, "\xEF\xBB\xBF")) return decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::ByteOrderMark);
  // UTF-32's little-endian mark begins as UTF-16's: the longer one is asked first.
  if (const auto wide = utf32_mark(bytes)) {
    // UTF-32 has no Encoding value, so this branch fills in the result itself instead of going
    // through decode_with_encoding.
    DecodedText decoded;
    decoded.encoding = *wide ? "UTF-32BE" : "UTF-32LE";
    decoded.detected_by = DetectedBy::ByteOrderMark;
    // Only a first guess at the size: four input bytes become one to four bytes of UTF-8, and the
    // string grows if half is too little.
    decoded.text.reserve(bytes.size() / 2);
    decode_utf32(bytes.substr(4), *wide, decoded.text, decoded.replacements);
    return decoded;
  }
  if (starts_with(bytes, "\xFF\xFE")) return decode_with_encoding(bytes, Encoding::Utf16Le, DetectedBy::ByteOrderMark);
  if (starts_with(bytes, "\xFE\xFF")) return decode_with_encoding(bytes, Encoding::Utf16Be, DetectedBy::ByteOrderMark);
  if (container && container->place == ContainerLabelPlace::before_sniffer) return with_container();
  if (options.sniffer) {
    // A sniffed label that names no encoding is an error too; it does not fall through to the
    // UTF-8 check.
    if (auto sniffed = options.sniffer(name, bytes)) {
      auto encoding = lookup(*sniffed);
      if (!encoding) return std::unexpected(std::move(encoding.error()));
      return decode_with_encoding(bytes, *encoding, DetectedBy::Sniffed);
    }
  }
  // A label placed before the sniffer has already returned above, so the one used here stands
  // after it and counts only when the sniffer found nothing.
  if (container) return with_container();
  // Nothing is replaced on this path. For the bytes 61 62 FF 63 the valid length is 2 of 4, so the
  // result is an error at byte 2.
  const std::size_t valid = utf8_valid_up_to(bytes);
  if (valid != bytes.size()) return std::unexpected(TextDecodeError::not_utf8(valid));
  // When the caller gave up its string, `bytes` is a view of that same string, so the move has to
  // come after the last read of `bytes`.
  return DecodedText{owned ? std::move(*owned) : std::string(bytes), std::string(canonical_name(Encoding::Utf8)), 0,
                     DetectedBy::Utf8Default};
}

}  // namespace

std::expected<DecodedText, TextDecodeError> decode_text_bytes(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes,
                                                              std::optional<ContainerLabel> container) {
  return decode_text_bytes_into(options, name, bytes, container, nullptr);
}

// The string is passed both as a view and as a pointer. It is moved from only when the strict
// UTF-8 check succeeds; on every other path, errors included, it keeps its content.
std::expected<DecodedText, TextDecodeError> decode_owned_text_bytes(const DecodeOptions& options, std::string_view name,
                                                                    std::string&& bytes,
                                                                    std::optional<ContainerLabel> container) {
  return decode_text_bytes_into(options, name, bytes, container, &bytes);
}

// Repeats the tests of the decoding chain without producing text, so the two must change together.
// It takes no container label, so a caller that has one must account for it separately.
bool decodes_as_itself(const DecodeOptions& options, std::string_view name, std::string_view bytes) {
  if (options.label) return false;
  // FF FE 00 00 is already caught by the FF FE test; the UTF-32 test adds 00 00 FE FF.
  if (starts_with(bytes, "\xEF\xBB\xBF") || starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF") ||
      utf32_mark(bytes))
    return false;
  if (options.sniffer && options.sniffer(name, bytes)) return false;
  return utf8_valid_up_to_split(bytes) == bytes.size();
}

// Works on its own copy of the options. The label is checked here but stored as text, so decoding
// looks it up again.
std::expected<DecodeOptions, TextDecodeError> with_declared_label(DecodeOptions options,
                                                                  std::optional<std::string_view> label) {
  if (!label) return options;
  if (!encoding_for_label(*label)) return std::unexpected(TextDecodeError::unknown_label(*label));
  options.label = std::string(*label);
  return options;
}

// Returns the text alone: the replacement count is dropped, so a caller cannot tell from the
// result whether the input was malformed.
std::optional<std::string> decode_with_label(std::string_view bytes, std::string_view label) {
  const std::optional<Encoding> encoding = encoding_for_label(label);
  if (!encoding) return std::nullopt;
  return decode_with_encoding(bytes, *encoding, DetectedBy::Sniffed).text;
}

std::string decode_utf8_replacing(std::string_view bytes) {
  // Valid input is copied whole, mark included, and never reaches the decoder.
  if (utf8_valid_up_to(bytes) == bytes.size()) return std::string(bytes);
  // The decoder drops a leading byte-order mark; these bytes keep theirs.
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  DecodedText decoded = decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::Declared);
  // For EF BB BF FF the decoder drops the mark and gives EF BF BD for the bad byte; putting the
  // mark back yields EF BB BF EF BF BD.
  if (bytes.substr(0, mark.size()) == mark) decoded.text.insert(0, mark);
  // The text is a member of a local object, so returning it without the move would copy it.
  return std::move(decoded.text);
}

// ---------------------------------------------------------------- decoders
// Decoding with a known encoding. UTF-8 and UTF-16 are decoded here so that
// every maximal malformed subpart counts as exactly one replacement; the
// single-byte encodings use tables read once from ICU; the multi-byte legacy
// encodings stream through an ICU converter whose error callback counts.

namespace {

// Keeps text and count in step: each U+FFFD written through here is counted once.
void replace(std::string& out, std::uint64_t& replacements) {
  append_utf8(out, replacement_character);
  ++replacements;
}

// One step of UTF-8 at `i`: a whole well-formed sequence, or the maximal
// subpart of an ill-formed one (at least one byte).
struct Utf8Step {
  // Bytes to advance, for valid and invalid steps alike. It is at least 1, which is what keeps the
  // loops over utf8_step moving.
  std::size_t length;
  bool valid;
};

// Needs i to be inside the view. The first byte fixes how many continuation bytes must follow and
// the range allowed for the first of them.
Utf8Step utf8_step(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, true};
  std::size_t need;
  unsigned char lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed ranges shut out what has no place in UTF-8: after E0 and F0 the overlong forms,
    // after ED the surrogates D800 to DFFF, after F4 the values past U+10FFFF.
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    // Reached by a stray continuation byte 80 to BF, by C0 and C1, which could only start overlong
    // forms, and by F5 to FF.
    return {1, false};
  }
  std::size_t seen = 0;
  while (seen < need && i + 1 + seen < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + 1 + seen]);
    if (b < lower || b > upper) break;
    // The narrowed range holds for the second byte only; later bytes may be anything from 80 to
    // BF.
    lower = 0x80;
    upper = 0xBF;
    ++seen;
  }
  // E2 82 41 gives length 2 and invalid, since 41 ends the sequence early and is then read on its
  // own. ED A0 80 gives length 1, because A0 is above 9F; the two bytes left over are then one
  // error each, three in all.
  return {1 + seen, seen == need};
}

void decode_utf8(std::string_view s, std::string& out, std::uint64_t& replacements) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of well-formed input are copied as they stand.
    const std::size_t start = i;
    // Declared outside the inner loop because the length of the failed step is needed after it.
    // Leaving that loop before the end of input means the last step was invalid.
    Utf8Step step{0, true};
    while (i < s.size()) {
      step = utf8_step(s, i);
      if (!step.valid) break;
      i += step.length;
    }
    // Appends nothing when two malformed parts stand next to each other.
    out.append(s.substr(start, i - start));
    if (i < s.size()) {
      replace(out, replacements);
      i += step.length;
    }
  }
}

void decode_utf16(std::string_view s, bool big_endian, std::string& out, std::uint64_t& replacements) {
  // Zero can mean "none" because a stored lead lies between D800 and DBFF.
  char32_t lead = 0;  // pending lead surrogate, 0 when none
  std::size_t i = 0;
  // Written as an addition so that an empty view does not wrap around. An odd last byte leaves i
  // short of the size, which the test after the loop relies on.
  for (; i + 1 < s.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const char32_t unit = big_endian ? (char32_t{b0} << 8 | b1) : (char32_t{b1} << 8 | b0);
    if (lead != 0) {
      const char32_t pending = lead;
      lead = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // For the units D83D DE00 this is 10000 + (3D << 10) + 200 in hexadecimal, which is
        // U+1F600.
        append_utf8(out, 0x10000 + ((pending - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      // The lone lead is the error; the unit after it is read on its own.
      replace(out, replacements);
    }
    // Also reached by the unit after a lone lead, so D83D D83D DE00 gives one U+FFFD and then
    // U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      replace(out, replacements);
    } else {
      append_utf8(out, unit);
    }
  }
  // A lone lead surrogate, an odd last byte, or both: one error.
  if (lead != 0 || i < s.size()) replace(out, replacements);
}

// UTF-32 is no label's encoding: it is read only by its byte-order mark. A
// surrogate or a unit past U+10FFFF is one error, as is a cut last unit.
void decode_utf32(std::string_view s, bool big_endian, std::string& out, std::uint64_t& replacements) {
  std::size_t i = 0;
  for (; i + 3 < s.size(); i += 4) {
    char32_t unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Goes through unsigned char first: where char is signed, FF would widen to FFFFFFFF and
      // overwrite the other three bytes of the unit.
      const auto byte = static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
      // Big-endian 00 01 F6 00 is shifted by 24, 16, 8 and 0 bits, little-endian 00 F6 01 00 by 0,
      // 8, 16 and 24; both give 1F600.
      unit |= big_endian ? byte << (8 * (3 - k)) : byte << (8 * k);
    }
    if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) replace(out, replacements);
    else append_utf8(out, unit);
  }
  if (i < s.size()) replace(out, replacements);
}

// Takes no counter because every byte has a character: 80 becomes U+F780 and FF becomes U+F7FF.
void decode_x_user_defined(std::string_view s, std::string& out) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780} + (b - 0x80));
  }
}

// ---- single-byte encodings ----

constexpr auto first_single_byte = static_cast<std::size_t>(Encoding::Ibm866);
// The range test and the table index rest on the order of the Encoding enum: the single-byte
// encodings must stand together, from Ibm866 to XMacCyrillic, with no other kind between them.
constexpr auto last_single_byte = static_cast<std::size_t>(Encoding::XMacCyrillic);
constexpr std::size_t single_byte_count = last_single_byte - first_single_byte + 1;

bool is_single_byte(Encoding encoding) {
  const auto index = static_cast<std::size_t>(encoding);
  return index >= first_single_byte && index <= last_single_byte;
}

// Bytes 80-FF; 0 marks a byte without a character. 00-7F are ASCII in all of
// these encodings (read by hand: some converters move control characters).
using HighHalf = std::array<char32_t, 128>;

// Not in every ICU data build, so written out.
constexpr std::array<char32_t, 96> iso8859_16_from_a0 = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// The name under which ICU is asked for a converter. It can differ from the canonical name where
// the web's decoder covers more characters than the plain encoding.
const char* icu_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Ibm866: return "IBM866";
    case Encoding::Iso8859_2: return "ISO-8859-2";
    case Encoding::Iso8859_3: return "ISO-8859-3";
    case Encoding::Iso8859_4: return "ISO-8859-4";
    case Encoding::Iso8859_5: return "ISO-8859-5";
    case Encoding::Iso8859_6: return "ISO-8859-6";
    case Encoding::Iso8859_7: return "ISO-8859-7";
    case Encoding::Iso8859_8:
    case Encoding::Iso8859_8I: return "ISO-8859-8";  // same characters, only the direction differs
    case Encoding::Iso8859_10: return "ISO-8859-10";
    case Encoding::Iso8859_13: return "ISO-8859-13";
    case Encoding::Iso8859_14: return "ISO-8859-14";
    case Encoding::Iso8859_15: return "ISO-8859-15";
    case Encoding::Koi8R: return "KOI8-R";
    case Encoding::Koi8U: return "KOI8-U";
    case Encoding::Macintosh: return "macintosh";
    case Encoding::Windows874: return "windows-874";
    case Encoding::Windows1250: return "windows-1250";
    case Encoding::Windows1251: return "windows-1251";
    case Encoding::Windows1252: return "windows-1252";
    case Encoding::Windows1253: return "windows-1253";
    case Encoding::Windows1254: return "windows-1254";
    case Encoding::Windows1255: return "windows-1255";
    case Encoding::Windows1256: return "windows-1256";
    case Encoding::Windows1257: return "windows-1257";
    case Encoding::Windows1258: return "windows-1258";
    case Encoding::XMacCyrillic: return "x-mac-cyrillic";
    // The GBK decoder of the web is the gb18030 decoder.
    case Encoding::Gbk:
    case Encoding::Gb18030: return "gb18030";
    // Web Big5 includes the HKSCS extensions.
    case Encoding::Big5: return "Big5-HKSCS";
    case Encoding::EucJp: return "EUC-JP";
    case Encoding::Iso2022Jp: return "ISO-2022-JP";
    case Encoding::ShiftJis: return "windows-31j";
    // Web EUC-KR is the Unified Hangul Code superset.
    case Encoding::EucKr: return "windows-949";
    // No converter is wanted for ISO-8859-16, whose table is written out above, nor for the
    // encodings decoded by hand.
    default: return nullptr;
  }
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Gives null both for an encoding without an ICU name and for a converter ICU cannot open, so each
// caller has to test the result.
Converter open_converter(Encoding encoding) {
  const char* name = icu_name(encoding);
  if (name == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  // ICU warnings do not count as failures, so a converter opened with a warning is still used.
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// Builds a table by decoding each high byte on its own. An entry stays 0 unless the byte yields
// exactly one UTF-16 unit.
HighHalf read_high_half(Encoding encoding) {
  HighHalf table{};
  if (encoding == Encoding::Iso8859_16) {
    // The written-out array begins at A0; bytes 80 to 9F map to the control characters of the same
    // value.
    for (std::size_t b = 0; b < 0x20; ++b) table[b] = static_cast<char32_t>(0x80 + b);
    for (std::size_t b = 0; b < iso8859_16_from_a0.size(); ++b) table[0x20 + b] = iso8859_16_from_a0[b];
    return table;
  }
  Converter converter = open_converter(encoding);
  if (!converter) return table;  // every high byte then decodes as a replacement
  for (std::size_t b = 0; b < table.size(); ++b) {
    const char byte = static_cast<char>(0x80 + b);
    const char* source = &byte;
    std::array<UChar, 4> units{};
    UChar* target = units.data();
    UErrorCode status = U_ZERO_ERROR;
    // Each byte starts from a clean state, so one that failed or was left incomplete cannot affect
    // the next.
    ucnv_reset(converter.get());
    // With the stop callback a byte without a character is reported as an error. A substituting
    // callback would put a replacement character into the table, and decoding would then not count
    // it.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, &byte + 1, nullptr, true,
                   &status);
    if (U_FAILURE(status) || target != units.data() + 1) continue;
    const char32_t cp = units[0];
    // The converter fills the holes of windows-874 with private-use characters.
    if (encoding == Encoding::Windows874 && cp >= 0xE000 && cp <= 0xF8FF) continue;
    table[b] = cp;
  }
  // Runs after the loop so that these entries win over what the converter gave. The table starts
  // at byte 80, hence the subtraction: AE is entry 46.
  if (encoding == Encoding::Koi8U) {
    // The web's KOI8-U also carries the Belarusian short u.
    table[0xAE - 0x80] = 0x045E;
    table[0xBE - 0x80] = 0x040E;
  }
  if (encoding == Encoding::Windows1255) table[0xCA - 0x80] = 0x05BA;
  return table;
}

// The first call builds the tables of all single-byte encodings, and the language makes other
// threads wait for it. A converter that fails then leaves its table empty for the rest of the
// process. The encoding must pass is_single_byte, or the index falls outside the array.
const HighHalf& high_half(Encoding encoding) {
  static const auto tables = [] {
    std::array<HighHalf, single_byte_count> all{};
    for (std::size_t i = 0; i < single_byte_count; ++i) {
      all[i] = read_high_half(static_cast<Encoding>(first_single_byte + i));
    }
    return all;
  }();
  return tables[static_cast<std::size_t>(encoding) - first_single_byte];
}

void decode_single_byte(std::string_view s, Encoding encoding, std::string& out, std::uint64_t& replacements) {
  const HighHalf& table = high_half(encoding);
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (const char32_t cp = table[b - 0x80]; cp != 0) {
      // In windows-1251 the byte E0 is entry 96, U+0430, and takes two bytes in the output.
      append_utf8(out, cp);
    } else {
      replace(out, replacements);
    }
  }
}

// ---- multi-byte legacy encodings ----

void count_and_substitute(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* status) {
  // ICU also calls back when a converter is reset or closed. Those calls report no bad input, so
  // they must neither count nor write.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  // The context is the replacement counter that decode_multi_byte registered; ICU hands it back as
  // const, though the counter itself is not.
  ++*static_cast<std::uint64_t*>(const_cast<void*>(context));
  *status = U_ZERO_ERROR;
  // Written here rather than by the stock callback, which may write U+001A.
  const UChar substitute = 0xFFFD;
  // This call does nothing while the status holds an error, so the status has to be cleared first.
  // Clearing it also lets the conversion go on past the bad bytes.
  ucnv_cbToUWriteUChars(args, &substitute, 1, 0, status);
}

// The lead is the caller's variable because a surrogate pair can be split between two buffers: the
// high half ends one call and the low half opens the next.
void append_utf16_units(std::string& out, const UChar* begin, const UChar* end, char32_t& lead) {
  for (const UChar* p = begin; p != end; ++p) {
    const char32_t unit = *p;
    if (lead != 0) {
      const char32_t pending = lead;
      lead = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((pending - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      append_utf8(out, replacement_character);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, unit);
    }
  }
}

void decode_multi_byte(std::string_view s, Encoding encoding, std::string& out, std::uint64_t& replacements) {
  Converter converter = open_converter(encoding);
  UErrorCode status = U_ZERO_ERROR;
  if (converter) {
    // ICU keeps this pointer until the converter is closed. The counter belongs to the caller, so
    // it outlives the converter.
    ucnv_setToUCallBack(converter.get(), count_and_substitute, &replacements, nullptr, nullptr, &status);
  }
  if (!converter || U_FAILURE(status)) {
    // Without a converter only ASCII can be read with confidence.
    for (const char c : s) {
      if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
      } else {
        replace(out, replacements);
      }
    }
    return;
  }
  const char* source = s.data();
  const char* const source_end = s.data() + s.size();
  // Left uninitialised; only the units up to where ICU moved `target` are read.
  std::array<UChar, 2048> units;
  char32_t lead = 0;
  for (;;) {
    UChar* target = units.data();
    // ICU returns at once when the status already holds an error, so the overflow of the round
    // before must be cleared or the loop would never advance.
    status = U_ZERO_ERROR;
    // The whole input is offered each round and `source` keeps its place between rounds. The flush
    // flag makes a sequence cut off at the end reach the callback instead of waiting for more
    // bytes.
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, source_end, nullptr, true,
                   &status);
    append_utf16_units(out, units.data(), target, lead);
    // A full buffer is the one reason to go round again: 5,000 units take rounds of 2048, 2048 and
    // 904.
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
  if (lead != 0) append_utf8(out, replacement_character);
}

std::string_view strip_prefix(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix ? bytes.substr(prefix.size()) : bytes;
}

}  // namespace

// Skips ASCII in blocks and checks anything else one sequence at a time, going back to the blocks
// after each sequence. The result is the offset where the first bad sequence starts, not of the
// byte that broke it: 61 E2 82 41 gives 1.
std::size_t utf8_valid_up_to(std::string_view bytes) noexcept {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Runs of ASCII are passed sixty-four bytes at a time, then eight, straight to
    // the first byte that is not ASCII.
    while (i + 64 <= size) {
      std::uint64_t words[8];
      // Copied out because the position need not be aligned for a 64-bit read.
      std::memcpy(words, bytes.data() + i, sizeof words);
      // Joined by OR, the eight words need one test: a high bit in any of the 64 bytes survives.
      const std::uint64_t any = (words[0] | words[1]) | (words[2] | words[3]) | (words[4] | words[5]) |
                                (words[6] | words[7]);
      if ((any & 0x8080808080808080ull) != 0) break;
      i += 64;
    }
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      const std::uint64_t high = word & 0x8080808080808080ull;
      if (high != 0) {
        // On a little-endian machine the first byte is the lowest: if it is byte 3 that is not
        // ASCII, the lowest set bit is 31, and 31 / 8 is 3. Elsewhere i stays put and utf8_step
        // walks over the ASCII bytes.
        if constexpr (std::endian::native == std::endian::little) i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
        break;
      }
      i += 8;
    }
    if (i >= size) break;
    const Utf8Step step = utf8_step(bytes, i);
    if (!step.valid) break;
    i += step.length;
  }
  return i;
}

std::size_t utf8_valid_up_to_split(std::string_view bytes) {
  // Pieces of a few MiB at the least, each ending before an ASCII byte: no sequence of
  // a valid text crosses such a byte, so each piece is checked alone and the first
  // fault is the first piece's fault.
  constexpr std::size_t piece_bytes = std::size_t{4} << 20;
  const std::size_t workers = workers_for(bytes.size(), piece_bytes);
  // One worker gains nothing from cutting the text, so it is checked in place.
  if (workers == 1) return utf8_valid_up_to(bytes);
  const std::size_t pieces = workers * 4;
  std::vector<std::size_t> starts;
  starts.reserve(pieces + 1);
  starts.push_back(0);
  for (std::size_t k = 1; k < pieces; ++k) {
    // Dividing before multiplying keeps the product within the text size. The maximum stops a cut
    // from falling behind the previous one when that one was moved forward.
    std::size_t at = std::max(bytes.size() / pieces * k, starts.back());
    const std::size_t look = std::min(bytes.size(), at + 64);
    while (at < look && static_cast<unsigned char>(bytes[at]) >= 0x80) ++at;
    // No ASCII byte near: the piece before runs on.
    if (at < look && at > starts.back()) starts.push_back(at);
  }
  // The end of the text closes the list, so piece k runs from starts[k] to starts[k + 1].
  starts.push_back(bytes.size());
  const std::size_t count = starts.size() - 1;
  // One slot for each piece, written only by that piece's task, so the tasks need no lock.
  std::vector<std::size_t> valid(count);
  run_tasks(count, workers, [&](std::size_t k) {
    // Each piece counts from its own start; adding the start makes it an offset in the whole text.
    valid[k] = starts[k] + utf8_valid_up_to(bytes.substr(starts[k], starts[k + 1] - starts[k]));
  });
  // Read in text order, whatever order the tasks ended in. With starts 0, 100 and 200, end 300 and
  // results 100, 150 and 210, the answer is 150.
  for (std::size_t k = 0; k < count; ++k) {
    if (valid[k] != starts[k + 1]) return valid[k];
  }
  return bytes.size();
}

DecodedText decode_with_encoding(std::string_view bytes, Encoding encoding, DetectedBy source) {
  DecodedText result;
  result.encoding = std::string(canonical_name(encoding));
  result.detected_by = source;
  std::string& out = result.text;
  // A starting size only: the text can outgrow the input, as when a one-byte Cyrillic letter
  // becomes two bytes.
  out.reserve(bytes.size());
  switch (encoding) {
    case Encoding::Utf8:
      // Drops one mark at most; a second one right after it stays in the text as U+FEFF.
      decode_utf8(strip_prefix(bytes, "\xEF\xBB\xBF"), out, result.replacements);
      break;
    case Encoding::Utf16Le:
      decode_utf16(strip_prefix(bytes, "\xFF\xFE"), false, out, result.replacements);
      break;
    case Encoding::Utf16Be:
      decode_utf16(strip_prefix(bytes, "\xFE\xFF"), true, out, result.replacements);
      break;
    case Encoding::XUserDefined:
      decode_x_user_defined(bytes, out);
      break;
    default:
      // An encoding with neither a case above nor a place in the single-byte range goes to an ICU
      // converter, which is not opened for empty input.
      if (is_single_byte(encoding)) {
        decode_single_byte(bytes, encoding, out, result.replacements);
      } else if (!bytes.empty()) {
        decode_multi_byte(bytes, encoding, out, result.replacements);
      }
  }
  return result;
}

// A variable that is set but empty gives an empty string, not none. The value is copied at once
// because later changes to the environment may invalidate the pointer.
std::optional<std::string> utf8_environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (utf8_valid_up_to(text) != text.size()) return std::nullopt;
  return text;
}

}  // namespace nilvo
