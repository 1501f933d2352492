/*
 * Holds month and weekday spellings for eleven languages and serves two directions: from a month
 * number to a spelling, and from the start of a text to the name found there. Each record has 38
 * lists: 12 month names, 12 month abbreviations, 7 weekday names and 7 short ones, Monday first,
 * with a bar between alternative spellings. Writing reads the records directly; matching uses a
 * second table, lowered and folded on first use, with the same record and list numbers. The input
 * is folded the same way before the comparison.
 */
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <string>
#include <vector>

namespace nilvo {

namespace {

// In the shipped order: en, zh, es, ar, pt, ru, ja, de, fr, tr, it.
constexpr std::array<CalendarWords, 11> records{{
    {"en",
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December",
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep|Sep|Sept", "Oct", "Nov", "Dec",
      "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
      "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
    {"zh",
     {"一月|一月|1月", "二月|二月|2月", "三月|三月|3月", "四月|四月|4月", "五月|五月|5月", "六月|六月|6月",
      "七月|七月|7月", "八月|八月|8月", "九月|九月|9月", "十月|十月|10月", "十一月|十一月|11月",
      "十二月|十二月|12月",
      "1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月",
      "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日|星期天",
      "周一", "周二", "周三", "周四", "周五", "周六", "周日"}},
    {"es",
     {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre|septiembre|setiembre",
      "octubre", "noviembre", "diciembre",
      "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept|sept|sep", "oct", "nov", "dic",
      "lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo",
      "lun", "mar", "mié", "jue", "vie", "sáb", "dom"}},
    {"ar",
     {"يناير|يناير|كانون الثاني", "فبراير|فبراير|شباط", "مارس|مارس|آذار", "أبريل|أبريل|نيسان|ابريل",
      "مايو|مايو|أيار", "يونيو|يونيو|حزيران", "يوليو|يوليو|تموز", "أغسطس|أغسطس|آب|اغسطس",
      "سبتمبر|سبتمبر|أيلول", "أكتوبر|أكتوبر|تشرين الأول|اكتوبر", "نوفمبر|نوفمبر|تشرين الثاني",
      "ديسمبر|ديسمبر|كانون الأول",
      "يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو", "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر",
      "ديسمبر",
      "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد",
      "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد"}},
    {"pt",
     {"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro",
      "novembro", "dezembro",
      "jan.|jan.|jan", "fev.|fev.|fev", "mar.|mar.|mar", "abr.|abr.|abr", "mai.|mai.|mai", "jun.|jun.|jun",
      "jul.|jul.|jul", "ago.|ago.|ago", "set.|set.|set", "out.|out.|out", "nov.|nov.|nov", "dez.|dez.|dez",
      "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado", "domingo",
      "seg.|seg.|seg", "ter.|ter.|ter", "qua.|qua.|qua", "qui.|qui.|qui", "sex.|sex.|sex", "sáb.|sáb.|sáb",
      "dom.|dom.|dom"}},
    {"ru",
     {"января|январь", "февраля|февраль", "марта|март", "апреля|апрель", "мая|май", "июня|июнь", "июля|июль",
      "августа|август", "сентября|сентябрь", "октября|октябрь", "ноября|ноябрь", "декабря|декабрь",
      "янв.|янв.|янв", "февр.|февр.|февр|фев", "мар.|март|мар", "апр.|апр.|апр", "мая|май", "июн.|июнь|июн",
      "июл.|июль|июл", "авг.|авг.|авг", "сент.|сент.|сент|сен", "окт.|окт.|окт", "нояб.|нояб.|нояб|ноя",
      "дек.|дек.|дек",
      "понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье",
      "пн", "вт", "ср", "чт", "пт", "сб", "вс"}},
    {"ja",
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月",
      "1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月",
      "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日", "日曜日",
      "月", "火", "水", "木", "金", "土", "日"}},
    {"de",
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember",
      "Jan.|Jan.|Jan", "Feb.|Feb.|Feb", "März|März|Mär.", "Apr.|Apr.|Apr", "Mai", "Juni|Juni|Jun.",
      "Juli|Juli|Jul.", "Aug.|Aug.|Aug", "Sept.|Sept.|Sep.", "Okt.|Okt.|Okt", "Nov.|Nov.|Nov", "Dez.|Dez.|Dez",
      "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag|Sonnabend", "Sonntag",
      "Mo.|Mo", "Di.|Di", "Mi.|Mi", "Do.|Do", "Fr.|Fr", "Sa.|Sa", "So.|So"}},
    {"fr",
     {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre",
      "décembre",
      "janv.|janv.|janv", "févr.|févr.|févr", "mars", "avr.|avr.|avr", "mai", "juin", "juil.|juil.|juil", "août",
      "sept.|sept.|sept", "oct.|oct.|oct", "nov.|nov.|nov", "déc.|déc.|déc",
      "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche",
      "lun.|lun", "mar.|mar", "mer.|mer", "jeu.|jeu", "ven.|ven", "sam.|sam", "dim.|dim"}},
    {"tr",
     {"ocak", "şubat", "mart", "nisan", "mayıs", "haziran", "temmuz", "ağustos", "eylül", "ekim", "kasım", "aralık",
      "Oca", "Şub", "Mar", "Nis", "May", "Haz", "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara",
      "pazartesi", "salı", "çarşamba", "perşembe", "cuma", "cumartesi", "pazar",
      "Pzt", "Sal", "Çar", "Per", "Cum", "Cmt", "Paz"}},
    {"it",
     {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre",
      "novembre", "dicembre",
      "gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic",
      "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato", "domenica",
      "lun", "mar", "mer", "gio", "ven", "sab", "dom"}},
}};

// The longest spelling has 13 characters; a lowered prefix of this many is
// enough to compare, so a long input costs no more than a short one.
constexpr std::size_t compared_characters = 32;

// Byte length of the character that starts at i, which must be below the size. A stray
// continuation byte, a cut-off sequence or a wrong follower counts as one byte, so loops that step
// by this result still advance on malformed text.
std::size_t utf8_length_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// Bytes of the first `characters` characters of `s` (all of it when shorter).
std::size_t bytes_of_characters(std::string_view s, std::size_t characters) {
  std::size_t i = 0;
  // Two characters of "März" give 1 + 2 = 3 bytes, because ä takes two.
  for (std::size_t k = 0; k < characters && i < s.size(); ++k) i += utf8_length_at(s, i);
  return i;
}

std::size_t character_count(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += utf8_length_at(s, i)) ++count;
  return count;
}

