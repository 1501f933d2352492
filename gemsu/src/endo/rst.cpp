// reStructuredText into gv-rst: the entry, the adornment test, the block
// reader (section titles, paragraphs, bullet, numbered and definition items,
// fields, directives, hyperlink targets, footnotes and citations, grid and
// simple tables, literal blocks and block quotes) and the inline reader
// (emphasis, strong, literals, roles, interpreted text, footnote references
// and references resolved through the document's targets). A directive the
// reader does not map keeps its arguments as a paragraph and its content as
// blocks; comments and targets carry no text.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace nilvo::gemsu {

namespace {

constexpr std::string_view rst = "rst";

// What one import learns before reading blocks: its targets, footnote
// labels and substitutions (references may come before their targets), and
// the order in which section styles first appear.
struct RstContext {
  // Filled with emplace, so the first definition of a name wins and a later duplicate is dropped.
  // The inline reader adds to it while blocks are read, when a link such as `Guide <uri>`_ names
  // its own URI.
  std::unordered_map<std::string, std::string> targets;  // normalized name -> URI ("" for an internal one)
  std::vector<std::string> anonymous;                    // "__" targets in order
  // Index of the next entry of `anonymous` to hand out. References and targets pair up purely by
  // order, so it moves on just when a reference takes an entry.
  std::size_t anonymous_used = 0;
  std::unordered_set<std::string> notes;                 // footnote and citation onyms
  // rst_explicit numbers note bodies with this, while gather_definitions numbers the same bodies
  // with a counter of its own. Both go through note_onym in text order, so that the onym on a body
  // is the one stored in `notes`. "[*]" bodies draw on this counter as well.
  std::size_t auto_notes = 0;                            // "[#]" bodies read so far
  // Pairs references with bodies by count alone: the second "[#]_" gets the onym "2", which is the
  // onym of the second "[#]" body.
  std::size_t auto_references = 0;                       // "[#]_" references read so far
  std::unordered_map<std::string, std::string> substitutions;
  // The position gives the level, so entries must never be reordered or removed during an import.
  // Nested block readers share the list through the context.
  std::vector<std::pair<char, bool>> styles;             // adornment and overline, by level
};

// Lets the inline reader reach the context without a parameter for it. The pointer owns nothing:
// it refers to a local of import_rst or to the own_ of a ContextScope. While it is null, the
// inline reader resolves no names and replaces no substitutions.
thread_local RstContext* current_context = nullptr;

// The import's context, or a fresh one for a reader called on its own.
class ContextScope {
 public:
  ContextScope() {
    // A nested import_rst_blocks call finds the pointer already set and shares the outer context.
    // Only the scope that installed its own_ clears the pointer again; if a nested scope did so,
    // the rest of the document would lose its targets and section styles.
    if (current_context == nullptr) current_context = &own_;
    owner_ = current_context == &own_;
  }
  ~ContextScope() {
    if (owner_) current_context = nullptr;
  }
  // A copy would carry an own_ that current_context does not point to, yet its destructor could
  // still clear the pointer.
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  RstContext& get() { return *current_context; }

 private:
  RstContext own_;
  bool owner_ = false;
};

// Counts bytes, a tab as one, so the result can be used directly as a substr offset. A line of
// white space alone gives its full length, which is why callers test for blank lines first.
std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// Reference names match case-insensitively with white space runs as one space.
std::string normalize_name(std::string_view name) {
  std::string out;
  bool space = false;
  // The space is held back until another character follows, so a run of any length gives one: "Foo
  // \n  Bar" becomes "foo bar". Just A to Z are folded; bytes of other letters pass through
  // unchanged.
  for (const char c : trim_white_space(name)) {
    if (c == ' ' || c == '\t' || c == '\n') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

// The lines after `from` that are blank or indented at least `at_least`,
// without their common indent (or `dedent` when given), trailing blanks left.
PrefixedLines take_indented(std::span<const std::string_view> lines, std::size_t from, std::size_t at_least,
                            std::optional<std::size_t> dedent = std::nullopt) {
  std::size_t end = from;
  // Trailing blank lines stay with the caller, and when nothing is taken `next` equals `from`. A
  // caller that needs to move forward must therefore see to that itself.
  std::size_t last = from;  // after the last non-blank line taken
  std::size_t common = std::string_view::npos;
  for (; end < lines.size(); ++end) {
    const std::string_view line = lines[end];
    if (is_blank_line(line)) continue;
    const std::size_t indent = indent_of(line);
    if (indent < at_least) break;
    common = std::min(common, indent);
    last = end + 1;
  }
  // Lines indented by 3 and 5 lose 3 each and keep their relative indent of 0 and 2. With a dedent
  // of 2, lines all indented by 4 keep two columns and so are read as a block quote. When no line
  // was taken `common` is still npos, but then the loop below does not run.
  const std::size_t cut = dedent ? std::min(*dedent, common) : common;
  PrefixedLines taken{{}, last};
  for (std::size_t k = from; k < last; ++k) {
    const std::string_view line = lines[k];
    // Blank lines become empty views even if they held spaces, and read_directive relies on that
    // when it tests for a blank line with empty().
    taken.lines.push_back(is_blank_line(line) ? std::string_view{} : line.substr(std::min(cut, line.size())));
  }
  return taken;
}

PrefixedLines take_body(std::span<const std::string_view> lines, std::size_t from) {
  return take_indented(lines, from, 1);
}

GemsuBlock rst_paragraph(std::string_view text) { return GemsuBlock{GemsuBlock::Paragraph{import_rst_inlines(text)}}; }

Result<BlockList> nested_blocks(std::vector<std::string_view> lines) { return import_rst_blocks(lines); }

// A body made of the first line's rest and the indented lines after it.
Result<BlocksRead> rst_nested_body(std::string_view first, PrefixedLines rest) {
  // The first line's rest goes in trimmed, in front of lines that have already lost their indent,
  // so both parts start at column 0 and can form one paragraph. A blank rest is left out.
  if (!trim_white_space(first).empty()) rest.lines.insert(rest.lines.begin(), trim_white_space(first));
  Result<BlockList> blocks = nested_blocks(std::move(rest.lines));
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return BlocksRead{std::move(*blocks), rest.next};
}

// ":name: value" with a name of no white space: the name and the value.
std::optional<std::pair<std::string_view, std::string_view>> rst_field(std::string_view line) {
  if (!line.starts_with(':')) return std::nullopt;
  // The closing colon is one followed by a space or the line's end, so a name may hold colons:
  // ":py:func: x" gives the name "py:func" and the value "x".
  std::size_t close = line.find(':', 1);
  while (close != std::string_view::npos && close + 1 < line.size() && line[close + 1] != ' ') close = line.find(':', close + 1);
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  const std::string_view name = line.substr(1, close - 1);
  // Keeps a paragraph that opens with a role from being taken for a field. In ":func:`x`: text"
  // the colon search stops after the second backtick, and the name would be "func:`x`".
  if (name.find('`') != std::string_view::npos) return std::nullopt;
  return std::pair{name, trim_white_space(line.substr(close + 1))};
}

// ---------------------------------------------------------------- tables

// One table row as an "a | b" line of the cells' inlines.
StichosLine table_row(const std::vector<std::string>& cells) {
  StichosLine line;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) line.push_back(text_inline(" | "));
    // The cells still carry their column padding and the spaces that joined their continuation
    // lines, so white space is normalized before the inline reading.
    append_inlines(line, import_rst_inlines(normalize_whitespace(cells[k])));
  }
  return line;
}

GemsuBlock table_block(std::vector<std::vector<std::string>> rows, std::size_t header_rows, InlineList caption) {
  GemsuBlock::Stichoi table;
  table.symbol = "|";
  table.lemma = std::move(caption);
  Strophe lines;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    lines.push_back(table_row(rows[r]));
    // The rule goes in right after the last header row. With header_rows at 0 the test never
    // holds, and a count larger than the table writes no rule.
    if (r + 1 == header_rows) lines.push_back(StichosLine{text_inline("---")});
  }
  table.strophes.push_back(std::move(lines));
  return GemsuBlock{std::move(table)};
}

bool is_grid_border(std::string_view line) {
  line = trim_white_space_end(line);
  return line.size() >= 3 && line.front() == '+' && line.back() == '+' &&
         line.find_first_not_of("+-=") == std::string_view::npos;
}

