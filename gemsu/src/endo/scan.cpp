// The scanners the text-markup inline readers share, and the small text and
// table utilities of the importers that read fields and tables.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <type_traits>

namespace nilvo::gemsu {

namespace {

// Newlines plus one is an upper bound on the lines that come out: "a\nb" counts 2 and gives two,
// while "a\n" also counts 2 but gives one, since split_counted_lines adds no empty line after a
// final newline.
std::size_t import_line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The lines are views into text, so text has to outlive them. Empty text gives no lines, and an
// empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b". A count that is too low
// costs only a regrowth, but the vector could then outgrow the bytes charged for it.
std::vector<std::string_view> split_counted_lines(std::string_view text, std::size_t count) {
  // Sized once: the index is charged to the reading by its capacity.
  std::vector<std::string_view> lines;
  lines.reserve(count);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // A '\r' is taken off only in front of a '\n'. A last line without a newline keeps its '\r' as
    // text.
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = next;
  }
  return lines;
}

}  // namespace

std::vector<std::string_view> split_import_lines(std::string_view text) {
  return split_counted_lines(text, import_line_count(text));
}

// The budget is checked before the index is allocated, so a text of very many short lines fails
// with an error instead of taking the memory first. The charge travels in the result beside the
// lines, which ties its lifetime to theirs. With views of 16 bytes, "a\nb\n" counts 3 lines and is
// charged 48 bytes.
Result<ImportLines> charged_import_lines(std::string_view text) {
  const std::size_t count = import_line_count(text);
  const std::uint64_t bytes = count * sizeof(std::string_view);
  if (auto spent = check_memory_budget(bytes); !spent) return std::unexpected(std::move(spent.error()));
  MemoryCharge held(bytes);
  return ImportLines{split_counted_lines(text, count), std::move(held)};
}

CharScanner::CharScanner(std::string_view text) : chars(to_code_points(text)) {}

// Positions are code points, not bytes, and end is exclusive. The caller keeps begin <= end <=
// chars.size(): a begin past the text makes substr throw, and an end below begin wraps the length
// round and takes the rest of the text.
std::string CharScanner::utf8(std::size_t begin, std::size_t end) const {
  return to_utf8(std::u32string_view(chars).substr(begin, end - begin));
}

// Finds the first pattern at or after start, with one remembered answer for each pattern. A hit
// from an earlier start holds for later starts up to its position, and a miss holds for every
// later start. If "]" was sought from 3 and found at 10, starts 3 to 10 are answered without a
// scan and 11 scans again. This keeps a text of many openers without a closer from being scanned
// to its end for each one.
std::optional<std::size_t> find_in_chars(CharScanner& scanner, std::size_t start, std::u32string_view pattern) {
  CharSearchMemo* entry = nullptr;
  for (CharSearchMemo& m : scanner.memo)
    if (m.pattern == pattern) entry = &m;
  if (entry != nullptr && entry->start <= start && (!entry->found || entry->position >= start)) {
    if (!entry->found) return std::nullopt;
    return entry->position;
  }
  const std::u32string_view chars = scanner.chars;
  std::optional<std::size_t> found;
  // An empty pattern counts as not found, and that answer is remembered like the others.
  if (!pattern.empty()) {
    for (std::size_t i = start; i + pattern.size() <= chars.size(); ++i) {
      ++scanner.steps;
      if (chars.compare(i, pattern.size(), pattern) == 0) {
        found = i;
        break;
      }
    }
  }
  if (entry == nullptr) {
    scanner.memo.push_back(CharSearchMemo{std::u32string(pattern), 0, false, 0});
    entry = &scanner.memo.back();
  }
  // The new answer replaces the old one for this pattern, so a later call with a smaller start
  // scans afresh.
  entry->start = start;
  entry->found = found.has_value();
  entry->position = found.value_or(0);
  return found;
}

// A delimiter opens only at the start of the text or after white space, a quote or an opening
// bracket, and only when the next character is neither white space nor the delimiter again. In "a
// *b*" the star at 2 opens; the one at 4 does not, because 'b' stands before it.
bool emphasis_can_open(std::u32string_view chars, std::size_t at) {
  if (at >= chars.size()) return false;
  const char32_t delimiter = chars[at];
  bool before_open = at == 0;
  if (!before_open) {
    const char32_t b = chars[at - 1];
    before_open = is_white_space(b) || b == U'"' || b == U'\'' || b == U'(' || b == U'[' || b == U'{';
  }
  if (!before_open || at + 1 >= chars.size()) return false;
  const char32_t after = chars[at + 1];
  return !is_white_space(after) && after != delimiter;
}

