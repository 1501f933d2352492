// reStructuredText into gv-rst: the entry, the underline test, the block
// reader (section titles, paragraphs, bullet, numbered and definition items,
// fields, admonitions, footnotes, images, literal blocks and block quotes)
// and the inline reader (emphasis, strong, literals, footnote references
// and links with an embedded URI). Whatever the readers do not know stays
// text, except directives.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

constexpr std::string_view rst = "rst";

std::unexpected<GemsuError> rst_fail(std::string_view detail) {
  return std::unexpected(import_error(rst, ImportErrorKind::Other, detail));
}

GemsuBlock rst_heading(std::size_t level, std::string_view title) {
  return paragraph_with_inline_sim(std::string(level, '#'), import_rst_inlines(title), std::nullopt);
}

// A body made of the first line's rest and the indented lines after it.
Result<BlocksRead> rst_nested_body(std::string_view first, PrefixedLines rest) {
  rest.lines.insert(rest.lines.begin(), first);
  Result<BlockList> blocks = import_rst_blocks(rest.lines);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return BlocksRead{std::move(*blocks), rest.next};
}

Result<BlocksRead> rst_indented_body(std::span<const std::string_view> lines, std::size_t from) {
  PrefixedLines body = take_indented_lines(lines, from);
  Result<BlockList> blocks = import_rst_blocks(body.lines);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return BlocksRead{std::move(*blocks), body.next};
}

// ":name: value" with a name of no white space: the name and the value.
std::optional<std::pair<std::string_view, std::string_view>> rst_field(std::string_view line) {
  if (!line.starts_with(':')) return std::nullopt;
  const std::size_t close = line.find(": ", 1);
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  const std::string_view name = line.substr(1, close - 1);
  if (first_word(name).size() != name.size()) return std::nullopt;
  return std::pair{name, trim_white_space(line.substr(close + 2))};
}

// ".. …": an admonition, an image or a footnote; any other directive is refused.
Result<BlockRead> rst_directive(std::span<const std::string_view> lines, std::size_t at) {
  const std::string_view line = lines[at];
  const std::string_view directive = line.substr(3);
  if (directive == "note::" || directive == "warning::") {
    std::size_t from = at + 1;
    if (from < lines.size() && is_blank_line(lines[from])) ++from;
    Result<BlocksRead> body = rst_indented_body(lines, from);
    if (!body) return std::unexpected(std::move(body.error()));
    return BlockRead{rst_sim_block(directive == "note::" ? "!" : "!!", {}, std::move(body->blocks), std::nullopt),
                     {},
                     body->next};
  }
  if (directive.size() > 7 && directive.starts_with("image:: ")) {
    // The reference stays text: nothing is opened.
    return BlockRead{GemsuBlock{GemsuBlock::Enmedia{std::string(trim_white_space(directive.substr(8)))}}, {}, at + 1};
  }
  if (directive.starts_with("[#")) {
    const std::size_t close = directive.find("] ", 2);
    if (close == std::string_view::npos) return rst_fail("malformed footnote `" + std::string(line) + "`");
    Result<BlocksRead> body =
        rst_nested_body(directive.substr(close + 2), take_indented_lines(lines, at + 1));
    if (!body) return std::unexpected(std::move(body.error()));
    return BlockRead{rst_sim_block("^", {}, std::move(body->blocks), std::string(directive.substr(2, close - 2))),
                     {},
                     body->next};
  }
  return rst_fail("unsupported directive `" + std::string(line) + "`");
}

bool rst_ends_paragraph(std::string_view line) {
  return is_blank_line(line) || line.starts_with(' ') || line.starts_with(".. ") || line.starts_with("- ") ||
         dot_list_marker(line).has_value();
}

// The inline reading of one text; nested spans read their own text, up to
// a depth past which an opener is plain text.
InlineList rst_inlines(std::string_view text, std::size_t depth);

