// HTML into gv-html: the HTML5 parser's tree as events (the page as a
// browser reads it), the page scaffolding removed, read into headings, paragraphs,
// lists, divisions, quotations, tables, preformatted text and images, with
// emphasis, spans, code and links inside; any other element gives its
// content, and scripts, styles and frames are passed over.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

std::unexpected<GemsuError> html_fail(std::string_view detail) { return std::unexpected(html_import_error(detail)); }

Result<ImportDepthGuard> html_enter() { return enter_import_depth("html", ImportErrorKind::Other, max_html_nesting); }

// Elements that carry no text for a reader: scripts, styles, embedded
// frames and media, form controls, and `noscript` (a duplicate of the page).
// A select's options are passed over wherever they stand: past the parser's
// depth bound they are its siblings, not its children.
bool html_passed_over(std::string_view name) {
  return one_of(name, {"script", "style", "template", "iframe", "noscript", "object", "embed", "canvas", "audio",
                       "video", "map", "select", "option", "optgroup", "datalist", "input", "textarea", "button", "head", "title", "meta", "link",
                       "base", "frameset", "frame", "noframes", "param", "source", "track", "dialog"});
}

// The inline (phrasing) elements: at block level they begin a run of text
// that is one paragraph.
bool html_inline_element(std::string_view name) {
  return one_of(name, {"a", "abbr", "b", "bdi", "bdo", "big", "br", "cite", "code", "data", "del", "dfn", "em",
                       "font", "i", "img", "ins", "kbd", "label", "mark", "nobr", "q", "s", "samp", "small", "span",
                       "strike", "strong", "sub", "sup", "time", "tt", "u", "var", "wbr", "acronym", "blink", "output",
                       "meter", "progress", "picture", "ruby", "rt", "rp", "math"});
}

// The text of a `math`: its TeX annotation, else its alttext, else the text
// of its tokens.
Result<std::pair<std::string, std::size_t>> html_math_text(const XmlEventList& events, std::size_t at) {
  Result<std::size_t> stop = pass_over_element(events, at, "html");
  if (!stop) return std::unexpected(std::move(stop.error()));
  std::string tokens;
  for (std::size_t i = at + 1; i < *stop; ++i) {
    const XmlEvent e = events[i];
    if (e.opens("annotation") && !e.self_closing &&
        attr_value(e.attrs, "encoding").value_or("").find("tex") != std::string_view::npos)
      if (Result<ElementText> tex = element_text(events, i + 1, "annotation"))
        return std::pair<std::string, std::size_t>{std::string(trim_white_space(tex->text)), *stop};
    if (e.is_text()) tokens += unescape_xml_entities(e.text) + " ";
  }
  if (const auto alt = attr_value(events[at].attrs, "alttext"); alt && !blank(*alt))
    return std::pair<std::string, std::size_t>{std::string(*alt), *stop};
  return std::pair<std::string, std::size_t>{collapse_whitespace(trim_white_space(tokens)), *stop};
}

// The text of an `svg`: its `text` elements' texts, one space apart.
Result<std::pair<std::string, std::size_t>> html_svg_text(const XmlEventList& events, std::size_t at) {
  Result<std::size_t> stop = pass_over_element(events, at, "html");
  if (!stop) return std::unexpected(std::move(stop.error()));
  std::string text;
  std::size_t in_text = 0;
  for (std::size_t i = at + 1; i < *stop; ++i) {
    const XmlEvent e = events[i];
    if (e.opens("text") && !e.self_closing) {
      ++in_text;
    } else if (e.closes("text") && in_text > 0) {
      --in_text;
      text += ' ';
    } else if (e.is_text() && in_text > 0) {
      text += unescape_xml_entities(e.text);
    }
  }
  return std::pair<std::string, std::size_t>{collapse_whitespace(text), *stop};
}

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

// Whether the attribute's white-space separated words hold one of `words`.
bool html_attribute_has(std::span<const XmlAttribute> attrs, std::string_view name,
                        std::initializer_list<std::string_view> words) {
  const std::optional<std::string_view> value = attr_value(attrs, name);
  if (!value) return false;
  for (std::string_view word : white_space_words(*value))
    if (std::find(words.begin(), words.end(), word) != words.end()) return true;
  return false;
}

// A converter's note call (a link to the note's body), its note's way back
// to the call, and the part of the page holding the notes: by role, by EPUB
// type, or by the classes converters write without roles.
bool html_note_reference(const XmlEvent& e) {
  return html_attribute_has(e.attrs, "role", {"doc-noteref"}) ||
         html_attribute_has(e.attrs, "epub:type", {"noteref"}) ||
         html_attribute_has(e.attrs, "class", {"footnote-ref", "footnoteRef", "sdfootnoteanc", "sdendnoteanc"});
}