// Here at is the index of the '<'. The content needs a scheme that starts with a letter, then a
// colon with something after it, and no white space or '<'. "<http:x>" read at 0 gives "http:x"
// and goes on at 8; "<a:>" is refused because nothing follows the colon, and the caller then
// treats the '<' in its own way.
std::optional<Autolink> read_autolink(CharScanner& scanner, std::size_t at) {
  const std::optional<std::size_t> close = find_in_chars(scanner, at + 1, U">");
  if (!close) return std::nullopt;
  const std::u32string_view content = std::u32string_view(scanner.chars).substr(at + 1, *close - at - 1);
  if (content.empty()) return std::nullopt;
  for (char32_t c : content)
    if (is_white_space(c) || c == U'<') return std::nullopt;
  const std::size_t colon = content.find(U':');
  if (colon == std::u32string_view::npos || colon == 0 || colon + 1 == content.size()) return std::nullopt;
  if (!is_ascii_letter(content[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char32_t c = content[i];
    if (!is_ascii_alnum(c) && c != U'+' && c != U'-' && c != U'.') return std::nullopt;
  }
  return Autolink{to_utf8(content), *close + 1};
}

// Finds where the run of stars opened at opener closes. The text must begin right after the
// opener, and a closer may not follow white space. A single star next to another star is no
// closer, so in "*a **b** c*" the opener at 0 passes over the stars at 3, 4, 6 and 7 and closes at
// 10. The answer is the index of the closer's first star.
std::optional<std::size_t> find_star_closer(std::u32string_view chars, StarCloserMemo& memo, std::size_t opener,
                                            std::size_t run) {
  const std::size_t start = opener + run;
  if (start >= chars.size() || is_white_space(chars[start])) return std::nullopt;
  StarCloserMemo::Entry* entry = nullptr;
  for (StarCloserMemo::Entry& e : memo.entries)
    if (e.run == run) entry = &e;
  // One answer is kept for each run length, since the same stars close one length and not another.
  // It is reused under the same condition as in find_in_chars.
  if (entry != nullptr && entry->start <= start && (!entry->found || entry->position >= start)) {
    if (!entry->found) return std::nullopt;
    return entry->position;
  }
  std::optional<std::size_t> found;
  for (std::size_t e = start; e + run <= chars.size(); ++e) {
    ++memo.steps;
    bool stars = true;
    for (std::size_t k = 0; k < run && stars; ++k) stars = chars[e + k] == U'*';
    if (!stars) continue;
    // A run of at least 1 puts start, and with it e, above 0, so e - 1 stays inside the text.
    // Callers must not pass a run of 0.
    const char32_t before = chars[e - 1];
    if (is_white_space(before)) continue;
    if (run == 1 && (before == U'*' || (e + 1 < chars.size() && chars[e + 1] == U'*'))) continue;
    found = e;
    break;
  }
  if (entry == nullptr) {
    memo.entries.push_back(StarCloserMemo::Entry{run, 0, false, 0});
    entry = &memo.entries.back();
  }
  entry->start = start;
  entry->found = found.has_value();
  entry->position = found.value_or(0);
  return found;
}

// Blank text, or text that the caller's same function finds equal to the url, collapses to the
// link alone, so that an address is not shown twice. Other text is read by read_text and the link
// put behind it: "docs" with the url "x:y" reads as "docs (x:y)". An empty url leaves just the
// read text.
Result<InlineList> text_with_link(std::string_view text, std::string_view url,
                                  bool (*same)(std::string_view text, std::string_view url),
                                  const std::function<Result<InlineList>(std::string_view)>& read_text) {
  if (url.empty()) return read_text(text);
  if (trim_white_space(text).empty() || same(text, url)) return text_then_link({}, url, true);
  Result<InlineList> inner = read_text(text);
  if (!inner) return inner;
  return text_then_link(std::move(*inner), url, false);
}

// With visible set, or with no text, the link replaces the text. Otherwise the text stays and the
// link follows in round brackets.
InlineList text_then_link(InlineList text, std::string_view url, bool visible) {
  if (url.empty()) return text;
  InlineList out;
  if (text.empty() || visible) {
    out.push_back(link_inline(url));
    return out;
  }
  out = std::move(text);
  out.push_back(GemsuInline{GemsuInline::Text{" ("}});
  out.push_back(link_inline(url));
  out.push_back(GemsuInline{GemsuInline::Text{")"}});
  return out;
}

// The text is decoded rather than scanned by bytes, so that white space outside ASCII ends the
// word too, while malformed bytes count as part of it. The loop relies on decode_utf8_at setting a
// length above zero. Text that begins with white space gives an empty view.
std::string_view first_word(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, at, length);
    if (c != malformed_utf8 && is_white_space(c)) break;
    at += length;
  }
  return text.substr(0, at);
}

