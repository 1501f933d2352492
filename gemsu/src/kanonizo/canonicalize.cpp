// The canonical form: tables, autonym onyms, sibling runs and vocabularies.

#include "gemsu/src/kanonizo/kanonizo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace nilvo::gemsu {

namespace {

// Wraps a message as the `other` kind of error. The result converts to whichever `Result<T>` the
// caller returns, so a refusal is a single `return other(...)`.
std::unexpected<GemsuError> other(std::string text) {
  return std::unexpected(GemsuError(GemsuErrorKind::other(std::move(text))));
}

// Gives null when the dialektos declares no such symbol, so callers test it before use. The
// pointer leads into `d.sims` and lives only as long as that map entry.
const Sim* sim_of(const Dialektos& d, std::string_view symbol) {
  const auto found = d.sims.find(symbol);
  return found == d.sims.end() ? nullptr : &found->second;
}

bool is_content_form(const Sim& sim) { return sim.form.is_para(); }

// The dialektoi englossis blocks name, loaded once per call.
class Dialects {
 public:
  // `owned_` is filled before `resolver_` binds to it, which holds because members are initialized
  // in declaration order. As `resolver_` then refers into this very object, an object built this
  // way must stay where it was made.
  explicit Dialects(std::string_view base) : owned_(base_directory_path(base)), resolver_(*owned_) {}
  // Here `owned_` stays empty and the resolver is only borrowed, so it must outlive this object.
  explicit Dialects(const SourceResolver& resolver) : resolver_(resolver) {}

  // The dialektos to read an englossis under: the one it names, or `current`.
  const Dialektos& under(std::string_view name, const Dialektos& current) {
    // Returns `current` itself and not an equal copy; `SiblingRuns` compares addresses to see
    // whether the dialektos changed.
    if (name == current.name) return current;
    auto found = loaded_.find(name);
    if (found == loaded_.end()) {
      // A failed load is stored as null, so the same name is not tried again and each later
      // request for it falls back to its own `current`. The walks hold the returned reference
      // while deeper blocks load more dialektoi; it stays good because each one sits behind its
      // own pointer and is not dropped before this object is.
      auto d = dialektos_by_name_with(resolver_, name);
      found = loaded_.emplace(std::string(name), d ? std::make_unique<Dialektos>(std::move(*d)) : nullptr).first;
    }
    return found->second ? *found->second : current;
  }

