// Scripture in USX (the XML form of USFM) into gv-usfm documents, and the
// book codes, references and builders the scripture importers share.

#include "gemsu/src/endo/endo.hpp"

#include "gemsu/src/dialektos/embedded.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

// Walks a flat list of XML events with one index and builds a document of book blocks from it.
// import_usx handles the book level and hands paragraph content to usx_inlines, which calls itself
// for nested elements and usx_note_body for notes. Each of these readers starts just after an
// opening tag and returns its inlines with the index after the matching close, where the caller
// resumes. Poetry lines gather in a ScripturePoetry, which has to be flushed before another block
// is pushed, or the blocks would fall out of order. Failures travel up as unexpected values that
// name the place in the source.
std::unexpected<GemsuError> usx_fail(std::string_view detail) { return std::unexpected(usx_import_error(detail)); }


// Internal symbols for the start and end of a quotation, put in an inline list by usx_inlines and
// removed again by usx_resolve_quotations before that list is returned. The leading NUL keeps them
// apart from the written symbols used here, such as "|" or "?>".
const std::string usx_quote_start = std::string(1, '\0') + "qt-s";
const std::string usx_quote_end = std::string(1, '\0') + "qt-e";

// Changes a to z and leaves other bytes alone, so it is independent of the locale and cannot
// damage UTF-8 sequences.
char usx_ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The table of data/scripture/usfm-books.tsv, read once: in its order, and
// sorted by upper-case code for the look-up.
struct UsfmBookTable {
  // Kept in file order for usfm_book_table.
  std::vector<UsfmBookCode> in_order;
  // The same rows ordered by `usfm`, which the binary search in find_usfm_book depends on.
  std::vector<UsfmBookCode> by_code;
};

const UsfmBookTable& usfm_book_rows() {
  // A function-local static is built on the first call, once even with several threads, so
  // references and pointers into it stay good for the rest of the run.
  static const UsfmBookTable table = [] {
    UsfmBookTable rows;
    std::string_view text;
    for (const gemsu_data::EmbeddedFile& f : gemsu_data::embedded_files())
      if (f.name == "usfm-books.tsv") text = f.bytes;
    for (std::string_view line : text_lines(text)) {
      // Empty lines, "#" comments and lines without a tab give no row.
      if (line.empty() || line.starts_with('#')) continue;
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      // The split is at the first tab: the USFM code before it, everything after it the OSIS code.
      rows.in_order.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    rows.by_code = rows.in_order;
    std::sort(rows.by_code.begin(), rows.by_code.end(),
              [](const UsfmBookCode& a, const UsfmBookCode& b) { return a.usfm < b.usfm; });
    return rows;
  }();
  return table;
}

// The row of a code in any ASCII letter case; the table's codes are upper case.
const UsfmBookCode* find_usfm_book(std::string_view code) {
  // Codes longer than 8 bytes are turned away before anything is copied, so a long stray word
  // costs nothing.
  if (code.empty() || code.size() > 8) return nullptr;
  std::string upper(code);
  for (char& c : upper) c = usx_ascii_upper(c);
  const auto& rows = usfm_book_rows().by_code;
  const auto at = std::lower_bound(rows.begin(), rows.end(), upper,
                                   [](const UsfmBookCode& row, const std::string& key) { return row.usfm < key; });
  // lower_bound gives the first row not below the key, which may be a different code or the end,
  // so equality is still tested.
  return at != rows.end() && at->usfm == upper ? &*at : nullptr;
}

std::string_view usx_trim(std::string_view text) { return trim_white_space(text); }

// Reads the quotation markers left in a container's list into "said" phrases.
InlineList usx_resolve_quotations(InlineList inlines) {
  bool marked = false;
  for (const GemsuInline& node : inlines)
    if (const auto* m = std::get_if<GemsuInline::Monosim>(&node.node); m && (m->symbol == usx_quote_start || m->symbol == usx_quote_end))
      marked = true;
  // Lists without markers, the common case, go back untouched and are not rebuilt.
  if (!marked) return inlines;
  InlineList out;
  // The speaker and content of the quotation being gathered; empty while outside one.
  std::optional<std::pair<std::string, InlineList>> open;
  // Ends the open quotation, if there is one. push_said drops a quotation with no content.
  auto close = [&] {
    if (open) push_said(out, open->first, std::move(open->second));
    open.reset();
  };
  for (GemsuInline& node : inlines) {
    const auto* m = std::get_if<GemsuInline::Monosim>(&node.node);
    if (m && m->symbol == usx_quote_start) {
      // Quotations do not nest here: a start marker inside an open one ends that one first. An end
      // marker with none open just disappears.
      close();
      open.emplace(m->param, InlineList{});
    } else if (m && m->symbol == usx_quote_end) {
      close();
    } else if (open) {
      open->second.push_back(std::move(node));
    } else {
      out.push_back(std::move(node));
    }
  }
  // A quotation still open at the container's end is closed there. One that runs over several
  // paragraphs therefore gives a phrase in the paragraph where it starts, and its later end marker
  // has no effect.
  close();
  return out;
}

// The guard must be held in a local for the whole of the recursive call, as usx_inlines does,
// because its lifetime is what marks the level as entered.
Result<ImportDepthGuard> usx_depth_guard() { return enter_import_depth("usx", ImportErrorKind::Other, max_tei_nesting); }

}  // namespace

