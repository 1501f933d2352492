#pragma once

// The RTF reader: `rtf_text` tests the header, tokenizes the file's bytes and
// runs the group interpreter, which walks the tokens group by group with each
// group's character formatting, obeys control words and symbols, reads the
// header tables, skips destinations, and collects fields, notes, index entries
// and bookmarks into the current paragraph (a shape's text box, "\shptxt", as
// blocks after it); the draft becomes the text model.
// Byte runs decode by the current font's character set where it names a code
// page, else by the document's; a "\u" high surrogate waits for its low half
// (a lone half is U+FFFD).
// Invariants: the header test is the only failure; a group left open at the
// end loses only what it had begun (a note, a field, an index entry); the
// interpreter descends at most `rtf_group_depth_limit` frames, deeper braces
// being counted in the innermost one, so no input exhausts the stack.

#include "nilvo-text-rtf/src/paragraph/paragraph.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

// The input does not begin with "{\rtf".
struct NotRtfError {
  std::string message() const { return "not an RTF document (no `{\\rtf` header)"; }
};

inline constexpr std::size_t rtf_group_depth_limit = 1024;

// The character formatting of one group; a nested group starts with a copy.
struct CharFormat {
  std::uint32_t skip_count = 1;
  std::int32_t font = -1;  // "\f"; none: the default font
  bool italic = false;
  bool bold = false;
  bool monospace = false;
  bool deleted = false;
  bool field_instruction = false;
};

// A footnote's or endnote's body while its group runs: its paragraphs, lists
// and tables are read in the reader's structure state, the enclosing one's
// (a cell's text so far included) kept in `outer` until the note closes.
struct NoteCapture {
  RtfStructure outer;
  bool endnote = false;
  bool box = false;  // a text box's (\shptxt), whose blocks follow the paragraph anchoring it
  ParagraphState paragraph;
};

// The state of one group while it runs.
struct GroupFrame {
  bool first = true;
  bool ignorable = false;
  std::uint32_t pending_skip = 0;
  std::unique_ptr<NoteCapture> capture;  // on the heap: a frame stays small at every depth
  std::optional<std::size_t> field_start;
  std::optional<std::size_t> index_start;
  std::string instruction;
  std::size_t uncounted_depth = 0;  // braces past the depth limit, run in this frame
};

// How a group's run ended.
enum class GroupExit : std::uint8_t { closed, consumed, out_of_tokens };

// What the interpreter makes of a document before the model is built.
struct RtfDraft {
  ReaderDocument events;
  TextMetadata metadata;
};

// The document's events (notes at the end) and metadata from the file's bytes.
std::expected<RtfDraft, NotRtfError> read_rtf_draft(std::string_view bytes);

// The document's text model from the file's bytes.
std::expected<TextModel, NotRtfError> rtf_text(std::string_view bytes);

// Runs the group whose opening brace is just behind the cursor.
GroupExit run_group(RtfReader& reader, CharFormat format, ParagraphState& paragraph, std::size_t depth = 1);

// Appends text to the current paragraph (the capture's, when there is one).
void emit_text(const CharFormat& format, GroupFrame& frame, ParagraphState& paragraph, std::string_view text);

}  // namespace nilvo
