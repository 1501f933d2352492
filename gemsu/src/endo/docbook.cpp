// DocBook documents into gv-docbook: the block walk (sections, lists, CALS
// and HTML-model tables, figures, listings), the inline converter, and the
// title placeholders that carry headings to their sections; any other
// element gives its blocks or its text, index terms pass over.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <array>
#include <unordered_map>

namespace nilvo::gemsu {

namespace {

GemsuError docbook_error(std::string_view detail) {
  return import_error("docbook", ImportErrorKind::Other, detail);
}

Result<ImportDepthGuard> docbook_enter() { return enter_import_depth("docbook", ImportErrorKind::Other); }

GemsuBlock docbook_sim(std::string_view symbol, BlockList children, std::uint8_t form_code,
                       std::optional<std::string> onym = std::nullopt) {
  return markup_block_sim(symbol, std::move(children), form_code, std::move(onym));
}

std::optional<std::string> docbook_xml_id(std::span<const XmlAttribute> attrs) {
  if (auto id = attr_value(attrs, "xml:id")) return std::string(*id);
  return std::nullopt;
}

GemsuBlock docbook_placeholder(InlineList inlines) {
  GemsuInline::Simmere sim{std::string(docbook_title_placeholder), std::move(inlines), true, Episim{}, 1};
  return GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{std::move(sim)}}}};
}

// The content of a title (or a paragraph) read inline, then what it lifted.
Result<std::size_t> docbook_title_into(const XmlEventList& events, std::size_t end, const XmlEvent& open,
                                       std::size_t at, std::uint64_t& footnotes, BlockList& blocks) {
  if (open.self_closing) {
    blocks.push_back(docbook_placeholder({}));
    return at + 1;
  }
  Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, "title", footnotes);
  if (!run) return std::unexpected(std::move(run.error()));
  blocks.push_back(docbook_placeholder(std::move(run->inlines)));
  append_blocks(blocks, std::move(run->lifted));
  return run->next;
}

// An author's name: its personname's, or its own name parts', or its
// orgname's words, one space between parts; affiliation, address and the
// rest are not the name.
Result<std::pair<std::string, std::size_t>> docbook_author_name(const XmlEventList& events, std::size_t at) {
  std::vector<std::string> parts;
  std::size_t depth = 0;  // inside a part of the name
  for (std::size_t i = at; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (depth == 0 && e.is_close() && e.name == events[at - 1].name) {
      return std::pair{join_texts(white_space_words(join_texts(parts, " ")), " "), i + 1};
    }
    if (e.is_open() && !e.self_closing) {
      if (depth > 0 || one_of(e.name, {"personname", "honorific", "firstname", "givenname", "othername", "surname",
                                       "lineage", "orgname"})) {
        ++depth;
      } else {
        Result<std::size_t> next = find_matching_end(events, i + 1, e.name);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next - 1;
      }
    } else if (e.is_close() && depth > 0) {
      --depth;
    } else if (e.is_text() && depth > 0) {
      parts.push_back(unescape_xml_entities(e.text));
    }
  }
  return std::unexpected(unterminated_error("docbook", events[at - 1].name));
}

// Where the info element of the root being read opens: its authors are the
// document's (a section's are not).
thread_local std::size_t docbook_root_info = SIZE_MAX;

// The title of an info element, the authors of the root's, and its abstract,
// text of the document read after the title; every other element in it
// (revisions, copyright, legal notices) skipped whole.
Result<std::size_t> docbook_info(const XmlEventList& events, std::size_t end, std::size_t at,
                                 std::string_view element, std::uint64_t& footnotes, BlockList& blocks) {
  const std::size_t start = at;
  BlockList abstracts;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.closes(element)) {
      append_blocks(blocks, std::move(abstracts));
      return at + 1;
    }
    if (e.opens("abstract") && !e.self_closing) {
      Result<BlocksRead> read = docbook_blocks(events, end, at + 1, "abstract", footnotes);
      if (!read) return std::unexpected(std::move(read.error()));
      append_blocks(abstracts, std::move(read->blocks));
      at = read->next;
      continue;
    }
    if (e.opens("author") && !e.self_closing && start == docbook_root_info + 1) {
      Result<std::pair<std::string, std::size_t>> name = docbook_author_name(events, at + 1);
      if (!name) return std::unexpected(std::move(name.error()));
      if (!name->first.empty()) {
        InlineList text;
        text.push_back(text_inline(std::move(name->first)));
        blocks.push_back(paragraph_with_inline_sim("=:", std::move(text), std::nullopt));
      }
      at = name->second;
    } else if (e.opens("authorgroup") && !e.self_closing && start == docbook_root_info + 1) {
      ++at;  // its authors are read one by one
    } else if (e.opens("date") && !e.self_closing && start == docbook_root_info + 1) {
      Result<ElementText> date = element_text(events, at + 1, "date");
      if (!date) return std::unexpected(std::move(date.error()));
      if (std::string_view written = trim_white_space(date->text); !written.empty())
        blocks.push_back(paragraph_with_inline_sim("=-", {text_inline(std::string(written))}, std::nullopt));
      at = date->next;
    } else if (e.opens("title") && !e.self_closing) {
      Result<std::size_t> next = docbook_title_into(events, end, e, at, footnotes, blocks);
      if (!next) return next;
      at = *next;
    } else if (e.opens("subtitle") && !e.self_closing && start == docbook_root_info + 1) {
      Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, "subtitle", footnotes);
      if (!run) return std::unexpected(std::move(run.error()));
      if (!run->inlines.empty()) blocks.push_back(paragraph_with_inline_sim("=_", std::move(run->inlines), std::nullopt));
      append_blocks(blocks, std::move(run->lifted));
      at = run->next;
    } else if (e.is_open() && !e.self_closing) {
      Result<std::size_t> next = find_matching_end(events, at + 1, e.name);
      if (!next) return next;
      at = *next;
    } else {
      ++at;
    }
  }
  return std::unexpected(unterminated_error("docbook", element));
}

