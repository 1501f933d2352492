#include "nilvo-text-doc/src/reader/reader.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

void drop_trailing_space(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

bool is_paragraph_end(char32_t c) noexcept { return c == 0x0D || c == 0x07; }

}  // namespace

CleanParagraph clean_paragraph_text(std::u32string_view chars) {
  CleanParagraph out;
  bool instruction = false;
  for (std::size_t index = 0; index < chars.size(); ++index) {
    const char32_t c = chars[index];
    if (c == 0x14 || c == 0x15) {
      instruction = false;
      continue;
    }
    if (c == 0x13 || instruction) {
      instruction = true;
      continue;
    }
    switch (c) {
      case 0x01: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08: case 0x0C: case 0x1F:
        continue;
      case 0x02: {
        std::size_t length = out.text.size();
        while (length > 0 && out.text[length - 1] == ' ') --length;
        out.marks.push_back(static_cast<std::uint32_t>(length));
        out.mark_indexes.push_back(static_cast<std::uint32_t>(index));
        continue;
      }
      case 0x1E:
        out.text += '-';
        continue;
      default:
        break;
    }
    if (c == 0x09 || c == 0x0A || c == 0x0B || is_query_space(c)) {
      if (!out.text.empty() && out.text.back() != ' ') out.text += ' ';
      continue;
    }
    append_utf8(out.text, c);
  }
  drop_trailing_space(out.text);
  return out;
}

namespace {

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

// Which note a reference mark at a main-story position stands for: the note
// tables when the file has them, else every mark a footnote in order.
class NoteMarks {
 public:
  explicit NoteMarks(const DocStories& stories) : stories_(stories) {}

  std::optional<reader::Callout> callout(std::uint32_t cp, std::uint32_t position) {
    if (!stories_.footnote_refs && !stories_.endnote_refs)
      return reader::Callout{NoteKind::footnote, false, position, std::to_string(++running_)};
    if (const auto k = index_in(stories_.footnote_refs, cp))
      return reader::Callout{NoteKind::footnote, false, position, std::to_string(*k + 1)};
    if (const auto k = index_in(stories_.endnote_refs, cp))
      return reader::Callout{NoteKind::endnote, false, position, std::to_string(*k + 1)};
    return std::nullopt;
  }

 private:
  static std::optional<std::size_t> index_in(const std::optional<std::vector<std::uint32_t>>& refs, std::uint32_t cp) {
    if (!refs) return std::nullopt;
    const auto found = std::lower_bound(refs->begin(), refs->end(), cp);
    if (found == refs->end() || *found != cp) return std::nullopt;
    return static_cast<std::size_t>(found - refs->begin());
  }

  const DocStories& stories_;
  std::uint64_t running_ = 0;
};

// A story's walk: headings, list items and table rows from the paragraph
// marks' properties; plain paragraphs where the file has none. The main
// story's reference marks call notes; a note's own mark calls none.
class MainWalk {
 public:
  MainWalk(const DocStories& stories, ReaderDocument& draft, bool calls = true, bool box = false)
      : stories_(stories), draft_(draft), marks_(stories), calls_(calls), box_(box) {}

  void paragraph(std::u32string_view chars, std::uint32_t start_cp, char32_t mark) {
    CleanParagraph clean = clean_paragraph_text(chars);
    const std::optional<DocParagraphProps> props = stories_.paragraph_props(start_cp + static_cast<std::uint32_t>(chars.size()));
    if (props && props->in_table) {
      table_paragraph(*props, mark, start_cp, std::move(clean));
      return;
    }
    close_table();
    // A text box's heading heads no section of the document.
    const std::uint8_t level = props && !box_ ? stories_.heading_level(props->istd) : 0;
    const bool listed = props && props->ilfo != 0 && props->ilfo <= stories_.list_ids.size();
    const auto length = static_cast<std::uint32_t>(clean.text.size());
    if (level != 0) {
      close_lists(0);
      if (!clean.text.empty()) draft_.emplace_back(reader::Heading{level, std::move(clean.text)});
    } else if (listed) {
      list_item(*props, std::move(clean.text));
    } else {
      close_lists(0);
      if (!clean.text.empty()) draft_.emplace_back(reader::Paragraph{std::move(clean.text)});
    }
    callouts(clean, start_cp, length);
  }

  void finish() {
    close_table();
    close_lists(0);
  }

 private:
  void callouts(const CleanParagraph& clean, std::uint32_t start_cp, std::uint32_t length) {
    if (!calls_) return;
    for (std::size_t i = 0; i < clean.marks.size(); ++i)
      if (auto callout = marks_.callout(start_cp + clean.mark_indexes[i], std::min(clean.marks[i], length)))
        draft_.emplace_back(std::move(*callout));
  }