 private:
  std::optional<FsResolver> owned_;
  const SourceResolver& resolver_;
  std::map<std::string, std::unique_ptr<Dialektos>, std::less<>> loaded_;
};

// Englossis blocks nest at most as deep as the parser lets text nest.
class EnglossisDepth {
 public:
  // The count goes up even when the limit is passed, and the destructor takes it down again on
  // every way out, early error returns included. The guard must therefore be made before
  // `too_deep` is asked.
  explicit EnglossisDepth(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~EnglossisDepth() { --depth_; }
  // Exactly `max_nesting` levels still pass; the next one is refused.
  bool too_deep() const { return depth_ > max_nesting; }

 private:
  std::size_t& depth_;
};

std::unexpected<GemsuError> too_deep() {
  return other("nesting exceeds " + std::to_string(max_nesting) + " levels");
}

// ---------------------------------------------------------------- tables

struct TableSims {
  // The sims that play each part in one kind of table. Pointers and views lead into the dialektos,
  // which must outlive this struct. The two spans are optional, whereas `table_sims` fails when
  // one of the three pointers stays null.
  const Sim* row = nullptr;
  const Sim* header = nullptr;
  const Sim* cell = nullptr;
  std::optional<std::string_view> column_span;
  std::optional<std::string_view> row_span;
};

// Finds the parts by form and parent, not by fixed symbols. The searches run one after another
// because each needs the symbol found before it: table to rows, row to cell, cell to span marks.
// Where several sims fit, the first in the order of `d.sims` is taken.
Result<TableSims> table_sims(const Dialektos& d, const std::string& table) {
  TableSims found;
  for (const auto& [symbol, sim] : d.sims) {
    if (!is_content_form(sim) || sim.parent != table || !sim.form.shape.cells) continue;
    if (!sim.form.shape.header && found.row == nullptr) found.row = &sim;
    if (sim.form.shape.header && found.header == nullptr) found.header = &sim;
  }
  if (found.row == nullptr)
    return other("table sim `" + table + "` declares no row sim (a `cells`-form sim with parent `" + table + "`)");
  if (found.header == nullptr)
    return other("table sim `" + table + "` declares no header-row sim (a `header` `cells`-form sim with parent `" +
                 table + "`)");
  const std::string& row = found.row->symbol;
  for (const auto& [symbol, sim] : d.sims) {
    // The cell sim is looked up under the plain row only. Header rows must hold this same cell
    // sim, as `process_table` checks both kinds of row against it.
    if (is_content_form(sim) && sim.parent == row && !sim.form.shape.rows && !sim.form.shape.cells &&
        !sim.form.shape.stichos) {
      found.cell = &sim;
      break;
    }
  }
  if (found.cell == nullptr)
    return other("row sim `" + row + "` declares no cell sim (a grammata-form sim with parent `" + row + "`)");
  // A span mark is a mono sim whose parent is the cell sim, told apart by its parameter being
  // `columns` or `rows`. A table without such marks is fine; its cells then all span one column
  // and one row.
  for (const auto& [symbol, sim] : d.sims) {
    if (!sim.form.is_mono() || sim.parent != found.cell->symbol) continue;
    if (sim.form.parameter == "columns" && !found.column_span) found.column_span = sim.symbol;
    if (sim.form.parameter == "rows" && !found.row_span) found.row_span = sim.symbol;
  }
  return found;
}

// Makes a block the source did not write, such as a shorthand row or a filling cell. The symbol,
// the bracket matching and the form code are copied from the declaration so that the block agrees
// with its sim.
GemsuBlock new_sim_block(const Sim& sim) {
  GemsuBlock::Simmere block;
  block.symbol = sim.symbol;
  block.matches_brackets = sim.matches_brackets;
  block.form_code = sim.form_code;
  return GemsuBlock{std::move(block)};
}

// The inlines cut at `separator` in text inlines; other inlines whole.
std::vector<InlineList> cut_inlines(const InlineList& inlines, char separator) {
  // Starting with one piece means empty input gives one empty piece, not none. For `a|b`, then a
  // sim X, then `c|`, cut at the pipe, the pieces are [a], [b X c] and an empty one. A separator
  // inside X does not cut, as X is moved across whole.
  std::vector<InlineList> pieces(1);
  for (const GemsuInline& node : inlines) {
    const auto* text = std::get_if<GemsuInline::Text>(&node.node);
    if (text == nullptr) {
      pieces.back().push_back(node);
      continue;
    }
    std::string_view rest = text->text;
    bool first = true;
    while (true) {
      const std::size_t at = rest.find(separator);
      const std::string_view piece = rest.substr(0, at);
      // Only text after a separator opens a new piece. The first part of a text inline joins the
      // piece already open, which keeps it together with the inline before it.
      if (!first) pieces.emplace_back();
      if (!piece.empty()) pieces.back().push_back(GemsuInline{GemsuInline::Text{std::string(piece)}});
      first = false;
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
  }
  return pieces;
}

bool is_cell_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Brings a cell to one spelling: neighbouring texts joined, blank runs reduced to one space, the
// ends trimmed and empty texts dropped. The inlines ` a`, ` ` and ` b ` become the single text `a
// b`. Nested inlines go through the same steps first. A blank cell ends up as an empty list, which
// `expand_shorthand` relies on to spot the pieces outside the outer pipes.
void normalize_cell(InlineList& inlines) {
  for (GemsuInline& node : inlines) {
    if (auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) normalize_cell(sim->grammata);
    if (auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) normalize_cell(diaphane->inlines);
  }
  // Joining has to come before collapsing: a blank run split over two text inlines would otherwise
  // leave two spaces.
  InlineList merged;
  for (GemsuInline& node : inlines) {
    auto* text = std::get_if<GemsuInline::Text>(&node.node);
    if (text != nullptr && !merged.empty()) {
      if (auto* last = std::get_if<GemsuInline::Text>(&merged.back().node)) {
        last->text += text->text;
        last->charge.settle(last->text);
        continue;
      }
    }
    merged.push_back(std::move(node));
  }
  // Each text is collapsed by itself. Between a text and a neighbouring sim the one space stays,
  // since it separates words there; only the outer ends of the list are trimmed below.
  for (GemsuInline& node : merged) {
    auto* text = std::get_if<GemsuInline::Text>(&node.node);
    if (text == nullptr) continue;
    std::string collapsed;
    bool blank = false;
    for (char c : text->text) {
      if (is_cell_blank(c)) {
        if (!blank) collapsed += ' ';
        blank = true;
      } else {
        collapsed += c;
        blank = false;
      }
    }
    text->text = std::move(collapsed);
  }
  if (!merged.empty())
    if (auto* first = std::get_if<GemsuInline::Text>(&merged.front().node))
      first->text.erase(0, std::min(first->text.find_first_not_of(" \t\n\r"), first->text.size()));
  if (!merged.empty())
    if (auto* last = std::get_if<GemsuInline::Text>(&merged.back().node)) {
      // When the text holds nothing but blanks the search gives `npos`, and the text is cut to
      // nothing instead of to `npos + 1`.
      const std::size_t keep = last->text.find_last_not_of(" \t\n\r");
      last->text.resize(keep == std::string::npos ? 0 : keep + 1);
    }
  // Runs last because trimming can itself leave an empty text at either end.
  std::erase_if(merged, [](const GemsuInline& node) {
    const auto* text = std::get_if<GemsuInline::Text>(&node.node);
    return text != nullptr && text->text.empty();
  });
  inlines = std::move(merged);
}

// True for a line such as `|---|:-:|`, made only of pipes, dashes, colons, pluses and blanks. At
// least one dash is required, so `| |` stays a row of empty cells. A single inline that is not
// text makes the line an ordinary row.
bool is_separator(const InlineList& line) {
  bool dash = false;
  for (const GemsuInline& node : line) {
    const auto* text = std::get_if<GemsuInline::Text>(&node.node);
    if (text == nullptr) return false;
    for (char c : text->text) {
      if (c == '-') dash = true;
      if (std::string_view("|-:+ \t").find(c) == std::string_view::npos) return false;
    }
  }
  return dash;
}

// The outer pipe of a line, seen past white space at that end.
bool edge_pipe(const InlineList& line, bool at_start) {
  if (line.empty()) return false;
  const auto* text = std::get_if<GemsuInline::Text>(&(at_start ? line.front() : line.back()).node);
  if (text == nullptr) return false;
  const std::string_view t = at_start ? trim_white_space_start(text->text) : trim_white_space_end(text->text);
  return !t.empty() && (at_start ? t.front() : t.back()) == '|';
}

// Turns each line of a paragraph into a row and appends it to `rows`. With `a | b`, `---|---` and
// `c | d`, the first line becomes a header row, the dashes vanish and the last line is a plain
// row.
void expand_shorthand(const GemsuBlock::Paragraph& paragraph, const TableSims& sims, BlockList& rows) {
  std::vector<InlineList> lines = cut_inlines(paragraph.inlines, '\n');
  prune_blank_lines(lines);
  // Only rows from this paragraph may be turned into header rows; those that earlier children put
  // in `rows` lie before this index and are left alone.
  const std::size_t first_row = rows.size();
  bool separated = false;
  for (InlineList& line : lines) {
    // Only the first separator counts. A later line of dashes is kept as a row with dashes in its
    // cells, and a separator on the first line has no rows above it to change.
    if (!separated && is_separator(line)) {
      separated = true;
      for (std::size_t k = first_row; k < rows.size(); ++k) {
        auto& row = std::get<GemsuBlock::Simmere>(rows[k].node);
        row.symbol = sims.header->symbol;
        row.form_code = sims.header->form_code;
        row.matches_brackets = sims.header->matches_brackets;
      }
      continue;
    }
    std::vector<InlineList> cells = cut_inlines(line, '|');
    for (InlineList& cell : cells) normalize_cell(cell);
    // `| a | b |` is cut into an empty piece, `a`, `b` and an empty piece; the outer two come from
    // the edge pipes and are no cells. `edge_pipe` looks at the uncut line, so `a | |` loses just
    // its last piece and keeps an empty second cell. The size test leaves the line `|` with one
    // empty cell instead of none.
    if (edge_pipe(line, true) && !cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    if (edge_pipe(line, false) && cells.size() > 1 && cells.back().empty()) cells.pop_back();
    GemsuBlock row = new_sim_block(*sims.row);
    std::get<GemsuBlock::Simmere>(row.node).grammata = wrap_lines(*sims.cell, std::move(cells));
    rows.push_back(std::move(row));
  }
}

// How many columns (`h`) and rows (`v`) a cell takes up, itself included; 1 and 1 means no span.
struct Spans {
  std::uint64_t h = 1;
  std::uint64_t v = 1;
};

// Reads the span marks at the head of the cell's first paragraph. `row_number` counts from 1 and
// only serves the error text. A cell that is empty or opens with another kind of block has no
// spans.
Result<Spans> cell_spans(const GemsuBlock& cell, std::string_view table, std::size_t row_number,
                         std::optional<std::string_view> column_span, std::optional<std::string_view> row_span) {
  Spans spans;
  const auto& sim = std::get<GemsuBlock::Simmere>(cell.node);
  if (sim.grammata.empty()) return spans;
  const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&sim.grammata.front().node);
  if (paragraph == nullptr) return spans;
  for (const GemsuInline& node : paragraph->inlines) {
    const auto* mono = std::get_if<GemsuInline::Monosim>(&node.node);
    // The marks must come first: reading stops at the first inline that is not a mono sim. Mono
    // sims with other symbols are stepped over, and if a mark is repeated the last one counts.
    if (mono == nullptr) break;
    std::uint64_t* target = nullptr;
    if (column_span && mono->symbol == *column_span) target = &spans.h;
    if (row_span && mono->symbol == *row_span) target = &spans.v;
    if (target == nullptr) continue;
    // One leading plus is allowed, so `+3` reads as 3. An empty parameter or a lone plus is
    // invalid.
    std::string_view digits = mono->param;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    bool valid = !digits.empty();
    std::uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        valid = false;
        break;
      }
      const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, so that `value * 10 + d` cannot wrap round and pass a huge
      // number off as a small one.
      if (value > (UINT64_MAX - d) / 10) {
        valid = false;
        break;
      }
      value = value * 10 + d;
    }
    // A span of 0 or 1 is refused rather than ignored. The upper limit is checked separately to
    // give a message naming the table and row.
    if (!valid || value < 2)
      return other("cell span `@" + mono->symbol + "(" + mono->param + ")`: a span is an integer of at least 2");
    if (value > max_table_span)
      return other("table `" + std::string(table) + "`, row " + std::to_string(row_number) + ": span " +
                   std::to_string(value) + " exceeds " + std::to_string(max_table_span));
    *target = value;
  }
  return spans;
}

Result<void> process_table(GemsuBlock::Simmere& table, const Dialektos& d);

// Works on a table before going into its children, so the walk also sees the cells made from
// shorthand, and tables inside cells are handled in turn. It enters sims and diaphane blocks only,
// and stops at the first error.
Result<void> tables_in(BlockList& blocks, const Dialektos& d) {
  for (GemsuBlock& block : blocks) {
    if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      const Sim* declared = sim_of(d, sim->symbol);
      if (declared && is_content_form(*declared) && declared->form.shape.rows)
        if (auto done = process_table(*sim, d); !done) return done;
      if (auto done = tables_in(sim->grammata, d); !done) return done;
    } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      if (auto done = tables_in(diaphane->blocks, d); !done) return done;
    }
  }
  return {};
}