// The same for a compared prefix (at most `compared_characters`), with an
// ASCII path that leaves ICU out.
std::string lowered_prefix(std::string_view prefix) {
  bool ascii = true;
  for (char c : prefix) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return lowercase_text(prefix);
  std::string out(prefix);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Turkish writes its dotless ı beside I and its dotted i beside İ, which lowering outside
// Turkish turns into "i" and "i" with a combining dot: all four read as "i", as the
// recogniser's caseless patterns read them ("KASIM" is kasım, "EKİM" is ekim).
std::string fold_dotted_i(std::string text) {
  // Byte C4 opens ı and CC opens U+0307, so a text with neither has nothing to fold. C4 also opens
  // ğ, which enters the loop and is copied byte by byte.
  if (text.find('\xC4') == std::string::npos && text.find('\xCC') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xC4\xB1") == 0) {  // ı
      out += 'i';
      ++i;
    } else if (text.compare(i, 3, "i\xCC\x87") == 0) {  // i and U+0307
      out += 'i';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The length is kept in characters because lowering and folding can change the byte count, so a
// byte length would not carry over to the input.
struct LoweredSpelling {
  std::string text;
  std::size_t characters = 0;
};

using LoweredRecord = std::array<std::vector<LoweredSpelling>, 38>;

// Indexed by record, then list, as the constant table is. The function-local static is built on
// the first call while concurrent callers wait, and is read-only afterwards.
const std::array<LoweredRecord, records.size()>& lowered_records() {
  static const std::array<LoweredRecord, records.size()> all = [] {
    std::array<LoweredRecord, records.size()> out;
    for (std::size_t r = 0; r < records.size(); ++r) {
      for (std::size_t l = 0; l < 38; ++l) {
        std::string_view list = records[r].lists[l];
        while (true) {
          const std::size_t bar = list.find('|');
          // With no bar left, npos makes substr take the whole remainder, so the last spelling is
          // stored before the loop ends.
          std::string low = fold_dotted_i(lowercase_text(list.substr(0, bar)));
          const std::size_t characters = character_count(low);
          out[r][l].push_back({std::move(low), characters});
          if (bar == std::string_view::npos) break;
          list.remove_prefix(bar + 1);
        }
      }
    }
    return out;
  }();
  return all;
}

}  // namespace

// A tag that normalises to nothing selects English, the first record; a language without a record
// gives null. The pointer refers into the constant table, and match_longest_name depends on that
// address.
const CalendarWords* calendar_words_for_locale(std::string_view tag) {
  const std::string language = normalize_locale_tag(tag);
  if (language.empty()) return &records[0];
  for (const CalendarWords& record : records)
    if (record.code == language) return &record;
  return nullptr;
}

bool has_calendar_words(std::string_view tag) { return calendar_words_for_locale(tag) != nullptr; }

// Picks the spelling at this index among those between bars, or the first when the list has fewer:
// index 1 of "января|январь" is январь, index 1 of "enero" is enero. The list number must be below
// 38.
std::string_view calendar_spelling(const CalendarWords& words, std::size_t list, std::size_t index) {
  const std::string_view all = words.lists[list];
  std::size_t start = 0;
  for (std::size_t k = 0; k < index; ++k) {
    const std::size_t bar = all.find('|', start);
    if (bar == std::string_view::npos) return all.substr(0, all.find('|'));
    start = bar + 1;
  }
  // For the last spelling find gives npos, and npos minus start still exceeds what remains, so
  // substr stops at the end.
  return all.substr(start, all.find('|', start) - start);
}

// Position 0 is the form beside a day number, position 1 the form used alone. A third spelling is
// matched in input but not returned here, so a list with such a variant must fill both places
// first, as "Sep|Sep|Sept" does.
std::string_view month_spelling(const CalendarWords& words, std::uint32_t month, bool abbreviated, bool next_to_day) {
  // Months count from 1; the modulo keeps the offset inside the twelve lists, so 13 gives January
  // again.
  const std::size_t list = (abbreviated ? month_abbreviations_list : month_names_list) + (month - 1) % 12;
  return calendar_spelling(words, list, next_to_day ? 0 : 1);
}

// Finds the longest spelling that the input begins with; the list number in the result is relative
// to first. With first 24 and count 14, the Japanese 月曜日 fits lists 0 and 7 (月), and list 0 wins
// with three characters against one. No word end is required: "Marching" matches March.
std::optional<NameMatch> match_longest_name(std::string_view input, const CalendarWords& words, std::size_t first,
                                            std::size_t count) {
  if (input.empty() || first >= 38) return std::nullopt;
  count = std::min(count, 38 - first);
  const std::string low =
      fold_dotted_i(lowered_prefix(input.substr(0, bytes_of_characters(input, compared_characters))));
  // The index comes from the address, so words must be an element of records itself; a copy would
  // give a meaningless index.
  const LoweredRecord& record = lowered_records()[static_cast<std::size_t>(&words - records.data())];
  std::optional<NameMatch> best;
  std::size_t best_characters = 0;
  for (std::size_t l = 0; l < count; ++l) {
    for (const LoweredSpelling& spelling : record[first + l]) {
      // Only a strictly longer spelling replaces the best, so the earlier list wins a tie: English
      // "May" is both name and abbreviation, and the name is kept.
      if (spelling.characters <= best_characters || !low.starts_with(spelling.text)) continue;
      best_characters = spelling.characters;
      best = NameMatch{l, 0};
    }
  }
  // Measured in the input as typed, not in the folded copy: "EKİM" matches ekim with four
  // characters, which are five bytes here.
  if (best) best->bytes = bytes_of_characters(input, best_characters);
  return best;
}

}  // namespace nilvo
