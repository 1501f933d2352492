/*
 * Turns an OpenDocument text, a zip package or one flat XML file, into a text model. Styles are
 * collected first, because the body walk asks them for heading levels, quotations, list kinds,
 * code and emphasis. The walk runs front to back on one reader that the functions hand to each
 * other: whoever takes over after a start tag reads through the matching end tag, so the caller
 * must not count that element as open. Notes are gathered aside and appended after the body.
 * Metadata is read last, and malformed XML there is no error.
 */
#include "nilvo-text-odt/src/odt/odt.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <utility>

namespace nilvo {

namespace {

constexpr std::string_view kContent = "content.xml";
constexpr std::string_view kStyles = "styles.xml";
constexpr std::string_view kFlatDocument = "(flat document)";
// The style itself and this many ancestors are looked at.
constexpr std::size_t kChainLinks = 32;

// Compared whole, after trimming, so a longer type that merely begins with one of these is not
// accepted.
constexpr std::array<std::string_view, 3> kTextMimetypes = {
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.text-master",
    "application/vnd.sun.xml.writer",
};

// Returns a bare std::unexpected, which converts to the std::expected of whichever function
// reports the error, whatever its value type.
std::unexpected<OdtError> malformed(XmlReadError error, std::string_view part) {
  return std::unexpected(OdtError{OdtError::MalformedXml{std::move(error), part}});
}

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

bool is_tag(const StrictXmlEvent& event) {
  return event.kind == StrictXmlKind::start || event.kind == StrictXmlKind::empty;
}

std::optional<std::uint64_t> parse_count(std::optional<std::string_view> text, std::uint64_t limit) {
  if (!text) return std::nullopt;
  return read_plus_decimal(*text, limit);
}

std::optional<std::uint8_t> parse_level(std::optional<std::string> text) {
  // The limit of 255 is what lets the value fit the cast to uint8_t below.
  const auto value = parse_count(text ? std::optional<std::string_view>(*text) : std::nullopt, 255);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// The byte length of the text without its trailing space.
std::uint32_t end_offset(const std::string& text) {
  // A run's end is taken before the space that may follow it: with "see " read so far the end is
  // 3, so a mark sits at the word and not after the gap. Lengths beyond 32 bits are capped instead
  // of wrapping.
  const std::size_t size = text.ends_with(' ') ? text.size() - 1 : text.size();
  return static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
}

std::uint32_t start_offset(const std::string& text) {
  // Keeps the trailing space, unlike end_offset, because the next run begins after it. With "a "
  // read so far, a span holding "b" starts at 2 and ends at 3.
  return static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
}

std::string text_since(const std::string& text, std::uint32_t start) {
  // substr would throw for a start beyond the end, so that case gives an empty text.
  if (start > text.size()) return {};
  return std::string(trim_white_space(std::string_view(text).substr(start)));
}

// The first entry along a style's parent chain that answers.
template <typename Answer>
auto chain_lookup(const OdtStyleMap& table, std::string_view name, Answer answer) -> decltype(answer(OdtStyleEntry{})) {
  std::string_view current = name;
  // The bound ends the search when styles name each other as parents in a circle. An answer that
  // tests false, an empty optional or a plain false, counts as no answer and moves on to the
  // parent. If nothing answers, the result is such an empty value too.
  for (std::size_t looked = 0; looked <= kChainLinks; ++looked) {
    const auto found = table.find(current);
    if (found == table.end()) return {};
    if (auto given = answer(found->second)) return given;
    if (!found->second.parent) return {};
    current = *found->second.parent;
  }
  return {};
}

// The blocks up to the end of the element whose start was just read: the document's body, a note's.
std::expected<void, OdtError> read_odt_blocks(OdtBodyState& state, StrictXmlReader& reader, std::size_t note_depth);

// A frame's, text box's or shape's paragraphs, lists and tables, to the end of the element whose start was
// just read, as blocks into `into`; the notes they call join the document's.
std::expected<void, OdtError> read_odt_drawing(OdtBodyState& state, StrictXmlReader& reader, std::size_t depth,
                                               ReaderDocument& into) {
  // The box gets its own events and notes and shares the styles. Its quote state starts closed, so
  // a quotation opened inside the box is also closed inside it and cannot mix with one open around
  // it. The last flag marks the box: its paragraphs do not become headings, and drawings standing
  // among its blocks are walked in place.
  OdtBodyState box{{}, {}, state.styles, false, true};
  // Drawings count towards the same nesting limit as notes, hence depth + 1. On an error nothing
  // of the box is merged.
  if (auto read = read_odt_blocks(box, reader, depth + 1); !read) return read;
  for (OdtNote& held : box.notes) state.notes.push_back(std::move(held));
  std::move(box.events.begin(), box.events.end(), std::back_inserter(into));
  return {};
}

// The walk of one paragraph.
class ParagraphReader {
 public:
  // note_depth is the number of notes and drawings around the paragraph; it decides whether
  // further ones are still opened.
  ParagraphReader(OdtBodyState& state, std::size_t note_depth) : state_(state), note_depth_(note_depth) {}

  std::expected<OdtParagraph, OdtError> read(StrictXmlReader& reader, const StrictXmlEvent& start) {
    record_.style_name = xml_attribute(start, "text:style-name");
    // Just text:h states its level in the element. A text:p leaves it empty here, and
    // emit_odt_paragraph may still find one through the style.
    if (start.name == "text:h") record_.explicit_level = parse_level(xml_attribute(start, "text:outline-level"));
    while (true) {
      auto next = reader.next();
      if (!next) return malformed(std::move(next.error()), kContent);
      const StrictXmlEvent& event = **next;
      switch (event.kind) {
        case StrictXmlKind::eof:
          return std::move(record_);
        case StrictXmlKind::start:
          if (auto read = start_tag(reader, event); !read) return std::unexpected(std::move(read.error()));
          break;
        case StrictXmlKind::end:
          // depth_ covers skipped elements as well, so both counters go down here. The paragraph's
          // own end tag brings depth_ from 1 to 0 and finishes the walk; without counting skipped
          // elements it would stop too early.
          --depth_;
          if (skip_ > 0) {
            --skip_;
          } else {
            end_tag(event.name);
          }
          if (depth_ == 0) return std::move(record_);
          break;
        case StrictXmlKind::empty:
          if (skip_ == 0) empty_tag(event);
          break;
        case StrictXmlKind::text:
          if (skip_ == 0) push_collapsed(record_.text, event.text);
          break;
        case StrictXmlKind::reference:
          if (skip_ == 0)
            if (const auto resolved = resolve_general_reference(event.name))
              push_collapsed(record_.text, *resolved);
          break;
        case StrictXmlKind::cdata:
          break;
      }
    }
  }

 private:
  std::expected<void, OdtError> start_tag(StrictXmlReader& reader, const StrictXmlEvent& event) {
    const std::string_view name = event.name;
    // At the limit a note or drawing is no longer opened. Its elements are then counted like other
    // inline ones and its words run into this paragraph's text, which stops the recursion without
    // failing the document.
    const bool notes_nest = note_depth_ < odt_note_nesting;
    // Both calls read through the matching end tag, so they must return before depth_ is raised;
    // otherwise the paragraph would wait for an end tag that has already gone by.
    if (skip_ == 0 && notes_nest && name == "text:note-body") return note_body(reader);
    if (skip_ == 0 && notes_nest && is_odt_drawing_element(name)) return drawing(reader);
    ++depth_;
    // The citation is the mark printed for the note, such as "1". It is skipped so that the mark
    // does not join the paragraph's words. Once skip_ is above 0, every start tag inside raises it
    // until the matching ends bring it back.
    if (skip_ > 0 || is_skipped_odt_element(name) || name == "text:note-citation") {
      ++skip_;
    } else if (name == "text:a") {
      // Without a target no link is opened; the words still join the paragraph, and the end tag
      // finds nothing to close.
      if (auto href = xml_attribute(event, "xlink:href")) {
        auto [target, internal] = odt_link_target(*href);
        open_link_ = OpenLink{std::move(target), internal, start_offset(record_.text)};
      }
    } else if (name == "text:span") {
      // Pushed even without a style name, so that each end tag pops the span it belongs to.
      open_spans_.emplace_back(xml_attribute(event, "text:style-name"), start_offset(record_.text));
    } else if (name == "text:note" && notes_nest) {
      OdtNote note;
      note.label = xml_attribute(event, "text:id").value_or("");
      note.endnote = xml_attribute(event, "text:note-class") == "endnote";
      open_note_ = std::move(note);
      // Taken at the start of the note and before a trailing space: after "word " the note sits at
      // 4, right behind the word.
      note_position_ = end_offset(record_.text);
    } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
      if (auto target = xml_attribute(event, "text:ref-name"))
        open_ref_ = OpenLink{std::move(*target), true, start_offset(record_.text)};
    } else if (name == "text:bookmark-start" || name == "text:reference-mark-start") {
      add_odt_anchor(record_, xml_attribute(event, "text:name"));
    } else if (name == "text:alphabetical-index-mark-start") {
      open_index_mark_ = start_offset(record_.text);
    }
    return {};
  }

  // A note's body read as the document's body is (its lists, tables and quotes kept); the notes it holds
  // join the document's.
  std::expected<void, OdtError> note_body(StrictXmlReader& reader) {
    // The body gets fresh events and notes, so its blocks do not land between those of the
    // document, and a quotation open outside does not carry over into the note.
    OdtBodyState body{{}, {}, state_.styles, false};
    if (auto read = read_odt_blocks(body, reader, note_depth_ + 1); !read) return read;
    // Notes called inside this one are handed over now, while the note itself is added at its end
    // tag. Inner notes therefore stand before the note that calls them.
    for (OdtNote& held : body.notes) state_.notes.push_back(std::move(held));
    // A body without an open note has been read to its end by now, which keeps the reader in step;
    // its blocks are dropped.
    if (!open_note_) return {};
    std::move(body.events.begin(), body.events.end(), std::back_inserter(open_note_->events));
    return {};
  }

  // A frame's or shape's blocks follow this paragraph.
  std::expected<void, OdtError> drawing(StrictXmlReader& reader) {
    return read_odt_drawing(state_, reader, note_depth_, record_.boxes);
  }

  void end_tag(std::string_view name) {
    if (name == "text:a") {
      // The link's words are whatever the paragraph gained since the start tag, so text inside
      // nested spans counts too. The mark is added at the end tag, which makes the order of items
      // that of their ends.
      if (!open_link_) return;
      record_.items.emplace_back(odt::LinkMark{std::move(open_link_->target), text_since(record_.text, open_link_->start),
                                               open_link_->internal});
      open_link_.reset();
    } else if (name == "text:span") {
      if (open_spans_.empty()) return;
      auto [style, start] = std::move(open_spans_.back());
      open_spans_.pop_back();
      if (!style) return;
      const std::uint32_t end = end_offset(record_.text);
      // Monospace is asked first, so a span that is both monospace and bold becomes code and gets
      // no second mark.
      if (text_style_is_monospace(state_.styles, *style))
        record_.items.emplace_back(odt::StyleMark{"code", start, end});
      else if (text_style_is_emphasis(state_.styles, *style))
        record_.items.emplace_back(odt::StyleMark{"emphasis", start, end});
    } else if (name == "text:note") {
      if (!open_note_) return;
      // The mark copies the label before the next line moves the note away. The order of these two
      // lines matters, since call-out and note body carry the same label.
      record_.items.emplace_back(odt::NoteMark{open_note_->label, note_position_, open_note_->endnote});
      state_.notes.push_back(std::move(*open_note_));
      open_note_.reset();
    } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
      if (!open_ref_) return;
      record_.items.emplace_back(
          odt::LinkMark{std::move(open_ref_->target), text_since(record_.text, open_ref_->start), true});
      open_ref_.reset();
    } else if (name == "text:alphabetical-index-mark-start") {
      close_index_mark();
    }
  }

