// The timex recogniser: every rule of a language's set run over the folded
// text, each match filtered and valued, the overlapping candidates resolved,
// and the chosen ones mapped back to the input's own characters.

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nilvo {

namespace {

using G = TimexGroup;

// Longer than any word the filters compare, so a cut window never equals one.
constexpr std::size_t filter_word_window = 256;
constexpr std::size_t number_context_window = 40;

bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_isUAlphabetic(cp) || u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The byte where the character that ends just before `at` begins; a stray
// byte counts as one character, as decode_utf8_at reads it.
std::size_t previous_char_start(std::string_view text, std::size_t at) {
  std::size_t begin = at - 1;
  for (std::size_t back = 0; back < 3 && begin > 0 && is_continuation(text[begin]); ++back) --begin;
  std::size_t length = 1;
  decode_utf8_at(text, begin, length);
  return begin + length == at ? begin : at - 1;
}

char32_t char_at(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  return decode_utf8_at(text, at, length);
}

// The start of the last `count` characters before `at` (fewer at the beginning).
std::size_t chars_back(std::string_view text, std::size_t at, std::size_t count) {
  for (; count > 0 && at > 0; --count) at = previous_char_start(text, at);
  return at;
}

std::optional<std::size_t> group_begin(const TimexRuleMatch& match, std::string_view text, G name) {
  const std::optional<std::string_view> group = match.group(text, name);
  if (!group) return std::nullopt;
  return static_cast<std::size_t>(group->data() - text.data());
}

bool takes_part(const TimexRuleMatch& match, std::string_view text, G name) {
  return match.group(text, name).has_value();
}

bool number_group_takes_part(const TimexRuleMatch& match, std::string_view text) {
  return takes_part(match, text, G::nd) || takes_part(match, text, G::nt) || takes_part(match, text, G::ns);
}

std::optional<std::uint32_t> digits_group(const TimexRuleMatch& match, std::string_view text, G name) {
  const std::optional<std::string_view> group = match.group(text, name);
  if (!group) return std::nullopt;
  return read_plus_decimal(*group, std::numeric_limits<std::uint32_t>::max());
}

template <typename Map>
auto lookup_word(const Map& map, std::string_view word, bool hyphen_is_space)
    -> std::optional<typename Map::mapped_type> {
  const auto found = map.find(normalize_timex_word(word, hyphen_is_space));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

std::string two_digits(std::int64_t value) {
  std::string out;
  append_two_digits(out, static_cast<std::uint32_t>(value));
  return out;
}

// ---- Filters -------------------------------------------------------------------

// A match glued to a word by a hyphen ("pre-2024", "5-fold") is part of that word.
bool glued_by_hyphen(std::string_view text, std::size_t start, std::size_t end) {
  if (start >= 2 && text[start - 1] == '-' && is_alphanumeric(char_at(text, previous_char_start(text, start - 1))))
    return true;
  return end + 1 < text.size() && text[end] == '-' && is_alphanumeric(char_at(text, end + 1));
}

// False when the window before `start` cannot end with any context word: its
// last kept character lowers to one no such word ends with. A character whose
// lowering is uncertain (it changes, or is malformed) answers true.
bool may_end_with_a_context_word(const TimexRuleSet& set, std::string_view text, std::size_t start) {
  std::size_t at = start;
  for (std::size_t count = 0; count < number_context_window && at > 0; ++count) {
    at = previous_char_start(text, at);
    const char32_t c = char_at(text, at);
    if (is_white_space(c) || c == U'-') continue;
    if (c == malformed_utf8) return true;
    char32_t lowered = c;
    if (c < 0x80)
      lowered = static_cast<unsigned char>(ascii_lower(static_cast<char>(c)));
    else if (changes_when_lowercased(c))
      return true;
    return std::binary_search(set.number_context_ends.begin(), set.number_context_ends.end(), lowered);
  }
  return false;  // nothing but white space: the window is empty
}

// A number-led match that is the tail of "1,5" or "2.000", or of a longer number phrase.
bool inside_a_number(const TimexRuleSet& set, const TimexRuleMatch& match, std::string_view text) {
  const std::size_t start = match.begin;
  bool leads = false;
  for (const G name : {G::nd, G::nt, G::ns}) leads = leads || group_begin(match, text, name) == start;
  if (!leads || start == 0) return false;
  const std::size_t mark = previous_char_start(text, start);
  const char32_t before = char_at(text, mark);
  if ((before == U',' || before == U'.' || before == U'\u00A0' || before == U'\u202F') && mark > 0 &&
      is_ascii_digit(static_cast<unsigned char>(text[mark - 1])))
    return true;
  if (!set.number_context_ends.empty() && !may_end_with_a_context_word(set, text, start)) return false;
  const std::size_t from = chars_back(text, start, number_context_window);
  const std::string window = normalize_timex_word(text.substr(from, start - from), true);
  for (const std::string& word : set.number_context_words) {
    if (word.empty() || !window.ends_with(word)) continue;
    if (!set.word_boundaries || word.size() == window.size()) return true;
    const std::size_t at = window.size() - word.size();
    if (!is_alphanumeric(char_at(window, previous_char_start(window, at)))) return true;
  }
  return false;
}

bool after_a_listed_word(std::span<const std::string_view> words, std::string_view text, std::size_t start) {
  const std::string_view before = trim_white_space_end(text.substr(0, start));
  const std::size_t from = chars_back(before, before.size(), filter_word_window);
  const std::string tail = lowercase_text(before.substr(from));
  for (std::string_view word : words) {
    if (word.empty() || !std::string_view(tail).ends_with(word)) continue;
    const std::size_t at = tail.size() - word.size();
    if (at == 0 ? from == 0 : !is_alphanumeric(char_at(tail, previous_char_start(tail, at)))) return true;
  }
  return false;
}

bool before_a_listed_word(const TimexRuleSet& set, std::span<const std::string_view> words, std::string_view text,
                          std::size_t end) {
  const std::string_view after = trim_white_space_start(text.substr(end));
  std::size_t length = 0;
  for (std::size_t count = 0; length < after.size() && count < filter_word_window; ++count) {
    std::size_t step = 1;
    if (!is_alphanumeric(decode_utf8_at(after, length, step))) break;
    length += step;
  }
  const std::string next = lowercase_text(after.substr(0, length));
  for (std::string_view word : words) {
    if (word == "{M}" ? set.month_index.contains(next) : word == next) return true;
  }
  return false;
}

// ---- Values --------------------------------------------------------------------

struct Valued {
  std::optional<std::string> value;
  TimexKind kind = TimexKind::date;
  std::optional<Grain> grain;
};

std::optional<Valued> date_value(const TimexRuleSet& set, const TimexRuleMatch& match, std::string_view text) {
  std::optional<std::int64_t> year;
  if (const auto y = match.group(text, G::y)) {
    const auto read = read_plus_decimal(*y, std::numeric_limits<std::int64_t>::max());
    if (!read) return std::nullopt;
    year = static_cast<std::int64_t>(*read);
  }
  std::optional<std::uint32_t> month;
  if (auto name = match.group(text, G::M)) {
    while (name->ends_with('.')) name->remove_suffix(1);
    month = lookup_word(set.month_index, *name, false);
    if (!month) return std::nullopt;
  } else if (takes_part(match, text, G::mn)) {
    month = digits_group(match, text, G::mn);
    if (!month) return std::nullopt;
  }
  std::optional<std::uint32_t> day;
  if (takes_part(match, text, G::d)) {
    day = digits_group(match, text, G::d);
    if (!day) return std::nullopt;
  } else if (number_group_takes_part(match, text)) {
    day = number_value_of_match(set, match, text);
    if (!day) return std::nullopt;
  }
  if (day) {
    if (year) {
      if (!month) return std::nullopt;
      const auto period = period_from_civil(*year, *month, *day, 0, 0, 0, Grain::Day);
      if (!period) return std::nullopt;
      return Valued{format_period(*period), TimexKind::date, Grain::Day};
    }
    if (month) {
      // A day of the month is valid when it is in the leap year 2000.
      if (!period_from_civil(2000, *month, *day, 0, 0, 0, Grain::Day)) return std::nullopt;
      return Valued{"XXXX-" + two_digits(*month) + "-" + two_digits(*day), TimexKind::date, Grain::Day};
    }
    if (*day < 1 || *day > 31) return std::nullopt;
    return Valued{"XXXX-XX-" + two_digits(*day), TimexKind::date, Grain::Day};
  }
  if (year) {
    const Grain grain = month ? Grain::Month : Grain::Year;
    const auto period = period_from_civil(*year, month.value_or(1), 1, 0, 0, 0, grain);
    if (!period) return std::nullopt;
    return Valued{format_period(*period), TimexKind::date, grain};
  }
  if (month && *month >= 1 && *month <= 12) return Valued{"XXXX-" + two_digits(*month), TimexKind::date, Grain::Month};
  return std::nullopt;
}

std::optional<Valued> time_value(const TimexRuleSet& set, const TimexRuleMatch& match, std::string_view text) {
  const TimexRuleTemplate& row = *match.rule->row;
  std::int64_t shift = row.payload.shift;
  if (row.kind != TimexRuleKind::clock) {
    const std::optional<std::uint32_t> n = number_value_of_match(set, match, text);
    if (!n || *n < 1 || *n > 59) return std::nullopt;
    shift = static_cast<std::int64_t>(*n) * (row.payload.sign < 0 ? -1 : 1);
  }
  std::optional<std::uint32_t> hour;
  std::optional<std::uint32_t> ordinal;
  if (row.kind == TimexRuleKind::minutes_from_fixed_hour) {
    hour = static_cast<std::uint32_t>(std::max(row.payload.hour, 0));
  } else if (takes_part(match, text, G::od)) {
    ordinal = digits_group(match, text, G::od);
    if (!ordinal) return std::nullopt;
  } else if (const auto word = match.group(text, G::o)) {
    ordinal = lookup_word(set.ordinal_hour_values, *word, false);
    if (!ordinal) return std::nullopt;
  } else if (takes_part(match, text, G::h)) {
    hour = digits_group(match, text, G::h);
  } else if (const auto word = match.group(text, G::hs)) {
    hour = lookup_word(set.word_values, *word, true);
  } else if (row.kind == TimexRuleKind::clock) {
    hour = number_value_of_match(set, match, text);
  }
  if (ordinal) {
    if (*ordinal == 0) return std::nullopt;
    hour = *ordinal - 1;
  }
  if (!hour || *hour >= 25) return std::nullopt;
  const bool has_minutes = takes_part(match, text, G::m);
  std::uint32_t minutes = 0;
  if (has_minutes) {
    const auto read = digits_group(match, text, G::m);
    if (!read) return std::nullopt;
    minutes = *read;
  }
  std::optional<std::uint32_t> period;
  if (const auto word = match.group(text, G::p)) period = lookup_word(set.day_period_index, *word, false);
  std::int64_t h = *hour;
  if (!period || h >= 13) {
    if (h == 24) h = 0;
  } else if (*period == 0) {
    if (h == 12) h = 0;
  } else if (*period == 1) {
    if (h != 12) h += 12;
  } else if (h == 12) {
    h = 0;
  } else if (h < 1 || h > 5) {
    h += 12;
  }
  std::int64_t total = (h * 60 + static_cast<std::int64_t>(minutes) + shift) % 1440;
  if (total < 0) total += 1440;
  if (shift == 0 && !has_minutes) return Valued{"T" + two_digits(total / 60), TimexKind::time, Grain::Hour};
  return Valued{"T" + two_digits(total / 60) + ":" + two_digits(total % 60), TimexKind::time, Grain::Minute};
}

std::optional<Valued> span_value(const TimexRuleSet& set, const TimexRuleMatch& match, std::string_view text) {
  const TimexRuleTemplate& row = *match.rule->row;
  const std::optional<TimeUnit> unit = time_unit_of_match(set, match, text);
  if (!unit) return std::nullopt;
  std::uint32_t count = 1;
  if (number_group_takes_part(match, text)) {
    const std::optional<std::uint32_t> n = number_value_of_match(set, match, text);
    if (!n || *n == 0) return std::nullopt;
    count = *n;
  }
  std::string value;
  const bool relative = row.kind == TimexRuleKind::offset;
  if (relative) value.push_back(row.payload.sign < 0 ? '-' : '+');
  value.push_back('P');
  if (time_unit_in_time_part(*unit)) value.push_back('T');
  value += std::to_string(count);
  value.push_back(time_unit_letter(*unit));
  return Valued{std::move(value), relative ? TimexKind::relative : TimexKind::duration, std::nullopt};
}

std::optional<Valued> weekday_value(const TimexRuleSet& set, const TimexRuleMatch& match, std::string_view text) {
  static constexpr std::string_view codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  const auto word = match.group(text, G::W);
  if (!word) return std::nullopt;
  const std::optional<std::uint32_t> day = lookup_word(set.weekday_index, *word, false);
  if (!day || *day >= std::size(codes)) return std::nullopt;
  std::string value(1, match.rule->row->payload.sign < 0 ? '-' : '+');
  value += "1";
  value += codes[*day];
  return Valued{std::move(value), TimexKind::relative, std::nullopt};
}

std::optional<Valued> value_of(const TimexRuleSet& set, const TimexRuleMatch& match, std::string_view text) {
  const TimexRuleTemplate& row = *match.rule->row;
  switch (row.kind) {
    case TimexRuleKind::date:
      return date_value(set, match, text);
    case TimexRuleKind::clock:
    case TimexRuleKind::minutes_from_hour:
    case TimexRuleKind::minutes_from_fixed_hour:
      return time_value(set, match, text);
    case TimexRuleKind::offset:
    case TimexRuleKind::duration:
      return span_value(set, match, text);
    case TimexRuleKind::weekday_step:
      return weekday_value(set, match, text);
    case TimexRuleKind::fixed:
      return Valued{std::string(row.payload.value), row.payload.kind, row.payload.grain};
    case TimexRuleKind::vague:
      return Valued{std::nullopt, TimexKind::vague, std::nullopt};
  }
  return std::nullopt;
}

std::optional<TimexCandidate> candidate_of(const TimexRuleSet& set, const TimexRuleMatch& match,
                                           std::string_view text) {
  const TimexRuleTemplate& row = *match.rule->row;
  if (set.word_boundaries && glued_by_hyphen(text, match.begin, match.end)) return std::nullopt;
  if (inside_a_number(set, match, text)) return std::nullopt;
  if (!row.not_after.empty() && after_a_listed_word(row.not_after, text, match.begin)) return std::nullopt;
  if (!row.not_before.empty() && before_a_listed_word(set, row.not_before, text, match.end)) return std::nullopt;
  std::optional<Valued> valued = value_of(set, match, text);
  if (!valued) return std::nullopt;
  return TimexCandidate{std::move(valued->value), match.begin, match.end, match.rule->position, valued->kind,
                        valued->grain};
}

// A rule's next non-empty match from `from` on; an empty match moves on by
// one character so the scan always ends. `from` becomes the match's end.
bool next_rule_match(const TimexRule& rule, std::string_view text, std::size_t& from, TimexRuleMatch& match) {
  while (search_timex_rule(rule, text, from, match) == TimexSearch::found) {
    if (match.end > match.begin) {
      from = match.end;
      return true;
    }
    if (match.begin >= text.size()) return false;
    std::size_t length = 1;
    decode_utf8_at(text, match.begin, length);
    from = match.begin + length;
  }
  return false;
}

// The order candidates are chosen in: earliest first, then the longer, then
// the earlier rule. No two matches share all three.
struct PendingMatch {
  std::size_t begin = 0, end = 0;
  std::size_t position = 0;
  std::size_t cursor = 0;
};

bool goes_before(const PendingMatch& a, const PendingMatch& b) {
  if (a.begin != b.begin) return a.begin < b.begin;
  if (a.end != b.end) return a.end > b.end;
  return a.position < b.position;
}

// The entry at `at` moved down below every child that goes before it.
void sift_down(std::vector<PendingMatch>& heap, std::size_t at = 0) {
  const std::size_t size = heap.size();
  const PendingMatch moving = heap[at];
  while (true) {
    std::size_t child = 2 * at + 1;
    if (child >= size) break;
    if (child + 1 < size && goes_before(heap[child + 1], heap[child])) ++child;
    if (!goes_before(heap[child], moving)) break;
    heap[at] = heap[child];
    at = child;
  }
  heap[at] = moving;
}

// The entry added at the end and moved up above every parent it goes before.
void push_up(std::vector<PendingMatch>& heap, const PendingMatch& entry) {
  std::size_t at = heap.size();
  heap.push_back(entry);
  while (at > 0) {
    const std::size_t parent = (at - 1) / 2;
    if (!goes_before(entry, heap[parent])) break;
    heap[at] = heap[parent];
    at = parent;
  }
  heap[at] = entry;
}

// How many matches a rule finds ahead of the merge: searching one rule a
// stretch at a time keeps its compiled code warm. A run is topped up once it
// falls below half.
constexpr std::size_t rule_run_length = 16;
constexpr std::size_t taken_block = 2048;

// The matches of one rule found but not yet merged: slots head..count. The
// slots are kept and reused, so a long scan allocates no more of them.
struct RuleRun {
  std::vector<TimexRuleMatch> slots;
  std::size_t head = 0, count = 0, from = 0;
  bool done = false;

  std::size_t waiting() const { return count - head; }
  const TimexRuleMatch& next() const { return slots[head]; }
  const TimexRuleMatch& last() const { return slots[count - 1]; }
};

// Each search goes into `work`, and only a match found takes a slot (trading
// buffers with it), so a rule that finds nothing allocates nothing.
void top_up(const TimexRule& rule, std::string_view text, RuleRun& run, TimexRuleMatch& work) {
  if (run.head > 0) {
    std::rotate(run.slots.begin(), run.slots.begin() + static_cast<std::ptrdiff_t>(run.head),
                run.slots.begin() + static_cast<std::ptrdiff_t>(run.count));
    run.count -= run.head;
    run.head = 0;
  }
  while (!run.done && run.count < rule_run_length) {
    if (!next_rule_match(rule, text, run.from, work)) {
      run.done = true;
      break;
    }
    if (run.slots.size() == run.count) run.slots.emplace_back();
    std::swap(run.slots[run.count], work);
    ++run.count;
  }
}

}  // namespace

std::optional<std::uint32_t> number_value_of_match(const TimexRuleSet& set, const TimexRuleMatch& match,
                                                   std::string_view text) {
  if (takes_part(match, text, G::nd)) return digits_group(match, text, G::nd);
  if (const auto tens = match.group(text, G::nt)) {
    const std::optional<std::uint32_t> value = lookup_word(set.tens_values, *tens, true);
    if (!value) return std::nullopt;
    const auto unit = match.group(text, G::nu);
    if (!unit) return value;
    const std::optional<std::uint32_t> ones = lookup_word(set.units_values, *unit, true);
    if (!ones || *ones > std::numeric_limits<std::uint32_t>::max() - *value) return std::nullopt;
    return *value + *ones;
  }
  if (const auto word = match.group(text, G::ns)) return lookup_word(set.word_values, *word, true);
  return std::nullopt;
}

std::optional<TimeUnit> time_unit_of_match(const TimexRuleSet& set, const TimexRuleMatch& match,
                                           std::string_view text) {
  const auto word = match.group(text, G::u);
  if (!word) return std::nullopt;
  return lookup_word(set.time_unit_index, *word, false);
}

std::vector<TimexMatch> recognize_timex_with(const TimexRuleSet& set, std::string_view input) {
  bool as_is = true;
  const std::string folded = fold_timex_text(input, as_is);
  // Every rule's matches come in text order, so the rules are merged as they
  // scan, in the order candidates are chosen. Taken ones end before the next
  // begins, so a match that starts inside the last taken one is passed over
  // unvalued; each rule's next search still starts where its last match
  // ended, taken or passed. Each rule runs ahead by a few matches; a round
  // merges every match that starts at or before the earliest last-found one
  // of the rules still searching, since nothing found later starts before it.
  struct Taken {
    std::size_t start = 0, end = 0;  // folded bytes
    std::size_t value_at = 0;
    std::uint32_t value_size = 0;
    bool has_value = false;
    std::uint8_t kind = 0, grain = 255;
  };
  // In blocks, so that a long list is never moved to grow.
  std::vector<std::vector<Taken>> taken;
  std::size_t taken_count = 0;
  std::string values;
  std::size_t last_end = 0;
  std::vector<RuleRun> runs(set.rules.size());
  // The next match of every rule with one waiting, in choosing order.
  std::vector<PendingMatch> heap;
  heap.reserve(set.rules.size());
  const auto pending = [&](std::size_t r) -> PendingMatch {
    return {runs[r].next().begin, runs[r].next().end, set.rules[r].position, r};
  };
  TimexRuleMatch work;
  std::size_t searching = runs.size();
  while (true) {
    std::size_t limit = SIZE_MAX;
    for (std::size_t r = 0; searching > 0 && r < runs.size(); ++r) {
      RuleRun& run = runs[r];
      if (run.done) continue;
      if (run.waiting() < rule_run_length / 2) {
        const bool joins = run.waiting() == 0;
        top_up(set.rules[r], folded, run, work);
        if (joins && run.waiting() > 0) push_up(heap, pending(r));
        if (run.done) {
          --searching;
          continue;
        }
      }
      limit = std::min(limit, run.last().begin);
    }
    if (heap.empty()) break;
    while (!heap.empty() && heap.front().begin <= limit) {
      const std::size_t r = heap.front().cursor;
      RuleRun& run = runs[r];
      if (heap.front().begin >= last_end) {
        if (std::optional<TimexCandidate> c = candidate_of(set, run.next(), folded)) {
          last_end = c->end;
          Taken t;
          t.start = c->start;
          t.end = c->end;
          if (c->value) {
            t.has_value = true;
            t.value_at = values.size();
            t.value_size = static_cast<std::uint32_t>(c->value->size());
            values += *c->value;
          }
          t.kind = static_cast<std::uint8_t>(c->kind);
          t.grain = c->grain ? static_cast<std::uint8_t>(*c->grain) : std::uint8_t{255};
          // Blocks grow to their full size, so a short text asks for little.
          if (taken.empty() || taken.back().size() == taken.back().capacity())
            taken.emplace_back().reserve(std::min(taken_block, std::size_t{16} << std::min(taken.size(), std::size_t{7})));
          taken.back().push_back(t);
          ++taken_count;
        }
      }
      ++run.head;
      if (run.waiting() > 0) {
        heap.front() = pending(r);
      } else {
        heap.front() = heap.back();
        heap.pop_back();
        if (heap.empty()) break;
      }
      sift_down(heap);
    }
  }

  // Folding keeps the characters one for one, so one walk over both texts
  // maps folded byte offsets to character counts and input byte offsets.
  // When the text was folded as it is, every offset is the input's and only
  // the characters are counted: the bytes that begin one.
  std::size_t in = 0, fold = 0, chars = 0;
  const auto advance_to = [&](std::size_t target) {
    if (as_is) {
      const std::string_view stretch = input.substr(in, target - in);
      chars += static_cast<std::size_t>(std::count_if(stretch.begin(), stretch.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }));
      in = fold = target;
      return;
    }
    while (fold < target && fold < folded.size() && in < input.size()) {
      std::size_t length = 1;
      decode_utf8_at(input, in, length);
      // A folded character is one ASCII byte; any other keeps its bytes.
      const bool replaced = length > 1 && static_cast<unsigned char>(folded[fold]) < 0x80;
      fold += replaced ? 1 : length;
      in += length;
      ++chars;
    }
  };
  std::vector<TimexMatch> out;
  out.reserve(taken_count);
  for (const std::vector<Taken>& block : taken) {
    for (const Taken& t : block) {
      advance_to(t.start);
      const std::size_t at = chars;
      const std::size_t begin = in;
      advance_to(t.end);
      TimexMatch& m = out.emplace_back();
      m.text.assign(input.substr(begin, in - begin));
      if (t.has_value) m.value.emplace(std::string_view(values).substr(t.value_at, t.value_size));
      m.at = static_cast<std::int64_t>(at);
      m.kind = t.kind;
      m.grain = t.grain;
    }
  }
  return out;
}

std::optional<std::vector<TimexMatch>> recognize_timex(std::string_view text, std::string_view locale) {
  std::string code = normalize_locale_tag(locale);
  if (code.empty()) code = "en";
  const std::shared_ptr<const TimexRuleSet> set = timex_rules_for_locale(code);
  if (!set) return std::nullopt;
  return recognize_timex_with(*set, text);
}

}  // namespace nilvo
