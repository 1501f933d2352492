// JATS journal articles into vendasorik: the title, authors and abstracts of
// the front matter, the body's and the back's sections, paragraphs, lists,
// figures and tables, and the reference list as one embedded fendoquestil
// bibliography; any other element gives its blocks or its text.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

GemsuError jats_import_error(std::string_view detail) {
  return import_error("jats", ImportErrorKind::Other, detail);
}

namespace {

Result<ImportDepthGuard> jats_enter() {
  return enter_import_depth("jats", ImportErrorKind::Other, max_jats_nesting);
}

std::unexpected<GemsuError> jats_unterminated(std::string_view element) {
  return std::unexpected(unterminated_error("jats", element));
}

GemsuBlock jats_sim_block(std::string_view symbol, InlineList lemma, BlockList children) {
  GemsuBlock::Simmere sim;
  sim.symbol = std::string(symbol);
  sim.lemma = std::move(lemma);
  sim.grammata = std::move(children);
  return GemsuBlock{std::move(sim)};
}

// The text of an element that holds text only; a self-closing one is empty.
Result<ElementText> jats_element_text(const XmlEventList& events, const XmlEvent& open, std::size_t at) {
  if (open.self_closing) return ElementText{{}, at + 1};
  return plain_element_text(events, at + 1, open.name);
}

// The inline elements of JATS: at block level they begin a run of text that
// is one paragraph with the text around them.
bool jats_inline_element(std::string_view name) {
  return one_of(name, {"bold", "italic", "sup", "sub", "sc", "underline", "overline", "monospace", "roman",
                       "sans-serif", "strike", "xref", "ext-link", "uri", "email", "fn", "named-content",
                       "styled-content", "inline-formula", "inline-graphic", "abbrev", "break", "target",
                       "private-char", "glyph-data", "glyph-ref", "ruby", "inline-supplementary-material",
                       "related-article", "related-object", "hr", "milestone-start", "milestone-end", "tex-math",
                       "mml:math", "math", "citation-alternatives", "email", "phone", "fax", "label", "x"});
}

// Elements that carry no text for a reader: identifiers and links to the
// article itself, alternative titles for tables of contents.
bool jats_passed_over(std::string_view name) {
  return one_of(name, {"object-id", "self-uri", "alt-text", "long-desc", "permissions", "alternatives-title",
                       "counts", "custom-meta-group", "processing-meta", "graphic", "inline-graphic", "media",
                       "x"});
}

// What the block walk of one container gives, with a section's title apart.
struct JatsBlocks {
  BlocksRead read;
  std::optional<InlineList> title;
  // A list item's label, as written.
  std::string marker;
};

Result<JatsBlocks> jats_container(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view container, std::size_t depth, std::uint64_t& footnotes);

void promote_sections(BlockList& blocks) {
  for (GemsuBlock& block : blocks) {
    auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node);
    if (sim == nullptr || !one_of(sim->symbol, {"##", "###", "####"})) continue;
    sim->symbol.pop_back();
    promote_sections(sim->grammata);
  }
}

// Whether the `p` opening at `at` holds a block of its own among its children.
bool jats_p_holds_blocks(const XmlEventList& events, std::size_t end, std::size_t at) {
  if (events[at].self_closing) return false;
  std::size_t depth = 0;
  for (++at; at < end; ++at) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (depth == 0) return false;
      --depth;
    } else if (e.is_open()) {
      if (depth == 0 && one_of(e.name, {"list", "def-list", "disp-quote", "table-wrap", "fig", "boxed-text", "preformat"}))
        return true;
      if (!e.self_closing) ++depth;
    }
  }
  return false;
}

// A `sec`-like element from after its start tag: a section of its title at
// this depth, or its blocks when it has none.
Result<std::size_t> jats_section(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                                 std::size_t depth, std::uint64_t& footnotes, BlockList& blocks) {
  if (open.self_closing) return at + 1;
  Result<JatsBlocks> section = jats_container(events, end, at + 1, open.name, depth + 1, footnotes);
  if (!section) return std::unexpected(std::move(section.error()));
  if (!section->title) {
    // Untitled, it is no level of its own: its sections move up one.
    promote_sections(section->read.blocks);
    append_blocks(blocks, std::move(section->read.blocks));
  } else {
    static constexpr std::string_view symbols[] = {"#", "##", "###", "####"};
    const std::string_view symbol = symbols[std::min<std::size_t>(depth, 3)];
    blocks.push_back(jats_sim_block(symbol, std::move(*section->title), std::move(section->read.blocks)));
  }
  return section->read.next;
}

