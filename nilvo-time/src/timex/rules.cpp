// Timex rules: the placeholders of the rule rows filled with a language's word
// patterns, every row compiled with PCRE2, the word maps, and the process-wide
// cache of rule sets.

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <unicode/uchar.h>

// pcre2.h needs this defined before it is included; 8 selects the byte-wide functions, so patterns
// and offsets count UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace nilvo {

namespace {

// Backtracking a search may do over hostile text; the JIT's stack per thread.
constexpr std::uint32_t rule_match_limit = 10'000'000;
constexpr std::uint32_t rule_depth_limit = 100'000;
// 1 MiB is the most a thread's JIT stack may grow to; it starts at 32 KiB in ThreadMatchState.
constexpr std::size_t rule_jit_stack = 1 << 20;
// Counted in KiB, as pcre2_set_heap_limit expects: 64 * 1024 KiB is 64 MiB.
constexpr std::uint32_t rule_heap_limit_kib = 64 * 1024;
// Malformed UTF-8 in a text never matches a character, and is no error.
constexpr std::uint32_t rule_compile_options = PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF;

// A bare alternation: it has to sit inside a group, as in (?P<d>...), or its '|' would split the
// whole row.
constexpr std::string_view day_of_month = "0?[1-9]|[12][0-9]|3[01]";

// Rows are held by address in TimexRule, so this one needs static lifetime. Quantifiers such as
// {4} are no placeholder and pass through rule_pattern unchanged.
constexpr TimexRuleTemplate iso_row{TimexRuleKind::date, {},
                                    "(?P<y>[0-9]{4})-(?P<mn>0[1-9]|1[0-2])-(?P<d>0[1-9]|[12][0-9]|3[01])", {}, {}};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // expanded again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Every spelling of a '|'-joined calendar list.
template <typename Each>
void for_calendar_spellings(std::string_view list, Each each) {
  // "a|b|c" gives three calls. An empty list still gives one call, with an empty spelling.
  while (true) {
    const std::size_t bar = list.find('|');
    each(list.substr(0, bar));
    if (bar == std::string_view::npos) return;
    list.remove_prefix(bar + 1);
  }
}

std::vector<std::string> keys_of(const TimexWordMap& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Hyphens become spaces, so "twenty-one" and "twenty one" yield the same key. Order and duplicates
// are kept.
std::vector<std::string> normalized(const std::vector<NumberWord>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const NumberWord& w : words) out.push_back(normalize_timex_word(w.text, true));
  return out;
}

// Everything a row's placeholders are filled with, built once per language.
struct RuleFills {
  // The two number strings are complete groups from number_pattern; the others are bare
  // alternations that rule_pattern wraps in a named group.
  NumberWords numbers;
  std::string number, number_with_articles, units, months, weekdays, hours, ordinal_hours, day_periods;
};

// The word maps and the alternations, in the order of their building steps.
void build_words(const TimexLocale& locale, const CalendarWords& calendar, TimexRuleSet& set, RuleFills& fills) {
  // Filled first, because `n` refers to it and the steps below read their words through `n`.
  fills.numbers = timex_number_words(locale);
  const NumberWords& n = fills.numbers;
  for (const NumberWord& w : n.words) set.word_values[normalize_timex_word(w.text, true)] = w.value;
  for (const NumberWord& w : n.tens) set.tens_values[normalize_timex_word(w.text, true)] = w.value;
  for (const NumberWord& w : n.units) set.units_values[normalize_timex_word(w.text, true)] = w.value;
  // try_emplace keeps an existing value: an article counts as 1 only if the same spelling is not
  // already a number word.
  for (const std::string& a : n.articles) set.word_values.try_emplace(normalize_timex_word(a, true), 1);

  std::vector<std::string> hours;
  // Values up to 24 pass, the same upper bound as the digit form of {H}.
  for (const NumberWord& w : n.words)
    if (w.value < 25) hours.push_back(normalize_timex_word(w.text, true));
  for (const std::string& h : n.hour_words_extra) hours.push_back(normalize_timex_word(h, true));
  fills.hours = word_alternation(std::move(hours), "[\\s\\-]+");

  std::vector<std::string> ordinals;
  for (const TimexOrdinalHour& o : locale.ordinal_hour_words) {
    ordinals.push_back(normalize_timex_word(o.word, false));
    // The key is the normalized form just pushed, so the map and the alternation agree on the
    // spelling.
    set.ordinal_hour_values[ordinals.back()] = static_cast<std::uint32_t>(o.hour);
  }
  fills.ordinal_hours = word_alternation(std::move(ordinals), "\\s+");

  // The position in this array is cast to TimeUnit below, so the lists must stay in the order of
  // that enum, from second (0) to year (6).
  const std::span<const std::string_view> unit_lists[] = {locale.second_words, locale.minute_words,
                                                          locale.hour_words,   locale.day_words,
                                                          locale.week_words,   locale.month_words,
                                                          locale.year_words};
  std::vector<std::string> units;
  for (std::size_t u = 0; u < std::size(unit_lists); ++u) {
    for (std::string_view word : unit_lists[u]) {
      units.push_back(normalize_timex_word(word, false));
      // Assignment lets the later list win: a word given for both minutes (1) and months (5) ends
      // up as months.
      set.time_unit_index[units.back()] = static_cast<TimeUnit>(u);
    }
  }
  fills.units = word_alternation(std::move(units), "\\s+");

  for (std::size_t m = 0; m < 12; ++m)
    for_calendar_spellings(calendar.lists[month_names_list + m], [&](std::string_view name) {
      // The first entry for a spelling stays, so calendar names take precedence over the locale's
      // extra names. Months count from 1.
      set.month_index.try_emplace(normalize_timex_word(name, false), static_cast<std::uint32_t>(m + 1));
    });
  for (const TimexMonthName& extra : locale.extra_month_names)
    set.month_index.try_emplace(normalize_timex_word(extra.name, false), static_cast<std::uint32_t>(extra.month));
  std::vector<std::pair<std::string, bool>> months;
  // Taken before the abbreviations are added to month_index, so each name here is a full one and
  // carries false.
  for (const auto& [name, month] : set.month_index) months.emplace_back(name, false);
  if (locale.abbreviations) {
    for (std::size_t m = 0; m < 12; ++m)
      for_calendar_spellings(calendar.lists[month_abbreviations_list + m], [&](std::string_view name) {
        while (name.ends_with('.')) name.remove_suffix(1);
        const std::string key = normalize_timex_word(name, false);
        if (key.empty()) return;
        // Only a key that is new to the map joins the list. Where a short form equals the full
        // name, as with "May", the name appears once, as a full name.
        if (set.month_index.try_emplace(key, static_cast<std::uint32_t>(m + 1)).second) months.emplace_back(key, true);
      });
  }
  // PCRE2 tries alternatives from left to right, so this order decides which of two names with a
  // common beginning is tried first.
  std::sort(months.begin(), months.end(),
            [](const auto& a, const auto& b) { return compare_alternation_words(a.first, b.first); });
  for (const auto& [name, abbreviation] : months) {
    // Joined by hand rather than by word_alternation, since month_name_pattern needs the
    // abbreviation flag of each name.
    if (!fills.months.empty()) fills.months.push_back('|');
    fills.months.append(month_name_pattern(name, abbreviation));
  }

  for (std::size_t d = 0; d < 7; ++d)
    for_calendar_spellings(calendar.lists[weekday_names_list + d], [&](std::string_view name) {
      // Weekdays count from 0, unlike months; here too the first entry for a spelling stays.
      set.weekday_index.try_emplace(normalize_timex_word(name, false), static_cast<std::uint32_t>(d));
    });
  for (const TimexWeekdayName& extra : locale.extra_weekday_names)
    set.weekday_index.try_emplace(normalize_timex_word(extra.name, false), static_cast<std::uint32_t>(extra.weekday));
  fills.weekdays = word_alternation(keys_of(set.weekday_index), "\\s+");

  for (const TimexDayPeriod& p : locale.day_period_words)
    set.day_period_index.try_emplace(normalize_timex_word(p.word, false), static_cast<std::uint32_t>(p.kind));
  fills.day_periods = word_alternation(keys_of(set.day_period_index), "\\s+");

  fills.number = number_pattern(n, false);
  fills.number_with_articles = number_pattern(n, true);

  // The list gathers number words, tens, units and magnitudes, but not the articles.
  std::vector<std::string> context = normalized(n.words);
  for (std::string& w : normalized(n.tens)) context.push_back(std::move(w));
  for (std::string& w : normalized(n.units)) context.push_back(std::move(w));
  for (std::string_view w : locale.magnitude_words) context.push_back(normalize_timex_word(w, true));
  std::sort(context.begin(), context.end());
  // unique drops only neighbouring duplicates, so it depends on the sort before it.
  context.erase(std::unique(context.begin(), context.end()), context.end());
  // A word whose end does not decode leaves the list empty: no character is
  // then ruled out by it.
  for (const std::string& word : context) {
    if (word.empty()) continue;
    // Continuation bytes look like 10xxxxxx, so stepping back over them finds the start of the
    // last character. For a word ending in the bytes D0 B0, `last` moves from B0 to D0, and
    // decoding must then cover both bytes.
    std::size_t last = word.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(word[last]) & 0xC0) == 0x80) --last;
    std::size_t length = 1;
    const char32_t end = decode_utf8_at(word, last, length);
    if (end == malformed_utf8 || last + length != word.size()) {
      set.number_context_ends.clear();
      break;
    }
    set.number_context_ends.push_back(end);
  }
  std::sort(set.number_context_ends.begin(), set.number_context_ends.end());
  set.number_context_ends.erase(std::unique(set.number_context_ends.begin(), set.number_context_ends.end()),
                                set.number_context_ends.end());
  // Moved only now, because the loop above still reads the words.
  set.number_context_words = std::move(context);
  set.word_boundaries = locale.word_boundaries;
}

