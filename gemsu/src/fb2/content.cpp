// The FictionBook content readers: blocks, titles, poems, tables and inlines
// over the flat event list, each returning the index after what it read.

#include "gemsu/src/fb2/fb2.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// The text given to each self-closing empty-line element met among blocks, where it is wrapped as
// a "**" paragraph.
const std::string fb2_section_break = " * * * ";


// Expects a name that has already been through `media_name`. With separators gone, "." and ".."
// are the names left that would still mean a folder; "../x" arrives as "..-x" and is kept.
bool fb2_media_name_kept(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// `more` after `gathered`, one blank between two non-empty runs.
void fb2_join_with_space(InlineList& gathered, InlineList more) {
  // Testing both sides keeps blanks off the ends: joining "One" and "Two" gives "One Two", while
  // an empty paragraph before, between or after them adds nothing.
  if (!gathered.empty() && !more.empty()) gathered.push_back(text_inline(" "));
  append_inlines(gathered, std::move(more));
}

GemsuBlock fb2_endo_sim_paragraph(std::string_view sigil, InlineList inlines) {
  return paragraph_with_inline_sim(sigil, std::move(inlines), std::nullopt);
}

// `genoses` is empty for strong and emphasis, whose sigil says enough; sub, sup and strikethrough
// share the "," sigil and are told apart by the element name passed here.
GemsuInline fb2_endo_sim(std::string_view sigil, InlineList content, std::vector<std::string> genoses) {
  return GemsuInline{GemsuInline::Simmere{std::string(sigil), std::move(content), true,
                                          Episim{std::nullopt, std::move(genoses)}, 1}};
}

// The walk of `collect_text_until`; `out` null when the text is not wanted
// (a binary's base64 is stepped over, never decoded).
std::size_t fb2_walk_until(const XmlEventList& events, std::size_t start, std::string_view element,
                           std::string* out) {
  // Counts open elements of the same name inside the one being read. `start` must lie after that
  // element's own start tag, or its end tag would only bring the count back to 0 and the walk
  // would run on.
  std::size_t depth = 0;
  for (std::size_t i = start; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      if (out != nullptr) *out += unescape_xml_entities(e.text);
    } else if (e.opens(element) && !e.self_closing) {
      // A self-closing element adds no depth because the walk expects no end tag for it; counting
      // it would make the walk miss the real end.
      ++depth;
    } else if (e.closes(element)) {
      // At depth 0 this end tag belongs to the element being read. In
      // "<code>a<code>b</code>c</code>" the first end tag lowers the depth from 1 to 0 and the
      // second one returns, with "abc" gathered.
      if (depth == 0) return i + 1;
      --depth;
    }
  }
  // With no end tag the index equals the list's length, which ends the callers' `i <
  // events.size()` loops without an error.
  return events.size();
}