// A `list` from after its start tag: "--" of "-" items, or ".." of ".-"
// items numbered from 1 when its type is an order.
// The number an item's label writes ("3)", "4.", "(2)"), if it writes one.
Taxis jats_marker_number(std::string_view marker) {
  std::size_t at = marker.find_first_not_of(" \t\n(");
  std::uint64_t n = 0;
  std::size_t digits = 0;
  for (; at < marker.size() && digits < 9 && marker[at] >= '0' && marker[at] <= '9'; ++at, ++digits)
    n = n * 10 + static_cast<std::uint64_t>(marker[at] - '0');
  return digits > 0 ? Taxis::numbered(n) : Taxis::none();
}

Result<BlockRead> jats_list(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                            std::size_t depth, std::uint64_t& footnotes) {
  const std::string_view type = attr_value(open.attrs, "list-type").value_or("");
  const bool ordered = one_of(type, {"order", "alpha-lower", "alpha-upper", "roman-lower", "roman-upper"});
  if (open.self_closing) return BlockRead{markup_block_sim(ordered ? ".." : "--", {}, 1), {}, at + 1};
  Result<JatsBlocks> content = jats_container(events, end, at + 1, open.name, depth, footnotes);
  if (!content) return std::unexpected(std::move(content.error()));
  BlockList items;
  std::uint64_t number = 1;
  for (GemsuBlock& block : content->read.blocks) {
    auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node);
    if (sim != nullptr && sim->symbol == "-" && ordered) {
      sim->symbol = ".-";
      // The first item's written number is the list's start.
      if (items.empty() && sim->taxis.state() == Taxis::State::Numbered) number = sim->taxis.number();
      sim->taxis = Taxis::numbered(number++);
    } else if (sim != nullptr && sim->symbol == "-") {
      sim->taxis = Taxis::none();
    }
    items.push_back(std::move(block));
  }
  if (content->title) items.insert(items.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(*content->title)}});
  return BlockRead{markup_block_sim(ordered ? ".." : "--", std::move(items), 1), {}, content->read.next};
}

// A `table` (the XHTML model JATS takes) from after its start tag: a "+"
// table of "+=" header rows and "+-" rows of "+:" cells.
Result<BlockRead> jats_table(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                             std::uint64_t& footnotes) {
  BlockList rows;
  BlockList lifted;
  std::optional<BlockList> row;
  bool header = false;
  bool in_head = false;
  if (open.self_closing) return BlockRead{markup_block_sim("+", {}, 1), {}, at + 1};
  for (++at; at < end;) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (e.name == open.name) return BlockRead{markup_block_sim("+", std::move(rows), 1), std::move(lifted), at + 1};
      if (e.name == "thead") in_head = false;
      if (e.name == "tr" && row) {
        rows.push_back(markup_block_sim(header || in_head ? "+=" : "+-", std::move(*row), 1));
        row.reset();
      }
      ++at;
      continue;
    }
    if (e.is_text()) {
      ++at;
      continue;
    }
    if (e.name == "thead") {
      in_head = !e.self_closing;
      ++at;
    } else if (e.name == "tr") {
      row = BlockList{};
      header = true;
      ++at;
    } else if (e.name == "td" || e.name == "th") {
      if (e.name == "td") header = false;
      TeiInlineRun run{{}, {}, at + 1};
      if (!e.self_closing) {
        Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, e.name, footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        run = std::move(*read);
      }
      BlockList cell;
      if (!run.inlines.empty()) cell.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(run.inlines)}});
      append_blocks(lifted, std::move(run.lifted));
      if (!row) row = BlockList{};
      row->push_back(table_cell(std::move(cell), cell_span_markers(e.attrs)));
      at = run.next;
    } else {
      // colgroup, col, tbody, tfoot: the rows are read here.
      ++at;
    }
  }
  return jats_unterminated(open.name);
}

