// The TEI import entry: the event list prepared (numbered divisions, line
// milestones), the document level walked (header, front matter, body), the
// bibliography appended, and the two finishing passes over the tree.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <cstdint>
#include <limits>

namespace nilvo::gemsu {

namespace {

constexpr std::string_view tei_byte_order_mark = "\xEF\xBB\xBF";

// Returned as std::unexpected, so one helper serves every caller whatever value type its Result
// carries.
std::unexpected<GemsuError> tei_unexpected_at_document_level(const XmlEventList& events, std::size_t i) {
  return tei_fail("unexpected " + events[i].written() + " at document level" + events.place(i));
}

// The text without its leading byte-order marks, trimmed.
std::string_view tei_document_text(std::string_view text) {
  while (text.starts_with(tei_byte_order_mark)) text.remove_prefix(tei_byte_order_mark.size());
  // Marks are taken off only at the very front, before the trimming; one that stands after a line
  // break stays in the result.
  return trim_white_space(text);
}

// "div" and one ASCII digit.
bool tei_numbered_division(std::string_view name) {
  // The size test runs first, so name[3] is in range. "div1" passes; "div" and "div10" do not.
  return name.size() == 4 && name.starts_with("div") && name[3] >= '0' && name[3] <= '9';
}

// An `n` trimmed, read as an unsigned 32-bit number.
std::optional<std::uint32_t> tei_line_number(std::optional<std::string_view> n) {
  if (!n) return std::nullopt;
  const auto number = tei_taxis_number(trim_white_space(*n));
  // The range is checked before the cast, so 4294967296 gives no number instead of wrapping to 0.
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

// Compares with "book" ignoring ASCII case: "Book" and "BOOK" match, while "books" already fails
// on its size.
bool tei_is_book(std::optional<std::string_view> value) {
  if (!value || value->size() != 4) return false;
  for (std::size_t k = 0; k < 4; ++k) {
    char c = (*value)[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "book"[k]) return false;
  }
  return true;
}

// The front matter from after its start tag, appended to `blocks`.
Result<std::size_t> tei_front_matter(const XmlEventList& events, std::size_t start, BlockList& blocks,
                                     TeiImportContext& context) {
  const std::size_t end = events.size();
  // Nested front elements are stepped into, not read whole, so they are counted. The depth starts
  // at 1 for the start tag already passed, and only the end tag that brings it to 0 ends the walk.
  std::size_t depth = 1;
  std::size_t i = start;
  // Reads the element at the current i as one run of inlines and makes it a paragraph holding a
  // single sim. Blocks lifted out of the run come after that paragraph. i is captured by
  // reference, so each call reads the element the loop stands on.
  auto line = [&](std::string_view symbol, std::string_view name) -> Result<std::size_t> {
    auto run = import_tei_inlines(events, end, i + 1, name, context);
    if (!run) return std::unexpected(std::move(run.error()));
    blocks.push_back(paragraph_with_inline_sim(symbol, std::move(run->inlines), std::nullopt));
    append_blocks(blocks, std::move(run->lifted));
    return run->next;
  };
  while (i < end) {
    const XmlEvent e = events[i];
    if (!e.is_open()) {
      if (e.closes("front") && --depth == 0) return i + 1;
      // Loose text directly in the front is dropped here. So is the end tag of a docTitle, whose
      // start tag was merely stepped over.
      ++i;
      continue;
    }
    // The default steps into the element, or past an empty one. Branches that consume an element
    // overwrite it, and the check after the chain reports the failures they leave in it.
    Result<std::size_t> next = i + 1;
    if (e.name == "front") {
      if (!e.self_closing) ++depth;
    } else if (e.name == "docTitle") {
      // Its children are read as front matter.
    } else if (e.self_closing) {
      // Nothing to read.
    } else if (e.name == "titlePart") {
      next = line("=", "titlePart");
    } else if (e.name == "docAuthor" || e.name == "byline") {
      next = line("=:", e.name);
    } else if (e.name == "epigraph") {
      auto epigraph = import_tei_epigraph(events, end, i + 1, context);
      if (!epigraph) return std::unexpected(std::move(epigraph.error()));
      blocks.push_back(std::move(epigraph->block));
      next = epigraph->next;
    } else if (e.name == "argument") {
      auto inner = import_tei_blocks(events, end, i + 1, "argument", 0, context);
      if (!inner) return std::unexpected(std::move(inner.error()));
      blocks.push_back(tei_sim_block("=\"", std::move(inner->blocks)));
      next = inner->next;
    } else if (e.name == "titlePage") {
      // The title page repeats the header's title: skipped whole.
      next = find_matching_end(events, i + 1, e.name);
    } else {
      // A cast list, a set, a preface or a dedication: read as the body is.
      next = find_matching_end(events, i + 1, e.name);
      if (!next) return std::unexpected(std::move(next.error()));
      // The slice begins at i, not i + 1, so the block reader meets the element's own start tag
      // and not just its content. It ends at *next, the index after the matching end tag, where
      // this loop then goes on.
      const XmlEventList part = events.slice(i, *next, "front");
      auto inner = import_tei_blocks(part, part.size(), 0, "front", 0, context);
      if (!inner) return std::unexpected(std::move(inner.error()));
      append_blocks(blocks, std::move(inner->blocks));
    }
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  return tei_unterminated("front");
}

// The document level of a vendasorik import.
Result<BlockList> tei_document_level(const XmlEventList& events, TeiImportContext& context) {
  const std::size_t end = events.size();
  BlockList blocks;
  for (std::size_t i = 0; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      // Text between the top elements has to be blank once leading marks are off. A byte-order
      // mark ahead of the root tag therefore passes, while stray words end the import.
      if (!tei_document_text(e.text).empty()) return tei_unexpected_at_document_level(events, i);
      ++i;
      continue;
    }
    if (e.is_close()) {
      // Only the wrappers stepped into below leave their end tags to this loop. The header and
      // front readers return the index past their own, so another end tag here is an error.
      if (!one_of(e.name, {"TEI", "TEI.2", "text"})) return tei_unexpected_at_document_level(events, i);
      ++i;
      continue;
    }
    Result<std::size_t> next = i + 1;
    if (one_of(e.name, {"TEI", "TEI.2", "text"})) {
      // Read inside.
    } else if (one_of(e.name, {"pb", "gap"})) {
      next = tei_past_empty_pair(events, end, i);
    } else if (one_of(e.name, {"standOff", "xenoData", "interpGrp"})) {
      next = tei_skip_element(events, i);
    } else if (!one_of(e.name, {"teiHeader", "front", "body", "back"})) {
      // This test stands before the one for self-closing elements, so an unknown element is
      // refused even when it is empty.
      return tei_unexpected_at_document_level(events, i);
    } else if (e.self_closing) {
      // An empty header, front matter or body holds nothing.
    } else if (e.name == "teiHeader") {
      next = import_tei_header(events, end, i + 1, blocks, context);
    } else if (e.name == "front") {
      next = tei_front_matter(events, i + 1, blocks, context);
    } else {
      // The back (appendices, notes, indexes, commentary) is read as the
      // body is, after it.
      auto body = import_tei_blocks(events, end, i + 1, e.name, 0, context);
      if (!body) return std::unexpected(std::move(body.error()));
      tei_append_blocks(blocks, std::move(body->blocks));
      next = body->next;
    }
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  return blocks;
}

// ---------------------------------------------------------------- milestones

Result<void> tei_milestone_inlines(InlineList& inlines, MilestoneState& state);

// Completes a milestone from the last page seen, then blanks it if it is a repeat. A milestone
// with the "page" genos becomes the current page. A "section" whose value begins with the page's
// value takes over the page's scheme: after page "17" of scheme "stephanus", section "17a" becomes
// "stephanus" "17a".
void tei_normalize_milestone(GemsuInline& node, MilestoneState& state) {
  auto& m = std::get<GemsuInline::Milestone>(node.node);
  if (m.scheme != "bekker") {
    bool page = false;
    for (const std::string& g : m.episim.genoses) page = page || g == "page";
    if (page) {
      state.page_value = m.value;
      state.page_scheme = m.scheme;
    } else if (m.scheme == "section" && !state.page_scheme.empty() && m.value.starts_with(state.page_value)) {
      m.scheme = state.page_scheme;
    }
  } else {
    // A bekker value with any other character than a digit is kept as the current page; one of
    // digits alone is a line on that page. After "1094a", the value "5" becomes "1094a5". With no
    // page seen yet, the digits stay as they are.
    bool digits = true;
    for (char c : m.value) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
      state.page_value = m.value;
      state.page_scheme = "bekker";
    } else if (!state.page_value.empty()) {
      m.value = state.page_value + m.value;
    }
  }
  // The key is built after the changes above, so line "5" on two pages counts as two milestones. A
  // repeat turns into one space, which keeps the words around it apart. Assigning to node ends the
  // life of what m refers to, so m must not be used after this line.
  if (!state.seen.insert(m.scheme + ":" + m.value).second) node = text_inline(" ");
}

Result<void> tei_milestone_inlines(InlineList& inlines, MilestoneState& state) {
  // The guard has to live as long as the call, since it covers the recursion below; when it is
  // refused, its error goes up instead of a deeper walk.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  // The order of the walk matters: each milestone is completed from the state left by the ones
  // before it. Nodes are replaced in place, so the list keeps its length.
  for (GemsuInline& node : inlines) {
    Result<void> inner;
    if (std::holds_alternative<GemsuInline::Milestone>(node.node)) {
      tei_normalize_milestone(node, state);
    } else if (auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      inner = tei_milestone_inlines(sim->grammata, state);
    } else if (auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      inner = tei_milestone_inlines(diaphane->inlines, state);
    }
    if (!inner) return inner;
  }
  return {};
}

}  // namespace

// Visits the blocks in reading order with one state for the whole tree: a lemma, then the content,
// then the hypograph. Once a step fails, done holds the error and the steps after it in that block
// do nothing.
Result<void> normalize_milestones(BlockList& blocks, MilestoneState& state) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto inlines = [&](InlineList& list) { return tei_milestone_inlines(list, state); };
  for (GemsuBlock& block : blocks) {
    Result<void> done;
    if (auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      done = inlines(p->inlines);
    } else if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      done = inlines(sim->lemma);
      if (done) done = normalize_milestones(sim->grammata, state);
      if (done) done = inlines(sim->hypograph);
    } else if (auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      done = inlines(verse->lemma);
      for (Strophe& strophe : verse->strophes)
        for (StichosLine& line : strophe)
          if (done) done = inlines(line);
      if (done) done = inlines(verse->hypograph);
    } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      done = normalize_milestones(diaphane->blocks, state);
    } else if (auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
      done = normalize_milestones(englossis->blocks, state);
    }
    if (!done) return done;
  }
  return {};
}