// A note call's target: LibreOffice's call links to the number in its body
// ("#sdfootnote1sym"), the body being the division "sdfootnote1".
std::string html_note_target(const XmlEvent& e) {
  std::string target(trim_white_space(attr_value(e.attrs, "href").value_or("")));
  if (html_attribute_has(e.attrs, "class", {"sdfootnoteanc", "sdendnoteanc"}) && target.ends_with("sym"))
    target.resize(target.size() - 3);
  return target;
}

// LibreOffice's note body: a division of id "sdfootnoteN" or "sdendnoteN".
bool html_office_note(const XmlEvent& e) {
  const std::string_view id = attr_value(e.attrs, "id").value_or("");
  for (std::string_view prefix : {std::string_view("sdfootnote"), std::string_view("sdendnote")}) {
    if (!id.starts_with(prefix) || id.size() == prefix.size()) continue;
    const std::string_view digits = id.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

bool html_note_backlink(const XmlEvent& e) {
  return html_attribute_has(e.attrs, "role", {"doc-backlink"}) ||
         html_attribute_has(e.attrs, "class",
                            {"footnote-back", "footnote-backref", "footnoteBack", "sdfootnotesym", "sdendnotesym"});
}

// The older writers' bare link back: to "#fnref…", its one text the return arrow.
bool html_bare_backlink(const XmlEventList& events, std::size_t at) {
  const XmlEvent e = events[at];
  if (!attr_value(e.attrs, "href").value_or("").starts_with("#fnref") || at + 2 >= events.size()) return false;
  const XmlEvent text = events[at + 1];
  if (!text.is_text() || !events[at + 2].closes("a")) return false;
  const std::string arrow(trim_white_space(unescape_xml_entities(text.text)));
  return arrow == "\u21a9" || arrow == "\u21a9\ufe0e" || arrow == "\u21a9\ufe0f";
}

bool html_notes_part(const XmlEvent& e) {
  return html_attribute_has(e.attrs, "role", {"doc-endnotes"}) ||
         html_attribute_has(e.attrs, "epub:type", {"footnotes", "endnotes", "rearnotes"}) ||
         html_attribute_has(e.attrs, "class", {"footnotes", "footnote"});
}

bool html_note_item(const XmlEvent& e) {
  return html_attribute_has(e.attrs, "role", {"doc-endnote", "doc-footnote"}) ||
         html_attribute_has(e.attrs, "epub:type", {"footnote", "endnote", "rearnote"});
}

std::optional<std::size_t> html_heading_level(std::string_view name) {
  if (name.size() < 2 || name[0] != 'h') return std::nullopt;
  const std::optional<std::uint64_t> level = html_number(name.substr(1));
  if (!level || *level < 1 || *level > 6) return std::nullopt;
  return static_cast<std::size_t>(*level);
}

// Inlines that show nothing: none, or blank texts only.
bool html_blank(const InlineList& inlines) {
  return std::all_of(inlines.begin(), inlines.end(), [](const GemsuInline& node) {
    const auto* text = std::get_if<GemsuInline::Text>(&node.node);
    return text != nullptr && blank(text->text);
  });
}

// A heading as the import writes it: a paragraph of one heading sim.
bool html_is_heading(const GemsuBlock& block) {
  const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node);
  if (paragraph == nullptr || paragraph->inlines.size() != 1) return false;
  const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
  return sim != nullptr && !sim->symbol.empty() && sim->symbol.find_first_not_of('#') == std::string::npos &&
         sim->symbol.size() <= 6;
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

Result<InlinesRead> html_link(const XmlEventList& events, const XmlEvent& open, std::size_t at, bool line_breaks) {
  const std::string target(trim_white_space(attr_value(open.attrs, "href").value_or("")));
  Result<InlinesRead> content = import_html_inlines(events, at + 1, "a", line_breaks);
  if (!content) return content;
  InlinesRead out{{}, content->next};
  if (target.size() > 1 && target.front() == '#') {
    // A link inside the page: its text (none for a pointer), then the deixis.
    const std::vector<std::string> classes = html_classes(open.attrs);
    if (std::find(classes.begin(), classes.end(), "pointer") == classes.end())
      out.inlines = std::move(content->inlines);
    out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"_", target.substr(1), {}}});
    return out;
  }
  InlineList& inlines = content->inlines;
  const auto* only = inlines.size() == 1 ? std::get_if<GemsuInline::Text>(&inlines.front().node) : nullptr;
  const bool visible = only != nullptr && trim_white_space(only->text) == target;
  out.inlines = text_then_link(std::move(inlines), target, visible);
  return out;
}

}  // namespace