// A grid table from its first border: cells cut at the border's "+" columns.
std::pair<GemsuBlock, std::size_t> grid_table(std::span<const std::string_view> lines, std::size_t at) {
  // Columns are counted in code points, so that a row with multi-byte letters is still cut where
  // the border says. "+---+--+" has its plus signs at 0, 4 and 7, which cuts a row at 1 to 3 and 5
  // to 6.
  const std::u32string border = to_code_points(trim_white_space_end(lines[at]));
  std::vector<std::size_t> columns;
  for (std::size_t k = 0; k < border.size(); ++k)
    if (border[k] == U'+') columns.push_back(k);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row(columns.size() > 1 ? columns.size() - 1 : 1);
  std::size_t header_rows = 0;
  // Set once a text line has put something in `row`. It stops two borders in a row from producing
  // an empty table row.
  bool pending = false;
  std::size_t i = at + 1;
  for (; i < lines.size(); ++i) {
    const std::string_view raw = trim_white_space_end(lines[i]);
    // The first line that starts with neither "+" nor "|" ends the table, and its index goes back
    // to the caller, which reads on from there.
    if (raw.empty() || (raw.front() != '+' && raw.front() != '|')) break;
    if (is_grid_border(raw)) {
      // The replacement is built from row.size() before the old row is taken out, so each new row
      // has the same number of cells.
      if (pending) rows.push_back(std::exchange(row, std::vector<std::string>(row.size())));
      pending = false;
      // Has to follow the push above: the row closed by the "=" border is itself a header row and
      // must be in the count.
      if (raw.find('=') != std::string_view::npos) header_rows = rows.size();
      continue;
    }
    const std::u32string chars = to_code_points(raw);
    for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
      const std::size_t begin = columns[c] + 1;
      if (begin >= chars.size()) break;
      const std::size_t end = std::min(columns[c + 1], chars.size());
      std::u32string cell = chars.substr(begin, end - begin);
      // " | " is what parts the cells in table_row's output, so a bar inside a cell is turned into
      // a space.
      for (char32_t& ch : cell)
        if (ch == U'|') ch = U' ';
      // Text lines add to the same cells until a border comes, which makes a cell of several lines
      // one run of text.
      row[c] += ' ' + to_utf8(cell);
      pending = true;
    }
  }
  // A table that stops without a closing border still keeps its last row.
  if (pending) rows.push_back(std::move(row));
  return {table_block(std::move(rows), header_rows, {}), i};
}

bool is_simple_border(std::string_view line) {
  line = trim_white_space_end(line);
  // The space is required. A single run such as "=====" is no table border, so it stays available
  // as a title's adornment.
  return line.starts_with('=') && line.find_first_not_of("= ") == std::string_view::npos &&
         line.find(' ') != std::string_view::npos;
}

// A simple table: "===" borders, columns where the border's runs begin; a
// row whose first column is blank continues the one above.
std::pair<GemsuBlock, std::size_t> simple_table(std::span<const std::string_view> lines, std::size_t at) {
  // A column starts where a run of "=" starts: "===  ==" gives 0 and 5. A cell reaches to the next
  // column's start, so text in the gap belongs to the cell on its left, and the last cell reaches
  // to the end of the line.
  const std::u32string border = to_code_points(trim_white_space_end(lines[at]));
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < border.size(); ++k)
    if (border[k] == U'=' && (k == 0 || border[k - 1] == U' ')) starts.push_back(k);
  std::vector<std::vector<std::string>> rows;
  std::size_t header_rows = 0;
  // Starts at 1 for the top border, which the caller has already recognized.
  std::size_t borders = 1;
  std::size_t i = at + 1;
  for (; i < lines.size(); ++i) {
    const std::string_view raw = trim_white_space_end(lines[i]);
    if (is_simple_border(raw)) {
      ++borders;
      // A border before a blank line or the end of the input closes the table. If the second
      // border is not that one, the rows above it are the header; a table with just a top and a
      // bottom border keeps header_rows at 0.
      const bool last = i + 1 >= lines.size() || is_blank_line(lines[i + 1]);
      if (!last && borders == 2) header_rows = rows.size();
      if (last) {
        ++i;
        break;
      }
      continue;
    }
    if (raw.empty()) continue;
    if (raw.find_first_not_of("- ") == std::string_view::npos) continue;  // a column-span rule
    const std::u32string chars = to_code_points(raw);
    std::vector<std::string> cells(starts.size());
    for (std::size_t c = 0; c < starts.size(); ++c) {
      if (starts[c] >= chars.size()) break;
      const std::size_t end = c + 1 < starts.size() ? std::min(starts[c + 1], chars.size()) : chars.size();
      cells[c] = to_utf8(chars.substr(starts[c], end - starts[c]));
    }
    // cells[0] exists because the top border begins with "=", so there is at least one column. A
    // first row with a blank first cell has nothing above to continue and becomes a row of its
    // own.
    if (!rows.empty() && trim_white_space(cells[0]).empty()) {
      for (std::size_t c = 0; c < cells.size(); ++c) rows.back()[c] += ' ' + cells[c];
    } else {
      rows.push_back(std::move(cells));
    }
  }
  return {table_block(std::move(rows), header_rows, {}), i};
}