// Gathers the rows, checks that they hold only cells, settles the column count, then lays the
// cells out on that grid and fills the gaps. It ends with each column of each row taken either by
// a cell or by a vspan from above.
Result<void> process_table(GemsuBlock::Simmere& table, const Dialektos& d) {
  auto sims = table_sims(d, table.symbol);
  if (!sims) return std::unexpected(std::move(sims.error()));
  // The new rows are built beside the old children, which stay as they are
  // when the table is refused.
  BlockList rows;
  // Explicit rows and shorthand paragraphs may be mixed; their rows keep the order of the
  // children.
  for (const GemsuBlock& child : table.grammata) {
    const auto* sim = std::get_if<GemsuBlock::Simmere>(&child.node);
    if (sim && (sim->symbol == sims->row->symbol || sim->symbol == sims->header->symbol)) {
      rows.push_back(child);
    } else if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&child.node)) {
      expand_shorthand(*paragraph, *sims, rows);
    } else {
      return other("table `" + table.symbol + "` holds a block that is neither a row nor a shorthand paragraph: " +
                   describe_block(child, d));
    }
  }
  BlockList& all = rows;
  for (const GemsuBlock& row : all) {
    for (const GemsuBlock& cell : std::get<GemsuBlock::Simmere>(row.node).grammata) {
      const auto* sim = std::get_if<GemsuBlock::Simmere>(&cell.node);
      if (sim == nullptr || sim->symbol != sims->cell->symbol)
        return other("row of table `" + table.symbol + "` holds a block that is not a cell: " + describe_block(cell, d));
    }
  }
  // These widths add up column spans only. Columns covered from a row above are not in them, which
  // is why the layout is tried out further down.
  auto widths = row_widths(all, table.symbol, sims->cell->symbol, sims->column_span, sims->row_span);
  if (!widths) return std::unexpected(std::move(widths.error()));
  // The first header row sets the starting width, even if it is not the first row of the table.
  // Without a header the widest row does.
  std::uint64_t n = 0;
  bool from_header = false;
  for (std::size_t r = 0; r < all.size(); ++r) {
    if (std::get<GemsuBlock::Simmere>(all[r].node).symbol == sims->header->symbol) {
      n = (*widths)[r];
      from_header = true;
      break;
    }
  }
  if (!from_header)
    for (std::uint64_t w : *widths) n = std::max(n, w);
  // The width is tested alone first, so the product is only taken with a width already within the
  // limit.
  auto too_many = [&](std::uint64_t width) { return width > max_table_cells || width * all.size() > max_table_cells; };
  const auto too_many_cells = [&] {
    return other("table `" + table.symbol + "`: more than " + std::to_string(max_table_cells) + " cells");
  };
  // Asked before anything is sized by `n`, so a huge width is refused before memory is spent on
  // it.
  if (!all.empty() && too_many(n)) return too_many_cells();
  // A row with more cells than the header names widens the table, as a
  // browser lays it out: the width is the furthest any row reaches, the
  // columns a vspan above covers counted.
  {
    struct Tall {
      std::uint64_t column, h, v;
    };
    // For each column, how many rows from the current one on are still covered by a vspan above.
    // It grows to the furthest column reached so far.
    std::vector<std::uint64_t> covered;
    std::vector<Tall> tall;
    for (std::size_t r = 0; r < all.size(); ++r) {
      std::uint64_t j = 0;
      tall.clear();
      for (const GemsuBlock& cell : std::get<GemsuBlock::Simmere>(all[r].node).grammata) {
        auto spans = cell_spans(cell, table.symbol, r + 1, sims->column_span, sims->row_span);
        if (!spans) return std::unexpected(std::move(spans.error()));
        while (j < covered.size() && covered[j] > 0) ++j;
        // Checked before `covered` is resized, which keeps that vector within the cell limit too.
        if (too_many(j + spans->h)) return too_many_cells();
        if (spans->v >= 2) tall.push_back({j, spans->h, spans->v});
        j += spans->h;
        if (j > covered.size()) covered.resize(j, 0);
      }
      // The old counts go down before the new ones are entered; the other way round, a new vspan
      // would lose a row at once. A cell with `v` of 3 in row 1 enters 2, which covers row 2,
      // drops to 1 for row 3 and is 0 after it.
      for (std::uint64_t& c : covered)
        if (c > 0) --c;
      for (const Tall& t : tall)
        for (std::uint64_t c = t.column; c < t.column + t.h; ++c) covered[c] = t.v - 1;
    }
    // With two header cells and a later row of three, `n` becomes 3 and the header row gets a
    // filling cell in the second pass.
    n = std::max<std::uint64_t>(n, covered.size());
  }

  // The second pass keeps the same counts as the first, but with the width now fixed, and it is
  // the one that refuses overlaps and adds cells.
  std::vector<std::uint64_t> coverage(n, 0);
  for (std::size_t r = 0; r < all.size(); ++r) {
    auto& row = std::get<GemsuBlock::Simmere>(all[r].node);
    struct Taken {
      std::uint64_t column, h, v;
    };
    // Spans of this row are held back until its counts have gone down, for the same reason as in
    // the first pass.
    std::vector<Taken> taken;
    std::uint64_t j = 0;
    for (const GemsuBlock& cell : row.grammata) {
      auto spans = cell_spans(cell, table.symbol, r + 1, sims->column_span, sims->row_span);
      if (!spans) return std::unexpected(std::move(spans.error()));
      while (j < n && coverage[j] > 0) ++j;
      // The first test keeps `n - spans->h` from wrapping below zero.
      if (spans->h > n || j > n - spans->h)
        return other("table `" + table.symbol + "`, row " + std::to_string(r + 1) + ": cells exceed the " +
                     std::to_string(n) + " column(s) the header names");
      // Column `j` is free, but a wide cell may run into a covered one further on. If a vspan
      // still covers the second column, a cell with `h` of 2 in the first column is refused.
      for (std::uint64_t c = j; c < j + spans->h; ++c)
        if (coverage[c] > 0)
          return other("table `" + table.symbol + "`, row " + std::to_string(r + 1) +
                       ": a cell spans into a column a vspan above still covers");
      taken.push_back({j, spans->h, spans->v});
      j += spans->h;
    }
    // Filling cells multiplies a short text: the memory budget is asked as they are made.
    for (std::uint64_t c = j; c < n; ++c) {
      // A covered column needs no cell. The columns skipped before `j` were all covered, so the
      // free ones lie from `j` on and appending the new cells keeps them in column order.
      if (coverage[c] != 0) continue;
      if (auto spent = check_list_growth(row.grammata); !spent) return std::unexpected(std::move(spent.error()));
      row.grammata.push_back(new_sim_block(*sims->cell));
    }
    for (std::uint64_t& c : coverage)
      if (c > 0) --c;
    for (const Taken& t : taken)
      if (t.v >= 2)
        for (std::uint64_t c = t.column; c < t.column + t.h; ++c) coverage[c] = t.v - 1;
  }
  // What is left after the last row is reach beyond the table. In a table of two rows, `v` of 2 in
  // row 1 ends at 0, while `v` of 3 ends at 1 and is refused.
  for (std::uint64_t c : coverage)
    if (c > 0) return other("table `" + table.symbol + "`: a vspan reaches past the last row");
  // The only change to the table itself, made once nothing can fail any more.
  table.grammata = std::move(rows);
  return {};
}