Result<InlinesRead> import_html_inlines(const XmlEventList& events, std::size_t start, std::string_view closing,
                                        bool line_breaks, BlockList* notes) {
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
    if (e.self_closing && name == "span") {
      // An empty span with an id is an anchor; any other empty element shows nothing.
      if (const std::optional<std::string_view> id = attr_value(e.attrs, "id"); id && !id->empty())
        out.inlines.push_back(GemsuInline{GemsuInline::Anchor{std::string(*id)}});
      ++at;
      continue;
    }
    if (e.self_closing && name != "br" && name != "svg") {
      ++at;
      continue;
    }
    if (notes != nullptr && !e.self_closing && html_note_item(e)) {
      // Named by its id, else by its place, which no other note shares.
      const std::string_view id = trim_white_space(attr_value(e.attrs, "id").value_or(""));
      std::string label = id.empty() ? "n" + std::to_string(at) : std::string(id);
      Result<BlocksRead> body = html_blocks(events, end, at + 1, name);
      if (!body) return std::unexpected(std::move(body.error()));
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", label, {}}});
      notes->push_back(markup_block_sim("^", std::move(body->blocks), 1, std::move(label)));
      at = body->next;
    } else if (name == "br" && line_breaks) {
      out.inlines.push_back(html_line_break());
      ++at;
      if (!e.self_closing && at < end && events[at].closes("br")) ++at;
    } else if (name == "em" || name == "strong" || name == "span") {
      // A break inside a phrase would split no line: only the strophe's own
      // level takes breaks.
      Result<InlinesRead> content = import_html_inlines(events, at + 1, name, false, notes);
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
    } else if (name == "code" && e.self_closing) {
      ++at;
    } else if (name == "code") {
      // Highlighting markup inside code gives its text.
      Result<ElementText> code = plain_element_text(events, at + 1, "code");
      if (!code) return html_fail("unclosed `<code>`");
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(code->text), {}}});
      at = code->next;
    } else if (name == "a" && !e.self_closing &&
               (html_note_backlink(e) || html_bare_backlink(events, at) || html_note_reference(e))) {
      // A note's call is a deixis to its body, its number no words of the
      // text; the body's link back to the call shows nothing.
      Result<std::size_t> next = pass_over_element(events, at, "html");
      if (!next) return std::unexpected(std::move(next.error()));
      const std::string target = html_note_target(e);
      if (html_note_reference(e) && target.size() > 1 && target.front() == '#')
        out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", target.substr(1), {}}});
      at = *next;
    } else if (name == "a" && !e.self_closing) {
      Result<InlinesRead> link = html_link(events, e, at, line_breaks);
      if (!link) return link;
      append_inlines(out.inlines, std::move(link->inlines));
      at = link->next;
    } else if (name == "br" || name == "wbr") {
      if (name == "br") out.inlines.push_back(text_inline(" "));
      at = at + 1;
    } else if (name == "svg" || name == "math") {
      Result<std::pair<std::string, std::size_t>> read =
          name == "svg" ? html_svg_text(events, at) : html_math_text(events, at);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!blank(read->first)) out.inlines.push_back(text_inline(std::move(read->first)));
      at = read->second;
    } else if (html_passed_over(name) || name == "img") {
      Result<std::size_t> next = pass_over_element(events, at, "html");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (e.self_closing) {
      ++at;
    } else {
      // Any other element, a block inside a phrase too, is its content;
      // bold and italic as strong and emphasis.
      Result<InlinesRead> content = import_html_inlines(events, at + 1, name, false, notes);
      if (!content) return content;
      at = content->next;
      if (name == "b" || name == "i") {
        append_inlines(out.inlines, inline_sim_list(name == "i" ? "/" : "!", std::move(content->inlines), {}));
      } else if (name == "sup" || name == "sub") {
        append_inlines(out.inlines, inline_sim_list(",", std::move(content->inlines), {std::string(name)}));
      } else {
        // A block's text stays apart from the text beside it.
        const bool block = !html_inline_element(name);
        if (block) out.inlines.push_back(text_inline(" "));
        append_inlines(out.inlines, std::move(content->inlines));
        if (block) out.inlines.push_back(text_inline(" "));
      }
    }
  }
  return html_fail("unclosed `<" + std::string(closing) + ">`");
}