  void table_paragraph(const DocParagraphProps& props, char32_t mark, std::uint32_t start_cp, CleanParagraph clean) {
    close_lists(0);
    if (!table_) table_.emplace();
    // The cell's words so far are measured only for a paragraph that calls a note.
    std::size_t at = 0;
    if (!clean.mark_indexes.empty()) {
      const std::size_t base = normalize_text_run(cell_).size();
      at = base == 0 || clean.text.empty() ? base : base + 1;
    }
    append_to_cell(clean.text);
    // A cell's note marks are call-outs in the cell, at their places in its text.
    for (std::size_t i = 0; calls_ && i < clean.mark_indexes.size(); ++i)
      if (auto callout = marks_.callout(start_cp + clean.mark_indexes[i], 0)) {
        const std::size_t place = at + (i < clean.marks.size() ? clean.marks[i] : clean.text.size());
        cell_notes_.push_back(TextCellNote{std::move(callout->label),
                                           static_cast<std::uint32_t>(std::min<std::size_t>(place, UINT32_MAX)),
                                           callout->note_kind, false});
      }
    if (props.table_depth > 1) return;  // a nested table's text goes to the outer cell
    if (props.row_end) {
      // A header row before any body row names the columns.
      if (props.header_row && table_->rows.empty() && !table_->header && !row_.empty()) {
        set_table_header(*table_, std::move(row_));
      } else if (!row_.empty()) {
        table_->rows.push_back(std::move(row_));
      }
      row_.clear();
      cell_.clear();
      held_notes_to_last_cell();
    } else if (mark == 0x07) {
      push_cell();
    }
  }

  void push_cell() {
    row_.push_back(new_table_cell(normalize_text_run(cell_)));
    row_.back().notes = std::move(cell_notes_);
    cell_notes_.clear();
    cell_.clear();
  }

  // Marks read after the row's last cell (its end mark's paragraph) join that cell.
  void held_notes_to_last_cell() {
    if (cell_notes_.empty()) return;
    if (!table_->rows.empty() && !table_->rows.back().empty()) {
      auto& last = table_->rows.back().back();
      for (TextCellNote& note : cell_notes_) {
        note.position = static_cast<std::uint32_t>(last.text.size());
        last.notes.push_back(std::move(note));
      }
      cell_notes_.clear();
    }
  }

  void append_to_cell(const std::string& text) {
    if (text.empty()) return;
    if (!cell_.empty()) cell_ += ' ';
    cell_ += text;
  }

  void close_table() {
    if (!table_) return;
    if (!cell_.empty() || !cell_notes_.empty()) push_cell();
    if (!row_.empty()) table_->rows.push_back(std::move(row_));
    if (!table_->rows.empty() || table_->header) draft_.emplace_back(std::move(*table_));
    table_.reset();
    row_.clear();
    cell_.clear();
    cell_notes_.clear();
  }

  void close_lists(std::size_t depth) {
    while (open_lists_.size() > depth) {
      if (open_lists_.back().item_open) draft_.emplace_back(reader::CloseContainer{});
      draft_.emplace_back(reader::CloseContainer{});
      open_lists_.pop_back();
    }
  }

  void list_item(const DocParagraphProps& props, std::string text) {
    const std::size_t depth = std::size_t{std::min<std::uint8_t>(props.ilvl, 8)} + 1;
    close_lists(depth);
    if (open_lists_.size() != depth || open_lists_.back().ilfo != props.ilfo) {
      close_lists(depth - 1);
      while (open_lists_.size() < depth) {
        const auto level = static_cast<std::uint8_t>(open_lists_.size());
        const bool numbered = stories_.numbered_list(props.ilfo, level);
        draft_.emplace_back(reader::OpenContainer{
            std::nullopt, container_of(numbered ? ContainerKind::ordered_list : ContainerKind::unordered_list)});
        open_lists_.push_back(OpenList{props.ilfo, false});
      }
    }
    OpenList& innermost = open_lists_.back();
    if (innermost.item_open) draft_.emplace_back(reader::CloseContainer{});
    draft_.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::list_item)});
    innermost.item_open = true;
    if (!text.empty()) draft_.emplace_back(reader::Text{std::move(text)});
  }

  struct OpenList {
    std::uint16_t ilfo = 0;
    bool item_open = false;
  };

  const DocStories& stories_;
  ReaderDocument& draft_;
  NoteMarks marks_;
  bool calls_ = true;
  bool box_ = false;
  std::vector<OpenList> open_lists_;
  std::optional<reader::Table> table_;
  std::vector<TextCell> row_;
  std::string cell_;
  std::vector<TextCellNote> cell_notes_;  // the notes the open cell calls
};

// The note ranges of a story: consecutive bounds cut to the story, empty pairs skipped.
std::vector<std::pair<std::uint32_t, std::uint32_t>> note_ranges(std::u32string_view story,
                                                                 const std::vector<std::uint32_t>& bounds) {
  const auto story_length = static_cast<std::uint32_t>(story.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  if (bounds.size() < 2) {
    if (!story.empty()) ranges.emplace_back(0, story_length);
    return ranges;
  }
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::uint32_t from = std::min(bounds[i], story_length);
    const std::uint32_t to = std::min(bounds[i + 1], story_length);
    if (from < to) ranges.emplace_back(from, to);
  }
  // Word closes a note story with one more paragraph mark and a position
  // after it; that range holds no note (a note starts with its reference mark).
  if (!ranges.empty() && bounds.size() > 2) {
    const auto [from, to] = ranges.back();
    const std::u32string_view last = story.substr(from, to - from);
    if (std::all_of(last.begin(), last.end(), [](char32_t c) { return c == 0x0D; })) ranges.pop_back();
  }
  return ranges;
}