Result<JatsBlocks> jats_container(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view container, std::size_t depth, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = jats_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  JatsBlocks out;
  BlockList& blocks = out.read.blocks;
  bool title_seen = false;
  // A section's label ("2.1") goes before its title.
  InlineList label;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (e.name == container) {
        // A note's label is its call's mark, an item's its marker ("3)"): no words of theirs.
        if (!label.empty() && container != "fn" && container != "list-item")
          blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(label)}});
        if (!label.empty() && container == "list-item") {
          std::string marker;
          plain_inline_text(label, marker);
          out.marker = std::move(marker);
        }
        out.read.next = at + 1;
        return out;
      }
      return std::unexpected(jats_import_error("unexpected " + e.written() + " in <" + std::string(container) + ">" + events.place(at)));
    }
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    const std::string_view name = e.is_text() ? std::string_view() : e.name;
    if (name == "label" && !e.self_closing && blocks.empty() && !title_seen) {
      Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "label", footnotes);
      if (!read) return std::unexpected(std::move(read.error()));
      label = std::move(read->inlines);
      append_blocks(blocks, std::move(read->lifted));
      at = read->next;
    } else if (name == "fn" && !e.self_closing) {
      // A note standing among blocks (a fn-group's, a table's foot) is a
      // note; by its id a call brings it to where it is called.
      Result<JatsBlocks> read = jats_container(events, end, at + 1, "fn", depth, footnotes);
      if (!read) return read;
      BlockList body;
      if (read->title) body.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(*read->title)}});
      append_blocks(body, std::move(read->read.blocks));
      std::optional<std::string> id;
      if (const auto written = attr_value(e.attrs, "id"); written && !first_word(*written).empty())
        id = std::string(first_word(*written));
      blocks.push_back(markup_block_sim("^", std::move(body), 1, std::move(id)));
      at = read->read.next;
    } else if (e.is_text() || (jats_inline_element(name) && !jats_passed_over(name))) {
      // Text beside blocks, and inline elements at block level: one paragraph.
      auto loose = loose_inline_run(
          events, end, at, [](const XmlEvent& x) { return !jats_inline_element(x.name); }, "jats", container,
          [&](const XmlEventList& run, std::string_view c) { return jats_inlines(run, run.size(), 0, c, footnotes); });
      if (!loose) return std::unexpected(std::move(loose.error()));
      if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(loose->run.inlines)))
        blocks.push_back(std::move(*paragraph));
      append_blocks(blocks, std::move(loose->run.lifted));
      at = loose->next;
    } else if (jats_passed_over(name)) {
      Result<std::size_t> next = pass_over_element(events, at, "jats");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "p" && jats_p_holds_blocks(events, end, at)) {
      // A paragraph wrapping a list or a quote (as pandoc writes them in a
      // definition or a quote): its blocks, the text beside them paragraphs.
      Result<JatsBlocks> read = jats_container(events, end, at + 1, "p", depth, footnotes);
      if (!read) return read;
      append_blocks(blocks, std::move(read->read.blocks));
      at = read->read.next;
    } else if (name == "p") {
      TeiInlineRun run;
      run.next = at + 1;
      if (!e.self_closing) {
        Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "p", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        run = std::move(*read);
      }
      blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(run.inlines)}});
      append_blocks(blocks, std::move(run.lifted));
      at = run.next;
    } else if (one_of(name, {"sec", "boxed-text", "ack", "app", "app-group", "notes", "glossary", "bio"})) {
      Result<std::size_t> next = jats_section(events, end, e, at, depth, footnotes, blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "title") {
      TeiInlineRun run;
      run.next = at + 1;
      if (!e.self_closing) {
        Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "title", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        run = std::move(*read);
      }
      const bool head = !title_seen && blocks.empty();
      title_seen = true;
      if (!label.empty() && !run.inlines.empty()) label.push_back(text_inline(" "));
      run.inlines = concat_inlines(std::move(label), std::move(run.inlines));
      label.clear();
      if (head && container != "abstract" && container != "list" && container != "list-item") {
        out.title = std::move(run.inlines);
      } else if (!(head && container == "abstract")) {
        // A title anywhere else (a caption's, a list's) is a paragraph of it.
        if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(run.inlines)))
          blocks.push_back(std::move(*paragraph));
      }
      append_blocks(blocks, std::move(run.lifted));
      at = run.next;
    } else if (name == "disp-quote") {
      BlocksRead quote{{}, at + 1};
      if (!e.self_closing) {
        Result<JatsBlocks> read = jats_container(events, end, at + 1, "disp-quote", depth, footnotes);
        if (!read) return read;
        quote = std::move(read->read);
      }
      blocks.push_back(jats_sim_block("\"", {}, std::move(quote.blocks)));
      at = quote.next;
    } else if (name == "list") {
      Result<BlockRead> list = jats_list(events, end, e, at, depth, footnotes);
      if (!list) return std::unexpected(std::move(list.error()));
      blocks.push_back(std::move(list->block));
      at = list->next;
    } else if (name == "list-item") {
      BlocksRead item{{}, at + 1};
      std::string marker;
      if (!e.self_closing) {
        Result<JatsBlocks> read = jats_container(events, end, at + 1, "list-item", depth, footnotes);
        if (!read) return read;
        item = std::move(read->read);
        marker = std::move(read->marker);
      }
      blocks.push_back(markup_block_sim("-", std::move(item.blocks), 1, std::nullopt, container == "list" ? jats_marker_number(marker) : Taxis::none()));
      at = item.next;
    } else if (name == "fig" || name == "table-wrap") {
      // A figure or a table with its caption: a "<" figure of the caption
      // (its title the lemma), or a "+" table whose lemma is the caption's title.
      BlocksRead content{{}, at + 1};
      std::optional<InlineList> caption_title;
      if (!e.self_closing) {
        Result<JatsBlocks> read = jats_container(events, end, at + 1, name, depth, footnotes);
        if (!read) return read;
        content = std::move(read->read);
        caption_title = std::move(read->title);
      }
      if (name == "table-wrap") {
        // The table takes the caption's title as its lemma; notes and the
        // rest of the caption follow it.
        for (GemsuBlock& block : content.blocks) {
          auto* table = std::get_if<GemsuBlock::Simmere>(&block.node);
          if (table == nullptr || table->symbol != "+") continue;
          if (caption_title) table->lemma = std::move(*caption_title);
          caption_title.reset();
          break;
        }
        if (caption_title) content.blocks.insert(content.blocks.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(*caption_title)}});
        append_blocks(blocks, std::move(content.blocks));
      } else {
        GemsuBlock figure = markup_block_sim("<", std::move(content.blocks), 0);
        if (caption_title) std::get<GemsuBlock::Simmere>(figure.node).lemma = std::move(*caption_title);
        blocks.push_back(std::move(figure));
      }
      at = content.next;
    } else if (name == "caption") {
      // A caption's title is its container's title.
      BlocksRead caption{{}, at + 1};
      if (!e.self_closing) {
        Result<JatsBlocks> read = jats_container(events, end, at + 1, "caption", depth, footnotes);
        if (!read) return read;
        caption = std::move(read->read);
        if (read->title && !label.empty()) {
          label.push_back(text_inline(" "));
          read->title = concat_inlines(std::move(label), std::move(*read->title));
          label.clear();
        }
        if (read->title && !out.title && blocks.empty()) {
          out.title = std::move(read->title);
        } else if (read->title) {
          caption.blocks.insert(caption.blocks.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(*read->title)}});
        }
      }
      title_seen = true;
      append_blocks(blocks, std::move(caption.blocks));
      at = caption.next;
    } else if (name == "table") {
      Result<BlockRead> table = jats_table(events, end, e, at, footnotes);
      if (!table) return std::unexpected(std::move(table.error()));
      blocks.push_back(std::move(table->block));
      append_blocks(blocks, std::move(table->lifted));
      at = table->next;
    } else if (name == "preformat" || name == "code") {
      Result<ElementText> text = jats_element_text(events, e, at);
      if (!text) return std::unexpected(std::move(text.error()));
      GemsuBlock::Verbatim verbatim{std::move(text->text), {}};
      if (auto language = attr_value(e.attrs, "language")) verbatim.episim.genoses.emplace_back(*language);
      blocks.push_back(GemsuBlock{std::move(verbatim)});
      at = text->next;
    } else if (e.self_closing) {
      ++at;
    } else {
      // Any other block element gives the blocks of its content; one that
      // holds text only, one paragraph of it.
      Result<JatsBlocks> read = jats_container(events, end, at + 1, name, depth, footnotes);
      if (!read) return read;
      if (read->title) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(*read->title)}});
      append_blocks(blocks, std::move(read->read.blocks));
      at = read->read.next;
    }
  }
  return jats_unterminated(container);
}

}  // namespace