  void empty_tag(const StrictXmlEvent& event) {
    const std::string_view name = event.name;
    if (name == "text:s") {
      // Any count is one collapsed space, so the count is only told from 0.
      const auto count = xml_attribute(event, "text:c");
      const auto value = parse_count(count ? std::optional<std::string_view>(*count) : std::nullopt, UINT64_MAX);
      if (value.value_or(1) != 0) push_collapsed(record_.text, " ");
    } else if (name == "text:tab" || name == "text:line-break" || name == "text:soft-page-break") {
      push_collapsed(record_.text, " ");
    } else if (name == "text:bookmark" || name == "text:reference-mark" || name == "text:bookmark-start" ||
               name == "text:reference-mark-start") {
      add_odt_anchor(record_, xml_attribute(event, "text:name"));
    } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
      // A reference without content has no words to show, so the text stays empty and
      // flush_odt_inline_items later emits a Ref without text.
      if (auto target = xml_attribute(event, "text:ref-name"))
        record_.items.emplace_back(odt::LinkMark{std::move(*target), {}, true});
    } else if (name == "text:alphabetical-index-mark") {
      if (auto term = xml_attribute(event, "text:string-value"))
        record_.items.emplace_back(odt::IndexTerm{std::move(*term)});
    } else if (name == "text:alphabetical-index-mark-start") {
      open_index_mark_ = start_offset(record_.text);
    } else if (name == "text:alphabetical-index-mark-end") {
      close_index_mark();
    }
  }