XmlEventList tei_line_milestones(XmlEventList events, std::string_view unit) {
  // Per open division, the number of the nearest book at or above it.
  std::vector<std::optional<std::uint32_t>> books;
  std::vector<XmlEventList::Insertion> insertions;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (e.closes("div")) {
      if (!books.empty()) books.pop_back();
      continue;
    }
    if (e.opens("div") && !e.self_closing) {
      std::optional<std::uint32_t> book = books.empty() ? std::nullopt : books.back();
      if (tei_is_book(attr_value(e.attrs, "type")) || tei_is_book(attr_value(e.attrs, "subtype")))
        if (const auto n = tei_line_number(attr_value(e.attrs, "n"))) book = n;
      // Pushed even when there is no book, because each end tag pops one entry and would otherwise
      // take that of an outer division.
      books.push_back(book);
      continue;
    }
    if (!e.opens("l")) continue;
    const auto n = tei_line_number(attr_value(e.attrs, "n"));
    if (!n || (*n != 1 && *n % 5 != 0)) continue;
    const std::optional<std::uint32_t> book = books.empty() ? std::nullopt : books.back();
    std::string number = book ? std::to_string(*book) + "." + std::to_string(*n) : std::to_string(*n);
    insertions.push_back({i, "milestone", {{"unit", std::string(unit)}, {"n", std::move(number)}}});
  }
  if (insertions.empty()) return events;
  return std::move(events).with_insertions(std::move(insertions));
}

