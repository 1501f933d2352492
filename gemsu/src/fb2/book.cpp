// The FictionBook book level: the pre-pass over link targets, the title-info,
// the main and notes bodies, and the assembly of the document.

#include "gemsu/src/fb2/fb2.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// A body without a name counts as main; a name other than "main" makes it a notes body.
bool fb2_is_main_body(const XmlEvent& body) {
  const std::optional<std::string_view> name = attr_value(body.attrs, "name");
  return !name || *name == "main";
}

// The ids links may point at, gathered before any content is read so that a
// link may precede its target.
void fb2_collect_onyms(const XmlEventList& events, Fb2Context& context) {
  // Tells which kind of body the scan is in, as that decides how a section's id is treated. The
  // scan is flat, so nested sections are found as well.
  enum class State { Outside, Main, Notes } state = State::Outside;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (e.closes("body")) {
      state = State::Outside;
    } else if (e.opens("body") && !e.self_closing) {
      // A self-closing body is passed over above, as it has no end tag that would set the state
      // back.
      state = fb2_is_main_body(e) ? State::Main : State::Notes;
    } else if (e.opens("section") && !e.self_closing && state != State::Outside) {
      const std::optional<std::string_view> id = attr_value(e.attrs, "id");
      if (!id) continue;
      if (state == State::Main) {
        // Ids in the main body are kept unchanged and only if they are valid names; ids of notes
        // go through fb2_note_onym, which may give another form or none.
        if (is_valid_sim_name(*id)) context.section_onyms.emplace(*id);
      } else if (std::optional<std::string> onym = fb2_note_onym(*id)) {
        context.note_onyms.insert(std::move(*onym));
      }
    }
  }
}

// One author's name parts in document order, joined by one space.
std::optional<std::string> fb2_read_author(const XmlEventList& events, std::size_t& i) {
  // The index is the caller's own: it must stand after the author's start tag and is left after
  // the end tag, or at the end of the events. Parts "A", blank and "B" give "A B", as a blank part
  // adds no space.
  std::string name;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("author")) {
      ++i;
      break;
    }
    if (e.is_open() && !e.self_closing && one_of(e.name, {"first-name", "middle-name", "last-name", "nickname"})) {
      CollectedText part = collect_text_until(events, i + 1, e.name);
      const std::string collapsed = collapse_whitespace(part.text);
      const std::string_view trimmed = trim_white_space(collapsed);
      if (!trimmed.empty()) {
        if (!name.empty()) name += ' ';
        name += trimmed;
      }
      i = part.next;
      continue;
    }
    ++i;
  }
  // An author with no usable name part gives no value, so no empty author paragraph is written.
  if (name.empty()) return std::nullopt;
  return name;
}

// What the document's head is built from. An empty field means the book has none, and its
// paragraph is left out. The title may come from title-info or from the title of a main body.
struct Fb2TitleInfo {
  InlineList book_title;
  std::vector<std::string> authors;
  std::string date;
  BlockList annotation;
};

// From after the title-info's start tag to after its end tag.
Result<std::size_t> fb2_read_title_info(Fb2Context& context, const XmlEventList& events, std::size_t i,
                                        Fb2TitleInfo& info) {
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("title-info")) return i + 1;
    // The first date with any content wins; once one is set, a later date element is skipped like
    // other unread ones.
    if (e.opens("date") && info.date.empty()) {
      // The machine form ("value") before the words shown.
      info.date = trim_white_space(attr_value(e.attrs, "value").value_or(""));
      if (!e.self_closing) {
        // Read even when "value" has given the date, because the index has to get past the end
        // tag.
        Result<ElementText> text = element_text(events, i + 1, "date");
        if (!text) return std::unexpected(text.error());
        if (info.date.empty()) info.date = trim_white_space(text->text);
        i = text->next;
        continue;
      }
    }
    if (!e.is_open() || e.self_closing) {
      ++i;
      continue;
    }
    if (e.name == "author") {
      // fb2_read_author expects to start after the start tag.
      ++i;
      if (std::optional<std::string> author = fb2_read_author(events, i)) info.authors.push_back(std::move(*author));
    } else if (e.name == "book-title") {
      Result<InlinesRead> read = read_fb2_inlines(context, events, i + 1, "book-title");
      if (!read) return std::unexpected(read.error());
      // An empty book-title keeps a body's title, wherever the two stand.
      if (!read->inlines.empty()) info.book_title = std::move(read->inlines);
      i = read->next;
    } else if (e.name == "annotation") {
      Result<Fb2BlocksRead> read = read_fb2_blocks(context, events, i + 1, "annotation", 0);
      if (!read) return std::unexpected(read.error());
      info.annotation = std::move(read->blocks);
      i = read->next;
    } else {
      // An unread element is skipped whole, so an author or date nested in it is not taken for the
      // book's own.
      Result<std::size_t> end = find_matching_end(events, i + 1, e.name);
      if (!end) return std::unexpected(end.error());
      i = *end;
    }
  }
  // Without an end tag the rest of the events counts as read, which ends the caller's loop too.
  return events.size();
}

