// djot into gv-djot: a line-oriented block reader (headings, fences, quotes,
// footnotes, one-line items, paragraphs) and its inline reader. Quotes and
// footnote bodies are read by importing their text again; every call, block
// or inline, counts in the shared nesting guard.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

constexpr std::string_view djot = "djot";

// A label is one non-empty word without "[", so "[^a b]" and "[^]" stay text.
bool label_is_plain(std::u32string_view label) {
  if (label.empty()) return false;
  for (char32_t c : label)
    if (is_white_space(c) || c == U'[') return false;
  return true;
}

}  // namespace

// Walks the text with i: everything before i is already in run.out or waits in run.pending as
// plain text. A form is emitted whole and i jumps past it; a character that opens no form is kept
// as it stands. The text between emphasis marks is read by calling this function again.
Result<InlineList> read_djot_inlines(std::string_view text) {
  auto guard = enter_import_depth(djot, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  if (text.empty()) return InlineList{};
  if (auto fits = InlineRun::fits(text); !fits) return std::unexpected(std::move(fits.error()));
  InlineRun run(text);
  const std::u32string_view chars = run.chars();
  SpanCloserMemo closers;
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'_' || c == U'*') {
      if (!emphasis_can_open(chars, i)) {
        run.pending.push_back(c);
        ++i;
        continue;
      }
      if (const std::optional<std::size_t> close = closers.closer(chars, i)) {
        Result<InlineList> inner = read_djot_inlines(run.scanner.utf8(i + 1, *close));
        if (!inner) return inner;
        // The text before the mark has to go out ahead of the node, or the two would change
        // places. In "a *b* c" the pending "a " is emitted, then the node for "b", and i moves
        // from 2 to 5.
        run.emit_pending();
        run.out.push_back(GemsuInline{GemsuInline::Simmere{std::string(1, static_cast<char>(c)), std::move(*inner),
                                                           true, Episim{}, 1}});
        i = *close + 1;
        continue;
      }
    } else if (c == U'[' && i + 1 < chars.size() && chars[i + 1] == U'^') {
      // A callout or text: "[^" never opens a link.
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, i + 2, U"]");
          close && label_is_plain(chars.substr(i + 2, *close - i - 2))) {
        run.emit_pending();
        run.out.push_back(GemsuInline{GemsuInline::Deixis{"^", run.scanner.utf8(i + 2, *close), Episim{}}});
        i = *close + 1;
        continue;
      }
    } else {
      // No index back means that no shared form starts here, and the character is kept as text.
      Result<std::optional<std::size_t>> next = read_common_inline_form(run, i, read_djot_inlines);
      if (!next) return std::unexpected(next.error());
      if (*next) {
        i = **next;
        continue;
      }
    }
    // Also reached by a mark without a closer and by a "[^" that is no callout. Only one character
    // is taken, so the rest is still searched for forms.
    run.pending.push_back(c);
    ++i;
  }
  return run.finish();
}

Result<void> flush_djot_paragraph(std::vector<std::string>& pending, BlockList& blocks) {
  return flush_markup_paragraph(pending, blocks, read_djot_inlines);
}

namespace {

// A line of nothing but spaces doesn't count as indented, so it can't continue a footnote by
// itself.
bool is_indented_text(std::string_view line) {
  return (line.starts_with(' ') || line.starts_with('\t')) && !trim_white_space(line).empty();
}

// An item holds one paragraph made from its own line. Block marks inside it, as in "- > x", are
// not read as blocks.
Result<BlockList> djot_item(std::string_view text) {
  BlockList children;
  Result<InlineList> inlines = read_djot_inlines(text);
  if (!inlines) return std::unexpected(inlines.error());
  children.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}});
  return children;
}

}  // namespace

