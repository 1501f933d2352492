// The Chicago reader: segments cut at periods outside quotes and
// parentheses; an author segment, then the title, whose quotes tell a book
// from an article or a chapter.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"

namespace nilvo {

using namespace bibref_detail;

namespace {

// The quotes are compared as whole decoded code points in segments_of; strip_quotes and the title
// tests match their UTF-8 bytes instead, three per curly quote.
constexpr char32_t open_quote = 0x201C;
constexpr char32_t close_quote = 0x201D;

// Takes the word without its final period and ignores ASCII case, so "Vol" and "vol" both match. A
// single character counts as an abbreviation, which keeps the initial in "Smith, John A. " from
// ending the author segment.
bool is_abbreviation(std::string_view word) {
  if (code_point_count(word) == 1) return true;
  constexpr std::string_view words[] = {"p",  "no", "ed",  "jr",  "st",  "mr",  "dr",   "pp",   "ch",
                                        "vol", "eds", "rev", "mrs", "sec", "comp", "chap", "trans"};
  const std::string lowered = ascii_lower_text(word);
  for (std::string_view w : words)
    if (lowered == w) return true;
  return false;
}

std::vector<std::string> segments_of(std::string_view text) {
  std::vector<std::string> segments;
  std::string buffer;
  bool quoted = false;
  // A stray ')' takes the depth below zero; the cut test accepts zero or less, so the text after
  // it is still cut.
  int depth = 0;
  std::size_t at = 0;
  // Both callers have checked that a space stands at `at`, so stepping over one byte drops exactly
  // that space. The segment keeps its final period.
  auto end_segment = [&] {
    segments.emplace_back(trim(buffer));
    buffer.clear();
    ++at;  // the space
  };
  while (at < text.size()) {
    const char32_t c = next_code_point(text, at);
    // The state before this character tells a quote that closes here from one that opens here,
    // which matters for '"', as both ends look the same.
    const bool was_quoted = quoted;
    if (c == '"') quoted = !quoted;
    else if (c == open_quote) quoted = true;
    else if (c == close_quote) quoted = false;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    append_utf8(buffer, c);
    const bool space_next = at < text.size() && text[at] == ' ';
    // Chicago sets the period inside the closing quote, so “A Title.” plus a space ends a segment
    // here, while “A Title” without a period runs on.
    if (was_quoted && !quoted && (c == close_quote || c == '"')) {
      // Nested quotes may close together, so each is peeled off before the period is looked for.
      std::string_view back = buffer;
      while (back.ends_with("\u201d") || back.ends_with("\"")) back.remove_suffix(back.ends_with("\"") ? 1 : 3);
      if (!back.empty() && back.back() == '.' && space_next) end_segment();
    } else if (c == '.' && !quoted && depth <= 0 && space_next) {
      const std::string_view word = strip_end(last_word(buffer), ".");
      if (!is_abbreviation(word)) end_segment();
    }
  }
  // The last segment has no space after its period, so no cut was made for it; blank leftovers add
  // nothing.
  if (const std::string_view last = trim(buffer); !last.empty()) segments.emplace_back(last);
  return segments;
}

// Takes off quotes of either shape at both ends, one per turn, until none is left. A period inside
// the quotes stays: “Title.” gives "Title.".
std::string_view strip_quotes(std::string_view text) {
  for (;;) {
    if (text.starts_with("\"")) text.remove_prefix(1);
    else if (text.starts_with("\u201c") || text.starts_with("\u201d")) text.remove_prefix(3);
    else if (text.ends_with("\"")) text.remove_suffix(1);
    else if (text.ends_with("\u201c") || text.ends_with("\u201d")) text.remove_suffix(3);
    else return text;
  }
}

// Accepts the inverted form "Smith, John": one to three words before the first ", ", capitals on
// both sides and no straight quotes. "The history of the world, Volume" fails with five words
// before the comma.
bool author_segment(std::string_view s0) {
  std::string_view before;
  std::string_view after;
  if (!split_at(s0, ", ", before, after)) return false;
  bool ok = true;
  const std::string_view word = first_word(before);
  // A first word with a period needs more than two letters, so "J. Smith, …" is not taken for an
  // inverted name.
  if (word.ends_with(".")) ok = letter_count(word) > 2;
  if (before.empty()) ok = false;
  else if (!begins_with_capital(s0) || white_space_words(before).size() > 3 || contains(before, "\"")) ok = false;
  return ok && !after.empty() && begins_with_capital(after) && !contains(after, "\"") && code_point_count(s0) < 120;
}

// Tries volume, then edition, then «Place: Publisher, Year», and leaves `ref` alone when none
// fits. Expects a segment with its trailing dots already trimmed.
void read_book_segment(BibReference& ref, std::string_view s) {
  if (s.size() >= 5 && s.starts_with("Vol. ")) {
    std::string_view after = s.substr(5);
    std::string_view volume;
    std::string_view rest;
    // A one-digit volume counts as an abbreviation in segments_of, so "Vol. 2. Chicago: Press,
    // 1999" arrives whole: the volume is "2" and the rest goes on to the rules below. "Vol. 12. "
    // is cut before it gets here.
    if (split_at(after, ". ", volume, rest)) {
      put_field(ref, "volume", volume);
      s = trim(rest);
    } else {
      put_field(ref, "volume", after);
      s = {};
    }
    if (s.empty()) return;
  }
  if (s.size() >= 3 && (s.ends_with(" ed") || s.ends_with(" edition"))) return put_field(ref, "edition", s);
  std::string_view place;
  std::string_view after;
  if (!split_at(s, ": ", place, after)) return;
  const auto year = last_year(after);
  // The year must also end the segment; a colon with a year somewhere in the middle is no imprint.
  if (!year || !strip_end(after, ".").ends_with(*year)) return;
  put_field(ref, "address", place);
  // Drops the year as the last four bytes, which holds because the caller trimmed the dots:
  // "Press, 1999" becomes "Press, " and then "Press".
  put_field(ref, "publisher", strip_end(trim(after.substr(0, after.size() - 4)), ","));
  put_field(ref, "year", *year);
}

// The place and publisher that end a chapter's entry: the last segment after
// the "In " one holding ": ", read as «Place: Publisher, …».
void read_chapter_imprint(BibReference& ref, std::span<const std::string> after_in) {
  // The test reads `i` before lowering it, so an empty span runs no turn and the unsigned index
  // does not wrap inside the body.
  for (std::size_t i = after_in.size(); i-- > 0;) {
    const std::string_view seg = after_in[i];
    const std::size_t colon = seg.rfind(": ");
    if (colon == std::string_view::npos) continue;
    put_field(ref, "address", trim(seg.substr(0, colon)));
    const std::string_view after = seg.substr(colon + 2);
    // Without a comma the whole remainder is the publisher, which is why a final period is
    // stripped as well.
    put_field(ref, "publisher", strip_end(trim(after.substr(0, after.find(','))), "."));
    return;
  }
}

// Reads "Journal 12, no. 3 (2004): 45–67." around its parentheses: the year inside, the pages
// after, and journal, volume and number before. `rest` only serves the year when no closed
// parentheses exist.
void read_article(BibReference& ref, std::string_view next, std::string_view rest) {
  const std::size_t d = next.find('(');
  // A missing '(' passes its npos on to `e`, so one test covers both a missing and an unclosed
  // parenthesis.
  const std::size_t e = d == std::string_view::npos ? d : next.find(')', d);
  if (e == std::string_view::npos) {
    if (next.empty()) return;
    put_field(ref, "journal", next.substr(0, next.find(',')));
    if (const auto year = last_year(rest)) put_field(ref, "year", *year);
    return;
  }
  if (const auto year = last_year(trim(next.substr(d + 1, e - d - 1)))) put_field(ref, "year", *year);
  const std::string_view after = trim(strip_start(trim(next.substr(e + 1)), ":"));
  // find_first_of takes a set of characters, so the pages end at the first period or the first
  // space.
  const std::string_view first = after.substr(0, after.find_first_of(". "));
  if (const auto pages = normalize_pages(first)) put_field(ref, "pages", *pages);
  std::string_view journal_part = trim(next.substr(0, d));
  std::optional<std::string_view> number;
  // The number has to come off before the volume is split, because the volume is the text after
  // the last space: "Journal 12, no. 3" would otherwise yield 3.
  if (std::string_view before, num; split_at(journal_part, ", no. ", before, num)) {
    number = trim(num);
    journal_part = trim(before);
  }
  const auto [journal, volume] = split_trailing_volume(journal_part);
  put_field(ref, "journal", journal);
  if (volume) put_field(ref, "volume", *volume);
  if (number) put_field(ref, "number", *number);
}

}  // namespace

// Cuts the text into segments, takes an author if the first one fits, then the title. An unquoted
// title leads to the book rules, a quoted one to a chapter when "In " follows and to an article
// otherwise. Returns nothing without a year, a title, or either an author or quotes.
std::optional<BibReference> parse_cmos_reference(std::string_view text) {
  if (!last_year(text)) return std::nullopt;
  const std::vector<std::string> segments = segments_of(text);
  if (segments.empty()) return std::nullopt;
  BibReference ref;
  std::size_t t = 0;
  const std::string_view s0 = segments[0];
  const std::string_view s0_bare = strip_end(s0, ".");
  if (author_segment(s0)) {
    put_field(ref, "author", s0_bare);
    t = 1;
  } else if (segments.size() >= 3 && s0_bare.find_first_of(" \",") == std::string_view::npos &&
             !contains(s0_bare, "\u201c") && begins_with_capital(s0_bare) && code_point_count(s0_bare) <= 30) {
    // A single capitalised word such as "UNESCO" also passes as author, but only with at least two
    // segments after it.
    put_field(ref, "author", s0_bare);
    t = 1;
  }
  if (t >= segments.size()) return std::nullopt;
  const std::string_view title_segment = segments[t];
  const bool quoted = title_segment.starts_with("\"") || title_segment.starts_with("\u201c");
  // The quotes go first because the period usually stands inside them.
  const std::string_view title = trim(strip_end(strip_quotes(trim(title_segment)), "."));
  if (title.empty()) return std::nullopt;
  // With neither an author nor quotes, too little marks the text as a Chicago entry.
  if (!reference_field(ref, "author") && !quoted) return std::nullopt;
  put_field(ref, "title", title);

  std::string rest;
  for (std::size_t i = t + 1; i < segments.size(); ++i) {
    if (!rest.empty()) rest += ' ';
    rest += segments[i];
  }
  if (const auto doi = extract_doi(rest)) put_field(ref, "doi", *doi);
  else if (const auto url = extract_url(rest)) put_field(ref, "url", *url);

  std::string_view kind = "book";
  if (!quoted) {
    for (std::size_t i = t + 1; i < segments.size(); ++i) read_book_segment(ref, trim_dots(segments[i]));
    if (!reference_field(ref, "year"))
      if (const auto year = last_year(rest)) put_field(ref, "year", *year);
  } else {
    // A quoted title may be the last segment; `next` is then empty and read_article sets nothing.
    const std::string_view next = t + 1 < segments.size() ? std::string_view(segments[t + 1]) : std::string_view{};
    if (next.size() >= 3 && next.starts_with("In ")) {
      kind = "incollection";
      const std::string_view inner = next.substr(3);
      put_field(ref, "booktitle", inner.substr(0, inner.find(',')));
      const std::size_t comma = inner.rfind(',');
      // For "In Cities, edited by Ann Lee, 45–67." the book title ends at the first comma and the
      // pages follow the last one.
      const std::string_view last = trim_dots(comma == std::string_view::npos ? inner : inner.substr(comma + 1));
      if (const auto pages = normalize_pages(last)) put_field(ref, "pages", *pages);
      if (const auto year = last_year(rest)) put_field(ref, "year", *year);
      // `next` is not empty here, so segment t + 1 exists and t + 2 is at most the size, which
      // subspan allows.
      read_chapter_imprint(ref, std::span(segments).subspan(t + 2));
    } else {
      kind = "article";
      read_article(ref, next, rest);
    }
  }
  ref.kind = std::string(kind);
  return ref;
}

}  // namespace nilvo