// Turns a row into a full pattern in three steps: spaces, placeholders, then the outer group. The
// result is text only; compile_rule decides whether it is valid.
std::string rule_pattern(const TimexRuleTemplate& row, const TimexLocale& locale, const RuleFills& f) {
  std::string text(row.template_text);
  // Done before the placeholders are filled, so that it touches the row's own spaces and not the
  // text of the fills.
  replace_all(text, " ", "\\s+");
  const std::string day = "(?P<d>" + std::string(day_of_month) + ")";
  const std::string hour_words = "(?P<hs>" + f.hours + ")";
  // The braces are part of each key, so "{d}" does not match inside "{dd}" or "{dn}".
  const std::pair<std::string_view, std::string> fills[] = {
      {"{n}", f.number},
      {"{a}", f.number_with_articles},
      {"{u}", "(?P<u>" + f.units + ")"},
      {"{M}", "(?P<M>" + f.months + ")"},
      {"{W}", "(?P<W>" + f.weekdays + ")"},
      {"{dn}", "(?:" + day + "|" + f.number + ")"},
      {"{dd}", day},
      {"{d}", day + std::string(locale.ordinal_suffix)},
      {"{mm}", "(?P<mn>0?[1-9]|1[0-2])"},
      {"{y}", "(?P<y>[12][0-9]{3})"},
      {"{t}", "(?P<h>[01]?[0-9]|2[0-3]):(?P<m>[0-5][0-9])"},
      {"{H}", "(?:(?P<h>[01]?[0-9]|2[0-4])|" + hour_words + ")"},
      {"{Hd}", "(?P<h>[01]?[0-9]|2[0-4])"},
      {"{Hw}", hour_words},
      {"{p}", "(?P<p>" + f.day_periods + ")"},
      {"{O}", "(?:(?P<od>[01]?[0-9]|2[0-4])-?го|(?P<o>" + f.ordinal_hours + "))"},
  };
  // Each pass also runs over fills inserted earlier, so a fill must not contain a placeholder that
  // comes later in the table.
  for (const auto& [placeholder, fill] : fills) replace_all(text, placeholder, fill);
  // The group keeps a row's own alternatives together: for "a|b" the boundaries apply to both, as
  // in \b(?:a|b)\b, and not to one side each.
  return (locale.word_boundaries ? "(?i)\\b(?:" : "(?i)(?:") + text + (locale.word_boundaries ? ")\\b" : ")");
}

