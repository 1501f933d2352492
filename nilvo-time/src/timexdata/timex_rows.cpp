// The rule rows of the eleven shipped languages, in rule position order (row 1
// has position 1; position 0 is the built-in ISO date rule). A plain space in a
// template stands for a run of white space; braces name the locale's word
// patterns. Only three rows carry word lists. Each row is marked with its position.

#include "nilvo-time/src/timexdata/timexdata.hpp"

namespace nilvo {

namespace {

using K = TimexRuleKind;

// Payload for clock rows that name an hour and a fixed distance from it, in minutes; a negative
// value lies before the hour. "Half past three" carries 30 for 3:30, "quarter to three" carries
// -15 for 2:45. Other fields keep their defaults. This helper and the three below are constexpr
// because the tables are constexpr arrays and need constant payloads.
constexpr TimexRulePayload shift(std::int32_t minutes) {
  TimexRulePayload p;
  p.shift = minutes;
  return p;
}
// Gives only a direction, 1 for later and -1 for earlier; the amount comes from the matched text.
// "Three days later" is sign 1 with a count of 3, "three days ago" sign -1 with the same count.
// Minutes counted from an hour and steps to a weekday use it the same way. A row with {} in this
// place carries no direction at all, which is why the vague rows have none.
constexpr TimexRulePayload sign(std::int64_t sign) {
  TimexRulePayload p;
  p.sign = sign;
  return p;
}
// For phrases whose hour is a word of its own and not a number in the text, so that the hour has
// to come from the row. The French rows for midi and minuit use it with 12 and 0: "midi moins dix"
// is ten minutes before 12, 11:50, and "minuit moins dix" is ten before 0, which falls at 23:50 of
// the day before. The minutes still come from {n}.
constexpr TimexRulePayload hour_and_sign(std::int32_t hour, std::int64_t sign) {
  TimexRulePayload p;
  p.hour = hour;
  p.sign = sign;
  return p;
}
// For phrases whose whole meaning is known in advance, so that nothing has to be read from the
// match. Relative values are a sign, P, a count and a unit: "-P2D" is two days earlier, and "+P0D"
// is the same day. Times start with T and pass a grain that fits their precision, Hour for "T12"
// and Minute for "T12:30". The relative rows leave the grain out, and it stays nullopt.
constexpr TimexRulePayload fixed(std::string_view value, TimexKind kind, std::optional<Grain> grain = std::nullopt) {
  TimexRulePayload p;
  p.value = value;
  p.kind = kind;
  p.grain = grain;
  return p;
}

// Follow-up words for row 11, passed as its last field. "On the" plus a day is a date by itself
// only if no month comes after it; "on the 5 of May" and "on the 5 May" belong to the rows that
// also read {M}. The second item shows that a guard may hold a brace name as well as a plain word.
// The row number is part of the constant's name, so it needs changing if row 11 moves.
constexpr std::string_view en_row11_not_before[] = {"of", "{M}"};
// Words before "mañana" that turn it from tomorrow into the noun morning: "esta mañana", "cada
// mañana", "una mañana", "de mañana". Row 15 passes them in its fourth field, the place for words
// in front, while the English list above goes in the fifth. Without them "la mañana" would read as
// +P1D. "Pasado" is not among them; "pasado mañana" has its own row, 12, with +P2D.
constexpr std::string_view es_row15_not_after[] = {"la",   "esta", "esa",   "aquella", "una",
                                                   "cada", "de",   "misma", "buena"};
// After these two words "morgen" means morning: "heute morgen" is this morning and "gestern
// morgen" yesterday morning, so neither may give the +P1D of row 14. The list handles the
// lower-case spelling; the capitalised noun is kept out by the row's own pattern.
constexpr std::string_view de_row14_not_after[] = {"heute", "gestern"};

// The marker after a row, or above it where the line is full, is its position, one more than its
// array index, so an inserted row renumbers those after it. Dates run from full forms to short
// ones. Row 13 demands {p} because a dotted "3.30" alone could be a plain decimal. Row 15 reads
// "ten minutes to three" as 2:50 through sign(-1). Rows 39, 40, 41 and 45 have no count, so they
// spell the singular units in a group u of their own. "The day after tomorrow" contains "tomorrow"
// but is worth +P2D, hence separate rows 24 and 26.
constexpr TimexRuleTemplate en_rows[] = {
    {K::date, {}, "(on )?{W},? (the )?{d} (of )?{M}(,? {y})?", {}, {}},  // 1
    {K::date, {}, "(on )?{W},? {M} {d}(,? {y})?", {}, {}},  // 2
    {K::date, {}, "(the )?{d} (of )?{M},? {y}", {}, {}},  // 3
    {K::date, {}, "{M} {d},? {y}", {}, {}},  // 4
    {K::date, {}, "(the )?{d} (of )?{M}", {}, {}},  // 5
    {K::date, {}, "{M} {d}", {}, {}},  // 6
    {K::date, {}, "(in |since |by |until |during |of )?{M},? {y}", {}, {}},  // 7
    {K::date, {}, "(in|since|by|until|during) {y}", {}, {}},  // 8
    {K::date, {}, "the year {y}", {}, {}},  // 9
    {K::date, {}, "in {M}", {}, {}},  // 10
    {K::date, {}, "on the {d}", {}, en_row11_not_before},  // 11
    {K::clock, {}, "{t}(\\s*{p})?", {}, {}},  // 12
    {K::clock, {}, "(?P<h>[01]?[0-9]|2[0-3])\\.(?P<m>[0-5][0-9])\\s*{p}", {}, {}},  // 13
    {K::minutes_from_hour, sign(1), "{n} minutes (past|after) {H}( {p})?", {}, {}},  // 14
    {K::minutes_from_hour, sign(-1), "{n} minutes (before|to|of) {H}( {p})?", {}, {}},  // 15
    {K::clock, shift(30), "half[\\s-]past {H}( {p})?", {}, {}},  // 16
    {K::clock, shift(15), "(a )?quarter (past|after) {H}( {p})?", {}, {}},  // 17
    {K::clock, shift(-15), "(a )?quarter (to|before|of) {H}( {p})?", {}, {}},  // 18
    {K::clock, {}, "{H} o'clock( {p})?", {}, {}},  // 19
    {K::clock, {}, "{Hd}\\s*{p}", {}, {}},  // 20
    {K::clock, {}, "{Hw} {p}", {}, {}},  // 21
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "noon|midday|mid-day", {}, {}},  // 22
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "midnight", {}, {}},  // 23
    {K::fixed, fixed("+P2D", TimexKind::relative), "the day after tomorrow", {}, {}},  // 24
    {K::fixed, fixed("-P2D", TimexKind::relative), "the day before yesterday", {}, {}},  // 25
    {K::fixed, fixed("+P1D", TimexKind::relative), "to-?morrow", {}, {}},  // 26
    {K::fixed, fixed("-P1D", TimexKind::relative), "yesterday", {}, {}},  // 27
    {K::fixed, fixed("+P0D", TimexKind::relative), "to-?day", {}, {}},  // 28
    {K::fixed, fixed("+P0D", TimexKind::relative), "(the |that )?same day", {}, {}},  // 29
    {K::fixed, fixed("+P1D", TimexKind::relative),
     "(the |on the )?(next|following) (morning|afternoon|evening|night)", {}, {}},  // 30
    {K::fixed, fixed("+P1D", TimexKind::relative), "the morning after", {}, {}},  // 31
    {K::fixed, fixed("-P1D", TimexKind::relative),
     "(the )?(previous|preceding) (morning|afternoon|evening|night)", {}, {}},  // 32
    {K::fixed, fixed("-P1D", TimexKind::relative), "last (night|evening)", {}, {}},  // 33
    {K::fixed, fixed("-P1D", TimexKind::relative), "the (night|evening) before", {}, {}},  // 34
    {K::offset, sign(1), "{a} {u} (later|afterwards|afterward|after|hence|thereafter)", {}, {}},  // 35
    {K::offset, sign(1), "{a} {u} from now", {}, {}},  // 36
    {K::offset, sign(1), "after {a} {u}", {}, {}},  // 37
    {K::offset, sign(-1), "{a} {u} (earlier|before|ago|previously)", {}, {}},  // 38
    // 39
    {K::offset, sign(1), "(the |on the )?(next|following) (?P<u>second|minute|hour|day|week|month|year)", {}, {}},
    {K::offset, sign(1), "the (?P<u>second|minute|hour|day|week|month|year) after", {}, {}},  // 40
    {K::offset, sign(-1), "the (previous|preceding) (?P<u>second|minute|hour|day|week|month|year)", {}, {}},  // 41
    {K::fixed, fixed("-P1W", TimexKind::relative), "last week", {}, {}},  // 42
    {K::fixed, fixed("-P1M", TimexKind::relative), "last month", {}, {}},  // 43
    {K::fixed, fixed("-P1Y", TimexKind::relative), "last year", {}, {}},  // 44
    {K::offset, sign(-1), "the (?P<u>second|minute|hour|day|week|month|year) before", {}, {}},  // 45
    {K::weekday_step, sign(1), "(the |on the )?(next|following) {W}", {}, {}},  // 46
    {K::weekday_step, sign(-1), "(the )?(previous|preceding|last) {W}", {}, {}},  // 47
    {K::vague, {}, "that (morning|afternoon|evening|night|day|week|month|year)", {}, {}},  // 48
    {K::vague, {}, "(the |that )?same (morning|afternoon|evening|night)", {}, {}},  // 49
    {K::vague, {}, "one (day|morning|afternoon|evening|night)", {}, {}},  // 50
    {K::vague, {}, "this (morning|afternoon|evening)", {}, {}},  // 51
    {K::vague, {}, "to-?night", {}, {}},  // 52
    {K::vague, {}, "in the (morning|afternoon|evening|night)", {}, {}},  // 53
    {K::vague, {}, "at (dawn|dusk|sunrise|sunset|daybreak|nightfall|night)", {}, {}},  // 54
    // 55
    {K::vague, {}, "(some|a few|several|many) {u}( (later|afterwards|afterward|after|before|earlier|ago))?", {}, {}},
    {K::vague, {}, "some time (later|afterwards|afterward|after|before|earlier|ago)", {}, {}},  // 56
    {K::vague, {}, "soon( after(wards?)?)?", {}, {}},  // 57
    {K::vague, {}, "shortly (after(wards?)?|before)", {}, {}},  // 58
    {K::vague, {}, "long ago", {}, {}},  // 59
    {K::vague, {}, "once upon a time", {}, {}},  // 60
    {K::vague, {}, "recently|lately", {}, {}},  // 61
    {K::vague, {}, "(on )?{W}", {}, {}},  // 62
    {K::duration, {}, "(for|in|within) {a} {u}", {}, {}},  // 63
    {K::duration, {}, "{n} {u}", {}, {}},  // 64
};