// The first imagedata fileref up to the mediaobject's end, nesting ignored;
// its text objects' and caption's blocks come as the lifted ones, in order. A
// text object is the image's alternate text, which the model has no place
// for: its words stay as paragraphs where they stand, not lost.
Result<BlockRead> docbook_mediaobject(const XmlEventList& events, std::size_t end, const XmlEvent& open,
                                      std::size_t at, std::uint64_t& footnotes) {
  if (open.self_closing) return BlockRead{GemsuBlock{GemsuBlock::Paragraph{}}, {}, at + 1};
  std::optional<std::string> fileref;
  BlockList caption;
  for (std::size_t i = at + 1; i < end; ++i) {
    const XmlEvent e = events[i];
    if (e.closes(open.name)) {
      // A media object with no image (audio, a text object) shows nothing here.
      if (!fileref) return BlockRead{GemsuBlock{GemsuBlock::Paragraph{}}, std::move(caption), i + 1};
      // The reference stays text: nothing is opened here.
      return BlockRead{GemsuBlock{GemsuBlock::Enmedia{std::move(*fileref)}}, std::move(caption), i + 1};
    }
    if (!fileref && e.opens("imagedata"))
      if (auto ref = attr_value(e.attrs, "fileref")) fileref = std::string(*ref);
    if ((e.opens("caption") || e.opens("textobject")) && !e.self_closing) {
      Result<BlocksRead> read = docbook_blocks(events, end, i + 1, e.name, footnotes);
      if (!read) return std::unexpected(std::move(read.error()));
      append_blocks(caption, std::move(read->blocks));
      i = read->next - 1;
    }
  }
  return std::unexpected(unterminated_error("docbook", open.name));
}

// The recursive content of a container element; a self-closing one is empty.
Result<BlocksRead> docbook_content(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                                   std::uint64_t& footnotes) {
  if (open.self_closing) return BlocksRead{{}, at + 1};
  return docbook_blocks(events, end, at + 1, open.name, footnotes);
}

// The inline elements of DocBook: at block level they begin a run of text
// that is one paragraph with the text around them.
bool docbook_inline_element(std::string_view name) {
  return one_of(name, {"emphasis", "quote", "code", "literal", "link", "ulink", "anchor", "footnote", "footnoteref",
                       "filename", "phrase", "citetitle", "xref", "indexterm", "acronym", "abbrev", "tag", "sgmltag",
                       "command", "option", "replaceable", "userinput", "computeroutput", "systemitem", "application",
                       "productname", "trademark", "superscript", "subscript", "firstterm", "glossterm",
                       "foreignphrase", "wordasword", "keycap", "keycombo", "guimenu", "guimenuitem", "guibutton",
                       "guilabel", "menuchoice", "varname", "function", "parameter", "classname", "methodname",
                       "type", "constant", "envar", "markup", "uri", "email", "personname", "firstname", "surname",
                       "inlinemediaobject", "remark", "citation", "biblioref", "olink", "prompt", "property",
                       "package", "errorcode", "errorname", "exceptionname", "returnvalue", "symbol", "token",
                       "interfacename", "orgname", "jobtitle", "date", "lineannotation", "coref", "alt",
                       "termdef", "inlineequation", "mathphrase", "citerefentry", "refentrytitle",
                       "manvolnum", "author", "editor", "holder", "year", "productnumber", "hardware", "database",
                       "accel", "mousebutton", "shortcut", "ooclass", "oointerface", "ooexception",
                       "initializer", "modifier", "varargs", "void", "funcparams"});
}