// Gives a marker written without its level the level 1, so "s" becomes "s1", and folds "s4" into
// "s3". Markers outside the table come back unchanged.
std::string usfm_canonical_marker(std::string_view marker) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"s", "s1"},   {"s4", "s3"},   {"mt", "mt1"},   {"ms", "ms1"},   {"is", "is1"},
      {"io", "io1"}, {"pi", "pi1"}, {"li", "li1"}, {"ili", "ili1"}, {"imt", "imt1"}};
  for (const auto& [written, canonical] : table)
    if (written == marker) return std::string(canonical);
  return std::string(marker);
}

// Converts one reference. With a table row pairing GEN with Gen, "GEN 1:1-3" gives
// "Gen.1.1-Gen.1.3", "GEN 1-2" gives "Gen.1-Gen.2", and "GEN 1:1-2:3" gives "Gen.1.1-Gen.2.3". An
// unknown book or a first chapter that is not a number gives nullopt.
std::optional<std::string> usfm_book_codes(std::string_view reference) {
  reference = usx_trim(reference);
  const std::size_t space = reference.find(' ');
  // With no space `space` is npos and substr takes the whole text, so a bare book code is read as
  // a book with no chapter. The cuts at the dash and the colon below work the same way.
  const std::string_view book = usx_trim(reference.substr(0, space));
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : usx_trim(reference.substr(space + 1));
  const UsfmBookCode* found = find_usfm_book(book);
  if (found == nullptr) return std::nullopt;
  if (rest.empty()) return std::string(found->osis);
  const std::size_t dash = rest.find('-');
  const std::string_view start = usx_trim(rest.substr(0, dash));
  const std::optional<std::string_view> last =
      dash == std::string_view::npos ? std::nullopt : std::optional(usx_trim(rest.substr(dash + 1)));
  const std::size_t colon = start.find(':');
  const std::string_view chapter = usx_trim(start.substr(0, colon));
  const std::optional<std::string_view> verse =
      colon == std::string_view::npos ? std::nullopt : std::optional(usx_trim(start.substr(colon + 1)));
  // The starting chapter has to be ASCII digits. The verse and the range's end are copied as
  // written, so a verse like "3a" keeps its letter.
  if (chapter.empty() || !std::all_of(chapter.begin(), chapter.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::string out = std::string(found->osis) + "." + std::string(chapter);
  if (verse) out += "." + std::string(*verse);
  if (last) {
    // The book is written again after the dash, because both ends of the range are given as full
    // references.
    out += "-" + std::string(found->osis) + ".";
    const std::size_t end_colon = last->find(':');
    if (end_colon != std::string_view::npos) {
      out += std::string(usx_trim(last->substr(0, end_colon))) + "." + std::string(usx_trim(last->substr(end_colon + 1)));
    } else {
      // An end without a colon is a verse when the start had one, and then needs the start's
      // chapter before it; otherwise it is itself a chapter.
      if (verse) out += std::string(chapter) + ".";
      out += std::string(*last);
    }
  }
  return out;
}

std::span<const UsfmBookCode> usfm_book_table() { return usfm_book_rows().in_order; }

GemsuError usx_import_error(std::string_view message) { return import_error("usx", ImportErrorKind::Other, message); }

// Converts a list parted by semicolons into one parted by commas, "GEN 1:1;GEN 2:3" into
// "Gen.1.1,Gen.2.3". It is all or nothing: when one piece cannot be converted, the pieces already
// done are dropped and the whole original text becomes a slug.
std::string usx_loc_list(std::string_view loc) {
  std::string out;
  bool converted = true;
  std::string_view rest = loc;
  while (true) {
    const std::size_t semicolon = rest.find(';');
    const auto piece = usfm_book_codes(rest.substr(0, semicolon));
    if (!piece) {
      converted = false;
      break;
    }
    if (!out.empty()) out += ',';
    out += *piece;
    // Tested after the piece is added, so the last piece, which has no semicolon behind it, is
    // still included.
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return converted ? out : slug_from_text(loc);
}

// With a target, the content becomes a "ref" phrase whose first child is a "?>" symbol holding
// that target. Without one, the content joins the surrounding list with no phrase around it.
void push_reference(InlineList& inlines, std::optional<std::string> target, InlineList content) {
  if (!target) {
    append_inlines(inlines, std::move(content));
    return;
  }
  trim_inline_run(content);
  InlineList children;
  children.push_back(make_monosim("?>", *target));
  append_inlines(children, std::move(content));
  inlines.push_back(scripture_phrase("ref", std::move(children)));
}

// Adds a "said" phrase, with a "?:" symbol for the speaker first when one is known. Content that
// is empty after trimming adds nothing, so two adjacent markers leave no empty phrase.
void push_said(InlineList& inlines, std::string_view speaker, InlineList content) {
  trim_inline_run(content);
  if (content.empty()) return;
  InlineList children;
  if (!speaker.empty()) children.push_back(make_monosim("?:", speaker));
  append_inlines(children, std::move(content));
  inlines.push_back(scripture_phrase("said", std::move(children)));
}

void push_running_text(InlineList& inlines, std::string_view raw) {
  // References are decoded before white space is collapsed, so a line feed written as "&#10;" is
  // collapsed like a literal one.
  std::string text = collapse_whitespace(unescape_xml_entities(raw));
  // A symbol such as a verse milestone would otherwise run into the word after it: after "|" with
  // 1, the text "In" gets a space put before it.
  if (ends_with_mono(inlines) && !text.starts_with(' ')) inlines.push_back(text_inline(" "));
  if (!text.empty()) inlines.push_back(text_inline(std::move(text)));
}

void push_verse_milestone(InlineList& inlines, std::string_view number) {
  // True when nothing has to be added before the milestone: at the start of the list, or after
  // text that already ends in white space. After any other node, or text ending in a letter, a
  // space goes in first.
  bool spaced = inlines.empty();
  if (!spaced)
    if (const auto* t = std::get_if<GemsuInline::Text>(&inlines.back().node))
      spaced = !t->text.empty() && trim_white_space_end(t->text).size() < t->text.size();
  if (!spaced) inlines.push_back(text_inline(" "));
  inlines.push_back(make_monosim("|", number));
}

namespace {

// A note's origin ("fr", "xo"; trimmed) stands apart from the words after it,
// even where the source wrote them on: "1:2 Some read", never "1:2Some read".
void separate_note_origins(InlineList& body) {
  // The bound is k + 1 < size, not k < size - 1, because the size is unsigned and an empty body
  // would wrap around. It is read afresh on each turn since the loop inserts into the list.
  for (std::size_t k = 0; k + 1 < body.size(); ++k) {
    const auto* phrase = std::get_if<GemsuInline::Simmere>(&body[k].node);
    if (phrase == nullptr || phrase->episim.genoses.empty()) continue;
    if (!one_of(phrase->episim.genoses.front(), {"fr", "xo"})) continue;
    const auto* next = std::get_if<GemsuInline::Text>(&body[k + 1].node);
    // An empty text or one that starts with a space needs nothing. A following node that is not
    // text also gets the space, since its first word would touch the origin.
    if (next != nullptr && (next->text.empty() || next->text.front() == ' ')) continue;
    // The insertion may move the elements, so `phrase` and `next` must not be used after it.
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(k) + 1, text_inline(" "));
  }
}

}  // namespace

// Reads a note's content up to its closing tag. It differs from usx_inlines in which char styles
// it dissolves into the text, and it sets the origins apart once the body is complete.
Result<InlinesRead> usx_note_body(const XmlEventList& events, std::size_t end, std::size_t start) {
  InlineList out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) out.push_back(text_inline(std::move(text)));
      ++i;
    } else if (e.closes("note")) {
      separate_note_origins(out);
      return InlinesRead{std::move(out), i + 1};
    } else if (e.opens("ref") || e.opens("char")) {
      // A self-closing element has no closing tag to read up to; passing it to usx_inlines would
      // swallow what follows it.
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto content = usx_inlines(events, end, i + 1, e.name);
      if (!content) return content;
      if (e.name == "ref") {
        const auto loc = attr_value(e.attrs, "loc");
        push_reference(out, loc ? std::optional(usx_loc_list(*loc)) : std::nullopt, std::move(content->inlines));
      } else {
        const std::string style(attr_value(e.attrs, "style").value_or(""));
        // The words of these styles are the note's ordinary text, so they join the body directly.
        // Any other style becomes a phrase that carries the style as its genos.
        static constexpr std::string_view plain[] = {"w", "wh", "ft", "xt", "fk", "fq", "fqa", "fl", "xq"};
        if (std::find(std::begin(plain), std::end(plain), style) != std::end(plain)) {
          append_inlines(out, std::move(content->inlines));
        } else {
          // The origin is trimmed here so that the space separate_note_origins adds stands outside
          // the phrase.
          if (style == "fr" || style == "xo") trim_inline_run(content->inlines);
          out.push_back(scripture_phrase(style, std::move(content->inlines)));
        }
      }
      i = content->next;
    } else if (e.is_close()) {
      // Elements opened in the note are consumed together with their closing tags by the calls
      // above, so a close met here belongs to nothing in the note.
      return usx_fail("unexpected " + e.written() + " in a note" + events.place(i));
    } else if (e.self_closing) {
      ++i;
    } else {
      // Any other element in a note is its text.
      auto content = usx_inlines(events, end, i + 1, e.name);
      if (!content) return content;
      append_inlines(out, std::move(content->inlines));
      i = content->next;
    }
  }
  // Reached when the events run out before the closing tag.
  return std::unexpected(unterminated_error("usx", "note"));
}

