// USFM scripture files into gv-usfm documents: the lines with their book,
// chapter, paragraph and poetry markers, and the running text inside them.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <unordered_map>

namespace nilvo::gemsu {

namespace {

std::unexpected<GemsuError> usfm_fail(std::string_view detail) { return std::unexpected(usfm_import_error(detail)); }

GemsuInline usfm_space() { return text_inline(" "); }

bool usfm_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool usfm_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns `at` itself when no name character stands there, which callers read as an empty name.
// Neither "+" nor "*" is a name character, so callers step over a "+" first and look for "*" at
// the returned index.
std::size_t usfm_name_end(std::string_view text, std::size_t at) {
  while (at < text.size() && usfm_name_char(text[at])) ++at;
  return at;
}

// The note markers are held to stricter rules than character markers: `usfm_read_inlines` fails
// when one has no closer, and `usfm_note_lines` counts them to join the lines that a note spans.
bool is_usfm_note_marker(std::string_view name) { return one_of(name, {"f", "fe", "x"}); }

// Where each "\+name*" closer of one text stands, found in one scan when
// the first nested marker asks: a line of many "\+nd …\nd*" spans is not
// searched to its end once per span.
struct UsfmCloserMemo {
  bool scanned = false;
  // The keys are views into the scanned text and the positions are absolute in it, so a memo
  // belongs to one text and must not outlive it. The scan runs left to right, which leaves every
  // list ascending, as the binary search in `plus_closer` needs.
  std::unordered_map<std::string_view, std::vector<std::size_t>> plus_closers;