Result<BlocksRead> jats_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                               std::string_view container, std::size_t depth, std::uint64_t& footnotes) {
  Result<JatsBlocks> read = jats_container(events, end, start, container, depth, footnotes);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->title) {
    // A section read on its own keeps its title as a first paragraph.
    read->read.blocks.insert(read->read.blocks.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(*read->title)}});
  }
  return std::move(read->read);
}

Result<TeiInlineRun> jats_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view container, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = jats_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  TeiInlineRun out;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (e.name != container)
        return std::unexpected(jats_import_error("unexpected " + e.written() + " in <" + std::string(container) + ">" + events.place(at)));
      out.inlines = without_doubled_spaces(std::move(out.inlines));
      out.edges = trim_inline_run_edges(out.inlines);
      out.next = at + 1;
      return out;
    }
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) out.inlines.push_back(text_inline(std::move(text)));
      ++at;
      continue;
    }
    const std::string_view name = e.name;
    // A self-closing element that reads content holds none.
    auto content = [&](std::string_view inner) -> Result<TeiInlineRun> {
      if (e.self_closing) return TeiInlineRun{{}, {}, at + 1};
      return jats_inlines(events, end, at + 1, inner, footnotes);
    };
    if (name == "fn") {
      ++footnotes;
      // By its id when it has one, so that a cross reference to it calls it.
      const std::string_view id = first_word(attr_value(e.attrs, "id").value_or(""));
      std::string label = id.empty() ? "n" + std::to_string(footnotes) : std::string(id);
      BlocksRead body{{}, at + 1};
      if (!e.self_closing) {
        Result<BlocksRead> read = jats_blocks(events, end, at + 1, "fn", 0, footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        body = std::move(*read);
      }
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", label, {}}});
      out.lifted.push_back(markup_block_sim("^", std::move(body.blocks), 1, std::move(label)));
      at = body.next;
    } else if (name == "bold" || name == "italic") {
      Result<TeiInlineRun> inner = content(name);
      if (!inner) return inner;
      // "Triatoma circummaculata </italic>and": the space stays between the words.
      InlineList sims = inline_sim_list(name == "bold" ? "*" : "/", std::move(inner->inlines), {});
      if (sims.size() == 1) {
        push_spaced_span(out.inlines, inner->edges, std::move(sims.front()));
      } else {
        if (inner->edges.start || inner->edges.end) out.inlines.push_back(text_inline(" "));
        append_inlines(out.inlines, std::move(sims));
      }
      append_blocks(out.lifted, std::move(inner->lifted));
      at = inner->next;
    } else if (name == "xref" && one_of(attr_value(e.attrs, "ref-type").value_or(""), {"fn", "table-fn"}) &&
               !first_word(attr_value(e.attrs, "rid").value_or("")).empty()) {
      // A note's call: its mark ("1", "a") gives way to the note it calls.
      Result<TeiInlineRun> inner = content("xref");
      if (!inner) return inner;
      append_blocks(out.lifted, std::move(inner->lifted));
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", std::string(first_word(*attr_value(e.attrs, "rid"))), {}}});
      at = inner->next;
    } else if (name == "xref" && attr_value(e.attrs, "ref-type") != std::optional<std::string_view>("bibr")) {
      // A cross reference to a figure, a table, a note or a section: its
      // text, then the internal link to its target.
      Result<TeiInlineRun> inner = content("xref");
      if (!inner) return inner;
      append_inlines(out.inlines, std::move(inner->inlines));
      append_blocks(out.lifted, std::move(inner->lifted));
      const std::string_view rid = attr_value(e.attrs, "rid").value_or("");
      if (!rid.empty()) out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"_", std::string(first_word(rid)), {}}});
      at = inner->next;
    } else if (name == "xref") {
      const std::optional<std::string_view> rid = attr_value(e.attrs, "rid");
      if (!rid) return std::unexpected(jats_import_error("xref without rid" + events.place(at)));
      Result<TeiInlineRun> inner = content("xref");
      if (!inner) return inner;
      append_blocks(out.lifted, std::move(inner->lifted));
      const std::vector<std::string_view> keys = white_space_words(*rid);
      if (!inner->inlines.empty() && !keys.empty()) {
        // A citation with its text ("Doe et al., 2001"): the text shown, cited
        // to its first reference.
        InlineList cited;
        cited.push_back(make_monosim(">[", keys.front()));
        append_inlines(cited, std::move(inner->inlines));
        out.inlines.push_back(GemsuInline{GemsuInline::Diaphane{std::move(cited), {}}});
      } else {
        // Several references in one rid are one citation each.
        for (const std::string_view key : keys) out.inlines.push_back(make_monosim(">[", key));
      }
      at = inner->next;
    } else if (name == "ext-link" || name == "uri") {
      // The link's text stays; the address follows it when it differs.
      Result<TeiInlineRun> inner = content(name);
      if (!inner) return inner;
      std::string text;
      plain_inline_text(inner->inlines, text);
      const std::string url(trim_white_space(attr_value(e.attrs, "xlink:href").value_or(text)));
      const bool visible = trim_white_space(text) == url;
      append_inlines(out.inlines, text_then_link(std::move(inner->inlines), url, visible));
      append_blocks(out.lifted, std::move(inner->lifted));
      at = inner->next;
    } else if (name == "monospace") {
      Result<ElementText> text = jats_element_text(events, e, at);
      if (!text) return std::unexpected(std::move(text.error()));
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(text->text), {}}});
      at = text->next;
    } else if (jats_passed_over(name)) {
      Result<std::size_t> next = pass_over_element(events, at, "jats");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "break") {
      out.inlines.push_back(text_inline(" "));
      Result<std::size_t> next = pass_over_element(events, at, "jats");
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else {
      // Any other inline element: its content, the inline elements in it
      // kept; superscripts and subscripts as their phrases.
      Result<TeiInlineRun> inner = content(name);
      if (!inner) return inner;
      if (name == "sup" || name == "sub") {
        append_inlines(out.inlines, inline_sim_list(",", std::move(inner->inlines), {std::string(name)}));
      } else {
        append_inlines(out.inlines, std::move(inner->inlines));
      }
      append_blocks(out.lifted, std::move(inner->lifted));
      at = inner->next;
    }
  }
  return jats_unterminated(container);
}

