#include "nilvo-text-pdf/src/lines/lines.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include <algorithm>
#include <string>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <map>
#include <memory>
#include <optional>

namespace nilvo {
namespace {

using Matrix = std::array<double, 6>;
constexpr Matrix identity{1, 0, 0, 1, 0, 0};

// Integers as 64-bit floats, reals as their 32-bit value widened.
std::optional<double> number_of(const PdfObject& o) {
  if (auto i = o.integer()) return static_cast<double>(*i);
  if (auto r = o.real()) return static_cast<double>(*r);
  return std::nullopt;
}

void translate(Matrix& m, double tx, double ty) {
  m[4] += tx * m[0] + ty * m[2];
  m[5] += tx * m[1] + ty * m[3];
}

// N × M, M being the matrix changed.
Matrix times(const Matrix& n, const Matrix& m) {
  return {n[0] * m[0] + n[1] * m[2], n[0] * m[1] + n[1] * m[3], n[2] * m[0] + n[3] * m[2],
          n[2] * m[1] + n[3] * m[3], n[4] * m[0] + n[5] * m[2] + m[4], n[4] * m[1] + n[5] * m[3] + m[5]};
}

// Six operands, a non-number taking the identity's value; none for another count.
std::optional<Matrix> six(const std::vector<PdfObject>& operands) {
  if (operands.size() != 6) return std::nullopt;
  Matrix m = identity;
  for (std::size_t i = 0; i < 6; ++i)
    if (auto n = number_of(operands[i])) m[i] = *n;
  return m;
}

// White_Space trimmed at both ends.
std::string_view trim_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t at = start;
    if (!is_query_space(next_code_point(text, at))) break;
    start = at;
  }
  text.remove_prefix(start);
  while (!text.empty()) {
    std::size_t begin = text.size() - 1;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    std::size_t at = begin;
    if (!is_query_space(next_code_point(text, at)) || at != text.size()) break;
    text.remove_suffix(text.size() - begin);
  }
  return text;
}

bool right_to_left(char32_t c) {
  if (c >= 0x0660 && c <= 0x0669) return false;  // Arabic-Indic digits
  if (c >= 0x06F0 && c <= 0x06F9) return false;
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Hebrew points and Arabic marks, which stay after their letter.
bool right_to_left_mark(char32_t c) {
  return (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 ||
         c == 0x05C7 || (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 ||
         (c >= 0x06EA && c <= 0x06ED);
}

bool digit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9); }

// Neither direction: spaces and punctuation, which a right-to-left run takes in.
bool neutral(char32_t c) {
  return (c < 0x80 && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !digit(c)) ||
         (c >= 0x00A0 && c <= 0x00BF) || (c >= 0x2000 && c <= 0x206F) || c == 0x060C || c == 0x061B || c == 0x061F;
}

// A shown string holds its glyphs left to right as drawn: a right-to-left run
// (its letters with the spaces, punctuation and numbers between them) is
// turned back into reading order, a letter keeping its marks after it and a
// number its digits in order. Text with no such letter comes back as it was.
std::string logical_order(std::string text) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xD6; })) return text;
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) points.push_back(next_code_point(text, at));
  if (std::none_of(points.begin(), points.end(), right_to_left)) return text;
  std::u32string out;
  std::size_t i = 0;
  while (i < points.size()) {
    if (!right_to_left(points[i])) {
      out.push_back(points[i++]);
      continue;
    }
    // The run ends after its last right-to-left letter (or mark) before a
    // left-to-right letter.
    std::size_t end = i;
    for (std::size_t k = i; k < points.size(); ++k) {
      const char32_t c = points[k];
      if (right_to_left(c)) end = k + 1;
      else if (!neutral(c) && !digit(c)) break;
    }
    std::vector<std::u32string> units;
    for (std::size_t k = i; k < end;) {
      std::u32string unit(1, points[k++]);
      if (digit(unit[0])) {
        while (k < end && (digit(points[k]) || ((points[k] == '.' || points[k] == ',') && k + 1 < end && digit(points[k + 1]))))
          unit.push_back(points[k++]);
      } else if (right_to_left(unit[0]) && !right_to_left_mark(unit[0])) {
        // Drawn left to right, a letter's marks come before it.
        while (!units.empty() && units.back().size() == 1 && right_to_left_mark(units.back()[0])) {
          unit.push_back(units.back()[0]);
          units.pop_back();
        }
      }
      units.push_back(std::move(unit));
    }
    for (auto u = units.rbegin(); u != units.rend(); ++u) out += *u;
    i = end;
  }
  return to_utf8(out);
}