// Chinese is written without blanks, so no pattern here holds a space, and prefixes such as ({p})?
// touch the next part directly. Simplified and traditional forms stand side by side, 点 and 點, so a
// new phrase usually needs both. Row 6 is row 7 plus 半: 三点半 carries shift(30) and means 3:30,
// while row 7 alone would cover just 三点. The same {n}{u} text has three readings: 三天后 is +3 days
// by row 23, 三天前 is -3 by row 25, and bare 三天 is a duration by row 33.
constexpr TimexRuleTemplate zh_rows[] = {
    {K::date, {}, "{y}年{M}{dn}(日|号|號)", {}, {}},  // 1
    {K::date, {}, "{M}{dn}(日|号|號)", {}, {}},  // 2
    {K::date, {}, "{y}年{M}", {}, {}},  // 3
    {K::date, {}, "{y}年", {}, {}},  // 4
    {K::clock, {}, "{t}", {}, {}},  // 5
    {K::clock, shift(30), "({p})?{H}(点|點)半", {}, {}},  // 6
    {K::clock, {}, "({p})?{H}(点|點)(钟|鐘)?", {}, {}},  // 7
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "中午|正午", {}, {}},  // 8
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "午夜|半夜", {}, {}},  // 9
    {K::fixed, fixed("+P2D", TimexKind::relative), "后天|後天", {}, {}},  // 10
    {K::fixed, fixed("-P2D", TimexKind::relative), "前天", {}, {}},  // 11
    {K::fixed, fixed("+P1D", TimexKind::relative), "第二天|次日|翌日|明天|明日", {}, {}},  // 12
    {K::fixed, fixed("-P1D", TimexKind::relative), "昨天|昨日|昨晚|昨夜|前一天|头一天", {}, {}},  // 13
    {K::fixed, fixed("+P0D", TimexKind::relative), "今天|今日", {}, {}},  // 14
    {K::fixed, fixed("+P1W", TimexKind::relative), "下周|下週|下星期|下个星期|下礼拜", {}, {}},  // 15
    {K::fixed, fixed("-P1W", TimexKind::relative), "上周|上週|上星期|上个星期|上礼拜", {}, {}},  // 16
    {K::fixed, fixed("+P1M", TimexKind::relative), "下个月|下個月|下月", {}, {}},  // 17
    {K::fixed, fixed("-P1M", TimexKind::relative), "上个月|上個月|上月", {}, {}},  // 18
    {K::fixed, fixed("+P2Y", TimexKind::relative), "后年|後年", {}, {}},  // 19
    {K::fixed, fixed("-P2Y", TimexKind::relative), "前年", {}, {}},  // 20
    {K::fixed, fixed("+P1Y", TimexKind::relative), "明年|第二年|次年|翌年", {}, {}},  // 21
    {K::fixed, fixed("-P1Y", TimexKind::relative), "去年|前一年", {}, {}},  // 22
    {K::offset, sign(1), "{n}{u}(之后|以后|之後|以後|后|後)", {}, {}},  // 23
    {K::offset, sign(1), "(过了|過了){n}{u}", {}, {}},  // 24
    {K::offset, sign(-1), "{n}{u}(之前|以前|前)", {}, {}},  // 25
    {K::weekday_step, sign(1), "下(个|個)?{W}", {}, {}},  // 26
    {K::weekday_step, sign(-1), "上(个|個)?{W}", {}, {}},  // 27
    {K::vague, {}, "那天晚上|那一天|那天|那晚|那年|那时|那時|当时|當時|当天|當天|当晚|當晚", {}, {}},  // 28
    {K::vague, {}, "有一天|有一次|有一年", {}, {}},  // 29
    {K::vague, {}, "不久(以后|之后|以後|之後|后|後)?|很快|最近|从前|從前|很久以前", {}, {}},  // 30
    {K::vague, {}, "(几|幾){u}(之后|以后|后|之後|以後|後|之前|以前|前)?", {}, {}},  // 31
    {K::vague, {}, "{W}", {}, {}},  // 32
    {K::duration, {}, "{n}{u}", {}, {}},  // 33
};

