#include "nilvo-text-latex/src/latex/reader.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>

namespace nilvo::latex {

namespace {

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
  citation,
  note,
  note_mark,
  note_text,
  margin_note,
  index_term,
  label,
  bibliography_item,
  inline_verbatim,
  dots,
  nothing,
  drop_one,
  drop_two,
  drop_three,
  generic,
};

struct CommandRow {
  std::string_view name;
  Action action;
};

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
    {"dots", Action::dots},
    {"ldots", Action::dots},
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
    {"author", Action::drop_one},
    {"date", Action::drop_one},
    {"documentclass", Action::drop_one},
    {"usepackage", Action::drop_one},
    {"hypersetup", Action::drop_one},
    {"pagestyle", Action::drop_one},
    {"thispagestyle", Action::drop_one},
    {"bibliography", Action::drop_one},
    {"bibliographystyle", Action::drop_one},
    {"definecolor", Action::drop_one},
    {"newcommand", Action::drop_two},
    {"renewcommand", Action::drop_two},
    {"providecommand", Action::drop_two},
    {"setlength", Action::drop_two},
    {"newtheorem", Action::drop_two},
    {"newenvironment", Action::drop_three},
    {"renewenvironment", Action::drop_three},
};

Action action_of(std::string_view name) {
  for (const CommandRow& row : kCommands)
    if (row.name == name) return row.action;
  return Action::generic;
}

std::uint8_t heading_level(std::string_view name) {
  constexpr std::array<std::string_view, 5> levels{"part", "chapter", "section", "subsection", "subsubsection"};
  for (std::size_t at = 0; at < levels.size(); ++at)
    if (levels[at] == name) return static_cast<std::uint8_t>(at + 1);
  return 3;
}

bool is_ascii_letter_byte(char c) { return is_ascii_letter(static_cast<unsigned char>(c)); }

NoteKind note_class_of(std::string_view name) {
  return name.starts_with("endnote") ? NoteKind::endnote : NoteKind::footnote;
}

bool is_sidenote(std::string_view name) { return name.starts_with("sidenote"); }

std::string next_label(std::uint64_t& counter) { return std::to_string(++counter); }

// What numbers a note and its mark, and a note text given without a mark.
std::uint64_t& mark_counter(NoteCounters& counters, NoteKind note_class) {
  return note_class == NoteKind::endnote ? counters.endnote_count : counters.footnote_count;
}

std::uint64_t& text_counter(NoteCounters& counters, NoteKind note_class) {
  return note_class == NoteKind::endnote ? counters.endnote_text_count : counters.footnote_text_count;
}

reader::Callout callout(NoteKind note_class, bool flag, std::string label) {
  return reader::Callout{note_class, flag, std::nullopt, std::move(label)};
}

void heading(LatexReader& reader, std::string_view name) {
  read_optional_argument(reader);
  const std::string_view title = read_braced_argument(reader).value_or(std::string_view{});
  flush_paragraph(reader);
  while (!reader.environments.empty()) close_environment(reader);
  std::string text = read_inline(reader, title);
  push_block(reader, reader::Heading{heading_level(name), std::move(text)});
}

void title_paragraph(LatexReader& reader) {
  const auto title = read_braced_argument(reader);
  if (!title) return;
  flush_paragraph(reader);
  std::string text = read_inline(reader, *title);
  push_block(reader, reader::Paragraph{std::move(text)});
}

void list_item(LatexReader& reader) {
  read_optional_argument(reader);
  flush_paragraph(reader);
  if (reader.environments.empty()) return;
  if (reader.environments.back().item_open) push_block(reader, reader::CloseContainer{});
  reader.environments.back().item_open = true;
  reader::OpenContainer open;
  open.container.kind = ContainerKind::list_item;
  push_block(reader, std::move(open));
}

void cross_reference(LatexReader& reader) {
  const auto key = read_braced_argument(reader);
  if (!key) return;
  reader.text.append(*key);
  push_mark(reader, reader::Ref{true, std::string(*key), std::nullopt});
}

void url(LatexReader& reader) {
  const auto address = read_braced_argument(reader);
  if (!address) return;
  reader.text.append(*address);
  push_mark(reader, reader::Ref{false, std::string(*address), std::string(*address)});
}

