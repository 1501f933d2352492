// The number-word builders of the eleven shipped languages. An entry may hold
// several spellings separated by "/" ("dieciséis/dieciseis"): each is a word of
// its own with the entry's value. Compounds are made by each language's rule,
// every spelling of every part, the first-named part in the outer loop.

#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <algorithm>
#include <functional>

namespace nilvo {

namespace {

using Entries = std::initializer_list<std::string_view>;

// Calls `each` with every "/"-separated spelling of the entry, in order.
void for_spellings(std::string_view entry, const std::function<void(std::string_view)>& each) {
  // For "a/b" the first pass delivers "a" and drops two bytes, the second delivers "b" and
  // returns. The call comes before the end test, so the last or only spelling is delivered too; an
  // empty entry still causes one call, with empty text.
  while (true) {
    const std::size_t slash = entry.find('/');
    // With no slash left, slash is npos and substr returns the whole rest.
    each(entry.substr(0, slash));
    if (slash == std::string_view::npos) return;
    // Must stay after the npos return: npos + 1 wraps to 0, nothing would be removed and the loop
    // would not end.
    entry.remove_prefix(slash + 1);
  }
}

// Appends one NumberWord per spelling, in the order written and with no check for duplicates. The
// text becomes a std::string, so the entry's view need not outlive the call.
void add_entry(std::vector<NumberWord>& out, std::string_view entry, std::uint32_t value) {
  for_spellings(entry, [&](std::string_view spelling) { out.push_back({std::string(spelling), value}); });
}

// Entries numbered from `start`, one more each.
void add_numbered(std::vector<NumberWord>& out, Entries entries, std::uint32_t start) {
  // The counter moves per entry, not per spelling: in the Spanish list "dieciséis/dieciseis" gives
  // two words worth 16 and "diecisiete" follows with 17. Leaving out or swapping an entry
  // therefore shifts values without any error.
  for (std::string_view entry : entries) add_entry(out, entry, start++);
}

// The third part may be left out. In compounds the middle argument is the glue, so the caller's
// argument order sets the word order: joined("ein", "und", "zwanzig") is einundzwanzig.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

// The tens entries numbered from `first` in steps of ten: each spelling T
// itself, then compose(T, U) for every spelling U of the unit entries 1..9.
void add_tens_and_compounds(std::vector<NumberWord>& out, Entries tens, std::uint32_t first, Entries units,
                            const std::function<std::string(std::string_view, std::string_view)>& compose) {
  // Value of the current tens entry. The lambdas below capture it by reference and run at once, so
  // they see the value for the entry in hand.
  std::uint32_t t = first;
  for (std::string_view entry : tens) {
    for_spellings(entry, [&](std::string_view ten) {
      out.push_back({std::string(ten), t});
      // Restarts for each spelling of the ten, so in Portuguese both cinquenta and cinqüenta get
      // compounds worth 51 to 59.
      std::uint32_t u = 1;
      for (std::string_view unit : units) {
        // The unit's spellings share one u: "uno/un/una" after treinta gives three words worth 31.
        for_spellings(unit, [&](std::string_view one) { out.push_back({compose(ten, one), t + u}); });
        ++u;
      }
    });
    // Advanced per entry, outside the spelling callback; inside it, a second spelling of the same
    // ten would be worth ten more.
    t += 10;
  }
}

}  // namespace

// Fills only words: units, then 10 to 19, then 20 to 99 built by add_tens_and_compounds, then 100.
// The units list serves twice, alone and inside the compounds, so a spelling added to it also
// appears in 21 to 99 under each spelling of each ten.
NumberWords arabic_number_words() {
  const Entries units = {"واحد/واحدة",  "اثنان/اثنين/اثنتان/اثنتين", "ثلاثة/ثلاث",
                         "أربعة/أربع",  "خمسة/خمس",                  "ستة/ست",
                         "سبعة/سبع",    "ثمانية/ثماني/ثمان",         "تسعة/تسع"};
  NumberWords n;
  add_numbered(n.words, units, 1);
  add_numbered(n.words,
               {"عشرة/عشر", "أحد عشر/إحدى عشرة", "اثنا عشر/اثني عشر/اثنتا عشرة/اثنتي عشرة",
                "ثلاثة عشر/ثلاث عشرة", "أربعة عشر/أربع عشرة", "خمسة عشر/خمس عشرة", "ستة عشر/ست عشرة",
                "سبعة عشر/سبع عشرة", "ثمانية عشر/ثماني عشرة", "تسعة عشر/تسع عشرة"},
               10);
  // The unit first, then "و" joined to the tens word: واحد وعشرون.
  add_tens_and_compounds(n.words,
                         {"عشرون/عشرين", "ثلاثون/ثلاثين", "أربعون/أربعين", "خمسون/خمسين", "ستون/ستين",
                          "سبعون/سبعين", "ثمانون/ثمانين", "تسعون/تسعين"},
                         20, units, [](std::string_view ten, std::string_view one) { return joined(one, " و", ten); });
  add_entry(n.words, "مئة/مائة", 100);
  return n;
}

// Numbers are single written words here, so 21 to 99 are generated into words and the tens, units
// and joiner fields are left alone. The compounds need their own units list because its first
// entry differs from the one used for counting.
NumberWords german_number_words() {
  NumberWords n;
  add_numbered(n.words,
               {"eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun", "zehn", "elf", "zwölf",
                "dreizehn", "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"},
               1);
  // One composes as "ein", not "eins": einundzwanzig.
  add_tens_and_compounds(
      n.words, {"zwanzig", "dreißig/dreissig", "vierzig", "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"}, 20,
      {"ein", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun"},
      [](std::string_view ten, std::string_view one) { return joined(one, "und", ten); });
  n.words.push_back({"hundert", 100});
  n.words.push_back({"einhundert", 100});
  // Bare "ein" is not in words, which holds "eins" for 1; it appears as an article here and as an
  // extra hour word below, as in "ein Uhr".
  n.articles = {"ein", "eine", "einen", "einem", "einer", "eines"};
  n.hour_words_extra = {"ein"};
  return n;
}

// Numbers are split over fields: words holds 1 to 19 and 100, tens holds 20 to 90, units holds 1
// to 9. "Forty-two" is thus not stored anywhere; it comes from forty, 40, and two, 2, with the
// joiner between them.
NumberWords english_number_words() {
  NumberWords n;
  add_numbered(n.words,
               {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve",
                "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"},
               1);
  for (std::string_view hundred : {"hundred", "a hundred", "one hundred"})
    n.words.push_back({std::string(hundred), 100});
  // Twenty-one is read through the composed tens-units pattern, not through `words`.
  std::uint32_t t = 20;
  // Bare tens go into tens and not into words, so code that reads words alone does not see
  // "twenty".
  for (std::string_view tens : {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"}) {
    n.tens.push_back({std::string(tens), t});
    t += 10;
  }
  // Repeats the first nine entries of words, since the second half of a compound may not be a
  // teen: "twenty twelve" is no number word.
  add_numbered(n.units, {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}, 1);
  n.articles = {"a", "an"};
  // Pattern text, not literal text: one or more blanks or hyphens, so "twenty one" and
  // "twenty-one" both fit and "twentyone" does not.
  n.joiner = "[\\s\\-]+";
  return n;
}

// Spanish fuses its numbers up to 29, so those are listed one by one and the generated compounds
// start at 30. The position in the list is the value: veinte is the 20th entry, veintinueve the
// 29th.
NumberWords spanish_number_words() {
  NumberWords n;
  add_numbered(n.words,
               {"uno",          "dos",        "tres",          "cuatro",     "cinco",
                "seis",         "siete",      "ocho",          "nueve",      "diez",
                "once",         "doce",       "trece",         "catorce",    "quince",
                "dieciséis/dieciseis",        "diecisiete",    "dieciocho",  "diecinueve",
                "veinte",       "veintiuno/veintiún/veintiun/veintiuna",     "veintidós/veintidos",
                "veintitrés/veintitres",      "veinticuatro",  "veinticinco", "veintiséis/veintiseis",
                "veintisiete",  "veintiocho", "veintinueve"},
               1);
  // Three words with " y " between them: treinta y uno, treinta y un and treinta y una are all 31.
  add_tens_and_compounds(n.words, {"treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"},
                         30, {"uno/un/una", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"},
                         [](std::string_view ten, std::string_view one) { return joined(ten, " y ", one); });
  n.words.push_back({"cien", 100});
  n.words.push_back({"ciento", 100});
  // Bare un and una are kept out of words and given as articles; una returns as an hour word for
  // "a la una".
  n.articles = {"un", "una"};
  n.hour_words_extra = {"una"};
  return n;
}

NumberWords french_number_words() {
  // Positions 1..19; "un" is an article, not a number word.
  static constexpr std::string_view base[] = {
      "",         "un",     "deux",   "trois",  "quatre", "cinq",     "six",      "sept",     "huit",     "neuf",
      "dix",      "onze",   "douze",  "treize", "quatorze", "quinze", "seize",    "dix-sept", "dix-huit", "dix-neuf"};
  NumberWords n;
  // The index into base is the value, which is why base starts with an empty slot. Starting at 2
  // keeps "un" out of the plain words.
  for (std::uint32_t k = 2; k <= 19; ++k) n.words.push_back({std::string(base[k]), k});
  std::uint32_t t = 20;
  // Regular tens, 20 to 60. One takes " et " and no hyphen, with a masculine and a feminine form;
  // 2 to 9 take a hyphen: vingt et un is 21, vingt-deux 22.
  for (std::string_view tens : {"vingt", "trente", "quarante", "cinquante", "soixante"}) {
    n.words.push_back({std::string(tens), t});
    n.words.push_back({joined(tens, " et un"), t + 1});
    n.words.push_back({joined(tens, " et une"), t + 1});
    for (std::uint32_t k = 2; k <= 9; ++k) n.words.push_back({joined(tens, "-", base[k]), t + k});
    t += 10;
  }
  // The seventies count on from sixty with the teens, so the loop's pattern does not fit: 70 and
  // 71 are written out, and k = 12 gives soixante-douze, 60 + 12 = 72.
  n.words.push_back({"soixante-dix", 70});
  n.words.push_back({"soixante et onze", 71});
  for (std::uint32_t k = 12; k <= 19; ++k) n.words.push_back({joined("soixante-", base[k]), 60 + k});
  n.words.push_back({"quatre-vingts", 80});
  n.words.push_back({"quatre-vingt", 80});
  // The compounds drop the final s of quatre-vingts and take a hyphen even before un, so k runs
  // from 1 (81) through 19 (quatre-vingt-dix-neuf, 99) without a special case.
  for (std::uint32_t k = 1; k <= 19; ++k) n.words.push_back({joined("quatre-vingt-", base[k]), 80 + k});
  n.words.push_back({"cent", 100});
  n.articles = {"un", "une"};
  n.hour_words_extra = {"une"};
  return n;
}

NumberWords italian_number_words() {
  NumberWords n;
  add_numbered(n.words,
               {"uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove", "dieci", "undici",
                "dodici", "tredici", "quattordici", "quindici", "sedici", "diciassette", "diciotto", "diciannove"},
               1);
  std::uint32_t t = 20;
  // Cutting one byte removes the final vowel because each of these words ends in a plain ASCII i
  // or a. A word ending in an accented letter would be cut in the middle of a character.
  for (std::string_view tens :
       {"venti", "trenta", "quaranta", "cinquanta", "sessanta", "settanta", "ottanta", "novanta"}) {
    // Before uno and otto the tens word drops its final vowel: ventuno, ventotto.
    const std::string_view elided = tens.substr(0, tens.size() - 1);
    n.words.push_back({std::string(tens), t});
    n.words.push_back({joined(elided, "uno"), t + 1});
    // The short form used before a noun: ventun, 21 as well.
    n.words.push_back({joined(elided, "un"), t + 1});
    n.words.push_back({joined(tens, "due"), t + 2});
    n.words.push_back({joined(tens, "tré"), t + 3});
    n.words.push_back({joined(tens, "tre"), t + 3});
    n.words.push_back({joined(tens, "quattro"), t + 4});
    n.words.push_back({joined(tens, "cinque"), t + 5});
    n.words.push_back({joined(tens, "sei"), t + 6});
    n.words.push_back({joined(tens, "sette"), t + 7});
    n.words.push_back({joined(elided, "otto"), t + 8});
    n.words.push_back({joined(tens, "nove"), t + 9});
    t += 10;
  }
  n.words.push_back({"cento", 100});
  n.articles = {"un", "una"};
  n.hour_words_extra = {"una"};
  return n;
}

// The units list, um and uma included, is needed whole for the compounds, so the bare pair is
// added first and erased at the end. The erase compares the full text, which leaves "vinte e um"
// (21) in place.
NumberWords portuguese_number_words() {
  const Entries units = {"um/uma", "dois/duas", "três/tres", "quatro", "cinco", "seis", "sete", "oito", "nove"};
  NumberWords n;
  add_numbered(n.words, units, 1);
  add_numbered(n.words,
               {"dez", "onze", "doze", "treze", "catorze/quatorze", "quinze", "dezasseis/dezesseis",
                "dezassete/dezessete", "dezoito", "dezanove/dezenove"},
               10);
  add_tens_and_compounds(n.words,
                         {"vinte", "trinta", "quarenta", "cinquenta/cinqüenta", "sessenta", "setenta", "oitenta",
                          "noventa"},
                         20, units, [](std::string_view ten, std::string_view one) { return joined(ten, " e ", one); });
  n.words.push_back({"cem", 100});
  n.words.push_back({"cento", 100});
  // Bare um and uma are articles; the compounds holding them stay.
  std::erase_if(n.words, [](const NumberWord& w) { return w.text == "um" || w.text == "uma"; });
  n.articles = {"um", "uma"};
  n.hour_words_extra = {"uma"};
  return n;
}

// Case forms are listed as spellings of one value. Compounds up to 99 are not generated but read
// from tens, joiner and units, which lets the two halves stand in matching cases: двадцати пяти is
// 20 + 5.
NumberWords russian_number_words() {
  NumberWords n;
  add_numbered(n.units,
               {"один/одна/одно/одну/одного/одной/одному/одним/одном", "два/две/двух/двум/двумя",
                "три/трёх/трех/трём/трем/тремя", "четыре/четырёх/четырех/четырём/четырем/четырьмя",
                "пять/пяти/пятью", "шесть/шести/шестью", "семь/семи/семью", "восемь/восьми/восемью/восьмью",
                "девять/девяти/девятью"},
               1);
  // Copies the finished units. It has to come before the teens and сто are added, because the
  // assignment replaces whatever words holds.
  n.words = n.units;
  add_numbered(n.words,
               {"десять/десяти/десятью", "одиннадцать/одиннадцати/одиннадцатью",
                "двенадцать/двенадцати/двенадцатью", "тринадцать/тринадцати/тринадцатью",
                "четырнадцать/четырнадцати/четырнадцатью", "пятнадцать/пятнадцати/пятнадцатью",
                "шестнадцать/шестнадцати/шестнадцатью", "семнадцать/семнадцати/семнадцатью",
                "восемнадцать/восемнадцати/восемнадцатью", "девятнадцать/девятнадцати/девятнадцатью"},
               10);
  add_entry(n.words, "сто/ста", 100);
  std::uint32_t t = 20;
  for (std::string_view tens :
       {"двадцать/двадцати/двадцатью", "тридцать/тридцати/тридцатью", "сорок/сорока",
        "пятьдесят/пятидесяти/пятьюдесятью", "шестьдесят/шестидесяти/шестьюдесятью",
        "семьдесят/семидесяти/семьюдесятью", "восемьдесят/восьмидесяти/восемьюдесятью/восьмьюдесятью",
        "девяносто/девяноста"}) {
    add_entry(n.tens, tens, t);
    t += 10;
  }
  n.joiner = "\\s+";
  return n;
}

// Like Russian, units are shared with words and compounds are left to the joiner, but no teens are
// listed: "on bir" is 10 + 1. Bare "on" is in tens and not in words.
NumberWords turkish_number_words() {
  NumberWords n;
  add_numbered(n.units, {"bir", "iki", "üç", "dört", "beş", "altı", "yedi", "sekiz", "dokuz"}, 1);
  n.words = n.units;
  n.words.push_back({"yüz", 100});
  // Ten is a tens word too: "on bir" is read through the composed pattern.
  std::uint32_t t = 10;
  for (std::string_view tens : {"on", "yirmi", "otuz", "kırk", "elli", "altmış", "yetmiş", "seksen", "doksan"}) {
    n.tens.push_back({std::string(tens), t});
    t += 10;
  }
  n.joiner = "\\s+";
  return n;
}

// Generates 1 to 99 from the digits and adds the caller's words for 2 and 100. Either span may be
// empty; the text is copied, so the arrays are needed only during the call.
NumberWords cjk_number_words(std::span<const std::string_view> two_words,
                             std::span<const std::string_view> hundred_words) {
  static constexpr std::string_view digits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  NumberWords n;
  for (std::uint32_t k = 1; k <= 9; ++k) n.words.push_back({std::string(digits[k]), k});
  // These words stand alone; the compounds below use only the digits, so 20 and 22 are built with
  // 二.
  for (std::string_view two : two_words) n.words.push_back({std::string(two), 2});
  for (std::uint32_t k = 1; k <= 9; ++k) {
    // Ten is 十, never 一十.
    const std::string tens = k == 1 ? std::string("十") : joined(digits[k], "十");
    n.words.push_back({tens, 10 * k});
    // For k = 2 and j = 1 this gives 二十一, 10 * 2 + 1 = 21.
    for (std::uint32_t j = 1; j <= 9; ++j) n.words.push_back({joined(tens, digits[j]), 10 * k + j});
  }
  for (std::string_view hundred : hundred_words) n.words.push_back({std::string(hundred), 100});
  return n;
}

NumberWords chinese_number_words() {
  static constexpr std::string_view twos[] = {"两", "兩"};
  static constexpr std::string_view hundreds[] = {"百", "一百"};
  return cjk_number_words(twos, hundreds);
}

// The empty span means no second word for 2.
NumberWords japanese_number_words() {
  static constexpr std::string_view hundreds[] = {"百"};
  return cjk_number_words({}, hundreds);
}

}  // namespace nilvo