// ---------------------------------------------------------------- autonyms

// The autonym sims of one base onym, in document order.
struct Homographs {
  // These pointers lead into the block tree, so no block may be added, removed or moved between
  // `walk` and `onyms`.
  std::vector<GemsuBlock::Simmere*> sims;
  std::unordered_set<const GemsuBlock::Simmere*> written;  // numbered by the source
};

// Homographs whose numbers do not run 1..n are renumbered rather than
// refused: a number that fits and is the first of its value stays, the
// others (unnumbered ones, repeats, numbers past n) take the smallest free
// numbers in document order. A lone homograph keeps what it has, so a
// number the source gives a single entry stays its own.
void renumber(Homographs& h) {
  // Example with n = 3 and the taxes 2, none, 2: the first 2 stays, the unnumbered one takes 1 and
  // the second 2 takes 3.
  const std::size_t n = h.sims.size();
  if (n < 2) return;
  // One slot more than there are sims, so a number can be used directly as the index; slot 0 is
  // never handed out.
  std::vector<bool> taken(n + 1, false);
  std::vector<GemsuBlock::Simmere*> pending;
  for (GemsuBlock::Simmere* sim : h.sims) {
    const bool numbered = sim->taxis.state() == Taxis::State::Numbered;
    const std::uint64_t k = numbered ? sim->taxis.number() : 0;
    if (numbered && k >= 1 && k <= n && !taken[k]) {
      taken[k] = true;
    } else {
      pending.push_back(sim);
    }
  }
  // There are as many pending sims as free numbers in 1..n, so the search always stops within the
  // vector.
  std::uint64_t next = 1;
  for (GemsuBlock::Simmere* sim : pending) {
    while (taken[next]) ++next;
    taken[next] = true;
    // Saves the number the source wrote before the next line replaces it. Numbers that `gather`
    // handed out are not in `written` and leave no trace here.
    if (h.written.contains(sim)) sim->source_taxis = sim->taxis.number();
    sim->taxis = Taxis::numbered(next);
  }
}

