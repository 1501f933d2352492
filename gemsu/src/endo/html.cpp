// HTML into gv-html: the tokenizer's events, the page scaffolding removed,
// read strictly (no implied end tags, no repair) into headings, paragraphs,
// lists, divisions, quotations, preformatted text and images, with
// emphasis, spans, code and links inside.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

std::unexpected<GemsuError> html_fail(std::string_view detail) { return std::unexpected(html_import_error(detail)); }

Result<ImportDepthGuard> html_enter() { return enter_import_depth("html", ImportErrorKind::Other); }

// An optional "+", then ASCII digits; none when empty, otherwise written or
// past 64 bits.
std::optional<std::uint64_t> html_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

std::vector<std::string> html_classes(std::span<const XmlAttribute> attrs) {
  std::vector<std::string> out;
  if (auto value = attr_value(attrs, "class"))
    for (std::string_view word : white_space_words(*value)) out.emplace_back(word);
  return out;
}

std::optional<std::size_t> html_heading_level(std::string_view name) {
  if (name.size() < 2 || name[0] != 'h') return std::nullopt;
  const std::optional<std::uint64_t> level = html_number(name.substr(1));
  if (!level || *level < 1 || *level > 6) return std::nullopt;
  return static_cast<std::size_t>(*level);
}

// The strophe's line break: a sim of a symbol no input can name, split away
// by the verse reader before anything else sees it.
constexpr std::string_view html_break_symbol{"\0br", 3};

GemsuInline html_line_break() {
  return GemsuInline{GemsuInline::Simmere{std::string(html_break_symbol), {}, true, Episim{}, 1}};
}

bool is_html_line_break(const GemsuInline& node) {
  const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node);
  return sim != nullptr && sim->symbol == html_break_symbol;
}

// The decoded texts from `at` up to the first other event.
std::pair<std::string, std::size_t> html_text_run(const XmlEventList& events, std::size_t end, std::size_t at) {
  std::string text;
  while (at < end && events[at].is_text()) text += unescape_xml_entities(events[at++].text);
  return {std::move(text), at};
}

Result<InlinesRead> html_link(const XmlEventList& events, const XmlEvent& open, std::size_t at, bool line_breaks) {
  const std::string target(trim_white_space(attr_value(open.attrs, "href").value_or("")));
  Result<InlinesRead> content = import_html_inlines(events, at + 1, "a", line_breaks);
  if (!content) return content;
  InlinesRead out{{}, content->next};
  if (target.size() > 1 && target.front() == '#') {
    const std::vector<std::string> classes = html_classes(open.attrs);
    if (std::find(classes.begin(), classes.end(), "pointer") != classes.end()) {
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"_", target.substr(1), {}}});
      return out;
    }
  }
  InlineList& inlines = content->inlines;
  const auto* only = inlines.size() == 1 ? std::get_if<GemsuInline::Text>(&inlines.front().node) : nullptr;
  const bool visible = only != nullptr && trim_white_space(only->text) == target;
  out.inlines = text_then_link(std::move(inlines), target, visible);
  return out;
}

}  // namespace

Result<InlinesRead> import_html_inlines(const XmlEventList& events, std::size_t start, std::string_view closing,
                                        bool line_breaks) {
  const std::size_t end = events.size();
  Result<ImportDepthGuard> guard = html_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  InlinesRead out;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (e.name != closing) return html_fail("unexpected `</" + std::string(e.name) + ">`");
      out.next = at + 1;
      return out;
    }
    if (e.is_text()) {
      out.inlines.push_back(text_inline(unescape_xml_entities(e.text)));
      ++at;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "br" && line_breaks) {
      out.inlines.push_back(html_line_break());
      ++at;
      if (!e.self_closing && at < end && events[at].closes("br")) ++at;
    } else if (name == "em" || name == "strong" || name == "span") {
      // A break inside a phrase would split no line: only the strophe's own
      // level takes breaks.
      Result<InlinesRead> content = import_html_inlines(events, at + 1, name, false);
      if (!content) return content;
      at = content->next;
      if (name != "span") {
        append_inlines(out.inlines, inline_sim_list(name == "em" ? "/" : "!", std::move(content->inlines), {}));
        continue;
      }
      std::vector<std::string> classes = html_classes(e.attrs);
      const std::optional<std::string_view> id = attr_value(e.attrs, "id");
      if (content->inlines.empty() && classes.empty() && id && !id->empty()) {
        out.inlines.push_back(GemsuInline{GemsuInline::Anchor{std::string(*id)}});
      } else {
        append_inlines(out.inlines, inline_sim_list(",", std::move(content->inlines), std::move(classes)));
      }
    } else if (name == "code") {
      auto [text, next] = html_text_run(events, end, at + 1);
      if (next >= end || !events[next].closes("code")) return html_fail("unclosed `<code>`");
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(text), {}}});
      at = next + 1;
    } else if (name == "a") {
      Result<InlinesRead> link = html_link(events, e, at, line_breaks);
      if (!link) return link;
      append_inlines(out.inlines, std::move(link->inlines));
      at = link->next;
    } else {
      return html_fail("unsupported inline element: `<" + std::string(name) + ">`");
    }
  }
  return html_fail("unclosed `<" + std::string(closing) + ">`");
}

