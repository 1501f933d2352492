// Org into gv-org: star headings, the title, subtitle, author and date lines, source, example, quote and
// verse blocks, special blocks of any name (their content), export and
// comment blocks, comment lines and drawers (passed over), image lines, pipe tables with
// their captions, footnotes, items and paragraphs, and the inline reader.
// Quote and special block bodies are imported again; every call counts in
// the shared nesting guard.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

constexpr std::string_view org = "org";

bool is_org_delimiter(char32_t c) {
  return c == U'*' || c == U'+' || c == U'/' || c == U'=' || c == U'_' || c == U'~';
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The words of a text split at white space.
std::vector<std::string_view> words_of(std::string_view text) { return white_space_words(text); }

Result<BlockList> one_paragraph(std::string_view text) {
  Result<InlineList> inlines = read_org_inlines(text);
  if (!inlines) return std::unexpected(inlines.error());
  BlockList children;
  children.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}});
  return children;
}

}  // namespace

GemsuError org_error(std::string_view detail) { return import_error(org, ImportErrorKind::Other, detail); }

GemsuInline make_link_inline(std::string_view target) { return link_inline(target); }

Result<InlineList> read_org_inlines(std::string_view text) {
  auto guard = enter_import_depth(org, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  if (text.empty()) return InlineList{};
  if (auto fits = InlineRun::fits(text); !fits) return std::unexpected(std::move(fits.error()));
  InlineRun run(text);
  CharScanner& scanner = run.scanner;
  const std::u32string_view chars = run.chars();
  SpanCloserMemo closers;
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (is_org_delimiter(c)) {
      if (emphasis_can_open(chars, i)) {
        if (const std::optional<std::size_t> close = closers.closer(chars, i)) {
          if (c == U'=' || c == U'~') {
            run.emit_pending();
            run.out.push_back(GemsuInline{GemsuInline::Verbatim{scanner.utf8(i + 1, *close), Episim{}}});
          } else {
            Result<InlineList> inner = read_org_inlines(scanner.utf8(i + 1, *close));
            if (!inner) return inner;
            run.emit_pending();
            run.out.push_back(GemsuInline{GemsuInline::Simmere{std::string(1, static_cast<char>(c)), std::move(*inner),
                                                           true, Episim{}, 1}});
          }
          i = *close + 1;
          continue;
        }
      }
    } else if (c == U'<' && i + 1 < chars.size() && chars[i + 1] == U'<' && !(i > 0 && chars[i - 1] == U'<')) {
      if (const std::optional<std::size_t> close = find_in_chars(scanner, i + 2, U">>")) {
        const std::u32string_view target = chars.substr(i + 2, *close - i - 2);
        bool ok = !target.empty() && !(*close + 2 < chars.size() && chars[*close + 2] == U'>');
        // Stops at the first refused character: a later "<<" ends every target before it.
        for (std::size_t k = 0; ok && k < target.size(); ++k)
          ok = !is_white_space(target[k]) && target[k] != U'<' && target[k] != U'>';
        if (ok) {
          run.emit_pending();
          run.out.push_back(GemsuInline{GemsuInline::Anchor{to_utf8(target)}});
          i = *close + 2;
          continue;
        }
      }
    } else if (c == U'[') {
      if (i + 1 < chars.size() && chars[i + 1] == U'[') {
        if (std::optional<std::size_t> end = find_in_chars(scanner, i + 2, U"]]")) {
          const std::optional<std::size_t> split = find_in_chars(scanner, i + 2, U"][");
          const std::optional<std::size_t> lone = find_in_chars(scanner, i + 2, U"]");
          std::optional<std::string> target;
          std::optional<std::string> description;
          if (split && *split < *end) {
            // The description may hold brackets of its own (a note's "[fn:1]"): the link ends at the
            // "]]" outside them.
            std::size_t depth = 0;
            std::size_t k = *split + 2;
            for (; k + 1 < chars.size(); ++k) {
              if (chars[k] == U'[') {
                ++depth;
              } else if (chars[k] == U']') {
                if (depth == 0 && chars[k + 1] == U']') break;
                if (depth > 0) --depth;
              }
            }
            if (k + 1 < chars.size()) end = k;
            target = scanner.utf8(i + 2, *split);
            description = scanner.utf8(*split + 2, *end);
          } else if (!lone || *lone >= *end) {
            target = scanner.utf8(i + 2, *end);
          }
          if (target) {
            run.emit_pending();
            if (description) {
              Result<InlineList> shown = read_org_inlines(*description);
              if (!shown) return shown;
              append_inlines(run.out, std::move(*shown));
              run.out.push_back(text_inline(" ("));
              run.out.push_back(make_link_inline(*target));
              run.out.push_back(text_inline(")"));
            } else {
              run.out.push_back(make_link_inline(*target));
            }
            i = *end + 2;
            continue;
          }
        }
      }
      if (chars.substr(i).starts_with(U"[fn:")) {
        std::size_t end = i + 4;
        while (end < chars.size() && is_ascii_alnum(chars[end])) ++end;
        if (end > i + 4 && end < chars.size() && chars[end] == U']') {
          run.emit_pending();
          run.out.push_back(GemsuInline{GemsuInline::Deixis{"^", scanner.utf8(i + 4, end), Episim{}}});
          i = end + 1;
          continue;
        }
      }
    }
    run.pending.push_back(c);
    ++i;
  }
  run.emit_pending();
  return std::move(run.out);
}