  void close_index_mark() {
    if (!open_index_mark_) return;
    // The term is the text between the two marks. One that is blank after trimming adds no entry,
    // but the mark is closed either way.
    std::string term = text_since(record_.text, *open_index_mark_);
    if (!term.empty()) record_.items.emplace_back(odt::IndexTerm{std::move(term)});
    open_index_mark_.reset();
  }

  struct OpenLink {
    std::string target;
    bool internal = false;
    std::uint32_t start = 0;
  };

  OdtBodyState& state_;
  std::size_t note_depth_;
  OdtParagraph record_;
  // Starts at 1 for the paragraph element itself, whose start tag was read before read() is
  // called.
  std::size_t depth_ = 1;
  // The number of open elements from the outermost skipped one inwards; text counts again once it
  // is back at 0.
  std::size_t skip_ = 0;
  std::optional<OpenLink> open_link_;
  std::optional<OpenLink> open_ref_;
  std::optional<std::uint32_t> open_index_mark_;
  std::optional<OdtNote> open_note_;
  std::uint32_t note_position_ = 0;
  // A stack, because spans nest. Each entry holds the style name, if there is one, and where the
  // span's text starts.
  std::vector<std::pair<std::optional<std::string>, std::uint32_t>> open_spans_;
};

// One open list. The style name is kept for inner lists that state none, and item_open tells
// whether an item has to be closed before the list can be.
struct OdtListLevel {
  std::string style_name;
  bool item_open = false;
};

// The words a block event carries, with a space after each run.
void append_block_words(std::string& out, const ReaderEvent& event) {
  // The space keeps the last word of one run from joining the first of the next. Doubled spaces do
  // no harm, as the cell's text is normalized when the cell ends.
  for_each_block_text(event, [&](std::string_view text) {
    out.append(text);
    out.push_back(' ');
  });
}

void close_quote(OdtBodyState& state) {
  // A blockquote stays open across consecutive quotation paragraphs. Code that emits an event
  // which does not belong in the quotation has to call this first; with no quotation open it does
  // nothing.
  if (!state.in_quote) return;
  state.events.emplace_back(reader::CloseContainer{});
  state.in_quote = false;
}

}  // namespace

std::string OdtError::message() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, MemberUnreadable>) {
          return v.error.display();
        } else if constexpr (std::is_same_v<V, NotZip>) {
          return "not an OpenDocument (zip) container: " + v.error;
        } else if constexpr (std::is_same_v<V, MissingContent>) {
          return "content.xml is missing \u2014 not an OpenDocument package";
        } else if constexpr (std::is_same_v<V, WrongMimetype>) {
          return "the package's mimetype is " + debug_text_of(v.mimetype) + ", not an OpenDocument text";
        } else {
          // Reached by the one alternative not tested above. A new kind of error would land here
          // as well and would need both part and error members to compile.
          return "malformed ODF XML in " + std::string(v.part) + ": " + v.error.message();
        }
      },
      variant);
}

std::string_view odt_table_name(std::string_view name) noexcept {
  // LibreOffice writes a table inside a shape in its own namespace, element for element.
  static constexpr std::pair<std::string_view, std::string_view> kShapeTables[] = {
      {"loext:table", "table:table"},
      {"loext:table-row", "table:table-row"},
      {"loext:table-cell", "table:table-cell"},
      {"loext:covered-table-cell", "table:covered-table-cell"},
      {"loext:table-header-rows", "table:table-header-rows"},
  };
  // Names outside the table come back as the caller's own view, so the result may live no longer
  // than the argument; mapped names are static.
  if (!name.starts_with("loext:")) return name;
  for (const auto& [from, to] : kShapeTables)
    if (name == from) return to;
  return name;
}

bool is_odt_drawing_element(std::string_view name) noexcept {
  // Within the nesting limit, an element listed here is read as blocks of its own instead of as
  // words of the paragraph around it.
  static constexpr std::string_view kDrawings[] = {
      "draw:g",       "draw:rect",     "draw:path",      "draw:line",      "draw:frame",   "draw:polygon",
      "draw:ellipse", "draw:polyline", "draw:connector", "draw:custom-shape", "draw:circle", "draw:measure",
      "draw:caption", "draw:regular-polygon", "draw:text-box", "draw:a",
  };
  return std::find(std::begin(kDrawings), std::end(kDrawings), name) != std::end(kDrawings);
}