std::vector<std::string> patterns_with(const TimexLocale& locale, const RuleFills& fills) {
  std::vector<std::string> out;
  out.reserve(locale.rules.size() + 1);
  // The ISO row is at position 0 and locale row i at i + 1; build_timex_rules maps positions back
  // to rows by this layout.
  out.push_back(rule_pattern(iso_row, locale, fills));
  for (const TimexRuleTemplate& row : locale.rules) out.push_back(rule_pattern(row, locale, fills));
  return out;
}

struct CodeFree {
  // pcre2_code_free takes a non-const pointer, while the rules share the code as const.
  void operator()(const pcre2_code* code) const { pcre2_code_free(const_cast<pcre2_code*>(code)); }
};

// The compiled pattern, or the engine's reason.
std::variant<std::shared_ptr<const pcre2_code>, std::string> compile_rule(const std::string& pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   rule_compile_options, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    // The offset is the byte in the filled pattern, not in the row's template.
    return std::string(reinterpret_cast<const char*>(message)) + " at offset " + std::to_string(offset);
  }
  // Without the JIT (an unsupported machine) the interpreter runs the pattern.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  // Ownership passes to the shared pointer here; the code is freed when its last holder goes.
  return std::shared_ptr<const pcre2_code>(code, CodeFree{});
}