// «`display <uri>`_»: where the reference ends and its inlines, or none.
std::optional<std::pair<std::size_t, InlineList>> rst_reference(InlineRun& run, std::size_t at, std::size_t depth) {
  const std::u32string_view chars = run.chars();
  const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 1, U"`_");
  if (!close || *close <= at + 1 || chars[*close - 1] != U'>') return std::nullopt;
  const std::u32string_view inside = chars.substr(at + 1, *close - at - 1);
  if (inside.find(U'`') != std::u32string_view::npos) return std::nullopt;
  const std::size_t open = inside.rfind(U'<', inside.size() - 1);
  if (open == std::u32string_view::npos) return std::nullopt;
  if (open > 0 && !is_white_space(inside[open - 1])) return std::nullopt;
  const std::u32string_view uri = inside.substr(open + 1, inside.size() - open - 2);
  if (uri.empty() || uri.back() == U'_') return std::nullopt;
  for (const char32_t c : uri)
    if (is_white_space(c)) return std::nullopt;
  const std::string url = to_utf8(uri);
  const std::string display(trim_white_space(to_utf8(inside.substr(0, open))));
  const bool visible = display.empty() || display == url;
  InlineList inlines = text_then_link(visible ? InlineList{} : rst_inlines(display, depth + 1), url, visible);
  std::size_t next = *close + 2;
  if (next < chars.size() && chars[next] == U'_') ++next;
  return std::pair{next, std::move(inlines)};
}

InlineList rst_inlines(std::string_view text, std::size_t depth) {
  InlineRun run(text);
  StarCloserMemo stars;
  const std::u32string_view chars = run.chars();
  const bool nest = depth < max_markdown_inline_nesting;
  // After an opener of two that found no closer, its second half is tried alone.
  bool single_next = false;
  for (std::size_t at = 0; at < chars.size();) {
    const char32_t c = chars[at];
    const bool single = std::exchange(single_next, false);
    const bool pair = !single && at + 1 < chars.size() && chars[at + 1] == c;
    if (c == U'*' && nest) {
      const std::size_t width = pair ? 2 : 1;
      if (const std::optional<std::size_t> close = find_star_closer(chars, stars, at, width)) {
        run.emit_pending();
        InlineList inner = rst_inlines(run.scanner.utf8(at + width, *close), depth + 1);
        append_inlines(run.out, inline_sim_list(pair ? "**" : "*", std::move(inner), {}));
        at = *close + width;
        continue;
      }
      single_next = pair;
    } else if (c == U'[' && at + 1 < chars.size() && chars[at + 1] == U'#') {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 2, U"]_")) {
        run.emit_pending();
        run.out.push_back(GemsuInline{GemsuInline::Deixis{"^", run.scanner.utf8(at + 2, *close), {}}});
        at = *close + 2;
        continue;
      }
    } else if (c == U'\\') {
      if (at + 1 < chars.size() && is_ascii_punctuation(chars[at + 1])) {
        run.pending.push_back(chars[at + 1]);
        at += 2;
        continue;
      }
    } else if (c == U'`' && pair) {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 2, U"``")) {
        run.emit_pending();
        run.out.push_back(GemsuInline{GemsuInline::Verbatim{run.scanner.utf8(at + 2, *close), {}}});
        at = *close + 2;
        continue;
      }
      single_next = true;
    } else if (c == U'`' && nest) {
      if (auto reference = rst_reference(run, at, depth)) {
        run.emit_pending();
        append_inlines(run.out, std::move(reference->second));
        at = reference->first;
        continue;
      }
    }
    run.pending.push_back(c);
    ++at;
  }
  run.emit_pending();
  return std::move(run.out);
}

}  // namespace

GemsuBlock rst_sim_block(std::string_view symbol, InlineList lemma, BlockList children,
                         std::optional<std::string> onym) {
  GemsuBlock block = markup_block_sim(symbol, std::move(children), 1, std::move(onym));
  auto& sim = std::get<GemsuBlock::Simmere>(block.node);
  sim.lemma = std::move(lemma);
  sim.matches_brackets = symbol != ">";
  return block;
}

PrefixedLines take_indented_lines(std::span<const std::string_view> lines, std::size_t start) {
  return take_prefixed_lines(lines, start, "   ");
}

Result<BlocksRead> import_rst_item(std::span<const std::string_view> lines, std::size_t at, std::string_view rest,
                                   std::string_view indent) {
  return rst_nested_body(rest, take_prefixed_lines(lines, at + 1, indent));
}

InlineList import_rst_inlines(std::string_view text) { return rst_inlines(text, 0); }

std::optional<std::size_t> rst_underline_level(std::string_view line) {
  if (line.size() < 3) return std::nullopt;
  static constexpr std::string_view marks = "=-~^\"'";
  const std::size_t level = marks.find(line[0]);
  if (level == std::string_view::npos) return std::nullopt;
  if (line.find_first_not_of(line[0]) != std::string_view::npos) return std::nullopt;
  return level + 1;
}

