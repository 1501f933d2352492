/*
 * Carries out one LaTeX command at a time on a LatexReader: handle_command reads the name, tries
 * the document's own macros, then looks the name up in a table and switches to a handler. Handlers
 * take their arguments by moving reader.pos and leave text, marks, notes or blocks on the reader.
 * Whatever starts a block flushes the open paragraph first, and marks that belong to a new block
 * are emitted after it is pushed. Lists and quotes live on a stack of environments, while
 * verbatim, verse, formulas and tables are consumed whole at their \begin. Macros, title, authors,
 * date and the first failure are kept in reader.shared.
 */
#include "nilvo-text-latex/src/latex/reader.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace nilvo::latex {

namespace {

// Many commands share an action; where a handler has to tell them apart it is given the command's
// name as well. The value generic has no row in the table: it is the answer for names that are not
// listed.
enum class Action : std::uint8_t {
  par,
  begin,
  end,
  heading,
  title,
  item,
  cross_reference,
  url,
  hyperlink,
  internal_link,
  caption,
  caption_of,
  citation,
  note,
  note_mark,
  note_text,
  margin_note,
  index_term,
  label,
  bibliography_item,
  inline_verbatim,
  first_of_two,
  dots,
  logo,
  nothing,
  author,
  date,
  drop_one,
  drop_two,
  drop_three,
  define,
  let,
  generic,
};

struct CommandRow {
  // Written without the backslash and without a star, because handle_command strips both before it
  // looks the name up.
  std::string_view name;
  Action action;
};

// Names are compared whole and with their case, so cref and Cref need a row each. The order does
// not matter as long as no name occurs twice; the first match would win. A command without a row
// has its first braced group read as text, so one whose argument is a setting needs a row here, or
// the setting shows up in the text.
constexpr CommandRow kCommands[] = {
    {"par", Action::par},
    {"begin", Action::begin},
    {"end", Action::end},
    {"part", Action::heading},
    {"chapter", Action::heading},
    {"section", Action::heading},
    {"subsection", Action::heading},
    {"subsubsection", Action::heading},
    {"title", Action::title},
    {"item", Action::item},
    {"ref", Action::cross_reference},
    {"cref", Action::cross_reference},
    {"Cref", Action::cross_reference},
    {"eqref", Action::cross_reference},
    {"pageref", Action::cross_reference},
    {"url", Action::url},
    {"href", Action::hyperlink},
    // \hyperlink{target}{text} and \hyperref[label]{text}: links inside the document, the target no text.
    {"hyperlink", Action::internal_link},
    {"hyperref", Action::internal_link},
    {"caption", Action::caption},
    {"captionof", Action::caption_of},
    {"cite", Action::citation},
    {"citep", Action::citation},
    {"citet", Action::citation},
    {"Citep", Action::citation},
    {"Citet", Action::citation},
    {"nocite", Action::citation},
    {"citealt", Action::citation},
    {"citealp", Action::citation},
    {"Citealt", Action::citation},
    {"Citealp", Action::citation},
    {"citeyear", Action::citation},
    {"textcite", Action::citation},
    {"Textcite", Action::citation},
    {"autocite", Action::citation},
    {"Autocite", Action::citation},
    {"footcite", Action::citation},
    {"parencite", Action::citation},
    {"Parencite", Action::citation},
    {"smartcite", Action::citation},
    {"supercite", Action::citation},
    {"citeauthor", Action::citation},
    {"citeyearpar", Action::citation},
    {"footnote", Action::note},
    {"sidenote", Action::note},
    {"endnote", Action::note},
    {"footnotemark", Action::note_mark},
    {"sidenotemark", Action::note_mark},
    {"endnotemark", Action::note_mark},
    {"footnotetext", Action::note_text},
    {"sidenotetext", Action::note_text},
    {"endnotetext", Action::note_text},
    {"marginpar", Action::margin_note},
    {"marginnote", Action::margin_note},
    {"index", Action::index_term},
    {"label", Action::label},
    {"bibitem", Action::bibliography_item},
    {"verb", Action::inline_verbatim},
    // \texorpdfstring{TeX}{PDF string}: the PDF string repeats the text for the bookmarks.
    {"texorpdfstring", Action::first_of_two},
    {"thanks", Action::note},
    {"dots", Action::dots},
    {"ldots", Action::dots},
    // The TeX family's logos print their names.
    {"TeX", Action::logo},
    {"LaTeX", Action::logo},
    {"LaTeXe", Action::logo},
    {"BibTeX", Action::logo},
    {"XeTeX", Action::logo},
    {"XeLaTeX", Action::logo},
    {"LuaTeX", Action::logo},
    {"LuaLaTeX", Action::logo},
    {"pdfTeX", Action::logo},
    {"pdfLaTeX", Action::logo},
    {"eTeX", Action::logo},
    {"noindent", Action::nothing},
    {"maketitle", Action::nothing},
    {"makeindex", Action::nothing},
    {"clearpage", Action::nothing},
    {"centering", Action::nothing},
    {"printindex", Action::nothing},
    {"scriptsize", Action::nothing},
    {"theendnotes", Action::nothing},
    {"raggedright", Action::nothing},
    {"footnotesize", Action::nothing},
    {"tableofcontents", Action::nothing},
    {"small", Action::nothing},
    {"large", Action::nothing},
    {"Large", Action::nothing},
    {"newpage", Action::nothing},
    // \input and \include name files, which are not read.
    {"input", Action::drop_one},
    {"include", Action::drop_one},
    {"includegraphics", Action::drop_one},
    {"vspace", Action::drop_one},
    {"hspace", Action::drop_one},
    {"author", Action::author},
    {"date", Action::date},
    {"documentclass", Action::drop_one},
    {"usepackage", Action::drop_one},
    {"hypersetup", Action::drop_one},
    {"pagestyle", Action::drop_one},
    {"thispagestyle", Action::drop_one},
    {"bibliography", Action::drop_one},
    {"bibliographystyle", Action::drop_one},
    {"definecolor", Action::drop_one},
    // A link target's name (pandoc writes one around every heading, beside its
    // \label); the group after it is read as text.
    {"hypertarget", Action::drop_one},
    {"newcommand", Action::define},
    {"renewcommand", Action::define},
    {"providecommand", Action::define},
    {"def", Action::define},
    {"gdef", Action::define},
    {"let", Action::let},
    {"setlength", Action::drop_two},
    // Preamble and layout commands: their arguments are settings, never text.
    {"geometry", Action::drop_one},
    {"newgeometry", Action::drop_one},
    {"RequirePackage", Action::drop_one},
    {"PassOptionsToPackage", Action::drop_two},
    {"DeclareMathOperator", Action::drop_two},
    {"setcounter", Action::drop_two},
    {"addtocounter", Action::drop_two},
    {"addtolength", Action::drop_two},
    {"numberwithin", Action::drop_two},
    {"newcounter", Action::drop_one},
    {"newlength", Action::drop_one},
    {"pagenumbering", Action::drop_one},
    {"linespread", Action::drop_one},
    {"graphicspath", Action::drop_one},
    {"usetikzlibrary", Action::drop_one},
    {"hyphenation", Action::drop_one},
    {"captionsetup", Action::drop_one},
    {"lstset", Action::drop_one},
    {"sisetup", Action::drop_one},
    {"setlist", Action::drop_one},
    {"theoremstyle", Action::drop_one},
    {"addbibresource", Action::drop_one},
    {"urlstyle", Action::drop_one},
    {"fancyhf", Action::drop_one},
    {"fancyhead", Action::drop_one},
    {"fancyfoot", Action::drop_one},
    {"setmainfont", Action::drop_one},
    {"setsansfont", Action::drop_one},
    {"setmonofont", Action::drop_one},
    {"MakeShortVerb", Action::drop_one},
    {"DeleteShortVerb", Action::drop_one},
    {"makeatletter", Action::nothing},
    {"makeatother", Action::nothing},
    // Table rules.
    {"hline", Action::nothing},
    {"toprule", Action::nothing},
    {"midrule", Action::nothing},
    {"bottomrule", Action::nothing},
    {"cline", Action::drop_one},
    {"cmidrule", Action::drop_one},
    {"newtheorem", Action::drop_two},
    {"newenvironment", Action::drop_three},
    {"renewenvironment", Action::drop_three},
};

Action action_of(std::string_view name) {
  for (const CommandRow& row : kCommands)
    if (row.name == name) return row.action;
  return Action::generic;
}

// The level is the place in the list plus one: part is 1, section is 3, subsubsection is 5. The
// levels do not depend on the document class, so a document that has no chapters still starts its
// sections at 3.
std::uint8_t heading_level(std::string_view name) {
  constexpr std::array<std::string_view, 5> levels{"part", "chapter", "section", "subsection", "subsubsection"};
  for (std::size_t at = 0; at < levels.size(); ++at)
    if (levels[at] == name) return static_cast<std::uint8_t>(at + 1);
  return 3;
}

// The cast matters where char is signed: a byte of a multi-byte character would otherwise reach
// the check as a negative number.
bool is_ascii_letter_byte(char c) { return is_ascii_letter(static_cast<unsigned char>(c)); }

// Decided by the start of the name, so endnote, endnotemark and endnotetext go together.
// Everything else counts as a footnote, sidenotes and \thanks included.
NoteKind note_class_of(std::string_view name) {
  return name.starts_with("endnote") ? NoteKind::endnote : NoteKind::footnote;
}

// A sidenote has the footnote kind and the footnote counters; this flag is all that sets it apart.
bool is_sidenote(std::string_view name) { return name.starts_with("sidenote"); }

// The counter is raised before it is printed, so a counter at 0 gives the label "1".
std::string next_label(std::uint64_t& counter) { return std::to_string(++counter); }

// What numbers a note and its mark, and a note text given without a mark.
std::uint64_t& mark_counter(NoteCounters& counters, NoteKind note_class) {
  return note_class == NoteKind::endnote ? counters.endnote_count : counters.footnote_count;
}

// Kept apart from the count of marks, so that a note text without a mark does not shift the
// numbers of the marks that follow.
std::uint64_t& text_counter(NoteCounters& counters, NoteKind note_class) {
  return note_class == NoteKind::endnote ? counters.endnote_text_count : counters.footnote_text_count;
}

reader::Callout callout(NoteKind note_class, bool flag, std::string label) {
  return reader::Callout{note_class, flag, std::nullopt, std::move(label)};
}

void heading(LatexReader& reader, std::string_view name) {
  // The short title in brackets is read only to get past it.
  read_optional_argument(reader);
  const std::string_view title = read_braced_argument(reader).value_or(std::string_view{});
  // The steps have to stay in this order. The old paragraph goes out first, then all open
  // environments are closed, so a heading never lands inside a list or quote. The title is read
  // after that, since the marks it adds to the reader would otherwise leave with the old
  // paragraph. A missing title gives an empty heading.
  flush_paragraph(reader);
  while (!reader.environments.empty()) close_environment(reader);
  std::string text = read_inline(reader, title);
  push_block(reader, reader::Heading{heading_level(name), std::move(text)});
  emit_marks(reader);  // the notes the heading calls stand at it
}

void title_paragraph(LatexReader& reader) {
  const auto title = read_braced_argument(reader);
  if (!title) return;
  flush_paragraph(reader);
  std::string text = read_inline(reader, *title);
  // The first title that is not empty is kept for the document. A later \title still becomes a
  // paragraph, but does not replace it.
  if (!reader.shared->title) {
    std::string named = normalize_text_run(text);
    if (!named.empty()) reader.shared->title = std::move(named);
  }
  push_block(reader, reader::Paragraph{std::move(text)});
  emit_marks(reader);  // a \thanks in the title is a note it calls
}

void list_item(LatexReader& reader) {
  // \item[Term] names a description list's entry: its words are the item's label, not lost.
  const auto label = read_optional_argument(reader);
  // An empty label with nothing after it (pandoc's "\item[]" before a note's list) is layout, no item.
  if (label && trim_white_space(*label).empty()) {
    // Looks ahead on a copy of the position. When the empty label turns out to be a real item,
    // reader.pos has not moved and the blanks are read as usual.
    std::size_t at = reader.pos;
    while (at < reader.source.size() && (reader.source[at] == ' ' || reader.source[at] == '\t' ||
                                         reader.source[at] == '\n' || reader.source[at] == '\r'))
      ++at;
    // substr throws when its start lies beyond the end, which is why the position is capped.
    const std::string_view rest = reader.source.substr(std::min(at, reader.source.size()));
    if (rest.starts_with("\\item") || rest.starts_with("\\end{")) return;
  }
  flush_paragraph(reader);
  std::string term = label ? read_inline(reader, *label) : std::string{};
  // An \item outside every environment opens nothing; its label is kept as plain words with a
  // blank behind them, and the text after it runs on.
  if (reader.environments.empty()) {
    if (!term.empty()) reader.text.append(term + " ");
    return;
  }
  // LaTeX has no command that ends an item, so the next \item has to close the one before it.
  // item_open records that one is waiting to be closed.
  if (reader.environments.back().item_open) push_block(reader, reader::CloseContainer{});
  reader.environments.back().item_open = true;
  reader.environments.back().after_nested = false;
  reader::OpenContainer open;
  if (!term.empty()) open.title = std::move(term);
  open.container.kind = ContainerKind::list_item;
  push_block(reader, std::move(open));
}

void cross_reference(LatexReader& reader) {
  const auto key = read_braced_argument(reader);
  if (!key) return;
  // The key stands in for the number that LaTeX would print. It is kept in one piece: \cref{a,b}
  // gives the text "a,b" and one reference of that name, unlike a citation, which is split at its
  // commas.
  reader.text.append(*key);
  push_mark(reader, reader::Ref{true, std::string(*key), std::nullopt});
}

void url(LatexReader& reader) {
  const auto address = read_braced_argument(reader);
  if (!address) return;
  // The address is appended as written and not read inline, so a backslash or tilde in it is not
  // taken for a command or a blank.
  reader.text.append(*address);
  push_mark(reader, reader::Ref{false, std::string(*address), std::string(*address)});
}

void hyperlink(LatexReader& reader) {
  const auto address = read_braced_argument(reader);
  if (!address) return;
  // Both groups are needed. With the address alone the command adds nothing, neither text nor
  // link, although the address has been passed over.
  const auto text = read_braced_argument(reader);
  if (!text) return;
  std::string words = read_inline(reader, *text);
  reader.text.append(words);
  push_mark(reader, reader::Ref{false, std::string(*address), std::move(words)});
}

void internal_link(LatexReader& reader, std::string_view name) {
  std::optional<std::string_view> target;
  if (name == "hyperref") {
    // The bracket decides between the two forms of \hyperref. With it the target is a label in the
    // document; without it four groups are read, so \hyperref{u}{c}{n}{see} gives the text "see"
    // and a link out to u.
    target = read_optional_argument(reader);
    // \hyperref{url}{category}{name}{text}, the older form: a link out, its text the fourth group.
    if (!target) {
      const auto address = read_braced_argument(reader);
      if (!address) return;
      drop_arguments(reader, 2);
      const auto text = read_braced_argument(reader);
      if (!text) return;
      std::string words = read_inline(reader, *text);
      reader.text.append(words);
      push_mark(reader, reader::Ref{false, std::string(*address), std::move(words)});
      return;
    }
  } else {
    target = read_braced_argument(reader);
    if (!target) return;
  }
  const auto text = read_braced_argument(reader);
  if (!text) return;
  std::string words = read_inline(reader, *text);
  reader.text.append(words);
  // The first field is true for a target inside the document and false for an address outside it.
  push_mark(reader, reader::Ref{true, std::string(trim_white_space(*target)), std::move(words)});
}

void citation(LatexReader& reader) {
  std::optional<std::string_view> note = read_optional_argument(reader);
  if (note) {
    // One bracket is the note behind the citation. With two, the first is the words in front and
    // the second is the one wanted: \cite[see][p.~5]{a, b} gives the locator "p. 5", and "see" is
    // dropped.
    if (const auto second = read_optional_argument(reader)) note = second;
  }
  std::optional<std::string> locator;
  if (note) {
    std::string spaced(*note);
    for (char& c : spaced)
      if (c == '~') c = ' ';
    // A locator of blanks or ties only, such as [~], counts as none.
    if (!trim_white_space(spaced).empty()) locator = std::move(spaced);
  }
  const auto keys = read_braced_argument(reader);
  if (!keys) return;
  // The text gets the key list as it stands, commas included; the marks are made from it one by
  // one below.
  reader.text.append(*keys);
  std::string_view rest = *keys;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view key = trim_white_space(rest.substr(0, comma));
    // Each key gets a mark with the same locator. Keys are trimmed and empty ones skipped, so "a,,
    // b" gives a and b.
    if (!key.empty()) push_mark(reader, reader::Cit{std::string(key), locator});
    if (comma == std::string_view::npos) break;
    // Cannot run past the end: a comma was found at this position, so at least one character more
    // than its index is left.
    rest.remove_prefix(comma + 1);
  }
}