// What q saves and Q restores besides the matrix: the text state.
struct TextState {
  const PdfFontDecoder* font = nullptr;
  double size = 0;        // Tf
  double char_space = 0;  // Tc
  double word_space = 0;  // Tw
  double scale = 1;       // Tz / 100
  double leading = 0;     // TL
};

struct Saved {
  Matrix ctm;
  TextState text;
};

class Page {
 public:
  Page(PdfLineTable& table, std::uint32_t page, const PdfFontTable& fonts) : table_(table), page_(page), fonts_(fonts) {}

  void run(const PdfOperation& op) {
    const auto& args = op.operands;
    const std::string_view name = op.op;
    const auto number = [&](std::size_t i) { return i < args.size() ? number_of(args[i]).value_or(0) : 0.0; };
    // The most frequent operators first.
    if (name == "Tj" || name == "'" || name == "\"") {
      if (name == "\"" && args.size() == 3) {
        state_.word_space = number(0);
        state_.char_space = number(1);
      }
      if (name != "Tj") next_line();
      if (!args.empty() && args.back().is(PdfObjectKind::string)) show(*args.back().bytes());
    } else if (name == "TJ") {
      if (!args.empty() && args[0].is(PdfObjectKind::array)) show_array(args[0]);
    } else if (name == "Td" || name == "TD") {
      if (name == "TD") state_.leading = -number(1);
      translate(line_, number(0), number(1));
      text_ = line_;
    } else if (name == "Tm") {
      if (auto m = six(args)) text_ = line_ = *m;
    } else if (name == "BT") {
      text_ = line_ = identity;
    } else if (name == "Tf") {
      if (args.empty() || !args[0].is(PdfObjectKind::name)) return;
      auto hit = fonts_.find(*args[0].bytes());
      state_.font = hit == fonts_.end() ? nullptr : hit->second.get();
      if (args.size() > 1) state_.size = number(1);
    } else if (name == "T*") {
      next_line();
    } else if (name == "TL") {
      state_.leading = number(0);
    } else if (name == "Tc") {
      state_.char_space = number(0);
    } else if (name == "Tw") {
      state_.word_space = number(0);
    } else if (name == "Tz") {
      state_.scale = number(0) / 100;
    } else if (name == "cm") {
      if (auto m = six(args)) ctm_ = times(*m, ctm_);
    } else if (name == "q") {
      if (saved_.size() < pdf_saved_matrix_limit)
        saved_.push_back({ctm_, state_});
      else
        ++unsaved_;
    } else if (name == "Q") {
      if (unsaved_ > 0) {
        --unsaved_;
      } else if (saved_.empty()) {
        ctm_ = identity;
      } else {
        ctm_ = saved_.back().ctm;
        state_ = saved_.back().text;
        saved_.pop_back();
      }
    }
  }

 private:
  void next_line() {
    translate(line_, 0, -state_.leading);
    text_ = line_;
  }

  // The text origin in user space.
  std::pair<double, double> origin() const {
    const double e = text_[4];
    const double f = text_[5];
    return {ctm_[0] * e + ctm_[2] * f + ctm_[4], ctm_[1] * e + ctm_[3] * f + ctm_[5]};
  }

  // Text space moves along x into user space without turning: only then are
  // gaps along a line measured (otherwise every piece is its own word).
  bool upright() const {
    const Matrix m = times(text_, ctm_);
    return m[1] == 0 && m[2] == 0 && m[0] > 0;
  }