namespace {

// Whether an element's content, from `start` to its end tag, holds a block
// of its own (a nested list, a paragraph) among its children.
bool html_holds_block(const XmlEventList& events, std::size_t start) {
  std::size_t depth = 0;
  for (std::size_t at = start; at < events.size(); ++at) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (depth == 0) return false;
      --depth;
    } else if (e.is_open()) {
      if (depth == 0 && !html_inline_element(e.name) && !html_passed_over(e.name) && e.name != "svg") return true;
      if (!e.self_closing) ++depth;
    }
  }
  return false;
}

}  // namespace

Result<BlocksRead> import_html_list_item(const XmlEventList& events, std::size_t start) {
  const std::size_t end = events.size();
  const bool inline_content =
      start < end && ((events[start].is_open() && html_inline_element(events[start].name) && !events[start].opens("img")) ||
                      (events[start].is_text() && !blank(events[start].text)));
  // Words and then a nested list: the list stays a list of its own.
  if (!inline_content || html_holds_block(events, start)) return html_blocks(events, end, start, "li");
  Result<InlinesRead> read = import_html_inlines(events, start, "li", false);
  if (!read) return std::unexpected(std::move(read.error()));
  BlocksRead out{{}, read->next};
  out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
  return out;
}

namespace {

// A list; in the notes part of the page (`notes`) each item with an id is
// the body of the note it names, as is an item whose role says so anywhere.
Result<BlockRead> html_list(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                            bool notes = false) {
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
    if (e.is_close()) break;
    if (!e.opens("li")) {
      // Anything else in a list (a heading, a script, stray text) is read as
      // blocks among the items; what holds text joins them as an item.
      Result<std::size_t> stop = e.is_text() ? Result<std::size_t>(at + 1) : pass_over_element(events, at, "html");
      if (!stop) return std::unexpected(std::move(stop.error()));
      const XmlEventList part = events.slice(at, *stop, list);
      Result<BlocksRead> read = html_blocks(part, part.size(), 0, list);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!read->blocks.empty()) items.push_back(markup_block_sim(ordered ? "." : "-", std::move(read->blocks), 1));
      at = *stop;
      continue;
    }
    if (e.self_closing) {
      ++at;
      continue;
    }
    // An item's value sets its number; the items after it count on from it.
    const std::uint64_t position = first + index++;
    Result<BlocksRead> item = import_html_list_item(events, at + 1);
    if (!item) return std::unexpected(std::move(item.error()));
    BlockList content = std::move(item->blocks);
    at = item->next;
    const std::optional<std::string_view> id = attr_value(e.attrs, "id");
    if (id && !trim_white_space(*id).empty() && (notes || html_note_item(e))) {
      items.push_back(markup_block_sim("^", std::move(content), 1, std::string(trim_white_space(*id))));
      continue;
    }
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
  std::string text;
  // The texts of everything inside, highlighting markup and all.
  std::size_t depth = 0;
  for (; at < end; ++at) {
    const XmlEvent e = events[at];
    if (e.is_text()) {
      text += unescape_xml_entities(e.text);
    } else if (e.is_open()) {
      if (e.opens("br")) text += '\n';
      if (!e.self_closing) ++depth;
    } else if (depth > 0) {
      --depth;
    } else {
      break;
    }
  }
  if (at >= end || !events[at].closes("pre")) return html_fail("unclosed `<pre>`");
  if (!text.empty() && text.back() != '\n') text += '\n';
  return BlockRead{GemsuBlock{GemsuBlock::Verbatim{std::move(text), {}}}, {}, at + 1};
}

}  // namespace

namespace {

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
    BlockList notes;
    Result<InlinesRead> read = import_html_inlines(events, at + 1, open.name, false, &notes);
    if (!read) return std::unexpected(std::move(read.error()));
    trim_inline_run(read->inlines);
    if (!read->inlines.empty()) content.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
    append_blocks(content.blocks, std::move(notes));
    content.next = read->next;
  }
  return BlockRead{table_cell(std::move(content.blocks), cell_span_markers(open.attrs)), {}, content.next};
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
  // A row of the table head is a header row whatever its cells are (LibreOffice
  // writes its header cells as td).
  bool in_head = false;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.opens("thead") || e.closes("thead")) {
      in_head = e.is_open() && !e.self_closing;
      ++at;
    } else if (e.opens("tr")) {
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
        const bool header = (in_head || row->all_header) && !row->cells.empty();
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
    // Breaks at the strophe's end make no lines.
    while (!strophe.empty() && html_blank(strophe.back())) strophe.pop_back();
    if (strophe.empty()) continue;
    verse.strophes.push_back(std::move(strophe));
  }
  return html_fail("unterminated verse division");
}