// Runs in two steps, `walk` and then `onyms`, because a number can only be settled once all
// homographs are known. Englossis blocks share the same table, so homographs are matched across
// dialektoi.
class AutonymPass {
 public:
  AutonymPass(Dialects& dialects) : dialects_(dialects) {}

  // Gathers the autonym sims by base onym; `onyms` gives them theirs.
  Result<void> walk(BlockList& blocks, const Dialektos& d) {
    for (GemsuBlock& block : blocks) {
      if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        const Sim* declared = sim_of(d, sim->symbol);
        // Gathered before its children are walked, which gives `sims_` its document order.
        if (declared && is_content_form(*declared) && declared->form.shape.autonym) gather(*sim);
        if (auto done = walk(sim->grammata, d); !done) return done;
      } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        if (auto done = walk(diaphane->blocks, d); !done) return done;
      } else if (auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
        EnglossisDepth depth(depth_);
        if (depth.too_deep()) return too_deep();
        if (auto done = walk(englossis->blocks, dialects_.under(englossis->dialektos, d)); !done) return done;
      }
    }
    return {};
  }

  // Homographs renumbered where they clash, then every onym given and checked
  // in document order.
  Result<void> onyms() {
    // The map has no fixed order, but the groups share no sims, so the order of renumbering does
    // not show in the result.
    for (auto& [base, h] : table_) renumber(h);
    // Onyms can still collide between groups: `a` numbered 2 gives `a-2`, as would a lemma whose
    // slug is `a-2` already.
    std::unordered_set<std::string> given;
    for (const auto& [sim, written] : sims_) {
      const auto onym = onym_from_lemma(sim->lemma, sim->taxis);
      if (!onym) return other("autonym sim `" + sim->symbol + "`: the lemma yields no valid onym");
      // A written onym that spelled the number a renumbering changed follows it.
      if (sim->episim.onym && written && *sim->episim.onym == *written) sim->episim.onym = *onym;
      // A missing onym is filled in, an equal one stands, and one that differs from the computed
      // onym is an error.
      if (!sim->episim.onym) {
        sim->episim.onym = *onym;
      } else if (*sim->episim.onym != *onym) {
        return other("autonym sim `" + sim->symbol + "`: explicit onym `" + *sim->episim.onym +
                     "` contradicts the computed `" + *onym + "`");
      }
      if (!given.insert(*onym).second)
        return other("autonym sim `" + sim->symbol + "`: duplicate onym `" + *onym +
                     "` (disambiguate homographs with a taxis)");
    }
    return {};
  }

 private:
  // The onym without a number is the key that makes sims homographs. A sim whose lemma yields none
  // joins no group but is still listed, so `onyms` reports it at its place in the document.
  void gather(GemsuBlock::Simmere& sim) {
    std::optional<std::string> base = onym_from_lemma(sim.lemma, Taxis::none());
    if (base) {
      Homographs& h = table_[*base];
      // Must come before the next line, which numbers an empty taxis and would make it look
      // written by the source.
      if (sim.taxis.state() == Taxis::State::Numbered) h.written.insert(&sim);
      // A provisional number, the position within the group. It may clash with a written one;
      // `renumber` sorts that out.
      if (sim.taxis.state() == Taxis::State::Empty) sim.taxis = Taxis::numbered(h.sims.size() + 1);
      h.sims.push_back(&sim);
    }
    // Without a taxis the onym is the base one.
    sims_.emplace_back(&sim, sim.taxis.is_none() ? std::move(base) : onym_from_lemma(sim.lemma, sim.taxis));
  }

  Dialects& dialects_;
  std::size_t depth_ = 0;
  std::unordered_map<std::string, Homographs> table_;
  // Every autonym sim in document order, with the onym its taxis gave before
  // any renumbering.
  std::vector<std::pair<GemsuBlock::Simmere*, std::optional<std::string>>> sims_;
};

