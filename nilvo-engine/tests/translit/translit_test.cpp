// Transliteration under each scheme and the two spelling tables: the case
// rule, the context rules, the run-cutting scheme and the per-script rules.

#include "nilvo-engine/src/translit/translit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Also used for the Modernize rows, where scheme holds the spelling table's word.
struct TranslitCase {
  std::string scheme;
  std::string text;
  std::string expected;
};

// A refused scheme ends the helper at that row, because ASSERT_TRUE returns from it, while a wrong
// text is reported and the rows go on. The streamed got.error() is evaluated only when the
// assertion fails, which matters because error() may not be called on a result that holds a value.
void expect_transliterated(const std::vector<TranslitCase>& cases) {
  for (const TranslitCase& c : cases) {
    const std::expected<std::string, std::string> got = transliterate(c.text, c.scheme);
    ASSERT_TRUE(got.has_value()) << c.scheme << " " << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.scheme << ": " << c.text;
  }
}

// Several words lead to one scheme, and some of them, like kunrei, are accepted without appearing
// in the list of the error message. Folding shows in the quoted word: XYZ becomes 'xyz', ГОСТ
// stays as typed, and the trailing blank of 'iso ' is kept.
TEST(Translit, SchemeWordsFoldOnlyAsciiAndTheEmptyWordIsIso) {
  expect_transliterated({
      {"Gost", "цирк", "cirk"},
      {"GOST-B", "цирк", "cirk"},
      {"gost-7.79", "цирк", "cirk"},
      {"", "Москва", "Moskva"},
      {"ISO9", "Жуков", "Žukov"},
      {"гост-а", "Жуков", "Žukov"},
      {"kunrei", "し", "si"},
  });
  const std::string list =
      " (iso, iso9, iso843, iso9985, iso9984, iso259, iso233, iso15919, iso11940, iso3602; for Russian: "
      "gost/гост, scientific/научная, bgn/бгн, passport/паспорт)";
  EXPECT_EQ(transliterate("дом", "ГОСТ").error(), "translit: unknown scheme 'ГОСТ'" + list);
  EXPECT_EQ(transliterate("x", "XYZ").error(), "translit: unknown scheme 'xyz'" + list);
  EXPECT_EQ(transliterate("x", "iso ").error(), "translit: unknown scheme 'iso '" + list);
}

// The case rule looks at the input's neighbours: a capital beside a capital
// is written in full upper case, a lone one in title case.
TEST(Translit, CyrillicSchemesAndTheCaseRule) {
  // Context decides some letters. Under bgn, е is "ye" at the start of a word, after a vowel,
  // after ъ and after a digit (Ель, поезд, объект, 1ель), but "e" in лес. Under gost, ц is "c"
  // before и and ы, and "cz" in цапля and at the end of конец. The case rule gives Shchuka for
  // Щука and SHCHUKA for ЩУКА. A letter that a scheme does not map, such as Ѣ under passport,
  // stays unchanged.
  expect_transliterated({
      {"bgn", "Ель", "Yelʹ"},
      {"bgn", "объект", "obʺyekt"},
      {"bgn", "поезд", "poyezd"},
      {"bgn", "лес", "les"},
      {"bgn", "ЁЖ", "YËZH"},
      {"bgn", "Щука", "Shchuka"},
      {"bgn", "ЩУКА", "SHCHUKA"},
      {"bgn", "1ель", "1yelʹ"},
      {"gost", "цирк", "cirk"},
      {"gost", "цапля", "czaplya"},
      {"gost", "Царь", "Czar`"},
      {"gost", "конец", "konecz"},
      {"gost", "ЦЫ", "CY`"},
      {"passport", "Мальчик", "Malchik"},
      {"passport", "Ъ", "Ie"},
      {"passport", "Ѣ", "Ѣ"},
      {"passport", "МАЛЬЧИК", "MALCHIK"},
      {"scientific", "Щука", "Ščuka"},
      {"scientific", "юг", "jug"},
      {"iso9", "Жуков", "Žukov"},
      {"iso9", "ЖУКОВ", "ŽUKOV"},
      {"iso9", "Ж.", "Ž."},
      {"iso9", "е\u0308ж", "ëž"},
      {"iso9", "Ӏ", "‡"},
      {"iso9", "ѵ", "y\u0300"},
      {"iso9", "Љ", "L\u0302"},
      {"iso9", "abc ЯЯ", "abc ÂÂ"},
  });
}

