// reStructuredText into gv-rst: the entry, the underline test, and the block
// reader's core (section titles, paragraphs, bullet and numbered items,
// literal blocks and block quotes).
// Inline markup is not read yet: paragraph texts stay text.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

constexpr std::string_view rst = "rst";

GemsuBlock rst_paragraph(std::string_view text) {
  InlineList inlines;
  if (!text.empty()) inlines.push_back(GemsuInline{GemsuInline::Text{std::string(text)}});
  return GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}};
}

GemsuBlock rst_heading(std::size_t level, std::string_view title) {
  InlineList inlines;
  inlines.push_back(GemsuInline{GemsuInline::Text{std::string(title)}});
  return paragraph_with_inline_sim(std::string(level, '#'), std::move(inlines), std::nullopt);
}

struct Item {
  BlockList blocks;
  std::size_t next = 0;
};

Result<Item> rst_item(std::span<const std::string_view> lines, std::size_t at, std::string_view rest,
                      std::string_view indent) {
  PrefixedLines body = take_prefixed_lines(lines, at + 1, indent);
  body.lines.insert(body.lines.begin(), rest);
  Result<BlockList> blocks = rst_body(body.lines);
  if (!blocks) return std::unexpected(blocks.error());
  return Item{std::move(*blocks), body.next};
}

}  // namespace

std::optional<std::size_t> rst_underline_level(std::string_view line) {
  if (line.size() < 3) return std::nullopt;
  static constexpr std::string_view marks = "=-~^\"'";
  const std::size_t level = marks.find(line[0]);
  if (level == std::string_view::npos) return std::nullopt;
  if (line.find_first_not_of(line[0]) != std::string_view::npos) return std::nullopt;
  return level + 1;
}

Result<BlockList> rst_body(std::span<const std::string_view> lines) {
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
      Result<Item> item = rst_item(lines, i, line.substr(2), "  ");
      if (!item) return std::unexpected(item.error());
      blocks.push_back(markup_block_sim("-", std::move(item->blocks), 1));
      i = item->next;
      continue;
    }
    if (const std::optional<OrderedMarker> marker = dot_list_marker(line)) {
      Result<Item> item = rst_item(lines, i, marker->rest, "   ");
      if (!item) return std::unexpected(item.error());
      blocks.push_back(markup_block_sim(".", std::move(item->blocks), 1, std::nullopt, Taxis::numbered(marker->number)));
      i = item->next;
      continue;
    }
    if (trim_white_space_end(line) == "::") {
      std::size_t from = i + 1;
      if (from < lines.size() && is_blank_line(lines[from])) ++from;
      auto [body, next] = take_prefixed_lines(lines, from, "   ");
      std::string text = join_texts(body, "\n");
      if (!text.empty()) text += '\n';
      blocks.push_back(GemsuBlock{GemsuBlock::Verbatim{std::move(text), Episim{}}});
      i = next;
      continue;
    }
    if (line.starts_with("   ")) {
      auto [body, next] = take_prefixed_lines(lines, i, "   ");
      Result<BlockList> quoted = rst_body(body);
      if (!quoted) return quoted;
      GemsuBlock quote = markup_block_sim(">", std::move(*quoted), 1);
      std::get<GemsuBlock::Simmere>(quote.node).matches_brackets = false;
      blocks.push_back(std::move(quote));
      i = next;
      continue;
    }
    std::string joined(line);
    for (++i; i < lines.size(); ++i) {
      const std::string_view next = lines[i];
      if (rst_underline_level(next) || next.starts_with("   ")) break;
      if (is_blank_line(next) || next.starts_with(' ') || next.starts_with(".. ") || next.starts_with("- ") ||
          dot_list_marker(next))
        break;
      joined += ' ';
      joined += next;
    }
    blocks.push_back(rst_paragraph(trim_white_space_end(joined)));
  }
  return blocks;
}

Result<GemsuDocument> import_rst(std::string_view text) {
  const std::vector<std::string_view> lines = split_import_lines(text);
  Result<BlockList> blocks = rst_body(lines);
  if (!blocks) return std::unexpected(blocks.error());
  return GemsuDocument{"gv-rst", std::move(*blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