namespace {

// The blocks read into a list: the whole tree, and every level below the
// top. It refuses nothing (`failed` stays empty).
struct CollectedHtmlBlocks {
  BlockList blocks;
  std::optional<GemsuError> failed;
  void push(GemsuBlock block) { blocks.push_back(std::move(block)); }
  void append(BlockList more) { append_blocks(blocks, std::move(more)); }
};

// The top-level blocks handed to a sink as each is made; its first refusal
// ends the reading at the next block.
struct HandedHtmlBlocks {
  const BlockSink& sink;
  std::optional<GemsuError> failed;
  void push(GemsuBlock block) {
    if (failed) return;
    if (Result<void> done = sink(std::move(block)); !done) failed = std::move(done.error());
  }
  void append(BlockList more) {
    for (GemsuBlock& block : more) push(std::move(block));
  }
};

// A list whose items all became notes gives the notes alone.
template <class Out>
void push_list_or_notes(Out& out, GemsuBlock list) {
  auto& sim = std::get<GemsuBlock::Simmere>(list.node);
  const bool notes = !sim.grammata.empty() && std::all_of(sim.grammata.begin(), sim.grammata.end(), [](const GemsuBlock& b) {
    const auto* item = std::get_if<GemsuBlock::Simmere>(&b.node);
    return item != nullptr && item->symbol == "^";
  });
  if (notes) {
    out.append(std::move(sim.grammata));
  } else {
    out.push(std::move(list));
  }
}

// The page's notes part (pandoc's `section` of endnotes): its lists' items
// are note bodies; anything else in it is read as blocks.
Result<BlocksRead> html_notes(const XmlEventList& events, std::size_t end, std::size_t start, std::string_view closing) {
  Result<ImportDepthGuard> guard = html_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  CollectedHtmlBlocks out;
  for (std::size_t at = start; at < end;) {
    const XmlEvent e = events[at];
    if (e.closes(closing)) return BlocksRead{std::move(out.blocks), at + 1};
    if (e.is_open() && !e.self_closing && (e.name == "ol" || e.name == "ul")) {
      Result<BlockRead> list = html_list(events, end, e, at + 1, true);
      if (!list) return std::unexpected(std::move(list.error()));
      push_list_or_notes(out, std::move(list->block));
      at = list->next;
      continue;
    }
    Result<std::size_t> stop = e.is_open() && !e.self_closing ? pass_over_element(events, at, "html")
                                                              : Result<std::size_t>(at + 1);
    if (!stop) return std::unexpected(std::move(stop.error()));
    const XmlEventList part = events.slice(at, *stop, closing);
    Result<BlocksRead> read = html_blocks(part, part.size(), 0, closing);
    if (!read) return read;
    out.append(std::move(read->blocks));
    at = *stop;
  }
  return html_fail("unclosed `<" + std::string(closing) + ">`");
}

template <class Out>
Result<std::size_t> html_blocks_into(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::optional<std::string_view> closing, Out& out);

// pandoc's title block (`header id="title-block-header"`): its title, authors
// and date show the head's again and are passed over; a subtitle is the
// subtitle sim; anything else (an abstract and its title, affiliations) is
// read as blocks, so no word of it is lost and its notes are called from it.
template <class Out>
Result<std::size_t> html_title_block(const XmlEventList& events, std::size_t end, std::size_t start, Out& out) {
  for (std::size_t at = start; at < end;) {
    const XmlEvent e = events[at];
    if (e.closes("header")) return at + 1;
    if (e.is_open() && !e.self_closing &&
        html_attribute_has(e.attrs, "class", {"title", "author", "date"})) {
      Result<std::size_t> next = pass_over_element(events, at, "html");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
      continue;
    }
    if (e.is_open() && !e.self_closing && html_attribute_has(e.attrs, "class", {"subtitle"})) {
      BlockList notes;
      Result<InlinesRead> read = import_html_inlines(events, at + 1, e.name, false, &notes);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!html_blank(read->inlines))
        out.push(paragraph_with_inline_sim("=_", std::move(read->inlines), std::nullopt));
      out.append(std::move(notes));
      at = read->next;
      continue;
    }
    Result<std::size_t> stop = e.is_open() && !e.self_closing ? pass_over_element(events, at, "html")
                                                              : Result<std::size_t>(at + 1);
    if (!stop) return std::unexpected(std::move(stop.error()));
    const XmlEventList part = events.slice(at, *stop, "header");
    Result<std::size_t> read = html_blocks_into(part, part.size(), 0, "header", out);
    if (!read) return read;
    at = *stop;
  }
  return html_fail("unclosed `<header>`");
}