// Several phrases contain a shorter one with another value: "pasado mañana" is +P2D and "mañana"
// +P1D, and "la mañana siguiente" in row 14 holds the same word. Row 9 demands "a la" or "a las",
// since a bare number is no clock time, whereas {t} in row 8 can stand alone. "a las?" covers both
// "a la una" and "a las tres". Direction comes from the words around the amount: "hace dos días"
// is -2 days by row 27, "a los dos días" +2 by row 25. With "unos" in place of a number, row 36
// makes it vague.
constexpr TimexRuleTemplate es_rows[] = {
    {K::date, {}, "(el )?{d} de {M} (de|del) {y}", {}, {}},  // 1
    {K::date, {}, "(el )?{d} de {M}", {}, {}},  // 2
    {K::date, {}, "(en )?{M} (de|del) {y}", {}, {}},  // 3
    {K::date, {}, "en (el año )?{y}", {}, {}},  // 4
    {K::date, {}, "(el )?año {y}", {}, {}},  // 5
    {K::date, {}, "en {M}", {}, {}},  // 6
    {K::date, {}, "{dd}/{mm}/{y}", {}, {}},  // 7
    {K::clock, {}, "(a las? )?{t}", {}, {}},  // 8
    {K::clock, {}, "a las? {H}( {p})?", {}, {}},  // 9
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "(al )?mediodía", {}, {}},  // 10
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "(a )?medianoche", {}, {}},  // 11
    {K::fixed, fixed("+P2D", TimexKind::relative), "pasado mañana", {}, {}},  // 12
    {K::fixed, fixed("-P2D", TimexKind::relative), "anteayer|antes de ayer", {}, {}},  // 13
    {K::fixed, fixed("+P1D", TimexKind::relative),
     "(al|el) día siguiente|al otro día|(a )?la mañana siguiente", {}, {}},  // 14
    {K::fixed, fixed("+P1D", TimexKind::relative), "mañana", es_row15_not_after, {}},  // 15
    {K::fixed, fixed("-P1D", TimexKind::relative), "ayer|anoche|la víspera|el día anterior", {}, {}},  // 16
    {K::fixed, fixed("+P0D", TimexKind::relative), "hoy", {}, {}},  // 17
    {K::fixed, fixed("+P1W", TimexKind::relative), "la semana (siguiente|próxima|que viene)", {}, {}},  // 18
    {K::fixed, fixed("-P1W", TimexKind::relative), "la semana (anterior|pasada)", {}, {}},  // 19
    {K::fixed, fixed("+P1M", TimexKind::relative), "el mes (siguiente|próximo|que viene)", {}, {}},  // 20
    {K::fixed, fixed("-P1M", TimexKind::relative), "el mes (anterior|pasado)", {}, {}},  // 21
    {K::fixed, fixed("+P1Y", TimexKind::relative), "(el|al) año (siguiente|próximo|que viene)", {}, {}},  // 22
    {K::fixed, fixed("-P1Y", TimexKind::relative), "el año (anterior|pasado)", {}, {}},  // 23
    {K::offset, sign(1), "{a} {u} (después|más tarde)", {}, {}},  // 24
    {K::offset, sign(1), "(después de|tras|al cabo de|dentro de|a los|a las) {a} {u}", {}, {}},  // 25
    {K::offset, sign(-1), "{a} {u} (antes|atrás)", {}, {}},  // 26
    {K::offset, sign(-1), "hace {a} {u}", {}, {}},  // 27
    {K::weekday_step, sign(1), "(el )?{W} (siguiente|próximo|que viene)", {}, {}},  // 28
    {K::weekday_step, sign(1), "(el )?próximo {W}", {}, {}},  // 29
    {K::weekday_step, sign(-1), "(el )?{W} (anterior|pasado)", {}, {}},  // 30
    {K::weekday_step, sign(-1), "(el )?pasado {W}", {}, {}},  // 31
    {K::vague, {}, "(aquella|esa|esta) (noche|tarde|mañana|semana)", {}, {}},  // 32
    {K::vague, {}, "(aquel|ese) (día|año|mes)", {}, {}},  // 33
    {K::vague, {}, "un día|una (noche|tarde|mañana|vez)", {}, {}},  // 34
    {K::vague, {}, "pronto|poco (después|antes)", {}, {}},  // 35
    {K::vague, {}, "hace (unos|unas|algunos|algunas|varios|varias) {u}", {}, {}},  // 36
    {K::vague, {}, "(unos|unas|algunos|algunas|varios|varias) {u}( (después|más tarde|antes|atrás))?", {}, {}},  // 37
    {K::vague, {}, "recientemente|antaño", {}, {}},  // 38
    {K::vague, {}, "por la (mañana|tarde|noche)", {}, {}},  // 39
    {K::vague, {}, "(el )?{W}", {}, {}},  // 40
    {K::duration, {}, "durante {a} {u}", {}, {}},  // 41
    {K::duration, {}, "{n} {u}", {}, {}},  // 42
};

// Arabic puts one and two of a unit into the noun itself, so rows 11 to 26 are fixed values with
// no {n}: "بعد يومين" is +P2D and "بعد يوم" is +P1D. The dual rows stand ahead of the singular
// ones, whose text is often the start of theirs: يوم begins يومين. Counts given as a separate
// number go through rows 33 and 34, where بعد means later and قبل or منذ earlier. Alternatives
// such as غدا and غداً differ only in the written ending, and rows 31 and 32 list masculine and
// feminine adjectives for the two words for year.
constexpr TimexRuleTemplate ar_rows[] = {
    {K::date, {}, "{d} (من )?{M} (عام |سنة )?{y}", {}, {}},  // 1
    {K::date, {}, "{d} (من )?{M}", {}, {}},  // 2
    {K::date, {}, "{M} (عام |سنة )?{y}", {}, {}},  // 3
    {K::date, {}, "(في )?(عام|سنة) {y}", {}, {}},  // 4
    {K::date, {}, "{dd}/{mm}/{y}", {}, {}},  // 5
    {K::clock, {}, "{t}", {}, {}},  // 6
    {K::fixed, fixed("+P2D", TimexKind::relative), "بعد غد", {}, {}},  // 7
    {K::fixed, fixed("-P2D", TimexKind::relative), "أول أمس|أول من أمس", {}, {}},  // 8
    {K::fixed, fixed("+P1D", TimexKind::relative), "في (صباح )?اليوم التالي|غدا|غداً", {}, {}},  // 9
    {K::fixed, fixed("-P1D", TimexKind::relative), "أمس|بالأمس|البارحة", {}, {}},  // 10
    {K::fixed, fixed("+P2D", TimexKind::relative), "بعد يومين", {}, {}},  // 11
    {K::fixed, fixed("-P2D", TimexKind::relative), "(قبل|منذ) يومين", {}, {}},  // 12
    {K::fixed, fixed("+P2W", TimexKind::relative), "بعد أسبوعين", {}, {}},  // 13
    {K::fixed, fixed("-P2W", TimexKind::relative), "(قبل|منذ) أسبوعين", {}, {}},  // 14
    {K::fixed, fixed("+P2M", TimexKind::relative), "بعد شهرين", {}, {}},  // 15
    {K::fixed, fixed("-P2M", TimexKind::relative), "(قبل|منذ) شهرين", {}, {}},  // 16
    {K::fixed, fixed("+P2Y", TimexKind::relative), "بعد (عامين|سنتين)", {}, {}},  // 17
    {K::fixed, fixed("-P2Y", TimexKind::relative), "(قبل|منذ) (عامين|سنتين)", {}, {}},  // 18
    {K::fixed, fixed("+P1D", TimexKind::relative), "بعد يوم", {}, {}},  // 19
    {K::fixed, fixed("-P1D", TimexKind::relative), "(قبل|منذ) يوم", {}, {}},  // 20
    {K::fixed, fixed("+P1W", TimexKind::relative), "بعد أسبوع", {}, {}},  // 21
    {K::fixed, fixed("-P1W", TimexKind::relative), "(قبل|منذ) أسبوع", {}, {}},  // 22
    {K::fixed, fixed("+P1M", TimexKind::relative), "بعد شهر", {}, {}},  // 23
    {K::fixed, fixed("-P1M", TimexKind::relative), "(قبل|منذ) شهر", {}, {}},  // 24
    {K::fixed, fixed("+P1Y", TimexKind::relative), "بعد (عام|سنة)", {}, {}},  // 25
    {K::fixed, fixed("-P1Y", TimexKind::relative), "(قبل|منذ) (عام|سنة)", {}, {}},  // 26
    {K::fixed, fixed("+P1W", TimexKind::relative), "الأسبوع (المقبل|القادم|التالي)", {}, {}},  // 27
    {K::fixed, fixed("-P1W", TimexKind::relative), "الأسبوع الماضي", {}, {}},  // 28
    {K::fixed, fixed("+P1M", TimexKind::relative), "الشهر (المقبل|القادم|التالي)", {}, {}},  // 29
    {K::fixed, fixed("-P1M", TimexKind::relative), "الشهر الماضي", {}, {}},  // 30
    {K::fixed, fixed("+P1Y", TimexKind::relative),
     "(العام|السنة) (المقبل|القادم|التالي|المقبلة|القادمة|التالية)", {}, {}},  // 31
    {K::fixed, fixed("-P1Y", TimexKind::relative), "(العام|السنة) (الماضي|الماضية)", {}, {}},  // 32
    {K::offset, sign(1), "بعد {n} {u}", {}, {}},  // 33
    {K::offset, sign(-1), "(قبل|منذ) {n} {u}", {}, {}},  // 34
    {K::weekday_step, sign(1), "(يوم )?{W} (المقبل|القادم|التالي)", {}, {}},  // 35
    {K::weekday_step, sign(-1), "(يوم )?{W} الماضي", {}, {}},  // 36
    {K::vague, {}, "(في )?(ذلك|تلك) (اليوم|المساء|الصباح|الليلة|السنة|العام|الأسبوع)", {}, {}},  // 37
    {K::vague, {}, "ذات (يوم|مساء|ليلة|صباح|مرة)", {}, {}},  // 38
    {K::vague, {}, "قريبا|قريباً|بعد قليل|مؤخرا|مؤخراً", {}, {}},  // 39
    {K::vague, {}, "(بعد|قبل|منذ) (بضعة|عدة|بضع) {u}", {}, {}},  // 40
    {K::vague, {}, "(بضعة|عدة|بضع) {u}", {}, {}},  // 41
    {K::vague, {}, "بعد أيام", {}, {}},  // 42
    {K::vague, {}, "(يوم )?{W}", {}, {}},  // 43
    {K::duration, {}, "لمدة {n} {u}", {}, {}},  // 44
    {K::duration, {}, "{n} {u}", {}, {}},  // 45
};