Result<InlinesRead> usx_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                std::string_view container) {
  // Taken at each level of recursion and released on return, so deeply nested input ends in an
  // error instead of exhausting the stack.
  auto guard = usx_depth_guard();
  if (!guard) return std::unexpected(std::move(guard.error()));
  InlineList out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      push_running_text(out, e.text);
      ++i;
      continue;
    }
    if (e.is_close()) {
      // Quotation markers are resolved per container, so a marker does not pass from a nested span
      // into the text around it.
      if (e.name == container)
        return InlinesRead{usx_resolve_quotations(without_doubled_spaces(std::move(out))), i + 1};
      // An opened <ref> is read with its close by the recursive call, so a </ref> that gets here
      // has no partner and is passed over. Other stray closes are errors.
      if (e.name == "ref") {
        ++i;
        continue;
      }
      return usx_fail("unexpected " + e.written() + " in <" + std::string(container) + ">" + events.place(i));
    }
    const std::string_view name = e.name;
    if (name == "ms") {
      const std::string_view style = attr_value(e.attrs, "style").value_or("");
      // The level number may stand in the middle, so "qt-s" and "qt1-s" both start a quotation.
      // Other milestone styles add nothing.
      if (style.starts_with("qt") && style.ends_with("-s")) {
        out.push_back(make_monosim(usx_quote_start, slug_from_text(attr_value(e.attrs, "who").value_or(""))));
      } else if (style.starts_with("qt") && style.ends_with("-e")) {
        out.push_back(make_monosim(usx_quote_end, ""));
      }
      if (e.self_closing) {
        ++i;
      } else {
        // An <ms> written with a separate closing tag is skipped as a whole, so text inside it is
        // not read.
        auto next = find_matching_end(events, i + 1, "ms");
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
      }
    } else if (name == "ref" || name == "optbreak") {
      // An optional break is a space. If it has content, that follows the space, and without a
      // `loc` it joins the text directly.
      if (name == "optbreak") out.push_back(text_inline(" "));
      if (e.self_closing) {
        ++i;
        continue;
      }
      const auto loc = attr_value(e.attrs, "loc");
      auto content = usx_inlines(events, end, i + 1, name);
      if (!content) return content;
      push_reference(out, loc ? std::optional(usx_loc_list(*loc)) : std::nullopt, std::move(content->inlines));
      i = content->next;
    } else if (name == "note") {
      const std::string_view style = attr_value(e.attrs, "style").value_or("f");
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto body = usx_note_body(events, end, i + 1);
      if (!body) return body;
      // The note styles reduce to three: "x" and "ex" are cross references, "fe" stays as it is,
      // and anything else, "ef" for instance, counts as "f".
      const std::string genos = style == "x" || style == "ex" ? "x" : style == "fe" ? "fe" : "f";
      out.push_back(GemsuInline{GemsuInline::Simmere{"^", std::move(body->inlines), true, Episim{std::nullopt, {genos}}, 1}});
      i = body->next;
    } else if (name == "char") {
      // A <char> without a style is taken as "w", which the test below dissolves into the running
      // text.
      const std::optional<std::string_view> style = attr_value(e.attrs, "style").value_or("w");
      if (e.self_closing) {
        ++i;
        continue;
      }
      // Done before the content is read, so the space lands outside the span: verse 1 followed by
      // a span with "In" keeps the number and the word apart.
      if (ends_with_mono(out)) out.push_back(text_inline(" "));
      auto content = usx_inlines(events, end, i + 1, "char");
      if (!content) return content;
      // These styles only annotate words, so the words stay and the span goes.
      if (*style == "w" || *style == "wh" || *style == "wg" || *style == "wa" || *style == "rb") {
        append_inlines(out, std::move(content->inlines));
      } else {
        // White space at the span's edges stays outside it, parting its words from those around.
        const TrimmedEdges edges = trim_inline_run_edges(content->inlines);
        InlineList children;
        // The words of Christ name their speaker in the same form push_said uses, as the first
        // child of the phrase.
        if (*style == "wj") children.push_back(make_monosim("?:", words_of_christ_speaker));
        append_inlines(children, std::move(content->inlines));
        push_spaced_span(out, edges, scripture_phrase(std::string(*style), std::move(children)));
      }
      i = content->next;
    } else if (name == "verse") {
      // A verse element without a number, such as one that marks a verse's end, adds nothing.
      if (const auto number = attr_value(e.attrs, "number")) push_verse_milestone(out, *number);
      ++i;
    } else if (e.self_closing) {
      // A milestone or an empty element of another kind carries no text.
      ++i;
    } else {
      // Any other element (a figure's caption, a link) is its text.
      auto content = usx_inlines(events, end, i + 1, name);
      if (!content) return content;
      append_inlines(out, std::move(content->inlines));
      i = content->next;
    }
  }
  return std::unexpected(unterminated_error("usx", container));
}