void hyperlink(LatexReader& reader) {
  const auto address = read_braced_argument(reader);
  if (!address) return;
  const auto text = read_braced_argument(reader);
  if (!text) return;
  reader.text.append(*text);
  push_mark(reader, reader::Ref{false, std::string(*address), std::string(*text)});
}

void citation(LatexReader& reader) {
  std::optional<std::string_view> note = read_optional_argument(reader);
  if (note) {
    if (const auto second = read_optional_argument(reader)) note = second;
  }
  std::optional<std::string> locator;
  if (note) {
    std::string spaced(*note);
    for (char& c : spaced)
      if (c == '~') c = ' ';
    if (!trim_white_space(spaced).empty()) locator = std::move(spaced);
  }
  const auto keys = read_braced_argument(reader);
  if (!keys) return;
  reader.text.append(*keys);
  std::string_view rest = *keys;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view key = trim_white_space(rest.substr(0, comma));
    if (!key.empty()) push_mark(reader, reader::Cit{std::string(key), locator});
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

void note(LatexReader& reader, std::string_view name) {
  read_optional_argument(reader);
  const std::string_view body = read_braced_argument(reader).value_or(std::string_view{});
  const NoteKind note_class = note_class_of(name);
  const bool flag = is_sidenote(name);
  std::string label = next_label(mark_counter(reader.counters, note_class));
  push_mark(reader, callout(note_class, flag, label));
  std::string text = read_inline(reader, body);
  reader.notes.push_back(LatexNote{std::move(label), flag, note_class, std::move(text)});
}

void note_mark(LatexReader& reader, std::string_view name) {
  const NoteKind note_class = note_class_of(name);
  const auto given = read_optional_argument(reader);
  std::string label = given ? std::string(*given) : next_label(mark_counter(reader.counters, note_class));
  push_mark(reader, callout(note_class, is_sidenote(name), std::move(label)));
}

void note_text(LatexReader& reader, std::string_view name) {
  const NoteKind note_class = note_class_of(name);
  const auto given = read_optional_argument(reader);
  std::string label = given ? std::string(*given) : next_label(text_counter(reader.counters, note_class));
  const std::string_view body = read_braced_argument(reader).value_or(std::string_view{});
  std::string text = read_inline(reader, body);
  reader.notes.push_back(LatexNote{std::move(label), is_sidenote(name), note_class, std::move(text)});
}

void margin_note(LatexReader& reader) {
  read_optional_argument(reader);
  const std::string_view body = read_braced_argument(reader).value_or(std::string_view{});
  read_optional_argument(reader);
  std::string label = next_label(reader.counters.margin_count);
  push_mark(reader, callout(NoteKind::aside, false, label));
  std::string text = read_inline(reader, body);
  reader.notes.push_back(LatexNote{std::move(label), false, NoteKind::aside, std::move(text)});
}

void label(LatexReader& reader) {
  const auto key = read_braced_argument(reader);
  if (!key) return;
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
  flush_paragraph(reader);
  if (const auto key = read_braced_argument(reader)) reader.bib_key = std::string(*key);
}

void inline_verbatim(LatexReader& reader) {
  const std::string_view source = reader.source;
  if (reader.pos >= source.size()) return;
  const std::string_view delimiter = source.substr(reader.pos, code_point_length(source, reader.pos));
  const std::size_t start = reader.pos + delimiter.size();
  const std::size_t close = source.find(delimiter, start);
  if (close == std::string_view::npos) {
    reader.text.append(source.substr(start));
    reader.pos = source.size();
    return;
  }
  reader.text.append(source.substr(start, close - start));
  reader.pos = close + delimiter.size();
}

void generic(LatexReader& reader) {
  read_optional_argument(reader);
  const auto argument = read_braced_argument(reader);
  if (!argument) return;
  reader.text.append(read_inline(reader, *argument));
}

// The source up to the first `end_text`, `pos` moved past it (to the end without one).
std::string_view content_until(LatexReader& reader, std::string_view end_text) {
  const std::string_view source = reader.source;
  const std::size_t start = std::min(reader.pos, source.size());
  const std::size_t end = source.find(end_text, start);
  if (end == std::string_view::npos) {
    reader.pos = source.size();
    return source.substr(start);
  }
  reader.pos = end + end_text.size();
  return source.substr(start, end - start);
}

void verbatim_block(LatexReader& reader) {
  flush_paragraph(reader);
  std::string_view content = content_until(reader, "\\end{verbatim}");
  while (content.starts_with('\n')) content.remove_prefix(1);
  while (content.ends_with('\n')) content.remove_suffix(1);
  push_block(reader, reader::Verbatim{std::nullopt, std::string(content)});
}

void skip_environment(LatexReader& reader, std::string_view name) {
  content_until(reader, "\\end{" + std::string(name) + "}");
}

// One verse line read inline; its marks and notes join the reader's, and its
// notes go on with the reader's numbering so their labels stay unique.
std::string verse_line(LatexReader& reader, std::string_view line) {
  LatexReader* own = scratch_reader(reader, line);
  if (own == nullptr) return raw_words(line);
  own->counters = reader.counters;
  scan_inline(*own);
  reader.counters = own->counters;
  for (ReaderEvent& mark : own->marks) push_mark(reader, std::move(mark));
  for (LatexNote& note : own->notes) reader.notes.push_back(std::move(note));
  return normalize_text_run(own->text);
}

void verse(LatexReader& reader) {
  flush_paragraph(reader);
  std::string_view content = content_until(reader, "\\end{verse}");
  std::vector<std::vector<std::string>> strophes;
  while (true) {
    const std::size_t stanza_end = content.find("\n\n");
    std::string_view stanza = content.substr(0, stanza_end);
    std::vector<std::string> lines;
    while (true) {
      const std::size_t line_end = stanza.find("\\\\");
      std::string line = verse_line(reader, stanza.substr(0, line_end));
      if (!line.empty()) lines.push_back(std::move(line));
      if (line_end == std::string_view::npos) break;
      stanza.remove_prefix(line_end + 2);
    }
    if (!lines.empty()) strophes.push_back(std::move(lines));
    if (stanza_end == std::string_view::npos) break;
    content.remove_prefix(stanza_end + 2);
  }
  push_block(reader, reader::Verse{std::nullopt, std::nullopt, std::move(strophes)});
  emit_marks(reader);
}

void open_environment(LatexReader& reader, ContainerKind kind, EnvironmentName name) {
  flush_paragraph(reader);
  reader::OpenContainer open;
  open.container.kind = kind;
  push_block(reader, std::move(open));
  reader.environments.push_back(EnvironmentEntry{name, false});
}

void end_of(LatexReader& reader, EnvironmentName name) {
  flush_paragraph(reader);
  if (!reader.environments.empty() && reader.environments.back().name == name) close_environment(reader);
}

}  // namespace