// One o'clock takes "à" and not "às", so row 9 does not cover it and rows 10 and 11 give it fixed
// values. "À uma da tarde" is T13; its beginning "à uma" alone is T01, so the longer phrase has
// the earlier row. "Depois de amanhã" (+P2D, row 14) and "amanhã" (+P1D, row 16) are related in
// the same way. Row 26 also begins with "depois de" but goes on with an amount: "depois de três
// dias" is +3 days, and "há três dias" is -3 by row 28. Row 36 takes "há alguns" with a unit as
// vague, for lack of a number.
constexpr TimexRuleTemplate pt_rows[] = {
    {K::date, {}, "{d} de {M} de {y}", {}, {}},  // 1
    {K::date, {}, "{d} de {M}", {}, {}},  // 2
    {K::date, {}, "(em )?{M} de {y}", {}, {}},  // 3
    {K::date, {}, "em {y}", {}, {}},  // 4
    {K::date, {}, "(no )?ano (de )?{y}", {}, {}},  // 5
    {K::date, {}, "em {M}", {}, {}},  // 6
    {K::date, {}, "{dd}/{mm}/{y}", {}, {}},  // 7
    {K::clock, {}, "(às |as )?{t}", {}, {}},  // 8
    {K::clock, {}, "(às|as) {H}( horas)?( {p})?", {}, {}},  // 9
    {K::fixed, fixed("T13", TimexKind::time, Grain::Hour), "à uma( hora)? da tarde", {}, {}},  // 10
    {K::fixed, fixed("T01", TimexKind::time, Grain::Hour), "à uma( hora)?", {}, {}},  // 11
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "(ao )?meio-dia", {}, {}},  // 12
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "(à )?meia-noite", {}, {}},  // 13
    {K::fixed, fixed("+P2D", TimexKind::relative), "depois de amanhã", {}, {}},  // 14
    {K::fixed, fixed("-P2D", TimexKind::relative), "anteontem", {}, {}},  // 15
    // 16
    {K::fixed, fixed("+P1D", TimexKind::relative), "no dia seguinte|no outro dia|na manhã seguinte|amanhã", {}, {}},
    // 17
    {K::fixed, fixed("-P1D", TimexKind::relative), "ontem|(na|a) véspera|no dia anterior|na noite anterior", {}, {}},
    {K::fixed, fixed("+P0D", TimexKind::relative), "hoje", {}, {}},  // 18
    // 19
    {K::fixed, fixed("+P1W", TimexKind::relative), "na semana seguinte|na próxima semana|na semana que vem", {}, {}},
    {K::fixed, fixed("-P1W", TimexKind::relative), "na semana (anterior|passada)", {}, {}},  // 20
    {K::fixed, fixed("+P1M", TimexKind::relative), "no mês seguinte|no próximo mês|no mês que vem", {}, {}},  // 21
    {K::fixed, fixed("-P1M", TimexKind::relative), "no mês (anterior|passado)", {}, {}},  // 22
    {K::fixed, fixed("+P1Y", TimexKind::relative), "no ano seguinte|no próximo ano|no ano que vem", {}, {}},  // 23
    {K::fixed, fixed("-P1Y", TimexKind::relative), "no ano (anterior|passado)", {}, {}},  // 24
    {K::offset, sign(1), "{a} {u} (depois|mais tarde)", {}, {}},  // 25
    {K::offset, sign(1), "(depois de|após|passados|passadas|ao fim de|daqui a|dentro de) {a} {u}", {}, {}},  // 26
    {K::offset, sign(-1), "{a} {u} (antes|atrás)", {}, {}},  // 27
    {K::offset, sign(-1), "há {a} {u}", {}, {}},  // 28
    {K::weekday_step, sign(1), "(na |no )?{W} seguinte", {}, {}},  // 29
    {K::weekday_step, sign(1), "(na |no )?(próxima|próximo) {W}", {}, {}},  // 30
    {K::weekday_step, sign(-1), "(na |no )?{W} (anterior|passada|passado)", {}, {}},  // 31
    {K::vague, {}, "naquela (noite|tarde|manhã|semana)|naquele (dia|ano|mês)", {}, {}},  // 32
    {K::vague, {}, "esta (noite|tarde|manhã)", {}, {}},  // 33
    {K::vague, {}, "um dia|uma (noite|tarde|manhã|vez)", {}, {}},  // 34
    {K::vague, {}, "logo depois|em breve|pouco (depois|antes)", {}, {}},  // 35
    {K::vague, {}, "há (alguns|algumas|vários|várias|uns|umas) {u}", {}, {}},  // 36
    {K::vague, {}, "(alguns|algumas|vários|várias|uns|umas) {u}( (depois|mais tarde|antes|atrás))?", {}, {}},  // 37
    {K::vague, {}, "recentemente|outrora", {}, {}},  // 38
    {K::vague, {}, "(na |no )?{W}", {}, {}},  // 39
    {K::duration, {}, "durante {a} {u}", {}, {}},  // 40
    {K::duration, {}, "{n} {u}", {}, {}},  // 41
};