// ---------------------------------------------------------------- sibling runs

std::unordered_set<std::string> autonym_symbols(const Dialektos& d) {
  std::unordered_set<std::string> symbols;
  for (const auto& [symbol, sim] : d.sims)
    if (is_content_form(sim) && sim.form.shape.autonym) symbols.insert(symbol);
  return symbols;
}

class SiblingRuns {
 public:
  explicit SiblingRuns(Dialects& dialects) : dialects_(dialects) {}

  // `run` and `i` belong to one list of siblings, so nested lists count afresh. Items with an
  // empty taxis, an empty one, 5 and an empty one become 1, 2, 5 and 6. A block that takes no part
  // ends the run, and the next item starts again at 1.
  Result<void> number(BlockList& blocks, const Dialektos& d, const std::unordered_set<std::string>& autonyms) {
    std::optional<std::string> run;
    std::uint64_t i = 0;
    // A number written in the source stands (a list may start at 3, or jump
    // as an HTML item's value does); an empty one follows the one before it.
    auto step = [&](const std::string& symbol, Taxis& taxis) {
      if (run && *run == symbol) {
        // At the largest value the count stays put instead of wrapping to 0.
        if (i < std::numeric_limits<std::uint64_t>::max()) ++i;
      } else {
        run = symbol;
        i = 1;
      }
      if (taxis.state() == Taxis::State::Numbered) i = taxis.number();
      taxis = Taxis::numbered(i);
    };
    for (GemsuBlock& block : blocks) {
      if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        // Autonyms keep the number `AutonymPass` gave them and interrupt the run around them.
        if (sim->taxis.is_none() || autonyms.contains(sim->symbol)) {
          run.reset();
        } else {
          step(sim->symbol, sim->taxis);
        }
        if (auto done = number(sim->grammata, d, autonyms); !done) return done;
      } else if (auto* stichoi = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
        // Stichoi use the same `step`, so they continue a run of sims with the same symbol.
        if (stichoi->symbol && !stichoi->taxis.is_none()) {
          step(*stichoi->symbol, stichoi->taxis);
        } else {
          run.reset();
        }
      } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        run.reset();
        if (auto done = number(diaphane->blocks, d, autonyms); !done) return done;
      } else if (auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
        run.reset();
        EnglossisDepth depth(depth_);
        if (depth.too_deep()) return too_deep();
        const Dialektos& under = dialects_.under(englossis->dialektos, d);
        // When the dialektos stays the same the set of autonym symbols is passed on; only a real
        // change is worth building a new one.
        if (&under == &d) {
          if (auto done = number(englossis->blocks, d, autonyms); !done) return done;
        } else if (auto done = number(englossis->blocks, under, autonym_symbols(under)); !done) {
          return done;
        }
      } else {
        run.reset();
      }
    }
    return {};
  }

 private:
  Dialects& dialects_;
  std::size_t depth_ = 0;
};