void drop_arguments(LatexReader& reader, int groups) {
  for (int group = 0; group < groups; ++group) {
    while (read_optional_argument(reader)) {
    }
    if (!read_braced_argument(reader)) return;
  }
}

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
    read_braced_argument(reader);
    reader.environments.push_back(EnvironmentEntry{EnvironmentName::bibliography, false});
  } else if (name == "table" || name == "figure" || name == "comment" || name == "tabular" || name == "titlepage" ||
             name == "tikzpicture") {
    skip_environment(reader, name);
  }
}

void end_environment(LatexReader& reader, std::string_view name) {
  if (name == "quote" || name == "quotation")
    end_of(reader, EnvironmentName::quote);
  else if (name == "itemize" || name == "enumerate")
    end_of(reader, EnvironmentName::list);
  else if (name == "thebibliography")
    end_of(reader, EnvironmentName::bibliography);
}

void handle_command(LatexReader& reader) {
  const std::string_view source = reader.source;
  ++reader.pos;
  if (reader.pos >= source.size()) return;
  if (!is_ascii_letter_byte(source[reader.pos])) {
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
  if (reader.pos < source.size() && source[reader.pos] == '*') ++reader.pos;
  switch (action_of(name)) {
    case Action::par:
      flush_paragraph(reader);
      break;
    case Action::begin:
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
    case Action::dots:
      reader.text.append("...");
      break;
    case Action::nothing:
      break;
    case Action::drop_one:
      drop_arguments(reader, 1);
      break;
    case Action::drop_two:
      drop_arguments(reader, 2);
      if (name == "newtheorem") {
        while (read_optional_argument(reader)) {
        }
      }
      break;
    case Action::drop_three:
      drop_arguments(reader, 3);
      break;
    case Action::generic:
      generic(reader);
      break;
  }
}

}  // namespace nilvo::latex