// Half and quarter past name the hour in progress by its ordinal: "половина третьего" is 2:30, so
// with shift(30) the hour taken from {O} has to be 2. "Без четверти три" counts back from {H}, 3
// less 15 minutes, 2:45. "В час ночи" and "в час дня" contain no numeral, so rows 19 and 20 fix
// them at T01 and T13. Where one unit is meant without a number, as in "через неделю" or "часом
// позже", rows 38 to 40, 42, 43, 45 and 61 spell the unit in the case the phrase needs, in a group
// u of their own.
constexpr TimexRuleTemplate ru_rows[] = {
    {K::date, {}, "(в |во )?{W},? {d} {M}( {y})?( года| г\\.)?", {}, {}},  // 1
    {K::date, {}, "{d} {M} {y}( года| г\\.)?", {}, {}},  // 2
    {K::date, {}, "{d} {M}", {}, {}},  // 3
    {K::date, {}, "{M} {d}", {}, {}},  // 4
    {K::date, {}, "(в |к |с |до )?{M} {y}( года| г\\.)?", {}, {}},  // 5
    {K::date, {}, "(в |к |с |до )?{y} (году|года|год|г\\.)", {}, {}},  // 6
    {K::date, {}, "в {M}", {}, {}},  // 7
    {K::date, {}, "{dd}(-го)? числа", {}, {}},  // 8
    {K::date, {}, "{dd}\\.{mm}\\.{y}", {}, {}},  // 9
    {K::clock, {}, "(в )?{t}( {p})?", {}, {}},  // 10
    {K::minutes_from_hour, sign(1), "{n} (минут|минуты|минуту) {O}( {p})?", {}, {}},  // 11
    {K::clock, shift(30), "(в )?(половина|половине|половину) {O}( {p})?", {}, {}},  // 12
    {K::clock, shift(15), "(в )?четверть {O}( {p})?", {}, {}},  // 13
    {K::clock, shift(-15), "(в )?без четверти {H}( {p})?", {}, {}},  // 14
    {K::minutes_from_hour, sign(-1), "(в )?без {n} (минут )?{H}( {p})?", {}, {}},  // 15
    {K::vague, {}, "в начале {O}", {}, {}},  // 16
    {K::clock, {}, "в {H} (час|часа|часов)( {p})?", {}, {}},  // 17
    {K::clock, {}, "{H} (час|часа|часов) {p}", {}, {}},  // 18
    {K::fixed, fixed("T01", TimexKind::time, Grain::Hour), "в час ночи", {}, {}},  // 19
    {K::fixed, fixed("T13", TimexKind::time, Grain::Hour), "в час дня", {}, {}},  // 20
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "(в )?полдень", {}, {}},  // 21
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "(в )?полночь", {}, {}},  // 22
    {K::fixed, fixed("+P2D", TimexKind::relative), "послезавтра", {}, {}},  // 23
    {K::fixed, fixed("-P2D", TimexKind::relative), "позавчера|третьего дня", {}, {}},  // 24
    {K::fixed, fixed("+P1D", TimexKind::relative),
     "(на|в) следующий день|на другой день|назавтра|на завтра|завтра", {}, {}},  // 25
    {K::fixed, fixed("+P1D", TimexKind::relative), "на следующее утро|на другое утро|наутро", {}, {}},  // 26
    {K::fixed, fixed("-P1D", TimexKind::relative), "вчера|накануне", {}, {}},  // 27
    {K::fixed, fixed("-P1D", TimexKind::relative), "прошлой ночью|прошлым вечером", {}, {}},  // 28
    {K::fixed, fixed("+P0D", TimexKind::relative), "сегодня", {}, {}},  // 29
    {K::fixed, fixed("+P1W", TimexKind::relative), "на следующей неделе", {}, {}},  // 30
    {K::fixed, fixed("-P1W", TimexKind::relative), "на прошлой неделе", {}, {}},  // 31
    {K::fixed, fixed("+P1M", TimexKind::relative), "в следующем месяце", {}, {}},  // 32
    {K::fixed, fixed("-P1M", TimexKind::relative), "в прошлом месяце", {}, {}},  // 33
    {K::fixed, fixed("+P1Y", TimexKind::relative), "в следующем году|на следующий год|на другой год", {}, {}},  // 34
    {K::fixed, fixed("-P1Y", TimexKind::relative), "в прошлом году", {}, {}},  // 35
    {K::offset, sign(1), "(через|спустя) {n} {u}", {}, {}},  // 36
    {K::offset, sign(1), "{n} {u} (спустя|позже|позднее)", {}, {}},  // 37
    {K::offset, sign(1), "(через|спустя) (?P<u>секунду|минуту|час|день|сутки|неделю|месяц|год)", {}, {}},  // 38
    {K::offset, sign(1), "(?P<u>секунду|минуту|час|день|сутки|неделю|месяц|год) спустя", {}, {}},  // 39
    // 40
    {K::offset, sign(1), "(?P<u>секундой|минутой|часом|днём|днем|неделей|месяцем|годом) (позже|позднее)", {}, {}},
    {K::offset, sign(-1), "{n} {u} (назад|тому назад|раньше|ранее)", {}, {}},  // 41
    {K::offset, sign(-1), "(?P<u>секунду|минуту|час|день|сутки|неделю|месяц|год) (назад|тому назад)", {}, {}},  // 42
    // 43
    {K::offset, sign(-1), "(?P<u>секундой|минутой|часом|днём|днем|неделей|месяцем|годом) (раньше|ранее)", {}, {}},
    {K::offset, sign(-1), "за {n} {u} до (этого|того)", {}, {}},  // 44
    {K::offset, sign(-1), "за (?P<u>секунду|минуту|час|день|сутки|неделю|месяц|год) до (этого|того)", {}, {}},  // 45
    {K::weekday_step, sign(1), "(в|на) следующ(ий|ую|ее) {W}", {}, {}},  // 46
    {K::weekday_step, sign(-1), "в (прошлый|прошлую|прошлое|минувший|минувшую|минувшее) {W}", {}, {}},  // 47
    {K::vague, {}, "в тот (же )?(вечер|день|год|час|миг|момент)", {}, {}},  // 48
    {K::vague, {}, "в то (же )?(утро|время|лето)", {}, {}},  // 49
    {K::vague, {}, "в ту (же )?(ночь|зиму|осень|весну|пору|минуту|неделю)", {}, {}},  // 50
    {K::vague, {}, "тем (же )?(вечером|утром|летом)", {}, {}},  // 51
    {K::vague, {}, "той (же )?(ночью|зимой|осенью|весной)", {}, {}},  // 52
    {K::vague, {}, "однажды|как-то раз", {}, {}},  // 53
    {K::vague, {}, "вскоре|недавно|давно|на днях", {}, {}},  // 54
    {K::vague, {}, "(через|спустя) несколько {u}", {}, {}},  // 55
    {K::vague, {}, "несколько {u}( (спустя|назад|позже|раньше|ранее))?", {}, {}},  // 56
    {K::vague, {}, "некоторое время спустя|через некоторое время", {}, {}},  // 57
    {K::vague, {}, "утром|вечером|ночью", {}, {}},  // 58
    {K::vague, {}, "(в |во )?{W}", {}, {}},  // 59
    {K::duration, {}, "в течение {n} {u}", {}, {}},  // 60
    {K::duration, {}, "в течение (?P<u>секунды|минуты|часа|дня|суток|недели|месяца|года)", {}, {}},  // 61
    {K::duration, {}, "{n} {u}", {}, {}},  // 62
};