// Chooses between three results: a "^" deixis for a call to a known note, a ">" monosim with the
// link's words for a known section, and the words with the address for an outside target. An
// inside target that is not known leaves just the words, so no reference to a missing onym is
// made.
Result<InlinesRead> fb2_read_link(Fb2Context& context, const XmlEventList& events, std::size_t start,
                                  std::span<const XmlAttribute> attrs) {
  const std::string_view target = link_target(attrs).value_or(std::string_view());
  // The content is read before the target is looked at, since every outcome needs the index after
  // the link's end tag, even the note call that drops the words.
  Result<InlinesRead> content = read_fb2_inlines(context, events, start, "a");
  if (!content || target.empty()) return content;
  InlineList out;
  if (target.starts_with('#')) {
    const std::string_view id = target.substr(1);
    if (attr_value(attrs, "type") == std::optional<std::string_view>("note")) {
      // The id goes through `fb2_note_onym` before the lookup, so `note_onyms` must hold onyms in
      // that same converted form and be filled before any link is read.
      if (std::optional<std::string> onym = known_note_onym(fb2_note_onym(id), context)) {
        // The call-out's own words, such as a bracketed number, are not carried over; the deixis
        // alone stands for them.
        out.push_back(GemsuInline{GemsuInline::Deixis{"^", std::move(*onym), Episim{}}});
        return InlinesRead{std::move(out), content->next};
      }
    } else if (context.section_onyms.contains(id)) {
      // The link's words stay its text; the section is its target.
      out.push_back(make_monosim(">", id));
      // A link without words stays a bare monosim; otherwise monosim and words are wrapped
      // together in one diaphane.
      if (!content->inlines.empty()) {
        append_inlines(out, std::move(content->inlines));
        InlineList linked = std::move(out);
        // A moved-from list has no promised content, so it is cleared before the diaphane is put
        // into it.
        out.clear();
        out.push_back(GemsuInline{GemsuInline::Diaphane{std::move(linked), Episim{}}});
      }
      return InlinesRead{std::move(out), content->next};
    }
    return content;
  }
  // The plain text has to be gathered first, because the callback below moves the inlines out of
  // `content`. Only the inlines are moved, so `content->next` can still be read afterwards.
  std::string plain;
  inline_plain_text_with_verbatim(content->inlines, plain);
  Result<InlineList> linked = text_with_link(plain, target, same_trimmed_text, [&](std::string_view) -> Result<InlineList> {
    return std::move(content->inlines);
  });
  if (!linked) return std::unexpected(linked.error());
  return InlinesRead{std::move(*linked), content->next};
}

// From after the table's start tag: one line per row, "| cell " per cell; a
// first row of th cells only is the header, a rule line below it.
Result<BlocksRead> fb2_read_table(Fb2Context& context, const XmlEventList& events, std::size_t start) {
  Strophe lines;
  std::size_t i = start;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("table")) {
      ++i;
      break;
    }
    // Anything that is not a row start is passed one event at a time, not skipped whole, so rows
    // inside a wrapping element are still found.
    if (!e.opens("tr")) {
      ++i;
      continue;
    }
    StichosLine line;
    // True just for the first row written. A header puts its rule line into `lines` as well, so no
    // later row can count as one.
    bool header = lines.empty();
    ++i;
    if (!e.self_closing) {
      while (i < events.size()) {
        const XmlEvent cell = events[i];
        if (cell.closes("tr")) {
          ++i;
          break;
        }
        if (!cell.opens("td") && !cell.opens("th")) {
          ++i;
          continue;
        }
        // One td is enough to make the row an ordinary one, whatever the other cells are.
        if (!cell.opens("th")) header = false;
        line.push_back(text_inline("| "));
        if (cell.self_closing) {
          ++i;
        } else {
          // The cell's own name is the end name, so a th ends at its th tag and a td at its td
          // tag; the returned index is already past it.
          Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, cell.name);
          if (!read) return std::unexpected(read.error());
          append_inlines(line, std::move(read->inlines));
          i = read->next;
        }
        line.push_back(text_inline(" "));
      }
    }
    // A row without cells would otherwise pass as a header, as it has no td to clear the flag. The
    // test must come before the closing bar is added, which makes each line non-empty.
    header = header && line.size() > 0;
    // Two cells A and B give "| A | B |": each adds "| ", its inlines and a blank, and this bar
    // closes the row.
    line.push_back(text_inline("|"));
    lines.push_back(std::move(line));
    if (header) lines.push_back(StichosLine{text_inline("|---|")});
  }
  GemsuBlock::Stichoi table;
  table.symbol = "+";
  table.strophes.push_back(std::move(lines));
  BlocksRead out;
  out.blocks.push_back(GemsuBlock{std::move(table)});
  out.next = i;
  return out;
}

// An epigraph or a citation: its blocks under the sigil, its author the hypograph.
Result<BlocksRead> fb2_read_quotation(Fb2Context& context, const XmlEventList& events, std::size_t start,
                                      std::string_view element, std::string_view sigil, std::size_t level) {
  // `level` is handed on unchanged, so a section inside the quotation is numbered as if it stood
  // beside it.
  Result<Fb2BlocksRead> read = read_fb2_blocks(context, events, start, element, level);
  if (!read) return std::unexpected(read.error());
  BlocksRead out;
  out.blocks.push_back(
      para_sim_block(sigil, {}, std::move(read->blocks), std::move(read->text_author), std::nullopt));
  out.next = read->next;
  return out;
}

}  // namespace

