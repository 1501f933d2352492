#pragma once

// Internal to the LaTeX reader and its tests: the reading state and the steps
// the scan (reader.cpp) and the command table (commands.cpp) share.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-text-latex/src/latex/latex.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo::latex {

enum class EnvironmentName : std::uint8_t { quote, list, bibliography };

struct EnvironmentEntry {
  EnvironmentName name = EnvironmentName::quote;
  bool item_open = false;  // a list item opened by \item here is not closed yet
  // A nested environment closed in it (or in its open item): text after that is a paragraph of its own, so it
  // stays after the nested blocks instead of joining the container's own text before them.
  bool after_nested = false;
};

struct LatexNote {
  std::string label;
  bool flag = false;  // the sidenote forms
  NoteKind note_class = NoteKind::footnote;
  ReaderDocument blocks;  // its paragraphs, lists and quotes, read as a document's
};

// Incremented before use, so the first note is 1.
struct NoteCounters {
  std::uint64_t footnote_count = 0;       // \footnote, \sidenote and their marks
  std::uint64_t endnote_count = 0;        // \endnote and \endnotemark
  std::uint64_t footnote_text_count = 0;  // \footnotetext and \sidenotetext without a mark
  std::uint64_t endnote_text_count = 0;   // \endnotetext without a mark
  std::uint64_t margin_count = 0;         // \marginpar and \marginnote
  // The labels of the marks given without one that no note text has answered
  // yet, oldest first: a \footnotetext without a label is the text of the
  // oldest (a caption's or a table's \footnotemark, its text after the float).
  std::deque<std::string> footnote_marks_open;
  std::deque<std::string> endnote_marks_open;
};

struct ScratchReaders;

// A macro as defined: its argument count, the default of an optional first
// argument, and its body with #1 ... #9 where the arguments go.
struct LatexMacro {
  std::uint8_t arity = 0;
  std::optional<std::string> default_argument;
  std::string body;
};

// What every reader of one document shares: its macros and the expansion budget.
struct LatexShared {
  std::unordered_map<std::string, LatexMacro, KeyedTextHash, std::equal_to<>> macros;
  std::size_t expansion_depth = 0;
  std::uint64_t expanded_bytes = 0;
  std::optional<std::string> failure;
  std::string_view document;               // the whole source, for a failure's line
  std::optional<std::size_t> call_at;      // where in it the outermost expansion was called
  std::uint64_t expansions = 0;            // macros expanded so far
  std::string_view expanding;              // the innermost macro being expanded
  std::optional<std::string> title;        // the first \title's text: the document's title
  std::vector<std::string> authors;        // every \author's names, parted at \and
  std::optional<std::string> date;         // the first \date's text: the document's date
};

// Records that the macro `name` runs away: it expands inside itself (or reads
// arguments inside its own expansion) past the depth bound.
void refuse_runaway_macro(LatexShared& shared, std::string_view name);

struct LatexReader {
  ReaderDocument blocks;
  std::string text;                  // the paragraph's raw text
  std::size_t blank_prefix = 0;      // how much of `text` is known to be white space
  std::vector<ReaderEvent> marks;    // inline events since the paragraph began
  std::vector<LatexNote> notes;
  std::vector<EnvironmentEntry> environments;
  std::optional<std::string> bib_key;
  std::string_view source;
  std::size_t pos = 0;               // may pass the end after an unterminated construct
  NoteCounters counters;
  std::size_t depth = 0;             // 0 for the document, one more per argument read inline
  ScratchReaders* scratch = nullptr; // the readers of the deeper levels, one per depth
  LatexShared* shared = nullptr;
  bool preamble = false;             // after \documentclass, before \begin{document}: text is dropped
  bool block_level = false;          // the document or a note's body: blank lines part paragraphs
  // In a table float: its first \caption, which the float's first tabular takes as its caption (where the
  // \caption stands, then, it is no text of its own).
  std::optional<std::string_view> float_caption;
  const char* float_caption_at = nullptr;
};

// One reader per inline depth, reused: a reset reader is a fresh one.
struct ScratchReaders {
  std::vector<std::unique_ptr<LatexReader>> by_depth;  // index depth - 1
};

// The source's lexical units, which every scan that pairs braces or looks for
// a command steps by: a brace, a bracket or an \end inside a comment or a
// \verb counts for nothing (a "%" and a "{" in a comment would otherwise
// swallow the rest of the source as one argument).
// The byte after the unit at `at`: an escaped character, a control word (a
// \verb with its delimited text), a comment up to its line feed, else one byte.
std::size_t source_unit_end(std::string_view text, std::size_t at);
// Where the group opened just before `from` closes: the first `close` at brace
// depth 0; npos when it never does.
std::size_t group_close(std::string_view text, std::size_t from, char close);
// The first `command` ("\caption", "\end{table}") at or after `from`, outside
// comments and \verb, a control word not followed by more letters; npos when none.
std::size_t find_command(std::string_view text, std::string_view command, std::size_t from);

// The scan (reader.cpp).
void scan_document(LatexReader& reader);
void scan_inline(LatexReader& reader);
// Scans `text` in the reader's place (a macro's expansion), then goes on where it was.
void scan_in_place(LatexReader& reader, std::string_view text);
std::optional<std::string_view> read_braced_argument(LatexReader& reader);
std::optional<std::string_view> read_optional_argument(LatexReader& reader);
// The argument's text read as LaTeX by a fresh reader one level deeper, normalised; the call-outs and
// links it makes join the reader's marks, the notes it holds the reader's notes, numbered on.
std::string read_inline(LatexReader& reader, std::string_view argument);
// A note's body read as a document's blocks by a fresh reader one level deeper (its paragraphs, lists and
// quotes kept); the notes it holds join the reader's, numbered on.
ReaderDocument read_blocks(LatexReader& reader, std::string_view body);
// A fresh reader one level below `reader` over `source`; the deepest level
// answers none, and the caller keeps the argument's raw words instead.
LatexReader* scratch_reader(LatexReader& reader, std::string_view source);
// The raw text without its braces, normalised: an argument past the depth bound.
std::string raw_words(std::string_view argument);
// Whether the paragraph's text is white space only; each byte is looked at once per paragraph.
bool paragraph_is_blank(LatexReader& reader);
void flush_paragraph(LatexReader& reader);
void close_environment(LatexReader& reader);
void emit_marks(LatexReader& reader);
void push_block(LatexReader& reader, ReaderEvent block);
void push_mark(LatexReader& reader, ReaderEvent mark);

// The command table (commands.cpp).
void handle_command(LatexReader& reader);
void begin_environment(LatexReader& reader, std::string_view name);
void end_environment(LatexReader& reader, std::string_view name);
void drop_arguments(LatexReader& reader, int groups);

}  // namespace nilvo::latex