Result<void> flush_org_paragraph(std::vector<std::string>& pending, BlockList& blocks) {
  return flush_markup_paragraph(pending, blocks, read_org_inlines);
}

Result<OrgBlockBody> collect_org_block(std::span<const std::string_view> lines, std::size_t first,
                                       std::string_view designation) {
  const std::string name(first_word(designation));
  const std::string end_marker = "END_" + name;
  // Blocks of Org content nest; verbatim and export ones do not.
  const std::string nest_marker =
      one_of(name, {"SRC", "EXAMPLE", "EXPORT", "COMMENT"}) ? std::string() : "BEGIN_" + name;
  std::size_t open = 0;
  OrgBlockBody body;
  bool any = false;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string upper = ascii_upper(trim_white_space(lines[i]));
    if (upper.starts_with("#+")) {
      const std::string_view rest = std::string_view(upper).substr(2);
      if (rest.starts_with(end_marker)) {
        if (open == 0) {
          body.next = i + 1;
          return body;
        }
        --open;
      } else if (!nest_marker.empty() && rest.starts_with(nest_marker)) {
        ++open;
      }
    }
    if (any) body.text += '\n';
    body.text += lines[i];
    any = true;
  }
  // The place of the "#+BEGIN" line that opened it.
  const std::string_view opener = first > 0 ? trim_white_space(lines[first - 1]) : std::string_view();
  return std::unexpected(org_error("unterminated #+BEGIN_" + name + place_of(opener)));
}

OrgItem collect_org_item(std::span<const std::string_view> lines, std::size_t at, std::string_view after_marker) {
  OrgItem item{std::string(trim_white_space(after_marker)), at + 1};
  while (item.next < lines.size()) {
    const std::string_view line = lines[item.next];
    const std::string_view text = trim_white_space(line);
    // A block or a table under the item is its nested content, not words of its line.
    if (text.empty() || !line.starts_with("  ") || text.starts_with("- ") || ordered_list_marker(text) ||
        text.starts_with("#+") || text.starts_with('|'))
      break;
    item.text += ' ';
    item.text += text;
    ++item.next;
  }
  return item;
}

namespace {

// A block's body as the view of the text it stands in, from its first line
// to the end of its last: the nested import splits it into the same lines
// (a "\r" before each line end is dropped there as here), and a refusal
// inside it names its place in the file.
std::string_view org_body_text(std::span<const std::string_view> lines, std::size_t first, const OrgBlockBody& body) {
  if (first >= lines.size() || body.next < first + 2 || body.text.empty()) return body.text;
  const std::string_view last = lines[body.next - 2];
  return std::string_view(lines[first].data(), static_cast<std::size_t>(last.data() + last.size() - lines[first].data()));
}

}  // namespace