Result<Fb2Level> enter_fb2_level(Fb2Context& context) {
  // The check comes before the increment, so a refused level leaves the counter as it was. Depth
  // 63 may still rise to 64; at 64 the call fails.
  if (context.depth + 1 > max_fb2_nesting)
    return std::unexpected(import_error("fb2", ImportErrorKind::Other,
                                        "elements nested deeper than " + std::to_string(max_fb2_nesting) + " levels"));
  ++context.depth;
  // The caller must hold the result in a named local for the whole reading, since its destructor
  // lowers the counter. Moving it into the result empties the source, so the counter drops once
  // per entry.
  return Fb2Level(context);
}

GemsuBlock para_sim_block(std::string_view sigil, InlineList lemma, BlockList content, InlineList hypograph,
                          std::optional<std::string> onym) {
  GemsuBlock::Simmere sim;
  sim.symbol = std::string(sigil);
  sim.lemma = std::move(lemma);
  sim.grammata = std::move(content);
  sim.hypograph = std::move(hypograph);
  sim.matches_brackets = true;
  sim.episim.onym = std::move(onym);
  return GemsuBlock{std::move(sim)};
}

std::optional<std::string_view> link_target(std::span<const XmlAttribute> attrs) {
  for (const XmlAttribute& a : attrs) {
    const std::string_view name = a.name;
    // Attributes are tried in written order and the first match wins. The prefix is not resolved,
    // so any name ending in ":href" counts, whichever namespace it is bound to.
    if (name == "href" || name == "xlink:href" || name == "l:href" || (name.size() >= 5 && name.ends_with(":href")))
      return std::string_view(a.value);
  }
  return std::nullopt;
}

std::optional<std::string> fb2_note_onym(std::string_view id) {
  if (id.empty()) return std::nullopt;
  if (is_valid_sim_name(id)) return std::string(id);
  // For an id that is not a sim name: "n.1", if refused above, starts as "fb2", gains "-n", ends
  // the run at the dot and gains "-1", giving "fb2-n-1".
  std::string out = "fb2";
  bool after_word = false;
  for (std::size_t at = 0; at < id.size();) {
    const std::size_t from = at;
    // `next_code_point` moves `at` forward, so `from` to `at` spans the bytes of one code point
    // and a multi-byte letter is copied whole.
    const char32_t c = next_code_point(id, at);
    if (is_query_letter(c) || is_query_digit(c)) {
      if (!after_word) out += '-';
      out.append(id.substr(from, at - from));
      after_word = true;
    } else {
      after_word = false;
    }
  }
  // Still the three bytes of "fb2", so no letter or digit was found and there is nothing to name
  // the note by.
  if (out.size() == 3) return std::nullopt;
  return out;
}

// Takes an optional so that the result of `fb2_note_onym` can be passed straight in; an id that
// gave no onym simply stays unknown.
std::optional<std::string> known_note_onym(std::optional<std::string> onym, const Fb2Context& context) {
  if (onym && context.note_onyms.contains(*onym)) return onym;
  return std::nullopt;
}

// Shares its walk with `fb2_skip_until`, so both agree on where an element ends, nested elements
// of the same name included.
CollectedText collect_text_until(const XmlEventList& events, std::size_t start, std::string_view element) {
  CollectedText out;
  out.next = fb2_walk_until(events, start, element, &out.text);
  return out;
}

std::size_t fb2_skip_until(const XmlEventList& events, std::size_t start, std::string_view element) {
  return fb2_walk_until(events, start, element, nullptr);
}

std::string media_name(std::string_view text) {
  std::string out(text);
  // Working byte by byte cannot split a UTF-8 character, as these two ASCII bytes never occur
  // inside a multi-byte one. "a/b" becomes "a-b".
  for (char& c : out)
    if (c == '/' || c == '\\') c = '-';
  return out;
}