bool is_blank_line(std::string_view line) noexcept { return trim_white_space(line).empty(); }

std::size_t leading_run(std::string_view line, char c) noexcept {
  std::size_t n = 0;
  while (n < line.size() && line[n] == c) ++n;
  return n;
}

// Only text is trimmed. The url is compared as it comes, so callers trim it first, as
// read_common_inline_form does.
bool same_trimmed_text(std::string_view text, std::string_view url) noexcept { return trim_white_space(text) == url; }

// A null block stands for no block before, which lets ordered_item_taxis pass the last block of a
// list that may be empty.
bool is_ordered_item(const GemsuBlock* block) noexcept {
  if (block == nullptr) return false;
  const auto* sim = std::get_if<GemsuBlock::Simmere>(&block->node);
  return sim != nullptr && sim->symbol == ".";
}

// Only the first item of a run carries its number: items 3, 4 and 5 in a row get 3, empty and
// empty.
Taxis ordered_item_taxis(bool after_ordered_item, std::uint64_t number) {
  return after_ordered_item ? Taxis::empty() : Taxis::numbered(number);
}

// The last block of before decides, so this must be called before the new item is added to that
// list.
Taxis ordered_item_taxis(const BlockList& before, std::uint64_t number) {
  return ordered_item_taxis(is_ordered_item(before.empty() ? nullptr : &before.back()), number);
}

GemsuBlock markup_block_sim(std::string_view symbol, BlockList children, std::uint8_t form_code,
                            std::optional<std::string> onym, Taxis taxis) {
  GemsuBlock::Simmere sim;
  sim.symbol = std::string(symbol);
  sim.taxis = taxis;
  sim.grammata = std::move(children);
  sim.episim.onym = std::move(onym);
  sim.form_code = form_code;
  return GemsuBlock{std::move(sim)};
}

// Takes lines while they start with prefix and strips it. One blank line between two prefixed
// lines is kept as an empty line; a blank line followed by anything else ends the run. With the
// prefix "> ", the lines "> a", "", "> b", "c" give "a", "", "b", and next is 3.
PrefixedLines take_prefixed_lines(std::span<const std::string_view> lines, std::size_t from, std::string_view prefix) {
  PrefixedLines taken{{}, from};
  while (taken.next < lines.size()) {
    const std::string_view line = lines[taken.next];
    if (line.starts_with(prefix)) {
      taken.lines.push_back(line.substr(prefix.size()));
    } else if (is_blank_line(line) && taken.next + 1 < lines.size() && lines[taken.next + 1].starts_with(prefix)) {
      taken.lines.push_back({});
    } else {
      break;
    }
    ++taken.next;
  }
  return taken;
}

// The charge covers two buffers of UTF-32 text, the scanner's characters and pending, which is
// reserved for the longest text it can hold. It reads scanner.chars, so scanner has to be declared
// ahead of charge in the class.
InlineRun::InlineRun(std::string_view text)
    : scanner(text), charge(2 * sizeof(char32_t) * scanner.chars.size()) {
  pending.reserve(scanner.chars.size());
}

// The byte length stands in for the count of code points, which is never larger in valid UTF-8, so
// the check needs no decoding. A text of 100 bytes asks for 800. Call it before building an
// InlineRun, because the constructor has no way to report a failure.
Result<void> InlineRun::fits(std::string_view text) { return check_memory_budget(2 * sizeof(char32_t) * text.size()); }

// Plain characters gather in pending and become one text node here. Call it before pushing another
// node to out, or the text read earlier would land behind that node.
void InlineRun::emit_pending() {
  if (pending.empty()) return;
  out.push_back(text_inline(to_utf8(pending)));
  pending.clear();
}

// The list is moved out, so the run is spent after this call.
InlineList InlineRun::finish() {
  emit_pending();
  // Moves, never copies, each node into the fitted list.
  static_assert(std::is_nothrow_move_constructible_v<GemsuInline>);
  out.shrink_to_fit();
  return std::move(out);
}