template <class Out>
Result<std::size_t> html_blocks_into(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::optional<std::string_view> closing, Out& out) {
  Result<ImportDepthGuard> guard = html_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  std::size_t at = start;
  while (at < end) {
    if (out.failed) return std::unexpected(*out.failed);
    const XmlEvent e = events[at];
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (closing && e.name == *closing) return at + 1;
      return html_fail("unexpected `</" + std::string(e.name) + ">`");
    }
    const std::string_view name = e.is_text() ? std::string_view() : e.name;
    if (e.is_text() || (html_inline_element(name) && name != "img")) {
      // Text beside blocks, and inline elements at block level: one paragraph.
      auto loose = loose_inline_run(
          events, end, at,
          [](const XmlEvent& x) {
            return x.name == "img" || (!html_inline_element(x.name) && !html_passed_over(x.name) && x.name != "svg");
          },
          "html", "\x01run",
          [](const XmlEventList& run, std::string_view c) { return import_html_inlines(run, 0, c, false); });
      if (!loose) return std::unexpected(std::move(loose.error()));
      if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(loose->run.inlines)))
        out.push(std::move(*paragraph));
      at = loose->next;
    } else if (name == "svg") {
      Result<std::pair<std::string, std::size_t>> svg = html_svg_text(events, at);
      if (!svg) return std::unexpected(std::move(svg.error()));
      if (std::optional<GemsuBlock> paragraph = unmapped_paragraph({text_inline(std::move(svg->first))}))
        out.push(std::move(*paragraph));
      at = svg->second;
    } else if (name == "header" && !e.self_closing &&
               attr_value(e.attrs, "id") == std::optional<std::string_view>("title-block-header")) {
      Result<std::size_t> next = html_title_block(events, end, at + 1, out);
      if (!next) return next;
      at = *next;
    } else if (html_passed_over(name)) {
      Result<std::size_t> next = pass_over_element(events, at, "html");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (e.self_closing && name != "img") {
      // An empty element (a rule, a self-closed paragraph) shows nothing.
      ++at;
    } else if (const std::optional<std::size_t> level = html_heading_level(name)) {
      Result<InlinesRead> read = import_html_inlines(events, at + 1, name, false);
      if (!read) return std::unexpected(std::move(read.error()));
      out.push(paragraph_with_inline_sim(std::string(*level, '#'), std::move(read->inlines), std::nullopt));
      at = read->next;
    } else if (name == "p") {
      BlockList notes;
      Result<InlinesRead> read = import_html_inlines(events, at + 1, "p", false, &notes);
      if (!read) return std::unexpected(std::move(read.error()));
      // An empty paragraph (a stray `</p>` makes one) shows nothing.
      if (!html_blank(read->inlines))
        out.push(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
      out.append(std::move(notes));
      at = read->next;
    } else if (name == "ul" || name == "ol") {
      Result<BlockRead> list = html_list(events, end, e, at + 1);
      if (!list) return std::unexpected(std::move(list.error()));
      push_list_or_notes(out, std::move(list->block));
      at = list->next;
    } else if (html_notes_part(e)) {
      Result<BlocksRead> notes = html_notes(events, end, at + 1, name);
      if (!notes) return std::unexpected(std::move(notes.error()));
      out.append(std::move(notes->blocks));
      at = notes->next;
    } else if (html_note_item(e) && !trim_white_space(attr_value(e.attrs, "id").value_or("")).empty()) {
      // A note's body standing alone (an EPUB footnote aside), named for its calls.
      Result<BlocksRead> body = html_blocks(events, end, at + 1, name);
      if (!body) return std::unexpected(std::move(body.error()));
      out.push(
          markup_block_sim("^", std::move(body->blocks), 1, std::string(trim_white_space(*attr_value(e.attrs, "id")))));
      at = body->next;
    } else if (name == "div") {
      std::vector<std::string> classes = html_classes(e.attrs);
      if (!classes.empty() && classes.front() == "verse") {
        classes.erase(classes.begin());
        const std::optional<std::string_view> number = attr_value(e.attrs, "data-taxis");
        const std::optional<std::uint64_t> taxis = number ? html_number(*number) : std::nullopt;
        Result<BlockRead> verse =
            import_html_verse(events, at + 1, taxis ? Taxis::numbered(*taxis) : Taxis::none(), classes);
        if (verse) {
          out.push(std::move(verse->block));
          at = verse->next;
          continue;
        }
        // A verse division of another shape is a division of its blocks.
        classes.insert(classes.begin(), "verse");
      }
      Result<BlocksRead> content = html_blocks(events, end, at + 1, "div");
      if (!content) return std::unexpected(std::move(content.error()));
      if (html_office_note(e)) {
        out.push(
            markup_block_sim("^", std::move(content->blocks), 1, std::string(*attr_value(e.attrs, "id"))));
        at = content->next;
        continue;
      }
      std::optional<std::string> onym;
      if (auto id = attr_value(e.attrs, "id"); id && !id->empty()) onym = std::string(*id);
      GemsuBlock division = markup_block_sim("_", std::move(content->blocks), 1, std::move(onym));
      std::get<GemsuBlock::Simmere>(division.node).episim.genoses = std::move(classes);
      out.push(std::move(division));
      at = content->next;
    } else if (name == "pre") {
      Result<BlockRead> pre = html_pre(events, end, at + 1);
      if (!pre) return std::unexpected(std::move(pre.error()));
      out.push(std::move(pre->block));
      at = pre->next;
    } else if (name == "img") {
      // The source stays text: nothing is fetched. An image without one shows nothing.
      if (const std::optional<std::string_view> src = attr_value(e.attrs, "src"); src && !src->empty())
        out.push(GemsuBlock{GemsuBlock::Enmedia{std::string(*src)}});
      Result<std::size_t> next = pass_over_element(events, at, "html");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "table") {
      std::optional<std::string> id;
      if (auto value = attr_value(e.attrs, "id")) id = std::string(*value);
      Result<BlockRead> table = import_html_table(events, at + 1, std::move(id));
      if (!table) return std::unexpected(std::move(table.error()));
      out.push(std::move(table->block));
      at = table->next;
    } else if (name == "blockquote") {
      Result<BlocksRead> content = html_blocks(events, end, at + 1, "blockquote");
      if (!content) return std::unexpected(std::move(content.error()));
      GemsuBlock quote = markup_block_sim(">", std::move(content->blocks), 1);
      std::get<GemsuBlock::Simmere>(quote.node).matches_brackets = false;
      out.push(std::move(quote));
      at = content->next;
    } else {
      // Any other element (article, section, header, nav, aside, a list of
      // definitions) gives the blocks of its content; one of text only, a
      // paragraph of it. An aside, nav or figure with a heading is a
      // division named after it, so the heading's section ends with it; any
      // other's blocks go out as they are made, so a page's one wrapper (a
      // `main`, an `article`) is never held whole.
      if (!one_of(name, {"aside", "nav", "figure"})) {
        Result<std::size_t> next = html_blocks_into(events, end, at + 1, name, out);
        if (!next) return next;
        at = *next;
        continue;
      }
      Result<BlocksRead> content = html_blocks(events, end, at + 1, name);
      if (!content) return std::unexpected(std::move(content.error()));
      if (std::any_of(content->blocks.begin(), content->blocks.end(), html_is_heading)) {
        GemsuBlock division = markup_block_sim("_", std::move(content->blocks), 1);
        std::get<GemsuBlock::Simmere>(division.node).episim.genoses = {std::string(name)};
        out.push(std::move(division));
      } else {
        out.append(std::move(content->blocks));
      }
      at = content->next;
    }
  }
  if (out.failed) return std::unexpected(*out.failed);
  if (closing) return html_fail("unclosed `<" + std::string(*closing) + ">`");
  return at;
}

}  // namespace

