/*
 * Turns charset labels into encodings and encodings into names, with one constant table and two
 * switches; there is no mutable state and no required order of calls. A label is trimmed, folded
 * to ASCII lower case in a stack buffer and compared with the table entries one after another.
 * Several labels can lead to one encoding, so going from label to encoding to name normalizes:
 * "latin1" selects Windows1252, whose name is "windows-1252". The font charset switch gives a
 * label, not an encoding, so its result still has to go through the label lookup to get one.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <array>

namespace nilvo {

namespace {

// One row of the lookup table. The lookup compares a folded key with the label byte for byte, so a
// label holding an upper-case letter or surrounding white space could not match. If a label stood
// in two rows, the earlier row would win. The view refers to a string literal, so the table owns
// no memory and can be built at compile time.
struct LabelEntry {
  std::string_view label;  // lower case
  Encoding encoding;
};

using E = Encoding;

// All labels, grouped by encoding. The labels of the "replacement" encoding
// (csiso2022kr, hz-gb-2312, iso-2022-cn, iso-2022-cn-ext, iso-2022-kr,
// replacement) are left out so that they stay unknown.
constexpr LabelEntry label_table[] = {
    {"unicode-1-1-utf-8", E::Utf8},
    {"unicode11utf8", E::Utf8},
    {"unicode20utf8", E::Utf8},
    {"utf-8", E::Utf8},
    {"utf8", E::Utf8},
    {"x-unicode20utf8", E::Utf8},

    {"866", E::Ibm866},
    {"cp866", E::Ibm866},
    {"csibm866", E::Ibm866},
    {"ibm866", E::Ibm866},

    {"csisolatin2", E::Iso8859_2},
    {"iso-8859-2", E::Iso8859_2},
    {"iso-ir-101", E::Iso8859_2},
    {"iso8859-2", E::Iso8859_2},
    {"iso88592", E::Iso8859_2},
    {"iso_8859-2", E::Iso8859_2},
    {"iso_8859-2:1987", E::Iso8859_2},
    {"l2", E::Iso8859_2},
    {"latin2", E::Iso8859_2},

    {"csisolatin3", E::Iso8859_3},
    {"iso-8859-3", E::Iso8859_3},
    {"iso-ir-109", E::Iso8859_3},
    {"iso8859-3", E::Iso8859_3},
    {"iso88593", E::Iso8859_3},
    {"iso_8859-3", E::Iso8859_3},
    {"iso_8859-3:1988", E::Iso8859_3},
    {"l3", E::Iso8859_3},
    {"latin3", E::Iso8859_3},

    {"csisolatin4", E::Iso8859_4},
    {"iso-8859-4", E::Iso8859_4},
    {"iso-ir-110", E::Iso8859_4},
    {"iso8859-4", E::Iso8859_4},
    {"iso88594", E::Iso8859_4},
    {"iso_8859-4", E::Iso8859_4},
    {"iso_8859-4:1988", E::Iso8859_4},
    {"l4", E::Iso8859_4},
    {"latin4", E::Iso8859_4},

    {"csisolatincyrillic", E::Iso8859_5},
    {"cyrillic", E::Iso8859_5},
    {"iso-8859-5", E::Iso8859_5},
    {"iso-ir-144", E::Iso8859_5},
    {"iso8859-5", E::Iso8859_5},
    {"iso88595", E::Iso8859_5},
    {"iso_8859-5", E::Iso8859_5},
    {"iso_8859-5:1988", E::Iso8859_5},

    {"arabic", E::Iso8859_6},
    {"asmo-708", E::Iso8859_6},
    {"csiso88596e", E::Iso8859_6},
    {"csiso88596i", E::Iso8859_6},
    {"csisolatinarabic", E::Iso8859_6},
    {"ecma-114", E::Iso8859_6},
    {"iso-8859-6", E::Iso8859_6},
    {"iso-8859-6-e", E::Iso8859_6},
    {"iso-8859-6-i", E::Iso8859_6},
    {"iso-ir-127", E::Iso8859_6},
    {"iso8859-6", E::Iso8859_6},
    {"iso88596", E::Iso8859_6},
    {"iso_8859-6", E::Iso8859_6},
    {"iso_8859-6:1987", E::Iso8859_6},

    {"csisolatingreek", E::Iso8859_7},
    {"ecma-118", E::Iso8859_7},
    {"elot_928", E::Iso8859_7},
    {"greek", E::Iso8859_7},
    {"greek8", E::Iso8859_7},
    {"iso-8859-7", E::Iso8859_7},
    {"iso-ir-126", E::Iso8859_7},
    {"iso8859-7", E::Iso8859_7},
    {"iso88597", E::Iso8859_7},
    {"iso_8859-7", E::Iso8859_7},
    {"iso_8859-7:1987", E::Iso8859_7},
    {"sun_eu_greek", E::Iso8859_7},

    {"csiso88598e", E::Iso8859_8},
    {"csisolatinhebrew", E::Iso8859_8},
    {"hebrew", E::Iso8859_8},
    {"iso-8859-8", E::Iso8859_8},
    {"iso-8859-8-e", E::Iso8859_8},
    {"iso-ir-138", E::Iso8859_8},
    {"iso8859-8", E::Iso8859_8},
    {"iso88598", E::Iso8859_8},
    {"iso_8859-8", E::Iso8859_8},
    {"iso_8859-8:1988", E::Iso8859_8},
    {"visual", E::Iso8859_8},

    {"csiso88598i", E::Iso8859_8I},
    {"iso-8859-8-i", E::Iso8859_8I},
    {"logical", E::Iso8859_8I},

    {"csisolatin6", E::Iso8859_10},
    {"iso-8859-10", E::Iso8859_10},
    {"iso-ir-157", E::Iso8859_10},
    {"iso8859-10", E::Iso8859_10},
    {"iso885910", E::Iso8859_10},
    {"l6", E::Iso8859_10},
    {"latin6", E::Iso8859_10},

    {"iso-8859-13", E::Iso8859_13},
    {"iso8859-13", E::Iso8859_13},
    {"iso885913", E::Iso8859_13},

    {"iso-8859-14", E::Iso8859_14},
    {"iso8859-14", E::Iso8859_14},
    {"iso885914", E::Iso8859_14},

    {"csisolatin9", E::Iso8859_15},
    {"iso-8859-15", E::Iso8859_15},
    {"iso8859-15", E::Iso8859_15},
    {"iso885915", E::Iso8859_15},
    {"iso_8859-15", E::Iso8859_15},
    {"l9", E::Iso8859_15},

    {"iso-8859-16", E::Iso8859_16},

    {"cskoi8r", E::Koi8R},
    {"koi", E::Koi8R},
    {"koi8", E::Koi8R},
    {"koi8-r", E::Koi8R},
    {"koi8_r", E::Koi8R},

    {"koi8-ru", E::Koi8U},
    {"koi8-u", E::Koi8U},

    {"csmacintosh", E::Macintosh},
    {"mac", E::Macintosh},
    {"macintosh", E::Macintosh},
    {"x-mac-roman", E::Macintosh},

    {"dos-874", E::Windows874},
    {"iso-8859-11", E::Windows874},
    {"iso8859-11", E::Windows874},
    {"iso885911", E::Windows874},
    {"tis-620", E::Windows874},
    {"windows-874", E::Windows874},

    {"cp1250", E::Windows1250},
    {"windows-1250", E::Windows1250},
    {"x-cp1250", E::Windows1250},

    {"cp1251", E::Windows1251},
    {"windows-1251", E::Windows1251},
    {"x-cp1251", E::Windows1251},

    {"ansi_x3.4-1968", E::Windows1252},
    {"ascii", E::Windows1252},
    {"cp1252", E::Windows1252},
    {"cp819", E::Windows1252},
    {"csisolatin1", E::Windows1252},
    {"ibm819", E::Windows1252},
    {"iso-8859-1", E::Windows1252},
    {"iso-ir-100", E::Windows1252},
    {"iso8859-1", E::Windows1252},
    {"iso88591", E::Windows1252},
    {"iso_8859-1", E::Windows1252},
    {"iso_8859-1:1987", E::Windows1252},
    {"l1", E::Windows1252},
    {"latin1", E::Windows1252},
    {"us-ascii", E::Windows1252},
    {"windows-1252", E::Windows1252},
    {"x-cp1252", E::Windows1252},

    {"cp1253", E::Windows1253},
    {"windows-1253", E::Windows1253},
    {"x-cp1253", E::Windows1253},

    {"cp1254", E::Windows1254},
    {"csisolatin5", E::Windows1254},
    {"iso-8859-9", E::Windows1254},
    {"iso-ir-148", E::Windows1254},
    {"iso8859-9", E::Windows1254},
    {"iso88599", E::Windows1254},
    {"iso_8859-9", E::Windows1254},
    {"iso_8859-9:1989", E::Windows1254},
    {"l5", E::Windows1254},
    {"latin5", E::Windows1254},
    {"windows-1254", E::Windows1254},
    {"x-cp1254", E::Windows1254},

    {"cp1255", E::Windows1255},
    {"windows-1255", E::Windows1255},
    {"x-cp1255", E::Windows1255},

    {"cp1256", E::Windows1256},
    {"windows-1256", E::Windows1256},
    {"x-cp1256", E::Windows1256},

    {"cp1257", E::Windows1257},
    {"windows-1257", E::Windows1257},
    {"x-cp1257", E::Windows1257},

    {"cp1258", E::Windows1258},
    {"windows-1258", E::Windows1258},
    {"x-cp1258", E::Windows1258},

    {"x-mac-cyrillic", E::XMacCyrillic},
    {"x-mac-ukrainian", E::XMacCyrillic},

    {"chinese", E::Gbk},
    {"csgb2312", E::Gbk},
    {"csiso58gb231280", E::Gbk},
    {"gb2312", E::Gbk},
    {"gb_2312", E::Gbk},
    {"gb_2312-80", E::Gbk},
    {"gbk", E::Gbk},
    {"iso-ir-58", E::Gbk},
    {"x-gbk", E::Gbk},

    {"gb18030", E::Gb18030},

    {"big5", E::Big5},
    {"big5-hkscs", E::Big5},
    {"cn-big5", E::Big5},
    {"csbig5", E::Big5},
    {"x-x-big5", E::Big5},

    {"cseucpkdfmtjapanese", E::EucJp},
    {"euc-jp", E::EucJp},
    {"x-euc-jp", E::EucJp},

    {"csiso2022jp", E::Iso2022Jp},
    {"iso-2022-jp", E::Iso2022Jp},

    {"csshiftjis", E::ShiftJis},
    {"ms932", E::ShiftJis},
    {"ms_kanji", E::ShiftJis},
    {"shift-jis", E::ShiftJis},
    {"shift_jis", E::ShiftJis},
    {"sjis", E::ShiftJis},
    {"windows-31j", E::ShiftJis},
    {"x-sjis", E::ShiftJis},

    {"cseuckr", E::EucKr},
    {"csksc56011987", E::EucKr},
    {"euc-kr", E::EucKr},
    {"iso-ir-149", E::EucKr},
    {"korean", E::EucKr},
    {"ks_c_5601-1987", E::EucKr},
    {"ks_c_5601-1989", E::EucKr},
    {"ksc5601", E::EucKr},
    {"ksc_5601", E::EucKr},
    {"windows-949", E::EucKr},

    {"unicodefffe", E::Utf16Be},
    {"utf-16be", E::Utf16Be},

    {"csunicode", E::Utf16Le},
    {"iso-10646-ucs-2", E::Utf16Le},
    {"ucs-2", E::Utf16Le},
    {"unicode", E::Utf16Le},
    {"unicodefeff", E::Utf16Le},
    {"utf-16", E::Utf16Le},
    {"utf-16le", E::Utf16Le},

    {"x-user-defined", E::XUserDefined},
};

// Evaluated at compile time to size the lookup's buffer, so adding a longer label to the table
// enlarges the buffer without another edit. With the present rows the result is 19, from
// "cseucpkdfmtjapanese".
constexpr std::size_t longest_label() {
  std::size_t n = 0;
  // The parameter is a length in bytes without a terminator, which is also how the lookup measures
  // its input.
  for (const auto& entry : label_table) n = entry.label.size() > n ? entry.label.size() : n;
  return n;
}

}  // namespace

// The views refer to string literals, so they stay valid for the whole run and the caller frees
// nothing. Each name returned by a case, once folded to lower case, is also a label in the table
// for the same encoding: Iso8859_8I gives "ISO-8859-8-I", and looking that up gives Iso8859_8I
// again. A new enumerator needs a case here and a matching row in the table to keep that round
// trip.
std::string_view canonical_name(Encoding encoding) noexcept {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out
  // one that was added without a name.
  switch (encoding) {
    case E::Utf8: return "UTF-8";
    case E::Ibm866: return "IBM866";
    case E::Iso8859_2: return "ISO-8859-2";
    case E::Iso8859_3: return "ISO-8859-3";
    case E::Iso8859_4: return "ISO-8859-4";
    case E::Iso8859_5: return "ISO-8859-5";
    case E::Iso8859_6: return "ISO-8859-6";
    case E::Iso8859_7: return "ISO-8859-7";
    case E::Iso8859_8: return "ISO-8859-8";
    case E::Iso8859_8I: return "ISO-8859-8-I";
    case E::Iso8859_10: return "ISO-8859-10";
    case E::Iso8859_13: return "ISO-8859-13";
    case E::Iso8859_14: return "ISO-8859-14";
    case E::Iso8859_15: return "ISO-8859-15";
    case E::Iso8859_16: return "ISO-8859-16";
    case E::Koi8R: return "KOI8-R";
    case E::Koi8U: return "KOI8-U";
    case E::Macintosh: return "macintosh";
    case E::Windows874: return "windows-874";
    case E::Windows1250: return "windows-1250";
    case E::Windows1251: return "windows-1251";
    case E::Windows1252: return "windows-1252";
    case E::Windows1253: return "windows-1253";
    case E::Windows1254: return "windows-1254";
    case E::Windows1255: return "windows-1255";
    case E::Windows1256: return "windows-1256";
    case E::Windows1257: return "windows-1257";
    case E::Windows1258: return "windows-1258";
    case E::XMacCyrillic: return "x-mac-cyrillic";
    case E::Gbk: return "GBK";
    case E::Gb18030: return "gb18030";
    case E::Big5: return "Big5";
    case E::EucJp: return "EUC-JP";
    case E::Iso2022Jp: return "ISO-2022-JP";
    case E::ShiftJis: return "Shift_JIS";
    case E::EucKr: return "EUC-KR";
    case E::Utf16Be: return "UTF-16BE";
    case E::Utf16Le: return "UTF-16LE";
    case E::XUserDefined: return "x-user-defined";
  }
  // Reached only by a value that matches no enumerator, such as an integer cast to the type; the
  // function still has to return something, and it cannot report an error.
  return "UTF-8";
}

// Maps a numeric font charset to a label spelled exactly as in the table, so passing the result to
// encoding_for_label finds an encoding: 204 gives "windows-1251", which selects Windows1251. A
// number without a case gives none, leaving the choice of a fallback to the caller. A label added
// here must also be in the table, or the later lookup comes back empty.
std::optional<std::string_view> font_charset_label(std::int32_t charset) noexcept {
  switch (charset) {
    case 77: return "macintosh";
    // Two numbers can share one label; 78 and 128 both give "shift_jis".
    case 78: case 128: return "shift_jis";
    case 79: case 129: return "euc-kr";
    case 80: case 134: return "gbk";
    case 81: case 136: return "big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    default: return std::nullopt;
  }
}

// Works without heap allocation, on a trimmed view and a fixed buffer. For " Latin1 " the trimmed
// view has 6 bytes, folding turns 'L' into 'l', and the key "latin1" matches the row for
// Windows1252. The scan is linear, so the cost grows with the table.
std::optional<Encoding> encoding_for_label(std::string_view label) noexcept {
  const std::string_view trimmed = trim_white_space(label);
  // Has to be a constant expression because it is the size of an array.
  constexpr std::size_t max_len = longest_label();
  // The upper bound protects the buffer as well as saving a scan: the folding loop writes one byte
  // per input byte, so a 20-byte label would run past a 19-byte array. An empty label matches no
  // row and is refused here too.
  if (trimmed.empty() || trimmed.size() > max_len) return std::nullopt;
  std::array<char, max_len> folded{};
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    // Only A to Z change, whatever the locale. Other bytes, including those of non-ASCII
    // characters, are kept, so they cannot turn into a letter that matches a row.
    folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The length is given explicitly because a label of the maximum length fills the buffer and
  // leaves no terminating zero; it also keeps the unused tail out of the comparison.
  const std::string_view key(folded.data(), trimmed.size());
  for (const auto& entry : label_table) {
    // Whole strings are compared, so "utf-8x" does not match "utf-8".
    if (entry.label == key) return entry.encoding;
  }
  return std::nullopt;
}

}  // namespace nilvo