namespace {

// A `table` from its start tag (a stray `row` or `cell` a table of its own):
// a "+" table of "+-" rows of "+:" cells, each cell a paragraph of its text.
Result<BlockRead> usx_table(const XmlEventList& events, std::size_t end, std::size_t at) {
  const XmlEvent open = events[at];
  // The index after the whole element. It bounds the loop below and is where import_usx goes on,
  // whatever the loop made of the content.
  Result<std::size_t> stop = pass_over_element(events, at, "usx");
  if (!stop) return std::unexpected(std::move(stop.error()));
  BlockList rows;
  // The row being filled. An engaged but empty list is a row without cells, while nullopt means
  // that no row is open.
  std::optional<BlockList> row;
  // For a table the loop starts inside it. For a stray row or cell it starts at that element
  // itself, so that the branches below see it.
  for (std::size_t i = open.opens("table") ? at + 1 : at; i < *stop && i < end;) {
    const XmlEvent e = events[i];
    if (e.opens("row")) {
      // A row that starts before the last one was closed finishes that one first.
      if (row) rows.push_back(markup_block_sim("+-", std::move(*row), 1));
      row = BlockList{};
      ++i;
      if (e.self_closing) {
        rows.push_back(markup_block_sim("+-", std::move(*row), 1));
        row.reset();
      }
    } else if (e.closes("row")) {
      if (row) rows.push_back(markup_block_sim("+-", std::move(*row), 1));
      // Moving the list out leaves the optional engaged, so without the reset the same row would
      // be added again, empty, after the loop.
      row.reset();
      ++i;
    } else if (e.opens("cell") && !e.self_closing) {
      auto content = usx_inlines(events, end, i + 1, "cell");
      if (!content) return std::unexpected(std::move(content.error()));
      BlockList cell;
      // A cell may come back without a paragraph; it is still added, which keeps the later cells
      // in their columns.
      if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(content->inlines)))
        cell.push_back(std::move(*paragraph));
      // A cell outside any row opens one, which the next row tag or the end of the loop finishes.
      if (!row) row = BlockList{};
      row->push_back(markup_block_sim("+:", std::move(cell), 1));
      i = content->next;
    } else {
      // Whatever stands between the cells, white space included, is passed over.
      ++i;
    }
  }
  if (row) rows.push_back(markup_block_sim("+-", std::move(*row), 1));
  return BlockRead{markup_block_sim("+", std::move(rows), 1), {}, *stop};
}

}  // namespace