namespace {

struct JatsArticle {
  const XmlEventList& events;
  std::size_t end;
  std::uint64_t footnotes = 0;
  BlockList blocks;
  BlockList entries;

  // One author line from a `contrib`.
  Result<std::size_t> contrib(std::size_t at) {
    std::string surname;
    std::string given;
    std::string string_name;
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("contrib")) {
        std::string name = !string_name.empty() ? string_name : !given.empty() ? given + " " + surname : surname;
        name = std::string(trim_white_space(name));
        if (!name.empty())
          blocks.push_back(paragraph_with_inline_sim("=:", {text_inline(std::move(name))}, std::nullopt));
        return at + 1;
      }
      if (e.is_open() && one_of(e.name, {"surname", "given-names", "string-name"})) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        (e.name == "surname" ? surname : e.name == "given-names" ? given : string_name) = std::move(text->text);
        at = text->next;
        continue;
      }
      ++at;
    }
    return jats_unterminated("contrib");
  }

  // The element opening at `at` read as the body is, its blocks onto the
  // article's (`within` names it in a refusal): where it ends.
  Result<std::size_t> read_part(std::size_t at, std::string_view within) {
    Result<std::size_t> stop = pass_over_element(events, at, "jats");
    if (!stop) return stop;
    const XmlEventList part = events.slice(at, *stop, within);
    Result<BlocksRead> read = jats_blocks(part, part.size(), 0, within, 0, footnotes);
    if (!read) return std::unexpected(std::move(read.error()));
    append_blocks(blocks, std::move(read->blocks));
    return stop;
  }

  // The authors' notes (correspondence, conflicts, roles): notes of the
  // front matter, standing where the front has them; a contrib's call does not
  // carry them away, as the authors are read without their calls.
  Result<std::size_t> author_notes(std::size_t at) {
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("author-notes")) return at + 1;
      if (e.opens("corresp") && !e.self_closing) {
        Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "corresp", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        BlockList body;
        if (!read->inlines.empty()) body.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
        append_blocks(body, std::move(read->lifted));
        std::optional<std::string> id;
        if (const auto written = attr_value(e.attrs, "id"); written && !first_word(*written).empty())
          id = std::string(first_word(*written));
        if (!body.empty()) blocks.push_back(markup_block_sim("^", std::move(body), 1, std::move(id)));
        at = read->next;
        continue;
      }
      if (e.is_open() && !e.self_closing) {
        // A fn is a note as in a fn-group; any other part is the front's text.
        Result<std::size_t> stop = read_part(at, "author-notes");
        if (!stop) return stop;
        at = *stop;
        continue;
      }
      ++at;
    }
    return jats_unterminated("author-notes");
  }

  // The article's first `pub-date`: its ISO form when written, else its
  // year, month and day, else its own words.
  Result<std::size_t> pub_date(std::size_t at) {
    const XmlEvent open = events[at];
    std::string date(trim_white_space(attr_value(open.attrs, "iso-8601-date").value_or("")));
    if (open.self_closing) {
      if (!date.empty()) blocks.push_back(paragraph_with_inline_sim("=-", {text_inline(std::move(date))}, std::nullopt));
      return at + 1;
    }
    std::string year, month, day, written;
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("pub-date")) break;
      if (e.is_open() && one_of(e.name, {"year", "month", "day", "string-date"})) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        (e.name == "year" ? year : e.name == "month" ? month : e.name == "day" ? day : written) =
            std::string(trim_white_space(text->text));
        at = text->next;
        continue;
      }
      ++at;
    }
    if (at >= end) return jats_unterminated("pub-date");
    const auto two = [](const std::string& n) { return n.size() == 1 ? "0" + n : n; };
    if (date.empty() && !year.empty()) {
      date = year;
      if (!month.empty()) date += "-" + two(month) + (day.empty() ? "" : "-" + two(day));
    }
    if (date.empty()) date = std::move(written);
    if (!date.empty()) blocks.push_back(paragraph_with_inline_sim("=-", {text_inline(std::move(date))}, std::nullopt));
    return at + 1;
  }

  Result<std::size_t> front(std::size_t at) {
    std::size_t depth = 1;
    bool dated = false;
    BlockList title_notes;
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.opens("front") && !e.self_closing) {
        ++depth;
      } else if (e.closes("front")) {
        if (--depth == 0) {
          append_blocks(blocks, std::move(title_notes));
          return at + 1;
        }
      } else if (e.opens("article-title")) {
        TeiInlineRun run{{}, {}, at + 1};
        if (!e.self_closing) {
          Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "article-title", footnotes);
          if (!read) return std::unexpected(std::move(read.error()));
          run = std::move(*read);
        }
        blocks.push_back(paragraph_with_inline_sim("=", std::move(run.inlines), std::nullopt));
        // The title's footnotes follow the front matter, so that its
        // call-outs have their targets and the authors still follow the title.
        append_blocks(title_notes, std::move(run.lifted));
        at = run.next;
        continue;
      } else if (e.opens("subtitle")) {
        // The title's second line, its notes with the title's.
        TeiInlineRun run{{}, {}, at + 1};
        if (!e.self_closing) {
          Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "subtitle", footnotes);
          if (!read) return std::unexpected(std::move(read.error()));
          run = std::move(*read);
        }
        if (!run.inlines.empty()) blocks.push_back(paragraph_with_inline_sim("=_", std::move(run.inlines), std::nullopt));
        append_blocks(title_notes, std::move(run.lifted));
        at = run.next;
        continue;
      } else if (e.opens("pub-date") && !dated) {
        dated = true;
        Result<std::size_t> next = pub_date(at);
        if (!next) return next;
        at = *next;
        continue;
      } else if (e.opens("contrib")) {
        Result<std::size_t> next = contrib(at);
        if (!next) return next;
        at = *next;
        continue;
      } else if (e.opens("author-notes") && !e.self_closing) {
        Result<std::size_t> next = author_notes(at);
        if (!next) return next;
        at = *next;
        continue;
      } else if (e.opens("abstract")) {
        BlocksRead read{{}, at + 1};
        if (!e.self_closing) {
          Result<BlocksRead> body = jats_blocks(events, end, at + 1, "abstract", 0, footnotes);
          if (!body) return std::unexpected(std::move(body.error()));
          read = std::move(*body);
        }
        blocks.push_back(markup_block_sim("=\"", std::move(read.blocks), 1));
        at = read.next;
        continue;
      }
      ++at;
    }
    return jats_unterminated("front");
  }

  // One person of a reference; its name joins `authors`.
  Result<std::size_t> person(std::size_t at, std::vector<std::string>& authors) {
    const XmlEvent open = events[at];
    const std::string_view element = open.name;
    const bool string_name = element == "string-name";
    std::string surname;
    std::string given;
    std::string own;
    // A self-closing person is an empty name, not a walk into the next one.
    if (open.self_closing) {
      authors.emplace_back();
      return at + 1;
    }
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes(element)) {
        std::string name = !own.empty() ? own : !given.empty() ? surname + ", " + given : surname;
        authors.emplace_back(trim_white_space(name));
        return at + 1;
      }
      if (e.is_open() && (e.name == "surname" || e.name == "given-names")) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        (e.name == "surname" ? surname : given) = std::move(text->text);
        at = text->next;
        continue;
      }
      // Entities are decoded here as everywhere else, so "A &amp; B" is "A & B".
      if (string_name && e.is_text()) own += trim_white_space(unescape_xml_entities(e.text));
      ++at;
    }
    return jats_unterminated(element);
  }

  // The text of the element opening at `at` (a mixed citation, a part of a
  // citation), its white space collapsed; an empty element gives none.
  Result<std::size_t> citation_text(std::size_t at, std::string& note) {
    const std::string_view element = events[at].name;
    if (events[at].self_closing) return at + 1;
    std::string text;
    std::size_t depth = 0;
    for (++at; at < end; ++at) {
      const XmlEvent e = events[at];
      if (e.is_open()) {
        if (!e.self_closing) ++depth;
      } else if (e.is_close()) {
        if (depth == 0 && e.name == element) {
          note = join_texts(white_space_words(text), " ");
          return at + 1;
        }
        if (depth > 0) --depth;
      } else {
        text += unescape_xml_entities(e.text);
      }
    }
    return jats_unterminated(element);
  }

  // The field a part of an element citation the reference's own fields do
  // not take is kept under: its identifier's type, its link, or its name.
  static std::optional<std::string> citation_field(const XmlEvent& e) {
    if (!e.is_open()) return std::nullopt;
    const std::string_view name = e.name;
    if (one_of(name, {"name", "string-name", "person-group", "element-citation", "mixed-citation", "etal",
                      "article-title", "source", "volume", "year", "fpage", "lpage", "publisher-name"}))
      return std::nullopt;
    if (name == "pub-id") return std::string(attr_value(e.attrs, "pub-id-type").value_or("note"));
    if (name == "ext-link" || name == "uri") return std::string("url");
    if (name == "publisher-loc") return std::string("address");
    if (name == "comment") return std::string("note");
    if (name == "elocation-id") return std::string("eid");
    return std::string(name);
  }

  Result<std::size_t> reference(std::size_t at) {
    const std::optional<std::string_view> id = attr_value(events[at].attrs, "id");
    if (!id) return std::unexpected(jats_import_error("ref without id" + events.place(at)));
    std::string type = "misc";
    std::vector<std::pair<std::string, std::optional<std::string>>> fields;
    std::vector<std::string> authors;
    // A self-closing reference is an entry without fields, not the start of a
    // walk into the next one.
    if (events[at].self_closing) {
      entries.push_back(make_bibliography_entry(std::string(*id), std::move(type), fields));
      return at + 1;
    }
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("ref")) {
        if (!authors.empty()) fields.insert(fields.begin(), {"author", join_texts(authors, " and ")});
        entries.push_back(make_bibliography_entry(std::string(*id), std::move(type), fields));
        return at + 1;
      }
      if (!e.is_open()) {
        ++at;
        continue;
      }
      const std::string_view name = e.name;
      if (name == "name" || name == "string-name") {
        Result<std::size_t> next = person(at, authors);
        if (!next) return next;
        at = *next;
      } else if (one_of(name, {"article-title", "source", "volume", "year", "fpage", "lpage", "publisher-name"})) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        const std::string_view field = name == "article-title"    ? "title"
                                       : name == "source"         ? "journal"
                                       : name == "fpage"          ? "pages"
                                       : name == "lpage"          ? "lpages"
                                       : name == "publisher-name" ? "publisher"
                                                                  : name;
        fields.emplace_back(std::string(field), std::move(text->text));
        at = text->next;
      } else if (const std::optional<std::string> field = citation_field(e)) {
        // A part of a citation no field above names keeps its text as a field.
        std::string note;
        Result<std::size_t> next = citation_text(at, note);
        if (!next) return next;
        if (!note.empty()) fields.emplace_back(*field, std::move(note));
        at = *next;
      } else if (name == "element-citation" || name == "mixed-citation") {
        if (const std::optional<std::string_view> kind = attr_value(e.attrs, "publication-type"))
          type = *kind == "book" ? "book" : *kind == "journal" ? "article" : std::string(*kind);
        if (name == "mixed-citation" && !e.self_closing) {
          std::string note;
          Result<std::size_t> next = citation_text(at, note);
          if (!next) return next;
          fields.emplace_back("note", std::move(note));
          at = *next;
        } else {
          ++at;
        }
      } else {
        ++at;
      }
    }
    return jats_unterminated("ref");
  }

  Result<std::size_t> back(std::size_t at) {
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("back")) return at + 1;
      if (e.opens("ref")) {
        Result<std::size_t> next = reference(at);
        if (!next) return next;
        at = *next;
        continue;
      }
      // A reference list's title heads the bibliography, a paragraph where it stands.
      if (e.opens("title") && !e.self_closing) {
        std::string title;
        Result<std::size_t> next = citation_text(at, title);
        if (!next) return next;
        if (!title.empty()) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{text_inline(std::move(title))}}});
        at = *next;
        continue;
      }
      // The notes, acknowledgements and appendices are read as the body is.
      if (e.is_open() && !e.self_closing &&
          one_of(e.name, {"fn-group", "ack", "app-group", "app", "notes", "sec", "glossary", "bio"})) {
        Result<std::size_t> stop = read_part(at, "back");
        if (!stop) return stop;
        at = *stop;
        continue;
      }
      ++at;
    }
    return jats_unterminated("back");
  }
};

}  // namespace