// The matching state of one thread: limits, and the JIT's stack.
struct ThreadMatchState {
  // Raw owning pointers, released in the destructor. `data` stays null until the thread's first
  // search needs it.
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  pcre2_match_data* data = nullptr;
  ThreadMatchState() {
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, rule_match_limit);
    pcre2_set_depth_limit(context, rule_depth_limit);
    pcre2_set_heap_limit(context, rule_heap_limit_kib);
    jit_stack = pcre2_jit_stack_create(32 * 1024, rule_jit_stack, nullptr);
    // With a null callback PCRE2 takes the last argument as the stack itself. If no stack could be
    // created, JIT code falls back to its small default on the machine stack.
    if (jit_stack != nullptr) pcre2_jit_stack_assign(context, nullptr, jit_stack);
  }
  ~ThreadMatchState() {
    pcre2_match_data_free(data);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
  }
  // A copy would free the same PCRE2 objects twice.
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

// The numbers of the groups called `name`, in the order of the name table.
std::vector<std::uint16_t> group_numbers_of(const pcre2_code* pattern, std::string_view name) {
  std::vector<std::uint16_t> numbers;
  PCRE2_SPTR first = nullptr, last = nullptr;
  // The scan expects a zero-terminated name, which a string_view does not promise.
  const std::string key(name);
  if (pcre2_substring_nametable_scan(pattern, reinterpret_cast<PCRE2_SPTR>(key.c_str()), &first, &last) < 0)
    return numbers;
  std::uint32_t entry_size = 0;
  pcre2_pattern_info(pattern, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  // `last` is the final matching entry, hence <=. An entry starts with the group number, high byte
  // first: bytes 1 and 2 mean group 258.
  for (PCRE2_SPTR at = first; at <= last; at += entry_size)
    numbers.push_back(static_cast<std::uint16_t>((static_cast<unsigned>(at[0]) << 8) | at[1]));
  return numbers;
}

// One mutex guards both maps. std::less<> allows lookups by string_view without building a string.
struct RuleCache {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const TimexRuleSet>, std::less<>> sets;
  std::map<std::string, std::size_t, std::less<>> builds;
};

RuleCache& rule_cache() {
  static RuleCache cache;
  return cache;
}

}  // namespace