TEST(Translit, EmptyAndUnmappedTextPassThroughEveryScheme) {
  // value() throws if a scheme is refused, so each word in this list is also checked to be a known
  // one.
  for (const char* scheme : {"iso", "iso9", "gost", "bgn", "scientific", "passport", "iso843", "iso9985",
                             "iso9984", "iso259", "iso233", "iso15919", "iso11940", "iso3602"}) {
    EXPECT_EQ(transliterate("", scheme).value(), "") << scheme;
    EXPECT_EQ(transliterate("abc 12, 中文", scheme).value(), "abc 12, 中文") << scheme;
  }
}

// Runs of one script each go through their own scheme; spaces and marks
// join the run they stand in.
TEST(Translit, IsoCutsTheTextIntoRunsOfOneScript) {
  // No blank is needed between runs: ЖΑ is cut into a Cyrillic and a Greek run. Hiragana and
  // katakana are both converted around the Han character, which is kept.
  expect_transliterated({
      {"iso", "Москва Αθήνα", "Moskva Athī́na"},
      {"iso", "abc", "abc"},
      {"iso", "ДОМ ΑΘΗΝΑ", "DOM ATHĪNA"},
      {"iso", "Яx", "Âx"},
      {"iso", "の道ノ", "no道no"},
      {"iso", "Ж Ж", "Ž Ž"},
      {"iso", "ЖΑ", "ŽA"},
  });
}

TEST(Translit, GreekArmenianAndGeorgian) {
  // Θ becomes TH inside ΑΘΗΝΑ but Th after the accented capital of ΆΘ. An accent is kept as a
  // combining mark after the macron. Characters outside a scheme's table, such as ϐ or the
  // Armenian ligature, come through unchanged.
  expect_transliterated({
      {"iso843", "ΑΘΗΝΑ", "ATHĪNA"},
      {"iso843", "Αθήνα", "Ath\u012b\u0301na"},
      {"iso843", "ευ", "ey"},
      {"iso843", "ΆΘ", "ÁTh"},
      {"iso843", "λόγος ϐ", "lógos ϐ"},
      {"iso9985", "Երևան", "Erewan"},
      {"iso9985", "ճ", "č̣"},
      {"iso9985", "\uFB13", "\uFB13"},
      {"iso9984", "თბილისი", "t’bilisi"},
      {"iso9984", "\u1C90", "\u1C90"},
      {"iso9984", "\u10A0", "\u10A0"},
  });
}

TEST(Translit, HebrewVavShinAndPoints) {
  // Points decide the letter: the dot on shin selects š or ś, and vav is ô with holam, û with a
  // dagesh and w when bare. A dagesh in bet leaves no trace, while a shin dot on bet has no
  // meaning there and is kept.
  expect_transliterated({
      {"iso259", "שָׁלוֹם", "šālôm"},
      {"iso259", "שׂ", "ś"},
      {"iso259", "בּ", "b"},
      {"iso259", "וּ", "û"},
      {"iso259", "ו", "w"},
      {"iso259", "ב\u05C1", "b\u05C1"},
      {"iso259", "שׁ\u05BDa", "ša"},
  });
}

TEST(Translit, ArabicShaddaDoublesBeforeTheVowelSigns) {
  // Shadda repeats the consonant before it, on whichever side of the vowel sign it was typed, so
  // both orders give "bba". Each further one adds another copy: two give "bbb". With no consonant
  // directly before it, at the start, after a blank or after U+0640, it is dropped.
  expect_transliterated({
      {"iso233", "ب\u064E\u0651", "bba"},
      {"iso233", "ب\u0651\u064E", "bba"},
      {"iso233", "\u0651ب", "b"},
      {"iso233", "ب \u0651", "b "},
      {"iso233", "ب\u0651\u0651", "bbb"},
      {"iso233", "ب\u064E\u0651\u0651\u064F", "bbbau"},
      {"iso233", "\u064Eب", "ab"},
      {"iso233", "سلام ٹ", "slām ٹ"},
      {"iso233", "ب\u0640\u0651", "b\u0640"},
  });
}