Result<GemsuDocument> import_jats(std::string_view text) {
  const ImportRun run("jats");
  Result<XmlEventList> events = parse_xml_tree_in_place(text);
  if (!events) return std::unexpected(std::move(events.error()));
  run.read_from(*events);
  JatsArticle article{*events, events->size(), 0, {}, {}};
  bool seen_root = false;
  std::size_t at = 0;
  while (at < article.end) {
    const XmlEvent e = (*events)[at];
    Result<std::size_t> next = at + 1;
    if (e.opens("article") || e.closes("article") || (e.is_text() && blank(e.text))) {
      // skipped
    } else if (e.opens("front")) {
      // Like an empty body or back, an empty front holds nothing.
      next = e.self_closing ? Result<std::size_t>(at + 1) : article.front(at);
    } else if (e.opens("body")) {
      if (e.self_closing) {
        next = at + 1;
      } else if (Result<BlocksRead> body = jats_blocks(*events, article.end, at + 1, "body", 0, article.footnotes)) {
        append_blocks(article.blocks, std::move(body->blocks));
        next = body->next;
      } else {
        return std::unexpected(std::move(body.error()));
      }
    } else if (e.opens("back")) {
      next = e.self_closing ? Result<std::size_t>(at + 1) : article.back(at);
    } else if (e.is_open() && !seen_root) {
      return std::unexpected(jats_import_error("unexpected " + e.written() + " at document level" + events->place(at)));
    } else if (e.is_open() && !e.self_closing) {
      // Floats, sub-articles and any other part of the article: their blocks.
      next = pass_over_element(*events, at, "jats");
      if (!next) return std::unexpected(std::move(next.error()));
      const XmlEventList part = events->slice(at, *next, "article");
      Result<BlocksRead> read = jats_blocks(part, part.size(), 0, "article", 0, article.footnotes);
      if (!read) return std::unexpected(std::move(read.error()));
      append_blocks(article.blocks, std::move(read->blocks));
    } else if (!e.is_open()) {
      return std::unexpected(jats_import_error("unexpected " + e.written() + " at document level" + events->place(at)));
    }
    if (e.opens("article")) seen_root = true;
    if (!next) return std::unexpected(std::move(next.error()));
    at = *next;
  }
  if (!article.entries.empty())
    article.blocks.push_back(GemsuBlock{GemsuBlock::Englossis{"fendoquestil", std::move(article.entries), {}}});
  return GemsuDocument{"vendasorik", std::move(article.blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