bool is_skipped_odt_element(std::string_view name) noexcept {
  // The whole subtree of a listed element is passed over. Besides the parts of a frame, the list
  // holds comments, the generated body of an index, declarations and the record of tracked
  // changes, whose words are not part of the running text.
  static constexpr std::string_view kSkipped[] = {
      // What a frame or shape holds beside its text.
      "svg:title",
      "svg:desc",
      "draw:image",
      "draw:object",
      "draw:object-ole",
      "draw:applet",
      "draw:plugin",
      "draw:floating-frame",
      "draw:enhanced-geometry",
      "draw:glue-point",
      "draw:contour-polygon",
      "draw:contour-path",
      "draw:image-map",
      "office:event-listeners",
      "draw:control",
      "office:forms",
      "office:annotation",
      "office:annotation-end",
      "text:index-body",
      "text:index-title",
      "text:alphabetical-index-auto-mark-file",
      "text:sequence-decls",
      "text:variable-decls",
      "text:user-field-decls",
      "text:dde-connection-decls",
      "text:tracked-changes",
      "text:page-sequence",
  };
  return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

std::pair<std::string, bool> odt_link_target(std::string_view href) {
  if (!href.starts_with('#')) return {std::string(href), false};
  std::string_view rest = href.substr(1);
  // The part from the first bar on is cut off: "#Chapter 1|outline" gives "Chapter 1" and true.
  // Without a bar, find returns npos and the rest is kept whole. A target such as "a.odt#x" does
  // not begin with the hash sign and stays external and uncut.
  return {std::string(rest.substr(0, rest.find('|'))), true};
}

void add_odt_anchor(OdtParagraph& paragraph, std::optional<std::string> name) {
  if (!name || name->empty()) return;
  // The first anchor ahead of any visible text names the paragraph itself. A later one, or a
  // second one at the start, becomes an item in the paragraph's list. White space read so far does
  // not count as text.
  if (!trim_white_space(paragraph.text).empty() || paragraph.id)
    paragraph.items.emplace_back(odt::AnchorMark{std::move(*name)});
  else
    paragraph.id = std::move(name);
}

// Empties the paragraph's id and items into events, so it can be called once per paragraph. The id
// comes first, then the items in the order they were recorded. The block they belong to must have
// been emitted before.
void flush_odt_inline_items(ReaderDocument& events, OdtParagraph& paragraph) {
  if (paragraph.id) events.emplace_back(reader::AnchorName{std::move(*paragraph.id)});
  // Positions are held to the length without the trailing space, so that a mark cannot point past
  // the words.
  const std::uint32_t length = end_offset(paragraph.text);
  for (OdtInlineItem& item : paragraph.items) {
    std::visit(
        [&](auto& it) {
          using Item = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<Item, odt::NoteMark>) {
            events.emplace_back(reader::Callout{it.endnote ? NoteKind::endnote : NoteKind::footnote, false,
                                                std::min(it.position, length), std::move(it.label)});
          } else if constexpr (std::is_same_v<Item, odt::IndexTerm>) {
            events.emplace_back(reader::IndexMark{std::move(it.text)});
          } else if constexpr (std::is_same_v<Item, odt::LinkMark>) {
            std::optional<std::string> text;
            if (!it.text.empty()) text = std::move(it.text);
            events.emplace_back(reader::Ref{it.internal, std::move(it.target), std::move(text)});
          } else if constexpr (std::is_same_v<Item, odt::AnchorMark>) {
            events.emplace_back(reader::Anchor{std::move(it.name)});
          } else {
            const std::uint32_t end = std::min(it.end, length);
            // A span that held nothing but a space is dropped here: after "word" it starts at 4,
            // the text grows to 5, and its end without the space is 4 again.
            if (it.start < end) events.emplace_back(reader::InlineSpan{it.start, end, std::string(it.name), {}, {}});
          }
        },
        item);
  }
}

std::expected<OdtParagraph, OdtError> read_odt_paragraph(OdtBodyState& state, StrictXmlReader& reader,
                                                         const StrictXmlEvent& start, std::size_t note_depth) {
  return ParagraphReader(state, note_depth).read(reader, start);
}

void emit_odt_paragraph(OdtBodyState& state, OdtParagraph paragraph, bool in_list) {
  std::string text(trim_white_space(paragraph.text));
  // The level stated by the element wins over one found through its style. A level of 0 means no
  // heading, and since it is an answer it also keeps the parents' levels from being looked up.
  std::optional<std::uint8_t> level = paragraph.explicit_level;
  if (!level && paragraph.style_name) level = odt_outline_level(state.styles, *paragraph.style_name);
  // Text in a frame or shape stays ordinary text even in a heading style, so a box cannot open a
  // section in the middle of the document.
  if (state.in_box) level.reset();
  // The tests run from strongest to weakest: heading, list item, quotation, plain paragraph. A
  // quotation style inside a list therefore gives plain Text in the item and opens no blockquote.
  if (level && *level > 0) {
    close_quote(state);
    if (!text.empty()) state.events.emplace_back(reader::Heading{*level, std::move(text)});
  } else if (in_list) {
    if (!text.empty()) state.events.emplace_back(reader::Text{std::move(text)});
  } else if (paragraph.style_name &&
             (*paragraph.style_name == "Quotations" || odt_is_quotation_style(state.styles, *paragraph.style_name))) {
    if (!state.in_quote) {
      state.events.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::blockquote)});
      state.in_quote = true;
    }
    if (!text.empty()) state.events.emplace_back(reader::Text{std::move(text)});
  } else {
    close_quote(state);
    if (!text.empty()) state.events.emplace_back(reader::Paragraph{std::move(text)});
  }
  // Runs for a paragraph without words too: its block is left out, but its anchors, notes, index
  // terms and boxes still have to reach the document.
  flush_odt_inline_items(state.events, paragraph);
  std::move(paragraph.boxes.begin(), paragraph.boxes.end(), std::back_inserter(state.events));
}