namespace {

std::size_t org_indent(std::string_view line) { return line.size() - trim_white_space_start(line).size(); }

// The lines after an item indented deeper than its marker (blank lines
// between them too) are its nested content: read as Org of their own, as a
// view of the text they stand in, so a refusal names its place.
Result<BlockList> org_nested_items(std::span<const std::string_view> lines, std::size_t& next, std::size_t indent) {
  std::size_t end = next;
  std::size_t last = next;
  while (end < lines.size()) {
    if (is_blank_line(lines[end])) {
      ++end;
      continue;
    }
    if (org_indent(lines[end]) <= indent) break;
    last = ++end;
  }
  if (last == next) return BlockList{};
  const std::string_view first = lines[next];
  const std::string_view final_line = lines[last - 1];
  const std::string_view body(first.data(), static_cast<std::size_t>(final_line.data() + final_line.size() - first.data()));
  next = last;
  Result<GemsuDocument> inner = import_org(body);
  if (!inner) return std::unexpected(inner.error());
  return std::move(inner->blocks);
}

// A block's lines without the indentation they share (an example inside an
// item stands indented with it).
std::string org_dedented(std::string_view text) {
  const std::vector<std::string_view> lines = split_import_lines(text);
  std::size_t common = std::string_view::npos;
  for (std::string_view line : lines)
    if (!is_blank_line(line)) common = std::min(common, line.size() - trim_white_space_start(line).size());
  if (common == 0 || common == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) out += '\n';
    if (!is_blank_line(lines[k])) out += lines[k].substr(common);
  }
  return out;
}

// A footnote definition's first line: "[fn:LABEL]" at the line's start.
bool org_footnote_definition(std::string_view line) {
  if (!line.starts_with("[fn:")) return false;
  std::size_t end = 4;
  while (end < line.size() && is_ascii_alnum(static_cast<unsigned char>(line[end]))) ++end;
  return end > 4 && end < line.size() && line[end] == ']';
}

// A heading line: one to five stars and a space at the line's start.
bool org_headline(std::string_view line) {
  std::size_t stars = 0;
  while (stars < line.size() && line[stars] == '*') ++stars;
  return stars >= 1 && stars <= 5 && stars < line.size() && line[stars] == ' ';
}

// "[@7] " at an ordered item's start sets its number (Org's counter cookie).
std::uint64_t org_counter_cookie(std::string& text, std::uint64_t number) {
  if (!text.starts_with("[@")) return number;
  const std::size_t close = text.find(']');
  if (close == std::string::npos || close == 2 || close > 22) return number;
  std::uint64_t set = 0;
  for (std::size_t k = 2; k < close; ++k) {
    if (text[k] < '0' || text[k] > '9') return number;
    set = set * 10 + static_cast<std::uint64_t>(text[k] - '0');
  }
  text.erase(0, std::min(text.size(), close + 1));
  text = std::string(trim_white_space_start(text));
  return set;
}

// A table line as written, bars and all, but for its note calls ("[fn:6]"),
// deixes as in a paragraph, so that a cell's note is called from the cell.
StichosLine org_table_line(std::string_view row) {
  StichosLine line;
  std::size_t written = 0;
  for (std::size_t at = row.find("[fn:"); at != std::string_view::npos; at = row.find("[fn:", at + 1)) {
    std::size_t end = at + 4;
    while (end < row.size() && is_ascii_alnum(static_cast<unsigned char>(row[end]))) ++end;
    if (end == at + 4 || end >= row.size() || row[end] != ']') continue;
    if (at > written) line.push_back(text_inline(std::string(row.substr(written, at - written))));
    line.push_back(GemsuInline{GemsuInline::Deixis{"^", std::string(row.substr(at + 4, end - at - 4)), Episim{}}});
    written = end + 1;
  }
  if (written < row.size() || line.empty()) line.push_back(text_inline(std::string(row.substr(written))));
  return line;
}

}  // namespace

