// The walk: one pass over the parser's events into the reader document, with
// the pending links, note references and citations of each block.

#include "nilvo-text-markdown/src/markdown/markdown.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

namespace {

using Element = MarkdownElement;

struct PendingLink {
  std::string target;
  std::string text;
  bool internal = false;
};

struct TableDraft {
  reader::Table table;
  std::vector<TextCell> row;
};

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

bool has_non_space(std::string_view text) { return !trim_white_space(text).empty(); }

// The first word of a fence's info string.
std::optional<std::string> code_language(std::string_view info) {
  const std::string_view rest = trim_white_space_start(info);
  std::size_t end = 0;
  while (end < rest.size()) {
    std::size_t next = end;
    if (is_query_space(next_code_point(rest, next))) break;
    end = next;
  }
  if (end == 0) return std::nullopt;
  return std::string(rest.substr(0, end));
}

bool is_container(MarkdownElement element) {
  return element == Element::block_quote || element == Element::bullet_list || element == Element::ordered_list ||
         element == Element::item || element == Element::footnote_definition;
}

class MarkdownWalk {
 public:
  MarkdownWalk() = default;
  // The events go to `builder` a run at a time instead of into the draft: the
  // walk only appends, so a run once made is final.
  explicit MarkdownWalk(TextModelBuilder& builder) : builder_(&builder) {}

  std::expected<ReaderDocument, MarkdownRefusal> run(MarkdownEvents& events) {
    while (const auto event = events.next()) {
      if (builder_ != nullptr && blocks_.size() >= run_events)
        if (auto refused = hand_over()) return std::unexpected(std::move(*refused));
      if (is_container(event->element)) {
        if (event->entering && depth_ == markdown_max_depth)
          return std::unexpected(MarkdownRefusal{"document too deep: blocks nest at most " +
                                                 std::to_string(markdown_max_depth) + " levels; the block at line " +
                                                 std::to_string(event->line) + ", column " +
                                                 std::to_string(event->column) + " opens one deeper"});
        depth_ = event->entering ? depth_ + 1 : depth_ - 1;
      }
      if (event->entering)
        enter(*event);
      else
        leave(*event);
    }
    if (auto refused = events.refusal()) return std::unexpected(MarkdownRefusal{refused->text()});
    flush_container_text();
    if (builder_ != nullptr)
      if (auto refused = hand_over()) return std::unexpected(std::move(*refused));
    return std::move(blocks_);
  }

 private:
  std::string& active() { return capture_ ? *capture_ : container_text_; }

  // The events' run goes to the builder, charged to the reading as the
  // model will hold it (a block, about 368 bytes with its record, and its
  // text twice, in the block and in the full text; the block table grows by
  // doubling, so as much room again while it moves): the parser gives each
  // block back once walked, so the model is what grows.
  std::optional<MarkdownRefusal> hand_over() {
    std::uint64_t bytes = 0;
    for (const ReaderEvent& event : blocks_) {
      bytes += model_bytes_per_event;
      std::visit(
          [&bytes](const auto& e) {
            if constexpr (requires { e.text.size(); }) bytes += 2 * e.text.size();
          },
          event);
    }
    charge_memory(static_cast<std::int64_t>(bytes));
    if (auto bound = memory_budget_passed()) return MarkdownRefusal{document_memory_message(*bound)};
    builder_->add(blocks_);
    return std::nullopt;
  }
  static constexpr std::uint64_t model_bytes_per_event = 368 + sizeof(TextBlock);

  // An image's description is text of the document where it stands (a
  // figure's caption, as pandoc writes one); its source is not read.
  void append_text(std::string_view text) { active().append(text); }

  // Container text holds the text of tight items; the links, note references
  // and citations met in it follow it, so none waits for a later paragraph.
  void flush_container_text() {
    if (has_non_space(container_text_)) blocks_.emplace_back(reader::Text{std::move(container_text_)});
    container_text_.clear();
    flush_pending_references();
  }

  void flush_pending_references() {
    for (std::string& label : pending_note_refs_)
      blocks_.emplace_back(reader::Callout{NoteKind::footnote, false, std::nullopt, std::move(label)});
    for (PendingLink& link : pending_links_) {
      std::optional<std::string> text;
      if (!link.text.empty()) text = std::move(link.text);
      blocks_.emplace_back(reader::Ref{link.internal, std::move(link.target), std::move(text)});
    }
    for (MarkdownCitation& citation : pending_citations_)
      blocks_.emplace_back(reader::Cit{std::move(citation.key), std::move(citation.locator)});
    pending_note_refs_.clear();
    pending_links_.clear();
    pending_citations_.clear();
  }