void note(LatexReader& reader, std::string_view name) {
  // A number given in brackets is passed over; the label always comes from the counter here.
  read_optional_argument(reader);
  const std::string_view body = read_braced_argument(reader).value_or(std::string_view{});
  const NoteKind note_class = note_class_of(name);
  const bool flag = is_sidenote(name);
  // The number is taken and the call-out set before the body is read, so a note inside the body
  // cannot take this number first. Mark and note carry the same label, which is what ties them
  // together. A note without a body is still counted.
  std::string label = next_label(mark_counter(reader.counters, note_class));
  push_mark(reader, callout(note_class, flag, label));
  ReaderDocument blocks = read_blocks(reader, body);
  reader.notes.push_back(LatexNote{std::move(label), flag, note_class, std::move(blocks)});
}

// Labels of marks that still wait for their text, oldest first. Footnotes and sidenotes share one
// queue, endnotes have the other.
std::deque<std::string>& open_marks(NoteCounters& counters, NoteKind note_class) {
  return note_class == NoteKind::endnote ? counters.endnote_marks_open : counters.footnote_marks_open;
}

void note_mark(LatexReader& reader, std::string_view name) {
  const NoteKind note_class = note_class_of(name);
  const auto given = read_optional_argument(reader);
  // A label given in brackets is used as it is: the counter stays where it was and the mark does
  // not join the queue, since its text is expected to name the same label.
  std::string label = given ? std::string(*given) : next_label(mark_counter(reader.counters, note_class));
  if (!given) open_marks(reader.counters, note_class).push_back(label);
  push_mark(reader, callout(note_class, is_sidenote(name), std::move(label)));
}