  // The advance of a shown string: its glyphs' widths, and the spacing of
  // each code (and of each one-byte space).
  void advance_over(std::string_view bytes) {
    const PdfFontDecoder& font = *state_.font;
    double glyphs = 0;
    std::size_t codes = 0;
    std::size_t spaces = 0;
    if (!font.composite && font.byte_widths.size() == 256 &&
        (font.kind != PdfFontDecoderKind::cmap || font.code_width == 1)) {
      for (char c : bytes) {
        glyphs += font.byte_widths[static_cast<unsigned char>(c)];
        spaces += c == ' ';
      }
      codes = bytes.size();
    } else {
      const bool wide = font.kind == PdfFontDecoderKind::cmap || font.kind == PdfFontDecoderKind::collection;
      const std::size_t width = wide ? std::max<std::size_t>(font.code_width, 1) : 1;
      for (std::size_t at = 0; at < bytes.size(); at += width, ++codes) {
        const std::string_view code = bytes.substr(at, width);
        glyphs += pdf_code_width(font, code);
        spaces += code.size() == 1 && code[0] == ' ';
      }
    }
    const double tx = (glyphs / 1000 * state_.size + static_cast<double>(codes) * state_.char_space +
                       static_cast<double>(spaces) * state_.word_space) *
                      state_.scale;
    translate(text_, tx, 0);
  }

  // The gap in text space that makes a word break.
  double break_gap() const { return state_.font->space_width / 1000 * state_.size * state_.scale * 0.5; }

  void place(std::string_view piece, double start_x, double start_y, bool measured, double gap_user) {
    if (!std::isfinite(start_x) || !std::isfinite(start_y)) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double end_x = measured ? origin().first : nan;
    add_pdf_line_piece(table_, page_, start_x, start_y, piece, std::isfinite(end_x) ? end_x : nan,
                       measured ? gap_user : nan);
  }

  // The break gap in user space (the text space's x unit through both matrices).
  double user_gap() const {
    const Matrix m = times(text_, ctm_);
    return break_gap() * std::hypot(m[0], m[1]);
  }

  void show(std::string_view bytes) {
    if (!state_.font) return;
    const auto [x, y] = origin();
    const bool measured = state_.font->widths_known && upright();
    const double gap = measured ? user_gap() : 0;
    auto text = decode_pdf_string(*state_.font, bytes);
    if (state_.font->widths_known) advance_over(bytes);
    if (text) place(logical_order(std::move(*text)), x, y, measured, gap);
  }

  void show_array(const PdfObject& array) {
    std::string text;
    const auto [x, y] = origin();
    const bool measured = state_.font && state_.font->widths_known && upright();
    const double gap = measured ? user_gap() : 0;
    for (const auto& item : array.items()) {
      if (item.is(PdfObjectKind::string)) {
        if (!state_.font) continue;
        const std::string bytes = *item.bytes();
        if (auto piece = decode_pdf_string(*state_.font, bytes)) text += *piece;
        if (state_.font->widths_known) advance_over(bytes);
      } else if (auto n = number_of(item)) {
        // A number moves the next glyph back by thousandths of the font size:
        // a gap as wide as a word break is a space, a kerning is none.
        const double shift = -*n / 1000 * state_.size * state_.scale;
        if (state_.font && state_.font->widths_known) translate(text_, shift, 0);
        const bool wide = state_.font && state_.font->widths_known ? shift >= break_gap() : *n <= -180;
        if (wide && !text.empty() && text.back() != ' ') text += ' ';
      }
    }
    text = logical_order(std::move(text));
    const std::string_view trimmed = trim_space(text);
    if (!trimmed.empty()) place(trimmed, x, y, measured, gap);
  }

  PdfLineTable& table_;
  std::uint32_t page_;
  const PdfFontTable& fonts_;
  Matrix ctm_ = identity;
  Matrix text_ = identity;
  Matrix line_ = identity;
  TextState state_;
  std::vector<Saved> saved_;
  std::uint64_t unsaved_ = 0;  // saves past the stack's bound, popped first
};

}  // namespace