  std::string take_capture() {
    std::string text = capture_ ? std::move(*capture_) : std::string();
    capture_.reset();
    return text;
  }

  void open(ReaderContainer container) {
    flush_container_text();
    blocks_.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
  }

  void start_capture() {
    capture_.emplace();
    heading_tail_.reset();
  }

  void enter(const MarkdownEvent& event) {
    // Only plain text at a heading's end can be its attribute block.
    if (event.element != Element::text) heading_tail_.reset();
    switch (event.element) {
      case Element::paragraph:
        flush_container_text();
        return start_capture();
      case Element::heading:
        flush_container_text();
        heading_level_ = static_cast<std::uint8_t>(event.number);
        return start_capture();
      case Element::block_quote:
        return open(container_of(ContainerKind::blockquote));
      case Element::code_block: {
        flush_container_text();
        std::string_view code = event.text;
        while (code.ends_with('\n')) code.remove_suffix(1);
        std::optional<std::string> lang = event.fenced ? code_language(event.info) : std::nullopt;
        blocks_.emplace_back(reader::Verbatim{std::move(lang), std::string(code)});
        return;
      }
      case Element::bullet_list:
        return open(container_of(ContainerKind::unordered_list));
      case Element::ordered_list: {
        ReaderContainer list = container_of(ContainerKind::ordered_list);
        list.first_number = event.number;
        return open(std::move(list));
      }
      case Element::item:
        return open(container_of(ContainerKind::list_item));
      case Element::footnote_definition: {
        ReaderContainer note = container_of(ContainerKind::note);
        note.note_kind = NoteKind::footnote;
        note.label = std::string(event.text);
        return open(std::move(note));
      }
      case Element::table:
        flush_container_text();
        table_.emplace();
        return;
      case Element::table_head:
      case Element::table_row:
        if (table_) table_->row.clear();
        return;
      case Element::table_cell:
        capture_.emplace();
        return;
      case Element::link:
        link_start_ = active().size();
        link_target_ = std::string(event.text);
        return;
      case Element::text:
        if (capture_ && !heading_tail_) heading_tail_ = capture_->size();
        return append_text(event.text);
      case Element::code:
        return append_text(event.text);
      case Element::soft_break:
      case Element::line_break:
        active().push_back(' ');
        return;
      case Element::footnote_reference:
        pending_note_refs_.emplace_back(event.text);
        return;
      case Element::thematic_break:
        return flush_container_text();
      case Element::html_block:
      case Element::html_inline:
      case Element::emphasis:
      case Element::strong:
      case Element::strikethrough:
      case Element::other:
        return;
    }
  }

  void leave(const MarkdownEvent& event) {
    if (event.element != Element::heading) heading_tail_.reset();
    switch (event.element) {
      case Element::paragraph: {
        std::string text = take_capture();
        scan_citations(text, pending_citations_);
        blocks_.emplace_back(reader::Paragraph{std::move(text)});
        return flush_pending_references();
      }
      case Element::heading:
        return end_heading();
      case Element::block_quote:
      case Element::bullet_list:
      case Element::ordered_list:
      case Element::item:
      case Element::footnote_definition:
        flush_container_text();
        blocks_.emplace_back(reader::CloseContainer{});
        return;
      case Element::table:
        if (table_) {
          blocks_.emplace_back(std::move(table_->table));
          table_.reset();
        }
        // The links and note references of its cells follow it.
        return flush_pending_references();
      case Element::table_head:
        if (table_) {
          set_table_header(table_->table, std::exchange(table_->row, {}));
        }
        return;
      case Element::table_row:
        if (table_) table_->table.rows.push_back(std::exchange(table_->row, {}));
        return;
      case Element::table_cell: {
        TextCell cell{take_capture(), std::nullopt, {}};
        // The notes a cell calls stand in it, at its end.
        for (std::string& label : pending_note_refs_)
          cell.notes.push_back(TextCellNote{std::move(label),
                                            static_cast<std::uint32_t>(normalize_text_run(cell.text).size()),
                                            NoteKind::footnote, false});
        pending_note_refs_.clear();
        if (table_) table_->row.push_back(std::move(cell));
        return;
      }
      case Element::link:
        return end_link();
      default:
        return;
    }
  }