// Minute and month share the letter M; time_unit_in_time_part tells them apart, as PT5M differs
// from P5M.
char time_unit_letter(TimeUnit unit) { return "SMHDWMY"[static_cast<std::size_t>(unit) % 7]; }

// Relies on second, minute and hour being the first values of the enum.
bool time_unit_in_time_part(TimeUnit unit) { return unit <= TimeUnit::hour; }

// Trims the text, folds each run of white space to one space and lowercases. " Twenty-One " gives
// "twenty one" with hyphen_is_space and "twenty-one" without.
std::string normalize_timex_word(std::string_view text, bool hyphen_is_space) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  // ICU runs only when a character beyond ASCII lowers (or is malformed), so
  // the words of caseless scripts stay cheap.
  bool lowers = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = decode_utf8_at(text, i, length);
    if (is_white_space(c) || (hyphen_is_space && c == U'-')) {
      // A space is only noted here and written before the next character, so leading and trailing
      // ones vanish.
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.append(text.substr(i, length));
      if (c >= 0x80)
        lowers = lowers || c == malformed_utf8 || changes_when_lowercased(c);
    }
    i += length;
  }
  if (lowers) return lowercase_text(out);
  // No character beyond ASCII changes at this point, so lowering the ASCII letters is enough.
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Digits land in nd, a tens word in nt with an optional units word in nu, and a whole number word
// in ns. Where the joiner allows it, "forty-two" is nt "forty" and nu "two".
std::string number_pattern(const NumberWords& words, bool with_articles) {
  std::string out = "(?:(?P<nd>[0-9]{1,3})";
  // Without tens words the nt and nu groups are absent, and spelled numbers come through ns alone.
  if (!words.tens.empty()) {
    out += "|(?P<nt>" + word_alternation(normalized(words.tens), "[\\s\\-]+") + ")(?:" + words.joiner + "(?P<nu>" +
           word_alternation(normalized(words.units), "[\\s\\-]+") + "))?";
  }
  std::vector<std::string> all = normalized(words.words);
  if (with_articles)
    for (const std::string& a : words.articles) all.push_back(normalize_timex_word(a, true));
  out += "|(?P<ns>" + word_alternation(std::move(all), "[\\s\\-]+") + "))";
  return out;
}

const TimexRuleTemplate& iso_date_rule() { return iso_row; }

std::vector<std::string> timex_rule_patterns(const TimexLocale& locale, const CalendarWords& calendar) {
  TimexRuleSet set;
  RuleFills fills;
  // build_words fills both structures together; only the fills are used here, and nothing is
  // compiled.
  build_words(locale, calendar, set, fills);
  return patterns_with(locale, fills);
}

TimexRuleSet build_timex_rules(const TimexLocale& locale, const CalendarWords& calendar) {
  TimexRuleSet set;
  RuleFills fills;
  build_words(locale, calendar, set, fills);
  const std::vector<std::string> patterns = patterns_with(locale, fills);
  set.rules.reserve(patterns.size());
  for (std::size_t position = 0; position < patterns.size(); ++position) {
    // The rule keeps the address of this row, so the locale's tables must outlive the set.
    const TimexRuleTemplate& row = position == 0 ? iso_row : locale.rules[position - 1];
    auto compiled = compile_rule(patterns[position]);
    // A row that does not compile is a fault of the tables: it is left out and
    // reported, and the other rows still run.
    if (auto* reason = std::get_if<std::string>(&compiled)) {
      set.compile_errors.push_back("timex rule " + std::string(row.template_text) +
                                   " does not compile: " + *reason);
      continue;
    }
    // `position` is the place in the pattern list, not in set.rules: if position 2 fails to
    // compile, set.rules[2] holds position 3.
    set.rules.push_back({std::get<0>(std::move(compiled)), &row, position, {}});
    TimexRule& rule = set.rules.back();
    // The index k must equal the TimexGroup value, since TimexRuleMatch::group casts an index in
    // timex_group_names the same way.
    for (std::size_t k = 0; k < std::size(timex_group_names); ++k)
      rule.group_numbers[k] = group_numbers_of(rule.pattern.get(), timex_group_names[k]);
  }
  return set;
}

