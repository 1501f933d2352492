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

struct HtmlInlines {
  InlineList inlines;
  std::size_t next = 0;
};

Result<HtmlInlines> html_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                 std::string_view closing, bool line_breaks);

// The decoded texts from `at` up to the first other event.
std::pair<std::string, std::size_t> html_text_run(const XmlEventList& events, std::size_t end, std::size_t at) {
  std::string text;
  while (at < end && events[at].is_text()) text += unescape_xml_entities(events[at++].text);
  return {std::move(text), at};
}

Result<HtmlInlines> html_link(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                              bool line_breaks) {
  const std::string target(trim_white_space(attr_value(open.attrs, "href").value_or("")));
  Result<HtmlInlines> content = html_inlines(events, end, at + 1, "a", line_breaks);
  if (!content) return content;
  HtmlInlines out{{}, content->next};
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

Result<HtmlInlines> html_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                 std::string_view closing, bool line_breaks) {
  Result<ImportDepthGuard> guard = html_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  HtmlInlines out;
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
    if (name == "em" || name == "strong" || name == "span") {
      Result<HtmlInlines> content = html_inlines(events, end, at + 1, name, line_breaks);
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
      Result<HtmlInlines> link = html_link(events, end, e, at, line_breaks);
      if (!link) return link;
      append_inlines(out.inlines, std::move(link->inlines));
      at = link->next;
    } else {
      return html_fail("unsupported inline element: `<" + std::string(name) + ">`");
    }
  }
  return html_fail("unclosed `<" + std::string(closing) + ">`");
}

Result<BlockRead> html_list(const XmlEventList& events, std::size_t end, std::size_t at, std::string_view list) {
  const bool ordered = list == "ol";
  BlockList items;
  std::uint64_t position = 0;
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
    ++position;
    const std::size_t first = at + 1;
    BlockList content;
    const bool inline_content =
        first < end && ((events[first].is_open() && one_of(events[first].name, {"em", "span", "code", "strong"})) ||
                        (events[first].is_text() && !blank(events[first].text)));
    if (inline_content) {
      Result<HtmlInlines> read = html_inlines(events, end, first, "li", false);
      if (!read) return std::unexpected(std::move(read.error()));
      content.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
      at = read->next;
    } else {
      Result<BlocksRead> read = html_blocks(events, end, first, "li");
      if (!read) return std::unexpected(std::move(read.error()));
      content = std::move(read->blocks);
      at = read->next;
    }
    Taxis taxis = Taxis::none();
    if (ordered) {
      const std::optional<std::string_view> value = attr_value(e.attrs, "value");
      const std::optional<std::uint64_t> number = value ? html_number(*value) : std::nullopt;
      taxis = Taxis::numbered(number.value_or(position));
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
      Result<HtmlInlines> read = html_inlines(events, end, at + 1, name, false);
      if (!read) return std::unexpected(std::move(read.error()));
      out.blocks.push_back(paragraph_with_inline_sim(std::string(*level, '#'), std::move(read->inlines), std::nullopt));
      at = read->next;
    } else if (name == "p") {
      Result<HtmlInlines> read = html_inlines(events, end, at + 1, "p", false);
      if (!read) return std::unexpected(std::move(read.error()));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
      at = read->next;
    } else if (name == "ul" || name == "ol") {
      Result<BlockRead> list = html_list(events, end, at + 1, name);
      if (!list) return std::unexpected(std::move(list.error()));
      out.blocks.push_back(std::move(list->block));
      at = list->next;
    } else if (name == "div") {
      std::vector<std::string> classes = html_classes(e.attrs);
      if (!classes.empty() && classes.front() == "verse")
        return html_fail("unsupported element at block level: `<div>`");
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