// A notes body from after its start tag: one footnote per section with an onym.
Result<std::size_t> fb2_read_notes_body(Fb2Context& context, const XmlEventList& events, std::size_t i) {
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("body")) return i + 1;
    if (!e.opens("section") || e.self_closing) {
      ++i;
      continue;
    }
    const std::optional<std::string_view> id = attr_value(e.attrs, "id");
    std::optional<std::string> onym = id ? fb2_note_onym(*id) : std::nullopt;
    // The section is read even if it has no usable id, to find its end; its blocks are then
    // dropped. Nested sections are read as part of it and make no footnotes of their own.
    Result<Fb2BlocksRead> read = read_fb2_blocks(context, events, i + 1, "section", 0);
    if (!read) return std::unexpected(read.error());
    // Notes gather in the context, not in the result, so that the import can place them after the
    // main text.
    if (onym) context.note_blocks.push_back(para_sim_block("^", {}, std::move(read->blocks), {}, std::move(onym)));
    i = read->next;
  }
  return events.size();
}

// A body that is one untitled, unnamed section of no sections is its content.
void fb2_unwrap_body(BlockList& blocks) {
  // A single "_" section with no lemma, no onym and no section inside adds nothing to its content,
  // so the wrapper goes. A second block, a title or an onym keeps it, as something would be lost.
  if (blocks.size() != 1) return;
  auto* sim = std::get_if<GemsuBlock::Simmere>(&blocks.front().node);
  if (sim == nullptr || sim->symbol != "_" || !sim->lemma.empty() || sim->episim.onym ||
      has_sectioning_block(sim->grammata))
    return;
  // The content is moved out first because it lives inside the very list that is assigned next;
  // assigning directly would destroy its owner during the move.
  BlockList content = std::move(sim->grammata);
  blocks = std::move(content);
}

}  // namespace

Result<GemsuDocument> import_fb2_book(std::string_view text) {
  Result<XmlEventList> parsed = parse_xml_tree_in_place(text);
  if (!parsed) return std::unexpected(parsed.error());
  const XmlEventList& events = *parsed;
  Fb2Context context;
  // Must run before the main loop, so that the known targets are complete when the first link is
  // read.
  fb2_collect_onyms(events, context);

  BlockList main_blocks;
  Fb2TitleInfo info;
  std::size_t i = 0;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (!e.is_open() || e.self_closing) {
      ++i;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "body") {
      if (!fb2_is_main_body(e)) {
        Result<std::size_t> next = fb2_read_notes_body(context, events, i + 1);
        if (!next) return std::unexpected(next.error());
        i = *next;
        continue;
      }
      Result<Fb2BlocksRead> read = read_fb2_blocks(context, events, i + 1, "body", 0);
      if (!read) return std::unexpected(read.error());
      // A body's title is the book's title when it has none, else a heading
      // of its own (a body may hold nothing else).
      if (info.book_title.empty()) {
        // If the body has no title either, this leaves the book's title empty and a later body or
        // title-info can still fill it.
        info.book_title = std::move(read->title);
      } else if (!read->title.empty() && inline_plain_text(read->title) != inline_plain_text(info.book_title)) {
        // A body title whose plain text equals the book's title is dropped as a repeat. A
        // different one goes in front of the body's blocks.
        read->blocks.insert(read->blocks.begin(), paragraph_with_inline_sim("#_", std::move(read->title), std::nullopt));
      }
      // Runs after the heading is added: a body with a heading and one section then has two blocks
      // and keeps its section.
      fb2_unwrap_body(read->blocks);
      append_blocks(main_blocks, std::move(read->blocks));
      i = read->next;
    } else if (name == "title-info") {
      Result<std::size_t> next = fb2_read_title_info(context, events, i + 1, info);
      if (!next) return std::unexpected(next.error());
      i = *next;
    } else if (name == "binary") {
      // Embedded files take no part in the document, so their data is passed over.
      i = fb2_skip_until(events, i + 1, "binary");
    } else if (one_of(name, {"stylesheet", "custom-info", "publish-info", "document-info"})) {
      Result<std::size_t> end = find_matching_end(events, i + 1, name);
      if (!end) return std::unexpected(end.error());
      i = *end;
    } else {
      // Elements not named above are entered, which is how the loop reaches a title-info or body
      // inside its parent.
      ++i;
    }
  }

  // From here on the order is fixed, wherever the parts stood in the source: title, authors, date,
  // annotation, main text, notes.
  GemsuDocument document{"vendasorik", {}, std::nullopt};
  BlockList& blocks = document.blocks;
  if (!info.book_title.empty()) blocks.push_back(paragraph_with_inline_sim("=", std::move(info.book_title), std::nullopt));
  for (std::string& author : info.authors)
    blocks.push_back(paragraph_with_inline_sim("=:", {text_inline(std::move(author))}, std::nullopt));
  if (!info.date.empty()) blocks.push_back(paragraph_with_inline_sim("=-", {text_inline(std::move(info.date))}, std::nullopt));
  if (!info.annotation.empty()) blocks.push_back(para_sim_block("=\"", {}, std::move(info.annotation), {}, std::nullopt));
  append_blocks(blocks, std::move(main_blocks));
  // Must come after the main loop has finished, since a notes body may stand before or between
  // main ones.
  append_blocks(blocks, std::move(context.note_blocks));
  return document;
}

}  // namespace nilvo::gemsu