// Adds to styles instead of replacing them, so it can run over several parts in turn. Where two
// parts define the same paragraph or text style, the later call wins.
std::expected<void, OdtError> read_odt_styles(std::string_view text, std::string_view part, OdtStyles& styles) {
  StrictXmlReader reader(text);
  std::optional<std::string> current_text_style;  // the open "style:style" of the family "text"
  bool in_style = false;
  std::optional<std::string> current_list_style;
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), part);
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::eof) return {};
    // Styles stand before the body; stopping there keeps the body walk's rule
    // that nothing after the body is read.
    if (event.kind == StrictXmlKind::start && event.name == "office:text") return {};
    if (event.kind == StrictXmlKind::end) {
      if (event.name == "style:style") {
        in_style = false;
        current_text_style.reset();
      } else if (event.name == "text:list-style") {
        current_list_style.reset();
      }
      continue;
    }
    // An empty element has no end event to follow. That is why the code below remembers a style as
    // open just for a start tag; otherwise properties read later would be credited to it.
    if (!is_tag(event)) continue;
    const bool start = event.kind == StrictXmlKind::start;
    if (event.name == "style:style") {
      const auto family = xml_attribute(event, "style:family");
      std::string name = xml_attribute(event, "style:name").value_or("");
      OdtStyleEntry entry;
      entry.parent = xml_attribute(event, "style:parent-style-name");
      entry.outline_level = parse_level(xml_attribute(event, "style:default-outline-level"));
      if (start) {
        in_style = true;
        // Forgets the previous text style even when this one is of another family, so the text
        // properties of a paragraph style do not reach a text style.
        current_text_style.reset();
      }
      if (family == "text") {
        // The name has to be copied before the next line moves it into the map.
        if (start) current_text_style = name;
        styles.text_styles.insert_or_assign(std::move(name), std::move(entry));
      } else if (family == "paragraph") {
        // The display name is checked too, since a style may carry another internal name and still
        // be shown as Quotations.
        entry.quotation = name == "Quotations" || xml_attribute(event, "style:display-name") == "Quotations";
        styles.paragraph_styles.insert_or_assign(std::move(name), std::move(entry));
      }
    } else if (event.name == "style:text-properties") {
      if (!in_style || !current_text_style) continue;
      const auto found = styles.text_styles.find(*current_text_style);
      if (found == styles.text_styles.end()) continue;
      OdtStyleEntry& entry = found->second;
      // Once set, the flag stays; a further properties element of the same style can add emphasis
      // but not take it away. Numeric weights count from 600 up: "700" is emphasis, "400" is not,
      // and "bold" is matched as a word because it is no number.
      if (!entry.emphasis) {
        const auto font_style = xml_attribute(event, "fo:font-style");
        const auto weight = xml_attribute(event, "fo:font-weight");
        const auto number = parse_count(weight ? std::optional<std::string_view>(*weight) : std::nullopt, UINT64_MAX);
        entry.emphasis = font_style == "italic" || font_style == "oblique" || weight == "bold" ||
                         (number && *number >= 600);
      }
      if (!entry.monospace) entry.monospace = xml_attribute(event, "style:font-pitch") == "fixed";
    } else if (event.name == "text:list-style") {
      std::string name = xml_attribute(event, "style:name").value_or("");
      // try_emplace keeps levels read earlier for a style of the same name; the levels below are
      // then replaced one by one.
      styles.list_styles.try_emplace(name);
      if (start) current_list_style = std::move(name);
    } else if (event.name == "text:list-level-style-number" || event.name == "text:list-level-style-bullet") {
      if (!current_list_style) continue;
      // A level that is missing or does not parse is passed over. The stored flag is true for a
      // numbered level and false for a bullet.
      if (const auto level = parse_level(xml_attribute(event, "text:level")))
        styles.list_styles[*current_list_style].insert_or_assign(*level,
                                                                 event.name == "text:list-level-style-number");
    }
  }
}

std::optional<std::uint8_t> odt_outline_level(const OdtStyles& styles, std::string_view name) {
  // Given a style without a level whose parent has level 2, the answer is 2. A style with level 0
  // answers 0 at once, and its parent is not asked.
  return chain_lookup(styles.paragraph_styles, name,
                      [](const OdtStyleEntry& entry) { return entry.outline_level; });
}

bool odt_is_quotation_style(const OdtStyles& styles, std::string_view name) {
  // A plain false moves on to the parent, so a style is a quotation if it or an ancestor within
  // the bound is one.
  return chain_lookup(styles.paragraph_styles, name, [](const OdtStyleEntry& entry) { return entry.quotation; });
}

bool text_style_is_monospace(const OdtStyles& styles, std::string_view name) {
  return chain_lookup(styles.text_styles, name, [](const OdtStyleEntry& entry) { return entry.monospace; });
}

bool text_style_is_emphasis(const OdtStyles& styles, std::string_view name) {
  // As with quotations, a true anywhere along the chain wins, whatever the nearer styles say.
  return chain_lookup(styles.text_styles, name, [](const OdtStyleEntry& entry) { return entry.emphasis; });
}

bool odt_list_is_ordered(const OdtStyles& styles, std::string_view name, std::uint8_t level) {
  const auto found = styles.list_styles.find(name);
  // An unknown style, or a known one that says nothing of this level, makes the list unordered.
  if (found == styles.list_styles.end()) return false;
  const auto at = found->second.find(level);
  return at != found->second.end() && at->second;
}