Result<GemsuDocument> import_usx(std::string_view text) {
  // Set up before the parse, because the XML reader names the running import in its own refusals.
  ImportRun run("usx");
  // The events may point straight into `text`, so the caller's buffer has to outlive this call.
  auto events = parse_xml_tree_in_place(text);
  if (!events) return std::unexpected(std::move(events.error()));
  run.read_from(*events);
  const std::size_t end = events->size();
  GemsuDocument document{"gv-usfm", {}, std::nullopt};
  // The code of the book being read, unset until the first <book>. Blocks met before that stay in
  // `blocks` and go into the first book.
  std::optional<std::string> code;
  BlockList blocks;
  ScripturePoetry poetry;
  // The wrappers open at book level (a sidebar, a peripheral), read through.
  std::vector<std::string_view> open_wrappers;
  for (std::size_t i = 0; i < end;) {
    const XmlEvent e = (*events)[i];
    // White space between paragraphs is layout. Other text goes on to the loose run below.
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    // The root's opening and closing tags are both passed over, so they do not count as a wrapper.
    if (!e.is_text() && e.name == "usx") {
      ++i;
      continue;
    }
    if (e.is_close()) {
      // Paragraphs and tables consume their own closing tags, so a close at this level has to
      // match the innermost open wrapper.
      if (open_wrappers.empty() || open_wrappers.back() != e.name)
        return usx_fail("unexpected " + e.written() + " at book level" + events->place(i));
      open_wrappers.pop_back();
      ++i;
      continue;
    }
    if (e.is_text() || one_of(e.name, {"char", "note", "ref", "verse", "ms", "figure", "optbreak"})) {
      // Text and inline elements between paragraphs: one paragraph of them.
      auto loose = loose_inline_run(
          *events, end, i,
          [](const XmlEvent& x) { return !one_of(x.name, {"char", "note", "ref", "verse", "ms", "figure", "optbreak"}); },
          "usx", "para", [](const XmlEventList& run, std::string_view c) { return usx_inlines(run, run.size(), 0, c); });
      if (!loose) return std::unexpected(std::move(loose.error()));
      // Any block that is not poetry ends the poem before it. The same flush comes before the
      // other pushes below, keeping source order.
      poetry.flush(blocks);
      if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(loose->run.inlines)))
        blocks.push_back(std::move(*paragraph));
      i = loose->next;
      continue;
    }
    if (e.name == "book") {
      const auto book = attr_value(e.attrs, "code");
      if (!book) return usx_fail("<book> without a code" + events->place(i));
      // A further <book> ends the one before it: its blocks, poetry included, are wrapped under
      // the old code before the new code replaces it.
      if (code) {
        poetry.flush(blocks);
        document.blocks.push_back(usfm_book_block(*code, std::move(blocks)));
        blocks.clear();
      }
      code = std::string(*book);
      if (e.self_closing) {
        ++i;
      } else {
        // The text inside <book> is skipped; only the code is kept.
        auto next = find_matching_end(*events, i + 1, "book");
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
      }
    } else if (e.name == "chapter") {
      // A chapter element without a number, such as an end marker, is ignored and does not
      // interrupt a poem.
      if (const auto number = attr_value(e.attrs, "number")) {
        poetry.flush(blocks);
        blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{make_monosim("##", *number)}}});
      }
      ++i;
    } else if (e.name == "para") {
      // A para without a style is a plain paragraph.
      const std::optional<std::string_view> style = attr_value(e.attrs, "style").value_or("p");
      if (e.self_closing) {
        // An empty "b" paragraph is a blank line between stanzas. Other self-closing paragraphs
        // have no content and leave nothing.
        if (*style == "b") poetry.end_stanza();
        ++i;
        continue;
      }
      auto content = usx_inlines(*events, end, i + 1, "para");
      if (!content) return std::unexpected(std::move(content.error()));
      i = content->next;
      if (*style == "b") {
        // True for an empty list as well as for one of blank texts, so <para style="b"></para>
        // acts like the self-closing form.
        const bool empty = std::all_of(content->inlines.begin(), content->inlines.end(), [](const GemsuInline& node) {
          const auto* t = std::get_if<GemsuInline::Text>(&node.node);
          return t != nullptr && blank(t->text);
        });
        poetry.end_stanza();
        // A blank line that holds text keeps it as a paragraph.
        if (empty) continue;
      }
      if (const auto level = usfm_poetry_level(*style)) {
        // Poetry lines are gathered without a flush, so lines that follow one another end up in
        // the same stanza.
        poetry.add_line(scripture_phrase(*level, std::move(content->inlines)));
        continue;
      }
      // Only paragraphs that are not poetry lines get here, and they end the poem.
      poetry.flush(blocks);
      const std::string canonical = usfm_canonical_marker(*style);
      // A "p" needs no phrase around it; the markers mapped below are wrapped in a "_" inline that
      // carries the marker.
      if (canonical == "p") {
        blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(content->inlines)}});
      } else if (canonical == "usfm" || canonical == "ide" || canonical == "rem" || canonical == "sts") {
        // dropped with their content
      } else if (is_usfm_paragraph_marker(canonical) || is_usfm_one_line_marker(canonical)) {
        blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{
            inline_sim_list("_", std::move(content->inlines), {canonical})}});
      } else if (std::optional<GemsuBlock> paragraph = unmapped_paragraph(std::move(content->inlines), canonical)) {
        // A style USFM does not map is a paragraph of its text, the style its class.
        blocks.push_back(std::move(*paragraph));
      }
    } else if (e.name == "table" || e.name == "row" || e.name == "cell") {
      Result<BlockRead> table = usx_table(*events, end, i);
      if (!table) return std::unexpected(std::move(table.error()));
      poetry.flush(blocks);
      blocks.push_back(std::move(table->block));
      i = table->next;
    } else if (e.self_closing) {
      ++i;
    } else {
      // A sidebar, a peripheral or any other wrapper: its content in place.
      if (open_wrappers.size() >= max_tei_nesting) return usx_fail("nesting deeper than 256 levels" + events->place(i));
      open_wrappers.push_back(e.name);
      ++i;
    }
  }
  poetry.flush(blocks);
  // The blocks of a text without a book code have no heading to stand under, so the import fails
  // and points at its first element.
  if (!code) return usx_fail("missing <book code>" + events->place(first_element(*events)));
  document.blocks.push_back(usfm_book_block(*code, std::move(blocks)));
  return document;
}