// An empty optional means that no form starts at this character and the caller must deal with it;
// a value is the index to go on from; an error comes only from reading a link's text. Closers are
// checked before the run is touched, so a refused form leaves no trace in the output. The index at
// must lie inside the text.
Result<std::optional<std::size_t>> read_common_inline_form(InlineRun& run, std::size_t at, InlineReader read) {
  const std::u32string_view chars = run.chars();
  CharScanner& scanner = run.scanner;
  const char32_t c = chars[at];
  if (c == U'<') {
    std::optional<Autolink> link = read_autolink(scanner, at);
    if (!link) return std::nullopt;
    run.emit_pending();
    run.out.push_back(link_inline(link->url));
    return link->next;
  }
  if (c == U'[') {
    if (at > 0 && chars[at - 1] == U'!') return std::nullopt;
    const std::optional<std::size_t> close = find_in_chars(scanner, at + 1, U"]");
    // The '(' must follow the ']' directly. For "[docs](u)" read at 0, close is 5 and paren is 8,
    // and reading goes on at 9.
    if (!close || *close + 1 >= chars.size() || chars[*close + 1] != U'(') return std::nullopt;
    const std::optional<std::size_t> paren = find_in_chars(scanner, *close + 2, U")");
    if (!paren) return std::nullopt;
    const std::string url(trim_white_space(scanner.utf8(*close + 2, *paren)));
    Result<InlineList> link = text_with_link(scanner.utf8(at + 1, *close), url, same_trimmed_text, read);
    if (!link) return std::unexpected(link.error());
    run.emit_pending();
    append_inlines(run.out, std::move(*link));
    return *paren + 1;
  }
  if (c == U'\\') {
    // A backslash escapes ASCII punctuation only; before a letter it stays an ordinary character
    // for the caller. The escaped character joins pending, so it is text that no later form sees
    // and does not split the text node.
    if (at + 1 >= chars.size() || !is_ascii_punctuation(chars[at + 1])) return std::nullopt;
    run.pending.push_back(chars[at + 1]);
    return at + 2;
  }
  if (c == U'`') {
    const std::optional<std::size_t> close = find_in_chars(scanner, at + 1, U"`");
    if (!close) return std::nullopt;
    run.emit_pending();
    run.out.push_back(GemsuInline{GemsuInline::Verbatim{scanner.utf8(at + 1, *close), Episim{}}});
    return *close + 1;
  }
  return std::nullopt;
}

// The gathered lines become one paragraph, joined by single spaces. They are cleared before the
// read, so pending is empty even when the read fails. Text that reads to no inlines adds no
// paragraph.
Result<void> flush_markup_paragraph(std::vector<std::string>& pending, BlockList& blocks,
                                    Result<InlineList> (*read)(std::string_view)) {
  if (pending.empty()) return {};
  const std::string joined = join_texts(pending, " ");
  pending.clear();
  Result<InlineList> inlines = read(joined);
  if (!inlines) return std::unexpected(inlines.error());
  if (!inlines->empty()) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}});
  return {};
}

// Keeps one answer for each delimiter character. If the opener at 2 found its closer at 9, openers
// 2 to 8 are answered with 9 and an opener at 9 searches again.
std::optional<std::size_t> SpanCloserMemo::closer(std::u32string_view chars, std::size_t opener) {
  const char32_t delimiter = chars[opener];
  Entry* entry = nullptr;
  for (Entry& e : entries_)
    if (e.delimiter == delimiter) entry = &e;
  // An answer from an earlier start holds unless its closer lies at or before this opener.
  if (entry != nullptr && entry->start <= opener + 1 && !(entry->found && entry->position <= opener)) {
    if (!entry->found) return std::nullopt;
    return entry->position;
  }
  const std::optional<std::size_t> found = find_closer(chars, opener);
  if (entry == nullptr) {
    entries_.push_back(Entry{delimiter, 0, false, 0});
    entry = &entries_.back();
  }
  *entry = Entry{delimiter, opener + 1, found.has_value(), found.value_or(0)};
  return found;
}

// Replaces from left to right without overlap, and the hyphens written are not looked at again:
// "a---b" with the pair "--" gives "a--b". A pair that is not exactly two bytes leaves the text
// unchanged.
std::string replace_pair_with_hyphen(std::string_view text, std::string_view pair) {
  if (pair.size() != 2) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t hit = text.find(pair); hit != std::string_view::npos; hit = text.find(pair, at)) {
    out.append(text.substr(at, hit - at));
    out.push_back('-');
    at = hit + 2;
  }
  out.append(text.substr(at));
  return out;
}

GemsuBlock make_table_block(InlineList caption, BlockList rows) {
  GemsuBlock::Simmere table;
  table.symbol = "+";
  table.lemma = std::move(caption);
  table.grammata = std::move(rows);
  table.form_code = 1;
  return GemsuBlock{std::move(table)};
}

}  // namespace nilvo::gemsu