// The cells of one CSV line: commas outside double quotes, "" a quote.
std::vector<std::string> csv_cells(std::string_view line) {
  // Starts with one empty cell, so an empty line gives one cell and a trailing comma gives an
  // empty last one. For example, a,"b, ""c""" gives the two cells a and b, "c".
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (c == '"') {
      if (quoted && k + 1 < line.size() && line[k + 1] == '"') {
        cells.back() += '"';
        ++k;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// A list-table's content: a bullet per row, a nested bullet per cell.
std::vector<std::vector<std::string>> list_table_rows(std::span<const std::string_view> lines) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string_view raw : lines) {
    if (is_blank_line(raw)) continue;
    std::string_view line = raw;
    const std::size_t indent = indent_of(line);
    line.remove_prefix(indent);
    const bool bullet = line.starts_with("* ") || line.starts_with("- ") || line == "*" || line == "-";
    // The content has lost its common indent, so a row's bullet stands at column 0 and an indented
    // bullet opens another cell. "* - a" followed by "  - b" is one row with the cells "a" and
    // "b".
    if (indent == 0 && bullet) {
      rows.emplace_back();
      // The min covers a bare "*", which is shorter than the bullet and its space.
      line.remove_prefix(std::min<std::size_t>(2, line.size()));
      line = trim_white_space(line);
      if (line.starts_with("* ") || line.starts_with("- ") || line == "*" || line == "-") {
        rows.back().emplace_back(trim_white_space(line.substr(1)));
      } else if (!line.empty()) {
        rows.back().emplace_back(line);
      }
      continue;
    }
    // Text before the first row's bullet has no row to go to and is passed over.
    if (rows.empty()) continue;
    if (bullet) {
      rows.back().emplace_back(trim_white_space(line.substr(1)));
    } else if (!rows.back().empty()) {
      // A line without a bullet continues the cell opened last, after one space.
      rows.back().back() += ' ';
      rows.back().back() += trim_white_space(line);
    }
  }
  return rows;
}

// ---------------------------------------------------------------- directives

struct Directive {
  // The name, arguments, options and content are views into the source lines, so a Directive must
  // not outlive them.
  std::string_view name;
  std::vector<std::string_view> arguments;  // the first line's rest and its continuation
  std::vector<std::pair<std::string_view, std::string_view>> options;
  std::vector<std::string_view> content;
  std::size_t next = 0;
};

// Directives whose first line already is content.
bool content_first(std::string_view name) {
  // For these names read_directive puts the text after "::" into the content and leaves the
  // arguments empty: ".. note:: Mind the gap" gives one content line.
  return one_of(name, {"note", "warning", "tip", "hint", "important", "caution", "danger", "error", "attention",
                       "seealso", "todo", "epigraph", "highlights", "pull-quote", "compound", "container", "only",
                       "hlist", "glossary", "tabs"});
}

Directive read_directive(std::span<const std::string_view> lines, std::size_t at, std::string_view name,
                         std::string_view rest) {
  Directive d;
  d.name = name;
  PrefixedLines body = take_body(lines, at + 1);
  // The whole indented body counts as read, whatever the directive makes of it, so the caller
  // resumes after it even for directives that give no output.
  d.next = body.next;
  // One index runs through the body in three stages: argument lines, then options, then content.
  // Each stage stops at the first line that is not its own, so their order cannot be changed.
  std::size_t k = 0;
  const bool first_is_content = content_first(name);
  if (!first_is_content) {
    if (!trim_white_space(rest).empty()) d.arguments.push_back(trim_white_space(rest));
    for (; k < body.lines.size() && !body.lines[k].empty() && !rst_field(body.lines[k]) &&
           !(body.lines[k].starts_with(':') && body.lines[k].ends_with(':'));
         ++k)
      d.arguments.push_back(trim_white_space(body.lines[k]));
  }
  for (; k < body.lines.size() && !body.lines[k].empty(); ++k) {
    const std::string_view line = body.lines[k];
    if (auto field = rst_field(line)) {
      d.options.push_back(*field);
    } else if (line.starts_with(':') && line.ends_with(':') && line.size() > 2) {
      d.options.emplace_back(line.substr(1, line.size() - 2), std::string_view{});
    } else {
      break;
    }
  }
  // Added after the options were read, so that it still comes before the rest of the content. "..
  // note:: A" with the body lines ":class: b" and "c" gives the content "A", "c".
  if (first_is_content && !trim_white_space(rest).empty()) d.content.push_back(trim_white_space(rest));
  for (; k < body.lines.size(); ++k) d.content.push_back(body.lines[k]);
  while (!d.content.empty() && d.content.front().empty()) d.content.erase(d.content.begin());
  return d;
}

std::optional<std::string_view> option_of(const Directive& d, std::string_view name) {
  // The first option of that name wins. An option written without a value gives an empty view,
  // which differs from nullopt for one that is absent.
  for (const auto& [key, value] : d.options)
    if (key == name) return value;
  return std::nullopt;
}

std::string title_case(std::string_view name) {
  if (name == "seealso") return "See also";
  std::string out(name);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

Result<BlockRead> directive_block(std::span<const std::string_view> lines, std::size_t at, std::string_view name,
                                  std::string_view rest) {
  Directive d = read_directive(lines, at, name, rest);
  const std::string arguments = join_texts(d.arguments, " ");
  // Reading the content also moves the context's counters for notes and anonymous targets, so each
  // path below must call this at most once.
  auto content = [&]() { return nested_blocks(d.content); };
  auto as_sim = [&](std::string_view symbol, InlineList lemma) -> Result<BlockRead> {
    Result<BlockList> blocks = content();
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return BlockRead{rst_sim_block(symbol, std::move(lemma), std::move(*blocks), std::nullopt), {}, d.next};
  };
  // Directives that carry nothing a reader reads.
  if (one_of(name, {"highlight", "currentmodule", "module", "index", "include", "literalinclude", "raw", "meta",
                    "contents", "sectnum", "default-role", "role", "tabularcolumns", "program", "default-domain",
                    "target-notes", "header", "footer", "title", "class", "sectionauthor", "moduleauthor",
                    "codeauthor", "py:currentmodule", "py:module"}) &&
      !(name == "class" && !d.content.empty()))
    return BlockRead{GemsuBlock{GemsuBlock::Diaphane{}}, {}, d.next};
  if (name == "note" || name == "warning") return as_sim(name == "note" ? "!" : "!!", {});
  if (content_first(name) &&
      one_of(name, {"tip", "hint", "important", "caution", "danger", "error", "attention", "seealso", "todo"}))
    return as_sim("!:", InlineList{text_inline(title_case(name))});
  if (one_of(name, {"admonition", "topic", "sidebar", "epigraph", "highlights", "pull-quote"}))
    return as_sim(one_of(name, {"epigraph", "highlights", "pull-quote"}) ? ">" : "!:", import_rst_inlines(arguments));
  if (one_of(name, {"versionadded", "versionchanged", "deprecated", "versionremoved"})) {
    const std::string_view lead = name == "versionadded"     ? "New in version "
                                  : name == "versionchanged" ? "Changed in version "
                                  : name == "deprecated"     ? "Deprecated since version "
                                                             : "Removed in version ";
    // The version is the first word; what follows on its lines is content.
    const std::string_view version = first_word(arguments);
    std::string text = std::string(lead) + std::string(version);
    // The offset fits because the arguments were trimmed and joined, so the version stands at the
    // very start. ".. versionadded:: 3.2 The flag." gives the lemma "New in version 3.2" and a
    // first paragraph "The flag.".
    const std::string_view after = trim_white_space(std::string_view(arguments).substr(version.size()));
    Result<BlockList> blocks = content();
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    if (!after.empty()) blocks->insert(blocks->begin(), rst_paragraph(after));
    return BlockRead{rst_sim_block("!:", import_rst_inlines(text), std::move(*blocks), std::nullopt), {}, d.next};
  }
  if (one_of(name, {"code-block", "sourcecode", "code", "code-cell", "doctest", "testcode", "testoutput", "math",
                    "productionlist", "parsed-literal"})) {
    // The lines are joined without being read as blocks or inlines, so markup in code stays as
    // written.
    std::string text = join_texts(d.content, "\n");
    // Lines that follow "productionlist::" without a blank line between were read as arguments, so
    // they serve as the text when there is no content.
    if (name == "productionlist" && text.empty()) text = arguments;
    // A formula may stand on the directive's own line, before any content.
    if (name == "math" && !arguments.empty()) text = text.empty() ? arguments : arguments + "\n" + text;
    GemsuBlock::Verbatim code{std::move(text), Episim{}};
    const std::string_view language = first_word(arguments);
    // The arguments of a formula, a production list or a parsed literal are no language name.
    // Without these tests the first word of a formula would be recorded as the language.
    if (name == "math") {
      code.episim.genoses.push_back("math");
    } else if (!language.empty() && name != "productionlist" && name != "parsed-literal") {
      code.episim.genoses.emplace_back(language);
    }
    // Text that is not empty ends in a newline here, as in the literal and doctest blocks of
    // import_rst_blocks.
    if (!code.text.empty()) code.text += '\n';
    return BlockRead{GemsuBlock{std::move(code)}, {}, d.next};
  }
  if (name == "image" || name == "figure") {
    BlockList blocks;
    // For both names the argument is the image's location and the content is its caption.
    if (!arguments.empty()) blocks.push_back(GemsuBlock{GemsuBlock::Enmedia{arguments}});
    Result<BlockList> caption = content();
    if (!caption) return std::unexpected(std::move(caption.error()));
    append_blocks(blocks, std::move(*caption));
    // A lone block is returned bare. An image with a caption, or several caption blocks, need the
    // Diaphane around them because a BlockRead carries one block.
    if (blocks.size() == 1) return BlockRead{std::move(blocks.front()), {}, d.next};
    return BlockRead{GemsuBlock{GemsuBlock::Diaphane{std::move(blocks), Episim{}}}, {}, d.next};
  }
  if (name == "rubric") return BlockRead{rst_paragraph(arguments), {}, d.next};
  if (name == "list-table" || name == "csv-table") {
    std::vector<std::vector<std::string>> rows;
    std::size_t header_rows = 0;
    if (name == "list-table") {
      rows = list_table_rows(d.content);
    } else {
      if (const auto header = option_of(d, "header")) {
        // The "header" option supplies the first row, and "header-rows" is added on top: with
        // both, and a count of 1, the rule comes after the second row.
        rows.push_back(csv_cells(*header));
        header_rows = 1;
      }
      for (const std::string_view line : d.content)
        if (!is_blank_line(line)) rows.push_back(csv_cells(line));
    }
    if (const auto count = option_of(d, "header-rows")) {
      std::size_t n = 0;
      // Characters other than digits are skipped, and no digit is added once n has reached 1000,
      // so n stays below 10000 however long the option is.
      for (const char c : *count) n = c >= '0' && c <= '9' && n < 1000 ? n * 10 + static_cast<std::size_t>(c - '0') : n;
      header_rows += n;
    }
    return BlockRead{table_block(std::move(rows), header_rows, import_rst_inlines(arguments)), {}, d.next};
  }
  // Any other directive (a table around a grid, a domain's object, tabs, a
  // toctree): its arguments as a paragraph, then its content.
  BlockList blocks;
  // The argument of a "table" directive is the table's caption, so it does not become a paragraph
  // but is set below as the lemma of the first table in the content that has none.
  if (name != "table")
    if (std::optional<GemsuBlock> head = unmapped_paragraph(import_rst_inlines(arguments))) blocks.push_back(std::move(*head));
  Result<BlockList> inner = content();
  if (!inner) return std::unexpected(std::move(inner.error()));
  if (name == "table" && !arguments.empty())
    for (GemsuBlock& block : *inner)
      if (auto* table = std::get_if<GemsuBlock::Stichoi>(&block.node); table && table->lemma.empty()) {
        table->lemma = import_rst_inlines(arguments);
        break;
      }
  append_blocks(blocks, std::move(*inner));
  return BlockRead{GemsuBlock{GemsuBlock::Diaphane{std::move(blocks), Episim{}}}, {}, d.next};
}

// "name::" at the start of a directive's text: the name and the rest.
std::optional<std::pair<std::string_view, std::string_view>> directive_name(std::string_view text) {
  // k is where the run of name characters ends, and a "::" beyond it cannot close a name. In "some
  // text:: x" the run stops at 4 while the "::" is at 9, so the line is a comment.
  std::size_t k = 0;
  while (k < text.size() && (is_ascii_alnum(static_cast<unsigned char>(text[k])) ||
                             one_of(text.substr(k, 1), {"-", "_", ":", "+", "."})))
    ++k;
  // The name ends at the "::" followed by white space or the end.
  for (std::size_t colon = text.find("::"); colon != std::string_view::npos && colon <= k;
       colon = text.find("::", colon + 1)) {
    if (colon == 0) return std::nullopt;
    if (colon + 2 == text.size() || text[colon + 2] == ' ')
      return std::pair{text.substr(0, colon), text.substr(std::min(colon + 3, text.size()))};
  }
  return std::nullopt;
}

// The onym of a footnote or citation label: "#name" its name, "#" the next
// automatic number, any other label itself.
std::string note_onym(std::string_view label, std::size_t& auto_count) {
  // Only "#" and "*" move the counter, and they share it. A label such as "#name" takes no number.
  if (label == "#" || label == "*") return std::to_string(++auto_count);
  if (label.starts_with('#')) return std::string(label.substr(1));
  return std::string(label);
}

// ".. …": a directive, a hyperlink target, a footnote or citation, a
// substitution definition or a comment.
Result<BlockRead> rst_explicit(std::span<const std::string_view> lines, std::size_t at, RstContext& context) {
  const std::string_view line = trim_white_space_end(lines[at]);
  const std::string_view text = line.size() > 3 ? line.substr(3) : std::string_view{};
  // An empty comment ("..") ends what stood before it and takes no indented text after it.
  const BlockRead nothing{GemsuBlock{GemsuBlock::Diaphane{}}, {}, text.empty() ? at + 1 : take_body(lines, at + 1).next};
  if (text.starts_with('_')) return nothing;  // targets were gathered before the blocks
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    // An empty label "[]" is no note; such a line goes on to the directive test below.
    if (close != std::string_view::npos && close > 1) {
      const std::string_view label = text.substr(1, close - 1);
      // The number is taken before the body is read, so a note nested in the body gets a later
      // one. gather_definitions goes line by line and counts them in that same order.
      std::string onym = note_onym(label, context.auto_notes);
      Result<BlocksRead> body = rst_nested_body(text.substr(close + 1), take_body(lines, at + 1));
      if (!body) return std::unexpected(std::move(body.error()));
      return BlockRead{rst_sim_block("^", {}, std::move(body->blocks), std::move(onym)), {}, body->next};
    }
  }
  if (text.starts_with('|')) return nothing;  // substitutions were gathered too
  if (const auto directive = directive_name(text)) return directive_block(lines, at, directive->first, directive->second);
  return nothing;  // a comment
}

// Targets, footnote labels and substitutions of the whole text, at any depth.
void gather_definitions(std::span<const std::string_view> lines, RstContext& context) {
  // Kept apart from context.auto_notes, which has to be 0 still when the blocks are read and the
  // bodies are numbered again.
  std::size_t auto_notes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Trimming both ends makes the indent irrelevant, so one flat pass also finds the definitions
    // inside list items and directives.
    std::string_view line = trim_white_space(lines[i]);
    if (line.starts_with("__ ")) {
      context.anonymous.emplace_back(trim_white_space(line.substr(3)));
      continue;
    }
    if (!line.starts_with(".. ")) continue;
    line.remove_prefix(3);
    // Must be tested before the plain "_" case, which it would match as well; there it would be
    // stored under a name instead of in the anonymous list.
    if (line.starts_with("__:")) {
      context.anonymous.emplace_back(trim_white_space(line.substr(3)));
    } else if (line.starts_with('_')) {
      std::string_view name;
      std::string_view uri;
      // A name in backticks may hold a colon, so it ends at "`:". In "_`a: b`: uri" the name is
      // "a: b".
      if (line.starts_with("_`")) {
        const std::size_t close = line.find("`:", 2);
        if (close == std::string_view::npos) continue;
        name = line.substr(2, close - 2);
        uri = line.substr(close + 2);
      } else {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        name = line.substr(1, colon - 1);
        uri = line.substr(colon + 1);
      }
      // Continuation lines are added without a space between: "docs/" and then "guide" give
      // "docs/guide". An internal target such as ".. _name:" with nothing after it is stored with
      // an empty string, so the name is known but has no link.
      std::string target(trim_white_space(uri));
      // A URI may continue on indented lines.
      for (std::size_t k = i + 1; k < lines.size() && !is_blank_line(lines[k]) &&
                                  indent_of(lines[k]) > indent_of(lines[i]);
           ++k)
        target += trim_white_space(lines[k]);
      context.targets.emplace(normalize_name(name), std::move(target));
    } else if (line.starts_with('[')) {
      const std::size_t close = line.find(']');
      if (close != std::string_view::npos && close > 1)
        context.notes.insert(note_onym(line.substr(1, close - 1), auto_notes));
    } else if (line.starts_with('|')) {
      const std::size_t close = line.find('|', 1);
      if (close == std::string_view::npos) continue;
      const std::string_view rest = trim_white_space(line.substr(close + 1));
      // Both markers are nine characters long, hence the substr(9). Other kinds of substitution
      // are not stored, so their "|name|" stays in the text as written.
      if (rest.starts_with("replace::") || rest.starts_with("unicode::"))
        context.substitutions.emplace(std::string(line.substr(1, close - 1)), std::string(trim_white_space(rest.substr(9))));
    }
  }
  // A target that names another ("`a`_") points where that one does.
  for (auto& [name, target] : context.targets) {
    // With a as "x.html" and b as "a_", b becomes "x.html". The limit of 8 hops and the test for a
    // target naming itself end a circle of names. What still ends in "_" afterwards is dropped by
    // resolved_reference.
    for (std::size_t hops = 0; hops < 8 && target.ends_with('_') && !target.ends_with("__"); ++hops) {
      std::string_view named = std::string_view(target).substr(0, target.size() - 1);
      if (named.starts_with('`') && named.ends_with('`') && named.size() >= 2) named = named.substr(1, named.size() - 2);
      // `named` is a view into `target`, so the lookup has to be done before the assignment below
      // overwrites that string.
      const auto it = context.targets.find(normalize_name(named));
      if (it == context.targets.end() || &it->second == &target) break;
      target = it->second;
    }
  }
}