// Elements that carry no text for a reader: index entries and what a
// formatter generates.
bool docbook_passed_over(std::string_view name) {
  return one_of(name, {"indexterm", "toc", "lot", "index", "setindex", "titleabbrev", "colspec", "spanspec", "co",
                       "areaspec", "imageobject", "audioobject", "videoobject", "printhistory", "revhistory"});
}

// The sectioning elements: a section of their title, or their blocks.
bool docbook_sectioning(std::string_view name) {
  return one_of(name, {"section", "sect1", "sect2", "sect3", "sect4", "sect5", "simplesect", "chapter", "part",
                       "preface", "appendix", "glossary", "bibliography", "set", "book", "article", "colophon",
                       "dedication", "acknowledgements", "refentry", "refsect1", "refsect2", "refsect3",
                       "refsection", "reference", "glossdiv", "bibliodiv", "bibliolist", "partintro", "topic",
                       "refsynopsisdiv"});
}

// An `*info` element (articleinfo, bookinfo, …), which holds a title; a
// synopsis's info (funcsynopsisinfo) is a listing of the synopsis, no info.
bool docbook_info_element(std::string_view name) {
  return name == "info" || (name.size() > 4 && name.ends_with("info") && !name.ends_with("synopsisinfo"));
}

// The titles of the identified elements of the document being read, for
// the cross references that point at them (one import per thread at a time).
thread_local const std::unordered_map<std::string, std::string>* docbook_titles = nullptr;

// Every element with an xml:id (or id) whose first child is a title (or
// whose info holds one): the title's text.
std::unordered_map<std::string, std::string> docbook_title_map(const XmlEventList& events) {
  std::unordered_map<std::string, std::string> titles;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (!e.is_open() || e.self_closing) continue;
    std::optional<std::string_view> id = attr_value(e.attrs, "xml:id");
    if (!id) id = attr_value(e.attrs, "id");
    if (!id || titles.contains(std::string(*id))) continue;
    std::size_t k = i + 1;
    for (int hops = 0; hops < 2 && k < events.size(); ++hops) {
      while (k < events.size() && events[k].is_text() && blank(events[k].text)) ++k;
      if (k < events.size() && docbook_info_element(events[k].name) && events[k].is_open()) ++k;
    }
    if (k < events.size() && events[k].opens("title") && !events[k].self_closing)
      if (Result<ElementText> title = element_text(events, k + 1, "title"))
        titles.emplace(std::string(*id), std::string(trim_white_space(title->text)));
  }
  return titles;
}

// Whether the element at `at` holds a block among its children (a para with
// a list or a listing inside).
Result<bool> docbook_holds_blocks(const XmlEventList& events, std::size_t end, std::size_t at) {
  if (events[at].self_closing) return false;
  for (std::size_t i = at + 1; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_close()) return false;
    if (e.is_open() && !docbook_inline_element(e.name) && !docbook_passed_over(e.name)) return true;
    if (e.is_text()) {
      ++i;
      continue;
    }
    Result<std::size_t> next = pass_over_element(events, i, "docbook");
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  return false;
}

// Whether the element at `at` holds a footnote (or a call of one) anywhere inside.
Result<bool> docbook_holds_note(const XmlEventList& events, std::size_t end, std::size_t at) {
  Result<std::size_t> stop = pass_over_element(events, at, "docbook");
  if (!stop) return std::unexpected(std::move(stop.error()));
  for (std::size_t i = at + 1; i < *stop && i < end; ++i)
    if (events[i].opens("footnote") || events[i].opens("footnoteref")) return true;
  return false;
}

// A table's column names by their number, from its `colspec`s, and its
// `spanspec`s: a span's name to its first and last column's.
struct CalsColumns {
  std::vector<std::string> names;
  std::vector<std::array<std::string, 3>> spans;

  void clear() {
    names.clear();
    spans.clear();
  }

  const std::array<std::string, 3>* span(std::string_view name) const {
    for (const auto& s : spans)
      if (s[0] == name) return &s;
    return nullptr;
  }

  std::optional<std::size_t> number(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i + 1;
    return std::nullopt;
  }
};

