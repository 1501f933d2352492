// The TEI block readers with a loop of their own: citations and apparatus
// blocks, figures, speeches and verse paragraphs, cast lists.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

namespace nilvo::gemsu {

namespace {

// A line's content read up to its end tag, trimmed; its lifted blocks moved out.
Result<TeiInlineRun> tei_line(const XmlEventList& events, std::size_t end, std::size_t i, BlockList& lifted,
                              TeiImportContext& context) {
  // The event at `i` must be the line's own start tag with an end tag to follow, since reading
  // begins at `i + 1` and runs to the close of the same name. Callers filter self-closing tags out
  // first.
  auto line = import_tei_inlines(events, end, i + 1, events[i].name, context);
  if (!line) return line;
  trim_inline_run(line->inlines);
  // This empties the run's own list, so callers take just `inlines` and `next` from the returned
  // line. Blocks found inside a line cannot stay in it and go to the list the caller names.
  append_blocks(lifted, std::move(line->lifted));
  return line;
}

}  // namespace

// ---------------------------------------------------------------- citations and apparatus

Result<BlockRead> read_cit_block(const XmlEventList& events, std::size_t end, std::size_t start,
                                 TeiImportContext& context) {
  GemsuBlock::Simmere cit;
  cit.symbol = "\"";
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    // Self-closing forms are tested ahead of the branches below because those read on to an end
    // tag. An empty `<bibl/>` sent there would swallow the events after it.
    if ((e.opens("q") || e.opens("quote") || e.opens("bibl")) && e.self_closing) {
      ++i;
    } else if (e.opens("q") || e.opens("quote")) {
      auto quote = read_quote_blocks(events, end, i + 1, e.name, context);
      if (!quote) return std::unexpected(std::move(quote.error()));
      append_blocks(cit.grammata, std::move(quote->blocks));
      i = quote->next;
    } else if (e.opens("bibl")) {
      auto source = import_tei_inlines(events, end, i + 1, "bibl", context);
      if (!source) return std::unexpected(std::move(source.error()));
      // The source's inlines become the hypograph, while blocks lifted out of it join the quoted
      // blocks in reading order. Nothing is handed back as lifted, so the citation keeps its whole
      // content inside itself.
      cit.hypograph = std::move(source->inlines);
      append_blocks(cit.grammata, std::move(source->lifted));
      i = source->next;
    } else if (e.is_text() && blank(e.text)) {
      ++i;
    } else if (e.closes("cit")) {
      return BlockRead{GemsuBlock{std::move(cit)}, {}, i + 1};
    } else if (e.is_close()) {
      // Child readers consume their own end tags and return the index after them, so a closing tag
      // met at this level does not belong to any open child and is an error.
      return tei_fail("unexpected " + e.written() + " in <cit>" + events.place(i));
    } else {
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append_blocks(cit.grammata, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("cit");
}

// Reads an apparatus entry down to the blocks of its `lem` content. The result is a plain list
// without a wrapper, and it is empty when no `lem` has content. `division_depth` is merely passed
// on to the block reader.
Result<BlocksRead> read_app_lemma(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::size_t division_depth, TeiImportContext& context) {
  BlockList blocks;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("app")) return BlocksRead{std::move(blocks), i + 1};
    // Stepping over just the `rdgGrp` start tag leaves its children in this loop, so a `lem`
    // nested in a group is still found. Text and stray closing tags between the readings are
    // passed over here too.
    if (!e.is_open() || e.self_closing || e.name == "rdgGrp") {
      ++i;
      continue;
    }
    if (e.name != "lem") {
      // An element other than `lem` is jumped whole, so its text never reaches the result and a
      // `lem` nested inside a skipped reading is not picked up.
      auto next = find_matching_end(events, i + 1, e.name);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
      continue;
    }
    // The first event that is not blank decides the reading. In `<lem> <l>one</l></lem>` the blank
    // is passed, `k` lands on `l` and the lemma is read as blocks; in `<lem>one
    // <hi>two</hi></lem>` it lands on text and the lemma becomes one paragraph. `k < end` has to
    // be checked before `events[k]` is touched.
    const std::size_t k = tei_past_blank(events, end, i + 1);
    const bool block_shaped =
        k < end && events[k].is_open() && one_of(events[k].name, {"l", "p", "lg", "sp", "ab", "div", "head", "quote"});
    if (block_shaped) {
      auto lemma = import_tei_blocks(events, end, i + 1, "lem", division_depth, context);
      if (!lemma) return lemma;
      append_blocks(blocks, std::move(lemma->blocks));
      i = lemma->next;
      continue;
    }
    auto lemma = import_tei_inlines(events, end, i + 1, "lem", context);
    if (!lemma) return std::unexpected(std::move(lemma.error()));
    trim_inline_run(lemma->inlines);
    // Trimming comes before this test, so a lemma of nothing but white space gives no empty
    // paragraph. Its lifted blocks are kept either way and follow the paragraph.
    if (!lemma->inlines.empty()) blocks.push_back(tei_paragraph(std::move(lemma->inlines)));
    append_blocks(blocks, std::move(lemma->lifted));
    i = lemma->next;
  }
  return tei_unterminated("app");
}

// ---------------------------------------------------------------- figures

Result<BlockRead> import_tei_figure(const XmlEventList& events, std::size_t end, std::size_t start,
                                    TeiImportContext& context, std::optional<std::string> onym) {
  GemsuBlock::Simmere figure;
  figure.symbol = "<";
  figure.form_code = 0;
  figure.episim.onym = std::move(onym);
  BlockList lifted;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text() && blank(e.text)) {
      ++i;
    } else if ((e.opens("head") || e.opens("p") || e.opens("figDesc")) && e.self_closing) {
      ++i;
    } else if (e.opens("head") || e.opens("p")) {
      auto caption = import_tei_inlines(events, end, i + 1, e.name, context);
      if (!caption) return std::unexpected(std::move(caption.error()));
      // A `head` takes the caption whenever it comes, while a `p` fills it just when it is still
      // empty. With `<p>a</p><head>b</head>` the caption ends as "b"; with the two swapped it is
      // "b" as well.
      if (e.name == "head" || figure.lemma.empty()) figure.lemma = std::move(caption->inlines);
      append_blocks(lifted, std::move(caption->lifted));
      i = caption->next;
    } else if (e.opens("graphic")) {
      // A graphic without a `url` adds no media block, but the element is still skipped, content
      // included, so that its end tag does not reach the error branch below.
      if (const auto url = attr_value(e.attrs, "url"))
        figure.grammata.push_back(GemsuBlock{GemsuBlock::Enmedia{std::string(*url)}});
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.opens("figDesc")) {
      // The description is stepped over to the event after its end tag, and its text goes neither
      // to the caption nor to the lifted blocks.
      auto next = find_matching_end(events, i + 1, "figDesc");
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.closes("figure")) {
      return BlockRead{GemsuBlock{std::move(figure)}, std::move(lifted), i + 1};
    } else if (e.is_close()) {
      return tei_fail("unexpected " + e.written() + " in <figure>" + events.place(i));
    } else {
      // Text beside the caption follows the figure.
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append_blocks(lifted, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("figure");
}

// ---------------------------------------------------------------- speeches and verse paragraphs

Result<BlocksRead> import_tei_speech(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::optional<std::string_view> who, std::size_t division_depth,
                                     TeiImportContext& context) {
  // The guard is taken before anything is read and lives until the function returns, so speeches
  // nested through the block reader each hold one. A refusal ends the import with its error.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  std::size_t i = tei_past_blank(events, end, start);
  InlineList lemma;
  BlockList speaker_lifted;
  if (i < end && events[i].opens("speaker")) {
    if (events[i].self_closing) {
      ++i;
    } else {
      auto speaker = import_tei_inlines(events, end, i + 1, "speaker", context);
      if (!speaker) return std::unexpected(std::move(speaker.error()));
      lemma = std::move(speaker->inlines);
      speaker_lifted = std::move(speaker->lifted);
      i = speaker->next;
    }
  }
  // The `who` value goes in front of the speaker's own inlines, and just when there are some. A
  // speech without speaker text keeps an empty lemma, which the tests further down read as "no
  // label".
  if (who && !lemma.empty()) lemma.insert(lemma.begin(), make_mono("?:", *who));

  bool has_line = false;
  bool has_prose = false;
  // A look ahead that consumes nothing: `i` stays where it is. It counts elements at any depth up
  // to the first `</sp>`, so an `l` inside an `lg` makes `has_line` true.
  for (std::size_t k = i; k < end && !events[k].closes("sp"); ++k) {
    if (events[k].opens("l")) has_line = true;
    if (events[k].is_open() && one_of(events[k].name, {"p", "ab", "quote"})) has_prose = true;
  }
  const std::size_t first = tei_past_blank(events, end, i);
  // Verse needs a line, no prose element anywhere in the scanned span, and a line or line group as
  // its first item. A speech that opens with `<stage>` before its first `<l>` therefore goes to
  // the general block reader.
  const bool verse =
      has_line && !has_prose && first < end && (events[first].opens("l") || events[first].opens("lg"));

  BlockList out;
  if (!verse) {
    auto blocks = import_tei_blocks(events, end, i, "sp", division_depth, context);
    if (!blocks) return blocks;
    // With a speaker, the blocks are wrapped in one ":" block that carries the lemma. Without one
    // they are passed up as they are, so no unlabelled wrapper appears.
    if (!lemma.empty()) {
      GemsuBlock dialogue = tei_sim_block(":", std::move(blocks->blocks));
      std::get<GemsuBlock::Simmere>(dialogue.node).lemma = std::move(lemma);
      out.push_back(std::move(dialogue));
    } else {
      out = std::move(blocks->blocks);
    }
    // Blocks lifted from the speaker label come after the speech, since the lemma holds inlines
    // and has no room for them.
    append_blocks(out, std::move(speaker_lifted));
    return BlocksRead{std::move(out), blocks->next};
  }

  Strophe lines;
  // The speech builds a single strophe, so there are no finished ones to offer when a note's
  // callout is placed. This empty list fills that argument.
  NodeList<Strophe> none;
  BlockList extra;
  for (i = first; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text() && blank(e.text)) {
      ++i;
    } else if ((e.opens("l") || e.opens("stage") || e.opens("note")) && e.self_closing) {
      ++i;
    } else if (e.opens("l") || e.opens("stage")) {
      auto line = tei_line(events, end, i, extra, context);
      if (!line) return std::unexpected(std::move(line.error()));
      if (e.name == "stage") {
        // A stage direction between lines becomes an entry of its own among them, marked ":(", so
        // it keeps its position in the verse.
        lines.push_back(inline_sim_list(":(", std::move(line->inlines), {}));
      } else {
        lines.push_back(std::move(line->inlines));
      }
      i = line->next;
    } else if (e.opens("lg") || e.closes("lg")) {
      // Group tags are dropped on both sides, so line groups do not split a speech: two `lg` of
      // four lines each give one strophe of eight.
      ++i;
    } else if (e.opens("lb") || e.opens("pb") || e.opens("gap") || e.opens("milestone")) {
      // A gap stands as a line of its own, and so does a milestone when one can be made from it.
      // `lb` and `pb` leave no trace here. In each case the element is then skipped whole.
      if (e.name == "gap") lines.push_back({text_inline("[\u2026]")});
      if (e.name == "milestone")
        if (auto m = tei_milestone_of(e)) lines.push_back({std::move(*m)});
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.opens("note")) {
      auto note = tei_footnote(events, end, i, context);
      if (!note) return std::unexpected(std::move(note.error()));
      // The callout goes among the lines read so far, while the footnote itself waits in `extra`
      // to follow the speech.
      tei_place_callout(lines, none, std::move(note->callout));
      extra.push_back(std::move(note->footnote));
      i = note->next;
    } else if (e.closes("sp")) {
      GemsuBlock::Stichoi speech;
      // The symbol has to be chosen before the next statement moves `lemma` away; afterwards the
      // test would no longer tell whether there was a speaker.
      speech.symbol = lemma.empty() ? "~" : ":~";
      speech.lemma = std::move(lemma);
      speech.strophes.push_back(std::move(lines));
      out.push_back(GemsuBlock{std::move(speech)});
      append_blocks(out, std::move(speaker_lifted));
      // Output order is the speech, then what its speaker label lifted, then what its lines, notes
      // and unmapped elements gave.
      append_blocks(out, std::move(extra));
      return BlocksRead{std::move(out), i + 1};
    } else if (e.is_close()) {
      return tei_fail("unexpected " + e.written() + " in a verse speech" + events.place(i));
    } else {
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append_blocks(extra, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("sp");
}

// Reads the verse of an `ab` into strophes. Unlike a verse speech, the end of a line group does
// close a strophe here. Footnotes and other blocks collect in `out.lifted`, and the caller gets
// the index after `</ab>` in `out.next`.
Result<AbVerseRead> import_tei_ab_verse(const XmlEventList& events, std::size_t end, std::size_t start,
                                        TeiImportContext& context) {
  AbVerseRead out;
  Strophe current;
  auto close_strophe = [&] {
    // An empty strophe is never stored, so `</lg>` followed directly by `</ab>` closes just once.
    // The `clear()` is needed because a moved-from container has no guaranteed content, and
    // `current` is used again for the next group.
    if (!current.empty()) out.strophes.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if ((e.is_text() && blank(e.text)) || e.opens("lg") || ((e.opens("l") || e.opens("note")) && e.self_closing)) {
      ++i;
    } else if (e.opens("l")) {
      auto line = tei_line(events, end, i, out.lifted, context);
      if (!line) return std::unexpected(std::move(line.error()));
      current.push_back(std::move(line->inlines));
      i = line->next;
    } else if (e.closes("lg")) {
      close_strophe();
      ++i;
    } else if (e.opens("note")) {
      auto note = tei_footnote(events, end, i, context);
      if (!note) return std::unexpected(std::move(note.error()));
      // The finished strophes are passed along with the open one because a note may stand after
      // `</lg>`, when `current` has just been emptied.
      tei_place_callout(current, out.strophes, std::move(note->callout));
      out.lifted.push_back(std::move(note->footnote));
      i = note->next;
    } else if (e.closes("ab")) {
      // Lines outside any group, or after the last one, are still in `current` at this point and
      // would be lost without this call.
      close_strophe();
      out.next = i + 1;
      return out;
    } else if (e.is_close()) {
      return tei_fail("unexpected " + e.written() + " in an <ab> verse" + events.place(i));
    } else {
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append_blocks(out.lifted, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("ab");
}

// ---------------------------------------------------------------- cast lists

Result<BlocksRead> import_tei_cast_list(const XmlEventList& events, std::size_t end, std::size_t start,
                                        std::string_view closing, TeiImportContext& context) {
  // Groups nest by recursion, so each level holds its own guard until it returns and deep nesting
  // ends in an error result.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  BlockList blocks;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    const bool content = e.is_open() && one_of(e.name, {"head", "castItem", "castGroup", "roleDesc"});
    if ((e.is_text() && blank(e.text)) || (content && e.self_closing)) {
      ++i;
    } else if (e.opens("castGroup")) {
      // The nested call ends at `</castGroup>` instead of the outer closing name. Its blocks are
      // spliced into this list, so the grouping leaves no block of its own.
      auto group = import_tei_cast_list(events, end, i + 1, "castGroup", context);
      if (!group) return group;
      append_blocks(blocks, std::move(group->blocks));
      i = group->next;
    } else if (content) {
      auto run = import_tei_inlines(events, end, i + 1, e.name, context);
      if (!run) return std::unexpected(std::move(run.error()));
      if (e.name == "head") {
        blocks.push_back(paragraph_with_inline_sim("#_", std::move(run->inlines), std::nullopt));
      } else if (e.name == "castItem") {
        // The item's `xml:id` goes along as its onym. Heads and cast items give a paragraph even
        // when their run is empty, while a `roleDesc` needs content.
        blocks.push_back(paragraph_with_inline_sim(":!", std::move(run->inlines), xml_id_onym(e.attrs)));
      } else if (!run->inlines.empty()) {
        blocks.push_back(tei_paragraph(std::move(run->inlines)));
      }
      append_blocks(blocks, std::move(run->lifted));
      i = run->next;
    } else if (e.closes(closing)) {
      return BlocksRead{std::move(blocks), i + 1};
    } else if (e.is_text()) {
      // Loose text in a cast list is a paragraph of it.
      blocks.push_back(tei_paragraph({text_inline(collapse_whitespace(trim_white_space(unescape_xml_entities(e.text))))}));
      ++i;
    } else if (e.is_open() && e.self_closing) {
      ++i;
    } else if (e.is_open()) {
      // Any other element (a paragraph, a note, a list of roles) gives its blocks.
      auto inner = import_tei_blocks(events, end, i + 1, e.name, 0, context);
      if (!inner) return inner;
      append_blocks(blocks, std::move(inner->blocks));
      i = inner->next;
    } else {
      return tei_fail("unexpected " + e.written() + " in <" + std::string(closing) + ">" + events.place(i));
    }
  }
  return tei_unterminated(closing);
}

// ---------------------------------------------------------------- tables

namespace {

// A span attribute that reads as an unsigned number of at least 2.
bool tei_span_of(std::optional<std::string_view> value) {
  // A value that is absent or not a number counts as no span, and so does "1", which is the
  // ordinary size of a cell. "2" is the smallest that gets a mark.
  const auto n = tei_taxis_number(value);
  return n && *n >= 2;
}

// Content a table holds outside its cells: bare text is a paragraph of
// itself alone (a loose run would take the rows after it in).
Result<BlocksRead> tei_table_stray(const XmlEventList& events, std::size_t end, std::size_t i,
                                   TeiImportContext& context) {
  // Both callers have already passed blank text over, so a text event arriving here has something
  // to show and cannot yield an empty paragraph.
  if (!events[i].is_text()) return read_tei_unmapped(events, end, i, context);
  BlockList blocks;
  blocks.push_back(tei_paragraph({text_inline(collapse_whitespace(trim_white_space(unescape_xml_entities(events[i].text))))}));
  return BlocksRead{std::move(blocks), i + 1};
}

// One `row` from after its start tag: its cells, their lifted blocks to `lifted`.
Result<std::size_t> tei_table_row(const XmlEventList& events, std::size_t end, std::size_t start,
                                  GemsuBlock::Simmere& row, BlockList& lifted, TeiImportContext& context) {
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("row")) return i + 1;
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    if (e.is_close()) return tei_fail("unexpected " + e.written() + " in <row>" + events.place(i));
    if (!e.opens("cell")) {
      // What stands between cells follows the table.
      auto kept = tei_table_stray(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append_blocks(lifted, std::move(kept->blocks));
      i = kept->next;
      continue;
    }
    InlineList inlines;
    // Span marks come first in the cell and carry the attribute's text as written. A cell with
    // `cols="2"`, `rows="3"` and the text "x" becomes "+>" with 2, "+_" with 3, a space, then x.
    if (const auto cols = attr_value(e.attrs, "cols"); tei_span_of(cols)) inlines.push_back(make_monosim("+>", *cols));
    if (const auto rows = attr_value(e.attrs, "rows"); tei_span_of(rows)) inlines.push_back(make_monosim("+_", *rows));
    std::size_t next = i + 1;
    if (!e.self_closing) {
      auto run = import_tei_inlines(events, end, i + 1, "cell", context);
      if (!run) return std::unexpected(std::move(run.error()));
      append_blocks(lifted, std::move(run->lifted));
      // Trimming before the test below matters: a cell of white space alone gets neither a
      // separating space nor a paragraph.
      trim_inline_run(run->inlines);
      if (!inlines.empty() && !run->inlines.empty()) inlines.push_back(text_inline(" "));
      append_inlines(inlines, std::move(run->inlines));
      next = run->next;
    }
    GemsuBlock cell = tei_sim_block("+:", {});
    if (!inlines.empty()) std::get<GemsuBlock::Simmere>(cell.node).grammata.push_back(tei_paragraph(std::move(inlines)));
    // The cell is added even when it has no content, so the later cells of the row keep their
    // column.
    row.grammata.push_back(std::move(cell));
    i = next;
  }
  return tei_unterminated("row");
}

}  // namespace

// Builds a table from its head and rows. Blocks that cells, the head or stray content give up are
// gathered in one list and returned beside the table, in document order.
Result<BlockRead> tei_table_block(const XmlEventList& events, std::size_t end, std::size_t start,
                                  TeiImportContext& context) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  InlineList lemma;
  BlockList rows;
  BlockList lifted;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("table")) return BlockRead{make_table_block(std::move(lemma), std::move(rows)), std::move(lifted), i + 1};
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    if (e.opens("head")) {
      auto run = import_tei_inlines(events, end, i + 1, "head", context);
      if (!run) return std::unexpected(std::move(run.error()));
      lemma = std::move(run->inlines);
      append_blocks(lifted, std::move(run->lifted));
      i = run->next;
    } else if (e.opens("row")) {
      // Without a `role` attribute the comparison is false, so such a row is an ordinary "+-" row;
      // just the exact value "label" gives "+=".
      const bool label = attr_value(e.attrs, "role") == "label";
      GemsuBlock row = tei_sim_block(label ? "+=" : "+-", {});
      std::size_t next = i + 1;
      if (!e.self_closing) {
        // The cells are written straight into the block held by `row`, so `row` must not be moved
        // into `rows` until this call has returned. A self-closing row skips the call and is
        // stored without cells.
        auto read = tei_table_row(events, end, i + 1, std::get<GemsuBlock::Simmere>(row.node), lifted, context);
        if (!read) return std::unexpected(std::move(read.error()));
        next = *read;
      }
      rows.push_back(std::move(row));
      i = next;
    } else if (e.is_close()) {
      return tei_fail("unexpected " + e.written() + " in <table>" + events.place(i));
    } else {
      auto kept = tei_table_stray(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append_blocks(lifted, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("table");
}

}  // namespace nilvo::gemsu