bool has_sectioning_block(const BlockList& blocks) {
  // Looks at the given blocks only, not into their contents: a section inside a citation does not
  // count.
  for (const GemsuBlock& block : blocks) {
    const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node);
    if (sim != nullptr && one_of(sim->symbol, {"#", "_", "==", "##", "_=", "_-", "_:", "_/", ":=", ":#", "===",
                                               "###", "####"}))
      return true;
  }
  return false;
}

// Descends recursively: each element that is not self-closing is consumed through its own end tag
// by the reader it is given to, so an end tag named `end_name` seen in this loop is the one that
// closes this reading. `level` is the section depth around the blocks, and only a section raises
// it.
Result<Fb2BlocksRead> read_fb2_blocks(Fb2Context& context, const XmlEventList& events, std::size_t start,
                                      std::string_view end_name, std::size_t level) {
  Result<Fb2Level> entered = enter_fb2_level(context);
  if (!entered) return std::unexpected(entered.error());
  Fb2BlocksRead out;
  std::size_t i = start;
  auto fail = [](const GemsuError& error) { return std::unexpected(error); };
  while (i < events.size()) {
    // Checked on every round, so a long flat list is bounded as well as a deep one, which the
    // nesting limit alone would not stop.
    if (auto spent = check_memory_budget(); !spent) return fail(spent.error());
    const XmlEvent e = events[i];
    // Text lying directly between blocks is dropped here, and so is an end tag with another name,
    // which does not end the reading.
    if (!e.is_open()) {
      ++i;
      if (e.is_close() && e.name == end_name) {
        out.next = i;
        return out;
      }
      continue;
    }
    const std::string_view name = e.name;
    // Must come before the readers below: they look for an end tag, and for an element without one
    // they would swallow the blocks that follow it.
    if (e.self_closing) {
      if (name == "image") {
        const std::optional<std::string_view> target = link_target(e.attrs);
        // Only a reference into the book itself names a media file: "#cover.jpg" becomes
        // "media/cover.jpg", while an outside address gives no block.
        if (target && target->starts_with('#')) {
          const std::string file = media_name(target->substr(1));
          if (fb2_media_name_kept(file)) out.blocks.push_back(GemsuBlock{GemsuBlock::Enmedia{"media/" + file}});
        }
      } else if (name == "empty-line") {
        out.blocks.push_back(fb2_endo_sim_paragraph("**", {text_inline(fb2_section_break)}));
      }
      ++i;
      continue;
    }
    if (name == "p" || name == "subtitle") {
      Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, name);
      if (!read) return fail(read.error());
      if (!read->inlines.empty()) {
        if (name == "p")
          out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(read->inlines)}});
        else
          out.blocks.push_back(fb2_endo_sim_paragraph("#_", std::move(read->inlines)));
      }
      i = read->next;
    } else if (name == "section") {
      std::optional<std::string> onym;
      // An id that is not a sim name is dropped and the section stays without an onym, but its
      // content is still read.
      if (const auto id = attr_value(e.attrs, "id"); id && is_valid_sim_name(*id)) onym = std::string(*id);
      Result<Fb2BlocksRead> read = read_fb2_blocks(context, events, i + 1, "section", level + 1);
      if (!read) return fail(read.error());
      // Taken before the call because the title is moved in the same argument list, and the order
      // in which arguments are set up is not fixed.
      const bool titled = !read->title.empty();
      out.blocks.push_back(para_sim_block(titled ? section_heading_sigil(level + 1) : "_", std::move(read->title),
                                          std::move(read->blocks), {}, std::move(onym)));
      i = read->next;
    } else if (name == "title") {
      Result<InlinesRead> read = read_fb2_title(context, events, i + 1);
      if (!read) return fail(read.error());
      // The title is handed to the caller instead of becoming a block, since it is the caller who
      // knows whether it is a section's lemma or a heading.
      out.title = std::move(read->inlines);
      i = read->next;
    } else if (name == "epigraph" || name == "cite") {
      Result<BlocksRead> read = fb2_read_quotation(context, events, i + 1, name, name == "cite" ? "\"" : "\"/", level);
      if (!read) return fail(read.error());
      append_blocks(out.blocks, std::move(read->blocks));
      i = read->next;
    } else if (name == "poem" || name == "table") {
      Result<BlocksRead> read =
          name == "poem" ? read_fb2_poem(context, events, i + 1) : fb2_read_table(context, events, i + 1);
      if (!read) return fail(read.error());
      append_blocks(out.blocks, std::move(read->blocks));
      i = read->next;
    } else if (name == "text-author") {
      Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, "text-author");
      if (!read) return fail(read.error());
      // Several authors at one level are gathered into one run, parted by a blank.
      fb2_join_with_space(out.text_author, std::move(read->inlines));
      i = read->next;
    } else if (name == "annotation" || name == "image") {
      Result<std::size_t> end = find_matching_end(events, i + 1, name);
      if (!end) return fail(end.error());
      i = *end;
    } else {
      // An element without a reader of its own is transparent: its blocks are spliced in at the
      // same section level. It still uses up one level of nesting.
      Result<Fb2BlocksRead> read = read_fb2_blocks(context, events, i + 1, name, level);
      if (!read) return fail(read.error());
      append_blocks(out.blocks, std::move(read->blocks));
      // A title from inside a wrapper only fills a gap and never replaces one already found,
      // whereas a title directly at this level does replace it.
      if (out.title.empty()) out.title = std::move(read->title);
      append_inlines(out.text_author, std::move(read->text_author));
      i = read->next;
    }
  }
  out.next = events.size();
  return out;
}

