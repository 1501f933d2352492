/*
 * Turns a LaTeX source into a flat list of reader events. scan walks the source by one cursor:
 * plain runs gather in `text`, backslashes go to handle_command, and a blank line or the end
 * flushes the gathered text as one event followed by its marks. Arguments and note bodies are
 * scanned by pooled readers one level deeper, whose counters, marks and notes are handed back up.
 * Collected notes are written after the last block. A macro failure is kept in the shared state
 * and looked at once the scan has returned.
 */
#include "nilvo-text-latex/src/latex/reader.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

namespace latex {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Each byte listed here must be handled by scan before it reaches append_run: otherwise the run
// would be empty and the loop would stand still.
bool ends_document_run(char c) {
  return c == '\\' || c == '{' || c == '}' || c == '~' || c == '\n' || c == '$' || c == '%';
}

bool ends_inline_run(char c) { return c == '\\' || c == '{' || c == '}' || c == '~' || c == '%'; }

void skip_blanks(LatexReader& reader) {
  while (reader.pos < reader.source.size() && is_blank(reader.source[reader.pos])) ++reader.pos;
}

void skip_comment(LatexReader& reader) {
  const std::size_t feed = reader.source.find('\n', reader.pos);
  // The line feed goes with the comment, so a word broken by a comment at the line's end is joined
  // without a space.
  reader.pos = feed == std::string_view::npos ? reader.source.size() : feed + 1;
}

// A formula's source, its dollars left out; `pos` is on the first dollar.
void read_formula(LatexReader& reader) {
  const std::string_view source = reader.source;
  const bool display = reader.pos + 1 < source.size() && source[reader.pos + 1] == '$';
  std::size_t at = reader.pos + (display ? 2 : 1);
  const std::size_t start = at;
  while (at < source.size() && source[at] != '$') at += source[at] == '\\' ? 2 : 1;
  // An escape steps two bytes, so a source ending in a backslash leaves `at` one past the end; the
  // clamp keeps the substr length right.
  const std::size_t end = std::min(at, source.size());
  reader.text.append(source.substr(start, end - start));
  // Without a closing dollar this is one past the end, which the `pos < size` tests take as
  // finished.
  reader.pos = end + 1;
  if (display && reader.pos < source.size() && source[reader.pos] == '$') ++reader.pos;
}

void append_run(LatexReader& reader, bool (*ends_run)(char)) {
  const std::size_t start = reader.pos;
  while (reader.pos < reader.source.size() && !ends_run(reader.source[reader.pos])) ++reader.pos;
  reader.text.append(reader.source.substr(start, reader.pos - start));
}

// Leaves `depth`, `scratch` and `shared` alone; scratch_reader sets them right after.
void reset(LatexReader& reader, std::string_view source) {
  reader.blocks.clear();
  reader.text.clear();
  reader.blank_prefix = 0;
  reader.marks.clear();
  reader.notes.clear();
  reader.environments.clear();
  reader.bib_key.reset();
  reader.source = source;
  reader.pos = 0;
  reader.counters = NoteCounters{};
  reader.block_level = false;
  reader.float_caption.reset();
  reader.float_caption_at = nullptr;
}

// The counters, marks and notes a deeper reader made, handed up to the reader that asked it.
void carry_up(LatexReader& reader, LatexReader& fresh, bool marks) {
  // Replaced, not added: the deeper reader started from a copy of these counters. With two
  // footnotes before an argument that holds one, it comes back with three.
  reader.counters = fresh.counters;
  if (marks)
    for (ReaderEvent& mark : fresh.marks) push_mark(reader, std::move(mark));
  fresh.marks.clear();
  for (LatexNote& note : fresh.notes) reader.notes.push_back(std::move(note));
  fresh.notes.clear();
}


// The document's scan, or an argument's: there a line feed and a dollar sign are ordinary text.
void scan(LatexReader& reader, bool document) {
  // This copy stays valid across handle_command, because scan_in_place puts the reader's own
  // source back before it returns.
  const std::string_view source = reader.source;
  while (reader.pos < source.size()) {
    const char c = source[reader.pos];
    if (document && c == '\n') {
      std::size_t next = reader.pos + 1;
      while (next < source.size() && is_blank(source[next])) ++next;
      // Blanks between two line feeds still make a blank line. Both feeds are consumed; a further
      // one finds the paragraph empty and flushes nothing new.
      if (next < source.size() && source[next] == '\n') {
        flush_paragraph(reader);
        reader.pos = next + 1;
      } else {
        reader.text.push_back(' ');
        ++reader.pos;
      }
      continue;
    }
    if (document && c == '$') {
      read_formula(reader);
      continue;
    }
    switch (c) {
      case '%':
        skip_comment(reader);
        break;
      case '\\':
        // handle_command has to move `pos` itself, since nothing here steps over the backslash.
        handle_command(reader);
        break;
      case '{':
      case '}':
        ++reader.pos;
        break;
      case '~':
        reader.text.push_back(' ');
        ++reader.pos;
        break;
      default:
        append_run(reader, document ? ends_document_run : ends_inline_run);
    }
  }
}

}  // namespace