  void end_link() {
    if (!link_target_) return;
    const std::string& buffer = active();
    std::string text;
    // Empty when the buffer was replaced since, or the start falls inside a character.
    const bool on_boundary = link_start_ < buffer.size() ? (static_cast<unsigned char>(buffer[link_start_]) & 0xC0) != 0x80
                                                          : link_start_ == buffer.size();
    if (on_boundary)
      text = std::string(trim_white_space(std::string_view(buffer).substr(link_start_)));
    const bool internal = link_target_->starts_with('#');
    pending_links_.push_back(PendingLink{std::move(*link_target_), std::move(text), internal});
    link_target_.reset();
  }

  void end_heading() {
    std::string text = take_capture();
    std::optional<std::string> explicit_id;
    if (heading_tail_ && *heading_tail_ <= text.size()) {
      if (auto attributes = trailing_heading_attributes(std::string_view(text).substr(*heading_tail_))) {
        text.resize(*heading_tail_ + attributes->start);
        explicit_id = std::move(attributes->id);
      }
    }
    scan_citations(text, pending_citations_);
    std::string id = assign_heading_id(heading_ids_, explicit_id, text);
    blocks_.emplace_back(reader::Heading{heading_level_, std::move(text)});
    blocks_.emplace_back(reader::AnchorName{std::move(id)});
    flush_pending_references();
  }

  static constexpr std::size_t run_events = 4096;
  TextModelBuilder* builder_ = nullptr;
  ReaderDocument blocks_;
  std::size_t depth_ = 0;  // containers open
  std::optional<std::string> capture_;
  std::string container_text_;
  std::optional<TableDraft> table_;
  std::vector<std::string> pending_note_refs_;
  std::vector<PendingLink> pending_links_;
  std::vector<MarkdownCitation> pending_citations_;
  std::optional<std::string> link_target_;
  std::size_t link_start_ = 0;
  std::uint8_t heading_level_ = 1;
  // Where the current run of plain text starts in `capture_`; none after
  // anything else, so a heading's attribute block is its own literal text.
  std::optional<std::size_t> heading_tail_;
  HeadingIds heading_ids_;
};

}  // namespace

namespace {

std::expected<ReaderDocument, MarkdownRefusal> draft_of_body(std::string_view body) {
  auto events = MarkdownEvents::parse(body);
  if (!events) return std::unexpected(MarkdownRefusal{events.error().text()});
  return MarkdownWalk().run(*events);
}

std::expected<TextModel, MarkdownRefusal> markdown_model(std::string_view text, std::string* owned) {
  const auto front = markdown_front_matter(text);
  std::string led = front ? front_matter_lead_body(*front, text.substr(front->body)) : std::string();
  const std::string_view body = !led.empty() ? std::string_view(led) : front ? text.substr(front->body) : text;
  // The events are built into the model as they are walked, never held whole
  // beside the parser's tree; the blocks reserved at one for every 32 bytes,
  // more than prose makes and than a changelog dense with links (one every 46),
  // so they are not moved while the text is still held (a reservation not
  // reached stays unwritten).
  TextModelBuilder builder(body.size() / 32 + 16);
  const MemoryBudget budget;
  {
    auto events = MarkdownEvents::parse(body);
    if (!events) return std::unexpected(MarkdownRefusal{events.error().text()});
    auto walked = MarkdownWalk(builder).run(*events);
    if (!walked) return std::unexpected(walked.error());
  }
  if (owned != nullptr) std::string().swap(*owned);
  std::string().swap(led);
  TextModel model = std::move(builder).finish();
  if (front) replace_text_metadata(model, front_matter_metadata(*front));
  return model;
}

}  // namespace

std::expected<ReaderDocument, MarkdownRefusal> markdown_draft(std::string_view text) {
  const auto front = markdown_front_matter(text);
  if (!front) return draft_of_body(text);
  const std::string led = front_matter_lead_body(*front, text.substr(front->body));
  return draft_of_body(!led.empty() ? std::string_view(led) : text.substr(front->body));
}

std::expected<TextModel, MarkdownRefusal> markdown_text(std::string_view text) { return markdown_model(text, nullptr); }

std::expected<TextModel, MarkdownRefusal> markdown_text_owned(std::string_view text, std::string& owned) {
  return markdown_model(text, &owned);
}

}  // namespace nilvo