Result<BlocksRead> html_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                               std::optional<std::string_view> closing) {
  CollectedHtmlBlocks out;
  Result<std::size_t> next = html_blocks_into(events, end, start, closing, out);
  if (!next) return std::unexpected(std::move(next.error()));
  return BlocksRead{std::move(out.blocks), *next};
}

namespace {

// The head's title and its meta author and date: the page's metadata, each a
// first paragraph of its sim, as the other importers write a title.
struct HtmlHead {
  std::optional<std::string> title;
  std::vector<std::string> authors;
  std::optional<std::string> date;
  bool in_title = false;

  void see(const XmlEvent& e) {
    if (e.opens("title") || e.closes("title")) {
      in_title = e.is_open() && !e.self_closing && !title;
      if (in_title) title.emplace();
    } else if (in_title && e.is_text()) {
      *title += unescape_xml_entities(e.text);
    } else if (e.opens("meta")) {
      const std::string_view name = attr_value(e.attrs, "name").value_or("");
      const std::string value = collapse_whitespace(trim_white_space(attr_value(e.attrs, "content").value_or("")));
      if (value.empty()) return;
      if (ascii_fold_equal(name, "author") || ascii_fold_equal(name, "dc.creator")) {
        // Office exports name several authors in one field, parted by ";".
        for (std::string_view rest = value;;) {
          const std::size_t cut = rest.find(';');
          const std::string_view one = trim_white_space(rest.substr(0, cut));
          if (!one.empty()) authors.emplace_back(one);
          if (cut == std::string_view::npos) break;
          rest.remove_prefix(cut + 1);
        }
      } else if (!date && (ascii_fold_equal(name, "date") || ascii_fold_equal(name, "dcterms.date") ||
                           ascii_fold_equal(name, "dc.date"))) {
        date = value;
      }
    }
  }

