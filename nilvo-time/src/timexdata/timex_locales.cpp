// The timex records of the eleven shipped languages: unit words, extra month
// and weekday names, day-period words and the flags the rule compiler reads.

#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <array>

namespace nilvo {

// The table below stores these functions rather than their results; the words are made when
// timex_number_words calls one.
NumberWords arabic_number_words();
NumberWords german_number_words();
NumberWords english_number_words();
NumberWords spanish_number_words();
NumberWords french_number_words();
NumberWords italian_number_words();
NumberWords japanese_number_words();
NumberWords portuguese_number_words();
NumberWords russian_number_words();
NumberWords turkish_number_words();
NumberWords chinese_number_words();

// The rule rows (timex_rows.cpp).
extern const std::span<const TimexRuleTemplate> timex_rows_en, timex_rows_zh, timex_rows_es, timex_rows_ar,
    timex_rows_pt, timex_rows_ru, timex_rows_ja, timex_rows_de, timex_rows_fr, timex_rows_tr, timex_rows_it;

namespace {

using W = std::string_view;

// ---- ar
constexpr W ar_second[] = {"ثانية", "ثوان", "ثواني"};
constexpr W ar_minute[] = {"دقيقة", "دقائق"};
constexpr W ar_hour[] = {"ساعة", "ساعات"};
// The accusative is listed with and without its tanwin mark, because lowering and space folding
// leave such marks in place.
constexpr W ar_day[] = {"يوم", "يوما", "يوماً", "أيام"};
constexpr W ar_week[] = {"أسبوع", "أسبوعا", "أسبوعاً", "أسابيع"};
constexpr W ar_month[] = {"شهر", "شهرا", "شهراً", "أشهر", "شهور"};
constexpr W ar_year[] = {"سنة", "سنوات", "سنين", "عام", "عاما", "عاماً", "أعوام"};
constexpr W ar_magnitude[] = {"ألف", "آلاف", "مئتان", "مئتين"};

// ---- de
constexpr W de_second[] = {"Sekunde", "Sekunden"};
constexpr W de_minute[] = {"Minute", "Minuten"};
constexpr W de_hour[] = {"Stunde", "Stunden"};
// Inflected forms need entries of their own, since normalising a word changes only its case and
// spacing: "vor drei Tagen" uses the dative Tagen.
constexpr W de_day[] = {"Tag", "Tage", "Tagen", "Tages", "Tags"};
constexpr W de_week[] = {"Woche", "Wochen"};
constexpr W de_month[] = {"Monat", "Monate", "Monaten", "Monats"};
constexpr W de_year[] = {"Jahr", "Jahre", "Jahren", "Jahres", "Jahrs"};
constexpr W de_magnitude[] = {"hundert", "tausend", "und"};
// The number is the class of the day period: 0 morning, 1 afternoon or evening, 2 night. Night
// crosses midnight, so its word alone does not settle the half of the day: 11 nachts is 23:00, 2
// nachts is 02:00.
constexpr TimexDayPeriod de_periods[] = {
    {"morgens", 0}, {"vormittags", 0}, {"nachmittags", 1}, {"abends", 1}, {"nachts", 2}};

// ---- en
constexpr W en_second[] = {"second", "seconds"};
constexpr W en_minute[] = {"minute", "minutes"};
constexpr W en_hour[] = {"hour", "hours"};
constexpr W en_day[] = {"day", "days"};
constexpr W en_week[] = {"week", "weeks"};
constexpr W en_month[] = {"month", "months"};
constexpr W en_year[] = {"year", "years"};
constexpr W en_magnitude[] = {"hundred", "hundred and", "thousand", "thousand and", "million"};
// Dots and inner spaces survive normalising, so a.m, a. m and am each need an entry. The final dot
// of "a.m." is not part of the spelling.
constexpr TimexDayPeriod en_periods[] = {
    {"a.m", 0}, {"a. m", 0}, {"am", 0}, {"in the morning", 0}, {"p.m", 1},
    {"p. m", 1}, {"pm", 1}, {"in the afternoon", 1}, {"in the evening", 1}, {"at night", 2}};

// ---- es
constexpr W es_second[] = {"segundo", "segundos"};
constexpr W es_minute[] = {"minuto", "minutos"};
constexpr W es_hour[] = {"hora", "horas"};
// Accents survive lowering, so the unaccented dia and dias are listed beside día and días.
constexpr W es_day[] = {"día", "días", "dia", "dias"};
constexpr W es_week[] = {"semana", "semanas"};
constexpr W es_month[] = {"mes", "meses"};
constexpr W es_year[] = {"año", "años"};
constexpr W es_magnitude[] = {"doscientos", "trescientos", "cuatrocientos", "quinientos", "seiscientos",
                              "setecientos", "ochocientos", "novecientos",  "mil"};
constexpr TimexDayPeriod es_periods[] = {
    {"de la mañana", 0}, {"de la madrugada", 0}, {"de la tarde", 1}, {"de la noche", 2}};

// ---- fr
constexpr W fr_second[] = {"seconde", "secondes"};
constexpr W fr_minute[] = {"minute", "minutes"};
constexpr W fr_hour[] = {"heure", "heures"};
constexpr W fr_day[] = {"jour", "jours", "journée", "journées"};
constexpr W fr_week[] = {"semaine", "semaines"};
constexpr W fr_month[] = {"mois"};
constexpr W fr_year[] = {"an", "ans", "année", "années"};
constexpr W fr_magnitude[] = {"cents", "mille"};
// A hyphen is kept unless normalising is asked to turn it into a space, so both après-midi and
// après midi are listed.
constexpr TimexDayPeriod fr_periods[] = {
    {"du matin", 0},   {"matin", 0},      {"de l'après-midi", 1}, {"après-midi", 1}, {"après midi", 1},
    {"de relevée", 1}, {"du soir", 1},    {"soir", 1},            {"de la nuit", 2}};

// ---- it
constexpr W it_second[] = {"secondo", "secondi"};
constexpr W it_minute[] = {"minuto", "minuti"};
constexpr W it_hour[] = {"ora", "ore"};
constexpr W it_day[] = {"giorno", "giorni"};
constexpr W it_week[] = {"settimana", "settimane"};
constexpr W it_month[] = {"mese", "mesi"};
constexpr W it_year[] = {"anno", "anni"};
constexpr W it_magnitude[] = {"mille", "mila"};
constexpr TimexDayPeriod it_periods[] = {{"di mattina", 0}, {"del mattino", 0}, {"del pomeriggio", 1},
                                         {"di sera", 1},    {"della sera", 1},  {"di notte", 2}};

// ---- ja
constexpr W ja_second[] = {"秒", "秒間"};
constexpr W ja_minute[] = {"分", "分間"};
// The bare 時 is a clock hour: 3時 is three o'clock, 3時間 is three hours. Adding it here would make
// it name a length as well.
constexpr W ja_hour[] = {"時間"};
constexpr W ja_day[] = {"日", "日間"};
constexpr W ja_week[] = {"週間", "週"};
// The counter before 月 is written with several different characters, which lowering does not
// unite. The bare 月 must stay out, because 5月 is the month of May, not five months.
constexpr W ja_month[] = {"か月", "ヶ月", "カ月", "ケ月", "箇月", "か月間", "ヶ月間", "カ月間"};
constexpr W ja_year[] = {"年", "年間"};
constexpr W ja_magnitude[] = {"千", "万"};
// The calendar record for this language spells months with digits only, as 1月, so the kanji names
// come from here.
constexpr TimexMonthName ja_months[] = {{1, "一月"}, {2, "二月"}, {3, "三月"},   {4, "四月"},
                                        {5, "五月"}, {6, "六月"}, {7, "七月"},   {8, "八月"},
                                        {9, "九月"}, {10, "十月"}, {11, "十一月"}, {12, "十二月"}};
constexpr TimexDayPeriod ja_periods[] = {{"午前", 0}, {"午後", 1}};

// ---- pt
constexpr W pt_second[] = {"segundo", "segundos"};
constexpr W pt_minute[] = {"minuto", "minutos"};
constexpr W pt_hour[] = {"hora", "horas"};
constexpr W pt_day[] = {"dia", "dias"};
constexpr W pt_week[] = {"semana", "semanas"};
constexpr W pt_month[] = {"mês", "meses", "mes"};
constexpr W pt_year[] = {"ano", "anos"};
constexpr W pt_magnitude[] = {"duzentos", "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                              "oitocentos", "novecentos", "mil",        "cento e",    "mil e"};
constexpr TimexDayPeriod pt_periods[] = {{"da manhã", 0}, {"da madrugada", 0}, {"da tarde", 1}, {"da noite", 2}};

// ---- ru
constexpr W ru_second[] = {"секунда", "секунду", "секунды", "секунд", "секундой", "секундами"};
constexpr W ru_minute[] = {"минута", "минуту", "минуты", "минут", "минутой", "минутами"};
constexpr W ru_hour[] = {"час", "часа", "часов", "часом", "часами"};
// сутки, a full day and night, counts as one day. днём also appears with a plain е, since the two
// letters stay distinct after lowering.
constexpr W ru_day[] = {"день", "дня", "дней", "днём", "днем", "днями", "сутки", "суток", "сутками"};
constexpr W ru_week[] = {"неделя", "неделю", "недели", "недель", "неделей", "неделями"};
constexpr W ru_month[] = {"месяц", "месяца", "месяцев", "месяцем", "месяцами"};
// лет is the plural used after larger counts: 2 года but 5 лет.
constexpr W ru_year[] = {"год", "года", "лет", "годом", "годами"};
constexpr W ru_magnitude[] = {"двести",    "триста", "четыреста", "пятьсот", "шестьсот", "семьсот",
                              "восемьсот", "девятьсот", "тысяча", "тысячи",  "тысяч",    "тысячу"};
// Prepositional forms ("в январе").
constexpr TimexMonthName ru_months[] = {{1, "январе"},   {2, "феврале"},  {3, "марте"},   {4, "апреле"},
                                        {5, "мае"},      {6, "июне"},     {7, "июле"},    {8, "августе"},
                                        {9, "сентябре"}, {10, "октябре"}, {11, "ноябре"}, {12, "декабре"}};
// These forms are absent from the calendar record: the accusatives of the feminine names, and
// середа, a variant of среда. The other weekdays have an accusative equal to the nominative.
constexpr TimexWeekdayName ru_weekdays[] = {
    {2, "среду"}, {2, "середа"}, {2, "середу"}, {4, "пятницу"}, {5, "субботу"}};
// Genitive ordinals, each also in its pre-reform spelling ending in "аго".
constexpr TimexOrdinalHour ru_ordinal_hours[] = {
    {"первого", 1},        {"перваго", 1},       {"второго", 2},        {"втораго", 2},
    {"третьего", 3},       {"третьяго", 3},      {"четвёртого", 4},     {"четвертого", 4},
    {"четвертаго", 4},     {"пятого", 5},        {"пятаго", 5},         {"шестого", 6},
    {"шестаго", 6},        {"седьмого", 7},      {"седьмаго", 7},       {"восьмого", 8},
    {"восьмаго", 8},       {"девятого", 9},      {"девятаго", 9},       {"десятого", 10},
    {"десятаго", 10},      {"одиннадцатого", 11}, {"одиннадцатаго", 11}, {"двенадцатого", 12},
    {"двенадцатаго", 12}};
// дня and днём are also unit words in ru_day. The meanings stay apart because units and day
// periods have separate maps: 3 часа дня is 15:00, 2 дня is two days.
constexpr TimexDayPeriod ru_periods[] = {{"утра", 0},       {"утром", 0}, {"вечером", 1}, {"днём", 1},
                                         {"днем", 1},       {"ночью", 2}, {"пополуночи", 0}, {"дня", 1},
                                         {"вечера", 1},     {"пополудни", 1}, {"ночи", 2}};

// ---- tr
constexpr W tr_second[] = {"saniye"};
constexpr W tr_minute[] = {"dakika"};
constexpr W tr_hour[] = {"saat"};
// A Turkish noun stays singular after a number, as in üç gün for three days, so no plural is
// listed.
constexpr W tr_day[] = {"gün"};
constexpr W tr_week[] = {"hafta"};
constexpr W tr_month[] = {"ay"};
constexpr W tr_year[] = {"yıl", "sene"};
constexpr W tr_magnitude[] = {"bin"};

// ---- zh
constexpr W zh_second[] = {"秒", "秒钟", "秒鐘"};
// The bare 分 marks clock minutes, as in 3点5分, and is not a unit word here.
constexpr W zh_minute[] = {"分钟", "分鐘"};
constexpr W zh_hour[] = {"小时", "个小时", "小時", "個小時", "钟头", "个钟头"};
constexpr W zh_day[] = {"天"};
constexpr W zh_week[] = {"周", "週", "星期", "个星期", "個星期", "礼拜", "个礼拜"};
// The measure word is what makes this a length: 3个月 is three months, 3月 is March.
constexpr W zh_month[] = {"个月", "個月"};
constexpr W zh_year[] = {"年"};
// The zero signs link the parts of a number, as in 一百零五 for 105.
constexpr W zh_magnitude[] = {"千", "万", "萬", "零", "〇"};
// The 周 forms repeat the calendar record, the 礼拜 forms are additional. A name listed in both
// places must keep the same number, counted from Monday = 0.
constexpr TimexWeekdayName zh_weekdays[] = {
    {0, "周一"},   {1, "周二"},   {2, "周三"},   {3, "周四"},   {4, "周五"},   {5, "周六"},   {6, "周日"},
    {0, "礼拜一"}, {1, "礼拜二"}, {2, "礼拜三"}, {3, "礼拜四"}, {4, "礼拜五"}, {5, "礼拜六"}, {6, "礼拜天"}};
constexpr TimexDayPeriod zh_periods[] = {{"凌晨", 0}, {"早上", 0}, {"上午", 0}, {"下午", 1}, {"晚上", 2}};

// Entries are filled by position, and neighbouring unit lists look alike to the compiler, so
// swapping two of them would give days the words for weeks without an error. Empty braces mean the
// language adds nothing there, as with day periods in ar and tr.
struct TimexLocaleEntry {
  std::string_view code;
  TimexLocale locale;
};

// In the calendar records' order; a test keeps the two code lists equal.
const std::array<TimexLocaleEntry, 11> timex_locale_entries{{
    {"en",
     {en_second, en_minute, en_hour, en_day, en_week, en_month, en_year, {}, {}, "(?:st|nd|rd|th)?", en_magnitude,
      {}, en_periods, timex_rows_en, english_number_words, true, true}},
    {"zh",
     {zh_second, zh_minute, zh_hour, zh_day, zh_week, zh_month, zh_year, {}, zh_weekdays, "", zh_magnitude, {},
      zh_periods, timex_rows_zh, chinese_number_words, false, false}},
    {"es",
     {es_second, es_minute, es_hour, es_day, es_week, es_month, es_year, {}, {}, "º?", es_magnitude, {},
      es_periods, timex_rows_es, spanish_number_words, true, false}},
    {"ar",
     {ar_second, ar_minute, ar_hour, ar_day, ar_week, ar_month, ar_year, {}, {}, "", ar_magnitude, {}, {},
      timex_rows_ar, arabic_number_words, true, false}},
    {"pt",
     {pt_second, pt_minute, pt_hour, pt_day, pt_week, pt_month, pt_year, {}, {}, "º?", pt_magnitude, {},
      pt_periods, timex_rows_pt, portuguese_number_words, true, false}},
    {"ru",
     {ru_second, ru_minute, ru_hour, ru_day, ru_week, ru_month, ru_year, ru_months, ru_weekdays,
      "(?:-?(?:го|е|ое))?", ru_magnitude, ru_ordinal_hours, ru_periods, timex_rows_ru, russian_number_words, true,
      true}},
    {"ja",
     {ja_second, ja_minute, ja_hour, ja_day, ja_week, ja_month, ja_year, ja_months, {}, "", ja_magnitude, {},
      ja_periods, timex_rows_ja, japanese_number_words, false, false}},
    {"de",
     {de_second, de_minute, de_hour, de_day, de_week, de_month, de_year, {}, {}, "\\.?", de_magnitude, {},
      de_periods, timex_rows_de, german_number_words, true, true}},
    {"fr",
     {fr_second, fr_minute, fr_hour, fr_day, fr_week, fr_month, fr_year, {}, {}, "(?:er)?", fr_magnitude, {},
      fr_periods, timex_rows_fr, french_number_words, true, false}},
    {"tr",
     {tr_second, tr_minute, tr_hour, tr_day, tr_week, tr_month, tr_year, {}, {}, "\\.?", tr_magnitude, {}, {},
      timex_rows_tr, turkish_number_words, true, false}},
    {"it",
     {it_second, it_minute, it_hour, it_day, it_week, it_month, it_year, {}, {}, "º?", it_magnitude, {},
      it_periods, timex_rows_it, italian_number_words, true, false}},
}};

}  // namespace

// Compares the code exactly: "en-US", "EN" and an empty code give null, unlike
// calendar_words_for_locale, which normalises first and reads an empty tag as English. The pointer
// refers to the static table and stays valid.
const TimexLocale* timex_locale(std::string_view code) {
  for (const TimexLocaleEntry& entry : timex_locale_entries)
    if (entry.code == code) return &entry.locale;
  return nullptr;
}

// Each call invokes the language's function again, so a caller that needs the words repeatedly
// should keep the result.
NumberWords timex_number_words(const TimexLocale& locale) { return locale.number_words(); }

// Reduces the way a rule computes its value to the kind its match reports. Several rule kinds
// share one output kind, so the mapping cannot be reversed.
TimexKind timex_output_kind(const TimexRuleTemplate& rule) {
  switch (rule.kind) {
    case TimexRuleKind::date: return TimexKind::date;
    case TimexRuleKind::clock:
    case TimexRuleKind::minutes_from_hour:
    case TimexRuleKind::minutes_from_fixed_hour: return TimexKind::time;
    // Both values are steps from an anchor, such as +P1D or +2MO.
    case TimexRuleKind::offset:
    case TimexRuleKind::weekday_step: return TimexKind::relative;
    case TimexRuleKind::duration: return TimexKind::duration;
    // A fixed row states its own kind, so this is the one case where the payload decides and not
    // the rule kind alone.
    case TimexRuleKind::fixed: return rule.payload.kind;
    case TimexRuleKind::vague: return TimexKind::vague;
  }
  // Reached only for a kind with no case above; a new enumerator left out of the switch would be
  // reported as vague.
  return TimexKind::vague;
}

}  // namespace nilvo