// ---------------------------------------------------------------- vocabularies

class Vocabularies {
 public:
  Vocabularies(Dialects& dialects) : dialects_(dialects) {}

  // Replaces genos names and lemmas with the form `intern_name` gives for the sim's vocabulary. It
  // returns no error: where a sim or vocabulary is not declared, the names stay as they are.
  void blocks(BlockList& list, const Dialektos& d) {
    for (GemsuBlock& block : list) {
      if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        const Sim* declared = sim_of(d, sim->symbol);
        genoses(sim->episim, declared, d);
        // The lemma is interned as a whole first; the walk over its inlines then deals with the
        // genoses of sims inside it.
        lemma(sim->lemma, declared, d);
        inlines(sim->lemma, d);
        inlines(sim->hypograph, d);
        blocks(sim->grammata, d);
      } else if (auto* stichoi = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
        const Sim* declared = stichoi->symbol ? sim_of(d, *stichoi->symbol) : nullptr;
        genoses(stichoi->episim, declared, d);
        lemma(stichoi->lemma, declared, d);
        inlines(stichoi->lemma, d);
        inlines(stichoi->hypograph, d);
        for (Strophe& strophe : stichoi->strophes)
          for (StichosLine& line : strophe) inlines(line, d);
      } else if (auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
        inlines(paragraph->inlines, d);
      } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        blocks(diaphane->blocks, d);
      } else if (auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
        if (depth_ >= max_nesting) continue;  // the earlier passes refused deeper ones
        ++depth_;
        blocks(englossis->blocks, dialects_.under(englossis->dialektos, d));
        --depth_;
      } else if (auto* axioma = std::get_if<GemsuBlock::Axioma>(&block.node)) {
        blocks(axioma->blocks, d);
      }
    }
  }

 private:
  // Null both when the sim names no vocabulary and when the dialektos does not declare the one
  // named.
  static const Vocabulary* vocabulary(const Dialektos& d, const std::optional<std::string>& name) {
    if (!name) return nullptr;
    const auto found = d.vocabularies.find(*name);
    return found == d.vocabularies.end() ? nullptr : &found->second;
  }

  static void genoses(Episim& episim, const Sim* sim, const Dialektos& d) {
    if (sim == nullptr) return;
    if (const Vocabulary* v = vocabulary(d, sim->genos_vocabulary))
      for (std::string& genos : episim.genoses) genos = intern_name(*v, genos);
  }

  // Only a lemma that is one single text is looked up. One with marked-up parts is left alone,
  // since replacing it by a name would lose the markup.
  static void lemma(InlineList& lemma, const Sim* sim, const Dialektos& d) {
    if (sim == nullptr || lemma.size() != 1) return;
    auto* text = std::get_if<GemsuInline::Text>(&lemma.front().node);
    const Vocabulary* v = vocabulary(d, sim->lemma_vocabulary);
    if (text == nullptr || v == nullptr) return;
    text->text = intern_name(*v, trim_white_space(text->text));
  }

  void inlines(InlineList& list, const Dialektos& d) {
    for (GemsuInline& node : list) {
      if (auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
        genoses(sim->episim, sim_of(d, sim->symbol), d);
        inlines(sim->grammata, d);
      } else if (auto* mono = std::get_if<GemsuInline::Monosim>(&node.node)) {
        genoses(mono->episim, sim_of(d, mono->symbol), d);
      } else if (auto* deixis = std::get_if<GemsuInline::Deixis>(&node.node)) {
        genoses(deixis->episim, sim_of(d, deixis->symbol), d);
      } else if (auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
        inlines(diaphane->inlines, d);
      } else if (auto* axioma = std::get_if<GemsuInline::Axioma>(&node.node)) {
        inlines(axioma->inlines, d);
      }
    }
  }

  Dialects& dialects_;
  std::size_t depth_ = 0;
};

// Collects text in reading order, also from inside sims and diaphane inlines. Other inlines add
// nothing, so a mono sim in a lemma does not affect the onym.
void plain_lemma_text(const InlineList& inlines, std::string& out) {
  for (const GemsuInline& node : inlines) {
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      out += text->text;
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      plain_lemma_text(sim->grammata, out);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      plain_lemma_text(diaphane->inlines, out);
    }
  }
}

}  // namespace

// Builds the slug of the lemma text and adds the number if there is one: slug `logos` with taxis 2
// gives `logos-2`. An empty taxis adds nothing, just like none. Gives nothing when the result is
// not a valid sim name.
std::optional<std::string> onym_from_lemma(const InlineList& lemma, const Taxis& taxis) {
  std::string plain;
  plain_lemma_text(lemma, plain);
  std::string out = *letter_digit_slug(plain);
  if (taxis.state() == Taxis::State::Numbered) {
    // No hyphen goes before the number when the slug is empty.
    if (!out.empty()) out += '-';
    out += std::to_string(taxis.number());
  }
  if (!is_valid_sim_name(out)) return std::nullopt;
  return out;
}