void add_pdf_line_piece(PdfLineTable& table, std::uint32_t page, double x, double y, std::string_view piece,
                        double end_x, double break_gap) {
  const PdfLineKey key{page, std::bit_cast<std::uint64_t>(y)};
  auto [at, fresh] = table.index.try_emplace(key, table.lines.size());
  if (fresh) {
    table.lines.push_back({std::string(piece), y, x, page});
    table.ends.push_back({end_x, break_gap});
    // The one segment's text is the line's until a second segment starts.
    table.segments.push_back({{x, end_x, {}}});
    return;
  }
  std::string& text = table.lines[at->second].text;
  PdfPieceEnd& last = table.ends[at->second];
  const bool known = std::isfinite(last.end_x) && std::isfinite(last.break_gap) && std::isfinite(break_gap);
  const double gap = std::max(last.break_gap, break_gap);
  // A piece that starts where the last one ended, within a word break's gap
  // either way, continues its word; one a column gap further on starts a segment.
  const bool joined = known && std::abs(x - last.end_x) < gap;
  const bool far = known && x - last.end_x > gap * pdf_column_gap_factor;
  last = {end_x, break_gap};
  auto& segments = table.segments[at->second];
  if (far) {
    if (segments.size() == 1) segments.front().text = text;
    segments.push_back({x, end_x, std::string(piece)});
  } else {
    PdfLineSegment& segment = segments.back();
    // Out of order, or of unknown width: the segment's end is unknown.
    segment.x1 = known && x >= segment.x0 ? end_x : std::numeric_limits<double>::quiet_NaN();
    if (segments.size() > 1) {
      std::string& part = segment.text;
      if (!joined && !part.empty() && part.back() != ' ' && !piece.starts_with(' ')) part += ' ';
      part += !part.empty() && part.back() == ' ' && piece.starts_with(' ') ? piece.substr(1) : piece;
    }
  }
  // One space between pieces: none more where either side brings its own.
  if (!joined && !text.empty() && text.back() != ' ' && !piece.starts_with(' ')) text += ' ';
  if (!text.empty() && text.back() == ' ' && piece.starts_with(' ')) piece.remove_prefix(1);
  text += piece;
}

void order_pdf_columns(std::vector<PdfTextLine>& lines, std::vector<std::vector<PdfLineSegment>>& segments) {
  const auto finite = [](const PdfLineSegment& s) { return std::isfinite(s.x0) && std::isfinite(s.x1); };
  double left_end = -std::numeric_limits<double>::infinity();
  double right_start = std::numeric_limits<double>::infinity();
  double left_from = std::numeric_limits<double>::infinity();
  double right_to = -std::numeric_limits<double>::infinity();
  std::size_t split = 0;
  for (const auto& parts : segments) {
    if (parts.size() != 2 || !finite(parts[0]) || !finite(parts[1])) continue;
    ++split;
    left_end = std::max(left_end, parts[0].x1);
    right_start = std::min(right_start, parts[1].x0);
    left_from = std::min(left_from, parts[0].x0);
    right_to = std::max(right_to, parts[1].x1);
  }
  if (split < 5 || !(left_end < right_start)) return;
  // A gutter is narrower than the columns beside it, and text columns are
  // filled: a form's labels and values are neither. A column's width is the
  // left one's with its gutter.
  const double column = right_start - left_from;
  if (right_start - left_end > 0.5 * (left_end - left_from) || right_to - right_start > 1.5 * column) return;
  double left_fill = 0;
  double right_fill = 0;
  for (const auto& parts : segments) {
    if (parts.size() != 2 || !finite(parts[0]) || !finite(parts[1])) continue;
    left_fill += (parts[0].x1 - parts[0].x0) / column;
    right_fill += (parts[1].x1 - parts[1].x0) / column;
  }
  if (left_fill < 0.6 * static_cast<double>(split) || right_fill < 0.6 * static_cast<double>(split)) return;

  std::vector<PdfTextLine> out;
  std::vector<std::vector<PdfLineSegment>> out_segments;
  std::vector<std::size_t> left;
  std::vector<std::pair<std::size_t, std::size_t>> right;  // (line, segment)
  const auto flush = [&] {
    for (std::size_t i : left) {
      const PdfLineSegment& s = segments[i].front();
      // A line of one segment holds its text itself.
      out.push_back({segments[i].size() == 1 ? lines[i].text : s.text, lines[i].y, s.x0, lines[i].page_number});
      out_segments.push_back({s});
    }
    for (const auto& [i, k] : right) {
      const PdfLineSegment& s = segments[i][k];
      out.push_back({segments[i].size() == 1 ? lines[i].text : s.text, lines[i].y, s.x0, lines[i].page_number});
      out_segments.push_back({s});
    }
    left.clear();
    right.clear();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& parts = segments[i];
    const bool all_finite = std::all_of(parts.begin(), parts.end(), finite);
    if (all_finite && parts.size() == 1 && parts[0].x1 <= left_end) {
      left.push_back(i);
    } else if (all_finite && parts.size() == 1 && parts[0].x0 >= right_start) {
      right.emplace_back(i, 0);
    } else if (all_finite && parts.size() == 2 && parts[0].x1 <= left_end && parts[1].x0 >= right_start) {
      left.push_back(i);
      right.emplace_back(i, 1);
    } else {
      // A line across the gutter (a title, a wide figure's caption) ends the run.
      flush();
      out.push_back(lines[i]);
      out_segments.push_back(parts);
    }
  }
  flush();
  lines = std::move(out);
  segments = std::move(out_segments);
}