Result<GemsuDocument> import_org(std::string_view text) {
  return gathered_document("gv-org", [&](const BlockSink& sink) { return import_org_each(text, sink); });
}

Result<void> import_org_each(std::string_view text, const BlockSink& sink) {
  auto guard = enter_import_depth(org, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  const ImportTextScope source(text);
  Result<ImportLines> index = charged_import_lines(text);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::vector<std::string_view>& lines = index->lines;
  BlockList blocks;
  std::vector<std::string> pending;
  // The "#+caption:" waiting for the table or image below it.
  std::optional<InlineList> caption;
  // Every line that is not paragraph text first ends the pending paragraph.
  auto flush = [&] { return flush_org_paragraph(pending, blocks); };
  // The blocks made go to the sink but the last, which an ordered item
  // after it reads to go on with its count.
  auto hand_over = [&](std::size_t keep) -> Result<void> {
    if (blocks.size() <= keep) return {};
    const std::size_t handed = blocks.size() - keep;
    for (std::size_t k = 0; k < handed; ++k)
      if (auto taken = sink(std::move(blocks[k])); !taken) return taken;
    blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(handed));
    return {};
  };
  std::size_t i = 0;
  while (i < lines.size()) {
    if (auto handed = hand_over(1); !handed) return handed;
    const std::string_view line = trim_white_space_end(lines[i]);
    const std::string_view line_text = trim_white_space_start(line);
    if (line_text.empty()) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      ++i;
      continue;
    }
    // A comment line ("#" alone or before a space) is never text: Org
    // exports none of it.
    if (line_text.starts_with('#') && (line_text.size() == 1 || line_text[1] == ' ' || line_text[1] == '\t')) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      ++i;
      continue;
    }
    // A drawer (":PROPERTIES:" … ":END:") is never text.
    if (line_text.size() > 2 && line_text.starts_with(':') && line_text.ends_with(':') &&
        line_text.find(' ') == std::string_view::npos && ascii_upper(line_text) != ":END:") {
      std::size_t end = i + 1;
      while (end < lines.size() && ascii_upper(trim_white_space(lines[end])) != ":END:" &&
             !lines[end].starts_with('*'))
        ++end;
      if (end < lines.size() && !lines[end].starts_with('*')) {
        if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
        i = end + 1;
        continue;
      }
    }
    std::size_t stars = 0;
    while (stars < line.size() && line[stars] == '*') ++stars;
    if (stars >= 1 && stars <= 5 && stars < line.size() && line[stars] == ' ') {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      Result<InlineList> title = read_org_inlines(trim_white_space(line.substr(stars + 1)));
      if (!title) return std::unexpected(title.error());
      blocks.push_back(paragraph_with_inline_sim(std::string(stars, '#'), std::move(*title), std::nullopt));
      ++i;
      continue;
    }
    // Keywords and blocks may be indented (inside an item or a note), as Org has them.
    if (line_text.size() >= 2 && line_text.starts_with("#+")) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      const std::string_view keyword = line_text.substr(2);
      const std::string upper = ascii_upper(keyword);
      // The document's title, subtitle, authors and date: its metadata,
      // whatever the keyword's case (Org's own reading).
      static constexpr std::pair<std::string_view, std::string_view> kDocumentKeywords[] = {
          {"TITLE:", "="}, {"SUBTITLE:", "=_"}, {"AUTHOR:", "=:"}, {"DATE:", "=-"}};
      const auto* document_keyword =
          std::find_if(std::begin(kDocumentKeywords), std::end(kDocumentKeywords),
                       [&upper](const auto& row) { return upper.starts_with(row.first); });
      if (document_keyword != std::end(kDocumentKeywords)) {
        std::string_view value = trim_white_space(keyword.substr(document_keyword->first.size()));
        // Several authors stand on one line, ";" between them (as pandoc writes them).
        const bool authors = document_keyword->second == "=:";
        while (true) {
          const std::size_t cut = authors ? value.find(';') : std::string_view::npos;
          Result<InlineList> inlines = read_org_inlines(trim_white_space(value.substr(0, cut)));
          if (!inlines) return std::unexpected(inlines.error());
          if (!inlines->empty())
            blocks.push_back(paragraph_with_inline_sim(document_keyword->second, std::move(*inlines), std::nullopt));
          if (cut == std::string_view::npos) break;
          value.remove_prefix(cut + 1);
        }
        ++i;
        continue;
      }
      if (upper.starts_with("BEGIN_SRC") || upper.starts_with("BEGIN_EXAMPLE")) {
        Result<OrgBlockBody> body = collect_org_block(lines, i + 1, std::string_view(upper).substr(6));
        if (!body) return std::unexpected(body.error());
        GemsuBlock::Verbatim code{org_dedented(body->text), Episim{}};
        if (upper.starts_with("BEGIN_SRC")) {
          const std::vector<std::string_view> words = words_of(keyword);
          if (words.size() >= 2) code.episim.genoses.emplace_back(words[1]);
        }
        blocks.push_back(GemsuBlock{std::move(code)});
        i = body->next;
        continue;
      }
      if (upper.starts_with("BEGIN_QUOTE")) {
        Result<OrgBlockBody> body = collect_org_block(lines, i + 1, "QUOTE");
        if (!body) return std::unexpected(body.error());
        Result<GemsuDocument> inner = import_org(org_body_text(lines, i + 1, *body));
        if (!inner) return std::unexpected(inner.error());
        blocks.push_back(markup_block_sim(">", std::move(inner->blocks), 0));
        i = body->next;
        continue;
      }
      if (upper.starts_with("BEGIN_VERSE")) {
        Result<OrgBlockBody> body = collect_org_block(lines, i + 1, "VERSE");
        if (!body) return std::unexpected(body.error());
        GemsuBlock::Stichoi verse;
        verse.symbol = "~";
        Strophe strophe;
        for (std::string_view verse_line : split_import_lines(body->text)) {
          if (is_blank_line(verse_line)) {
            if (!strophe.empty()) verse.strophes.push_back(std::move(strophe));
            strophe.clear();
            continue;
          }
          Result<InlineList> stichos = read_org_inlines(verse_line);
          if (!stichos) return std::unexpected(stichos.error());
          strophe.push_back(std::move(*stichos));
        }
        if (!strophe.empty()) verse.strophes.push_back(std::move(strophe));
        blocks.push_back(GemsuBlock{std::move(verse)});
        i = body->next;
        continue;
      }
      if (upper.starts_with("BEGIN_")) {
        // Any other block: an export or comment block carries nothing to
        // read; a special block of any name ("#+BEGIN_lemma") its content.
        const std::string name(first_word(std::string_view(upper).substr(6)));
        Result<OrgBlockBody> body = collect_org_block(lines, i + 1, name);
        if (!body) return std::unexpected(body.error());
        i = body->next;
        if (one_of(name, {"EXPORT", "COMMENT", "HTML", "LATEX", "ASCII", "ODT", "TEXINFO", "MAN", "MD", "BEAMER",
                          "ORG"}))
          continue;
        Result<GemsuDocument> inner = import_org(org_body_text(lines, i + 1, *body));
        if (!inner) return std::unexpected(inner.error());
        blocks.push_back(GemsuBlock{GemsuBlock::Diaphane{std::move(inner->blocks), Episim{}}});
        continue;
      }
      if (upper.starts_with("CAPTION:")) {
        Result<InlineList> read = read_org_inlines(trim_white_space(keyword.substr(8)));
        if (!read) return std::unexpected(read.error());
        caption = std::move(*read);
      }
      // Other keywords and a stray "#+END_…" carry nothing to read.
      ++i;
      continue;
    }
    if (line_text.size() > 8 && line_text.starts_with("[[file:") && line_text.ends_with("]]")) {
      const std::string_view path = line_text.substr(7, line_text.size() - 9);
      if (!path.empty() && path.find(']') == std::string_view::npos) {
        if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
        blocks.push_back(GemsuBlock{GemsuBlock::Enmedia{std::string(path)}});
        if (caption) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{*std::exchange(caption, std::nullopt)}});
        ++i;
        continue;
      }
    }
    if (line_text.starts_with('|')) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      GemsuBlock::Stichoi table;
      table.symbol = "|";
      if (caption) table.lemma = *std::exchange(caption, std::nullopt);
      Strophe rows;
      for (; i < lines.size(); ++i) {
        const std::string_view row = trim_white_space(lines[i]);
        if (!row.starts_with('|')) break;
        rows.push_back(org_table_line(row));
      }
      table.strophes.push_back(std::move(rows));
      blocks.push_back(GemsuBlock{std::move(table)});
      continue;
    }
    if (line.starts_with("[fn:")) {
      const std::size_t close = line.find(']', 4);
      if (close != std::string_view::npos && close > 4) {
        const std::string_view label = line.substr(4, close - 4);
        bool plain = true;
        for (char ch : label) plain = plain && is_ascii_alnum(static_cast<unsigned char>(ch));
        if (plain) {
          if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
          // Org's extent of a definition: up to the next definition, the next
          // heading or two blank lines in a row; its paragraphs, lists and
          // blocks are read as Org of their own, a view of the text they
          // stand in (so a refusal names its place).
          std::size_t next = i + 1;
          std::size_t last = i + 1;
          while (next < lines.size()) {
            const std::string_view after = lines[next];
            if (is_blank_line(after)) {
              if (next + 1 < lines.size() && is_blank_line(lines[next + 1])) break;
              ++next;
              continue;
            }
            if (org_footnote_definition(after) || org_headline(after)) break;
            last = ++next;
          }
          const std::string_view head = line.substr(close + 1);
          const std::string_view final_line = lines[last - 1];
          const std::string_view body =
              last == i + 1 ? head
                            : std::string_view(head.data(), static_cast<std::size_t>(final_line.data() + final_line.size() - head.data()));
          Result<GemsuDocument> inner = import_org(body);
          if (!inner) return std::unexpected(inner.error());
          blocks.push_back(markup_block_sim("^", std::move(inner->blocks), 1, std::string(label)));
          i = last;
          continue;
        }
      }
    }
    if (line_text.starts_with("- ")) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      OrgItem item = collect_org_item(lines, i, line_text.substr(2));
      Result<BlockList> nested = org_nested_items(lines, item.next, org_indent(line));
      if (!nested) return std::unexpected(nested.error());
      const std::size_t split = item.text.find(" :: ");
      if (split != std::string::npos) {
        Result<InlineList> term = read_org_inlines(std::string_view(item.text).substr(0, split));
        if (!term) return std::unexpected(term.error());
        Result<BlockList> children = one_paragraph(std::string_view(item.text).substr(split + 4));
        if (!children) return std::unexpected(children.error());
        append_blocks(*children, std::move(*nested));
        GemsuBlock described = markup_block_sim("::", std::move(*children), 1);
        std::get<GemsuBlock::Simmere>(described.node).lemma = std::move(*term);
        blocks.push_back(std::move(described));
      } else {
        Result<BlockList> children = one_paragraph(item.text);
        if (!children) return std::unexpected(children.error());
        append_blocks(*children, std::move(*nested));
        blocks.push_back(markup_block_sim("-", std::move(*children), 1));
      }
      i = item.next;
      continue;
    }
    if (const std::optional<OrderedMarker> marker = ordered_list_marker(line_text)) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      OrgItem item = collect_org_item(lines, i, marker->rest);
      const std::uint64_t number = org_counter_cookie(item.text, marker->number);
      Result<BlockList> nested = org_nested_items(lines, item.next, org_indent(line));
      if (!nested) return std::unexpected(nested.error());
      Result<BlockList> children = one_paragraph(item.text);
      if (!children) return std::unexpected(children.error());
      append_blocks(*children, std::move(*nested));
      blocks.push_back(markup_block_sim(".", std::move(*children), 1, std::nullopt, ordered_item_taxis(blocks, number)));
      i = item.next;
      continue;
    }
    pending.emplace_back(trim_white_space(line));
    ++i;
  }
  if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
  return hand_over(0);
}

}  // namespace nilvo::gemsu
