// The schemes of single scripts: Greek, Armenian, Georgian, Hebrew and
// Arabic by their letter tables and few context rules; Devanagari by
// syllables; Thai letter by letter; kana in the Kunrei style.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/translit/translit.hpp"
#include "nilvo-engine/src/translit/translit_tables.hpp"

namespace nilvo {

namespace {

using translit_detail::cased_text;
using translit_detail::find_letter;
using translit_detail::Letter;
using translit_detail::sorted_letters;

// Only lower-case letters without accents are keys: cased_text looks a capital up by its
// lower-case form, and transliterate_greek splits accents off first. Final sigma U+03C2 has its
// own entry beside U+03C3, both giving s.
constexpr Letter greek_letters[] = {
    {0x03B1, "a"}, {0x03B2, "v"}, {0x03B3, "g"}, {0x03B4, "d"}, {0x03B5, "e"}, {0x03B6, "z"}, {0x03B7, "\u012b"},
    {0x03B8, "th"}, {0x03B9, "i"}, {0x03BA, "k"}, {0x03BB, "l"}, {0x03BC, "m"}, {0x03BD, "n"}, {0x03BE, "x"},
    {0x03BF, "o"}, {0x03C0, "p"}, {0x03C1, "r"}, {0x03C2, "s"}, {0x03C3, "s"}, {0x03C4, "t"}, {0x03C5, "y"},
    {0x03C6, "f"}, {0x03C7, "ch"}, {0x03C8, "ps"}, {0x03C9, "\u014d"}, {0x03DB, "st"}, {0x03DD, "w"},
    {0x03DF, "q"}, {0x03E1, "ss"},
};
// find_letter searches by halving, so a key out of order could make it miss letters that are in
// the table. The check is strict, so a key entered twice stops the build as well. The same holds
// for each table below.
static_assert(sorted_letters(greek_letters));

// Lower-case keys only, since capitals are found through cased_text. The ligature U+0587 is one
// key that yields two letters, ew.
constexpr Letter armenian_letters[] = {
    {0x0561, "a"}, {0x0562, "b"}, {0x0563, "g"}, {0x0564, "d"}, {0x0565, "e"}, {0x0566, "z"}, {0x0567, "\u0113"},
    {0x0568, "\u00eb"}, {0x0569, "t\u2019"}, {0x056A, "\u017e"}, {0x056B, "i"}, {0x056C, "l"}, {0x056D, "x"},
    {0x056E, "\u00e7"}, {0x056F, "k"}, {0x0570, "h"}, {0x0571, "j"}, {0x0572, "\u0121"},
    {0x0573, "\u010d\u0323"}, {0x0574, "m"}, {0x0575, "y"}, {0x0576, "n"}, {0x0577, "\u0161"}, {0x0578, "o"},
    {0x0579, "\u010d"}, {0x057A, "p"}, {0x057B, "\u01f0"}, {0x057C, "\u1e59"}, {0x057D, "s"}, {0x057E, "v"},
    {0x057F, "t"}, {0x0580, "r"}, {0x0581, "c\u2019"}, {0x0582, "w"}, {0x0583, "p\u2019"}, {0x0584, "k\u2019"},
    {0x0585, "\u00f2"}, {0x0586, "f"}, {0x0587, "ew"},
};
static_assert(sorted_letters(armenian_letters));

// These letters are looked up as they stand through by_letters, with no case step, so a character
// needs its own entry here to be changed.
constexpr Letter georgian_letters[] = {
    {0x10D0, "a"}, {0x10D1, "b"}, {0x10D2, "g"}, {0x10D3, "d"}, {0x10D4, "e"}, {0x10D5, "v"}, {0x10D6, "z"},
    {0x10D7, "t\u2019"}, {0x10D8, "i"}, {0x10D9, "k"}, {0x10DA, "l"}, {0x10DB, "m"}, {0x10DC, "n"}, {0x10DD, "o"},
    {0x10DE, "p"}, {0x10DF, "\u017e"}, {0x10E0, "r"}, {0x10E1, "s"}, {0x10E2, "t"}, {0x10E3, "u"},
    {0x10E4, "p\u2019"}, {0x10E5, "k\u2019"}, {0x10E6, "\u1e21"}, {0x10E7, "q"}, {0x10E8, "\u0161"},
    {0x10E9, "\u010d\u2019"}, {0x10EA, "c\u2019"}, {0x10EB, "j"}, {0x10EC, "c"}, {0x10ED, "\u010d"},
    {0x10EE, "x"}, {0x10EF, "\u01f0"}, {0x10F0, "h"}, {0x10F1, "\u0113"}, {0x10F2, "y"}, {0x10F3, "w"},
    {0x10F4, "\u1e96"}, {0x10F5, "\u014d"}, {0x10F6, "f"},
};
static_assert(sorted_letters(georgian_letters));

// Final forms share the Latin text of their ordinary letters, as U+05DA and U+05DB both give k. An
// entry with empty text, such as the dagesh U+05BC, drops the character, while a character with no
// entry is copied. The shin and sin dots have no entry because the shin branch of
// transliterate_hebrew reads them.
constexpr Letter hebrew_letters[] = {
    {0x05B0, "\u0259"}, {0x05B1, "\u0115"}, {0x05B2, "\u0103"}, {0x05B3, "\u014f"}, {0x05B4, "i"},
    {0x05B5, "\u0113"}, {0x05B6, "e"}, {0x05B7, "a"}, {0x05B8, "\u0101"}, {0x05B9, "\u014d"},
    {0x05BA, "\u014d"}, {0x05BB, "u"}, {0x05BC, ""}, {0x05BE, "-"}, {0x05C3, ":"}, {0x05D0, "\u02be"},
    {0x05D1, "b"}, {0x05D2, "g"}, {0x05D3, "d"}, {0x05D4, "h"}, {0x05D5, "w"}, {0x05D6, "z"}, {0x05D7, "\u1e25"},
    {0x05D8, "\u1e6d"}, {0x05D9, "y"}, {0x05DA, "k"}, {0x05DB, "k"}, {0x05DC, "l"}, {0x05DD, "m"}, {0x05DE, "m"},
    {0x05DF, "n"}, {0x05E0, "n"}, {0x05E1, "s"}, {0x05E2, "\u02bf"}, {0x05E3, "p"}, {0x05E4, "p"},
    {0x05E5, "\u1e63"}, {0x05E6, "\u1e63"}, {0x05E7, "q"}, {0x05E8, "r"}, {0x05E9, "\u0161"}, {0x05EA, "t"},
    {0x05F3, "'"}, {0x05F4, "\""},
};
static_assert(sorted_letters(hebrew_letters));

// The shadda U+0651 is left out on purpose of lookup: transliterate_arabic handles it before it
// searches here. The sukun U+0652 has an entry with empty text, so it vanishes instead of being
// copied.
constexpr Letter arabic_letters[] = {
    {0x060C, ","}, {0x061B, ";"}, {0x061F, "?"}, {0x0621, "\u02be"}, {0x0622, "\u02be\u0101"},
    {0x0623, "\u02be"}, {0x0624, "\u02be"}, {0x0625, "\u02be"}, {0x0626, "\u02be"}, {0x0627, "\u0101"},
    {0x0628, "b"}, {0x0629, "\u1e97"}, {0x062A, "t"}, {0x062B, "\u1e6f"}, {0x062C, "\u01e7"},
    {0x062D, "\u1e25"}, {0x062E, "\u1e96"}, {0x062F, "d"}, {0x0630, "\u1e0f"}, {0x0631, "r"}, {0x0632, "z"},
    {0x0633, "s"}, {0x0634, "\u0161"}, {0x0635, "\u1e63"}, {0x0636, "\u1e0d"}, {0x0637, "\u1e6d"},
    {0x0638, "\u1e93"}, {0x0639, "\u02bf"}, {0x063A, "\u0121"}, {0x0641, "f"}, {0x0642, "q"}, {0x0643, "k"},
    {0x0644, "l"}, {0x0645, "m"}, {0x0646, "n"}, {0x0647, "h"}, {0x0648, "w"}, {0x0649, "\u1ef3"}, {0x064A, "y"},
    {0x064B, "an"}, {0x064C, "un"}, {0x064D, "in"}, {0x064E, "a"}, {0x064F, "u"}, {0x0650, "i"}, {0x0652, ""},
    {0x0660, "0"}, {0x0661, "1"}, {0x0662, "2"}, {0x0663, "3"}, {0x0664, "4"}, {0x0665, "5"}, {0x0666, "6"},
    {0x0667, "7"}, {0x0668, "8"}, {0x0669, "9"}, {0x0670, "\u0101"}, {0x067E, "p"}, {0x0686, "\u010d"},
    {0x0698, "\u017e"}, {0x06A4, "v"}, {0x06A9, "k"}, {0x06AF, "g"}, {0x06CC, "y"},
};
static_assert(sorted_letters(arabic_letters));

// The Latin text carries no vowel. transliterate_devanagari adds the inherent a, or the vowel sign
// that replaces it, so an a written here would come out twice.
constexpr Letter devanagari_consonants[] = {
    {0x0915, "k"}, {0x0916, "kh"}, {0x0917, "g"}, {0x0918, "gh"}, {0x0919, "\u1e45"}, {0x091A, "c"},
    {0x091B, "ch"}, {0x091C, "j"}, {0x091D, "jh"}, {0x091E, "\u00f1"}, {0x091F, "\u1e6d"}, {0x0920, "\u1e6dh"},
    {0x0921, "\u1e0d"}, {0x0922, "\u1e0dh"}, {0x0923, "\u1e47"}, {0x0924, "t"}, {0x0925, "th"}, {0x0926, "d"},
    {0x0927, "dh"}, {0x0928, "n"}, {0x092A, "p"}, {0x092B, "ph"}, {0x092C, "b"}, {0x092D, "bh"}, {0x092E, "m"},
    {0x092F, "y"}, {0x0930, "r"}, {0x0932, "l"}, {0x0933, "\u1e37"}, {0x0935, "v"}, {0x0936, "\u015b"},
    {0x0937, "\u1e63"}, {0x0938, "s"}, {0x0939, "h"},
};
static_assert(sorted_letters(devanagari_consonants));

// Keyed by the plain consonant, not by a precomposed letter: NFC keeps U+0958 to U+095F split into
// consonant and nukta, so the loop meets two code points and looks the first one up here.
constexpr Letter devanagari_nukta_forms[] = {
    {0x0915, "q"}, {0x0916, "k\u035fh"}, {0x0917, "\u0121"}, {0x091C, "z"}, {0x0921, "\u1e5b"},
    {0x0922, "\u1e5bh"}, {0x092B, "f"}, {0x092F, "\u1e8f"},
};
static_assert(sorted_letters(devanagari_nukta_forms));

// Kept apart from the independent vowels because a sign takes the place of the inherent a of the
// consonant before it, which an independent vowel does not.
constexpr Letter devanagari_vowel_signs[] = {
    {0x093E, "\u0101"}, {0x093F, "i"}, {0x0940, "\u012b"}, {0x0941, "u"}, {0x0942, "\u016b"},
    {0x0943, "r\u0325"}, {0x0944, "r\u0325\u0304"}, {0x0945, "\u00ea"}, {0x0947, "e"}, {0x0948, "ai"},
    {0x0949, "\u00f4"}, {0x094B, "o"}, {0x094C, "au"}, {0x0962, "l\u0325"}, {0x0963, "l\u0325\u0304"},
};
static_assert(sorted_letters(devanagari_vowel_signs));

// Characters that stand alone: independent vowels, nasal and breath marks, punctuation and digits.
// They are written as they are, and no inherent a follows them.
constexpr Letter devanagari_letters[] = {
    {0x0901, "m\u0310"}, {0x0902, "\u1e41"}, {0x0903, "\u1e25"}, {0x0905, "a"}, {0x0906, "\u0101"},
    {0x0907, "i"}, {0x0908, "\u012b"}, {0x0909, "u"}, {0x090A, "\u016b"}, {0x090B, "r\u0325"},
    {0x090C, "l\u0325"}, {0x090D, "\u00ea"}, {0x090F, "e"}, {0x0910, "ai"}, {0x0911, "\u00f4"}, {0x0913, "o"},
    {0x0914, "au"}, {0x093D, "\u2019"}, {0x0950, "o\u1e41"}, {0x0960, "r\u0325\u0304"},
    {0x0961, "l\u0325\u0304"}, {0x0964, "."}, {0x0965, ".."}, {0x0966, "0"}, {0x0967, "1"}, {0x0968, "2"},
    {0x0969, "3"}, {0x096A, "4"}, {0x096B, "5"}, {0x096C, "6"}, {0x096D, "7"}, {0x096E, "8"}, {0x096F, "9"},
};
static_assert(sorted_letters(devanagari_letters));

// Tone and other marks map to combining characters, which attach to the Latin text written just
// before them, so they depend on the output keeping the order of the input. The currency sign
// U+0E3F maps to itself.
constexpr Letter thai_letters[] = {
    {0x0E01, "k"}, {0x0E02, "k\u0304h"}, {0x0E03, "\u1e33\u0304h"}, {0x0E04, "kh"}, {0x0E05, "k\u031bh"},
    {0x0E06, "\u1e33h"}, {0x0E07, "ng"}, {0x0E08, "c"}, {0x0E09, "c\u0304h"}, {0x0E0A, "ch"}, {0x0E0B, "s"},
    {0x0E0C, "c\u0323h"}, {0x0E0D, "\u1ef5"}, {0x0E0E, "\u1e0d"}, {0x0E0F, "\u1e6d"},
    {0x0E10, "\u1e6d\u0304h"}, {0x0E11, "\u1e6fh"}, {0x0E12, "t\u031bh"}, {0x0E13, "\u1e47"}, {0x0E14, "d"},
    {0x0E15, "t"}, {0x0E16, "t\u0304h"}, {0x0E17, "th"}, {0x0E18, "\u1e6dh"}, {0x0E19, "n"}, {0x0E1A, "b"},
    {0x0E1B, "p"}, {0x0E1C, "p\u0304h"}, {0x0E1D, "f\u0304"}, {0x0E1E, "ph"}, {0x0E1F, "f"},
    {0x0E20, "p\u0323h"}, {0x0E21, "m"}, {0x0E22, "y"}, {0x0E23, "r"}, {0x0E24, "v"}, {0x0E25, "l"},
    {0x0E26, "\u0142"}, {0x0E27, "w"}, {0x0E28, "\u1e63\u0304"}, {0x0E29, "s\u031b\u0304"},
    {0x0E2A, "s\u0304"}, {0x0E2B, "h\u0304"}, {0x0E2C, "\u1e37"}, {0x0E2D, "x"}, {0x0E2E, "\u1e25"},
    {0x0E30, "a"}, {0x0E31, "\u1ea1"}, {0x0E32, "\u0101"}, {0x0E33, "\u00e5"}, {0x0E34, "i"},
    {0x0E35, "\u012b"}, {0x0E36, "\u1ee5"}, {0x0E37, "\u1ee5\u0304"}, {0x0E38, "u"}, {0x0E39, "\u016b"},
    {0x0E3A, "\u0323"}, {0x0E3F, "\u0e3f"}, {0x0E40, "e"}, {0x0E41, "\u00e6"}, {0x0E42, "o"},
    {0x0E43, "\u0131"}, {0x0E44, "\u1ecb"}, {0x0E45, "\u01c2"}, {0x0E46, "\u01c2"}, {0x0E47, "\u0306"},
    {0x0E48, "\u0300"}, {0x0E49, "\u0302"}, {0x0E4A, "\u0301"}, {0x0E4B, "\u030c"}, {0x0E4C, "\u0312"},
    {0x0E4D, "\u030a"}, {0x0E4E, "\u030d"}, {0x0E50, "0"}, {0x0E51, "1"}, {0x0E52, "2"}, {0x0E53, "3"},
    {0x0E54, "4"}, {0x0E55, "5"}, {0x0E56, "6"}, {0x0E57, "7"}, {0x0E58, "8"}, {0x0E59, "9"},
};
static_assert(sorted_letters(thai_letters));

// Hiragana only, as transliterate_kana folds katakana first. Small vowels read like full ones.
// Small tsu U+3063 and small ya, yu and yo have no entry, since the loop treats them by what
// stands around them.
constexpr Letter kana_letters[] = {
    {0x3041, "a"}, {0x3042, "a"}, {0x3043, "i"}, {0x3044, "i"}, {0x3045, "u"}, {0x3046, "u"}, {0x3047, "e"},
    {0x3048, "e"}, {0x3049, "o"}, {0x304A, "o"}, {0x304B, "ka"}, {0x304C, "ga"}, {0x304D, "ki"}, {0x304E, "gi"},
    {0x304F, "ku"}, {0x3050, "gu"}, {0x3051, "ke"}, {0x3052, "ge"}, {0x3053, "ko"}, {0x3054, "go"}, {0x3055, "sa"},
    {0x3056, "za"}, {0x3057, "si"}, {0x3058, "zi"}, {0x3059, "su"}, {0x305A, "zu"}, {0x305B, "se"}, {0x305C, "ze"},
    {0x305D, "so"}, {0x305E, "zo"}, {0x305F, "ta"}, {0x3060, "da"}, {0x3061, "ti"}, {0x3062, "zi"}, {0x3064, "tu"},
    {0x3065, "zu"}, {0x3066, "te"}, {0x3067, "de"}, {0x3068, "to"}, {0x3069, "do"}, {0x306A, "na"}, {0x306B, "ni"},
    {0x306C, "nu"}, {0x306D, "ne"}, {0x306E, "no"}, {0x306F, "ha"}, {0x3070, "ba"}, {0x3071, "pa"}, {0x3072, "hi"},
    {0x3073, "bi"}, {0x3074, "pi"}, {0x3075, "hu"}, {0x3076, "bu"}, {0x3077, "pu"}, {0x3078, "he"}, {0x3079, "be"},
    {0x307A, "pe"}, {0x307B, "ho"}, {0x307C, "bo"}, {0x307D, "po"}, {0x307E, "ma"}, {0x307F, "mi"}, {0x3080, "mu"},
    {0x3081, "me"}, {0x3082, "mo"}, {0x3084, "ya"}, {0x3086, "yu"}, {0x3088, "yo"}, {0x3089, "ra"}, {0x308A, "ri"},
    {0x308B, "ru"}, {0x308C, "re"}, {0x308D, "ro"}, {0x308F, "wa"}, {0x3090, "wi"}, {0x3091, "we"}, {0x3092, "o"},
    {0x3093, "n"}, {0x3094, "vu"},
};
static_assert(sorted_letters(kana_letters));


// Replaces each character on its own, with no look at its neighbours. The test is on the pointer,
// not on the text found, so an entry with empty text removes its character and only a character
// with no entry is copied.
std::string by_letters(std::u32string_view text, std::span<const Letter> table) {
  std::string out;
  // A guess at the final size that saves reallocations; a longer result still grows as usual.
  out.reserve(text.size() * 2);
  for (char32_t c : text) {
    if (const Letter* letter = find_letter(table, c))
      out += letter->to;
    else
      append_utf8(out, c);
  }
  return out;
}


// Gives the empty view both for a character with no entry and for one whose text is empty, so a
// caller that appends the result drops unmapped characters instead of copying them.
std::string_view latin_of(std::span<const Letter> table, char32_t c) {
  const Letter* letter = find_letter(table, c);
  return letter != nullptr ? letter->to : std::string_view{};
}

// â for a, and so on: a long vowel of the kana scheme.
void lengthen_last_vowel(std::string& out) {
  // Calling back() on an empty string is undefined, and a length mark may well be the first
  // character of the text. It then writes nothing.
  if (out.empty()) return;
  const char* longer = nullptr;
  // Only the last byte is tested. A vowel that is already long ends in a UTF-8 continuation byte
  // and falls to the default, so a second length mark changes nothing: ka, then kâ, then still kâ.
  switch (out.back()) {
    case 'a': longer = "\u00e2"; break;
    case 'e': longer = "\u00ea"; break;
    case 'i': longer = "\u00ee"; break;
    case 'o': longer = "\u00f4"; break;
    case 'u': longer = "\u00fb"; break;
    default: return;
  }
  // The vowel matched above is plain ASCII, so removing one byte removes the whole letter.
  out.pop_back();
  out += longer;
}

}  // namespace

std::string transliterate_greek(std::string_view text) {
  // Decomposing first lets one table entry serve every accented form. For ά, the α becomes a, the
  // acute U+0301 is not in the table and follows it unchanged, and the final NFC joins the two
  // into á. The null rule means that no letter is changed by its neighbours.
  return nfc_text(cased_text(to_code_points(nfd_text(text)), greek_letters, nullptr));
}

std::string transliterate_armenian(std::string_view text) {
  // The table holds lower-case letters, so capitals rely on the case rule of cased_text;
  // by_letters would leave them untouched.
  return cased_text(to_code_points(text), armenian_letters, nullptr);
}

std::string transliterate_georgian(std::string_view text) {
  return by_letters(to_code_points(text), georgian_letters);
}

std::string transliterate_hebrew(std::string_view text) {
  const std::u32string cs = to_code_points(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const char32_t c = cs[i];
    // Read even at the last letter, so code_point_at is counted on to accept an index past the end
    // and to return none of the marks tested below.
    const char32_t next = code_point_at(cs, i + 1);
    // ASCII has no entry in the table, so it is copied without a search.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c == 0x05D5) {  // vav: a holam or a dagesh makes it a vowel
      // The mark is consumed together with the vav. Without the increment the holam would be
      // looked up on its own and add a second vowel, ōō-like, after the ô; with no such mark the
      // letter is the consonant w.
      if (next == 0x05B9 || next == 0x05BA) {
        out += "\u00f4";
        ++i;
      } else if (next == 0x05BC) {
        out += "\u00fb";
        ++i;
      } else {
        out += 'w';
      }
    } else if (c == 0x05E9) {  // shin: its dots and points follow it
      // The letter cannot be written until all its marks are seen, because canonical order puts
      // the vowel points before the sin dot U+05C2. For U+05E9 U+05B8 U+05C2 the scan passes the
      // qamats, finds the dot and writes ś, and the second loop then adds ā.
      std::size_t end = i + 1;
      bool sin = false;
      for (; end < cs.size() && cs[end] >= 0x05B0 && cs[end] <= 0x05C7; ++end) sin = sin || cs[end] == 0x05C2;
      out += sin ? "\u015b" : "\u0161";
      // latin_of is used here because it drops marks without an entry. The two dots are already
      // expressed by the choice of ś or š, and copying them would leave Hebrew marks in the Latin
      // text.
      for (std::size_t k = i + 1; k < end; ++k) out += latin_of(hebrew_letters, cs[k]);
      // Stops on the last mark, as the increment of the outer loop then moves to the next letter.
      i = end - 1;
    } else if (const Letter* letter = find_letter(hebrew_letters, c)) {
      out += letter->to;
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

// A shadda doubles the last consonant before the vowel signs written since
// it: those wait in `signs` until the next consonant, so the copy is an
// append and runs of shaddas stay linear.
std::string transliterate_arabic(std::string_view text) {
  // In canonical order a fatha comes before the shadda, so the doubling is met after the vowel.
  // For U+0645 U+064E U+0651 the m goes to `out` and the a to `signs`, the shadda appends another
  // m to `out`, and the closing flush gives mma.
  const std::u32string cs = to_code_points(text);
  std::string out;
  out.reserve(text.size() * 2);
  std::string signs;
  // A view of a string literal in the constant table, so it stays valid while `out` grows and
  // reallocates.
  std::string_view consonant;
  bool has_consonant = false;
  for (char32_t c : cs) {
    if (c == 0x0651) {
      // With no mapped letter directly before its signs there is nothing to double, and the shadda
      // leaves no trace.
      if (has_consonant) out += consonant;
      continue;
    }
    const Letter* letter = find_letter(arabic_letters, c);
    // The range includes the sukun, whose empty text adds nothing, and the shadda, which never
    // gets this far. U+0670 lies outside the range and is named separately.
    const bool vowel_sign = (c >= 0x064B && c <= 0x0652) || c == 0x0670;
    if (letter != nullptr && vowel_sign) {
      (has_consonant ? signs : out) += letter->to;
      continue;
    }
    // The waiting signs belong to the previous letter, so they must be written before the new one;
    // a later flush would move the vowel behind the wrong consonant.
    out += signs;
    signs.clear();
    if (letter != nullptr) {
      out += letter->to;
      consonant = letter->to;
      has_consonant = true;
    } else {
      append_utf8(out, c);
      // A character outside the table, such as a space, ends the reach of a shadda, so one that
      // follows does not double a letter of the word before.
      has_consonant = false;
    }
  }
  // Text may end while signs still wait, and without this the last vowels would be lost.
  out += signs;
  return out;
}

// Each consonant takes its nukta and then its vowel sign or virama in one pass of the loop. For
// U+0939 U+093F U+0928 U+094D U+0926 U+0940 the passes write hi, n and dī, giving hindī.
std::string transliterate_devanagari(std::string_view text) {
  constexpr char32_t nukta = 0x093C;
  constexpr char32_t virama = 0x094D;
  const std::u32string cs = to_code_points(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const char32_t c = cs[i];
    if (const Letter* consonant = find_letter(devanagari_consonants, c)) {
      std::string_view latin = consonant->to;
      // The nukta is consumed even when the consonant has no form of its own in the table; the
      // plain Latin letter is then kept.
      if (code_point_at(cs, i + 1) == nukta) {
        ++i;
        if (const Letter* with_nukta = find_letter(devanagari_nukta_forms, c)) latin = with_nukta->to;
      }
      out += latin;
      // Read after the nukta is passed, as the vowel sign comes behind it: U+0921 U+093C U+093E
      // gives ṛā.
      const char32_t next = code_point_at(cs, i + 1);
      if (const Letter* sign = find_letter(devanagari_vowel_signs, next)) {
        out += sign->to;
        ++i;
      } else if (next == virama) {
        // A virama silences the inherent vowel, so it is skipped and nothing is written for it.
        ++i;
      } else {
        // The vowel is written at the end of a word too, so U+0930 U+093E U+092E gives rāma.
        out += 'a';
      }
    } else if (const Letter* letter = find_letter(devanagari_letters, c)) {
      out += letter->to;
    } else if (const Letter* sign = find_letter(devanagari_vowel_signs, c)) {
      // Reached only by a sign with no consonant directly before it, for instance at the start of
      // the text; it is written as its vowel.
      out += sign->to;
    } else if (c != nukta && c != virama) {
      // A nukta or virama that no consonant consumed is dropped; everything else without an entry
      // is copied.
      append_utf8(out, c);
    }
  }
  return out;
}

// Characters keep their stored order, so a vowel written before its consonant stays before it:
// U+0E40 U+0E01 gives ek.
std::string transliterate_thai(std::string_view text) { return by_letters(to_code_points(text), thai_letters); }

std::string transliterate_kana(std::string_view text) {
  // The table and the cases below name hiragana only, so katakana has to be folded before the loop
  // sees it. The length mark U+30FC is tested for by its own code.
  const std::u32string cs = fold_katakana(to_code_points(text));
  std::string out;
  out.reserve(text.size());
  bool geminate = false;
  for (char32_t c : cs) {
    switch (c) {
      // Only noted here, because the letter to double is known once the next kana is read: small
      // tsu followed by ti gives tti.
      case 0x3063: geminate = true; continue;
      case 0x3083:
      case 0x3085:
      case 0x3087:
        // The small kana merges with the syllable before it, so ki and small yo become kyo. When
        // the output does not end in i, nothing is removed and the whole syllable is appended.
        if (!out.empty() && out.back() == 'i') out.pop_back();
        out += c == 0x3083 ? "ya" : c == 0x3085 ? "yu" : "yo";
        continue;
      case 0x30FC: lengthen_last_vowel(out); continue;
      default: break;
    }
    const Letter* kana = find_letter(kana_letters, c);
    if (kana == nullptr) {
      append_utf8(out, c);
      // A small tsu counts only for the kana right after it. Before any other character, or at the
      // end of the text, it writes nothing.
      geminate = false;
      continue;
    }
    const std::string_view r = kana->to;
    if (geminate) out += r.front();
    // Taken after the doubled consonant is added, so it is the byte that the new syllable will
    // really follow.
    const char last = out.empty() ? '\0' : out.back();
    // The vowel i is left out, so it is never merged: o, o, ki, i becomes ôkii, with the first
    // pair joined and the last i written out.
    const bool vowel = r == "a" || r == "e" || r == "o" || r == "u";
    // A vowel lengthens an equal one, and u also lengthens o: ko followed by u gives kô. A vowel
    // that is already long no longer matches, since its last byte is not ASCII, so a third o is
    // written plainly.
    const bool lengthens = vowel && (last == r.front() || (r == "u" && last == 'o'));
    if (lengthens)
      lengthen_last_vowel(out);
    else
      out += r;
    geminate = false;
  }
  return out;
}

}  // namespace nilvo