void note_text(LatexReader& reader, std::string_view name) {
  const NoteKind note_class = note_class_of(name);
  const auto given = read_optional_argument(reader);
  std::deque<std::string>& open = open_marks(reader.counters, note_class);
  std::string label;
  // Three ways to a label, in this order. A given one is taken as it is and leaves the queue
  // alone. Otherwise the oldest waiting mark is served, so after two \footnotemark the first
  // \footnotetext gets "1" and the second "2". With no mark waiting, the separate text counter
  // supplies it.
  if (given) {
    label = std::string(*given);
  } else if (!open.empty()) {
    label = std::move(open.front());
    open.pop_front();
  } else {
    label = next_label(text_counter(reader.counters, note_class));
  }
  const std::string_view body = read_braced_argument(reader).value_or(std::string_view{});
  ReaderDocument blocks = read_blocks(reader, body);
  // Adds the note only. The call-out in the text was set by note_mark, or there is none.
  reader.notes.push_back(LatexNote{std::move(label), is_sidenote(name), note_class, std::move(blocks)});
}

void margin_note(LatexReader& reader) {
  read_optional_argument(reader);
  const std::string_view body = read_braced_argument(reader).value_or(std::string_view{});
  // \marginnote may carry its vertical shift in brackets behind the text; unread, it would show up
  // as words.
  read_optional_argument(reader);
  // Asides have a counter of their own, so they leave no gaps in the footnote numbers.
  std::string label = next_label(reader.counters.margin_count);
  push_mark(reader, callout(NoteKind::aside, false, label));
  ReaderDocument blocks = read_blocks(reader, body);
  reader.notes.push_back(LatexNote{std::move(label), false, NoteKind::aside, std::move(blocks)});
}

void label(LatexReader& reader) {
  const auto key = read_braced_argument(reader);
  if (!key) return;
  // A label directly behind a heading becomes a block beside it, since there is no paragraph it
  // could be a mark in. An AnchorName counts as well: in \section{A}\label{x}\label{y} the first
  // label sees the heading and the second sees the first. As soon as there is text in the
  // paragraph, the label is a mark at that place.
  const bool after_heading =
      paragraph_is_blank(reader) && !reader.blocks.empty() &&
      (std::holds_alternative<reader::Heading>(reader.blocks.back()) ||
       std::holds_alternative<reader::AnchorName>(reader.blocks.back()));
  if (after_heading)
    push_block(reader, reader::AnchorName{std::string(*key)});
  else
    push_mark(reader, reader::Anchor{std::string(*key)});
}

void bibliography_item(LatexReader& reader) {
  // The flush has to come before bib_key changes, so that the text of the previous entry is not
  // sent off with the new key in place.
  flush_paragraph(reader);
  if (const auto key = read_braced_argument(reader)) reader.bib_key = std::string(*key);
}

void inline_verbatim(LatexReader& reader) {
  const std::string_view source = reader.source;
  if (reader.pos >= source.size()) return;
  // The delimiter is a whole code point, not a byte, so a character outside ASCII works too. With
  // \verb|a%b| it is the bar, and "a%b" goes into the text with no command or comment read in it.
  const std::string_view delimiter = source.substr(reader.pos, code_point_length(source, reader.pos));
  const std::size_t start = reader.pos + delimiter.size();
  const std::size_t close = source.find(delimiter, start);
  // Without a second delimiter, everything up to the end of this reader's source is taken as
  // verbatim text.
  if (close == std::string_view::npos) {
    reader.text.append(source.substr(start));
    reader.pos = source.size();
    return;
  }
  reader.text.append(source.substr(start, close - start));
  reader.pos = close + delimiter.size();
}

// Handles names the table does not know, font commands such as \textbf among them: brackets are
// dropped and the first braced group is read as text. Further groups are left in the source and
// read as ordinary text. Without a group the command leaves nothing.
void generic(LatexReader& reader) {
  read_optional_argument(reader);
  const auto argument = read_braced_argument(reader);
  if (!argument) return;
  reader.text.append(read_inline(reader, *argument));
}