namespace {

using Operations = std::shared_ptr<const std::vector<PdfOperation>>;

// Decoded and parsed content, kept for the pages still to come that share it.
struct SharedContent {
  Operations operations;
  std::size_t pages_left = 0;
};

std::string past_page_bound(std::size_t page) {
  return "the content of page " + std::to_string(page) + " decodes to more than " +
         std::to_string(pdf_decoded_stream_limit) + " bytes";
}

}  // namespace

std::expected<std::vector<PdfTextLine>, std::string> extract_pdf_lines(const PdfDocument& document,
                                                                       const std::vector<PdfObjectId>& pages,
                                                                       const PdfLinesLimits& limits,
                                                                       const std::vector<std::uint32_t>& by_y) {
  PdfLineTable table;
  PdfFontCache fonts;
  std::vector<std::optional<std::vector<PdfObjectId>>> contents(pages.size());
  std::map<std::vector<PdfObjectId>, SharedContent> shared;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    contents[i] = document.page_content_ids(pages[i]);
    if (contents[i] && !contents[i]->empty()) ++shared[*contents[i]].pages_left;
  }
  std::uint64_t decoded = 0;
  std::uint64_t run = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!contents[i] || contents[i]->empty()) continue;
    const auto entry = shared.find(*contents[i]);
    SharedContent& content = entry->second;
    Operations operations = content.operations;
    if (--content.pages_left == 0) shared.erase(entry);
    if (!operations) {
      std::string bytes;
      bool readable = true;
      for (const PdfObjectId& id : *contents[i]) {
        if (&id != &contents[i]->front()) bytes += '\n';
        const std::uint64_t page_room = pdf_decoded_stream_limit - std::min<std::uint64_t>(bytes.size(), pdf_decoded_stream_limit);
        const std::uint64_t document_room = limits.content - std::min(decoded, limits.content);
        auto data = document.decode_stream(document.object(id), std::min(page_room, document_room));
        if (!data && data.error() == PdfDecodeFailure::past_limit) {
          if (document_room < page_room)
            return std::unexpected("the pages' content decodes to more than " + std::to_string(limits.content) +
                                   " bytes");
          return std::unexpected(past_page_bound(i + 1));
        }
        if (!data) {
          readable = false;
          break;
        }
        decoded += data->size();
        bytes += *data;
      }
      if (!readable) continue;
      auto parsed = parse_pdf_content(bytes);
      if (!parsed) continue;
      operations = std::make_shared<const std::vector<PdfOperation>>(std::move(*parsed));
      if (shared.contains(*contents[i])) shared[*contents[i]].operations = operations;
    }
    if (operations->size() > limits.operations - std::min(run, limits.operations))
      return std::unexpected("the pages' content runs more than " + std::to_string(limits.operations) +
                             " operations");
    run += operations->size();
    const PdfFontTable table_of_page = build_pdf_font_table(document, pages[i], &fonts);
    Page page(table, static_cast<std::uint32_t>(i + 1), table_of_page);
    for (const auto& op : *operations) page.run(op);
  }
  table.index.clear();
  std::vector<std::size_t> order(table.lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const PdfTextLine& a = table.lines[i];
    const PdfTextLine& b = table.lines[j];
    if (a.page_number != b.page_number) return a.page_number < b.page_number;
    if (a.y != b.y) return a.y > b.y;
    return a.x < b.x;
  });
  std::vector<PdfTextLine> out;
  out.reserve(order.size());
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from;
    const std::uint32_t page = table.lines[order[from]].page_number;
    std::vector<PdfTextLine> lines;
    std::vector<std::vector<PdfLineSegment>> segments;
    for (; to < order.size() && table.lines[order[to]].page_number == page; ++to) {
      lines.push_back(std::move(table.lines[order[to]]));
      segments.push_back(std::move(table.segments[order[to]]));
    }
    if (!std::binary_search(by_y.begin(), by_y.end(), page)) order_pdf_columns(lines, segments);
    for (auto& line : lines) out.push_back(std::move(line));
    from = to;
  }
  return out;
}

}  // namespace nilvo