Result<BlocksRead> import_html_list_item(const XmlEventList& events, std::size_t start) {
  const std::size_t end = events.size();
  const bool inline_content =
      start < end && ((events[start].is_open() && one_of(events[start].name, {"em", "span", "code", "strong"})) ||
                      (events[start].is_text() && !blank(events[start].text)));
  if (!inline_content) return html_blocks(events, end, start, "li");
  Result<InlinesRead> read = import_html_inlines(events, start, "li", false);
  if (!read) return std::unexpected(std::move(read.error()));
  BlocksRead out{{}, read->next};
  out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
  return out;
}

namespace {

Result<BlockRead> html_list(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at) {
  const std::string_view list = open.name;
  const bool ordered = list == "ol";
  BlockList items;
  // Positions count from the list's start, as the list is shown.
  std::uint64_t first = 1;
  if (const std::optional<std::string_view> start = attr_value(open.attrs, "start"))
    first = html_number(*start).value_or(1);
  std::uint64_t index = 0;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    if (e.closes(list)) {
      return BlockRead{markup_block_sim(ordered ? ".." : "--", std::move(items), 1), {}, at + 1};
    }
    if (!e.opens("li")) break;
    // An item's value sets its number; the items after it count on from it.
    const std::uint64_t position = first + index++;
    Result<BlocksRead> item = import_html_list_item(events, at + 1);
    if (!item) return std::unexpected(std::move(item.error()));
    BlockList content = std::move(item->blocks);
    at = item->next;
    Taxis taxis = Taxis::none();
    if (ordered) {
      const std::optional<std::string_view> value = attr_value(e.attrs, "value");
      const std::optional<std::uint64_t> number = value ? html_number(*value) : std::nullopt;
      taxis = Taxis::numbered(number.value_or(position));
      if (number) {
        first = *number;
        index = 1;
      }
    }
    items.push_back(markup_block_sim(ordered ? "." : "-", std::move(content), 1, std::nullopt, taxis));
  }
  return html_fail("expected `<li>` or `</" + std::string(list) + ">`");
}

Result<BlockRead> html_pre(const XmlEventList& events, std::size_t end, std::size_t at) {
  const bool code = at < end && events[at].opens("code");
  if (code) ++at;
  auto [text, next] = html_text_run(events, end, at);
  if (code) {
    if (next >= end || !events[next].closes("code")) return html_fail("unclosed `<code>` in `<pre>`");
    ++next;
  }
  if (next >= end || !events[next].closes("pre")) return html_fail("unclosed `<pre>`");
  if (!text.empty() && text.back() != '\n') text += '\n';
  return BlockRead{GemsuBlock{GemsuBlock::Verbatim{std::move(text), {}}}, {}, next + 1};
}

}  // namespace

namespace {

// The span markers of a cell: "+>" for colspan, "+_" for rowspan, each only
// at 2 or more. The value is an argument only: nothing is sized by it.
InlineList html_span_markers(std::span<const XmlAttribute> attrs) {
  InlineList markers;
  for (const auto& [attribute, symbol] : {std::pair{"colspan", "+>"}, std::pair{"rowspan", "+_"}}) {
    const std::optional<std::string_view> value = attr_value(attrs, attribute);
    if (!value) continue;
    const std::string_view trimmed = trim_white_space(*value);
    if (const std::optional<std::uint64_t> n = html_number(trimmed); n && *n >= 2)
      markers.push_back(make_monosim(symbol, trimmed));
  }
  return markers;
}

Result<BlockRead> html_cell(const XmlEventList& events, const XmlEvent& open, std::size_t at) {
  const std::size_t end = events.size();
  std::size_t first = at + 1;
  while (first < end && events[first].is_text() && blank(events[first].text)) ++first;
  BlocksRead content;
  if (first < end && events[first].is_open() &&
      (one_of(events[first].name, {"p", "ul", "ol", "div", "pre", "table", "blockquote"}) ||
       html_heading_level(events[first].name))) {
    Result<BlocksRead> read = html_blocks(events, end, at + 1, open.name);
    if (!read) return std::unexpected(std::move(read.error()));
    content = std::move(*read);
  } else {
    Result<InlinesRead> read = import_html_inlines(events, at + 1, open.name, false);
    if (!read) return std::unexpected(std::move(read.error()));
    trim_inline_run(read->inlines);
    if (!read->inlines.empty()) content.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
    content.next = read->next;
  }
  if (InlineList markers = html_span_markers(open.attrs); !markers.empty()) {
    auto* paragraph =
        content.blocks.empty() ? nullptr : std::get_if<GemsuBlock::Paragraph>(&content.blocks.front().node);
    if (paragraph == nullptr) {
      content.blocks.insert(content.blocks.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(markers)}});
    } else {
      markers.push_back(text_inline(" "));
      paragraph->inlines = concat_inlines(std::move(markers), std::move(paragraph->inlines));
    }
  }
  return BlockRead{markup_block_sim("+:", std::move(content.blocks), 1), {}, content.next};
}

}  // namespace