// The adornment character of a line of one repeated punctuation character.
std::optional<char> adornment(std::string_view line) {
  line = trim_white_space_end(line);
  // One character is not enough, so a lone "-" or "*" stays an empty bullet item.
  if (line.size() < 2) return std::nullopt;
  const char c = line[0];
  static constexpr std::string_view marks = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  if (marks.find(c) == std::string_view::npos) return std::nullopt;
  if (line.find_first_not_of(c) != std::string_view::npos) return std::nullopt;
  return c;
}

std::size_t section_level(RstContext& context, char mark, bool overline) {
  // Levels follow first appearance: if "=" comes first and "-" second, they are 1 and 2 for the
  // whole import. "=" with an overline is a style apart from "=" without one. Since an unknown
  // style is added, call this for a real title only.
  for (std::size_t k = 0; k < context.styles.size(); ++k)
    if (context.styles[k] == std::pair{mark, overline}) return k + 1;
  context.styles.emplace_back(mark, overline);
  return context.styles.size();
}

GemsuBlock rst_heading(std::size_t level, std::string_view title) {
  // Levels beyond 6 are written with six "#". rst_heading_level reads this shape back, so the two
  // have to change together.
  return paragraph_with_inline_sim(std::string(std::min<std::size_t>(level, 6), '#'), import_rst_inlines(title),
                                   std::nullopt);
}