// Where `end_text` starts at or after `pos`, outside comments; none when the environment never ends. A
// verbatim environment's end is found as written: nothing inside it is a comment.
std::size_t end_at(const LatexReader& reader, std::string_view end_text) {
  // An offset beyond the end is brought back to it, so callers may pass any position.
  const std::size_t from = std::min(reader.pos, reader.source.size());
  if (end_text == "\\end{verbatim}") return reader.source.find(end_text, from);
  return find_command(reader.source, end_text, from);
}

// Callers ask this before they flush or consume anything. When the end is not there, nothing has
// been disturbed, and unmatched_begin can put the \begin back as words in the running paragraph.
std::optional<std::size_t> find_end(const LatexReader& reader, std::string_view end_text) {
  const std::size_t at = end_at(reader, end_text);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// An environment that never ends is its \begin as text; reading goes on after it.
void unmatched_begin(LatexReader& reader, std::string_view name) {
  reader.text.append("\\begin{");
  reader.text.append(name);
  reader.text.push_back('}');
}

// The source up to the first `end_text`, `pos` moved past it (to the end without one).
std::string_view content_until(LatexReader& reader, std::string_view end_text) {
  const std::string_view source = reader.source;
  const std::size_t start = std::min(reader.pos, source.size());
  const std::size_t end = end_at(reader, end_text);
  if (end == std::string_view::npos) {
    reader.pos = source.size();
    return source.substr(start);
  }
  // The \end is consumed with the content, so end_environment is not called for environments read
  // in this way.
  reader.pos = end + end_text.size();
  return source.substr(start, end - start);
}

void verbatim_block(LatexReader& reader) {
  if (!find_end(reader, "\\end{verbatim}")) return unmatched_begin(reader, "verbatim");
  flush_paragraph(reader);
  // Only line ends are cut off at both ends. Blanks stay, because the indent of the first line is
  // part of the text: "\n  a\n" becomes "  a".
  std::string_view content = content_until(reader, "\\end{verbatim}");
  while (content.starts_with('\n')) content.remove_prefix(1);
  while (content.ends_with('\n')) content.remove_suffix(1);
  push_block(reader, reader::Verbatim{std::nullopt, std::string(content)});
}

// There is no flush, so the words before and after a skipped environment stay in one paragraph.
void skip_environment(LatexReader& reader, std::string_view name) {
  const std::string end_text = "\\end{" + std::string(name) + "}";
  if (!find_end(reader, end_text)) return unmatched_begin(reader, name);
  content_until(reader, end_text);
}

// One verse line read inline; its marks and notes join the reader's, and its
// notes go on with the reader's numbering so their labels stay unique.
std::string verse_line(LatexReader& reader, std::string_view line) { return read_inline(reader, line); }

void verse(LatexReader& reader) {
  if (!find_end(reader, "\\end{verse}")) return unmatched_begin(reader, "verse");
  flush_paragraph(reader);
  std::string_view content = content_until(reader, "\\end{verse}");
  // Strophes are split at an empty line and lines at a double backslash: "a\\b\n\nc" gives the
  // strophe a, b and the strophe c.
  std::vector<std::vector<std::string>> strophes;
  while (true) {
    const std::size_t stanza_end = content.find("\n\n");
    std::string_view stanza = content.substr(0, stanza_end);
    std::vector<std::string> lines;
    while (true) {
      const std::size_t line_end = find_command(stanza, "\\\\", 0);
      std::string line = verse_line(reader, stanza.substr(0, line_end));
      // Empty lines are left out, so a double backslash at the end of a strophe adds no blank line
      // to it.
      if (!line.empty()) lines.push_back(std::move(line));
      if (line_end == std::string_view::npos) break;
      stanza.remove_prefix(line_end + 2);
    }
    // Extra empty lines between strophes give pieces without lines, which are dropped here.
    if (!lines.empty()) strophes.push_back(std::move(lines));
    if (stanza_end == std::string_view::npos) break;
    content.remove_prefix(stanza_end + 2);
  }
  push_block(reader, reader::Verse{std::nullopt, std::nullopt, std::move(strophes)});
  // Notes called anywhere in the poem come after the whole block, not after their line.
  emit_marks(reader);
}

void open_environment(LatexReader& reader, ContainerKind kind, EnvironmentName name) {
  // Words before the \begin belong outside the container, so they are flushed before it is opened.
  // The stack entry starts without an open item.
  flush_paragraph(reader);
  reader::OpenContainer open;
  open.container.kind = kind;
  push_block(reader, std::move(open));
  reader.environments.push_back(EnvironmentEntry{name, false});
}

void end_of(LatexReader& reader, EnvironmentName name) {
  flush_paragraph(reader);
  // Closes only what is on top of the stack. An \end that matches nothing, or that crosses another
  // environment, ends the paragraph and changes nothing else. Both list kinds share one name, so
  // either \end closes either list.
  if (!reader.environments.empty() && reader.environments.back().name == name) close_environment(reader);
}


// Whether a \begin{document} outside a comment follows `from`: only then is
// there a preamble to leave out (one named in a comment would hide the text).
bool document_begins_after(std::string_view source, std::size_t from) {
  return find_command(source, "\\begin{document}", from) != std::string_view::npos;
}

void skip_spaces(LatexReader& reader) {
  const std::string_view source = reader.source;
  while (reader.pos < source.size() && (source[reader.pos] == ' ' || source[reader.pos] == '\t' ||
                                        source[reader.pos] == '\n' || source[reader.pos] == '\r'))
    ++reader.pos;
}

// Skips what TeX skips between a command and its arguments (spaces, one line
// end, comments), only when an argument follows; else nothing moves.
void skip_argument_gap(LatexReader& reader) {
  const std::string_view source = reader.source;
  // The scan runs on a copy and passes any number of line ends. reader.pos moves only when a
  // bracket or brace is found, so the blank between a command and the word behind it is not lost.
  std::size_t at = reader.pos;
  while (at < source.size()) {
    const char c = source[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
    } else if (c == '%') {
      const std::size_t feed = source.find('\n', at);
      at = feed == std::string_view::npos ? source.size() : feed + 1;
    } else {
      break;
    }
  }
  if (at < source.size() && (source[at] == '[' || source[at] == '{')) reader.pos = at;
}

// A control sequence's name at `pos` ("\name" or "\x"), moved past; empty when none is there.
std::string_view control_name_at(LatexReader& reader) {
  const std::string_view source = reader.source;
  if (reader.pos >= source.size() || source[reader.pos] != '\\') return {};
  const std::size_t start = ++reader.pos;
  while (reader.pos < source.size() && is_ascii_letter_byte(source[reader.pos])) ++reader.pos;
  // A name without letters is a single character, as in \%. At the very end of the source there is
  // none, and the result is empty.
  if (reader.pos == start && reader.pos < source.size()) ++reader.pos;
  return source.substr(start, reader.pos - start);
}

void define_macro(LatexReader& reader, std::string_view command) {
  const std::string_view source = reader.source;
  skip_spaces(reader);
  std::string_view name;
  // The name may stand in braces or bare, \newcommand{\x} or \newcommand\x. The braced form needs
  // a reader of its own over the group; if none is to be had, nothing is defined.
  if (reader.pos < source.size() && source[reader.pos] == '{') {
    LatexReader* inner = scratch_reader(reader, read_braced_argument(reader).value_or(std::string_view{}));
    if (inner == nullptr) return;
    skip_spaces(*inner);
    name = control_name_at(*inner);
  } else {
    name = control_name_at(reader);
  }
  LatexMacro macro;
  if (command == "def" || command == "gdef") {
    // The parameter text up to the body: #1#2... (a delimited form counts its digits only).
    while (reader.pos < source.size() && source[reader.pos] != '{') {
      // The highest digit gives the number of arguments, so \def\a#1#2{...} has two. Other
      // characters between the name and the body are passed over.
      if (source[reader.pos] == '#' && reader.pos + 1 < source.size() && source[reader.pos + 1] >= '1' &&
          source[reader.pos + 1] <= '9')
        macro.arity = static_cast<std::uint8_t>(std::max<int>(macro.arity, source[reader.pos + 1] - '0'));
      ++reader.pos;
    }
  } else {
    skip_argument_gap(reader);
    if (const auto count = read_optional_argument(reader)) {
      const std::string_view digits = trim_white_space(*count);
      // The count is a single digit. Anything else in the bracket leaves it at 0, and the macro
      // takes no arguments.
      if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9') macro.arity = static_cast<std::uint8_t>(digits[0] - '0');
      skip_argument_gap(reader);
      // A default is looked for only after a count, as in [2][d], and then belongs to the first
      // argument. Whether one was given is kept apart from its text, so an empty default is still
      // a default.
      if (const auto given = read_optional_argument(reader)) macro.default_argument = std::string(*given);
    }
    skip_argument_gap(reader);
  }
  const auto body = read_braced_argument(reader);
  if (!body || name.empty() || reader.shared == nullptr) return;
  // \providecommand gives way to a macro that the document has already defined. The built-in table
  // is not asked, so it can still take the place of a built-in command.
  if (command == "providecommand" && reader.shared->macros.contains(name)) return;
  // The body is stored unexpanded, and the macros it names are looked up when it is used. A macro
  // may therefore call another that is defined later.
  macro.body = std::string(*body);
  reader.shared->macros.insert_or_assign(std::string(name), std::move(macro));
}

// "\let\a\b" (or "\let\a=\b"): \a takes \b's macro when \b is one, else it is dropped.
void let_macro(LatexReader& reader) {
  const std::string_view source = reader.source;
  skip_spaces(reader);
  const std::string name(control_name_at(reader));
  skip_spaces(reader);
  if (reader.pos < source.size() && source[reader.pos] == '=') ++reader.pos;
  skip_spaces(reader);
  const std::string_view other = control_name_at(reader);
  // The right side may be a plain character, as in \let\a=x. It is passed over, so that it does
  // not turn up in the text.
  if (other.empty() && reader.pos < source.size()) ++reader.pos;
  if (name.empty() || reader.shared == nullptr) return;
  const auto found = reader.shared->macros.find(other);
  if (found != reader.shared->macros.end()) {
    // \a gets the definition as it is now; redefining \b later does not change it.
    LatexMacro copy = found->second;
    reader.shared->macros.insert_or_assign(name, std::move(copy));
  } else {
    // Removing the entry lets the name fall back to the built-in table, or to the generic reading
    // when it has no row there.
    reader.shared->macros.erase(name);
  }
}

// One argument of a macro in use: a braced group, else the next character or control sequence.
std::string_view macro_argument(LatexReader& reader) {
  if (const auto braced = read_braced_argument(reader)) return *braced;
  const std::string_view source = reader.source;
  skip_spaces(reader);
  if (reader.pos >= source.size()) return {};
  const std::size_t start = reader.pos;
  if (source[reader.pos] == '\\') {
    // Called only to move the position; the argument returned starts at the backslash, so the
    // command still works when it is put into the body.
    control_name_at(reader);
  } else {
    reader.pos += code_point_length(source, reader.pos);
  }
  return source.substr(start, reader.pos - start);
}

// "line N: " for the outermost call being expanded, when the text it was read
// from lies in the document (an argument read inline does; a built text does not).
std::string call_line_prefix(const LatexShared& shared) {
  if (!shared.call_at) return {};
  const std::string_view before = shared.document.substr(0, *shared.call_at);
  return "line " + std::to_string(1 + std::ranges::count(before, '\n')) + ": ";
}

}  // namespace