// Words for error messages. A declared sim goes by its name, an undeclared one by its quoted
// symbol.
std::string describe_block(const GemsuBlock& block, const Dialektos& dialektos) {
  if (std::holds_alternative<GemsuBlock::Paragraph>(block.node)) return "a paragraph";
  if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
    if (const Sim* declared = sim_of(dialektos, sim->symbol)) return declared->name;
    return quoted(sim->symbol);
  }
  if (std::holds_alternative<GemsuBlock::Stichoi>(block.node)) return "stichoi";
  return "a core form";
}

// An empty base directory stands for the current one.
std::string base_directory_path(std::string_view base_directory) {
  return base_directory.empty() ? std::string(".") : std::string(base_directory);
}

// One width per row, in row order: cells spanning 1, 3 and 1 columns give 5. Children other than
// cells are skipped, and columns covered by a vspan above are not counted. Each entry of `rows`
// must be a `Simmere` block, or `std::get` throws.
Result<std::vector<std::uint64_t>> row_widths(const BlockList& rows, std::string_view table_symbol,
                                              std::string_view cell_symbol,
                                              std::optional<std::string_view> column_span,
                                              std::optional<std::string_view> row_span) {
  std::vector<std::uint64_t> widths;
  widths.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::uint64_t width = 0;
    for (const GemsuBlock& cell : std::get<GemsuBlock::Simmere>(rows[r].node).grammata) {
      const auto* sim = std::get_if<GemsuBlock::Simmere>(&cell.node);
      if (sim == nullptr || sim->symbol != cell_symbol) continue;
      auto spans = cell_spans(cell, table_symbol, r + 1, column_span, row_span);
      if (!spans) return std::unexpected(std::move(spans.error()));
      // Stays at the maximum instead of wrapping, so an enormous row cannot pass for a narrow one.
      width = spans->h > UINT64_MAX - width ? UINT64_MAX : width + spans->h;
    }
    widths.push_back(width);
  }
  return widths;
}

// Runs the vocabulary step alone, without tables or numbering. Englossis blocks beyond the depth
// limit are left unchanged here rather than refused.
void normalize_vocabulary(BlockList& blocks, const Dialektos& dialektos, std::string_view base_directory) {
  Dialects dialects(base_directory);
  Vocabularies(dialects).blocks(blocks, dialektos);
}

namespace {

// The order matters. Tables come first because they replace blocks, which would break the pointers
// `AutonymPass` holds. Onyms are computed before the vocabularies change any lemma, so they follow
// the lemma as written. The steps work in place: after an error, the changes made up to then
// remain in `blocks`.
Result<void> canonicalize_under(BlockList& blocks, const Dialektos& dialektos, Dialects& dialects,
                                const std::unordered_set<std::string>& autonyms) {
  if (auto done = tables_in(blocks, dialektos); !done) return done;
  AutonymPass pass(dialects);
  if (auto done = pass.walk(blocks, dialektos); !done) return done;
  if (auto done = pass.onyms(); !done) return done;
  SiblingRuns runs(dialects);
  if (auto done = runs.number(blocks, dialektos, autonyms); !done) return done;
  Vocabularies(dialects).blocks(blocks, dialektos);
  return {};
}

}  // namespace

// Dialektoi named by englossis blocks are looked up on the file system from `base_directory`.
Result<void> canonicalize(GemsuDocument& document, const Dialektos& dialektos, std::string_view base_directory) {
  Dialects dialects(base_directory);
  return canonicalize_under(document.blocks, dialektos, dialects, autonym_symbols(dialektos));
}

// The same steps with the caller's resolver, which is used only during the call.
Result<void> canonicalize_with(GemsuDocument& document, const Dialektos& dialektos, const SourceResolver& resolver) {
  Dialects dialects(resolver);
  return canonicalize_under(document.blocks, dialektos, dialects, autonym_symbols(dialektos));
}

// What is kept between calls of `blocks`: the dialektoi loaded so far and the autonym symbols, so
// neither is worked out again for each batch.
struct BlockCanonicalizer::State {
  State(const Dialektos& d, const SourceResolver& resolver) : dialektos(d), dialects(resolver), autonyms(autonym_symbols(d)) {}
  const Dialektos& dialektos;
  Dialects dialects;
  std::unordered_set<std::string> autonyms;
};

// Both arguments are held by reference and must outlive the canonicalizer.
BlockCanonicalizer::BlockCanonicalizer(const Dialektos& dialektos, const SourceResolver& resolver)
    : state_(std::make_unique<State>(dialektos, resolver)) {}
// Defined here, where `State` is complete, because `std::unique_ptr` needs the full type to delete
// it.
BlockCanonicalizer::~BlockCanonicalizer() = default;

// Tells whether the block takes part in a sibling run, so that its number may depend on the block
// before it. The conditions mirror those in `SiblingRuns::number` and must change together with
// them.
bool BlockCanonicalizer::counts_on(const GemsuBlock& block) const {
  if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node))
    return !sim->taxis.is_none() && !state_->autonyms.contains(sim->symbol);
  if (const auto* stichoi = std::get_if<GemsuBlock::Stichoi>(&block.node))
    return stichoi->symbol && !stichoi->taxis.is_none();
  return false;
}

// Each call starts with new passes. Runs, homographs and duplicate onyms are therefore only seen
// within the list given, not across calls.
Result<void> BlockCanonicalizer::blocks(BlockList& blocks) {
  return canonicalize_under(blocks, state_->dialektos, state_->dialects, state_->autonyms);
}

}  // namespace nilvo::gemsu