  std::optional<std::size_t> plus_closer(std::string_view text, std::string_view name, std::size_t from) {
    if (!scanned) {
      scanned = true;
      for (std::size_t b = text.find("\\+"); b != std::string_view::npos; b = text.find("\\+", b + 1)) {
        const std::size_t end = usfm_name_end(text, b + 2);
        // `b` is the backslash and the name begins two bytes on. In "\+nd*" at 0 the name ends at
        // 4, where the star stands; a "\+" with no name, or with no star after the name, is no
        // closer.
        if (end > b + 2 && end < text.size() && text[end] == '*')
          plus_closers[text.substr(b + 2, end - b - 2)].push_back(b);
      }
    }
    const auto found = plus_closers.find(name);
    if (found == plus_closers.end()) return std::nullopt;
    const auto at = std::lower_bound(found->second.begin(), found->second.end(), from);
    if (at == found->second.end()) return std::nullopt;
    return *at;
  }
};

// The closer of a character marker in `text` after `from`: its position
// (from `from`) and length.
std::optional<std::pair<std::size_t, std::size_t>> usfm_marker_closer(std::string_view text, std::size_t from,
                                                                    std::string_view name, bool nested,
                                                                    UsfmCloserMemo& memo) {
  // A nested marker may close as "\+nd*" or, when no such closer follows, as plain "\nd*". The
  // lengths returned for "nd" are 5 and 4: the name plus the backslash, the star and, in the first
  // form, the plus. The first plain closer found wins; openers of the same name in between are not
  // counted.
  const std::string_view rest = text.substr(from);
  if (nested)
    if (const auto at = memo.plus_closer(text, name, from)) return std::pair(*at - from, name.size() + 3);
  const std::string plain = "\\" + std::string(name) + "*";
  if (const std::size_t at = rest.find(plain); at != std::string_view::npos) return std::pair(at, plain.size());
  return std::nullopt;
}

// Drops white-space-only texts from the end of a list.
void usfm_drop_trailing_blank(InlineList& inlines) {
  // Stops at the first inline that is not a text, so blanks before a trailing phrase or note stay.
  while (!inlines.empty()) {
    const auto* t = std::get_if<GemsuInline::Text>(&inlines.back().node);
    if (t == nullptr || !trim_white_space(t->text).empty()) break;
    inlines.pop_back();
  }
}

// True for the line that a bare "\q1" leaves behind: one "," phrase with nothing in it. The text
// or verse on the next source line is then put inside that phrase, where it would otherwise stand
// beside it or on a line of its own.
bool usfm_empty_phrase_line(const StichosLine& line) {
  if (line.size() != 1) return false;
  const auto* s = std::get_if<GemsuInline::Simmere>(&line.front().node);
  return s != nullptr && s->symbol == "," && s->grammata.empty();
}

}  // namespace

GemsuError usfm_import_error(std::string_view message) {
  return import_error("usfm", ImportErrorKind::Other, message);
}


namespace {

// `usfm_inlines` appending to `out`: "the result" is what this call adds.
Result<void> usfm_read_inlines(std::string_view text, InlineList& out) {
  // The content of character markers is read by recursion, so the guard bounds how deep markers
  // can nest. It has to stay in a variable until the return for the level to count during the
  // inner calls.
  auto guard = enter_import_depth("usfm", ImportErrorKind::Other, max_tei_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  // Callers may pass a list that already holds inlines. What was there on entry does not count as
  // text before a verse, so a caller that has just added its own space gets no second one. On
  // failure `out` may keep what was added so far.
  const std::size_t base = out.size();
  std::string pending;
  // One memo for this text only; a recursive call works on another view and makes its own.
  UsfmCloserMemo memo;
  auto flush_pending = [&] {
    if (!pending.empty()) out.push_back(text_inline(std::move(pending)));
    // A moved-from string has no specified content, so it is cleared before it is used again.
    pending.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t backslash = text.find('\\', i);
    if (backslash == std::string_view::npos) {
      pending += text.substr(i);
      break;
    }
    pending += text.substr(i, backslash - i);
    std::size_t at = backslash + 1;
    const bool nested = at < text.size() && text[at] == '+';
    if (nested) ++at;
    const std::size_t end = usfm_name_end(text, at);
    const std::string_view name = text.substr(at, end - at);
    if (name.empty()) {  // a lone backslash is text
      pending += '\\';
      i = at;
      continue;
    }
    if (end < text.size() && text[end] == '*') {  // a closer with no opener closes nothing
      i = end + 1;
      continue;
    }
    at = end;
    // One space after the marker only separates it from its content and is dropped; further spaces
    // belong to the content.
    if (at < text.size() && text[at] == ' ') ++at;
    // A verse marker has no closer: the number runs to the next white space, and the blanks around
    // the marker are brought down to one space on either side. "a  \v 2   b" becomes "a", a space,
    // the "|" inline with "2", a space, "b".
    if (name == "v") {
      std::size_t number_end = at;
      while (number_end < text.size() && !usfm_ascii_space(text[number_end])) ++number_end;
      const std::string_view number = text.substr(at, number_end - at);
      i = number_end;
      while (i < text.size() && usfm_ascii_space(text[i])) ++i;
      // The trimmed view points into `pending`, so it is copied into a new string before `pending`
      // is replaced.
      pending = std::string(trim_white_space_end(pending));
      flush_pending();
      if (out.size() > base) out.push_back(usfm_space());
      out.push_back(make_monosim("|", number));
      out.push_back(usfm_space());
      continue;
    }
    const std::string_view rest = text.substr(at);
    const auto closer = usfm_marker_closer(text, at, name, nested, memo);
    // A character marker without a closer takes the rest of the text as its content, but a note
    // without one is an error.
    if (!closer && is_usfm_note_marker(name)) return usfm_fail("unterminated \\" + std::string(name) + place_of(text.substr(backslash)));
    const std::string_view content = closer ? rest.substr(0, closer->first) : rest;
    // The closer's position counts from `at`, not from the start of the text. In "\nd LORD\nd* x"
    // `at` is 4 and the closer is found at 4 with length 4, so reading goes on at 12.
    i = closer ? at + closer->first + closer->second : text.size();
    flush_pending();
    if (one_of(name, {"w", "wh", "wg", "wa", "rb"})) {
      // What follows the first "|" is attributes and is dropped, so a "\w" around "grace|lemma"
      // yields only "grace".
      const std::string_view word = content.substr(0, content.find('|'));
      if (word.find('\\') != std::string_view::npos) {
        // Read as a list of its own: its verses follow its own inlines only.
        auto inner = usfm_inlines(word);
        if (!inner) return std::unexpected(std::move(inner.error()));
        append_inlines(out, std::move(*inner));
      } else {
        // Nothing is lost here, since `pending` was flushed just above. Leaving the word in
        // `pending` lets the text after the closer join it in one inline.
        pending = std::string(word);
      }
    } else if (is_usfm_note_marker(name)) {
      std::string_view body = trim_white_space(content);
      // The caller ("+", "-" or a letter) goes; the body follows it.
      if (!body.empty() && body[0] != '\\') {
        // The caller may be a character of several bytes, hence the code point length, kept to at
        // least 1. It is dropped only when white space follows: "+ \ft Or" becomes "\ft Or", while
        // a body that begins with a longer word keeps it.
        const std::size_t length = std::max<std::size_t>(1, code_point_length(body, 0));
        if (length < body.size() && usfm_ascii_space(body[length])) body = trim_white_space_start(body.substr(length));
      }
      auto inner = usfm_note_body(body);
      if (!inner) return std::unexpected(std::move(inner.error()));
      out.push_back(GemsuInline{
          GemsuInline::Simmere{"^", std::move(*inner), true, Episim{std::nullopt, {std::string(name)}}, 1}});
    } else if (one_of(name, {"va", "ca", "vp"})) {
      // alternative and published numbers are not kept
    } else {
      InlineList children;
      if (name == "wj") children.push_back(make_monosim("?:", words_of_christ_speaker));
      // The speaker is no inline of the content read: verses inside count from zero.
      InlineList inner;
      if (auto read = usfm_read_inlines(trim_white_space(content), inner); !read) return read;
      if (children.empty()) {
        children = std::move(inner);
      } else {
        append_inlines(children, std::move(inner));
      }
      out.push_back(scripture_phrase(std::string(name), std::move(children)));
    }
  }
  flush_pending();
  return {};
}

}  // namespace

// Reads into a fresh list, so a verse at the very start gets no space before it, and a failed read
// hands back no partial list.
Result<InlineList> usfm_inlines(std::string_view text) {
  InlineList out;
  if (auto read = usfm_read_inlines(text, out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

// Works in two passes. The first cuts the text at the note-text markers into segments and copies
// other markers through raw, with their content and closer. The second gives each segment to
// `usfm_read_inlines`, which interprets those copied markers.
Result<InlineList> usfm_note_body(std::string_view text) {
  struct Segment {
    std::string style;
    std::string text;
  };
  // The first segment has no style and takes the text before the first note-text marker; it is
  // skipped later if it stays blank.
  std::vector<Segment> segments(1);
  UsfmCloserMemo memo;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t backslash = text.find('\\', i);
    if (backslash == std::string_view::npos) {
      segments.back().text += text.substr(i);
      break;
    }
    segments.back().text += text.substr(i, backslash - i);
    std::size_t at = backslash + 1;
    const bool nested = at < text.size() && text[at] == '+';
    if (nested) ++at;
    const std::size_t end = usfm_name_end(text, at);
    const std::string_view name = text.substr(at, end - at);
    const bool segment_marker = one_of(name, {"fr", "ft", "fk", "fq", "fqa", "fl", "xo", "xt", "xta", "xk", "xq"});
    if (segment_marker && end < text.size() && text[end] == '*') {
      // The closing form of a note-text marker ends nothing more than its segment.
      i = end + 1;
    } else if (segment_marker) {
      segments.push_back({std::string(name), {}});
      i = end < text.size() && text[end] == ' ' ? end + 1 : end;
    } else if (name.empty()) {
      segments.back().text += text.substr(backslash, at - backslash);
      i = at;
    } else {
      // The search starts at the end of the name, before the separating space, because the whole
      // span is copied as it stands. Jumping past the closer also keeps a note-text marker inside
      // the span from starting a new segment.
      const auto closer = usfm_marker_closer(text, end, name, nested, memo);
      if (!closer) return usfm_fail("unterminated \\" + std::string(name) + " in a note" + place_of(text.substr(backslash)));
      i = end + closer->first + closer->second;
      segments.back().text += text.substr(backslash, i - backslash);
    }
  }
  InlineList out;
  for (const Segment& segment : segments) {
    const std::string_view body = trim_white_space(segment.text);
    if (body.empty()) continue;
    // Only these two reference markers become a phrase of their own. The other segments add their
    // text straight to the note after a space, without their marker: "\fr 1.2 \ft Or light" gives
    // an "fr" phrase with "1.2", a space and "Or light".
    if (segment.style == "fr" || segment.style == "xo") {
      InlineList inner;
      if (auto read = usfm_read_inlines(body, inner); !read) return std::unexpected(std::move(read.error()));
      out.push_back(scripture_phrase(segment.style, std::move(inner)));
    } else {
      if (!out.empty()) out.push_back(usfm_space());
      if (auto read = usfm_read_inlines(body, out); !read) return std::unexpected(std::move(read.error()));
    }
  }
  return out;
}

// Lets the line reader in `import_usfm_each` treat a note spread over several lines as one line. A
// line that opens no lasting note stays a view of the input; joined lines are built in
// `out.joined` and viewed from there, so those strings must keep their place while more are added
// and as long as the views are used.
Result<UsfmJoinedLines> usfm_note_lines(std::string_view text) {
  Result<ImportLines> index = charged_import_lines(text);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::vector<std::string_view>& lines = index->lines;
  // At most a line each: sized once, beside the index, and charged so.
  UsfmJoinedLines out;
  if (auto spent = check_memory_budget(lines.size() * sizeof(std::string_view)); !spent)
    return std::unexpected(std::move(spent.error()));
  // Covers the list of views while it is being built; `out.held` takes over at the end and travels
  // with the result.
  const MemoryCharge out_held(lines.size() * sizeof(std::string_view));
  out.lines.reserve(lines.size());
  std::uint64_t joined_bytes = 0;
  long depth = 0;
  for (std::size_t at = 0; at < lines.size();) {
    // A line and the ones read while a note it opened is still open.
    std::size_t last = at;
    for (;;) {
      const std::string_view line = lines[last];
      long count = 0;
      for (std::size_t b = line.find('\\'); b != std::string_view::npos; b = line.find('\\', b + 1)) {
        const std::size_t end = usfm_name_end(line, b + 1);
        // A nested "\+f" gives an empty name here, as "+" is no name character, so it neither
        // opens nor closes a note in this count.
        if (!is_usfm_note_marker(line.substr(b + 1, end - b - 1))) continue;
        count += end < line.size() && line[end] == '*' ? -1 : 1;
      }
      // A line's openers less its closers are added to the depth. The floor of zero keeps a stray
      // closer from cancelling a note opened on a later line.
      depth = std::max(0L, depth + count);
      // A note that is never closed runs on to the last line; the readers report it as
      // unterminated.
      if (depth == 0 || last + 1 == lines.size()) break;
      ++last;
    }
    if (last == at) {
      out.lines.push_back(lines[at]);
    } else {
      // Joined once into one buffer of its final size.
      std::size_t size = lines[at].size();
      // Must match the appending below: the first line whole, then for each further line one space
      // and its trimmed text. "x\f + \ft a" followed by "  b\f*" becomes "x\f + \ft a b\f*", 11 +
      // 1 + 4 = 16 bytes.
      for (std::size_t i = at + 1; i <= last; ++i) size += 1 + trim_white_space(lines[i]).size();
      joined_bytes += size + sizeof(std::string);
      // Checked before the buffer is reserved, against the sum of the joined lines so far.
      if (auto spent = check_memory_budget(joined_bytes); !spent) return std::unexpected(std::move(spent.error()));
      std::string& joined = out.joined.emplace_back();
      joined.reserve(size);
      joined += lines[at];
      for (std::size_t i = at + 1; i <= last; ++i) {
        joined += ' ';
        joined += trim_white_space(lines[i]);
      }
      out.lines.push_back(joined);
    }
    at = last + 1;
  }
  out.held.emplace(out.lines.capacity() * sizeof(std::string_view) + joined_bytes);
  return out;
}

namespace {

// A table kept in its documented order, sorted once for the look-ups.
std::vector<std::string_view> usfm_sorted(std::span<const std::string_view> table) {
  // Copies only the views; the characters stay in the string literals of the table.
  std::vector<std::string_view> rows(table.begin(), table.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

// Expects the canonical name that `marker_line` works out first: the table has "li1" but not "li".
// The sorted copy is a function static, built on the first call and shared by later ones.
bool is_usfm_paragraph_marker(std::string_view marker) {
  static constexpr std::string_view table[] = {
      "m",    "mi",   "pi1",  "pi2",  "pi3", "pc",  "nb",  "po",  "ip",  "li1", "tr",  "th1", "th2",
      "th3",  "tc1",  "tc2",  "tc3",  "thr1", "thr2", "thr3", "tcr1", "tcr2", "tcr3", "li2", "li3", "li4",
      "ili1", "ili2", "lh",   "lf",   "pm",  "pmo", "pmc", "pmr", "pr",  "cls", "ph1", "ph2", "ipi"};
  static const std::vector<std::string_view> sorted = usfm_sorted(table);
  return std::binary_search(sorted.begin(), sorted.end(), marker);
}

bool is_usfm_one_line_marker(std::string_view marker) {
  static constexpr std::string_view table[] = {"h",   "r",   "d",   "mr",   "s1",   "s2",   "s3",  "sp",  "qa",
                                               "cl",  "cp",  "mt1", "mt2",  "mt3",  "ms1",  "ms2", "is1", "lit",
                                               "io1", "io2", "toc1", "toc2", "toc3", "imt1", "imt2", "imt3"};
  static const std::vector<std::string_view> sorted = usfm_sorted(table);
  return std::binary_search(sorted.begin(), sorted.end(), marker);
}

// Unlike the two tables, this takes the marker as written and fills in the level itself: "q" gives
// "q1" and "qm" gives "qm1". "qa" has no digit and is not listed, so it is no poetry line and
// falls to the one-line markers.
std::optional<std::string> usfm_poetry_level(std::string_view marker) {
  if (marker == "q") return "q1";
  if (marker.size() == 2 && marker[0] == 'q' && marker[1] >= '0' && marker[1] <= '9') return std::string(marker);
  if (marker == "qm") return "qm1";
  if (one_of(marker, {"qr", "qc", "qm1", "qm2", "qm3"})) return std::string(marker);
  return std::nullopt;
}

namespace {

// The level of a poetry line: its one phrase's "q…" genos, else "q1".
std::string usfm_line_level(const StichosLine* line) {
  if (line != nullptr && line->size() == 1)
    if (const auto* s = std::get_if<GemsuInline::Simmere>(&line->front().node);
        s != nullptr && s->symbol == "," && s->episim.genoses.size() == 1 && s->episim.genoses.front().starts_with('q'))
      return s->episim.genoses.front();
  return "q1";
}

// Holds what is open while the lines go by. `import_usfm_each` sends lines that start with a
// backslash to `marker_line` and the others to `text_line`. These fill either the open paragraph
// or the open poem, finished ones move to `blocks`, and `hand_over_book` passes `blocks` to the
// sink at the next "\id" or at the end of the text.
struct UsfmRun {
  // Where each book goes once the next begins or the text ends.
  const BlockSink& sink;
  std::optional<std::string> code;
  BlockList blocks;
  InlineList paragraph;
  // Kept apart from `paragraph` being empty: a "\p" with no text opens a paragraph that has no
  // inlines yet, and the next text line must join it instead of opening another.
  bool in_paragraph = false;
  std::optional<std::string> marker;
  ScripturePoetry poetry;

  void flush_paragraph() { flush_usfm_paragraph(paragraph, in_paragraph, marker, blocks); }
  void flush_all() {
    poetry.flush(blocks);
    flush_paragraph();
  }
  // A paragraph of the marker whose first inlines are read from `rest`.
  Result<void> open_paragraph(std::optional<std::string> with, std::string_view rest) {
    // Has to come first: flushing resets `in_paragraph` and `marker`, which are set for the new
    // paragraph just below.
    flush_all();
    in_paragraph = true;
    marker = std::move(with);
    return usfm_read_inlines(rest, paragraph);
  }

  Result<void> text_line(std::string_view line) {
    if (!code) return usfm_fail("text before \\id: " + std::string(trim_white_space_end(line)) + place_of(line));
    line = trim_white_space(line);
    // Text outside a paragraph opens one of its own.
    if (poetry.stanza.empty() && !in_paragraph) return open_paragraph(std::nullopt, line);
    if (!poetry.stanza.empty()) {
      StichosLine& last = poetry.stanza.back();
      // After a bare "\q1" the text becomes the content of the waiting phrase. After a line that
      // already has text it is added to the same line, behind a space and outside the phrase.
      if (usfm_empty_phrase_line(last)) return usfm_read_inlines(line, std::get<GemsuInline::Simmere>(last.front().node).grammata);
      last.push_back(usfm_space());
      return usfm_read_inlines(line, last);
    }
    // The line break of the source stands for a space between two words.
    if (!paragraph.empty()) paragraph.push_back(usfm_space());
    return usfm_read_inlines(line, paragraph);
  }

  Result<void> verse(std::string_view rest) {
    const std::string_view number = first_word(trim_white_space(rest));
    const std::string_view after = trim_white_space(trim_white_space(rest).substr(number.size()));
    // Outside poetry a verse continues the open paragraph, or opens one without a marker if none
    // is open, as after a "\c" line.
    if (!poetry.open()) {
      if (!in_paragraph) {
        in_paragraph = true;
        marker.reset();
      }
      if (!paragraph.empty()) paragraph.push_back(usfm_space());
      paragraph.push_back(make_monosim("|", number));
      if (after.empty()) return {};
      paragraph.push_back(usfm_space());
      return usfm_read_inlines(after, paragraph);
    }
    InlineList content;
    content.push_back(make_monosim("|", number));
    if (!after.empty()) {
      content.push_back(usfm_space());
      if (auto read = usfm_read_inlines(after, content); !read) return read;
    }
    // "\q1" followed by "\v 1 Light" makes one poetry line, not an empty one and a second with the
    // verse.
    if (!poetry.stanza.empty() && usfm_empty_phrase_line(poetry.stanza.back())) {
      std::get<GemsuInline::Simmere>(poetry.stanza.back().front().node).grammata = std::move(content);
      return {};
    }
    // A verse that starts a new poetry line takes the level of the line before, also across a
    // stanza break: after "\q2 Light" and "\b", a "\v 5" line gets "q2". The last branch reads
    // `stanzas.back()`, so an open poem with an empty stanza must have an earlier stanza.
    const StichosLine* previous = !poetry.stanza.empty() ? &poetry.stanza.back()
                                  : !poetry.stanzas.back().empty() ? &poetry.stanzas.back().back()
                                                                   : nullptr;
    poetry.stanza.push_back({scripture_phrase(usfm_line_level(previous), std::move(content))});
    return {};
  }

  // `raw` is the marker without its backslash and must be a view that directly follows that
  // backslash in its line, because the error places step back one byte to include it. The order of
  // the checks matters: character markers and unknown ones are recognised only after the line
  // markers are ruled out.
  Result<void> marker_line(std::string_view raw, std::string_view rest) {
    if (raw == "id") {
      const std::string_view book = first_word(rest);
      if (book.empty())
        return std::unexpected(usfm_import_error("\\id without a book code" +
                                                 place_of(std::string_view(raw.data() - 1, raw.size() + 1))));
      // The book before is handed over while `code` still names it.
      if (code) {
        if (auto handed = hand_over_book(); !handed) return handed;
      }
      code = std::string(book);
      return {};
    }
    if (one_of(raw, {"im", "ie", "ib", "ide", "sts", "rem", "iex", "usfm"})) return {};
    if (raw == "v") return verse(rest);
    auto parse = [&]() { return usfm_inlines(rest); };
    if (raw == "p") return open_paragraph(std::nullopt, rest);
    // Only the number is kept, as a paragraph of its own. No paragraph is left open, so the text
    // that follows opens a new one.
    if (raw == "c") {
      flush_all();
      const std::string_view number = first_word(rest);
      if (number.empty())
        return usfm_fail("\\c without a chapter number" + place_of(std::string_view(raw.data() - 1, raw.size() + 1)));
      blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{make_monosim("##", number)}}});
      return {};
    }
    const std::string normal = usfm_canonical_marker(raw);
    if (is_usfm_paragraph_marker(normal)) return open_paragraph(normal, rest);
    if (raw == "b") {
      // Inside a stanza "\b" ends it. When the poem is open but its stanza has already ended, a
      // repeated "\b" does nothing, and outside poetry it closes the paragraph.
      if (!poetry.stanza.empty()) {
        poetry.end_stanza();
      } else if (poetry.stanzas.empty()) {
        flush_paragraph();
      }
      return {};
    }
    if (const auto level = usfm_poetry_level(raw)) {
      // Only the paragraph is flushed, not the poem, so that successive "\q" lines gather in one
      // stanza.
      flush_paragraph();
      auto parsed = parse();
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      usfm_drop_trailing_blank(*parsed);
      poetry.stanza.push_back({scripture_phrase(*level, std::move(*parsed))});
      return {};
    }
    if (is_usfm_one_line_marker(normal)) {
      // The block is complete with this line: nothing stays open, and text on the next line starts
      // a paragraph of its own.
      flush_all();
      auto parsed = parse();
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      usfm_drop_trailing_blank(*parsed);
      blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{inline_sim_list("_", std::move(*parsed), {normal})}});
      return {};
    }
    // A character marker or note that opens the line is running text.
    if (is_usfm_note_marker(raw) || raw.starts_with('+') || raw.ends_with('*') || line_has_closer(raw, rest)) {
      std::string whole = "\\" + std::string(raw);
      if (!rest.empty()) whole += " " + std::string(rest);
      return text_line(whole);
    }
    // Any other marker, standard or a publisher's own (s5), is a
    // paragraph of its text carrying the marker as its class.
    if (!code) return usfm_fail("\\" + std::string(raw) + " before \\id" + place_of(std::string_view(raw.data() - 1, raw.size() + 1)));
    if (rest.empty()) {  // one with no text carries nothing (a chunk mark such as s5)
      flush_all();
      return {};
    }
    return open_paragraph(normal, rest);
  }

  Result<void> hand_over_book() {
    flush_all();
    BlockList book = std::move(blocks);
    // The list is cleared after the move because the next book fills it again.
    blocks.clear();
    return sink(usfm_book_block(*code, std::move(book)));
  }

  static bool line_has_closer(std::string_view raw, std::string_view rest) {
    const std::string closer = "\\" + std::string(raw) + "*";
    return rest.find(closer) != std::string_view::npos;
  }
};

}  // namespace

void flush_usfm_paragraph(InlineList& paragraph, bool& in_paragraph, std::optional<std::string>& marker,
                          BlockList& blocks) {
  InlineList inlines = std::move(paragraph);
  paragraph.clear();
  usfm_drop_trailing_blank(inlines);
  // An empty paragraph leaves no block, but the state below is reset all the same, so a marker
  // without text does not carry over to the next paragraph.
  if (!inlines.empty()) {
    blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{
        marker ? inline_sim_list("_", std::move(inlines), {*marker}) : std::move(inlines)}});
  }
  marker.reset();
  in_paragraph = false;
}