void refuse_runaway_macro(LatexShared& shared, std::string_view name) {
  // The first failure is kept. Later ones are usually its consequences and would hide where it
  // began.
  if (shared.failure) return;
  shared.failure = call_line_prefix(shared) + "macro \\" + std::string(name) + " expands inside itself more than " +
                   std::to_string(latex_macro_depth) + " levels deep";
}

namespace {

// Expands a defined macro in place; false when `name` is none.
bool expand_macro(LatexReader& reader, std::string_view name) {
  if (reader.shared == nullptr || reader.shared->macros.empty()) return false;
  LatexShared& shared = *reader.shared;
  const auto found = shared.macros.find(name);
  if (found == shared.macros.end()) return false;
  // True means that the command has been dealt with, not that it expanded. After a failure every
  // macro ends here without effect, so nested expansions unwind quickly.
  if (shared.failure) return true;
  // Only the outermost call is located; calls made while it expands keep its place for their
  // messages. The addresses are compared as integers because the source may be another buffer than
  // the document, and ordering pointers into different buffers has no defined meaning. A text
  // built by an expansion falls outside the range and gets no line number.
  if (shared.expansion_depth == 0) {
    const auto first = reinterpret_cast<std::uintptr_t>(shared.document.data());
    const auto at = reinterpret_cast<std::uintptr_t>(reader.source.data()) + std::min(reader.pos, reader.source.size());
    shared.call_at.reset();
    if (at >= first && at - first <= shared.document.size()) shared.call_at = static_cast<std::size_t>(at - first);
  }
  if (shared.expansion_depth >= latex_macro_depth) {
    refuse_runaway_macro(shared, name);
    return true;
  }
  // Counts all expansions together. A macro that calls many others side by side stays shallow, so
  // the depth check alone would let it go on.
  if (++shared.expansions > latex_expansion_count) {
    shared.failure = call_line_prefix(shared) + "macro expansion passes " + std::to_string(latex_expansion_count) +
                     " expansions (at \\" + std::string(name) + ")";
    return true;
  }
  const LatexMacro& macro = found->second;
  std::vector<std::string_view> arguments;
  for (std::uint8_t at = 0; at < macro.arity; ++at) {
    // Only the first argument can be optional. With \newcommand{\x}[2][d]{#1-#2}, the use \x{b}
    // gives "d-b" and \x[a]{b} gives "a-b".
    if (at == 0 && macro.default_argument) {
      const auto given = read_optional_argument(reader);
      arguments.push_back(given ? *given : std::string_view(*macro.default_argument));
    } else {
      arguments.push_back(macro_argument(reader));
    }
  }
  // The result is put together in a string of its own before any of it is scanned. Scanning may
  // redefine or remove this very macro, and from then on neither macro nor body may be touched.
  std::string expansion;
  const std::string_view body = macro.body;
  for (std::size_t at = 0; at < body.size(); ++at) {
    if (body[at] == '#' && at + 1 < body.size()) {
      const char next = body[at + 1];
      // A doubled # stands for one, which lets a body define another macro with parameters of its
      // own.
      if (next == '#') {
        expansion.push_back('#');
        ++at;
        continue;
      }
      if (next >= '1' && next <= '9') {
        const std::size_t index = static_cast<std::size_t>(next - '1');
        // A number above the macro's count, such as #3 in a macro with two arguments, leaves
        // nothing in the text.
        if (index < arguments.size()) expansion.append(arguments[index]);
        ++at;
        continue;
      }
    }
    expansion.push_back(body[at]);
  }
  // The sum over all expansions, not the size of this one. It stops a macro that doubles its text
  // at each level long before it is deep.
  shared.expanded_bytes += expansion.size();
  if (shared.expanded_bytes > latex_expansion_bound) {
    // Shifting by 20 turns bytes into MiB for the message.
    shared.failure = call_line_prefix(shared) + "macro expansion passes " + std::to_string(latex_expansion_bound >> 20) + " MiB (at \\" +
                     std::string(name) + ")";
    return true;
  }
  // A space after the macro's name ends the name, as it does for every command.
  ++shared.expansion_depth;
  // The name lies in the text being scanned, which outlives this expansion.
  const std::string_view outer = std::exchange(shared.expanding, name);
  // From the raised depth above to the two lines below there must be no early return, since
  // nothing else puts the old name and depth back.
  scan_in_place(reader, expansion);
  shared.expanding = outer;
  --shared.expansion_depth;
  return true;
}

// The braced group at `at` in `text` after blanks (and optional [..] groups
// when `options`), `at` moved past it; none without one.
std::optional<std::string_view> group_in(std::string_view text, std::size_t& at, bool options) {
  auto blanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  };
  // at moves past blanks and brackets even when no group follows and the result is empty, so a
  // caller that wants to go on from the old place has to save it first.
  blanks();
  while (options && at < text.size() && text[at] == '[') {
    const std::size_t close = group_close(text, at + 1, ']');
    if (close == std::string_view::npos) return std::nullopt;
    at = close + 1;
    blanks();
  }
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  const std::size_t close = group_close(text, at + 1, '}');
  if (close == std::string_view::npos) return std::nullopt;
  // The group comes without its braces and is a view into text, valid as long as that is. With
  // options set, " [t]{lr}x" gives "lr" and leaves at on the x.
  const std::string_view group = text.substr(at + 1, close - at - 1);
  at = close + 1;
  return group;
}