  BlockList blocks() && {
    BlockList out;
    const auto push = [&out](std::string_view symbol, std::string text) {
      out.push_back(paragraph_with_inline_sim(symbol, {text_inline(std::move(text))}, std::nullopt));
    };
    if (title) {
      std::string text = collapse_whitespace(trim_white_space(*title));
      if (!text.empty()) push("=", std::move(text));
    }
    for (std::string& author : authors) push("=:", std::move(author));
    if (date) push("=-", std::move(*date));
    return out;
  }
};

}  // namespace

namespace {

// A page's events without its scaffolding, and its head read.
struct HtmlPage {
  XmlEventList events;
  HtmlHead head;
};

Result<HtmlPage> html_page(std::string_view text) {
  Result<XmlEventList> events = parse_html_events(text);
  if (!events) return std::unexpected(std::move(events.error()));
  HtmlPage page{std::move(*events), {}};
  bool in_head = false;
  page.events.retain_events([&in_head, &head = page.head](const XmlEvent& e) {
    if (e.is_open() || e.is_close()) {
      if (e.name == "head") {
        in_head = e.is_open() && !e.self_closing;
        return false;
      }
      if (e.name == "html" || e.name == "body") return false;
    }
    if (in_head) head.see(e);
    return !in_head;
  });
  return page;
}

// The names the page's note bodies may take, as `html_blocks` names them:
// an item's of the notes part, a note item's, an office note's.
HtmlImportPlan html_plan(const XmlEventList& events) {
  HtmlImportPlan plan;
  plan.events = events.size();
  std::vector<bool> open_notes;  // per open element, whether it is a notes part
  std::size_t in_notes = 0;
  for (std::size_t at = 0; at < events.size(); ++at) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (!open_notes.empty()) {
        in_notes -= open_notes.back() ? 1 : 0;
        open_notes.pop_back();
      }
      continue;
    }
    if (!e.is_open()) continue;
    const std::string_view id = trim_white_space(attr_value(e.attrs, "id").value_or(""));
    if (html_note_item(e)) {
      if (id.empty() && !e.self_closing) plan.named_notes = false;
      if (!id.empty()) plan.note_bodies.emplace(id);
    } else if (!id.empty() && e.name == "li" && in_notes > 0) {
      plan.note_bodies.emplace(id);
    } else if (e.name == "div" && html_office_note(e)) {
      plan.note_bodies.emplace(*attr_value(e.attrs, "id"));
    }
    if (e.self_closing) continue;
    const bool notes = html_notes_part(e);
    open_notes.push_back(notes);
    in_notes += notes ? 1 : 0;
  }
  return plan;
}

}  // namespace

Result<GemsuDocument> import_html(std::string_view text) {
  const ImportRun run;
  Result<HtmlPage> page = html_page(text);
  if (!page) return std::unexpected(std::move(page.error()));
  Result<BlocksRead> blocks = html_blocks(page->events, page->events.size(), 0, std::nullopt);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  BlockList out = std::move(page->head).blocks();
  append_blocks(out, std::move(blocks->blocks));
  return GemsuDocument{"gv-html", std::move(out), std::nullopt};
}

Result<void> import_html_each(std::string text, const std::function<void(HtmlImportPlan&)>& plan,
                              const BlockSink& sink) {
  const ImportRun run;
  Result<HtmlPage> page = html_page(text);
  std::string().swap(text);
  if (!page) return std::unexpected(std::move(page.error()));
  HtmlImportPlan told = html_plan(page->events);
  plan(told);
  HandedHtmlBlocks out{sink, std::nullopt};
  out.append(std::move(page->head).blocks());
  Result<std::size_t> read = html_blocks_into(page->events, page->events.size(), 0, std::nullopt, out);
  if (!read) return std::unexpected(std::move(read.error()));
  if (out.failed) return std::unexpected(std::move(*out.failed));
  return {};
}

}  // namespace nilvo::gemsu