// Called after the table's start tag and reads through its end tag. If the input ends inside the
// table the result is nullopt, and the rows read so far are dropped. Otherwise the table may still
// be empty; the caller decides whether to keep it.
std::expected<std::optional<reader::Table>, OdtError> read_odt_table(OdtBodyState& state, StrictXmlReader& reader) {
  struct RowDraft {
    bool header = false;
    std::vector<TextCell> cells;
  };
  // Starts at 1 for the table itself, as in ParagraphReader, and reaches 0 at its end tag.
  std::size_t depth = 1;
  std::size_t skip = 0;
  std::size_t nested = 0;  // tables open inside this one's cells
  bool in_header_rows = false;
  std::optional<RowDraft> row;
  std::optional<std::string> cell;
  // The call-outs of the open cell, held back until the cell's text is complete and can be put
  // into the row.
  std::vector<TextCellNote> cell_notes;
  std::vector<RowDraft> rows;
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), kContent);
    const StrictXmlEvent& event = **next;
    const std::string_view name = odt_table_name(event.name);
    switch (event.kind) {
      case StrictXmlKind::eof:
        return std::nullopt;
      case StrictXmlKind::start:
        ++depth;
        if (skip > 0 || is_skipped_odt_element(name) || name == "text:note-citation") {
          ++skip;
        } else if (nested == 0 && cell && (name == "text:p" || name == "text:h")) {
          // A cell's paragraph is read as the body's are: the notes it calls
          // are notes, their call-outs in the cell.
          --depth;
          auto paragraph = read_odt_paragraph(state, reader, event);
          if (!paragraph) return std::unexpected(std::move(paragraph.error()));
          std::string text = normalize_text_run(paragraph->text);
          // Note positions count bytes of the raw paragraph text, while the cell keeps the trimmed
          // text. With 2 bytes of leading space a note at 5 moves to 3. The smaller-than-lead case
          // below gives 0 instead of wrapping around.
          const std::size_t lead = paragraph->text.size() - trim_white_space_start(paragraph->text).size();
          // The cell's words so far are measured only for a paragraph that calls a note.
          std::optional<std::size_t> at;
          for (OdtInlineItem& item : paragraph->items)
            if (auto* note = std::get_if<odt::NoteMark>(&item)) {
              if (!at) {
                const std::size_t before = normalize_text_run(*cell).size();
                // The added 1 is the space that will separate this paragraph from the words before
                // it. If the cell holds "ab" and the paragraph is "cd" with a note at 2, the base
                // is 3 and the place 5, the end of "ab cd".
                at = before == 0 || text.empty() ? before : before + 1;
              }
              const std::size_t place = note->position > lead ? note->position - lead : 0;
              cell_notes.push_back(TextCellNote{std::move(note->label),
                                                static_cast<std::uint32_t>(std::min<std::size_t>(*at + std::min(place, text.size()), UINT32_MAX)),
                                                note->endnote ? NoteKind::endnote : NoteKind::footnote, false});
            }
          // Spaces on both sides keep neighbouring paragraphs apart. Surplus ones vanish when the
          // finished cell is normalized, which the positions computed above rely on.
          cell->push_back(' ');
          cell->append(text);
          cell->push_back(' ');
          // A text box in the cell: its words are the cell's.
          for (const ReaderEvent& held : paragraph->boxes) append_block_words(*cell, held);
        } else if (name == "table:table") {
          // Inner tables are not built. While nested is above 0 their words flow into the outer
          // cell, and their rows and cells must not touch row, cell or the header flag.
          ++nested;
        } else if (nested > 0) {
          // A nested table's rows and cells are only text of the enclosing cell.
        } else if (name == "table:table-row") {
          // The flag is fixed when the row begins, so a row keeps it after the header group has
          // ended.
          row = RowDraft{in_header_rows, {}};
        } else if (name == "table:table-cell" || name == "table:covered-table-cell") {
          // A covered cell, hidden by a spanning neighbour, still takes its place, so the cells
          // after it keep their columns.
          cell.emplace();
        } else if (name == "table:table-header-rows") {
          in_header_rows = true;
        }
        break;
      case StrictXmlKind::empty:
        if (skip > 0) break;
        if (name == "text:s" || name == "text:tab" || name == "text:line-break") {
          if (cell) cell->push_back(' ');
        } else if (nested == 0 && (name == "table:table-cell" || name == "table:covered-table-cell")) {
          // An empty cell element has no end event, so its cell is added right away.
          if (row) row->cells.push_back(new_table_cell(""));
        }
        break;
      case StrictXmlKind::end:
        --depth;
        if (skip > 0) {
          --skip;
        } else if (name == "text:p" || name == "text:h") {
          if (cell) cell->push_back(' ');
        } else if (name == "table:table" && nested > 0) {
          --nested;
          if (cell) cell->push_back(' ');
        } else if (nested > 0) {
          if (cell && (name == "table:table-cell" || name == "table:covered-table-cell")) cell->push_back(' ');
        } else if (name == "table:table-row") {
          if (row) rows.push_back(std::move(*row));
          row.reset();
        } else if (name == "table:table-cell" || name == "table:covered-table-cell") {
          // A cell outside a row has nowhere to go and is discarded together with its notes.
          if (cell && row) {
            row->cells.push_back(new_table_cell(normalize_text_run(*cell)));
            row->cells.back().notes = std::move(cell_notes);
          }
          // Also puts the vector back into a known state after the move above, so the next cell
          // starts without notes.
          cell_notes.clear();
          cell.reset();
        } else if (name == "table:table-header-rows") {
          in_header_rows = false;
        }
        if (depth == 0) {
          reader::Table table;
          std::size_t first = 0;
          // A table has one header row: the first, if it stood in the header group. Further rows
          // of that group become ordinary rows.
          if (!rows.empty() && rows.front().header) {
            set_table_header(table, std::move(rows.front().cells));
            first = 1;
          }
          for (std::size_t i = first; i < rows.size(); ++i) table.rows.push_back(std::move(rows[i].cells));
          return table;
        }
        break;
      case StrictXmlKind::text:
        if (cell && skip == 0) cell->append(event.text);
        break;
      case StrictXmlKind::reference:
        if (cell && skip == 0)
          if (const auto resolved = resolve_general_reference(event.name)) cell->append(*resolved);
        break;
      case StrictXmlKind::cdata:
        break;
    }
  }
}

// Cannot fail: when the XML turns out malformed, it returns what was read up to that point, so a
// damaged metadata part does not cost the document its text.
TextMetadata read_odt_metadata(std::optional<std::string_view> text) {
  enum class Field : std::uint8_t { none, title, description, author, category, date };
  struct Key {
    std::string_view element;
    std::string_view property;
    Field field;
  };
  // Field::none means the value goes into the entries under its property and sets no field of its
  // own.
  static constexpr Key kKeys[] = {
      {"dc:title", "title", Field::title},
      {"dc:description", "description", Field::description},
      {"dc:creator", "author", Field::author},
      {"meta:initial-creator", "author", Field::author},
      {"dc:subject", "subject", Field::category},
      {"dc:language", "lang", Field::none},
      {"meta:keyword", "keywords", Field::none},
      {"dc:date", "modified", Field::none},
      {"meta:creation-date", "created", Field::none},
  };
  // The document's own date, as pandoc keeps it: a user-defined field named "date".
  static constexpr Key kUserDate = {"meta:user-defined", "date", Field::date};
  TextMetadata metadata;
  if (!text) return metadata;
  StrictXmlReader reader(*text);
  // Points into the static tables above, so it stays valid across the loop. Null means that the
  // text being read belongs to no wanted element.
  const Key* current = nullptr;
  std::string value;
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return metadata;
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::start) {
      for (const Key& key : kKeys)
        if (key.element == event.name) {
          current = &key;
          value.clear();
        }
      if (event.name == kUserDate.element && xml_attribute(event, "meta:name") == "date") {
        current = &kUserDate;
        value.clear();
      }
    } else if (current == nullptr) {
      // Text outside a wanted element is passed over here, which leaves value holding the words of
      // the current one alone.
      continue;
    } else if (event.kind == StrictXmlKind::text) {
      value.append(event.text);
    } else if (event.kind == StrictXmlKind::reference) {
      if (const auto resolved = resolve_general_reference(event.name)) value.append(*resolved);
    } else if (event.kind == StrictXmlKind::end) {
      std::string run = normalize_text_run(value);
      // meta:initial-creator and dc:creator often name the same person: one author, not two.
      if (current->field == Field::author) {
        push_metadata_authors(metadata, run);
        // Clearing run skips the general entry below: authors and the date were already handled by
        // their own functions.
        run.clear();
      } else if (current->field == Field::date) {
        push_metadata_date(metadata, run);
        run.clear();
      }
      if (!run.empty()) {
        push_metadata_value(metadata.entries, current->property, run);
        if (current->element == "meta:keyword") push_metadata_tag(metadata, run);
        switch (current->field) {
          case Field::title:
            // A later title or description replaces an earlier one, whereas the category keeps the
            // first subject. The entries receive each value in turn.
            metadata.title = run;
            break;
          case Field::description:
            metadata.description = run;
            break;
          case Field::author:
            break;
          case Field::category:
            if (!metadata.category) metadata.category = run;
            break;
          case Field::date:
            break;
          case Field::none:
            break;
        }
      }
      current = nullptr;
    }
  }
}