bool is_math_environment(std::string_view name) {
  // One star is cut off first, so align* and equation* need no entries of their own.
  if (name.ends_with('*')) name.remove_suffix(1);
  return name == "equation" || name == "align" || name == "gather" || name == "multline" || name == "eqnarray" ||
         name == "displaymath" || name == "math" || name == "flalign" || name == "alignat";
}

bool is_tabular(std::string_view name) {
  return name == "tabular" || name == "tabular*" || name == "tabularx" || name == "longtable";
}

// A cell's text read inline; the notes it calls join the document's, their
// call-outs the cell, counted on with the document's notes.
TextCell tabular_cell(LatexReader& reader, std::string_view source) {
  LatexReader* fresh = scratch_reader(reader, source);
  // Without a scratch reader the cell falls back to its plain words, so the column is still
  // filled.
  if (fresh == nullptr) return new_table_cell(raw_words(source));
  // The counters are lent to the cell's reader and taken back after the scan. Without the way
  // back, the next cell would hand out the same note numbers again.
  fresh->counters = reader.counters;
  scan_inline(*fresh);
  reader.counters = fresh->counters;
  TextCell cell = new_table_cell(normalize_text_run(fresh->text));
  // Of the marks in a cell only the call-outs are carried over. Each is placed at the end of the
  // cell's text, whatever its position was.
  for (ReaderEvent& mark : fresh->marks)
    if (auto* call = std::get_if<reader::Callout>(&mark))
      cell.notes.push_back(TextCellNote{std::move(call->label), static_cast<std::uint32_t>(cell.text.size()),
                                        call->note_kind, false});
  for (LatexNote& note : fresh->notes) reader.notes.push_back(std::move(note));
  return cell;
}

// The rows of a tabular body: rows end at "\\" or "\tabularnewline", cells at
// "&", both outside braces; a row whose cells are all empty (rules only) is
// dropped; a \caption in a row (a longtable's) gives the caption.
std::vector<std::vector<TextCell>> tabular_rows(LatexReader& reader, std::string_view body,
                                                std::optional<std::string>& caption) {
  constexpr std::string_view kNewline = "\\tabularnewline";
  std::vector<std::vector<TextCell>> rows;
  std::vector<TextCell> row;
  std::size_t cell_start = 0;
  std::size_t depth = 0;
  // Cuts the cell from cell_start up to end; the callers set the next start themselves. Text from
  // a \caption onwards is not part of the cell.
  auto end_cell = [&](std::size_t end) {
    std::string_view cell = body.substr(cell_start, end - cell_start);
    if (const std::size_t at = find_command(cell, "\\caption", 0); at != std::string_view::npos) {
      // Eight is the length of \caption with its backslash.
      std::size_t from = at + 8;
      // A caption that is already set stays, so one taken from the float wins over one in the
      // rows, and the first in the rows over later ones.
      if (const auto text = group_in(cell, from, true); text && !caption) caption = read_inline(reader, *text);
      cell = cell.substr(0, at);
    }
    row.push_back(tabular_cell(reader, cell));
  };
  auto end_row = [&] {
    const bool empty =
        std::all_of(row.begin(), row.end(), [](const TextCell& c) { return c.text.empty() && c.notes.empty(); });
    if (!empty) rows.push_back(std::move(row));
    // Needed after the move as well: a vector that was moved from may be in any valid state, and
    // clear() makes it empty for the next row.
    row.clear();
  };
  for (std::size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    if (c == '%') {
      // Steps to the last character of the comment, as the loop adds one more. A & or a brace in a
      // comment must not count.
      at = source_unit_end(body, at) - 1;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // A stray closing brace is ignored; taking one from an unsigned zero would give a huge
      // depth, and no cell would end after it.
      if (depth > 0) --depth;
    } else if (c == '\\' && at + 1 < body.size()) {
      const bool two = body[at + 1] == '\\';
      // The letter check keeps a longer command that merely begins with the same letters from
      // ending the row.
      const bool word = !two && body.substr(at).starts_with(kNewline) &&
                        (at + kNewline.size() >= body.size() || !is_ascii_letter_byte(body[at + kNewline.size()]));
      if ((two || word) && depth == 0) {
        end_cell(at);
        end_row();
        at += two ? 2 : kNewline.size();
        if (at < body.size() && body[at] == '[') {  // the row's extra space
          // In "a \\[2pt] b" the next cell starts behind the closing bracket. Without a closing
          // bracket the rest of the body is taken as the spacing.
          const std::size_t close = body.find(']', at);
          at = close == std::string_view::npos ? body.size() : close + 1;
        }
        cell_start = at;
        // Makes up for the loop's own step, so that the first character of the new row is looked
        // at too.
        --at;
      } else {
        // The whole command is stepped over, so \& is no cell border and \{ does not raise the
        // depth.
        at = source_unit_end(body, at) - 1;
      }
    } else if (c == '&' && depth == 0) {
      end_cell(at);
      cell_start = at + 1;
    }
  }
  // The last row often has no line break behind it and is ended here. When there was one, this
  // makes a row with a single empty cell, which end_row drops.
  end_cell(body.size());
  end_row();
  return rows;
}

// Where a longtable's head ends and its body starts: the first head is kept
// as the header, the repeated head and the feet are dropped.
struct LongtableParts {
  std::string_view head;
  std::string_view body;
};

LongtableParts longtable_parts(std::string_view whole) {
  auto after = [&](std::string_view text, std::string_view marker) -> std::optional<std::size_t> {
    const std::size_t at = find_command(text, marker, 0);
    if (at == std::string_view::npos) return std::nullopt;
    return at + marker.size();
  };
  // For a table without any of the longtable markers this is already the answer: no head, and
  // everything is body.
  LongtableParts parts{{}, whole};
  std::string_view rest = whole;
  if (const std::size_t first = find_command(whole, "\\endfirsthead", 0); first != std::string_view::npos) {
    parts.head = whole.substr(0, first);
    rest = whole.substr(first);
    // With both markers, the head is what stands before \endfirsthead, and the part up to
    // \endhead, which repeats it on later pages, is skipped.
    if (const auto head_end = after(rest, "\\endhead")) rest = rest.substr(*head_end);
    else rest = rest.substr(std::string_view("\\endfirsthead").size());
  } else if (const std::size_t head = find_command(whole, "\\endhead", 0); head != std::string_view::npos) {
    parts.head = whole.substr(0, head);
    rest = whole.substr(head + std::string_view("\\endhead").size());
  }
  // The feet come before the body in the source.
  for (const std::string_view foot : {"\\endlastfoot", "\\endfoot"})
    if (const auto end = after(rest, foot)) rest = rest.substr(*end);
  // The two feet may come in either order, because each cut works on what the previous one left.
  // With \endfoot first, the cut behind \endlastfoot has already removed it and the second search
  // finds nothing.
  parts.body = rest;
  return parts;
}