// Many words contain a shorter one of another value, and the longer has the earlier row: 一昨日
// (-P2D) holds 昨日 (-P1D), 再来週 (+P2W) holds 来週 (+P1W), and 再来年 and 一昨年 behave alike for years. Keep
// that in mind when adding a word. Row 6 takes 三時半 as 3:30 by shift(30); row 7 reads an optional
// minute of one or two digits before 分. Row 33 spells its units instead of using {u}, because
// durations may add 間: 三日間, or 三か月間 with any of the five small characters in the bracket.
constexpr TimexRuleTemplate ja_rows[] = {
    {K::date, {}, "{y}年{M}{dn}日", {}, {}},  // 1
    {K::date, {}, "{M}{dn}日", {}, {}},  // 2
    {K::date, {}, "{y}年{M}", {}, {}},  // 3
    {K::date, {}, "{y}年", {}, {}},  // 4
    {K::clock, {}, "{t}", {}, {}},  // 5
    {K::clock, shift(30), "({p})?{H}時半", {}, {}},  // 6
    {K::clock, {}, "({p})?{H}時((?P<m>[0-5]?[0-9])分)?", {}, {}},  // 7
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "正午", {}, {}},  // 8
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "真夜中", {}, {}},  // 9
    {K::fixed, fixed("+P2D", TimexKind::relative), "明後日|あさって", {}, {}},  // 10
    {K::fixed, fixed("-P2D", TimexKind::relative), "一昨日|おととい", {}, {}},  // 11
    {K::fixed, fixed("+P1D", TimexKind::relative), "翌日|次の日|あくる日|明くる日|翌朝|明日", {}, {}},  // 12
    {K::fixed, fixed("-P1D", TimexKind::relative), "昨日|前日|前の日|前夜|昨夜|昨晩", {}, {}},  // 13
    {K::fixed, fixed("+P0D", TimexKind::relative), "今日", {}, {}},  // 14
    {K::fixed, fixed("+P2W", TimexKind::relative), "再来週", {}, {}},  // 15
    {K::fixed, fixed("+P1W", TimexKind::relative), "翌週|来週|次の週", {}, {}},  // 16
    {K::fixed, fixed("-P1W", TimexKind::relative), "先週|前の週", {}, {}},  // 17
    {K::fixed, fixed("+P1M", TimexKind::relative), "翌月|来月", {}, {}},  // 18
    {K::fixed, fixed("-P1M", TimexKind::relative), "先月", {}, {}},  // 19
    {K::fixed, fixed("+P2Y", TimexKind::relative), "再来年", {}, {}},  // 20
    {K::fixed, fixed("-P2Y", TimexKind::relative), "一昨年|おととし", {}, {}},  // 21
    {K::fixed, fixed("+P1Y", TimexKind::relative), "翌年|来年|次の年", {}, {}},  // 22
    {K::fixed, fixed("-P1Y", TimexKind::relative), "去年|昨年|前年", {}, {}},  // 23
    {K::offset, sign(1), "{n}{u}(後|のち|あと)", {}, {}},  // 24
    {K::offset, sign(-1), "{n}{u}(前|まえ)", {}, {}},  // 25
    {K::weekday_step, sign(1), "(来週|次|翌週)の{W}", {}, {}},  // 26
    {K::weekday_step, sign(-1), "(先週|前)の{W}", {}, {}},  // 27
    {K::vague, {}, "その(日|夜|晩|朝|年|時|とき|頃|ころ)", {}, {}},  // 28
    {K::vague, {}, "ある(日|夜|晩|朝|年|時|とき)", {}, {}},  // 29
    {K::vague, {}, "やがて|まもなく|間もなく|しばらくして|最近|かつて", {}, {}},  // 30
    {K::vague, {}, "数{u}(後|前)?", {}, {}},  // 31
    {K::vague, {}, "{W}", {}, {}},  // 32
    {K::duration, {}, "{n}(?P<u>秒間|秒|分間|時間|日間|週間|[かヶカケ箇]月間?|年間)", {}, {}},  // 33
};

// "Halb" counts toward the coming hour, so row 9 shifts by -30: "halb vier" is 4:00 less 30
// minutes, 3:30, the opposite of the English half. In row 14 (?-i:morgen) switches off case
// folding for that word alone, so the noun "Morgen" is not taken for tomorrow. "Übermorgen" and
// "vorgestern" hold "morgen" and "gestern" but are two days away, so they have rows of their own,
// 11 and 12. A preposition in front sets the direction: "in drei Tagen" is +3 days by row 24, "vor
// drei Tagen" -3 by row 26. Endings such as "Jahre?" accept both forms.
constexpr TimexRuleTemplate de_rows[] = {
    {K::date, {}, "{d} {M} {y}", {}, {}},  // 1
    {K::date, {}, "{d} {M}", {}, {}},  // 2
    {K::date, {}, "(im )?{M} {y}", {}, {}},  // 3
    {K::date, {}, "(im Jahre?|anno) {y}", {}, {}},  // 4
    {K::date, {}, "im {M}", {}, {}},  // 5
    {K::date, {}, "{dd}\\.{mm}\\.{y}", {}, {}},  // 6
    {K::clock, {}, "(um )?{t}( Uhr)?", {}, {}},  // 7
    {K::clock, {}, "(um )?{H} Uhr( {p})?", {}, {}},  // 8
    {K::clock, shift(-30), "(um )?halb {H}", {}, {}},  // 9
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "(um )?Mitternacht", {}, {}},  // 10
    {K::fixed, fixed("+P2D", TimexKind::relative), "übermorgen", {}, {}},  // 11
    {K::fixed, fixed("-P2D", TimexKind::relative), "vorgestern", {}, {}},  // 12
    {K::fixed, fixed("+P1D", TimexKind::relative),
     "am (nächsten|folgenden|anderen) (Tag|Tage|Morgen|Abend)|tags darauf", {}, {}},  // 13
    {K::fixed, fixed("+P1D", TimexKind::relative), "(?-i:morgen)", de_row14_not_after, {}},  // 14
    // 15
    {K::fixed, fixed("-P1D", TimexKind::relative), "gestern|am Vortag|am Tage? zuvor|tags zuvor|am Vorabend", {}, {}},
    {K::fixed, fixed("+P0D", TimexKind::relative), "heute", {}, {}},  // 16
    {K::fixed, fixed("+P1W", TimexKind::relative), "(in der )?nächsten? Woche", {}, {}},  // 17
    {K::fixed, fixed("-P1W", TimexKind::relative), "(in der )?(letzten?|vorigen?) Woche", {}, {}},  // 18
    {K::fixed, fixed("+P1M", TimexKind::relative), "(im )?nächsten Monat", {}, {}},  // 19
    {K::fixed, fixed("-P1M", TimexKind::relative), "(im )?(letzten|vorigen) Monat", {}, {}},  // 20
    // 21
    {K::fixed, fixed("+P1Y", TimexKind::relative), "nächstes Jahr|im (nächsten|folgenden) Jahr|im Jahr darauf", {}, {}},
    {K::fixed, fixed("-P1Y", TimexKind::relative),
     "(letztes|voriges) Jahr|im (letzten|vorigen) Jahr|im Jahr zuvor", {}, {}},  // 22
    {K::offset, sign(1), "{a} {u} (später|danach|darauf|nachher)", {}, {}},  // 23
    {K::offset, sign(1), "(nach|in) {a} {u}", {}, {}},  // 24
    {K::offset, sign(-1), "{a} {u} (früher|zuvor|vorher|davor)", {}, {}},  // 25
    {K::offset, sign(-1), "vor {a} {u}", {}, {}},  // 26
    {K::weekday_step, sign(1), "(am )?(nächsten|folgenden|kommenden) {W}", {}, {}},  // 27
    {K::weekday_step, sign(-1), "(am )?(letzten|vorigen|vergangenen) {W}", {}, {}},  // 28
    {K::vague, {}, "an jenem (Abend|Tag|Tage|Morgen)|in jener Nacht", {}, {}},  // 29
    {K::vague, {}, "am selben (Tag|Tage|Abend|Morgen)", {}, {}},  // 30
    {K::vague, {}, "eines (Tages|Abends|Morgens|Nachts)", {}, {}},  // 31
    {K::vague, {}, "bald( darauf)?|kurz (darauf|danach|zuvor)", {}, {}},  // 32
    {K::vague, {}, "(nach|vor) (einigen|mehreren|wenigen) {u}", {}, {}},  // 33
    {K::vague, {}, "(einige|mehrere|wenige|ein paar) {u}( (später|danach|darauf|zuvor|früher|vorher))?", {}, {}},  // 34
    {K::vague, {}, "neulich|kürzlich|damals", {}, {}},  // 35
    {K::vague, {}, "am (Abend|Morgen|Nachmittag|Vormittag)|in der Nacht", {}, {}},  // 36
    {K::vague, {}, "abends|morgens|nachts|mittags", {}, {}},  // 37
    {K::vague, {}, "(am )?{W}", {}, {}},  // 38
    {K::duration, {}, "{a} {u} lang", {}, {}},  // 39
    {K::duration, {}, "{n} {u}", {}, {}},  // 40
};