std::optional<std::uint64_t> docbook_number(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The span markers of a CALS entry: "+>" from namest to nameend (or those of
// its spanname's spanspec), "+_" from morerows (rows below it, so one more);
// an HTML-model cell's colspan and rowspan as they are.
InlineList docbook_span_markers(const XmlEvent& cell, const CalsColumns& columns) {
  InlineList markers;
  std::optional<std::uint64_t> across;
  std::optional<std::uint64_t> down;
  std::optional<std::string_view> first = attr_value(cell.attrs, "namest");
  std::optional<std::string_view> last = attr_value(cell.attrs, "nameend");
  if (const auto name = attr_value(cell.attrs, "spanname"); name && !(first && last))
    if (const auto* span = columns.span(*name)) {
      first = (*span)[1];
      last = (*span)[2];
    }
  if (first && last) {
    const std::optional<std::size_t> a = columns.number(*first);
    const std::optional<std::size_t> b = columns.number(*last);
    if (a && b && *b > *a) across = *b - *a + 1;
  }
  if (const auto more = attr_value(cell.attrs, "morerows"))
    if (const auto n = docbook_number(*more); n && *n > 0) down = *n + 1;
  // The HTML table model's cells say it with colspan and rowspan.
  if (InlineList html = cell_span_markers(cell.attrs); !html.empty()) return html;
  if (across && *across >= 2) markers.push_back(make_monosim("+>", std::to_string(*across)));
  if (down && *down >= 2) markers.push_back(make_monosim("+_", std::to_string(*down)));
  return markers;
}

}  // namespace

namespace {

// A `table` or `informaltable` (CALS `tgroup`/`row`/`entry`, or the HTML
// model's `tr`/`td`) from after its start tag: a "+" table, its title the
// lemma, rows of `thead` "+=" and the others "+-"; an `entrytbl` a cell
// holding such a table.
Result<BlockRead> docbook_table(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                                std::uint64_t& footnotes) {
  InlineList caption;
  BlockList rows;
  BlockList lifted;
  CalsColumns columns;
  bool in_head = false;
  std::optional<BlockList> row;
  bool header_row = false;
  // A cell outside any row stands in a row of its own.
  const auto place_cell = [&](GemsuBlock cell) {
    if (row) {
      row->push_back(std::move(cell));
      return;
    }
    BlockList cells;
    cells.push_back(std::move(cell));
    rows.push_back(markup_block_sim(in_head ? "+=" : "+-", std::move(cells), 1));
  };
  if (open.self_closing) return BlockRead{markup_block_sim("+", {}, 1), {}, at + 1};
  for (++at; at < end;) {
    const XmlEvent e = events[at];
    if (e.is_text()) {
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (e.name == open.name) {
        GemsuBlock table = markup_block_sim("+", std::move(rows), 1, docbook_xml_id(open.attrs));
        std::get<GemsuBlock::Simmere>(table.node).lemma = std::move(caption);
        return BlockRead{std::move(table), std::move(lifted), at + 1};
      }
      if (e.name == "thead") in_head = false;
      if ((e.name == "row" || e.name == "tr") && row) {
        const bool header = in_head || header_row;
        rows.push_back(markup_block_sim(header ? "+=" : "+-", std::move(*row), 1));
        row.reset();
      }
      if (e.name == "tgroup") columns.clear();
      ++at;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "title" || name == "caption") {
      Result<TeiInlineRun> run =
          e.self_closing ? Result<TeiInlineRun>(TeiInlineRun{{}, {}, at + 1})
                         : docbook_inlines(events, end, at + 1, name, footnotes);
      if (!run) return std::unexpected(std::move(run.error()));
      caption = std::move(run->inlines);
      append_blocks(lifted, std::move(run->lifted));
      at = run->next;
    } else if (name == "colspec") {
      const std::optional<std::string_view> colname = attr_value(e.attrs, "colname");
      std::size_t number = columns.names.size() + 1;
      if (const auto n = attr_value(e.attrs, "colnum"))
        if (const auto value = docbook_number(*n); value && *value > 0 && *value <= 4096) number = *value;
      if (columns.names.size() < number) columns.names.resize(number);
      if (colname) columns.names[number - 1] = std::string(*colname);
      Result<std::size_t> next = pass_over_element(events, at, "docbook");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "spanspec") {
      const auto span = attr_value(e.attrs, "spanname");
      const auto first = attr_value(e.attrs, "namest");
      const auto last = attr_value(e.attrs, "nameend");
      if (span && first && last) columns.spans.push_back({std::string(*span), std::string(*first), std::string(*last)});
      Result<std::size_t> next = pass_over_element(events, at, "docbook");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "thead") {
      in_head = !e.self_closing;
      ++at;
    } else if (name == "row" || name == "tr") {
      row = BlockList{};
      header_row = false;
      ++at;
      if (e.self_closing) {
        rows.push_back(markup_block_sim("+-", std::move(*row), 1));
        row.reset();
      }
    } else if (name == "entrytbl") {
      // A cell holding a table of its own, with its own columns: its rows
      // are the cell's, not the table's, so the row it stands in stays whole.
      Result<ImportDepthGuard> guard = docbook_enter();
      if (!guard) return std::unexpected(std::move(guard.error()));
      Result<BlockRead> inner = docbook_table(events, end, e, at, footnotes);
      if (!inner) return std::unexpected(std::move(inner.error()));
      BlockList content;
      content.push_back(std::move(inner->block));
      GemsuBlock cell = table_cell(std::move(content), docbook_span_markers(e, columns));
      append_blocks(lifted, std::move(inner->lifted));
      place_cell(std::move(cell));
      at = inner->next;
    } else if (name == "entry" || name == "td" || name == "th") {
      BlocksRead content{{}, at + 1};
      if (!e.self_closing) {
        Result<BlocksRead> read = docbook_blocks(events, end, at + 1, name, footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        content = std::move(*read);
      }
      unwrap_title_placeholders(content.blocks);
      GemsuBlock cell = table_cell(std::move(content.blocks), docbook_span_markers(e, columns));
      if (name == "th") header_row = true;
      place_cell(std::move(cell));
      at = content.next;
    } else if (docbook_passed_over(name)) {
      Result<std::size_t> next = pass_over_element(events, at, "docbook");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else {
      // tgroup, tbody, tfoot and any other wrapper: its rows are read here.
      ++at;
    }
  }
  return std::unexpected(unterminated_error("docbook", open.name));
}

}  // namespace

Result<InlineRead> docbook_anchor(const XmlEventList& events, std::size_t end, std::size_t at) {
  const XmlEvent open = events[at];
  std::optional<std::string_view> id = attr_value(open.attrs, "xml:id");
  if (!id) id = attr_value(open.attrs, "id");
  if (!id) return std::unexpected(docbook_error("anchor without xml:id" + events.place(at)));
  std::size_t next = at + 1;
  if (!open.self_closing && next < end && events[next].closes("anchor")) ++next;
  return InlineRead{GemsuInline{GemsuInline::Anchor{std::string(*id)}}, next};
}

std::optional<InlineList> take_title_placeholder(BlockList& blocks) {
  if (blocks.empty()) return std::nullopt;
  auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&blocks.front().node);
  if (paragraph == nullptr || paragraph->inlines.empty()) return std::nullopt;
  auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
  if (sim == nullptr || sim->symbol != docbook_title_placeholder) return std::nullopt;
  InlineList title = std::move(sim->grammata);
  remove_block_at(blocks, 0);
  return title;
}

void unwrap_title_placeholders(BlockList& blocks) {
  for (GemsuBlock& block : blocks) {
    if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      unwrap_title_placeholders(sim->grammata);
    } else if (auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      if (paragraph->inlines.size() != 1) continue;
      if (auto* placeholder = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
          placeholder != nullptr && placeholder->symbol == docbook_title_placeholder) {
        InlineList inlines = std::move(placeholder->grammata);
        paragraph->inlines = std::move(inlines);
      }
    }
  }
}

Result<BlocksRead> docbook_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view closing, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = docbook_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  BlocksRead out;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (e.name == closing) {
        out.next = at + 1;
        return out;
      }
      return std::unexpected(docbook_error("unexpected " + e.written() + " in <" + std::string(closing) + ">" + events.place(at)));
    }
    const std::string_view name = e.is_text() ? std::string_view() : e.name;
    if (e.is_text() || (docbook_inline_element(name) && !docbook_passed_over(name) && name != "anchor" &&
                        name != "footnote")) {
      // Text beside blocks, and inline elements at block level: one paragraph.
      auto loose = loose_inline_run(
          events, end, at, [](const XmlEvent& x) { return !docbook_inline_element(x.name); }, "docbook", closing,
          [&](const XmlEventList& run, std::string_view c) { return docbook_inlines(run, run.size(), 0, c, footnotes); });
      if (!loose) return std::unexpected(std::move(loose.error()));
      if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(loose->run.inlines)))
        out.blocks.push_back(std::move(*paragraph));
      append_blocks(out.blocks, std::move(loose->run.lifted));
      at = loose->next;
    } else if (docbook_passed_over(name)) {
      Result<std::size_t> next = pass_over_element(events, at, "docbook");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (docbook_info_element(name)) {
      if (e.self_closing) {
        ++at;
        continue;
      }
      Result<std::size_t> next = docbook_info(events, end, at + 1, name, footnotes, out.blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "title") {
      Result<std::size_t> next = docbook_title_into(events, end, e, at, footnotes, out.blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "para" || name == "simpara") {
      if (e.self_closing) {
        out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{}});
        ++at;
        continue;
      }
      Result<bool> holds_blocks = docbook_holds_blocks(events, end, at);
      if (!holds_blocks) return std::unexpected(std::move(holds_blocks.error()));
      if (*holds_blocks) {
        // A para that holds lists or listings among its text: its blocks,
        // the text between them paragraphs.
        Result<BlocksRead> content = docbook_blocks(events, end, at + 1, name, footnotes);
        if (!content) return content;
        append_blocks(out.blocks, std::move(content->blocks));
        at = content->next;
        continue;
      }
      Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, name, footnotes);
      if (!run) return std::unexpected(std::move(run.error()));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(run->inlines)}});
      append_blocks(out.blocks, std::move(run->lifted));
      at = run->next;
    } else if (docbook_sectioning(name)) {
      // A book holds its text in chapters: each is read as a section; one
      // without a title gives its blocks.
      Result<BlocksRead> content = docbook_content(events, end, e, at, footnotes);
      if (!content) return content;
      std::optional<InlineList> title = take_title_placeholder(content->blocks);
      if (!title) {
        append_blocks(out.blocks, std::move(content->blocks));
      } else {
        GemsuBlock section = docbook_sim("#", std::move(content->blocks), 1, docbook_xml_id(e.attrs));
        std::get<GemsuBlock::Simmere>(section.node).lemma = std::move(*title);
        out.blocks.push_back(std::move(section));
      }
      at = content->next;
    } else if (one_of(name, {"note", "warning", "caution", "important", "tip", "danger", "blockquote",
                             "itemizedlist", "orderedlist", "footnote"})) {
      Result<BlocksRead> content = docbook_content(events, end, e, at, footnotes);
      if (!content) return content;
      std::string_view symbol = "^";
      std::uint8_t form = 1;
      std::optional<std::string> onym;
      if (one_of(name, {"note", "tip", "important"})) {
        symbol = "!";
      } else if (one_of(name, {"warning", "caution", "danger"})) {
        symbol = "!!";
      } else if (name == "blockquote") {
        symbol = ">";
        form = 0;
      } else if (name == "itemizedlist") {
        symbol = "--";
      } else if (name == "orderedlist") {
        symbol = "..";
        // Its items are numbered in order (the canonical form counts from 1).
        std::uint64_t number = 1;
        for (GemsuBlock& item : content->blocks) {
          auto* sim = std::get_if<GemsuBlock::Simmere>(&item.node);
          if (sim == nullptr || sim->symbol != "-") continue;
          sim->symbol = ".";
          sim->taxis = Taxis::numbered(number++);
        }
      } else {
        onym = docbook_xml_id(e.attrs);
      }
      out.blocks.push_back(docbook_sim(symbol, std::move(content->blocks), form, std::move(onym)));
      at = content->next;
    } else if (name == "listitem") {
      Result<BlocksRead> content = docbook_content(events, end, e, at, footnotes);
      if (!content) return content;
      if (closing == "varlistentry") {
        // A definition's body gives its blocks after its term, as an HTML `dd` does: no list of its own,
        // so a list in it stands one deep.
        append_blocks(out.blocks, std::move(content->blocks));
        at = content->next;
        continue;
      }
      out.blocks.push_back(docbook_sim("-", std::move(content->blocks), 1));
      at = content->next;
    } else if (name == "table" || name == "informaltable") {
      Result<BlockRead> table = docbook_table(events, end, e, at, footnotes);
      if (!table) return std::unexpected(std::move(table.error()));
      out.blocks.push_back(std::move(table->block));
      append_blocks(out.blocks, std::move(table->lifted));
      at = table->next;
    } else if (one_of(name, {"figure", "informalfigure"})) {
      // A figure: its media and caption under a "<", its title the lemma.
      Result<BlocksRead> content = docbook_content(events, end, e, at, footnotes);
      if (!content) return content;
      std::optional<InlineList> title = take_title_placeholder(content->blocks);
      unwrap_title_placeholders(content->blocks);
      GemsuBlock figure = docbook_sim("<", std::move(content->blocks), 0, docbook_xml_id(e.attrs));
      if (title) std::get<GemsuBlock::Simmere>(figure.node).lemma = std::move(*title);
      out.blocks.push_back(std::move(figure));
      at = content->next;
    } else if (name == "anchor") {
      Result<InlineRead> anchor = docbook_anchor(events, end, at);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      InlineList inlines;
      inlines.push_back(std::move(anchor->node));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
      at = anchor->next;
    } else if (name == "mediaobject" || name == "imageobject") {
      Result<BlockRead> media = docbook_mediaobject(events, end, e, at, footnotes);
      if (!media) return std::unexpected(std::move(media.error()));
      BlockList shown;
      if (!std::holds_alternative<GemsuBlock::Paragraph>(media->block.node)) shown.push_back(std::move(media->block));
      append_blocks(shown, std::move(media->lifted));
      if (!one_of(closing, {"figure", "informalfigure"}) && shown.size() > 1) {
        // A captioned image outside a figure is a figure of its own.
        out.blocks.push_back(docbook_sim("<", std::move(shown), 0, docbook_xml_id(e.attrs)));
      } else {
        append_blocks(out.blocks, std::move(shown));
      }
      at = media->next;
    } else if (name == "literallayout" && !e.self_closing && docbook_holds_note(events, end, at)) {
      // A line block with a note in it (pandoc writes hard breaks so): a
      // paragraph of its lines, so the note is a note called from it.
      Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, name, footnotes);
      if (!run) return std::unexpected(std::move(run.error()));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(run->inlines)}});
      append_blocks(out.blocks, std::move(run->lifted));
      at = run->next;
    } else if (one_of(name, {"programlisting", "screen", "literallayout", "synopsis", "address", "funcsynopsisinfo",
                             "classsynopsisinfo"})) {
      std::string text;
      std::size_t next = at + 1;
      if (!e.self_closing) {
        Result<ElementText> listing = plain_element_text(events, at + 1, name);
        if (!listing) return std::unexpected(std::move(listing.error()));
        text = std::move(listing->text);
        next = listing->next;
      }
      GemsuBlock::Verbatim verbatim{std::move(text), {}};
      if (auto language = attr_value(e.attrs, "language")) verbatim.episim.genoses.emplace_back(*language);
      out.blocks.push_back(GemsuBlock{std::move(verbatim)});
      at = next;
    } else if (e.self_closing) {
      ++at;
    } else {
      // Any other block element gives the blocks of its content; one that
      // holds text only, one paragraph of it.
      Result<BlocksRead> content = docbook_blocks(events, end, at + 1, name, footnotes);
      if (!content) return content;
      append_blocks(out.blocks, std::move(content->blocks));
      at = content->next;
    }
  }
  return std::unexpected(unterminated_error("docbook", closing));
}