TEST(Translit, DevanagariThaiAndKana) {
  // A Devanagari consonant carries an "a" unless a virama or a vowel sign follows, so नमस्ते is
  // na-ma-s-te. Thai keeps the written order, which puts the vowel of เก first. In kana, the small
  // っ doubles the next consonant and vanishes at the end, ー lengthens the vowel before it and
  // vanishes at the start, and long vowels get a circumflex, except that いい and えい stay "ii" and
  // "ei".
  expect_transliterated({
      {"iso15919", "नमस्ते", "namaste"},
      {"iso15919", "राम", "rāma"},
      {"iso15919", "क\u093C", "qa"},
      {"iso15919", "च\u093C", "ca"},
      {"iso15919", "क्ष", "kṣa"},
      {"iso15919", "\u094Dक", "ka"},
      {"iso15919", "ॐ १२।", "oṁ 12."},
      {"iso15919", "\u093F", "i"},
      {"iso11940", "กา", "kā"},
      {"iso11940", "เก", "ek"},
      {"iso11940", "ก\u0E48", "k\u0300"},
      {"iso11940", "฿", "฿"},
      {"iso3602", "とうきょう", "tôkyô"},
      {"iso3602", "トーキョー", "tôkyô"},
      {"iso3602", "がっこう", "gakkô"},
      {"iso3602", "しんぶん", "sinbun"},
      {"iso3602", "ちゃ", "tya"},
      {"iso3602", "いい", "ii"},
      {"iso3602", "ああ", "â"},
      {"iso3602", "えい", "ei"},
      {"iso3602", "んん", "nn"},
      {"iso3602", "あっ", "a"},
      {"iso3602", "ーあ", "a"},
      {"iso3602", "ｶ", "ｶ"},
  });
}

TEST(Modernize, PreReformRussianAndTheLongS) {
  // ъ is dropped at the end of a word and kept inside it, so подъездъ loses just the last one. It
  // needs a letter before it: alone or after a blank it stays. The long-s table also opens
  // ligatures, and the result is composed, so e with a combining acute comes back as é.
  const std::vector<TranslitCase> cases = {
      {"ru-1918", "міръ", "мир"},
      {"ru-1918", "Ѳеодоръ", "Феодор"},
      {"ru-1918", "ѣсть", "есть"},
      {"ru-1918", "миръ,", "мир,"},
      {"ru-1918", "объ", "об"},
      {"ru-1918", "подъездъ", "подъезд"},
      {"ru-1918", "Ъ", "Ъ"},
      {"ru-1918", " ъ", " ъ"},
      {"ru-1918", "abcъ", "abc"},
      {"ru-1918", "СѴНОДЪ ѷ", "СИНОД ѷ"},
      {"RU-1918", "", ""},
      {"long-s", "ſtate", "state"},
      {"Long-S", "ﬁne", "fine"},
      {"ligatures", "ﬀ ﬂ ﬃ ﬄ ﬅ ﬆ", "ff fl ffi ffl st st"},
      {"long-s", "e\u0301t", "ét"},
  };
  for (const TranslitCase& c : cases) {
    const std::expected<std::string, std::string> got = modernize_spelling(c.text, c.scheme);
    ASSERT_TRUE(got.has_value()) << c.scheme << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.scheme << ": " << c.text;
  }
  const std::string list = " (ru-1918/дореформенная, long-s)";
  EXPECT_EQ(modernize_spelling("x", "ДОРЕФОРМЕННАЯ").error(), "modernize: unknown spelling table 'ДОРЕФОРМЕННАЯ'" + list);
  // An empty table word is refused here, whereas transliterate takes an empty scheme as iso.
  EXPECT_EQ(modernize_spelling("x", "").error(), "modernize: unknown spelling table ''" + list);
}

}  // namespace
}  // namespace nilvo