Result<InlinesRead> read_fb2_title(Fb2Context& context, const XmlEventList& events, std::size_t start) {
  InlinesRead out;
  std::size_t i = start;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("title")) {
      out.next = i + 1;
      return out;
    }
    // Text outside paragraphs is passed over, and other elements are stepped into event by event,
    // so a paragraph inside one still counts.
    if (!e.opens("p") || e.self_closing) {
      ++i;
      continue;
    }
    Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, "p");
    if (!read) return std::unexpected(read.error());
    fb2_join_with_space(out.inlines, std::move(read->inlines));
    i = read->next;
  }
  out.next = events.size();
  return out;
}

// Sorts the parts by kind while walking, so the output order is fixed wherever they stood:
// epigraphs, the verse block, then dates. `leading` starts with the epigraphs and ends as the
// whole result.
Result<BlocksRead> read_fb2_poem(Fb2Context& context, const XmlEventList& events, std::size_t start) {
  BlocksRead leading;
  InlineList title;
  NodeList<Strophe> strophes;
  InlineList author;
  BlockList dates;
  std::size_t i = start;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("poem")) {
      ++i;
      break;
    }
    if (!e.is_open() || e.self_closing) {
      ++i;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "title") {
      Result<InlinesRead> read = read_fb2_title(context, events, i + 1);
      if (!read) return std::unexpected(read.error());
      title = std::move(read->inlines);
      i = read->next;
    } else if (name == "epigraph") {
      Result<BlocksRead> read = fb2_read_quotation(context, events, i + 1, "epigraph", "\"/", 0);
      if (!read) return std::unexpected(read.error());
      append_blocks(leading.blocks, std::move(read->blocks));
      i = read->next;
    } else if (name == "stanza") {
      Strophe lines;
      ++i;
      while (i < events.size()) {
        const XmlEvent s = events[i];
        if (s.closes("stanza")) {
          ++i;
          break;
        }
        if (s.opens("v")) {
          if (s.self_closing) {
            // An empty verse is kept as an empty line, so the stanza keeps its spacing; an empty
            // title or subtitle below adds no line.
            lines.emplace_back();
            ++i;
            continue;
          }
          Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, "v");
          if (!read) return std::unexpected(read.error());
          lines.push_back(std::move(read->inlines));
          i = read->next;
        } else if ((s.opens("title") || s.opens("subtitle")) && !s.self_closing) {
          // A stanza's title and subtitle are lines of their own before its verses.
          Result<InlinesRead> read = s.name == "title" ? read_fb2_title(context, events, i + 1)
                                                       : read_fb2_inlines(context, events, i + 1, "subtitle");
          if (!read) return std::unexpected(read.error());
          if (!read->inlines.empty()) lines.push_back(std::move(read->inlines));
          i = read->next;
        } else {
          ++i;
        }
      }
      // A stanza that gave no lines leaves no empty strophe behind.
      if (!lines.empty()) strophes.push_back(std::move(lines));
    } else if (name == "subtitle") {
      // A subtitle between stanzas is a line of its own.
      Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, name);
      if (!read) return std::unexpected(read.error());
      // A strophe of a single line keeps the subtitle in its place between the stanzas around it.
      if (!read->inlines.empty()) strophes.push_back(Strophe{std::move(read->inlines)});
      i = read->next;
    } else if (name == "text-author" || name == "date") {
      Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, name);
      if (!read) return std::unexpected(read.error());
      if (name == "date") {
        if (!read->inlines.empty()) dates.push_back(fb2_endo_sim_paragraph("-/", std::move(read->inlines)));
      } else {
        fb2_join_with_space(author, std::move(read->inlines));
      }
      i = read->next;
    } else {
      // Unlike the block reader, a poem does not look into elements it has no case for; they are
      // skipped whole.
      Result<std::size_t> end = find_matching_end(events, i + 1, name);
      if (!end) return std::unexpected(end.error());
      i = *end;
    }
  }
  GemsuBlock::Stichoi verse;
  verse.symbol = "~";
  verse.lemma = std::move(title);
  verse.strophes = std::move(strophes);
  verse.hypograph = std::move(author);
  // Added even when no strophe was found, so a poem holding only a title or an author still keeps
  // them.
  leading.blocks.push_back(GemsuBlock{std::move(verse)});
  append_blocks(leading.blocks, std::move(dates));
  leading.next = i;
  return leading;
}