void push_tabular(LatexReader& reader, std::string_view whole, std::optional<std::string> caption) {
  reader::Table table;
  const LongtableParts parts = longtable_parts(whole);
  if (!parts.head.empty()) {
    std::vector<std::vector<TextCell>> head = tabular_rows(reader, parts.head, caption);
    // One row becomes the header; further rows of the head are not kept.
    if (!head.empty()) set_table_header(table, std::move(head.front()));
  }
  // caption is passed on by reference, so it may still be filled while these rows are read. That
  // is why it is moved into the table only afterwards.
  for (auto& row : tabular_rows(reader, parts.body, caption)) table.rows.push_back(std::move(row));
  table.caption = std::move(caption);
  // A table of nothing but rules leaves no block.
  if (table.header || !table.rows.empty()) push_block(reader, std::move(table));
}

// A tabular environment: its column layout (after a width for the
// starred and x forms) and its body; `pos` is just after \begin{name}. In a
// table float the first tabular takes the float's caption; the notes the
// caption calls stand after the table.
void tabular(LatexReader& reader, std::string_view name) {
  const std::string end_text = "\\end{" + std::string(name) + "}";
  const auto end = find_end(reader, end_text);
  if (!end) return unmatched_begin(reader, name);
  // Marks with no text before the table (a float's \label) are the table's: they stand after it.
  std::vector<ReaderEvent> held;
  if (paragraph_is_blank(reader)) held = std::exchange(reader.marks, {});
  flush_paragraph(reader);
  reader.marks = std::move(held);
  std::optional<std::string> caption;
  // Taken out as it is read, so a second tabular in the same float gets no caption.
  if (const auto given = std::exchange(reader.float_caption, std::nullopt)) caption = read_inline(reader, *given);
  const std::string_view head = reader.source.substr(reader.pos, *end - reader.pos);
  std::size_t at = 0;
  // These two forms have a width in front of the column layout, which must not be mistaken for it.
  if (name == "tabular*" || name == "tabularx") group_in(head, at, false);
  const std::size_t before_spec = at;
  // If there is no column layout, the position goes back, so that brackets passed on the way stay
  // part of the body.
  if (!group_in(head, at, true)) at = before_spec;
  push_tabular(reader, head.substr(at), std::move(caption));
  emit_marks(reader);
  // Moves past the \end only now. Everything above worked on views of the source, not on the
  // position.
  reader.pos = *end + end_text.size();
}

// Whether a tabular environment begins in `content`, outside comments.
bool holds_tabular(std::string_view content) {
  for (std::size_t at = find_command(content, "\\begin", 0); at != std::string_view::npos;
       at = find_command(content, "\\begin", at + 6)) {
    // Six is the length of \begin. Other environments around the tabular, such as center, are
    // passed over by the search.
    std::size_t after = at + 6;
    if (const auto inner = group_in(content, after, false); inner && is_tabular(*inner)) return true;
  }
  return false;
}

// A float (figure or table) is read in place: its text, its caption a
// paragraph of its own, the paragraphs around it kept apart. A table float's
// first caption is its first tabular's, when it holds one.
void begin_float(LatexReader& reader, std::string_view name) {
  flush_paragraph(reader);
  // Placement hints such as [ht] are layout and are dropped, however many there are.
  while (read_optional_argument(reader)) {
  }
  // Clears what an earlier float without an \end may have left behind.
  reader.float_caption.reset();
  reader.float_caption_at = nullptr;
  // Figures keep their caption as a paragraph; only tables go on to look ahead for one.
  if (!name.starts_with("table")) return;
  const auto end = find_end(reader, "\\end{" + std::string(name) + "}");
  // Without an \end there is no telling which caption and tabular are the float's, so it is only
  // read in place.
  if (!end) return;
  const std::string_view content = reader.source.substr(reader.pos, *end - reader.pos);
  if (!holds_tabular(content)) return;
  const std::size_t at = find_command(content, "\\caption", 0);
  if (at == std::string_view::npos) return;
  std::size_t from = at + 8;
  if (from < content.size() && content[from] == '*') ++from;
  if (const auto text = group_in(content, from, true)) {
    reader.float_caption = *text;
    // The address of the caption's backslash is its mark of identity: caption() compares it with
    // its own position to see that this one already belongs to a table.
    reader.float_caption_at = content.data() + at;
  }
}

void end_float(LatexReader& reader) {
  flush_paragraph(reader);
  // A caption must not reach a tabular that stands after the float.
  reader.float_caption.reset();
  reader.float_caption_at = nullptr;
}

// \caption[short]{text}: the text, a paragraph of its own where it stands (the
// short form is the list of figures' entry); the notes it calls stand at it.
// The caption a table took is no paragraph.
void caption(LatexReader& reader, std::size_t at) {
  // at is the offset of the command's backslash. The arguments are read in either case, so that
  // the text of a taken caption is passed over and not printed a second time.
  const bool taken = reader.float_caption_at != nullptr && reader.source.data() + at == reader.float_caption_at;
  read_optional_argument(reader);
  const auto text = read_braced_argument(reader);
  if (!text || taken) return;
  // The first flush ends the text before the caption and the second sends the caption off as a
  // paragraph. That is also why the text can simply be assigned in between: the flush has emptied
  // it.
  flush_paragraph(reader);
  reader.text = read_inline(reader, *text);
  flush_paragraph(reader);
}

}  // namespace

// \author{A \and B}: the document's authors, no text of its own (\maketitle sets them apart).
void author_names(LatexReader& reader) {
  skip_argument_gap(reader);
  while (read_optional_argument(reader)) skip_argument_gap(reader);
  const auto names = read_braced_argument(reader);
  if (!names) return;
  std::string_view rest = *names;
  while (!rest.empty()) {
    // Four, used below, is the length of \and. From {A \and B} come "A" and "B"; an empty name
    // between two separators is skipped.
    const std::size_t cut = find_command(rest, "\\and", 0);
    std::string name = normalize_text_run(read_inline(reader, rest.substr(0, cut)));
    if (!name.empty()) reader.shared->authors.push_back(std::move(name));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 4);
  }
}

// Drops up to this many braced groups, each with the brackets before it. It stops at the first
// group that is not there, so a command with too few arguments does not eat the text that follows.
void drop_arguments(LatexReader& reader, int groups) {
  for (int group = 0; group < groups; ++group) {
    skip_argument_gap(reader);
    while (read_optional_argument(reader)) skip_argument_gap(reader);
    if (!read_braced_argument(reader)) return;
  }
}