bool is_bullet(std::string_view line) {
  if (line.size() == 1) return line[0] == '-' || line[0] == '*' || line[0] == '+';
  return line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ';
}

// "3. ", "3) ", "(3) " and "#. ": the number (0 for "#") and the marker's width.
std::optional<std::pair<std::uint64_t, std::size_t>> enumerator(std::string_view line) {
  std::size_t k = 0;
  const bool parenthesized = line.starts_with('(');
  if (parenthesized) k = 1;
  std::uint64_t number = 0;
  const std::size_t digits_at = k;
  if (k < line.size() && line[k] == '#') {
    ++k;
  } else {
    // At most 18 digits are read, which keeps the number within 64 bits. A 19th digit then fails
    // the test for "." or ")" below, and the line is no list item.
    while (k < line.size() && line[k] >= '0' && line[k] <= '9' && k - digits_at < 18)
      number = number * 10 + static_cast<std::uint64_t>(line[k++] - '0');
    if (k == digits_at) return std::nullopt;
  }
  if (k >= line.size()) return std::nullopt;
  if (parenthesized ? line[k] != ')' : line[k] != '.' && line[k] != ')') return std::nullopt;
  ++k;
  if (k < line.size() && line[k] != ' ') return std::nullopt;
  // A marker with nothing after it needs three characters: "10." and "(3)" are empty items, while
  // "3." alone is read as text.
  if (k >= line.size() && line.size() < 3) return std::nullopt;
  // The width takes in the space after the marker, so "3. a" gives 3. The min covers a marker that
  // ends the line.
  return std::pair{number, std::min(k + 1, line.size())};
}

bool ends_paragraph(std::string_view line) {
  // Bullets and numbers are not in this list, so a line such as "- x" straight after a text line
  // stays in the paragraph.
  return is_blank_line(line) || indent_of(line) > 0 || line.starts_with(".. ") || is_grid_border(line);
}

}  // namespace

GemsuBlock rst_sim_block(std::string_view symbol, InlineList lemma, BlockList children,
                         std::optional<std::string> onym) {
  GemsuBlock block = markup_block_sim(symbol, std::move(children), 1, std::move(onym));
  // std::get throws unless markup_block_sim has built a Simmere, so every symbol passed here must
  // give that kind of block.
  auto& sim = std::get<GemsuBlock::Simmere>(block.node);
  sim.lemma = std::move(lemma);
  sim.matches_brackets = symbol != ">";
  return block;
}

PrefixedLines take_indented_lines(std::span<const std::string_view> lines, std::size_t start) {
  return take_indented(lines, start, 1);
}

Result<BlocksRead> import_rst_item(std::span<const std::string_view> lines, std::size_t at, std::string_view rest,
                                   std::string_view indent) {
  // Only the length of `indent` is used, never its characters. Body lines must reach that column
  // and lose exactly that many, and any deeper indent is left for the nested reading.
  return rst_nested_body(rest, take_indented(lines, at + 1, indent.size(), indent.size()));
}

std::optional<char> rst_adornment(std::string_view line) { return adornment(line); }

