#include "nilvo-text-doc/src/reader/reader.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

void drop_trailing_space(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

bool is_paragraph_end(char32_t c) noexcept { return c == 0x0D || c == 0x07; }

// Calls `each` with every paragraph of a story, the marks excluded.
template <typename Each>
void each_paragraph(std::u32string_view story, Each&& each) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < story.size(); ++at) {
    if (!is_paragraph_end(story[at])) continue;
    each(story.substr(start, at - start));
    start = at + 1;
  }
  each(story.substr(start));
}

}  // namespace

CleanParagraph clean_paragraph_text(std::u32string_view chars) {
  CleanParagraph out;
  bool instruction = false;
  for (const char32_t c : chars) {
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

ReaderDocument build_doc_draft(const DocStories& stories) {
  ReaderDocument draft;
  const std::u32string_view chars = stories.chars;
  const std::u32string_view main = chars.substr(0, stories.main_length);
  std::uint64_t mark_number = 0;
  each_paragraph(main, [&](std::u32string_view paragraph) {
    CleanParagraph clean = clean_paragraph_text(paragraph);
    const auto length = static_cast<std::uint32_t>(clean.text.size());
    if (!clean.text.empty()) draft.emplace_back(reader::Paragraph{std::move(clean.text)});
    for (const std::uint32_t mark : clean.marks)
      draft.emplace_back(reader::Callout{NoteKind::footnote, false, std::min(mark, length), std::to_string(++mark_number)});
  });

  const std::u32string_view footnotes = chars.substr(main.size(), stories.footnote_length);
  const auto story_length = static_cast<std::uint32_t>(footnotes.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  if (stories.footnote_bounds.size() < 2) {
    if (!footnotes.empty()) ranges.emplace_back(0, story_length);
  } else {
    for (std::size_t i = 0; i + 1 < stories.footnote_bounds.size(); ++i) {
      const std::uint32_t from = std::min(stories.footnote_bounds[i], story_length);
      const std::uint32_t to = std::min(stories.footnote_bounds[i + 1], story_length);
      if (from < to) ranges.emplace_back(from, to);
    }
    // Word closes the footnote story with one more paragraph mark and a position
    // after it; that range holds no note (a note starts with its reference mark).
    if (!ranges.empty() && stories.footnote_bounds.size() > 2) {
      const auto [from, to] = ranges.back();
      const std::u32string_view last = footnotes.substr(from, to - from);
      if (std::all_of(last.begin(), last.end(), [](char32_t c) { return c == 0x0D; })) ranges.pop_back();
    }
  }
  std::uint64_t note_number = 0;
  for (const auto& [from, to] : ranges) {
    ReaderContainer note;
    note.kind = ContainerKind::note;
    note.note_kind = NoteKind::footnote;
    note.label = std::to_string(++note_number);
    draft.emplace_back(reader::OpenContainer{std::nullopt, std::move(note)});
    // The note's own mark at its start leaves no trace.
    each_paragraph(footnotes.substr(from, to - from), [&](std::u32string_view paragraph) {
      CleanParagraph clean = clean_paragraph_text(paragraph);
      if (!clean.text.empty()) draft.emplace_back(reader::Paragraph{std::move(clean.text)});
    });
    draft.emplace_back(reader::CloseContainer{});
  }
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