// Reads mixed text and markup recursively up to `end_name`. Each nested element is read by its own
// call, then either wrapped in a sim or spliced into this run.
Result<InlinesRead> read_fb2_inlines(Fb2Context& context, const XmlEventList& events, std::size_t start,
                                     std::string_view end_name) {
  Result<Fb2Level> entered = enter_fb2_level(context);
  if (!entered) return std::unexpected(entered.error());
  InlinesRead out;
  // Set in advance for the case of a missing end tag; meeting the tag overwrites it.
  out.next = events.size();
  std::size_t i = start;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.is_close()) {
      ++i;
      if (e.name == end_name) {
        out.next = i;
        break;
      }
      continue;
    }
    if (e.is_text()) {
      // Entities are decoded before whitespace is collapsed, so a blank or line break written as a
      // character reference is treated like a plain one.
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) out.inlines.push_back(text_inline(std::move(text)));
      ++i;
      continue;
    }
    if (e.self_closing) {
      ++i;
      continue;
    }
    const std::string_view name = e.name;
    // Handled before the general descent so that whitespace in code stays as written; markup
    // inside it gives only its text.
    if (name == "code") {
      CollectedText code = collect_text_until(events, i + 1, "code");
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(code.text), Episim{}}});
      i = code.next;
      continue;
    }
    Result<InlinesRead> read =
        name == "a" ? fb2_read_link(context, events, i + 1, e.attrs) : read_fb2_inlines(context, events, i + 1, name);
    if (!read) return std::unexpected(read.error());
    if (name == "strong" || name == "emphasis") {
      out.inlines.push_back(fb2_endo_sim(name == "strong" ? "*" : "/", std::move(read->inlines), {}));
    } else if (name == "sub" || name == "sup" || name == "strikethrough") {
      out.inlines.push_back(fb2_endo_sim(",", std::move(read->inlines), {std::string(name)}));
    } else {
      // An unknown inline element loses its tag but keeps its content, in place.
      append_inlines(out.inlines, std::move(read->inlines));
    }
    i = read->next;
  }
  // Trimming happens before the run goes back, since callers test it for emptiness to decide
  // whether a paragraph or subtitle is kept and whether a section counts as titled.
  trim_inline_run(out.inlines);
  return out;
}

}  // namespace nilvo::gemsu