Result<GemsuDocument> import_usfm(std::string_view text) {
  return gathered_document("gv-usfm", [&](const BlockSink& sink) { return import_usfm_each(text, sink); });
}

// Books reach the sink one at a time as they end, so an error in a later book comes after earlier
// ones have been handed over. The joined lines stay alive through the loop because the views given
// to `run` may point into them.
Result<void> import_usfm_each(std::string_view text, const BlockSink& sink) {
  ImportRun guard_run("usfm");
  guard_run.read_text(text);
  UsfmRun run{sink};
  const Result<UsfmJoinedLines> joined = usfm_note_lines(text);
  if (!joined) return std::unexpected(joined.error());
  const UsfmJoinedLines& lines = *joined;
  for (const std::string_view collected : lines.lines) {
    const std::string_view line = trim_white_space_end(collected);
    // A blank line is only skipped; it ends neither a paragraph nor a stanza.
    if (line.empty()) continue;
    Result<void> done;
    if (!line.starts_with('\\')) {
      done = run.text_line(line);
    } else {
      std::size_t end = 1;
      // The marker runs to the first white space, ASCII or not, so bytes from 0x80 up are decoded
      // as whole characters. "\v 1 In" splits into `raw` "v" and `rest` "1 In".
      while (end < line.size()) {
        const auto c = static_cast<unsigned char>(line[end]);
        if (c < 0x80) {
          if (c == ' ' || (c >= '\t' && c <= '\r')) break;
          ++end;
          continue;
        }
        std::size_t length = 0;
        if (is_white_space(decode_utf8_at(line, end, length))) break;
        end += length;
      }
      const std::string_view raw = line.substr(1, end - 1);
      std::string_view rest;
      if (end < line.size()) {
        std::size_t length = 0;
        // Called only for `length`: the white space that ended the marker may take several bytes,
        // and `rest` must begin after the last of them.
        decode_utf8_at(line, end, length);
        rest = trim_white_space(line.substr(end + length));
      }
      done = run.marker_line(raw, rest);
    }
    if (!done) return std::unexpected(std::move(done.error()));
  }
  if (!run.code) return usfm_fail("missing \\id" + source_place(text, 0));
  // The last book has no "\id" after it to hand it over, so this is done here.
  return run.hand_over_book();
}

}  // namespace nilvo::gemsu