Result<BlockList> import_rst_blocks(std::span<const std::string_view> lines) {
  // Items, quotes and directives come back here through nested_blocks. The guard has to live until
  // this function returns, so that it counts the nesting, and a refusal ends the import with an
  // error.
  auto guard = enter_import_depth(rst, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  ContextScope scope;
  RstContext& context = scope.get();
  BlockList blocks;
  std::size_t i = 0;
  // The first branch that matches takes the line, so their order is part of the grammar, with the
  // plain paragraph last. Each branch must move i forward; several take the larger of `next` and i
  // + 1 because an empty body can return the index it started from.
  while (i < lines.size()) {
    const std::string_view line = trim_white_space_end(lines[i]);
    if (is_blank_line(line)) {
      ++i;
      continue;
    }
    // The inline reader returns no errors, so memory it used for earlier blocks comes to light
    // here, before the next block is read.
    if (auto spent = check_memory_budget(); !spent) return std::unexpected(std::move(spent.error()));
    if (indent_of(line) > 0) {
      // take_body removes the common indent, here at least one column, so the nested call sees its
      // least indented line at column 0 and does not meet the same quote again.
      PrefixedLines quoted = take_body(lines, i);
      Result<BlockList> inner = nested_blocks(std::move(quoted.lines));
      if (!inner) return std::unexpected(std::move(inner.error()));
      blocks.push_back(rst_sim_block(">", {}, std::move(*inner), std::nullopt));
      i = std::max(quoted.next, i + 1);
      continue;
    }
    if (line == ".." || line.starts_with(".. ")) {
      Result<BlockRead> read = rst_explicit(lines, i, context);
      if (!read) return std::unexpected(std::move(read.error()));
      // An empty Diaphane is how rst_explicit reports comments, targets and directives without
      // output. It is dropped, but the position still moves past the lines that were read.
      if (const auto* empty = std::get_if<GemsuBlock::Diaphane>(&read->block.node); empty && empty->blocks.empty()) {
      } else {
        blocks.push_back(std::move(read->block));
      }
      i = std::max(read->next, i + 1);
      continue;
    }
    if (line.starts_with("__ ")) {  // an anonymous target
      // gather_definitions has already stored the target, so here it is only skipped, along with
      // any indented lines after it.
      i = std::max(take_body(lines, i + 1).next, i + 1);
      continue;
    }
    if (const auto field = rst_field(line)) {
      Result<BlocksRead> body = rst_nested_body(field->second, take_body(lines, i + 1));
      if (!body) return std::unexpected(std::move(body.error()));
      // rst_document_info looks for this ":" symbol and this lemma to find the author and date
      // fields.
      blocks.push_back(rst_sim_block(":", import_rst_inlines(field->first), std::move(body->blocks), std::nullopt));
      i = std::max(body->next, i + 1);
      continue;
    }
    if (is_grid_border(line)) {
      auto [table, next] = grid_table(lines, i);
      blocks.push_back(std::move(table));
      // grid_table begins its scan on the line after the border, so `next` is already past i.
      i = next;
      continue;
    }
    if (is_simple_border(line)) {
      auto [table, next] = simple_table(lines, i);
      blocks.push_back(std::move(table));
      i = std::max(next, i + 1);
      continue;
    }
    const std::optional<char> mark = adornment(line);
    // An overlined title: the same adornment above and below one text line.
    if (mark && i + 2 < lines.size() && trim_white_space_end(lines[i + 2]) == line && !is_blank_line(lines[i + 1]) &&
        !adornment(lines[i + 1])) {
      // The title may be indented between its two rules, so it is trimmed. The rules must be equal
      // in length as well as in mark.
      blocks.push_back(rst_heading(section_level(context, *mark, true), trim_white_space(lines[i + 1])));
      i += 3;
      continue;
    }
    if (i + 1 < lines.size()) {
      const std::string_view under = trim_white_space_end(lines[i + 1]);
      // The underline needs more than three marks or the title's length in code points. "Hi" over
      // "--" is a title and so is "Hello" over "----", but "Hello" over "---" is text. The !mark
      // test keeps a line of adornment from becoming a title itself.
      if (const std::optional<char> level = adornment(under);
          level && !mark && (under.size() > 3 || under.size() >= code_point_count(line))) {
        blocks.push_back(rst_heading(section_level(context, *level, false), line));
        i += 2;
        continue;
      }
    }
    // Four marks are required, so a line of just "::" gets past this point and reaches the
    // paragraph code, which takes it as the start of a literal block. A transition gives no block.
    if (mark && line.size() >= 4) {  // a transition
      ++i;
      continue;
    }
    if (is_bullet(line)) {
      // The body lines up with the item's first text ("-  text": three columns).
      const std::size_t width = std::min(line.size(), std::max<std::size_t>(2, indent_of(line.substr(1)) + 1));
      // For a bare "-" the width is cut down to 1, so following lines indented by a single column
      // already belong to the item.
      Result<BlocksRead> item = import_rst_item(lines, i, line.substr(width), std::string(width, ' '));
      if (!item) return std::unexpected(item.error());
      blocks.push_back(rst_sim_block("-", {}, std::move(item->blocks), std::nullopt));
      i = std::max(item->next, i + 1);
      continue;
    }
    if (const auto marker = enumerator(line)) {
      // Extra spaces after the marker count towards the body's column: "3.   text" has a marker
      // width of 3 and two more spaces, so its body starts at 5.
      const std::size_t width = std::min(line.size(), marker->second + indent_of(line.substr(marker->second)));
      Result<BlocksRead> item = import_rst_item(lines, i, line.substr(width), std::string(width, ' '));
      if (!item) return std::unexpected(item.error());
      GemsuBlock block = rst_sim_block(".", {}, std::move(item->blocks), std::nullopt);
      // enumerator gives 0 for both "#." and "0.", and the first character tells them apart. The
      // number for "#." is worked out from `blocks` before this item is added, while it holds just
      // what came earlier.
      std::get<GemsuBlock::Simmere>(block.node).taxis =
          marker->first == 0 && line[0] != '0' ? ordered_item_taxis(blocks, 1) : Taxis::numbered(marker->first);
      blocks.push_back(std::move(block));
      i = std::max(item->next, i + 1);
      continue;
    }
    if (line.starts_with(">>> ")) {  // a doctest block
      std::vector<std::string_view> code;
      for (; i < lines.size() && !is_blank_line(lines[i]); ++i) code.push_back(lines[i]);
      blocks.push_back(GemsuBlock{GemsuBlock::Verbatim{join_texts(code, "\n") + "\n", Episim{}}});
      continue;
    }
    if (line.starts_with("| ") || line == "|") {  // a line block: one paragraph per line
      for (; i < lines.size() && (lines[i].starts_with("| ") || trim_white_space_end(lines[i]) == "|"); ++i)
        if (lines[i].size() > 2) blocks.push_back(rst_paragraph(trim_white_space(lines[i].substr(2))));
      continue;
    }
    // An indented line directly below makes this line a term. A line ending in "::" is left to the
    // paragraph code, where the indented text becomes a literal block instead.
    if (i + 1 < lines.size() && !is_blank_line(lines[i + 1]) && indent_of(lines[i + 1]) > 0 && !line.ends_with("::")) {
      PrefixedLines definition = take_body(lines, i + 1);
      Result<BlockList> body = nested_blocks(std::move(definition.lines));
      if (!body) return std::unexpected(std::move(body.error()));
      // "term : classifier": the classifier joins the term.
      blocks.push_back(rst_sim_block("::", import_rst_inlines(line), std::move(*body), std::nullopt));
      i = definition.next;
      continue;
    }
    std::string joined(line);
    for (++i; i < lines.size(); ++i) {
      const std::string_view next = trim_white_space_end(lines[i]);
      if (ends_paragraph(next)) break;
      // A rule of four or more marks ends the paragraph, so that the main loop can read it as a
      // transition or as the overline of a title.
      if (adornment(next) && next.size() >= 4) break;
      joined += ' ';
      joined += next;
    }
    // A paragraph ending in "::" introduces the literal block after it.
    bool literal = false;
    if (joined.ends_with("::")) {
      // "Text::" keeps one colon and becomes "Text:", "Text ::" loses both and becomes "Text", and
      // "::" alone leaves nothing, so no paragraph is written.
      literal = true;
      joined.resize(joined.size() - 1);
      if (joined.ends_with(" :") || joined == ":") joined.resize(joined.size() - 1);
      while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    }
    // rst_paragraph cannot report an error, so text that is too long for one inline run has to be
    // refused before it is called.
    if (auto fits = InlineRun::fits(joined); !fits) return std::unexpected(std::move(fits.error()));
    if (!joined.empty()) blocks.push_back(rst_paragraph(joined));
    if (literal) {
      // Looks ahead with a separate index. If no indented text follows, i stays where it was and
      // no literal block is written.
      std::size_t from = i;
      while (from < lines.size() && is_blank_line(lines[from])) ++from;
      if (from < lines.size() && indent_of(lines[from]) > 0) {
        PrefixedLines body = take_body(lines, from);
        std::string text = join_texts(body.lines, "\n");
        if (!text.empty()) text += '\n';
        blocks.push_back(GemsuBlock{GemsuBlock::Verbatim{std::move(text), Episim{}}});
        i = body.next;
      }
    }
  }
  return blocks;
}

namespace {

// The inline reading of one text; nested spans read their own text, up to
// a depth past which an opener is plain text.
InlineList rst_inlines(std::string_view text, std::size_t depth);

// The inlines of a reference to `name` shown as `shown`: a link when the
// name's target is a URI, the text alone otherwise.
InlineList resolved_reference(std::string_view shown, std::string_view name, bool anonymous, std::size_t depth) {
  RstContext* context = current_context;
  std::string url;
  if (context != nullptr) {
    // Each call takes the next anonymous target. Once they are used up the URL stays empty and the
    // reference shows its text alone.
    if (anonymous) {
      if (context->anonymous_used < context->anonymous.size()) url = context->anonymous[context->anonymous_used++];
    } else if (const auto it = context->targets.find(normalize_name(name)); it != context->targets.end()) {
      url = it->second;
    }
  }
  if (url.ends_with('_')) url.clear();  // a chain that ends nowhere
  // When the shown text is the URL itself, no separate text is passed on, so the same string is
  // not written twice.
  const bool visible = trim_white_space(shown) == url;
  return text_then_link(visible ? InlineList{} : rst_inlines(shown, depth + 1), url, visible);
}

// Roles whose text is code.
bool code_role(std::string_view role) {
  // Only the part after the last colon counts, so "py:func" is looked up as "func".
  if (const std::size_t colon = role.rfind(':'); colon != std::string_view::npos) role = role.substr(colon + 1);
  return one_of(role, {"func", "meth", "class", "attr", "mod", "data", "exc", "obj", "const", "command", "option",
                       "envvar", "file", "samp", "literal", "code", "program", "kbd", "makevar", "directive", "role",
                       "confval", "dfn", "mailheader", "mimetype", "regexp", "token", "keyword", "type", "member",
                       "var", "macro", "struct", "enum", "enumerator", "expr", "texpr", "event"});
}

// The text a role's content shows: "title <target>" its title, "~a.b" its
// last part, "!a" itself.
std::string role_text(std::string_view role, std::string_view content) {
  // For a code role, "Join <os.path.join>" shows "Join" and "~os.path.join" shows "join". Other
  // roles keep a leading "!" or "~" as text.
  content = trim_white_space(content);
  if (content.ends_with('>')) {
    const std::size_t open = content.rfind('<');
    if (open != std::string_view::npos && open > 0) {
      const std::string_view title = trim_white_space(content.substr(0, open));
      if (!title.empty()) return std::string(title);
      content = content.substr(open + 1, content.size() - open - 2);
    }
  }
  if (code_role(role)) {
    if (content.starts_with('!')) content.remove_prefix(1);
    if (content.starts_with('~')) {
      content.remove_prefix(1);
      if (const std::size_t dot = content.rfind('.'); dot != std::string_view::npos) content = content.substr(dot + 1);
    }
  }
  return std::string(content);
}

bool role_name_char(char32_t c) {
  // The range test must come before the cast. Cut to one byte, U+0141 would become 0x41 and pass
  // for the letter "A".
  return (c < 0x80 && is_ascii_alnum(static_cast<unsigned char>(c))) || c == U'-' || c == U'_' || c == U':' ||
         c == U'+' || c == U'.';
}

// «:role:» ending right before `at` (the backtick): where it begins.
std::optional<std::size_t> role_prefix(std::u32string_view chars, std::size_t at) {
  // Three characters is the shortest prefix: a colon, one letter and a colon.
  if (at < 3 || chars[at - 1] != U':') return std::nullopt;
  std::size_t k = at - 1;
  while (k > 0 && chars[k - 1] != U':' && role_name_char(chars[k - 1])) --k;
  // A domain role's name holds a colon ("py:func").
  if (k >= 2 && chars[k - 1] == U':' && role_name_char(chars[k - 2])) {
    // Steps over one domain part, but only if another colon opens it. In ":py:func:`x`" the
    // backtick is at 9, the first walk stops at 4, and this one reaches 1, so the result is 0.
    std::size_t j = k - 1;
    while (j > 0 && chars[j - 1] != U':' && role_name_char(chars[j - 1])) --j;
    if (j > 0 && chars[j - 1] == U':' && (j == 1 || !role_name_char(chars[j - 2]))) k = j;
  }
  if (k == 0 || chars[k - 1] != U':' || k == at - 1) return std::nullopt;
  // The opening colon must not be attached to a word, so "a:func:`x`" has no role in front of its
  // backtick.
  if (k >= 2 && role_name_char(chars[k - 2]) && chars[k - 2] != U':') return std::nullopt;
  return k - 1;
}

bool word_char(char32_t c) { return is_query_alnum(c); }

InlineList rst_inlines(std::string_view text, std::size_t depth) {
  // No refusal here: the run's charge is seen by the block's own check.
  InlineRun run(text);
  StarCloserMemo stars;
  const std::u32string_view chars = run.chars();
  // Past the depth limit, stars and single backticks are written as plain text. Literals in double
  // backticks are still read, since their content is not read again.
  const bool nest = depth < max_markdown_inline_nesting;
  RstContext* context = current_context;
  // After an opener of two that found no closer, its second half is tried alone.
  bool single_next = false;
  for (std::size_t at = 0; at < chars.size();) {
    const char32_t c = chars[at];
    // The flag lasts for one character: exchange clears it as it is read, so later pairs are tried
    // as pairs again.
    const bool single = std::exchange(single_next, false);
    const bool pair = !single && at + 1 < chars.size() && chars[at + 1] == c;
    if (c == U'*' && nest) {
      const std::size_t width = pair ? 2 : 1;
      if (const std::optional<std::size_t> close = find_star_closer(chars, stars, at, width)) {
        // Plain text collects in run.pending, and each branch that adds to run.out has to flush it
        // first, or that text would end up behind the span it precedes.
        run.emit_pending();
        InlineList inner = rst_inlines(run.scanner.utf8(at + width, *close), depth + 1);
        append_inlines(run.out, inline_sim_list(pair ? "**" : "*", std::move(inner), {}));
        at = *close + width;
        continue;
      }
      single_next = pair;
    } else if (c == U'[' && at + 1 < chars.size() && chars[at + 1] != U']') {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 1, U"]_")) {
        const std::string label = run.scanner.utf8(at + 1, *close);
        // In "see [a] and [b]_" the search from the first bracket runs on to the "]_" of the
        // second and gives "a] and [b". Refusing spaces and brackets makes the first "[" plain
        // text, and the scan then finds "[b]_" by itself.
        if (label.find(' ') == std::string::npos && label.find('[') == std::string::npos) {
          std::string onym = label;
          if (label == "#" || label == "*") {
            onym = context ? std::to_string(++context->auto_references) : label;
          } else if (label.starts_with('#')) {
            onym = label.substr(1);
          }
          // Only a label with a known body becomes a reference, under the onym that rst_explicit
          // gave the body. Any other keeps its brackets and loses the underscore.
          if (context != nullptr && context->notes.contains(onym)) {
            run.emit_pending();
            run.out.push_back(GemsuInline{GemsuInline::Deixis{"^", std::move(onym), {}}});
          } else {
            run.pending.append(U"[" + to_code_points(label) + U"]");
          }
          at = *close + 2;
          continue;
        }
      }
    } else if (c == U'\\') {
      // The character after the backslash is written as text and skipped, so "\*" gives a star
      // that opens nothing. Before anything but punctuation or a space, the backslash itself is
      // written.
      if (at + 1 < chars.size() && is_ascii_punctuation(chars[at + 1])) {
        run.pending.push_back(chars[at + 1]);
        at += 2;
        continue;
      }
      if (at + 1 < chars.size() && chars[at + 1] == U' ') {  // an escaped space is nothing
        at += 2;
        continue;
      }
    } else if (c == U'`' && pair) {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 2, U"``")) {
        run.emit_pending();
        run.out.push_back(GemsuInline{GemsuInline::Verbatim{run.scanner.utf8(at + 2, *close), {}}});
        at = *close + 2;
        continue;
      }
      single_next = true;
    } else if (c == U'`' && nest && at + 1 < chars.size() && !is_white_space(chars[at + 1])) {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 1, U"`")) {
        const std::string inside = run.scanner.utf8(at + 1, *close);
        std::size_t next = *close + 1;
        // A role before («:func:`x`») or after («`x`:func:»).
        std::optional<std::string> role;
        if (const auto prefix = role_prefix(chars, at)) {
          role = run.scanner.utf8(*prefix + 1, at - 1);
          // The role's name went to the pending text: take it back.
          const std::size_t written = at - *prefix;
          // In ":func:`x`" the backtick is at 6 and the prefix at 0, so six characters are
          // removed. If fewer are pending, some have already been written out and nothing is taken
          // back.
          if (run.pending.size() >= written) run.pending.resize(run.pending.size() - written);
        } else if (next < chars.size() && chars[next] == U':') {
          std::size_t k = next + 1;
          while (k < chars.size() && role_name_char(chars[k]) && chars[k] != U':') ++k;
          // The name must not be empty and needs its closing colon, so in "`x`: text" the colon
          // remains ordinary text.
          if (k < chars.size() && chars[k] == U':' && k > next + 1) {
            role = run.scanner.utf8(next + 1, k);
            next = k + 1;
          }
        }
        // Serves all the outcomes below, and must come after the resize above, or the role's name
        // would already be part of the output.
        run.emit_pending();
        if (role) {
          std::string shown = role_text(*role, inside);
          if (code_role(*role)) {
            run.out.push_back(GemsuInline{GemsuInline::Verbatim{std::move(shown), {}}});
          } else {
            append_inlines(run.out, rst_inlines(shown, depth + 1));
          }
          at = next;
          continue;
        }
        if (next < chars.size() && chars[next] == U'_') {
          const bool anonymous = next + 1 < chars.size() && chars[next + 1] == U'_';
          next += anonymous ? 2 : 1;
          // «`shown <uri>`_» or «`shown <name_>`_»: an embedded target.
          std::string_view body = inside;
          if (body.ends_with('>')) {
            const std::size_t open = body.rfind('<');
            // "<" counts only at the start or after a space, so in "`a<b>`_" the whole text is the
            // name of the reference.
            if (open != std::string_view::npos && (open == 0 || body[open - 1] == ' ')) {
              const std::string_view shown = trim_white_space(body.substr(0, open));
              std::string_view target = body.substr(open + 1, body.size() - open - 2);
              if (target.ends_with('_')) {
                append_inlines(run.out, resolved_reference(shown.empty() ? target.substr(0, target.size() - 1) : shown,
                                                           target.substr(0, target.size() - 1), false, depth));
              } else {
                std::string url;
                // A long URI may have been wrapped over several lines, which the paragraph reader
                // joined with spaces, so these are removed.
                for (const char ch : target)
                  if (ch != ' ' && ch != '\n') url += ch;
                const bool visible = shown.empty() || shown == url;
                append_inlines(run.out, text_then_link(visible ? InlineList{} : rst_inlines(shown, depth + 1), url, visible));
                // A named embedded URI is a target of its own.
                if (context != nullptr && !shown.empty() && !anonymous)
                  context->targets.emplace(normalize_name(shown), url);
              }
              at = next;
              continue;
            }
          }
          append_inlines(run.out, resolved_reference(inside, inside, anonymous, depth));
          at = next;
          continue;
        }
        // Interpreted text of the default role: its text.
        append_inlines(run.out, rst_inlines(inside, depth + 1));
        at = next;
        continue;
      }
    } else if (c == U'|' && context != nullptr && at + 1 < chars.size() && !is_white_space(chars[at + 1])) {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 1, U"|")) {
        // Looked up exactly as written, including case, just as gather_definitions stored it. An
        // unknown name leaves the bar as plain text.
        const auto it = context->substitutions.find(run.scanner.utf8(at + 1, *close));
        if (it != context->substitutions.end()) {
          run.emit_pending();
          append_inlines(run.out, rst_inlines(it->second, depth + 1));
          at = *close + 1;
          // "|name|_" and "|name|__" are also forms of a substitution reference, so up to two
          // underscores are skipped and do not show in the text.
          if (at < chars.size() && chars[at] == U'_') ++at;
          if (at < chars.size() && chars[at] == U'_') ++at;
          continue;
        }
      }
    } else if (c == U'_' && context != nullptr && at > 0 && word_char(chars[at - 1])) {
      // «word_» and «word__»: a reference by a simple name.
      const bool anonymous = at + 1 < chars.size() && chars[at + 1] == U'_';
      const std::size_t after = at + (anonymous ? 2 : 1);
      // The underscore must end the word: the end, white space or punctuation has to follow. That
      // keeps the underscore in "snake_case" as text.
      if (after >= chars.size() || is_white_space(chars[after]) ||
          (is_ascii_punctuation(chars[after]) && chars[after] != U'_')) {
        // The word has already gone into the pending text, so its start is found by walking back.
        // With "see Guide" pending, begin is 4 and the name "Guide".
        std::size_t begin = run.pending.size();
        while (begin > 0 && (word_char(run.pending[begin - 1]) || run.pending[begin - 1] == U'-' ||
                             run.pending[begin - 1] == U'.'))
          --begin;
        const std::string name = to_utf8(std::u32string_view(run.pending).substr(begin));
        // The name is checked before anything changes. An unknown one leaves the pending text
        // alone and the underscore is written as it stands, and an anonymous reference needs a
        // target that is still unused.
        if (!name.empty() && (anonymous ? context->anonymous_used < context->anonymous.size()
                                        : context->targets.contains(normalize_name(name)))) {
          // `name` is a copy by now, so the word can be cut from the pending text and written
          // again as a link.
          run.pending.resize(begin);
          run.emit_pending();
          append_inlines(run.out, resolved_reference(name, name, anonymous, depth));
          at = after;
          continue;
        }
      }
    }
    run.pending.push_back(c);
    ++at;
  }
  run.emit_pending();
  return std::move(run.out);
}

}  // namespace