Result<BlockRead> import_html_table(const XmlEventList& events, std::size_t start, std::optional<std::string> id) {
  Result<ImportDepthGuard> guard = html_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  const std::size_t end = events.size();
  InlineList caption;
  BlockList rows;
  struct OpenRow {
    BlockList cells;
    bool all_header = true;
  };
  std::optional<OpenRow> row;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.opens("tr")) {
      row = OpenRow{};  // an open row's cells are dropped
      ++at;
    } else if (e.is_open() && (e.name == "td" || e.name == "th")) {
      Result<BlockRead> cell = html_cell(events, e, at);
      if (!cell) return cell;
      if (!row) {
        BlockList cells;
        cells.push_back(std::move(cell->block));
        rows.push_back(markup_block_sim("+-", std::move(cells), 1));
      } else {
        if (e.name == "td") row->all_header = false;
        row->cells.push_back(std::move(cell->block));
      }
      at = cell->next;
    } else if (e.opens("caption")) {
      Result<InlinesRead> read = import_html_inlines(events, at + 1, "caption", false);
      if (!read) return std::unexpected(std::move(read.error()));
      caption = std::move(read->inlines);
      at = read->next;
    } else if (e.closes("tr")) {
      if (row) {
        const bool header = row->all_header && !row->cells.empty();
        rows.push_back(markup_block_sim(header ? "+=" : "+-", std::move(row->cells), 1));
        row.reset();
      }
      ++at;
    } else if (e.closes("table")) {
      ++at;
      break;
    } else {
      ++at;
    }
  }
  if (id && id->empty()) id.reset();
  GemsuBlock table = markup_block_sim("+", std::move(rows), 1, std::move(id));
  std::get<GemsuBlock::Simmere>(table.node).lemma = std::move(caption);
  return BlockRead{std::move(table), {}, at};
}

Result<BlockRead> import_html_verse(const XmlEventList& events, std::size_t start, Taxis taxis,
                                    std::vector<std::string> genoses) {
  const std::size_t end = events.size();
  GemsuBlock::Stichoi verse;
  verse.symbol = "~";
  verse.taxis = taxis;
  verse.episim.genoses = std::move(genoses);
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    if (e.closes("div")) return BlockRead{GemsuBlock{std::move(verse)}, {}, at + 1};
    if (!e.opens("p")) return html_fail("unsupported content inside a verse");
    const std::vector<std::string> classes = html_classes(e.attrs);
    const std::string_view kind = classes.empty() ? std::string_view() : std::string_view(classes.front());
    if (kind != "verse-title" && kind != "verse-attribution" && kind != "strophe")
      return html_fail("unsupported paragraph inside a verse");
    Result<InlinesRead> read = import_html_inlines(events, at + 1, "p", kind == "strophe");
    if (!read) return std::unexpected(std::move(read.error()));
    at = read->next;
    if (kind == "verse-title") {
      verse.lemma = std::move(read->inlines);
      continue;
    }
    if (kind == "verse-attribution") {
      verse.hypograph = std::move(read->inlines);
      continue;
    }
    Strophe strophe(1);
    for (GemsuInline& node : read->inlines) {
      if (is_html_line_break(node)) {
        strophe.emplace_back();
      } else {
        strophe.back().push_back(std::move(node));
      }
    }
    for (StichosLine& line : strophe) {
      if (line.empty()) continue;
      auto* text = std::get_if<GemsuInline::Text>(&line.front().node);
      if (text == nullptr) continue;
      const std::size_t kept = text->text.find_first_not_of('\n');
      text->text.erase(0, kept == std::string::npos ? text->text.size() : kept);
      if (text->text.empty()) line.erase(line.begin());
    }
    const bool last_blank = std::all_of(strophe.back().begin(), strophe.back().end(), [](const GemsuInline& node) {
      const auto* text = std::get_if<GemsuInline::Text>(&node.node);
      return text != nullptr && blank(text->text);
    });
    if (last_blank) strophe.pop_back();
    verse.strophes.push_back(std::move(strophe));
  }
  return html_fail("unterminated verse division");
}