// The notes of a story starting at `story_cp`: each read as the main story is (its lists and tables by their
// paragraphs' properties), its own mark at its start leaving no trace.
void push_notes(ReaderDocument& draft, const DocStories& stories, std::u32string_view story, std::uint64_t story_cp,
                const std::vector<std::uint32_t>& bounds, NoteKind kind) {
  std::uint64_t note_number = 0;
  for (const auto& [from, to] : note_ranges(story, bounds)) {
    ReaderContainer note = container_of(ContainerKind::note);
    note.note_kind = kind;
    note.label = std::to_string(++note_number);
    draft.emplace_back(reader::OpenContainer{std::nullopt, std::move(note)});
    MainWalk walk(stories, draft, false);
    const std::u32string_view body = story.substr(from, to - from);
    std::size_t start = 0;
    for (std::size_t at = 0; at <= body.size(); ++at) {
      if (at < body.size() && !is_paragraph_end(body[at])) continue;
      if (at == body.size() && start == at) break;  // nothing after the note's last mark
      const auto cp = static_cast<std::uint32_t>(std::min<std::uint64_t>(story_cp + from + start, UINT32_MAX));
      walk.paragraph(body.substr(start, at - start), cp, at < body.size() ? body[at] : 0);
      start = at + 1;
    }
    walk.finish();
    draft.emplace_back(reader::CloseContainer{});
  }
}

std::u32string_view story_at(std::u32string_view chars, std::uint64_t start, std::uint64_t length) {
  if (start >= chars.size()) return {};
  return chars.substr(start, std::min<std::uint64_t>(length, chars.size() - start));
}

// A text box's paragraphs, lists and tables, read as the main story's are.
void push_text_box(ReaderDocument& draft, const DocStories& stories, const DocTextBox& box) {
  const std::u32string_view body = story_at(stories.chars, box.from, box.to - box.from);
  MainWalk walk(stories, draft, false, true);
  std::size_t start = 0;
  for (std::size_t at = 0; at <= body.size(); ++at) {
    if (at < body.size() && !is_paragraph_end(body[at])) continue;
    if (at == body.size() && start == at) break;
    walk.paragraph(body.substr(start, at - start), static_cast<std::uint32_t>(box.from + start),
                   at < body.size() ? body[at] : 0);
    start = at + 1;
  }
  walk.finish();
}

}  // namespace

ReaderDocument build_doc_draft(const DocStories& stories) {
  ReaderDocument draft;
  const std::u32string_view chars = stories.chars;
  const std::u32string_view main = chars.substr(0, stories.main_length);
  // The boxes follow the paragraphs holding their shapes; a box no shape of the main story holds, the text.
  std::vector<const DocTextBox*> anchored;
  for (const DocTextBox& box : stories.text_boxes)
    if (box.anchor && *box.anchor < main.size()) anchored.push_back(&box);
  std::stable_sort(anchored.begin(), anchored.end(),
                   [](const DocTextBox* a, const DocTextBox* b) { return *a->anchor < *b->anchor; });
  std::size_t next_box = 0;
  MainWalk walk(stories, draft);
  std::size_t start = 0;
  for (std::size_t at = 0; at <= main.size(); ++at) {
    if (at < main.size() && !is_paragraph_end(main[at])) continue;
    walk.paragraph(main.substr(start, at - start), static_cast<std::uint32_t>(start), at < main.size() ? main[at] : 0);
    for (; next_box < anchored.size() && *anchored[next_box]->anchor <= at; ++next_box)
      push_text_box(draft, stories, *anchored[next_box]);
    start = at + 1;
  }
  walk.finish();
  for (const DocTextBox& box : stories.text_boxes)
    if (!box.anchor || *box.anchor >= main.size()) push_text_box(draft, stories, box);

  push_notes(draft, stories, chars.substr(main.size(), stories.footnote_length), main.size(), stories.footnote_bounds,
             NoteKind::footnote);
  // A comment is an aside of the story it sits in, after the footnotes as the file keeps it.
  push_notes(draft, stories, story_at(chars, stories.comment_start, stories.comment_length), stories.comment_start,
             stories.comment_bounds, NoteKind::aside);
  if (stories.endnote_refs && !stories.endnote_refs->empty())
    push_notes(draft, stories, story_at(chars, stories.endnote_start, stories.endnote_length), stories.endnote_start,
               stories.endnote_bounds, NoteKind::endnote);
  return draft;
}

std::expected<TextModel, DocError> doc_text(std::string_view bytes) {
  auto stories = read_doc_stories(std::string(bytes));
  if (!stories) return std::unexpected(std::move(stories.error()));
  TextModel model = build_text_model(build_doc_draft(*stories));
  replace_text_metadata(model, std::move(stories->metadata));
  return model;
}

}  // namespace nilvo