void push_block(LatexReader& reader, ReaderEvent block) { reader.blocks.push_back(std::move(block)); }

void push_mark(LatexReader& reader, ReaderEvent mark) { reader.marks.push_back(std::move(mark)); }

void scan_document(LatexReader& reader) {
  scan(reader, true);
  // Flushed before the environments close, because flush_paragraph looks at the innermost open one
  // to choose between Text and Paragraph.
  flush_paragraph(reader);
  while (!reader.environments.empty()) close_environment(reader);
  for (LatexNote& note : reader.notes) {
    reader::OpenContainer open;
    open.container.kind = ContainerKind::note;
    open.container.label = std::move(note.label);
    open.container.margin = note.flag;
    open.container.note_kind = note.note_class;
    push_block(reader, std::move(open));
    for (ReaderEvent& block : note.blocks) push_block(reader, std::move(block));
    push_block(reader, reader::CloseContainer{});
  }
  reader.notes.clear();
}

void scan_inline(LatexReader& reader) { scan(reader, false); }

// Only source and position are swapped. Text, marks, counters and open environments are shared
// with the surrounding scan, so an environment opened in the expansion is still open after it.
void scan_in_place(LatexReader& reader, std::string_view text) {
  const std::string_view source = reader.source;
  const std::size_t pos = reader.pos;
  reader.source = text;
  reader.pos = 0;
  // A blank line in the expansion ends a paragraph only where it would in the reader's own source,
  // not inside an inline argument.
  scan(reader, reader.depth == 0 || reader.block_level);
  reader.source = source;
  reader.pos = pos;
}

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An argument from `open` to its `close` outside braces: a bracket inside
// braces is the argument's own (\item[{a [b]}], a note's text in a term).
std::optional<std::string_view> read_delimited(LatexReader& reader, char open, char close) {
  // `pos` stays past the blanks even when no argument follows.
  skip_blanks(reader);
  const std::string_view source = reader.source;
  if (reader.pos >= source.size() || source[reader.pos] != open) return std::nullopt;
  const std::size_t start = reader.pos + 1;
  const std::size_t end = group_close(source, start, close);
  if (end == std::string_view::npos) {
    // An argument that never closes takes the rest of the source: an \emph{ab at the end yields
    // "ab", and the position past the end stops the scan.
    reader.pos = source.size() + 1;
    return source.substr(start);
  }
  reader.pos = end + 1;
  return source.substr(start, end - start);
}

}  // namespace