Result<BlockList> import_rst_blocks(std::span<const std::string_view> lines) {
  auto guard = enter_import_depth(rst, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  BlockList blocks;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (is_blank_line(line)) {
      ++i;
      continue;
    }
    if (auto spent = check_block_budget(); !spent) return std::unexpected(std::move(spent.error()));
    if (line.size() > 2 && line.starts_with(".. ")) {
      Result<BlockRead> directive = rst_directive(lines, i);
      if (!directive) return std::unexpected(std::move(directive.error()));
      blocks.push_back(std::move(directive->block));
      i = directive->next;
      continue;
    }
    if (const auto field = rst_field(line)) {
      Result<BlocksRead> body = rst_nested_body(field->second, take_indented_lines(lines, i + 1));
      if (!body) return std::unexpected(std::move(body.error()));
      blocks.push_back(rst_sim_block(":", import_rst_inlines(field->first), std::move(body->blocks), std::nullopt));
      i = std::max(body->next, i + 1);
      continue;
    }
    // An overlined title: the same adornment above and below one text line.
    if (const std::optional<std::size_t> over = rst_underline_level(line);
        over && i + 2 < lines.size() && lines[i + 2] == line && !is_blank_line(lines[i + 1]) &&
        !rst_underline_level(lines[i + 1])) {
      blocks.push_back(rst_heading(*over, trim_white_space(lines[i + 1])));
      i += 3;
      continue;
    }
    if (!line.starts_with(' ') && i + 1 < lines.size()) {
      const std::string_view title = trim_white_space_end(line);
      if (const std::optional<std::size_t> level = rst_underline_level(lines[i + 1]);
          level && (lines[i + 1].size() > 3 || lines[i + 1].size() >= code_point_count(title))) {
        blocks.push_back(rst_heading(*level, title));
        i += 2;
        continue;
      }
    }
    if (line.size() >= 2 && line.starts_with("- ")) {
      Result<BlocksRead> item = import_rst_item(lines, i, line.substr(2), "  ");
      if (!item) return std::unexpected(item.error());
      blocks.push_back(rst_sim_block("-", {}, std::move(item->blocks), std::nullopt));
      i = item->next;
      continue;
    }
    if (const std::optional<OrderedMarker> marker = dot_list_marker(line)) {
      Result<BlocksRead> item = import_rst_item(lines, i, marker->rest, "   ");
      if (!item) return std::unexpected(item.error());
      GemsuBlock block = rst_sim_block(".", {}, std::move(item->blocks), std::nullopt);
      std::get<GemsuBlock::Simmere>(block.node).taxis = Taxis::numbered(marker->number);
      blocks.push_back(std::move(block));
      i = item->next;
      continue;
    }
    if (trim_white_space_end(line) == "::") {
      std::size_t from = i + 1;
      if (from < lines.size() && is_blank_line(lines[from])) ++from;
      auto [body, next] = take_indented_lines(lines, from);
      std::string text = join_texts(body, "\n");
      if (!text.empty()) text += '\n';
      blocks.push_back(GemsuBlock{GemsuBlock::Verbatim{std::move(text), Episim{}}});
      i = next;
      continue;
    }
    if (line.starts_with("   ")) {
      Result<BlocksRead> quote = rst_indented_body(lines, i);
      if (!quote) return std::unexpected(std::move(quote.error()));
      blocks.push_back(rst_sim_block(">", {}, std::move(quote->blocks), std::nullopt));
      i = quote->next;
      continue;
    }
    if (i + 1 < lines.size() && lines[i + 1].starts_with("   ")) {
      Result<BlocksRead> definition = rst_indented_body(lines, i + 1);
      if (!definition) return std::unexpected(std::move(definition.error()));
      InlineList term = import_rst_inlines(trim_white_space_end(line));
      blocks.push_back(rst_sim_block("::", std::move(term), std::move(definition->blocks), std::nullopt));
      i = definition->next;
      continue;
    }
    std::string joined(line);
    for (++i; i < lines.size(); ++i) {
      const std::string_view next = lines[i];
      if (rst_underline_level(next) || next.starts_with("   ") || rst_ends_paragraph(next)) break;
      joined += ' ';
      joined += next;
    }
    blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{import_rst_inlines(trim_white_space_end(joined))}});
  }
  return blocks;
}

Result<GemsuDocument> import_rst(std::string_view text) {
  const std::vector<std::string_view> lines = split_import_lines(text);
  Result<BlockList> blocks = import_rst_blocks(lines);
  if (!blocks) return std::unexpected(blocks.error());
  return GemsuDocument{"gv-rst", std::move(*blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