// "Trois heures" may be a time or a length, so row 16 asks for "à" or "vers" and row 17 for {p};
// the bare phrase is left to the duration in row 51. Minutes follow the hour: "trois heures dix"
// is 3:10 by row 11, "trois heures moins dix" 2:50 by row 12. "Midi et demi" is T12:30 with minute
// grain. In row 7 there is no blank before {M}, because "au mois d'" joins the month directly and
// the other two alternatives bring their own trailing blank. Adding one there would break the "d'"
// form.
constexpr TimexRuleTemplate fr_rows[] = {
    {K::date, {}, "(le )?{W} {d} {M}( {y})?", {}, {}},  // 1
    {K::date, {}, "(le )?{d} {M} {y}", {}, {}},  // 2
    {K::date, {}, "(le )?{d} {M}", {}, {}},  // 3
    {K::date, {}, "(en )?{M} {y}", {}, {}},  // 4
    {K::date, {}, "en {y}", {}, {}},  // 5
    {K::date, {}, "(l'an|l'année) {y}", {}, {}},  // 6
    {K::date, {}, "(en |au mois de |au mois d'){M}", {}, {}},  // 7
    {K::date, {}, "{dd}/{mm}/{y}", {}, {}},  // 8
    {K::clock, {}, "{t}", {}, {}},  // 9
    {K::clock, {}, "{H}\\s*h\\s*(?P<m>[0-5][0-9])", {}, {}},  // 10
    {K::minutes_from_hour, sign(1), "((à|vers) )?{H} heures? {n}( minutes)?( {p})?", {}, {}},  // 11
    {K::minutes_from_hour, sign(-1), "((à|vers) )?{H} heures? moins {n}( {p})?", {}, {}},  // 12
    {K::clock, shift(30), "((à|vers) )?{H} heures? et demie( {p})?", {}, {}},  // 13
    {K::clock, shift(15), "((à|vers) )?{H} heures? (et|un) quart( {p})?", {}, {}},  // 14
    {K::clock, shift(-15), "((à|vers) )?{H} heures? moins (le|un) quart( {p})?", {}, {}},  // 15
    {K::clock, {}, "(à|vers) {H} heures?( {p})?", {}, {}},  // 16
    {K::clock, {}, "{H} heures? {p}", {}, {}},  // 17
    {K::fixed, fixed("T12:30", TimexKind::time, Grain::Minute), "midi et demie?", {}, {}},  // 18
    {K::fixed, fixed("T00:30", TimexKind::time, Grain::Minute), "minuit et demie?", {}, {}},  // 19
    {K::minutes_from_fixed_hour, hour_and_sign(12, -1), "midi moins {n}", {}, {}},  // 20
    {K::minutes_from_fixed_hour, hour_and_sign(0, -1), "minuit moins {n}", {}, {}},  // 21
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "midi", {}, {}},  // 22
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "minuit", {}, {}},  // 23
    {K::fixed, fixed("+P2D", TimexKind::relative), "après-demain|le surlendemain", {}, {}},  // 24
    {K::fixed, fixed("-P2D", TimexKind::relative), "avant-hier|l'avant-veille", {}, {}},  // 25
    {K::fixed, fixed("+P1D", TimexKind::relative),
     "le lendemain( matin| soir)?|le jour (suivant|d'après)|demain", {}, {}},  // 26
    // 27
    {K::fixed, fixed("-P1D", TimexKind::relative), "la veille( au soir)?|le jour (précédent|d'avant)|hier", {}, {}},
    {K::fixed, fixed("+P0D", TimexKind::relative), "aujourd'hui", {}, {}},  // 28
    {K::fixed, fixed("+P1W", TimexKind::relative), "la semaine (suivante|prochaine|d'après)", {}, {}},  // 29
    {K::fixed, fixed("-P1W", TimexKind::relative), "la semaine (précédente|dernière|passée|d'avant)", {}, {}},  // 30
    {K::fixed, fixed("+P1M", TimexKind::relative), "le mois (suivant|prochain)", {}, {}},  // 31
    {K::fixed, fixed("-P1M", TimexKind::relative), "le mois (précédent|dernier|passé)", {}, {}},  // 32
    {K::fixed, fixed("+P1Y", TimexKind::relative), "l'année (suivante|prochaine|d'après)|l'an prochain", {}, {}},  // 33
    // 34
    {K::fixed, fixed("-P1Y", TimexKind::relative), "l'année (précédente|dernière|passée)|l'an (dernier|passé)", {}, {}},
    {K::offset, sign(1), "{a} {u} (plus tard|après)", {}, {}},  // 35
    {K::offset, sign(1), "(après|au bout de|dans) {a} {u}", {}, {}},  // 36
    {K::offset, sign(-1), "{a} {u} (plus tôt|auparavant|avant)", {}, {}},  // 37
    {K::offset, sign(-1), "il y a {a} {u}", {}, {}},  // 38
    {K::weekday_step, sign(1), "(le )?{W} (suivant|prochain|d'après)", {}, {}},  // 39
    {K::weekday_step, sign(-1), "(le )?{W} (précédent|dernier|passé|d'avant)", {}, {}},  // 40
    {K::vague, {}, "ce (soir|matin|jour)-là|cette (nuit|année|semaine)-là", {}, {}},  // 41
    {K::vague, {}, "ce soir|ce matin|cette nuit", {}, {}},  // 42
    {K::vague, {}, "un (jour|soir|matin)|une (nuit|fois)", {}, {}},  // 43
    {K::vague, {}, "bientôt|peu (de temps )?(après|avant)", {}, {}},  // 44
    {K::vague, {}, "il y a (quelques|plusieurs) {u}", {}, {}},  // 45
    {K::vague, {}, "(quelques|plusieurs) {u}( (plus tard|après|plus tôt|auparavant|avant))?", {}, {}},  // 46
    {K::vague, {}, "récemment|naguère|jadis|autrefois", {}, {}},  // 47
    {K::vague, {}, "le (soir|matin)", {}, {}},  // 48
    {K::vague, {}, "(le )?{W}", {}, {}},  // 49
    {K::duration, {}, "(pendant|durant) {a} {u}", {}, {}},  // 50
    {K::duration, {}, "{n} {u}", {}, {}},  // 51
};

// Turkish sets direction with a word after the amount, so the offset rows begin with {n}: "iki gün
// sonra" is +2 days by row 20, "iki gün önce" -2 by row 21. Year words such as "yılında" likewise
// come after {y}. Row 7 asks for "saat" in front of a bare hour. "Bir" is both the number 1 and
// the indefinite article, so "bir gün" has a vague row of its own, 25, ahead of the general
// duration in row 30. Row 12 takes "önceki gün" as -P1D, while "evvelsi gün" in row 10 is -P2D.
constexpr TimexRuleTemplate tr_rows[] = {
    {K::date, {}, "{d} {M} {y}", {}, {}},  // 1
    {K::date, {}, "{d} {M}", {}, {}},  // 2
    {K::date, {}, "{M} {y}", {}, {}},  // 3
    {K::date, {}, "{y} (yılında|yılı|senesinde)", {}, {}},  // 4
    {K::date, {}, "{dd}\\.{mm}\\.{y}", {}, {}},  // 5
    {K::clock, {}, "(saat )?{t}", {}, {}},  // 6
    {K::clock, {}, "saat {H}", {}, {}},  // 7
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "gece yarısı", {}, {}},  // 8
    {K::fixed, fixed("+P2D", TimexKind::relative), "öbür gün", {}, {}},  // 9
    {K::fixed, fixed("-P2D", TimexKind::relative), "evvelsi gün", {}, {}},  // 10
    {K::fixed, fixed("+P1D", TimexKind::relative), "ertesi (gün|sabah)|yarın", {}, {}},  // 11
    {K::fixed, fixed("-P1D", TimexKind::relative), "dün|önceki gün", {}, {}},  // 12
    {K::fixed, fixed("+P0D", TimexKind::relative), "bugün", {}, {}},  // 13
    {K::fixed, fixed("+P1W", TimexKind::relative), "(ertesi|gelecek) hafta|haftaya", {}, {}},  // 14
    {K::fixed, fixed("-P1W", TimexKind::relative), "geçen hafta", {}, {}},  // 15
    {K::fixed, fixed("+P1M", TimexKind::relative), "(ertesi|gelecek) ay", {}, {}},  // 16
    {K::fixed, fixed("-P1M", TimexKind::relative), "geçen ay", {}, {}},  // 17
    {K::fixed, fixed("+P1Y", TimexKind::relative), "(ertesi|gelecek) (yıl|sene)", {}, {}},  // 18
    {K::fixed, fixed("-P1Y", TimexKind::relative), "geçen (yıl|sene)", {}, {}},  // 19
    {K::offset, sign(1), "{n} {u} sonra", {}, {}},  // 20
    {K::offset, sign(-1), "{n} {u} (önce|evvel)", {}, {}},  // 21
    {K::weekday_step, sign(1), "(gelecek|önümüzdeki|ertesi) {W}", {}, {}},  // 22
    {K::weekday_step, sign(-1), "geçen {W}", {}, {}},  // 23
    {K::vague, {}, "o (akşam|gece|gün|sabah|yıl|hafta)", {}, {}},  // 24
    {K::vague, {}, "bir (gün|akşam|gece|sabah)", {}, {}},  // 25
    {K::vague, {}, "yakında|az sonra|biraz sonra|kısa süre sonra", {}, {}},  // 26
    {K::vague, {}, "birkaç {u}( (sonra|önce|evvel))?", {}, {}},  // 27
    {K::vague, {}, "geçenlerde|bir zamanlar", {}, {}},  // 28
    {K::vague, {}, "{W}( günü)?", {}, {}},  // 29
    {K::duration, {}, "{n} {u}( boyunca)?", {}, {}},  // 30
};