InlineList import_rst_inlines(std::string_view text) { return rst_inlines(text, 0); }

namespace {

// A heading as `rst_heading` writes it: its level, or 0.
std::size_t rst_heading_level(const GemsuBlock& block) {
  const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node);
  // Tests for the exact shape rst_heading gives: one inline in the paragraph, with a symbol made
  // of "#" alone. The document title, marked "=", therefore counts as level 0.
  if (paragraph == nullptr || paragraph->inlines.size() != 1) return 0;
  const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
  if (sim == nullptr || sim->symbol.empty() || sim->symbol.find_first_not_of('#') != std::string::npos) return 0;
  return sim->symbol.size();
}

// The inlines of a field's body: its paragraphs' inlines, one space apart.
InlineList field_body_inlines(const BlockList& body) {
  InlineList out;
  for (const GemsuBlock& block : body) {
    const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node);
    // Lists and other kinds of blocks in the field's body are passed over.
    if (paragraph == nullptr) continue;
    if (!out.empty()) out.push_back(text_inline(" "));
    out.insert(out.end(), paragraph->inlines.begin(), paragraph->inlines.end());
  }
  trim_inline_run(out);
  return out;
}

// The names an "Authors" field gives: cut at ";" when it has one, else at ",".
std::vector<std::string> rst_author_names(const InlineList& body) {
  std::string text;
  plain_inline_text(body, text);
  // With a semicolon present, commas belong to the names: "A, B; C, D" gives "A, B" and "C, D",
  // while "A, B" alone gives "A" and "B".
  const char cut = text.find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    // At the last name find returns npos and the min turns it into the text's end, after which
    // start is past the end and the loop stops. Empty pieces, as after a trailing separator, are
    // dropped.
    const std::size_t end = std::min(text.find(cut, start), text.size());
    std::string name = collapse_whitespace(trim_white_space(std::string_view(text).substr(start, end - start)));
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// What docutils makes of a document's start: a lone top-level section title
// is the document's title (the sections under it move up a level), and the
// Author, Authors and Date fields of the field list that opens the document
// or follows the title are its authors and date, out of the text.
void rst_document_info(BlockList& blocks) {
  if (!blocks.empty() && rst_heading_level(blocks.front()) == 1 &&
      std::count_if(blocks.begin(), blocks.end(), [](const GemsuBlock& b) { return rst_heading_level(b) == 1; }) == 1) {
    auto& title = std::get<GemsuInline::Simmere>(std::get<GemsuBlock::Paragraph>(blocks.front().node).inlines.front().node);
    // Set before the loop below, so that the title no longer counts as a heading there. The loop
    // then takes one "#" off each deeper heading, and "##" becomes "#".
    title.symbol = "=";
    for (GemsuBlock& block : blocks)
      if (const std::size_t level = rst_heading_level(block); level > 1)
        std::get<GemsuInline::Simmere>(std::get<GemsuBlock::Paragraph>(block.node).inlines.front().node).symbol.pop_back();
  }
  bool titled = false;
  if (!blocks.empty()) {
    const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&blocks.front().node);
    const auto* sim = paragraph != nullptr && paragraph->inlines.size() == 1
                          ? std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node)
                          : nullptr;
    titled = sim != nullptr && sim->symbol == "=";
  }
  const std::size_t at = titled ? 1 : 0;
  // One pass: the facts, then the other fields, then the rest, moved once.
  BlockList facts;
  BlockList kept;
  std::size_t k = at;
  for (; k < blocks.size(); ++k) {
    const auto* field = std::get_if<GemsuBlock::Simmere>(&blocks[k].node);
    // Only the unbroken run of fields at the start is looked at. The first other block ends it,
    // and fields further down stay in the text.
    if (field == nullptr || field->symbol != ":") break;
    std::string name;
    plain_inline_text(field->lemma, name);
    name = std::string(trim_white_space(name));
    const bool author = ascii_fold_equal(name, "author"), authors = ascii_fold_equal(name, "authors");
    const bool date = ascii_fold_equal(name, "date");
    if (!author && !authors && !date) {
      // This leaves an emptied block behind in `blocks`, so every way out of the function must
      // either move the kept fields back or build a new list.
      kept.push_back(std::move(blocks[k]));
      continue;
    }
    InlineList body = field_body_inlines(field->grammata);
    if (authors) {
      for (std::string& one : rst_author_names(body))
        facts.push_back(paragraph_with_inline_sim("=:", {text_inline(std::move(one))}, std::nullopt));
    } else if (!body.empty()) {
      // An Author or Date field without text gives no fact and is not kept either, so it
      // disappears from the document.
      facts.push_back(paragraph_with_inline_sim(author ? "=:" : "=-", std::move(body), std::nullopt));
    }
  }
  // The second test is needed for fields that were dropped as empty: they leave no fact, but
  // `kept` is then shorter than the run, and the list has to be rebuilt.
  if (facts.empty() && kept.size() == k - at) {
    // Nothing moved out: put the fields back where they stood.
    std::move(kept.begin(), kept.end(), blocks.begin() + static_cast<std::ptrdiff_t>(at));
    return;
  }
  BlockList out;
  out.reserve(blocks.size() - (k - at) + facts.size() + kept.size());
  // The new order is the title if there is one, the facts, the remaining fields, then everything
  // from k on.
  std::move(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(at), std::back_inserter(out));
  std::move(facts.begin(), facts.end(), std::back_inserter(out));
  std::move(kept.begin(), kept.end(), std::back_inserter(out));
  std::move(blocks.begin() + static_cast<std::ptrdiff_t>(k), blocks.end(), std::back_inserter(out));
  blocks = std::move(out);
}

}  // namespace

Result<GemsuDocument> import_rst(std::string_view text) {
  Result<ImportLines> index = charged_import_lines(text);
  if (!index) return std::unexpected(std::move(index.error()));
  // The lines belong to `index`, so it has to stay alive until the blocks have been read.
  const std::vector<std::string_view>& lines = index->lines;
  RstContext context;
  gather_definitions(lines, context);
  // With the pointer set, the ContextScope in import_rst_blocks uses this context and does not
  // clear it. The earlier pointer is put back instead of null, so an import begun inside another
  // returns to the outer context. No return may be added before that, or the pointer would be left
  // on a dead local.
  RstContext* const saved = std::exchange(current_context, &context);
  Result<BlockList> blocks = import_rst_blocks(lines);
  current_context = saved;
  if (!blocks) return std::unexpected(blocks.error());
  // Runs last because it needs the finished list of top-level blocks to tell whether the first
  // heading is the only one of level 1.
  rst_document_info(*blocks);
  return GemsuDocument{"gv-rst", std::move(*blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