namespace {

// Called after the start tag of the element whose blocks are wanted. Elements without a rule of
// their own, such as sections, are just counted, so the paragraphs inside them are read as if they
// stood directly in the body.
std::expected<void, OdtError> read_odt_blocks(OdtBodyState& state, StrictXmlReader& reader, std::size_t note_depth) {
  std::size_t skip = 0;
  std::size_t depth = 0;  // the elements open inside the one being read, but paragraphs and tables
  std::vector<OdtListLevel> open_lists;
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), kContent);
    const StrictXmlEvent& event = **next;
    const std::string_view name = event.name;
    if (event.kind == StrictXmlKind::eof) break;
    if (event.kind == StrictXmlKind::start) {
      if (skip > 0 || is_skipped_odt_element(name)) {
        // A skipped subtree has its own counter and does not touch depth; the end branch mirrors
        // this by testing skip first.
        ++skip;
        continue;
      }
      if (name == "text:p" || name == "text:h") {
        // This call reads the paragraph's end tag as well, so depth stays unchanged here, and
        // likewise for drawings and tables below.
        auto paragraph = read_odt_paragraph(state, reader, event, note_depth);
        if (!paragraph) return std::unexpected(std::move(paragraph.error()));
        emit_odt_paragraph(state, std::move(*paragraph), !open_lists.empty());
        continue;
      }
      // Inside a box the drawing is not opened again but falls through to ++depth, and its
      // paragraphs join the box's own blocks.
      if (is_odt_drawing_element(name) && !state.in_box && note_depth < odt_note_nesting) {
        // A frame anchored to the page stands among the body's blocks (a box's text box or a group's shapes
        // are walked in it).
        close_quote(state);
        if (auto read = read_odt_drawing(state, reader, note_depth, state.events); !read) return read;
        continue;
      }
      if (odt_table_name(name) == "table:table") {
        close_quote(state);
        auto table = read_odt_table(state, reader);
        if (!table) return std::unexpected(std::move(table.error()));
        // A table with neither a header nor rows is left out, as is one the input broke off.
        if (*table && (!(*table)->rows.empty() || (*table)->header)) state.events.emplace_back(std::move(**table));
        continue;
      }
      ++depth;
      if (name == "text:list") {
        close_quote(state);
        // An inner list without a style name takes that of the list around it, and its kind is
        // then looked up at its own depth: the same style may number level 1 and put bullets on
        // level 2.
        std::string style = xml_attribute(event, "text:style-name")
                                .value_or(open_lists.empty() ? std::string() : open_lists.back().style_name);
        // Counted before the list is pushed, so the outermost list is level 1, as in the style
        // definitions.
        const auto level = static_cast<std::uint8_t>(open_lists.size() + 1);
        ReaderContainer list = container_of(odt_list_is_ordered(state.styles, style, level)
                                                ? ContainerKind::ordered_list
                                                : ContainerKind::unordered_list);
        state.events.emplace_back(reader::OpenContainer{std::nullopt, std::move(list)});
        open_lists.push_back(OdtListLevel{std::move(style), false});
      } else if (name == "text:list-item" || name == "text:list-header") {
        // An item outside a list opens nothing, which keeps open and close events paired.
        if (!open_lists.empty()) {
          state.events.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::list_item)});
          open_lists.back().item_open = true;
        }
      }
    } else if (event.kind == StrictXmlKind::end) {
      if (skip > 0) {
        --skip;
        continue;
      }
      // This end tag belongs to the element whose start the caller read, so it must end the walk
      // before depth, an unsigned number, is lowered below 0.
      if (depth == 0) break;  // the end of the element read
      --depth;
      if (name == "text:list-item" || name == "text:list-header") {
        if (!open_lists.empty() && open_lists.back().item_open) {
          state.events.emplace_back(reader::CloseContainer{});
          open_lists.back().item_open = false;
        }
      } else if (name == "text:list" && !open_lists.empty()) {
        if (open_lists.back().item_open) state.events.emplace_back(reader::CloseContainer{});
        state.events.emplace_back(reader::CloseContainer{});
        open_lists.pop_back();
      }
    }
  }
  // A body cut short closes what it opened.
  for (; !open_lists.empty(); open_lists.pop_back()) {
    // Goes from the innermost list outwards and closes the item before its list, the reverse of
    // how they were opened.
    if (open_lists.back().item_open) state.events.emplace_back(reader::CloseContainer{});
    state.events.emplace_back(reader::CloseContainer{});
  }
  // A quotation can last to the end of the element with nothing after it to close it.
  close_quote(state);
  return {};
}

}  // namespace