// Elided articles join the next word, so the blank sits inside the alternative: "(il |l')?"
// accepts "il 3 maggio" and "l'8 maggio". For the same reason "all'una" is not covered by "alle
// {H}" in row 9 and gets fixed rows, T13 with "del pomeriggio" and T01 without. "L'altro ieri" and
// "dopodomani" are two days away and contain "ieri" and "domani", which are one. Rows 26 and 28
// set the direction by the last word: "due giorni dopo" is +2 days, "due giorni fa" -2. "Qualche"
// takes a singular noun, so row 37 lists the units itself.
constexpr TimexRuleTemplate it_rows[] = {
    {K::date, {}, "(il |l')?{d} {M} {y}", {}, {}},  // 1
    {K::date, {}, "(il |l')?{d} {M}", {}, {}},  // 2
    {K::date, {}, "(nel |di |in )?{M} (del )?{y}", {}, {}},  // 3
    {K::date, {}, "nel {y}", {}, {}},  // 4
    {K::date, {}, "(nell'anno|l'anno) {y}", {}, {}},  // 5
    {K::date, {}, "(in|a) {M}", {}, {}},  // 6
    {K::date, {}, "{dd}/{mm}/{y}", {}, {}},  // 7
    {K::clock, {}, "(alle |all')?{t}", {}, {}},  // 8
    {K::clock, {}, "alle {H}( {p})?", {}, {}},  // 9
    {K::fixed, fixed("T13", TimexKind::time, Grain::Hour), "all'una del pomeriggio", {}, {}},  // 10
    {K::fixed, fixed("T01", TimexKind::time, Grain::Hour), "all'una", {}, {}},  // 11
    {K::fixed, fixed("T12", TimexKind::time, Grain::Hour), "(a )?mezzogiorno", {}, {}},  // 12
    {K::fixed, fixed("T00", TimexKind::time, Grain::Hour), "(a )?mezzanotte", {}, {}},  // 13
    {K::fixed, fixed("+P2D", TimexKind::relative), "dopodomani", {}, {}},  // 14
    {K::fixed, fixed("-P2D", TimexKind::relative), "l'altro ieri|ieri l'altro|avantieri", {}, {}},  // 15
    {K::fixed, fixed("+P1D", TimexKind::relative),
     "il giorno (dopo|seguente|successivo)|(all'|l')indomani|domani", {}, {}},  // 16
    {K::fixed, fixed("+P1D", TimexKind::relative), "(la mattina|il mattino|la sera) (dopo|seguente)", {}, {}},  // 17
    {K::fixed, fixed("-P1D", TimexKind::relative),
     "il giorno (prima|precedente|innanzi)|la vigilia|la (sera|notte) prima|ieri", {}, {}},  // 18
    {K::fixed, fixed("+P0D", TimexKind::relative), "oggi", {}, {}},  // 19
    // 20
    {K::fixed, fixed("+P1W", TimexKind::relative), "la settimana (dopo|seguente|successiva|prossima|ventura)", {}, {}},
    {K::fixed, fixed("-P1W", TimexKind::relative), "la settimana (prima|precedente|scorsa|passata)", {}, {}},  // 21
    // 22
    {K::fixed, fixed("+P1M", TimexKind::relative), "il mese (dopo|seguente|successivo|prossimo|venturo)", {}, {}},
    {K::fixed, fixed("-P1M", TimexKind::relative), "il mese (prima|precedente|scorso|passato)", {}, {}},  // 23
    {K::fixed, fixed("+P1Y", TimexKind::relative), "l'anno (dopo|seguente|successivo|prossimo|venturo)", {}, {}},  // 24
    {K::fixed, fixed("-P1Y", TimexKind::relative), "l'anno (prima|precedente|scorso|passato)", {}, {}},  // 25
    {K::offset, sign(1), "{a} {u} (dopo|più tardi)", {}, {}},  // 26
    {K::offset, sign(1), "(dopo|fra|tra) {a} {u}", {}, {}},  // 27
    {K::offset, sign(-1), "{a} {u} (prima|addietro|innanzi|fa)", {}, {}},  // 28
    {K::weekday_step, sign(1), "(il |la )?{W} (dopo|seguente|successivo|successiva|prossimo|prossima)", {}, {}},  // 29
    {K::weekday_step, sign(-1), "(il |la )?{W} (prima|precedente|scorso|scorsa|passato|passata)", {}, {}},  // 30
    {K::vague, {}, "quella (sera|notte|mattina|settimana|volta)", {}, {}},  // 31
    {K::vague, {}, "quel (giorno|pomeriggio|mese)|quell'anno", {}, {}},  // 32
    {K::vague, {}, "stasera|stamattina|stanotte|stamani", {}, {}},  // 33
    {K::vague, {}, "un giorno|una (sera|notte|mattina|volta)", {}, {}},  // 34
    {K::vague, {}, "presto|poco (dopo|prima)", {}, {}},  // 35
    {K::vague, {},  // 36
     "(alcuni|alcune|parecchi|parecchie|pochi|poche|vari|varie) {u}( (dopo|più tardi|prima|fa))?", {}, {}},
    {K::vague, {}, "qualche (giorno|settimana|mese|anno|ora|minuto)( (dopo|più tardi|prima|fa))?", {}, {}},  // 37
    {K::vague, {}, "di recente|recentemente|un tempo", {}, {}},  // 38
    {K::vague, {}, "(il |la )?{W}", {}, {}},  // 39
    {K::duration, {}, "per {a} {u}", {}, {}},  // 40
    {K::duration, {}, "{n} {u}", {}, {}},  // 41
};

}  // namespace

// A const object at namespace scope would be private to this source file; extern gives it external
// linkage, so other sources can use the table while the array itself stays in the unnamed
// namespace. constinit makes the compiler reject any initialiser that would have to run at
// start-up, so the spans are ready before any dynamic initialisation reads them. The span takes
// its length from the array, which means that adding a row needs no change here.
extern constinit const std::span<const TimexRuleTemplate> timex_rows_en = en_rows;
// The array has static storage, so the view stays valid for the whole run and may be kept or
// copied freely.
extern constinit const std::span<const TimexRuleTemplate> timex_rows_zh = zh_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_es = es_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_ar = ar_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_pt = pt_rows;
// The span counts from 0 and the row markers from 1: the row marked 62 is element 61.
extern constinit const std::span<const TimexRuleTemplate> timex_rows_ru = ru_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_ja = ja_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_de = de_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_fr = fr_rows;
extern constinit const std::span<const TimexRuleTemplate> timex_rows_tr = tr_rows;
// A further language needs both a table above and a span like these, since the table cannot be
// named from outside this source file.
extern constinit const std::span<const TimexRuleTemplate> timex_rows_it = it_rows;

}  // namespace nilvo