// Each round looks at line i, tries the block forms in turn and moves i past the lines that the
// form took; a line that fits none joins the pending paragraph. An error ends the whole import, so
// no partial document is returned.
Result<GemsuDocument> import_djot(std::string_view text) {
  auto guard = enter_import_depth(djot, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  const ImportTextScope source(text);
  Result<ImportLines> index = charged_import_lines(text);
  if (!index) return std::unexpected(std::move(index.error()));
  // A reference into index, which therefore has to outlive the loop.
  const std::vector<std::string_view>& lines = index->lines;
  BlockList blocks;
  std::vector<std::string> pending;
  // Every line that is not paragraph text first ends the pending paragraph.
  auto flush = [&] { return flush_djot_paragraph(pending, blocks); };
  std::size_t i = 0;
  while (i < lines.size()) {
    // Only the end is trimmed, so "#", "```", ">", "[^" and "- " are marks only at the very start
    // of a line; with a space before them they are not tried.
    const std::string_view line = trim_white_space_end(lines[i]);
    if (trim_white_space(line).empty()) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      ++i;
      continue;
    }
    const std::size_t hashes = leading_run(line, '#');
    // "## Two" gives the symbol "##" and the title "Two". Seven hashes, "#Two" and a bare "#" are
    // not headings and fall through.
    if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      Result<InlineList> title = read_djot_inlines(trim_white_space(line.substr(hashes + 1)));
      if (!title) return std::unexpected(title.error());
      blocks.push_back(paragraph_with_inline_sim(std::string(hashes, '#'), std::move(*title), std::nullopt));
      ++i;
      continue;
    }
    if (line.starts_with("```")) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      const std::size_t fence = leading_run(line, '`');
      const std::string info(trim_white_space(line.substr(fence)));
      std::size_t end = i + 1;
      for (; end < lines.size(); ++end) {
        const std::string_view closing = trim_white_space_end(lines[end]);
        // A closing fence is backticks alone, at least as many as opened the block, so a block
        // opened with four can show a line of three.
        if (!closing.empty() && leading_run(closing, '`') == closing.size() && closing.size() >= fence) break;
      }
      if (end >= lines.size())
        return std::unexpected(import_error(djot, ImportErrorKind::Other, "unterminated code fence" + place_of(line)));
      GemsuBlock::Verbatim code{join_texts(std::span(lines).subspan(i + 1, end - i - 1), "\n"), Episim{}};
      if (!info.empty()) code.episim.genoses.push_back(info);
      blocks.push_back(GemsuBlock{std::move(code)});
      i = end + 1;
      continue;
    }
    if (line.starts_with('>')) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      std::vector<std::string_view> quoted;
      // Moves i itself, beginning with the current line, so the quote takes at least one line. It
      // ends before the first line without ">", even if that line is plain text.
      for (; i < lines.size(); ++i) {
        const std::string_view q = trim_white_space_end(lines[i]);
        if (q.empty() || q[0] != '>') break;
        quoted.push_back(q);
      }
      Result<GemsuDocument> inner = import_djot(join_texts(strip_quote_marker(quoted), "\n"));
      if (!inner) return std::unexpected(inner.error());
      blocks.push_back(markup_block_sim(">", std::move(inner->blocks), 0));
      continue;
    }
    if (line.size() >= 2 && line.starts_with("[^")) {
      const std::size_t mark = line.find("]:", 2);
      if (mark != std::string_view::npos) {
        const std::string_view label = line.substr(2, mark - 2);
        // Unlike in a callout, "]" is tested too, because the search for "]:" can pass one:
        // "[^a]b]: x" would have the label "a]b". A line refused here goes on to the tests below.
        bool plain = !label.empty();
        for (std::size_t at = 0; plain && at < label.size();) {
          const char32_t ch = next_code_point(label, at);
          plain = !is_white_space(ch) && ch != U'[' && ch != U']';
        }
        if (plain) {
          if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
          std::vector<std::string_view> body{trim_white_space(line.substr(mark + 2))};
          std::size_t next = i + 1;
          // Indented lines continue the note, trimmed so that their marks stand at the start when
          // the body is read again. A blank line is kept if an indented line follows it directly,
          // and separates paragraphs in the note; two blank lines in a row end it.
          while (next < lines.size()) {
            if (is_indented_text(lines[next])) {
              body.push_back(trim_white_space(lines[next]));
              ++next;
            } else if (trim_white_space(lines[next]).empty() && next + 1 < lines.size() &&
                       is_indented_text(lines[next + 1])) {
              body.push_back({});
              ++next;
            } else {
              break;
            }
          }
          Result<GemsuDocument> inner = import_djot(join_texts(body, "\n"));
          if (!inner) return std::unexpected(inner.error());
          blocks.push_back(markup_block_sim("^", std::move(inner->blocks), 1, std::string(label)));
          i = next;
          continue;
        }
      }
    }
    // Each item becomes a block of its own in the document; no list is built around it, and the
    // next line is not drawn into it.
    if (line.size() >= 2 && line.starts_with("- ")) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      Result<BlockList> item = djot_item(trim_white_space(line.substr(2)));
      if (!item) return std::unexpected(item.error());
      blocks.push_back(markup_block_sim("-", std::move(*item), 1));
      ++i;
      continue;
    }
    if (const std::optional<OrderedMarker> marker = ordered_list_marker(line)) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      Result<BlockList> item = djot_item(trim_white_space(marker->rest));
      if (!item) return std::unexpected(item.error());
      // The blocks passed here are those before this item, with the pending paragraph already
      // flushed into them and the item itself not yet added.
      blocks.push_back(markup_block_sim(".", std::move(*item), 1, std::nullopt, ordered_item_taxis(blocks, marker->number)));
      ++i;
      continue;
    }
    pending.emplace_back(trim_white_space(line));
    ++i;
  }
  // The text may end inside a paragraph with no blank line after it; without this flush its last
  // lines would be lost.
  if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
  return GemsuDocument{"gv-djot", std::move(blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