std::shared_ptr<const TimexRuleSet> timex_rules_for_locale(std::string_view code) {
  const TimexLocale* locale = timex_locale(code);
  const CalendarWords* calendar = calendar_words_for_locale(code);
  if (locale == nullptr || calendar == nullptr) return nullptr;
  RuleCache& cache = rule_cache();
  // Held through the build as well, so threads asking for the same code at once get one build, and
  // the later ones wait for it.
  const std::lock_guard<std::mutex> hold(cache.lock);
  if (auto found = cache.sets.find(code); found != cache.sets.end()) return found->second;
  // If the build throws, neither map has been changed and the next call tries again.
  auto set = std::make_shared<const TimexRuleSet>(build_timex_rules(*locale, *calendar));
  ++cache.builds[std::string(code)];
  cache.sets.emplace(std::string(code), set);
  return set;
}

std::size_t timex_rule_set_builds(std::string_view code) {
  RuleCache& cache = rule_cache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  const auto found = cache.builds.find(code);
  return found == cache.builds.end() ? 0 : found->second;
}

namespace {

}  // namespace

std::optional<std::string_view> TimexRuleMatch::group(std::string_view text, std::string_view name) const {
  if (rule == nullptr) return std::nullopt;
  const auto known = std::find(std::begin(timex_group_names), std::end(timex_group_names), name);
  // Names in the table use the group numbers stored with the rule; any other name costs a scan of
  // the pattern's name table.
  if (known != std::end(timex_group_names))
    return group(text, static_cast<TimexGroup>(known - std::begin(timex_group_names)));
  return first_group_taking_part(group_numbers_of(rule->pattern.get(), name), spans, text);
}

TimexSearch search_timex_rule(const TimexRule& rule, std::string_view text, std::size_t from, TimexRuleMatch& match) {
  // Created at the thread's first search and shared by all rules it runs, which is why the match
  // data may have to grow.
  thread_local ThreadMatchState state;
  // `from` equal to the text's size is still searched, at the empty end.
  if (from > text.size() || !rule.pattern) return TimexSearch::none;
  std::uint32_t captures = 0;
  pcre2_pattern_info(rule.pattern.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  // One pair more than there are groups, for the whole match: 3 groups need 4 pairs, or 8 offsets.
  const std::uint32_t pairs = captures + 1;
  // One match data per thread, grown to the largest rule seen, so a scan of
  // many rules over a text allocates it once.
  if (state.data == nullptr || pcre2_get_ovector_count(state.data) < pairs) {
    pcre2_match_data_free(state.data);
    state.data = pcre2_match_data_create(pairs, nullptr);
    if (state.data == nullptr) return TimexSearch::limit;
  }
  // The whole text is passed with a start offset instead of a cut view, so \b at `from` still sees
  // the character before it.
  const int rc = pcre2_match(rule.pattern.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                             state.data, state.context);
  if (rc == PCRE2_ERROR_NOMATCH) return TimexSearch::none;
  if (rc <= 0) return TimexSearch::limit;  // match, depth, heap or JIT stack limit
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
  // `match` is written only from here on; after none or limit it keeps its earlier contents.
  match.rule = &rule;
  match.begin = ovector[0];
  match.end = ovector[1];
  match.spans.assign(2 * static_cast<std::size_t>(pairs), SIZE_MAX);
  // rc is one more than the highest group that took part. With 5 pairs and rc 3, six offsets are
  // copied and the last four stay SIZE_MAX.
  for (std::uint32_t k = 0; k < 2 * pairs && k < 2 * static_cast<std::uint32_t>(rc); ++k)
    match.spans[k] = ovector[k] == PCRE2_UNSET ? SIZE_MAX : ovector[k];
  return TimexSearch::found;
}

}  // namespace nilvo