// A name that is not handled here, such as center, opens nothing, and its content is read as if
// the \begin were not there.
void begin_environment(LatexReader& reader, std::string_view name) {
  if (name == "quote" || name == "quotation") {
    open_environment(reader, ContainerKind::blockquote, EnvironmentName::quote);
  } else if (name == "itemize") {
    open_environment(reader, ContainerKind::unordered_list, EnvironmentName::list);
  } else if (name == "enumerate") {
    open_environment(reader, ContainerKind::ordered_list, EnvironmentName::list);
  } else if (name == "verbatim") {
    verbatim_block(reader);
  } else if (name == "verse") {
    verse(reader);
  } else if (name == "thebibliography") {
    flush_paragraph(reader);
    // The group behind \begin{thebibliography} is only the sample for the widest label.
    read_braced_argument(reader);
    // The bibliography gets an entry on the stack but no container block; its \end looks for that
    // entry.
    reader.environments.push_back(EnvironmentEntry{EnvironmentName::bibliography, false});
  } else if (name == "document") {
    // The flush comes while the preamble flag is still set, and the flag falls only after it. What
    // was gathered before \begin{document} is thus not sent off as body text.
    if (reader.preamble) flush_paragraph(reader);
    reader.preamble = false;
  } else if (name == "table" || name == "table*" || name == "figure" || name == "figure*") {
    begin_float(reader, name);
  } else if (is_tabular(name)) {
    tabular(reader, name);
  } else if (name == "minipage") {
    // Its placement, height and width are layout; its content reads in place.
    for (int k = 0; k < 3 && read_optional_argument(reader); ++k) {
    }
    read_braced_argument(reader);
  } else if (is_math_environment(name)) {
    // A display formula's source is its text, as a dollar's is.
    const std::string end_text = "\\end{" + std::string(name) + "}";
    if (!find_end(reader, end_text)) return unmatched_begin(reader, name);
    // The blanks on both sides keep the formula apart from the words around it, and it stays
    // within the running paragraph.
    reader.text.push_back(' ');
    reader.text.append(content_until(reader, end_text));
    reader.text.push_back(' ');
  } else if (name == "comment" || name == "titlepage" || name == "tikzpicture") {
    skip_environment(reader, name);
  }
}

// Lists only environments that leave something open. Those consumed whole have taken their \end
// with them, and for all others, document and minipage among them, there is nothing to do.
void end_environment(LatexReader& reader, std::string_view name) {
  if (name == "quote" || name == "quotation")
    end_of(reader, EnvironmentName::quote);
  else if (name == "itemize" || name == "enumerate")
    end_of(reader, EnvironmentName::list);
  else if (name == "thebibliography")
    end_of(reader, EnvironmentName::bibliography);
  else if (name == "table" || name == "table*" || name == "figure" || name == "figure*")
    end_float(reader);
}

void handle_command(LatexReader& reader) {
  const std::string_view source = reader.source;
  // The position is on the backslash when this is called, and this steps over it. A backslash that
  // is the last character is dropped.
  ++reader.pos;
  if (reader.pos >= source.size()) return;
  if (!is_ascii_letter_byte(source[reader.pos])) {
    // \( ... \) and \[ ... \]: a formula, kept as its source as a dollar's is.
    if (source[reader.pos] == '(' || source[reader.pos] == '[') {
      const std::string_view close = source[reader.pos] == '(' ? "\\)" : "\\]";
      const std::size_t start = reader.pos + 1;
      const std::size_t end = find_command(source, close, start);
      reader.text.push_back(' ');
      // A formula that is never closed takes the rest of the source.
      reader.text.append(source.substr(start, (end == std::string_view::npos ? source.size() : end) - start));
      reader.text.push_back(' ');
      reader.pos = end == std::string_view::npos ? source.size() : end + 2;
      return;
    }
    // An escaped character stands for itself, so \% gives a percent sign, and a double backslash
    // becomes a blank. Taking a whole code point keeps a character of several bytes in one piece.
    const std::size_t length = code_point_length(source, reader.pos);
    if (source[reader.pos] == '\\')
      reader.text.push_back(' ');
    else
      reader.text.append(source.substr(reader.pos, length));
    reader.pos += length;
    return;
  }
  const std::size_t start = reader.pos;
  while (reader.pos < source.size() && is_ascii_letter_byte(source[reader.pos])) ++reader.pos;
  const std::string_view name = source.substr(start, reader.pos - start);
  // The star is dropped for every command, so \section* is read as \section.
  if (reader.pos < source.size() && source[reader.pos] == '*') ++reader.pos;
  // The document's own macros come before the table, which is what makes a \renewcommand of a
  // built-in command take effect.
  if (expand_macro(reader, name)) return;
  switch (action_of(name)) {
    case Action::par:
      flush_paragraph(reader);
      break;
    case Action::begin:
      // Without a group the name is empty, which matches no environment, so nothing is opened.
      begin_environment(reader, read_braced_argument(reader).value_or(std::string_view{}));
      break;
    case Action::end:
      if (const auto environment = read_braced_argument(reader)) end_environment(reader, *environment);
      break;
    case Action::heading:
      heading(reader, name);
      break;
    case Action::title:
      title_paragraph(reader);
      break;
    case Action::item:
      list_item(reader);
      break;
    case Action::cross_reference:
      cross_reference(reader);
      break;
    case Action::url:
      url(reader);
      break;
    case Action::hyperlink:
      hyperlink(reader);
      break;
    case Action::internal_link:
      internal_link(reader, name);
      break;
    case Action::caption:
      // start is the first letter of the name, so one less is the backslash, the place begin_float
      // remembered.
      caption(reader, start - 1);
      break;
    case Action::caption_of:
      // \captionof{figure}{text}: the float's kind, then the caption.
      drop_arguments(reader, 1);
      caption(reader, start - 1);
      break;
    case Action::citation:
      citation(reader);
      break;
    case Action::note:
      note(reader, name);
      break;
    case Action::note_mark:
      note_mark(reader, name);
      break;
    case Action::note_text:
      note_text(reader, name);
      break;
    case Action::margin_note:
      margin_note(reader);
      break;
    case Action::index_term:
      // The term is for the index only and adds no words to the text.
      if (const auto term = read_braced_argument(reader)) push_mark(reader, reader::IndexMark{std::string(*term)});
      break;
    case Action::label:
      label(reader);
      break;
    case Action::bibliography_item:
      bibliography_item(reader);
      break;
    case Action::inline_verbatim:
      inline_verbatim(reader);
      break;
    case Action::first_of_two:
      if (const auto first = read_braced_argument(reader)) reader.text.append(read_inline(reader, *first));
      drop_arguments(reader, 1);
      break;
    case Action::dots:
      reader.text.append("...");
      break;
    case Action::logo:
      reader.text.append(name == "LaTeXe" ? std::string_view("LaTeX2e") : name);
      break;
    case Action::nothing:
      break;
    case Action::author:
      author_names(reader);
      break;
    case Action::date:
      // The argument is read in any case, so a second \date is passed over as well. The first one
      // that is not empty counts.
      if (const auto date = read_braced_argument(reader); date && !reader.shared->date) {
        std::string text = normalize_text_run(read_inline(reader, *date));
        if (!text.empty()) reader.shared->date = std::move(text);
      }
      break;
    case Action::drop_one:
      // The arguments go first, so that the search for \begin{document} starts behind the class
      // name. The depth check leaves this to the outermost reader.
      drop_arguments(reader, 1);
      // The preamble runs from the class to \begin{document}, when the document has one.
      if (name == "documentclass" && reader.depth == 0 && document_begins_after(reader.source, reader.pos))
        reader.preamble = true;
      break;
    case Action::drop_two:
      drop_arguments(reader, 2);
      if (name == "newtheorem") {
        // \newtheorem{thm}{Theorem}[section] has its bracket behind the two groups, where
        // drop_arguments does not look for it.
        while (read_optional_argument(reader)) {
        }
      }
      break;
    case Action::drop_three:
      drop_arguments(reader, 3);
      break;
    case Action::define:
      define_macro(reader, name);
      break;
    case Action::let:
      let_macro(reader);
      break;
    case Action::generic:
      generic(reader);
      break;
  }
}

}  // namespace nilvo::latex