// `at` must be inside the text. The result is always greater than `at` except for a comment's own
// line feed rule: it stops on the feed, where skip_comment goes past it.
std::size_t source_unit_end(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '%') {
    const std::size_t feed = text.find('\n', at);
    return feed == std::string_view::npos ? text.size() : feed;
  }
  if (c != '\\') return at + 1;
  if (at + 1 >= text.size()) return text.size();
  if (!is_letter(text[at + 1])) return at + 2;
  std::size_t end = at + 1;
  while (end < text.size() && is_letter(text[end])) ++end;
  // The whole control word is compared, so \verbatim is not taken for \verb.
  if (text.substr(at + 1, end - at - 1) != "verb") return end;
  // \verb|...|: its delimiter (any byte but a letter, a blank or a star's) ends it.
  if (end < text.size() && text[end] == '*') ++end;
  if (end >= text.size() || text[end] == ' ' || text[end] == '\n') return end;
  // For \verb|}| at 0 the word ends at 5, the second bar is at 7 and the unit ends at 8, so the
  // brace is never counted. Without a second delimiter the unit runs to the end of the text.
  const std::size_t close = text.find(text[end], end + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

std::size_t group_close(std::string_view text, std::size_t from, char close) {
  std::size_t depth = 0;
  for (std::size_t at = from; at < text.size();) {
    const char c = text[at];
    // Tested before the brace cases, so a closing brace at depth 0 can end the group. With "]" as
    // `close`, "{a [b]}]" gives 7: the bracket at 5 stands at depth 1 and is passed over.
    if (c == close && depth == 0) return at;
    if (c == '{') {
      ++depth;
    } else if (c == '}' && depth > 0) {
      --depth;
    } else if (c == '%' || c == '\\') {
      at = source_unit_end(text, at);
      continue;
    }
    ++at;
  }
  return std::string_view::npos;
}

std::size_t find_command(std::string_view text, std::string_view command, std::size_t from) {
  // A command ending in a letter must not match a longer one, as \caption in \captionof; one
  // ending in a brace, such as \end{table}, needs no such check.
  const bool word = !command.empty() && is_letter(command.back());
  for (std::size_t at = from; at < text.size();) {
    const char c = text[at];
    if (c == '\\' && text.substr(at).starts_with(command) &&
        (!word || at + command.size() >= text.size() || !is_letter(text[at + command.size()])))
      return at;
    if (c == '%' || c == '\\') {
      // Stepping by whole units keeps the second backslash of an escaped pair from starting a
      // match: \\caption is a line break and a word.
      at = source_unit_end(text, at);
    } else {
      const std::size_t next = text.find_first_of("%\\", at + 1);
      at = next == std::string_view::npos ? text.size() : next;
    }
  }
  return std::string_view::npos;
}

std::optional<std::string_view> read_braced_argument(LatexReader& reader) { return read_delimited(reader, '{', '}'); }

std::optional<std::string_view> read_optional_argument(LatexReader& reader) {
  return read_delimited(reader, '[', ']');
}

// At most one reader per depth is live. The next call from the same level resets it, so a caller
// must take its results first.
LatexReader* scratch_reader(LatexReader& reader, std::string_view source) {
  if (reader.depth >= latex_inline_depth) {
    // Inside a macro's expansion the arguments it reads count as its own
    // depth: a macro that calls itself in an argument is refused here, or each
    // call would leave its raw words and the calls would double level by level.
    if (reader.shared != nullptr && reader.shared->expansion_depth > 0)
      refuse_runaway_macro(*reader.shared, reader.shared->expanding);
    return nullptr;
  }
  std::vector<std::unique_ptr<LatexReader>>& pool = reader.scratch->by_depth;
  // One push is enough: a reader at depth d itself sits in slot d - 1, so the pool already holds d
  // readers. The pointers keep the readers in place when the vector grows.
  if (pool.size() <= reader.depth) pool.push_back(std::make_unique<LatexReader>());
  LatexReader& fresh = *pool[reader.depth];
  reset(fresh, source);
  fresh.depth = reader.depth + 1;
  fresh.scratch = reader.scratch;
  fresh.shared = reader.shared;
  return &fresh;
}

// Commands stay as written, only braces go: "a {b {c}}" becomes "a b c".
std::string raw_words(std::string_view argument) {
  std::string kept;
  kept.reserve(argument.size());
  for (char c : argument)
    if (c != '{' && c != '}') kept.push_back(c);
  return normalize_text_run(kept);
}

std::string read_inline(LatexReader& reader, std::string_view argument) {
  LatexReader* fresh = scratch_reader(reader, argument);
  if (fresh == nullptr) return raw_words(argument);
  // Copied in so that notes inside the argument are numbered on from the caller's.
  fresh->counters = reader.counters;
  scan_inline(*fresh);
  carry_up(reader, *fresh, true);
  return normalize_text_run(fresh->text);
}

ReaderDocument read_blocks(LatexReader& reader, std::string_view body) {
  ReaderDocument blocks;
  LatexReader* fresh = scratch_reader(reader, body);
  if (fresh == nullptr) {
    blocks.push_back(reader::Paragraph{raw_words(body)});
    return blocks;
  }
  fresh->counters = reader.counters;
  // Set after scratch_reader, whose reset clears it. It makes scan_in_place treat macros in a
  // note's body as document text although the depth is above 0.
  fresh->block_level = true;
  scan(*fresh, true);
  flush_paragraph(*fresh);
  while (!fresh->environments.empty()) close_environment(*fresh);
  // The marks are not handed up: flush_paragraph has already put them among the body's blocks.
  carry_up(reader, *fresh, false);
  blocks = std::move(fresh->blocks);
  fresh->blocks.clear();
  return blocks;
}

bool paragraph_is_blank(LatexReader& reader) {
  // `blank_prefix` must not exceed the text's size, so whoever clears `text` sets it to 0 as well.
  // With two blanks known and "  a" appended, the trim starts at 2 and the prefix becomes 4.
  const std::string_view rest = trim_white_space_start(std::string_view(reader.text).substr(reader.blank_prefix));
  reader.blank_prefix = reader.text.size() - rest.size();
  return rest.empty();
}

void emit_marks(LatexReader& reader) {
  for (ReaderEvent& mark : reader.marks) push_block(reader, std::move(mark));
  reader.marks.clear();
}

void flush_paragraph(LatexReader& reader) {
  if (reader.preamble) {  // the preamble's loose text is layout, not the document's
    reader.text.clear();
    reader.blank_prefix = 0;
    reader.marks.clear();
    reader.bib_key.reset();
    return;
  }
  std::string text = normalize_text_run(reader.text);
  reader.text.clear();
  reader.blank_prefix = 0;
  // The key is taken even when the text is empty, so an entry without text is dropped and its key
  // cannot pass to the next paragraph.
  std::optional<std::string> key = std::exchange(reader.bib_key, std::nullopt);
  if (key) {
    if (!text.empty()) push_block(reader, reader::Bib{std::move(*key), std::move(text), {}, std::nullopt});
  } else if (!text.empty()) {
    if (reader.environments.empty() || reader.environments.back().after_nested)
      push_block(reader, reader::Paragraph{std::move(text)});
    else
      push_block(reader, reader::Text{std::move(text)});
  }
  // Marks follow their text, and are written even when there was none, so a mark standing alone is
  // kept.
  emit_marks(reader);
}

// Closes from the inside out: the open item first, then its container. A bibliography writes no
// close of its own. Pending text must be flushed before the call, or it would land outside.
void close_environment(LatexReader& reader) {
  if (reader.environments.empty()) return;
  const EnvironmentEntry entry = reader.environments.back();
  reader.environments.pop_back();
  if (entry.item_open) push_block(reader, reader::CloseContainer{});
  if (entry.name != EnvironmentName::bibliography) push_block(reader, reader::CloseContainer{});
  if (!reader.environments.empty()) reader.environments.back().after_nested = true;
}

}  // namespace latex

