// Org into gv-org: star headings, the title line, source, example, quote and
// verse blocks, special blocks of any name (their content), export and
// comment blocks and drawers (passed over), image lines, pipe tables with
// their captions, footnotes, items and paragraphs, and the inline reader.
// Quote and special block bodies are imported again; every call counts in
// the shared nesting guard.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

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
        if (const std::optional<std::size_t> end = find_in_chars(scanner, i + 2, U"]]")) {
          const std::optional<std::size_t> split = find_in_chars(scanner, i + 2, U"][");
          const std::optional<std::size_t> lone = find_in_chars(scanner, i + 2, U"]");
          std::optional<std::string> target;
          std::optional<std::string> description;
          if (split && *split < *end) {
            target = scanner.utf8(i + 2, *split);
            description = scanner.utf8(*split + 2, *end);
          } else if (!lone || *lone >= *end) {
            target = scanner.utf8(i + 2, *end);
          }
          if (target) {
            run.emit_pending();
            if (description) {
              run.out.push_back(text_inline(*description + " ("));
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
    if (text.empty() || !line.starts_with("  ") || text.starts_with("- ") || ordered_list_marker(text)) break;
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

Result<GemsuDocument> import_org(std::string_view text) {
  auto guard = enter_import_depth(org, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  const ImportTextScope source(text);
  const std::vector<std::string_view> lines = split_import_lines(text);
  const MemoryCharge lines_held(lines.capacity() * sizeof(std::string_view));
  BlockList blocks;
  std::vector<std::string> pending;
  // The "#+caption:" waiting for the table or image below it.
  std::optional<InlineList> caption;
  // Every line that is not paragraph text first ends the pending paragraph.
  auto flush = [&] { return flush_org_paragraph(pending, blocks); };
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = trim_white_space_end(lines[i]);
    const std::string_view line_text = trim_white_space_start(line);
    if (line_text.empty()) {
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
    if (line.size() >= 2 && line.starts_with("#+")) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      const std::string_view keyword = line.substr(2);
      const std::string upper = ascii_upper(keyword);
      if (keyword.starts_with("TITLE:") || keyword.starts_with("title:")) {
        Result<InlineList> title = read_org_inlines(trim_white_space(keyword.substr(6)));
        if (!title) return std::unexpected(title.error());
        blocks.push_back(paragraph_with_inline_sim("#", std::move(*title), std::nullopt));
        ++i;
        continue;
      }
      if (upper.starts_with("BEGIN_SRC") || upper.starts_with("BEGIN_EXAMPLE")) {
        Result<OrgBlockBody> body = collect_org_block(lines, i + 1, std::string_view(upper).substr(6));
        if (!body) return std::unexpected(body.error());
        GemsuBlock::Verbatim code{std::move(body->text), Episim{}};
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
        rows.push_back(StichosLine{text_inline(std::string(row))});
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
          std::string note(trim_white_space(line.substr(close + 1)));
          std::size_t next = i + 1;
          while (next < lines.size() && !is_blank_line(lines[next])) {
            std::size_t length = 0;
            const char32_t first = decode_utf8_at(lines[next], 0, length);
            if (first == malformed_utf8 || !is_white_space(first)) break;
            note += ' ';
            note += trim_white_space(lines[next]);
            ++next;
          }
          Result<BlockList> children = one_paragraph(note);
          if (!children) return std::unexpected(children.error());
          blocks.push_back(markup_block_sim("^", std::move(*children), 1, std::string(label)));
          i = next;
          continue;
        }
      }
    }
    if (line_text.starts_with("- ")) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      OrgItem item = collect_org_item(lines, i, line_text.substr(2));
      const std::size_t split = item.text.find(" :: ");
      if (split != std::string::npos) {
        Result<InlineList> term = read_org_inlines(std::string_view(item.text).substr(0, split));
        if (!term) return std::unexpected(term.error());
        Result<BlockList> children = one_paragraph(std::string_view(item.text).substr(split + 4));
        if (!children) return std::unexpected(children.error());
        GemsuBlock described = markup_block_sim("::", std::move(*children), 1);
        std::get<GemsuBlock::Simmere>(described.node).lemma = std::move(*term);
        blocks.push_back(std::move(described));
      } else {
        Result<BlockList> children = one_paragraph(item.text);
        if (!children) return std::unexpected(children.error());
        blocks.push_back(markup_block_sim("-", std::move(*children), 1));
      }
      i = item.next;
      continue;
    }
    if (const std::optional<OrderedMarker> marker = ordered_list_marker(line_text)) {
      if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
      OrgItem item = collect_org_item(lines, i, marker->rest);
      Result<BlockList> children = one_paragraph(item.text);
      if (!children) return std::unexpected(children.error());
      blocks.push_back(markup_block_sim(".", std::move(*children), 1, std::nullopt, ordered_item_taxis(blocks, marker->number)));
      i = item.next;
      continue;
    }
    pending.emplace_back(trim_white_space(line));
    ++i;
  }
  if (Result<void> flushed = flush(); !flushed) return std::unexpected(flushed.error());
  return GemsuDocument{"gv-org", std::move(blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