Result<BlocksRead> html_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                               std::optional<std::string_view> closing) {
  Result<ImportDepthGuard> guard = html_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  BlocksRead out;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text()) {
      const std::string_view text = trim_white_space(e.text);
      if (!text.empty()) return html_fail("bare text at block level: `" + std::string(text) + "`");
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (closing && e.name == *closing) {
        out.next = at + 1;
        return out;
      }
      return html_fail("unexpected `</" + std::string(e.name) + ">`");
    }
    const std::string_view name = e.name;
    if (const std::optional<std::size_t> level = html_heading_level(name)) {
      Result<InlinesRead> read = import_html_inlines(events, at + 1, name, false);
      if (!read) return std::unexpected(std::move(read.error()));
      out.blocks.push_back(paragraph_with_inline_sim(std::string(*level, '#'), std::move(read->inlines), std::nullopt));
      at = read->next;
    } else if (name == "p") {
      Result<InlinesRead> read = import_html_inlines(events, at + 1, "p", false);
      if (!read) return std::unexpected(std::move(read.error()));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
      at = read->next;
    } else if (name == "ul" || name == "ol") {
      Result<BlockRead> list = html_list(events, end, e, at + 1);
      if (!list) return std::unexpected(std::move(list.error()));
      out.blocks.push_back(std::move(list->block));
      at = list->next;
    } else if (name == "div") {
      std::vector<std::string> classes = html_classes(e.attrs);
      if (!classes.empty() && classes.front() == "verse") {
        classes.erase(classes.begin());
        const std::optional<std::string_view> number = attr_value(e.attrs, "data-taxis");
        const std::optional<std::uint64_t> taxis = number ? html_number(*number) : std::nullopt;
        Result<BlockRead> verse =
            import_html_verse(events, at + 1, taxis ? Taxis::numbered(*taxis) : Taxis::none(), std::move(classes));
        if (!verse) return std::unexpected(std::move(verse.error()));
        out.blocks.push_back(std::move(verse->block));
        at = verse->next;
        continue;
      }
      Result<BlocksRead> content = html_blocks(events, end, at + 1, "div");
      if (!content) return content;
      std::optional<std::string> onym;
      if (auto id = attr_value(e.attrs, "id"); id && !id->empty()) onym = std::string(*id);
      GemsuBlock division = markup_block_sim("_", std::move(content->blocks), 1, std::move(onym));
      std::get<GemsuBlock::Simmere>(division.node).episim.genoses = std::move(classes);
      out.blocks.push_back(std::move(division));
      at = content->next;
    } else if (name == "pre") {
      Result<BlockRead> pre = html_pre(events, end, at + 1);
      if (!pre) return std::unexpected(std::move(pre.error()));
      out.blocks.push_back(std::move(pre->block));
      at = pre->next;
    } else if (name == "img") {
      const std::optional<std::string_view> src = attr_value(e.attrs, "src");
      if (!src) return html_fail("img without src");
      // The source stays text: nothing is fetched.
      out.blocks.push_back(GemsuBlock{GemsuBlock::Enmedia{std::string(*src)}});
      ++at;
      if (!e.self_closing && at < end && events[at].closes("img")) ++at;
    } else if (name == "table") {
      std::optional<std::string> id;
      if (auto value = attr_value(e.attrs, "id")) id = std::string(*value);
      Result<BlockRead> table = import_html_table(events, at + 1, std::move(id));
      if (!table) return std::unexpected(std::move(table.error()));
      out.blocks.push_back(std::move(table->block));
      at = table->next;
    } else if (name == "blockquote") {
      Result<BlocksRead> content = html_blocks(events, end, at + 1, "blockquote");
      if (!content) return content;
      GemsuBlock quote = markup_block_sim(">", std::move(content->blocks), 1);
      std::get<GemsuBlock::Simmere>(quote.node).matches_brackets = false;
      out.blocks.push_back(std::move(quote));
      at = content->next;
    } else {
      return html_fail("unsupported element at block level: `<" + std::string(name) + ">`");
    }
  }
  if (closing) return html_fail("unclosed `<" + std::string(*closing) + ">`");
  out.next = at;
  return out;
}

Result<GemsuDocument> import_html(std::string_view text) {
  const ImportRun run;
  Result<XmlEventList> events = parse_html_events(text);
  if (!events) return std::unexpected(std::move(events.error()));
  bool in_head = false;
  events->retain_events([&in_head](const XmlEvent& e) {
    if (e.is_open() || e.is_close()) {
      if (e.name == "head") {
        in_head = e.is_open();
        return false;
      }
      if (e.name == "html" || e.name == "body") return false;
    }
    return !in_head;
  });
  Result<BlocksRead> blocks = html_blocks(*events, events->size(), 0, std::nullopt);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return GemsuDocument{"gv-html", std::move(blocks->blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