namespace {

std::expected<ReaderDocument, LatexError> read_document_into(std::string_view text, latex::LatexShared& shared) {
  latex::ScratchReaders scratch;
  latex::LatexReader reader;
  reader.source = text;
  reader.scratch = &scratch;
  reader.shared = &shared;
  shared.document = text;
  latex::scan_document(reader);
  // Any failure discards all the blocks read; no partial document is returned.
  if (shared.failure) return std::unexpected(LatexError{std::move(*shared.failure)});
  return std::move(reader.blocks);
}

}  // namespace

// The title, authors and date gathered in `shared` are dropped here; latex_text is the one that
// uses them.
std::expected<ReaderDocument, LatexError> read_document(std::string_view text) {
  latex::LatexShared shared;
  return read_document_into(text, shared);
}

std::expected<TextModel, LatexError> latex_text(std::string_view text) {
  latex::LatexShared shared;
  auto events = read_document_into(text, shared);
  if (!events) return std::unexpected(std::move(events.error()));
  TextModel model = build_text_model(std::move(*events));
  // `shared` is declared by the caller of read_document_into so that the metadata outlives the
  // reader.
  push_metadata_title_and_authors(model.metadata, std::move(shared.title), shared.authors);
  if (shared.date) push_metadata_date(model.metadata, *shared.date);
  return model;
}

}  // namespace nilvo