Result<GemsuDocument> import_tei_document(std::string_view text, std::optional<std::string_view> line_unit) {
  ImportRun run("tei");
  // The counter outlives a single import. Without this reset, sentences lacking an identifier
  // would go on from the count of the import before.
  tei_sentence_counter() = 0;
  auto parsed = parse_xml_tree_in_place(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  XmlEventList events = std::move(*parsed);
  bool dictionary = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    // Start and end tags are both shortened, so "div1" becomes "div" on either side and the pairs
    // still match.
    if (!e.is_text() && tei_numbered_division(e.name)) events.shorten_name(i, 3);
    dictionary = dictionary || e.opens("entry");
  }
  // Needs the shortened names, since it looks for "div" alone. It also has to come before
  // read_from, because it replaces the event list.
  if (line_unit) events = tei_line_milestones(std::move(events), *line_unit);
  run.read_from(events);
  // A single entry element anywhere makes the whole text a dictionary, which skips the
  // bibliography and the finishing passes below.
  if (dictionary) return import_tei_dictionary_document(events);

  // Collected before the walk because tei_pointer_phrase asks the context which targets are
  // bibliography entries.
  auto entries = collect_tei_bibliography(events);
  if (!entries) return std::unexpected(std::move(entries.error()));
  TeiImportContext context;
  // Relies on each entry being a sim whose lemma begins with a text inline, the identifier.
  // Another shape would make std::get throw, and an empty lemma has no front().
  for (const GemsuBlock& entry : *entries)
    context.bibliography_ids.insert(
        std::get<GemsuInline::Text>(std::get<GemsuBlock::Simmere>(entry.node).lemma.front().node).text);
  auto blocks = tei_document_level(events, context);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  MilestoneState state;
  // Runs before the bibliography is appended, so the entries take no part in the milestone state.
  if (auto done = normalize_milestones(*blocks, state); !done) return std::unexpected(std::move(done.error()));
  if (auto done = demote_head_placeholders(*blocks); !done) return std::unexpected(std::move(done.error()));
  if (!entries->empty()) {
    context.bibliography_ids.clear();
    blocks->push_back(GemsuBlock{GemsuBlock::Englossis{"fendoquestil", std::move(*entries), {}}});
  }
  return GemsuDocument{"vendasorik", std::move(*blocks), std::nullopt};
}

Result<GemsuDocument> import_tei(std::string_view text) { return import_tei_document(text, std::nullopt); }

}  // namespace nilvo::gemsu