// Builds the inline phrase, symbol ",", that the importers use for a styled span; `genos` is its
// single class.
GemsuInline scripture_phrase(std::string genos, InlineList children) {
  return GemsuInline{GemsuInline::Simmere{",", std::move(children), true, Episim{std::nullopt, {std::move(genos)}}, 1}};
}

void ScripturePoetry::end_stanza() {
  // Empty stanzas are not kept, so several blank lines in a row part the poem once.
  if (!stanza.empty()) stanzas.push_back(std::move(stanza));
  // A moved-from container has an unspecified state, so it is cleared before the next line is
  // added.
  stanza.clear();
}

// Closes the last stanza and pushes everything gathered as a single "~" block. With nothing
// gathered it does nothing, so callers may flush before every block without checking. Both
// containers are left empty for the next poem.
void flush_usfm_poetry(Strophe& stanza, NodeList<Strophe>& stanzas, BlockList& blocks) {
  if (!stanza.empty()) stanzas.push_back(std::move(stanza));
  stanza.clear();
  if (stanzas.empty()) return;
  GemsuBlock::Stichoi verse;
  verse.symbol = "~";
  verse.strophes = std::move(stanzas);
  stanzas.clear();
  blocks.push_back(GemsuBlock{std::move(verse)});
}

void ScripturePoetry::flush(BlockList& blocks) { flush_usfm_poetry(stanza, stanzas, blocks); }

// The book's code is the heading text of a "#" block, and its blocks are the content below it.
GemsuBlock usfm_book_block(std::string code, BlockList blocks) {
  GemsuBlock::Simmere book;
  book.symbol = "#";
  book.lemma.push_back(GemsuInline{GemsuInline::Text{std::move(code)}});
  book.grammata = std::move(blocks);
  return GemsuBlock{std::move(book)};
}

}  // namespace nilvo::gemsu