Result<TeiInlineRun> docbook_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = docbook_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  TeiInlineRun out;
  // The content of a nested element, its lifted blocks joining ours.
  auto nested = [&](const XmlEvent& open, std::size_t at) -> Result<std::pair<InlineList, std::size_t>> {
    if (open.self_closing) return std::pair<InlineList, std::size_t>{{}, at + 1};
    Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, open.name, footnotes);
    if (!run) return std::unexpected(std::move(run.error()));
    append_blocks(out.lifted, std::move(run->lifted));
    return std::pair<InlineList, std::size_t>{std::move(run->inlines), run->next};
  };
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) out.inlines.push_back(text_inline(std::move(text)));
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (e.name != closing)
        return std::unexpected(docbook_error("unexpected " + e.written() + " in <" + std::string(closing) + ">" + events.place(at)));
      trim_inline_run(out.inlines);
      out.next = at + 1;
      return out;
    }
    const std::string_view name = e.name;
    if (name == "code" || name == "literal") {
      std::string text;
      std::size_t next = at + 1;
      if (!e.self_closing) {
        Result<ElementText> code = plain_element_text(events, at + 1, name);
        if (!code) return std::unexpected(std::move(code.error()));
        text = std::move(code->text);
        next = code->next;
      }
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(text), {}}});
      at = next;
    } else if (name == "emphasis" || name == "quote") {
      auto content = nested(e, at);
      if (!content) return std::unexpected(std::move(content.error()));
      std::string_view symbol = "\"\"";
      if (name == "emphasis") {
        const std::optional<std::string_view> role = attr_value(e.attrs, "role");
        symbol = role && (*role == "bold" || *role == "strong") ? "*" : "/";
      } else {
        // A quotation keeps its marks in the text, as a formatter prints it.
        content->first.insert(content->first.begin(), text_inline("\u201C"));
        content->first.push_back(text_inline("\u201D"));
      }
      append_inlines(out.inlines, inline_sim_list(symbol, std::move(content->first), {}));
      at = content->second;
    } else if (name == "link" || name == "ulink") {
      std::optional<std::string_view> href = attr_value(e.attrs, "xlink:href");
      if (!href) href = attr_value(e.attrs, "url");
      const std::string target(trim_white_space(href.value_or("")));
      auto content = nested(e, at);
      if (!content) return std::unexpected(std::move(content.error()));
      InlineList& inlines = content->first;
      const auto* only = inlines.size() == 1 ? std::get_if<GemsuInline::Text>(&inlines.front().node) : nullptr;
      const bool visible = only != nullptr && trim_white_space(only->text) == target;
      append_inlines(out.inlines, text_then_link(std::move(inlines), target, visible));
      at = content->second;
    } else if (name == "anchor") {
      Result<InlineRead> anchor = docbook_anchor(events, end, at);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      out.inlines.push_back(std::move(anchor->node));
      at = anchor->next;
    } else if (name == "footnote") {
      ++footnotes;
      // By its id when it has one: a footnoteref to it calls the same note.
      const std::string_view id = first_word(attr_value(e.attrs, "xml:id").value_or(attr_value(e.attrs, "id").value_or("")));
      std::string label = id.empty() ? "n" + std::to_string(footnotes) : std::string(id);
      BlockList body;
      std::size_t next = at + 1;
      if (!e.self_closing) {
        Result<BlocksRead> read = docbook_blocks(events, end, at + 1, "footnote", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        body = std::move(read->blocks);
        next = read->next;
      }
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", label, {}}});
      out.lifted.push_back(markup_block_sim("^", std::move(body), 1, std::move(label)));
      at = next;
    } else if (name == "footnoteref") {
      const std::optional<std::string_view> linkend = attr_value(e.attrs, "linkend");
      if (!linkend) return std::unexpected(docbook_error("footnoteref without linkend" + events.place(at)));
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", std::string(*linkend), {}}});
      at = at + 1;
      if (!e.self_closing && at < end && events[at].closes("footnoteref")) ++at;
    } else if (docbook_passed_over(name)) {
      Result<std::size_t> next = pass_over_element(events, at, "docbook");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "xref") {
      // A cross reference: its own text when it has any, else the target
      // named, as an internal link.
      const std::string target(attr_value(e.attrs, "linkend").value_or(attr_value(e.attrs, "xlink:href").value_or("")));
      auto content = nested(e, at);
      if (!content) return std::unexpected(std::move(content.error()));
      if (!content->first.empty()) {
        append_inlines(out.inlines, std::move(content->first));
      } else if (!target.empty()) {
        // An empty reference shows the title of what it points at.
        if (docbook_titles != nullptr)
          if (auto title = docbook_titles->find(target); title != docbook_titles->end() && !title->second.empty())
            out.inlines.push_back(text_inline(title->second));
        out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"_", target, {}}});
      }
      at = content->second;
    } else {
      // Any other inline element: its content, the inline elements in it kept.
      auto content = nested(e, at);
      if (!content) return std::unexpected(std::move(content.error()));
      if (name == "superscript" || name == "subscript") {
        append_inlines(out.inlines, inline_sim_list(",", std::move(content->first), {name == "superscript" ? "sup" : "sub"}));
      } else {
        append_inlines(out.inlines, std::move(content->first));
      }
      at = content->second;
    }
  }
  return std::unexpected(unterminated_error("docbook", closing));
}