// Gives the blocks of the body followed by the notes. The styles come from two parts, the styles
// part first, so that definitions in the content part win over those of the same name.
std::expected<ReaderDocument, OdtError> read_odt_body(const OdtPackage& package) {
  OdtStyles styles;
  if (package.styles)
    if (auto read = read_odt_styles(*package.styles, kStyles, styles); !read)
      return std::unexpected(std::move(read.error()));
  if (auto read = read_odt_styles(package.content, kContent, styles); !read)
    return std::unexpected(std::move(read.error()));

  OdtBodyState state{{}, {}, styles, false};
  StrictXmlReader reader(package.content);
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), kContent);
    const StrictXmlEvent& event = **next;
    // A document without an office:text element gives an empty result, not an error.
    if (event.kind == StrictXmlKind::eof) return std::move(state.events);
    if (event.kind == StrictXmlKind::start && event.name == "office:text") break;
  }
  if (auto read = read_odt_blocks(state, reader, 0); !read) return std::unexpected(std::move(read.error()));
  close_quote(state);
  // The notes follow the whole body, each in a container with the label its call-out carries, so
  // that the two can be matched. Their order is that in which the walk finished them.
  for (OdtNote& note : state.notes) {
    ReaderContainer container = container_of(ContainerKind::note);
    container.note_kind = note.endnote ? NoteKind::endnote : NoteKind::footnote;
    container.label = std::move(note.label);
    state.events.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
    std::move(note.events.begin(), note.events.end(), std::back_inserter(state.events));
    state.events.emplace_back(reader::CloseContainer{});
  }
  return std::move(state.events);
}

// Two kinds of absence are kept apart: an error means the member could not be read, an empty
// optional that there is none. The caller decides whether a missing member matters.
std::expected<std::optional<std::string>, OdtError> odt_member_text(const ZipArchive& zip,
                                                                    std::optional<std::string_view> label,
                                                                    std::string_view member) {
  auto text = read_xml_member(zip, member, label);
  if (!text) return std::unexpected(OdtError{OdtError::MemberUnreadable{std::move(text.error())}});
  return std::move(*text);
}

bool is_odt_package(const ZipArchive& zip) {
  // Here the mimetype member is required, while read_odt_package accepts a package that has none.
  // Detection is thus stricter than reading.
  const auto index = zip.find("mimetype");
  if (!index) return false;
  auto bytes = zip.read_member(*index, zip_member_bound);
  if (!bytes || !is_valid_utf8(*bytes)) return false;
  const std::string_view mimetype = trim_white_space(*bytes);
  return std::find(kTextMimetypes.begin(), kTextMimetypes.end(), mimetype) != kTextMimetypes.end();
}

bool is_odt_package(std::string_view bytes) {
  auto zip = ZipArchive::open_bytes(bytes);
  return zip && is_odt_package(**zip);
}

bool is_odt_package_file(std::string_view path) {
  struct stat info {};
  const auto fd = open_regular_file(path, info);
  if (!fd) return false;
  auto zip = ZipArchive::open(*fd);  // owns the descriptor, failed or not
  return zip && is_odt_package(**zip);
}

std::expected<OdtPackage, OdtError> read_odt_package(std::string_view bytes, std::optional<std::string_view> label) {
  OdtPackage package;
  // Bytes that do not begin like a zip archive are taken as one flat XML document. Input that is
  // neither therefore fails in the XML path and is not reported as NotZip.
  if (!bytes.starts_with("PK")) {
    // The size is charged before the text is decoded, so an oversized input is refused ahead of
    // that work.
    if (auto refused = package.total.charge_bytes(kFlatDocument, bytes.size()))
      return std::unexpected(OdtError{OdtError::MemberUnreadable{std::move(*refused)}});
    auto text = decode_xml_member(kFlatDocument, bytes, label);
    if (!text) return std::unexpected(OdtError{OdtError::MemberUnreadable{std::move(text.error())}});
    package.content = std::move(*text);
    package.flat = true;
    return package;
  }
  auto zip = ZipArchive::open_bytes(bytes);
  if (!zip) return std::unexpected(OdtError{OdtError::NotZip{std::move(zip.error())}});
  const ZipArchive& archive = **zip;
  auto mimetype = odt_member_text(archive, label, "mimetype");
  if (!mimetype) return std::unexpected(std::move(mimetype.error()));
  // A missing mimetype is let through and the content member decides. One that is present has to
  // match.
  if (*mimetype) {
    const std::string_view trimmed = trim_white_space(**mimetype);
    if (std::find(kTextMimetypes.begin(), kTextMimetypes.end(), trimmed) == kTextMimetypes.end())
      return std::unexpected(OdtError{OdtError::WrongMimetype{std::string(trimmed)}});
  }
  // The three members are charged together before the first of them is read, so a package over the
  // limit is refused early.
  for (std::string_view member : {kContent, kStyles, std::string_view("meta.xml")})
    if (auto refused = package.total.charge_member(archive, member))
      return std::unexpected(OdtError{OdtError::MemberUnreadable{std::move(*refused)}});
  auto content = odt_member_text(archive, label, kContent);
  if (!content) return std::unexpected(std::move(content.error()));
  // Content is the one required member; styles and metadata may be absent and then stay empty in
  // the package.
  if (!*content) return std::unexpected(OdtError{OdtError::MissingContent{}});
  package.content = std::move(**content);
  auto styles = odt_member_text(archive, label, kStyles);
  if (!styles) return std::unexpected(std::move(styles.error()));
  package.styles = std::move(*styles);
  auto meta = odt_member_text(archive, label, "meta.xml");
  if (!meta) return std::unexpected(std::move(meta.error()));
  package.meta = std::move(*meta);
  return package;
}

std::expected<TextModel, OdtError> odt_text(std::string_view bytes, std::optional<std::string_view> label) {
  auto package = read_odt_package(bytes, label);
  if (!package) return std::unexpected(std::move(package.error()));
  auto events = read_odt_body(*package);
  if (!events) return std::unexpected(std::move(events.error()));
  // Charged on the same running total as the bytes, and before the model is built, so a small file
  // that expands into too many events stops here. The size has to be read before the events are
  // moved.
  if (auto refused = package->total.charge_events(package->flat ? kFlatDocument : kContent, events->size()))
    return std::unexpected(OdtError{OdtError::MemberUnreadable{std::move(*refused)}});
  TextModel model = build_text_model(std::move(*events));
  // A flat document holds its metadata in the same text as its body, so that text is read once
  // more. The views point into package, which lives until the function returns.
  const std::optional<std::string_view> meta =
      package->flat ? std::optional<std::string_view>(package->content)
                    : (package->meta ? std::optional<std::string_view>(*package->meta) : std::nullopt);
  replace_text_metadata(model, read_odt_metadata(meta));
  return model;
}

}  // namespace nilvo