Result<GemsuDocument> import_docbook(std::string_view text) {
  const ImportRun run("docbook");
  Result<XmlEventList> events = parse_xml_tree_in_place(text);
  if (!events) return std::unexpected(std::move(events.error()));
  run.read_from(*events);
  GemsuDocument document{"gv-docbook", {}, std::nullopt};
  const std::unordered_map<std::string, std::string> titles = docbook_title_map(*events);
  struct TitlesInScope {
    explicit TitlesInScope(const std::unordered_map<std::string, std::string>* map) { docbook_titles = map; }
    ~TitlesInScope() { docbook_titles = nullptr; }
  } titles_in_scope(&titles);
  std::uint64_t footnotes = 0;
  const std::size_t end = events->size();
  std::size_t at = 0;
  while (at < end) {
    const XmlEvent e = (*events)[at];
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    // Any sectioning element is a document of its own (a preface, a part, a
    // set of books); a root of another vocabulary is not DocBook.
    if (!e.is_open() || !docbook_sectioning(e.name))
      return std::unexpected(docbook_error("unexpected " + e.written() + " at document level" + events->place(at)));
    // The root's info, past a title written before it (a set's, a book's).
    docbook_root_info = SIZE_MAX;
    for (std::size_t k = at + 1; k < end; ++k) {
      const XmlEvent child = (*events)[k];
      if (child.is_text() && blank(child.text)) continue;
      if (child.is_open() && !child.self_closing && one_of(child.name, {"title", "subtitle", "titleabbrev"})) {
        Result<std::size_t> next = find_matching_end(*events, k + 1, child.name);
        if (!next) return std::unexpected(std::move(next.error()));
        k = *next - 1;
        continue;
      }
      if (child.is_open() && docbook_info_element(child.name)) docbook_root_info = k;
      break;
    }
    Result<BlocksRead> root = docbook_content(*events, end, e, at, footnotes);
    docbook_root_info = SIZE_MAX;
    if (!root) return std::unexpected(std::move(root.error()));
    if (std::optional<InlineList> title = take_title_placeholder(root->blocks))
      document.blocks.push_back(paragraph_with_inline_sim("=", std::move(*title), std::nullopt));
    append_blocks(document.blocks, std::move(root->blocks));
    at = root->next;
  }
  unwrap_title_placeholders(document.blocks);
  return document;
}

}  // namespace nilvo::gemsu
