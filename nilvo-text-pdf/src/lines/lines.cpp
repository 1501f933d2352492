#include "nilvo-text-pdf/src/lines/lines.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include <algorithm>
#include <string>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ubidi.h>
#include <unicode/utf16.h>

namespace nilvo {
namespace {

// The combining mark of a spacing accent, or 0.
char32_t pdf_combining_accent(char32_t spacing) {
  switch (spacing) {
    case 0x00A8: return 0x0308;
    case 0x00B4: return 0x0301;
    case 0x0060: return 0x0300;
    case 0x005E:
    case 0x02C6: return 0x0302;
    case 0x007E:
    case 0x02DC: return 0x0303;
    case 0x00AF:
    case 0x02C9: return 0x0304;
    case 0x02D8: return 0x0306;
    case 0x02D9: return 0x0307;
    case 0x02DA: return 0x030A;
    case 0x02DD: return 0x030B;
    case 0x02C7: return 0x030C;
    case 0x00B8: return 0x0327;
    case 0x02DB: return 0x0328;
    default: return 0;
  }
}

// TeX sets an accent it has no glyph for as the spacing accent with its
// letter kerned back under it (a cedilla or ogonek: kerned back under the
// letter before it). Drawn so, the two read as the one letter they show:
// how many bytes leave the end of `text`, and what stands for the start of
// `next` (the composed letter where Unicode has one, else the letter and the
// combining mark).
struct PdfAccentJoin {
  std::size_t dropped;
  std::string next;
};

std::optional<PdfAccentJoin> join_drawn_accent(std::string_view text, std::string_view next) {
  if (text.empty() || next.empty()) return std::nullopt;
  std::size_t tail = text.size();
  while (tail > 0 && (static_cast<unsigned char>(text[tail - 1]) & 0xC0) == 0x80) --tail;
  if (tail == 0) return std::nullopt;
  --tail;
  std::size_t after_tail = tail;
  const char32_t before = next_code_point(text, after_tail);
  std::size_t after_first = 0;
  const char32_t first = next_code_point(next, after_first);
  char32_t letter = 0;
  char32_t mark = pdf_combining_accent(before);
  if (mark != 0 && u_isalpha(static_cast<UChar32>(first))) {
    letter = first;
  } else if (mark = pdf_combining_accent(first);
             (mark == 0x0327 || mark == 0x0328) && u_isalpha(static_cast<UChar32>(before))) {
    // An accent over a letter comes first even when kerned back into the
    // letter before; only what hangs below is set after its letter.
    letter = before;
  }
  if (letter == 0) return std::nullopt;
  PdfAccentJoin join{text.size() - tail, {}};
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  const UChar32 composed =
      U_SUCCESS(status) ? unorm2_composePair(nfc, static_cast<UChar32>(letter), static_cast<UChar32>(mark)) : -1;
  if (composed >= 0) {
    append_utf8(join.next, static_cast<char32_t>(composed));
  } else {
    append_utf8(join.next, letter);
    append_utf8(join.next, mark);
  }
  join.next.append(next.substr(after_first));
  return join;
}


using Matrix = std::array<double, 6>;
constexpr Matrix identity{1, 0, 0, 1, 0, 0};

// Integers as 64-bit floats, reals as their 32-bit value widened.
std::optional<double> number_of(const PdfOperand& o) { return PdfContent::number(o); }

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
std::optional<Matrix> six(std::span<const PdfOperand> operands) {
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

// The operators a page's text depends on; every other one is passed over.
enum class TextOp : std::uint8_t {
  other, show, next_show, spaced_show, show_array, move, move_leading, matrix, begin, font, next_line,
  leading, char_space, word_space, scale, concat, save, restore, form
};

// By length and letters: a page runs one lookup per operation.
TextOp text_op(std::string_view w) {
  if (w.size() == 1) {
    switch (w[0]) {
      case '\'': return TextOp::next_show;
      case '"': return TextOp::spaced_show;
      case 'q': return TextOp::save;
      case 'Q': return TextOp::restore;
      default: return TextOp::other;
    }
  }
  if (w.size() != 2) return TextOp::other;
  if (w[0] == 'T') {
    switch (w[1]) {
      case 'j': return TextOp::show;
      case 'J': return TextOp::show_array;
      case 'd': return TextOp::move;
      case 'D': return TextOp::move_leading;
      case 'm': return TextOp::matrix;
      case 'f': return TextOp::font;
      case '*': return TextOp::next_line;
      case 'L': return TextOp::leading;
      case 'c': return TextOp::char_space;
      case 'w': return TextOp::word_space;
      case 'z': return TextOp::scale;
      default: return TextOp::other;
    }
  }
  if (w[0] == 'B' && w[1] == 'T') return TextOp::begin;
  if (w[0] == 'D' && w[1] == 'o') return TextOp::form;
  if (w[0] == 'c' && w[1] == 'm') return TextOp::concat;
  return TextOp::other;
}

// A form's /Matrix: six numbers, else none (the identity).
std::optional<Matrix> pdf_form_matrix(const PdfDocument& document, const PdfObject& form) {
  const PdfObject array = document.resolve(form.get("Matrix"));
  if (!array.is(PdfObjectKind::array) || array.size() != 6) return std::nullopt;
  Matrix m = identity;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto n = document.resolve(array.item(i)).number();
    if (!n) return std::nullopt;
    m[i] = *n;
  }
  return m;
}

// What a page's form XObjects are read through: the document, its fonts and
// the forms decoded so far (each once), the budgets the pages share, and the
// first bound a form passed.
struct PdfForms {
  const PdfDocument& document;
  PdfFontCache& fonts;
  const PdfLinesLimits& limits;
  std::uint64_t& decoded;
  std::uint64_t& run;
  std::map<PdfObjectId, std::shared_ptr<const PdfContent>> parsed;
  // The forms' own font tables, each built once: by their font dictionary
  // (0), else their resource dictionary (1), else the form (2), whichever is
  // an object of its own.
  std::map<std::pair<PdfObjectId, int>, std::shared_ptr<const PdfFontTable>> tables;
  std::optional<std::string> failure;
};

std::string past_text_bound(std::uint64_t limit) {
  return "the pages' text comes to more than " + std::to_string(limit) + " bytes";
}

// Forms drawn inside forms, deeper than this, are passed over; so is a form
// inside itself.
constexpr std::size_t pdf_form_depth_limit = 8;

class Page {
 public:
  Page(PdfLineTable& table, std::uint32_t page, const PdfFontTable& fonts, PdfForms* forms = nullptr,
       PdfObject resources = {})
      : table_(table), page_(page), fonts_{&fonts}, forms_(forms) {
    if (resources.is(PdfObjectKind::dictionary)) resources_.push_back(std::move(resources));
  }

  void run(const PdfContent& content, const PdfOperation& op) {
    const auto args = op.operands;
    const auto number = [&](std::size_t i) { return i < args.size() ? number_of(args[i]).value_or(0) : 0.0; };
    switch (text_op(op.op)) {
      case TextOp::spaced_show:
        if (args.size() == 3) {
          state_.word_space = number(0);
          state_.char_space = number(1);
        }
        [[fallthrough]];
      case TextOp::next_show:
        next_line();
        [[fallthrough]];
      case TextOp::show:
        if (!args.empty() && args.back().kind == PdfObjectKind::string) show(content.bytes(args.back()));
        break;
      case TextOp::show_array:
        if (!args.empty() && args[0].kind == PdfObjectKind::array) show_array(content, args[0]);
        break;
      case TextOp::move_leading:
        state_.leading = -number(1);
        [[fallthrough]];
      case TextOp::move:
        translate(line_, number(0), number(1));
        text_ = line_;
        break;
      case TextOp::matrix:
        if (auto m = six(args)) text_ = line_ = *m;
        break;
      case TextOp::begin:
        text_ = line_ = identity;
        break;
      case TextOp::font: {
        if (args.empty() || args[0].kind != PdfObjectKind::name) return;
        // The innermost table that names it: a form's fonts over its drawer's.
        const std::string_view name = content.bytes(args[0]);
        state_.font = nullptr;
        for (auto t = fonts_.rbegin(); t != fonts_.rend() && !state_.font; ++t)
          if (auto hit = (*t)->find(name); hit != (*t)->end()) state_.font = hit->second.get();
        if (args.size() > 1) state_.size = number(1);
        break;
      }
      case TextOp::next_line:
        next_line();
        break;
      case TextOp::leading:
        state_.leading = number(0);
        break;
      case TextOp::char_space:
        state_.char_space = number(0);
        break;
      case TextOp::word_space:
        state_.word_space = number(0);
        break;
      case TextOp::scale:
        state_.scale = number(0) / 100;
        break;
      case TextOp::concat:
        if (auto m = six(args)) ctm_ = times(*m, ctm_);
        break;
      case TextOp::save:
        if (saved_.size() < pdf_saved_matrix_limit)
          saved_.push_back({ctm_, state_});
        else
          ++unsaved_;
        break;
      case TextOp::restore:
        if (unsaved_ > 0) {
          --unsaved_;
        } else if (saved_.empty()) {
          ctm_ = identity;
        } else {
          ctm_ = saved_.back().ctm;
          state_ = saved_.back().text;
          saved_.pop_back();
        }
        break;
      case TextOp::form:
        if (forms_ && !args.empty() && args[0].kind == PdfObjectKind::name) draw_form(content.bytes(args[0]));
        break;
      case TextOp::other:
        break;
    }
  }

 private:
  // A form XObject's text, drawn where the page draws it: its matrix onto the
  // current one, its own resources (else the page's), its state saved and
  // restored around it. An image, a form that does not decode or parse, one
  // already being drawn or one past the depth bound adds nothing; one past the
  // shared budgets fails the extraction.
  void draw_form(std::string_view name) {
    if (depth_ >= pdf_form_depth_limit || forms_->failure) return;
    const PdfDocument& document = forms_->document;
    // A name is looked up in the innermost resources that hold it (a form
    // without its own takes its drawer's, as readers do).
    PdfObject entry;
    for (auto r = resources_.rbegin(); r != resources_.rend() && entry.is(PdfObjectKind::unusable); ++r) {
      const PdfObject xobjects = document.resolve(r->get("XObject"));
      if (xobjects.is(PdfObjectKind::dictionary)) entry = xobjects.get(name);
    }
    const auto id = entry.reference();
    const PdfObject form = document.resolve(entry);
    if (!id || !form.is(PdfObjectKind::stream)) return;
    if (std::find(drawing_.begin(), drawing_.end(), *id) != drawing_.end()) return;
    const PdfObject subtype = form.get("Subtype");
    if (!subtype.is(PdfObjectKind::name) || subtype.bytes() != "Form") return;
    std::shared_ptr<const PdfContent> operations;
    if (auto hit = forms_->parsed.find(*id); hit != forms_->parsed.end()) {
      operations = hit->second;
    } else {
      const std::uint64_t room = forms_->limits.content - std::min(forms_->decoded, forms_->limits.content);
      auto data = document.decode_stream(form, std::min<std::uint64_t>(room, pdf_decoded_stream_limit));
      if (!data && data.error() == PdfDecodeFailure::past_limit && room < pdf_decoded_stream_limit) {
        forms_->failure = "the pages' content decodes to more than " + std::to_string(forms_->limits.content) + " bytes";
        return;
      }
      if (data) {
        forms_->decoded += data->size();
        if (auto parsed = parse_pdf_content(*data)) operations = std::make_shared<const PdfContent>(std::move(*parsed));
      }
      forms_->parsed.emplace(*id, operations);
    }
    if (!operations) return;
    if (operations->size() > forms_->limits.operations - std::min(forms_->run, forms_->limits.operations)) {
      forms_->failure = "the pages' content runs more than " + std::to_string(forms_->limits.operations) + " operations";
      return;
    }
    forms_->run += operations->size();
    const PdfObject resources_entry = form.get("Resources");
    const PdfObject own = document.resolve(resources_entry);
    const PdfFontTable* fonts = nullptr;
    if (own.is(PdfObjectKind::dictionary)) {
      const PdfObject font_entry = own.get("Font");
      if (document.resolve(font_entry).is(PdfObjectKind::dictionary)) {
        const auto font_id = font_entry.reference();
        const auto resources_id = resources_entry.reference();
        const std::pair<PdfObjectId, int> key = font_id ? std::pair(*font_id, 0)
                                                : resources_id ? std::pair(*resources_id, 1)
                                                               : std::pair(*id, 2);
        auto hit = forms_->tables.find(key);
        if (hit == forms_->tables.end()) {
          auto table = std::make_shared<const PdfFontTable>(pdf_resource_fonts(document, own, &forms_->fonts));
          forms_->fonts.charge(pdf_font_table_bytes(*table));
          hit = forms_->tables.emplace(key, std::move(table)).first;
        }
        if (forms_->fonts.past_limit()) {
          forms_->failure = pdf_font_limit_message(forms_->fonts.limit);
          return;
        }
        fonts = hit->second.get();
      }
    }
    const Matrix ctm = ctm_, text = text_, line = line_;
    const TextState state = state_;
    const std::size_t saved = saved_.size();
    const std::uint64_t unsaved = unsaved_;
    const std::size_t outer_fonts = fonts_.size();
    const std::size_t outer_resources = resources_.size();
    if (auto m = pdf_form_matrix(document, form)) ctm_ = times(*m, ctm_);
    // The form's fonts over its drawer's, looked up through both: no copy.
    if (fonts) fonts_.push_back(fonts);
    if (own.is(PdfObjectKind::dictionary)) resources_.push_back(own);
    ++depth_;
    drawing_.push_back(*id);
    // The text placed counts as it is made, at every depth: forms drawing
    // forms many times over can make far more text than their page.
    for (std::size_t k = 0; k < operations->size() && !forms_->failure; ++k) {
      run(*operations, (*operations)[k]);
      if (table_.placed_bytes > forms_->limits.text) forms_->failure = past_text_bound(forms_->limits.text);
    }
    drawing_.pop_back();
    --depth_;
    ctm_ = ctm;
    text_ = text;
    line_ = line;
    state_ = state;
    saved_.resize(std::min(saved_.size(), saved));
    unsaved_ = unsaved;
    fonts_.resize(outer_fonts);
    resources_.resize(outer_resources);
    chain_.reset();
    base_.reset();
  }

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

  // Text space moves along x into user space turned by less than a fifth of
  // a right angle: only such a line's extent is its place across the page.
  bool upright() const {
    const Matrix m = times(text_, ctm_);
    return m[0] > 0 && std::abs(m[1]) <= 0.35 * m[0] && std::abs(m[2]) <= 0.35 * std::abs(m[3]);
  }

  // The advance of a shown string: its glyphs' widths, and the spacing of
  // each code (and of each one-byte space).
  void advance_over(std::string_view bytes) {
    const PdfFontDecoder& font = *state_.font;
    double glyphs = 0;
    std::size_t codes = 0;
    std::size_t spaces = 0;
    const bool long_string = bytes.size() >= LongShown::least;
    if (long_string) long_shown_.hold(font, bytes);
    if (long_string && long_shown_.advance) {
      std::tie(glyphs, codes, spaces) = *long_shown_.advance;
    } else if (!font.composite && font.byte_widths.size() == 256 &&
        (font.kind != PdfFontDecoderKind::cmap || font.code_width == 1)) {
      for (char c : bytes) {
        glyphs += font.byte_widths[static_cast<unsigned char>(c)];
        spaces += c == ' ';
      }
      codes = bytes.size();
    } else {
      for (std::size_t at = 0; at < bytes.size(); ++codes) {
        const std::string_view code = bytes.substr(at, pdf_code_length(font, bytes.substr(at)));
        at += code.size();
        glyphs += pdf_code_width(font, code);
        spaces += code.size() == 1 && code[0] == ' ';
      }
    }
    if (long_string) long_shown_.advance.emplace(glyphs, codes, spaces);
    const double tx = (glyphs / 1000 * state_.size + static_cast<double>(codes) * state_.char_space +
                       static_cast<double>(spaces) * state_.word_space) *
                      state_.scale;
    translate(text_, tx, 0);
  }

  // The gap in text space that makes a word break: a share of the font
  // size, never the width the font gives code 32 (a glyph of any width may
  // sit there), past the spacing every glyph of the string shares (positive
  // character spacing, and a run's letter spacing made of TJ numbers).
  double break_gap(double run_spacing = 0) const {
    return pdf_word_break_share * state_.size * state_.scale + std::max(0.0, state_.char_space) * state_.scale +
           run_spacing;
  }

  // Character spacing as wide as a word break.
  bool wide_char_space() const {
    return state_.font->widths_known && state_.char_space >= pdf_word_break_share * state_.size;
  }

  // A pair of codes under character spacing as wide as a word break:
  // ghostscript's justified line, whose word gap next to a one-letter word
  // (". A") it sets as spacing.
  bool spaced_short(std::string_view bytes) const {
    if (!wide_char_space()) return false;
    const std::size_t codes = code_count(bytes);
    return codes == pdf_spaced_codes;
  }

  // A one-byte code 32 that negative word or character spacing moves by
  // less than two thirds of a word break is no space: ghostscript sets a
  // space inside a word so.
  bool narrow_space() const {
    const PdfFontDecoder& font = *state_.font;
    if (!font.widths_known || (state_.word_space >= 0 && state_.char_space >= 0) || font.composite ||
        (font.kind == PdfFontDecoderKind::cmap && font.code_width != 1))
      return false;
    const double advance = pdf_code_width(font, " ") / 1000 * state_.size + state_.char_space + state_.word_space;
    return advance < 2.0 / 3 * pdf_word_break_share * state_.size;
  }

  // A string of a few codes more than a pair under such spacing: ghostscript
  // sets a run of one-letter words so (". I a m"), a letter-spaced line a
  // word's piece. Which, the next piece tells (`PdfSpacedPiece`).
  bool told_by_next(std::string_view bytes) const {
    const std::size_t codes = code_count(bytes);
    return codes > pdf_spaced_codes && codes <= pdf_spaced_told_codes;
  }

  std::size_t code_count(std::string_view bytes) const {
    const PdfFontDecoder& font = *state_.font;
    if (!font.composite && (font.kind != PdfFontDecoderKind::cmap || font.code_width == 1)) return bytes.size();
    std::size_t codes = 0;
    for (std::size_t at = 0; at < bytes.size(); ++codes) at += pdf_code_length(font, bytes.substr(at));
    return codes;
  }

  // A letter-spaced run set glyph by glyph with TJ numbers between: the
  // median move between strings of one code each, where most strings are of
  // one code and at least four such moves are as wide as a word break (a
  // number is then a space only past it); else none.
  double run_spacing(const PdfContent& content, const PdfOperand& array) {
    if (!state_.font || !state_.font->widths_known) return 0;
    const double unit = -state_.size * state_.scale / 1000;
    moves_.clear();
    std::size_t strings = 0;
    std::size_t single = 0;
    bool last_single = false;
    double move = 0;
    bool moved = false;
    for (const PdfOperand& item : content.items(array)) {
      if (item.kind == PdfObjectKind::string) {
        const bool one = code_count(content.bytes(item)) == 1;
        ++strings;
        single += one;
        if (one && last_single && moved) moves_.push_back(move * unit);
        last_single = one;
        move = 0;
        moved = false;
      } else if (auto n = number_of(item)) {
        move += *n;
        moved = true;
      }
    }
    if (moves_.size() < 4 || 3 * single < 2 * strings) return 0;
    const auto middle = moves_.begin() + static_cast<std::ptrdiff_t>(moves_.size() / 2);
    std::nth_element(moves_.begin(), middle, moves_.end());
    return *middle >= pdf_word_break_share * state_.size * state_.scale ? *middle : 0;
  }

  // The font's height in user space (the text space's y unit through both matrices).
  double user_height() const {
    const Matrix m = times(text_, ctm_);
    return std::abs(state_.size) * std::hypot(m[2], m[3]);
  }

  // A piece of known widths is placed along its baseline: one that starts
  // where the last one ended (off its baseline by less than a fifth of the
  // font size) continues the last one's line, so glyphs shown one by one on a
  // turned, curved or uneven baseline stay one line; x counts along the line
  // from its start.
  // `trailing_user` is left off the piece's end: spacing after its last glyph
  // that was a word's gap, not the glyph's.
  // `parted`, where given, is the piece's text parted at every glyph, kept
  // until the next piece tells which it reads as (`PdfSpacedPiece`); its last
  // glyph's own end is `parted_trailing` before the piece's.
  void place(std::string_view piece, double start_x, double start_y, bool measured, double gap_user,
             double lead_user, double trailing_user = 0, const std::string* parted = nullptr,
             double parted_trailing = 0) {
    if (!std::isfinite(start_x) || !std::isfinite(start_y)) return;
    // Refused before it is held: the text never grows past its bound.
    if (forms_ && table_.placed_bytes + piece.size() > forms_->limits.text) {
      forms_->failure = past_text_bound(forms_->limits.text);
      return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto [end_x, end_y] = origin();
    if (!measured || !std::isfinite(end_x) || !std::isfinite(end_y)) {
      chain_.reset();
      base_.reset();
      add_pdf_line_piece(table_, page_, start_x, start_y, piece, nan, nan);
      return;
    }
    const Matrix m = times(text_, ctm_);
    const double unit = std::hypot(m[0], m[1]);
    const double dx = m[0] / unit;
    const double dy = m[1] / unit;
    double line_y = start_y;
    double x = start_x;
    // Within a tenth of a right angle of the last piece's direction: text set
    // along a curve turns glyph by glyph.
    // A piece of another size is no glyph of the same curve: the text after
    // a subscript stands on its own baseline.
    const double height = user_height();
    const auto same_height = [&](const Chain& c) { return std::abs(height - c.height) <= 0.02 * std::max(height, c.height); };
    if (chain_ && std::abs(dx - chain_->dx) < 0.15 && std::abs(dy - chain_->dy) < 0.15 &&
        std::abs(height - chain_->height) <= 0.02 * std::max(height, chain_->height)) {
      const double ax = start_x - chain_->end_x;
      const double ay = start_y - chain_->end_y;
      const double along = ax * dx + ay * dy;
      const double across = ay * dx - ax * dy;
      if (std::abs(across) < 0.2 * state_.size * unit && along > -gap_user &&
          along < gap_user * pdf_line_reach_factor) {
        line_y = chain_->line_y;
        x = chain_->along + along;
      }
    }
    // The text after raised or lowered glyphs back on the baseline they
    // left: moves made of 32-bit numbers come back a rounding off it.
    if (base_ && same_height(*base_)) {
      if (line_y == start_y && std::abs(start_y - base_->line_y) <= 0.001 * height) line_y = base_->line_y;
      base_.reset();
    } else if (chain_ && !base_ && height < chain_->height && !same_height(*chain_)) {
      base_ = chain_;
    }
    const double advance = (end_x - start_x) * dx + (end_y - start_y) * dy - trailing_user;
    const PdfSpacedPiece spaced{parted != nullptr ? std::string_view(*parted) : std::string_view(),
                                x + advance - parted_trailing};
    add_pdf_line_piece(table_, page_, x, line_y, piece, x + advance, gap_user, height, lead_user,
                       parted != nullptr ? &spaced : nullptr);
    // The chain ends where the piece's end counts from: spacing left off it
    // is the gap before the next piece.
    chain_ = Chain{line_y, dx, dy, end_x - trailing_user * dx, end_y - trailing_user * dy, x + advance, height};
    // A turned line's extent along its baseline is not its place across the
    // page: it stands in no column.
    if (!upright())
      for (PdfLineSegment& segment : table_.segments[table_.index.at({page_, std::bit_cast<std::uint64_t>(line_y)})])
        segment.x0 = segment.x1 = nan;
  }

  // The break gap in user space (the text space's x unit through both matrices).
  double user_gap(double run_spacing = 0) const { return break_gap(run_spacing) * user_unit(); }
  // A unit of text space along x in user space.
  double user_unit() const {
    const Matrix m = times(text_, ctm_);
    return std::hypot(m[0], m[1]);
  }
  // The same before a string's first glyph: its own character spacing left out.
  double user_lead_gap(double run_spacing = 0) const {
    return (pdf_word_break_share * state_.size * state_.scale + run_spacing) * user_unit();
  }

  // The text of a shown string, its codes parted where `part` (character
  // spacing as wide as a word break between a show's only two codes: a
  // space made of it).
  std::optional<std::string> decode(std::string_view bytes, bool part = false) const {
    const PdfFontDecoder& font = *state_.font;
    std::string kept;
    if (narrow_space() && bytes.find(' ') != std::string_view::npos) {
      kept.assign(bytes);
      std::erase(kept, ' ');
      bytes = kept;
    }
    if (!part || bytes.empty()) {
      if (bytes.size() < LongShown::least) return decode_pdf_string(font, bytes);
      long_shown_.hold(font, bytes);
      if (!long_shown_.text) long_shown_.text = decode_pdf_string(font, bytes);
      return *long_shown_.text;
    }
    std::optional<std::string> out;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t size = pdf_code_length(font, bytes.substr(at));
      auto code = decode_pdf_string(font, bytes.substr(at, size));
      at += size;
      if (!code) continue;
      if (!out) out.emplace();
      if (!out->empty() && out->back() != ' ' && !code->empty() && code->front() != ' ') *out += ' ';
      *out += *code;
    }
    return out;
  }

  void show(std::string_view bytes) {
    if (!state_.font) return;
    const auto [x, y] = origin();
    const bool measured = state_.font->widths_known;
    const double gap = measured ? user_gap() : 0;
    const double lead = measured ? user_lead_gap() : 0;
    // Wider spacing between more codes is letter spacing: the words keep their spaces.
    const bool part = spaced_short(bytes);
    auto text = decode(bytes, part);
    // A few codes more under such spacing: parted or not, as the next piece tells.
    std::optional<std::string> parted;
    if (measured && !part && wide_char_space() && told_by_next(bytes)) parted = decode(bytes, true);
    if (state_.font->widths_known) advance_over(bytes);
    if (!text) return;
    const double trailing = measured ? state_.char_space * state_.scale * user_unit() : 0;
    // Parted, its spacing was word gaps (ghostscript's justified line): the
    // piece ends at its last glyph, and the next word's gap is a word's.
    if (part && measured)
      place(*text, x, y, measured, lead, lead, trailing);
    else
      place(*text, x, y, measured, gap, lead, 0, parted ? &*parted : nullptr, trailing);
  }

  void show_array(const PdfContent& content, const PdfOperand& array) {
    std::string text;
    std::optional<std::string> last_parted;  // the text with its last string parted at every glyph
    bool kerned_back = false;  // the last number moved the next glyph back into the last
    auto [x, y] = origin();
    const bool measured = state_.font && state_.font->widths_known;
    const double spacing = run_spacing(content, array);
    const double gap = measured ? user_gap(spacing) : 0;
    const double lead = measured ? user_lead_gap(spacing) : 0;
    // Wide character spacing between the array's only two codes is a space,
    // whether they share a string or not.
    bool part = false;
    if (measured && wide_char_space()) {
      std::size_t codes = 0;
      for (const PdfOperand& item : content.items(array))
        if (item.kind == PdfObjectKind::string && (codes += code_count(content.bytes(item))) > pdf_spaced_codes) break;
      part = codes == pdf_spaced_codes;
    }
    for (const PdfOperand& item : content.items(array)) {
      if (item.kind == PdfObjectKind::string) {
        if (!state_.font) continue;
        const std::string_view bytes = content.bytes(item);
        // A string of two codes is parted on its own: ghostscript sets word
        // gaps so, each pair's spacing taken back by the number after it.
        last_parted.reset();
        if (auto piece = decode(bytes, part || (measured && spaced_short(bytes)))) {
          if (part && !text.empty() && text.back() != ' ' && !piece->empty() && piece->front() != ' ') text += ' ';
          bool joined_accent = false;
          if (kerned_back)
            if (auto join = join_drawn_accent(text, *piece)) {
              text.resize(text.size() - join->dropped);
              *piece = std::move(join->next);
              joined_accent = true;
            }
          // A few codes more so spaced, last in the array: parted or not, as the next piece tells.
          if (measured && !part && !joined_accent && wide_char_space() && told_by_next(bytes))
            if (auto parted = decode(bytes, true)) last_parted = text + *parted;
          text += *piece;
        }
        kerned_back = false;
        if (state_.font->widths_known) advance_over(bytes);
      } else if (auto n = number_of(item)) {
        // A number moves the next glyph back by thousandths of the font size:
        // a gap as wide as a word break is a space, a kerning is none.
        const double shift = -*n / 1000 * state_.size * state_.scale;
        if (state_.font && state_.font->widths_known) {
          translate(text_, shift, 0);
          // Before the first glyph a number moves where the piece starts
          // (groff opens a word after a note's call with one).
          if (text.empty()) std::tie(x, y) = origin();
        }
        // Character spacing is no part of the number's gap: it parts every glyph alike.
        const double base = pdf_word_break_share * state_.size * state_.scale;
        kerned_back = state_.font && state_.font->widths_known && shift < -0.1 * base;
        const bool wide = state_.font && state_.font->widths_known ? shift >= base + spacing : *n <= -180;
        if (wide && !text.empty() && text.back() != ' ') text += ' ';
        last_parted.reset();  // a number after it moves its end
      }
    }
    // Spaces at its ends are kept as the spaces they are (a run that ends in
    // one before a link's run); one of nothing but spaces places nothing.
    if (trim_space(text).empty()) return;
    const double trailing = measured ? state_.char_space * state_.scale * user_unit() : 0;
    place(text, x, y, measured, gap, lead, 0, last_parted ? &*last_parted : nullptr, trailing);
  }

  PdfLineTable& table_;
  std::uint32_t page_;
  std::vector<const PdfFontTable*> fonts_;  // the page's, then each drawn form's own
  PdfForms* forms_;
  std::vector<PdfObject> resources_;  // the page's, then each form's being drawn
  std::size_t depth_ = 0;
  std::vector<PdfObjectId> drawing_;  // the forms being drawn, outermost first
  Matrix ctm_ = identity;
  Matrix text_ = identity;
  Matrix line_ = identity;
  TextState state_;
  std::vector<Saved> saved_;
  std::uint64_t unsaved_ = 0;  // saves past the stack's bound, popped first
  // The last measured piece: its line's height, its direction, where it ended
  // in user space and how far along its line.
  struct Chain {
    double line_y;
    double dx;
    double dy;
    double end_x;
    double end_y;
    double along;
    double height;
  };
  std::optional<Chain> chain_;
  std::optional<Chain> base_;  // the piece before raised or lowered glyphs began
  std::vector<double> moves_;  // `run_spacing`'s, kept for its next array
  // The last long string shown, with its font: a form drawn over and over
  // shows the same string each time, and its glyphs need walking once. The
  // bytes are compared, not their place, so a string met again is this one.
  struct LongShown {
    static constexpr std::size_t least = 1024;
    const PdfFontDecoder* font = nullptr;
    std::string bytes;
    std::optional<std::optional<std::string>> text;  // decoded, once asked
    std::optional<std::tuple<double, std::size_t, std::size_t>> advance;  // glyphs' width, codes, spaces
    // This string in this font becomes the one held; another's results go.
    void hold(const PdfFontDecoder& f, std::string_view b) {
      if (font == &f && bytes == b) return;
      font = &f;
      bytes.assign(b);
      text.reset();
      advance.reset();
    }
  };
  mutable LongShown long_shown_;
};

}  // namespace

namespace {

// Lead bytes of the UTF-8 forms of U+0580–U+0FFF (Hebrew, Arabic, Syriac,
// Thaana, N'Ko, Samaritan, …), U+F000–U+FFFF (the presentation forms) and
// U+10000–U+3FFFF (the historic right-to-left scripts): a piece without them
// holds no right-to-left letter.
bool maybe_right_to_left(std::string_view piece) {
  // In blocks without an early exit, so the compiler can test many bytes at once.
  constexpr std::size_t block = 64;
  for (std::size_t at = 0; at < piece.size(); at += block) {
    const std::size_t end = std::min(piece.size(), at + block);
    bool found = false;
    for (std::size_t k = at; k < end; ++k) {
      const auto b = static_cast<unsigned char>(piece[k]);
      found |= static_cast<unsigned char>(b - 0xD6) <= 0xE0 - 0xD6 || b == 0xEF || b == 0xF0;
    }
    if (found) return true;
  }
  return false;
}

bool right_to_left_letter(char32_t c) {
  const auto direction = u_charDirection(static_cast<UChar32>(c));
  return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

void note_direction(PdfLineTable& table, std::size_t line, std::string_view piece) {
  std::uint8_t& flags = table.flags[line];
  if (!(flags & pdf_line_maybe_right_to_left) && maybe_right_to_left(piece)) {
    flags |= pdf_line_maybe_right_to_left;
    table.right_to_left_lines.push_back(line);
  }
}

}  // namespace

void add_pdf_line_piece(PdfLineTable& table, std::uint32_t page, double x, double y, std::string_view piece,
                        double end_x, double break_gap, double height, double lead_gap,
                        const PdfSpacedPiece* spaced) {
  table.placed_bytes += piece.size();
  const std::uint64_t drawn = table.drawn++;
  const PdfLineKey key{page, std::bit_cast<std::uint64_t>(y)};
  auto [at, fresh] = table.index.try_emplace(key, table.lines.size());
  const auto keep_spaced = [&](PdfPieceEnd& end) {
    if (spaced == nullptr || spaced->parted.empty()) return;
    end.shown = std::string(piece);
    end.parted = std::string(spaced->parted);
    end.own_end_x = spaced->own_end_x;
  };
  if (fresh) {
    table.lines.push_back({std::string(piece), y, x, page});
    table.ends.push_back({end_x, break_gap, x, piece.size()});
    keep_spaced(table.ends.back());
    table.heights.push_back(height);
    // The one segment's text is the line's until a second segment starts.
    table.segments.push_back({{x, end_x, {}, drawn}});
    table.flags.push_back(0);
    note_direction(table, at->second, piece);
    return;
  }
  std::string& text = table.lines[at->second].text;
  PdfPieceEnd& last = table.ends[at->second];
  // The same piece again where the last one stands (a form drawn twice at
  // one place) is drawn over it: read once.
  if (piece.size() == last.size && !piece.empty() && std::abs(x - last.start_x) <= 0.01 &&
      std::abs(end_x - last.end_x) <= 0.01 && std::string_view(text).ends_with(piece))
    return;
  // The tallest piece's height, unknown once one piece's is.
  double& tallest = table.heights[at->second];
  tallest = std::isfinite(tallest) && std::isfinite(height) ? std::max(tallest, height)
                                                             : std::numeric_limits<double>::quiet_NaN();
  // A line's pieces are kept from its second on (its first is then its text).
  if (!(table.flags[at->second] & pdf_line_pieces_kept)) {
    table.flags[at->second] |= pdf_line_pieces_kept;
    table.pieces.push_back({at->second, 0, text.size(), table.lines[at->second].x, last.end_x, last.break_gap,
                            table.segments[at->second].front().drawn});
  }
  const double lead = std::isfinite(lead_gap) ? lead_gap : break_gap;
  // This piece starts back at the last one's last glyph's own end: that short
  // string's spacing was word gaps, and it reads parted.
  // Anywhere nearer that end than the spacing's (a kerning off it, a
  // rounded offset), as a letter-spaced line's next piece never starts.
  if (!last.parted.empty() && std::isfinite(last.own_end_x) && std::isfinite(lead) && std::isfinite(last.end_x) &&
      x > last.own_end_x - lead && x < (last.own_end_x + last.end_x) / 2 &&
      std::string_view(text).ends_with(last.shown)) {
    const std::size_t before = text.size();
    const std::size_t grown = last.parted.size() - last.shown.size();
    if (std::string& part = table.segments[at->second].back().text;
        table.segments[at->second].size() > 1 && part.ends_with(last.shown)) {
      part.resize(part.size() - last.shown.size());
      part += last.parted;
    }
    text.resize(before - last.shown.size());
    text += last.parted;
    for (std::size_t k = table.pieces.size(), looked = 0; k-- > 0 && looked < 64; ++looked)
      if (table.pieces[k].line == at->second) {
        if (table.pieces[k].offset + table.pieces[k].size == before) table.pieces[k].size += grown;
        break;
      }
    table.placed_bytes += grown;
  }
  const bool known = std::isfinite(last.end_x) && std::isfinite(last.break_gap) && std::isfinite(lead);
  const double gap = std::max(last.break_gap, lead);
  // A piece that starts less than a word break's gap past where the last one
  // ended continues its word, as does one kerned back into it (a logo's
  // letters, by up to a column gap); one a column gap further on starts a segment.
  const bool joined = known && x - last.end_x < gap && x - last.end_x > -gap * pdf_column_gap_factor;
  const bool far = known && x - last.end_x > gap * pdf_column_gap_factor;
  auto& segments = table.segments[at->second];
  // An accent drawn apart from its letter, the second kerned back into the
  // first, reads as the one letter (`join_drawn_accent`): only where the
  // line's last kept piece ends its text, so the pieces stay the spans of
  // the text they name.
  std::string accented;
  if (joined && x - last.end_x < -0.1 * gap)
    if (auto join = join_drawn_accent(text, piece)) {
      PdfPlacedPiece* held = nullptr;
      for (std::size_t k = table.pieces.size(), looked = 0; k-- > 0 && looked < 64; ++looked)
        if (table.pieces[k].line == at->second) {
          held = &table.pieces[k];
          break;
        }
      if (held != nullptr && held->offset + held->size == text.size() && held->size >= join->dropped) {
        const std::size_t tail = text.size() - join->dropped;
        if (std::string& part = segments.back().text; segments.size() > 1 && part.ends_with(text.substr(tail)))
          part.resize(part.size() - join->dropped);
        text.resize(tail);
        held->size -= join->dropped;
        table.placed_bytes = table.placed_bytes - join->dropped - piece.size() + join->next.size();
        accented = std::move(join->next);
        piece = accented;
      }
    }
  last = {end_x, break_gap, x, piece.size()};
  if (accented.empty()) keep_spaced(last);
  if (far) {
    if (segments.size() == 1) segments.front().text = text;
    segments.push_back({x, end_x, std::string(piece), drawn});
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
  // (The space counts as text placed: a line is never longer than the bound.)
  if (!joined && !text.empty() && text.back() != ' ' && !piece.starts_with(' ')) {
    text += ' ';
    ++table.placed_bytes;
  }
  // A piece whose space the text already ends in keeps it: placed again by
  // x (a right-to-left run drawn before the run it follows) it brings its space.
  std::size_t offset = text.size();
  const std::size_t size = piece.size();
  if (!text.empty() && text.back() == ' ' && piece.starts_with(' ')) {
    piece.remove_prefix(1);
    --offset;
  }
  table.pieces.push_back({at->second, offset, size, x, end_x, break_gap, drawn});
  note_direction(table, at->second, piece);
  text += piece;
}

std::string pdf_reading_order(std::string_view visual, int side) {
  std::u16string units;
  units.reserve(visual.size());
  std::size_t left = 0;
  std::size_t right = 0;
  // The strong letters at the line's two ends: where they agree, they give its direction.
  int leftmost = -1;
  int rightmost = -1;
  for (std::size_t at = 0; at < visual.size();) {
    const auto c = static_cast<UChar32>(next_code_point(visual, at));
    const auto direction = u_charDirection(c);
    const bool l = direction == U_LEFT_TO_RIGHT;
    const bool r = direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
    left += l;
    right += r;
    if (l || r) {
      rightmost = r;
      if (leftmost < 0) leftmost = r;
    }
    if (c <= 0xFFFF) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      units.push_back(static_cast<char16_t>(U16_LEAD(c)));
      units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  if (right == 0 || units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return std::string(visual);
  const std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), &ubidi_close);
  if (!bidi) return std::string(visual);
  // The algorithm run on the drawn order as if it were the text turns the
  // runs back: on a line's runs of letters, numbers and marks between them
  // it is its own inverse (ICU's inverse modes split "Python 3" in a
  // right-to-left line into two runs).
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<std::int32_t>(units.size());
  // A line drawn left to right reads in the direction of its first strong
  // letter: the one at its left end when it reads left to right, at its
  // right end when it reads right to left. Ends that agree tell which; ends
  // that differ (either reading could be) go by the side it stands on, else
  // by the letters' count.
  const bool from_right = leftmost == rightmost ? leftmost == 1 : side != 0 ? side > 0 : right > left;
  ubidi_setPara(bidi.get(), units.data(), length, from_right ? 1 : 0, nullptr, &status);
  std::u16string out(units.size(), u'\0');
  const std::int32_t written = ubidi_writeReordered(bidi.get(), out.data(), length, UBIDI_DO_MIRRORING, &status);
  if (U_FAILURE(status) || written < 0 || written > length) return std::string(visual);
  std::string text;
  text.reserve(visual.size());
  for (std::int32_t i = 0; i < written;) {
    UChar32 c;
    U16_NEXT(out.data(), i, written, c);
    append_utf8(text, static_cast<char32_t>(c));
  }
  return text;
}

namespace {

bool finite_segment(const PdfLineSegment& s) { return std::isfinite(s.x0) && std::isfinite(s.x1); }

// Two pieces stand side by side: their extents overlap or lie closer than `near`.
bool touching(const PdfPlacedPiece& a, const PdfPlacedPiece& b, double near) {
  return a.x0 <= b.x1 + near && a.x1 >= b.x0 - near;
}

}  // namespace

void finish_pdf_page_lines(PdfLineTable& table, std::size_t first) {
  const std::size_t n = table.lines.size() > first ? table.lines.size() - first : 0;
  // Each line's pieces (a line of one piece is that piece).
  std::vector<std::vector<PdfPlacedPiece>> of(n);
  for (const PdfPlacedPiece& p : table.pieces)
    if (p.line >= first) of[p.line - first].push_back(p);
  for (std::size_t i = 0; i < n; ++i)
    if (of[i].empty()) {
      const std::size_t line = first + i;
      of[i].push_back({line, 0, table.lines[line].text.size(), table.lines[line].x, table.ends[line].end_x,
                       table.ends[line].break_gap,
                       table.segments[line].empty() ? 0 : table.segments[line].front().drawn});
    }
  // A line whose height, extent and place across the page are known.
  const auto measured = [&](std::size_t i) {
    const std::size_t line = first + i;
    if (!(table.heights[line] > 0) || !std::isfinite(table.heights[line])) return false;
    if (!std::all_of(table.segments[line].begin(), table.segments[line].end(), finite_segment)) return false;
    return std::all_of(of[i].begin(), of[i].end(),
                       [](const PdfPlacedPiece& p) { return std::isfinite(p.x0) && std::isfinite(p.x1); });
  };
  // Raised and lowered glyphs (superscripts, subscripts, note calls, a logo's
  // letters) join the line they stand in: a short line whose baseline is
  // within a taller line's height, no taller than it, and each of whose pieces
  // stands beside one of that line's, goes to the nearest such line that holds
  // more text. Lines go smallest first, so a line that took others may go on.
  std::vector<std::size_t> by_y;
  for (std::size_t i = 0; i < n; ++i)
    if (measured(i)) by_y.push_back(i);
  std::vector<bool> gained(n, false);
  std::vector<bool> merged(n, false);
  if (by_y.size() >= 2) {
    std::sort(by_y.begin(), by_y.end(), [&](std::size_t i, std::size_t j) {
      return table.lines[first + i].y < table.lines[first + j].y;
    });
    std::vector<std::size_t> place(n);
    for (std::size_t k = 0; k < by_y.size(); ++k) place[by_y[k]] = k;
    const auto bigger = [&](std::size_t i, std::size_t j) {
      const std::size_t a = table.lines[first + i].text.size();
      const std::size_t b = table.lines[first + j].text.size();
      return a != b ? a > b : i > j;
    };
    std::vector<std::size_t> small;
    for (std::size_t i : by_y)
      if (of[i].size() <= pdf_raised_piece_limit) small.push_back(i);
    std::sort(small.begin(), small.end(), [&](std::size_t i, std::size_t j) { return bigger(j, i); });
    for (std::size_t s : small) {
      const PdfTextLine& line = table.lines[first + s];
      const double height = table.heights[first + s];
      std::size_t best = n;
      double best_dy = std::numeric_limits<double>::infinity();
      for (int direction : {-1, 1}) {
        std::size_t k = place[s];
        for (std::size_t step = 0; step < pdf_raised_candidate_limit; ++step) {
          if (direction < 0 ? k == 0 : k + 1 >= by_y.size()) break;
          k = direction < 0 ? k - 1 : k + 1;
          const std::size_t h = by_y[k];
          const double tall = table.heights[first + h];
          const double dy = std::abs(table.lines[first + h].y - line.y);
          // Off by less than a twentieth: overprinted, not raised.
          if (dy >= pdf_raised_reach * tall || dy < 0.05 * tall) continue;
          if (merged[h] || !bigger(h, s) || height > tall * 1.01 || dy >= best_dy) continue;
          const double near = pdf_raised_near * tall;
          const bool beside = std::all_of(of[s].begin(), of[s].end(), [&](const PdfPlacedPiece& p) {
            return std::any_of(of[h].begin(), of[h].end(), [&](const PdfPlacedPiece& q) { return touching(p, q, near); });
          });
          if (beside) {
            best = h;
            best_dy = dy;
          }
        }
      }
      if (best == n) continue;
      of[best].insert(of[best].end(), of[s].begin(), of[s].end());
      of[s].clear();
      merged[s] = true;
      gained[best] = true;
    }
  }
  // Lines that took pieces, and those with right-to-left letters, are placed
  // again from their pieces left to right (those at one x in the order
  // shown); a right-to-left line is then read in reading order. A line of
  // one piece is its text, read as it is.
  // The page's text's sides, for the lines whose direction their ends leave
  // open: a line set from one side and short of the other reads from that
  // one. Only pages holding right-to-left text need them.
  std::optional<std::pair<double, double>> sides;
  const auto side_of = [&](std::size_t i) {
    if (!sides) {
      double lo = std::numeric_limits<double>::infinity();
      double hi = -lo;
      for (std::size_t k = 0; k < n; ++k)
        for (const PdfPlacedPiece& p : of[k])
          if (std::isfinite(p.x0) && std::isfinite(p.x1)) {
            lo = std::min(lo, p.x0);
            hi = std::max(hi, p.x1);
          }
      sides.emplace(lo, hi);
    }
    double a = std::numeric_limits<double>::infinity();
    double b = -a;
    for (const PdfPlacedPiece& p : of[i]) {
      if (!std::isfinite(p.x0) || !std::isfinite(p.x1)) return 0;
      a = std::min(a, p.x0);
      b = std::max(b, p.x1);
    }
    const auto [lo, hi] = *sides;
    const double near = 0.02 * (hi - lo);
    if (!(hi > lo) || !(b >= a)) return 0;
    const bool at_left = a - lo <= near;
    const bool at_right = hi - b <= near;
    return at_left == at_right ? 0 : at_left ? -1 : 1;
  };
  std::vector<std::pair<std::size_t, std::string>> texts;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t line = first + i;
    if (merged[i]) continue;
    bool right_to_left = false;
    if (table.flags[line] & pdf_line_maybe_right_to_left) {
      const std::string& text = table.lines[line].text;
      for (std::size_t at = 0; at < text.size() && !right_to_left;) right_to_left = right_to_left_letter(next_code_point(text, at));
    }
    if (!gained[i] && !right_to_left) continue;
    if (!gained[i] && of[i].size() == 1) {
      table.lines[line].text = pdf_reading_order(table.lines[line].text, side_of(i));
      continue;
    }
    auto& pieces = of[i];
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const PdfPlacedPiece& a, const PdfPlacedPiece& b) { return a.x0 < b.x0; });
    PdfLineTable drawn;
    for (const PdfPlacedPiece& p : pieces) {
      // Scripts stacked at one place (a subscript under a superscript)
      // overlap the piece before them from another line: one word.
      double gap = p.break_gap;
      if (&p != &pieces.front()) {
        const PdfPlacedPiece& before = (&p)[-1];
        if (before.line != p.line && p.x0 >= before.x0 && p.x0 < before.x1) gap = std::max(gap, (before.x1 - p.x0) / 2);
      }
      drawn.drawn = p.drawn;
      add_pdf_line_piece(drawn, 0, p.x0, 0, std::string_view(table.lines[p.line].text).substr(p.offset, p.size), p.x1,
                         gap);
      // A raised mark that starts the line (a note's number before its
      // text) is a word of its own.
      if (&p == &pieces.front() && pieces.size() > 1 && p.line != line && table.lines[p.line].y > table.lines[line].y &&
          pieces[1].line == line) {
        drawn.drawn = p.drawn;
        add_pdf_line_piece(drawn, 0, p.x1, 0, " ", p.x1, p.break_gap);
      }
    }
    std::string text = std::move(drawn.lines.front().text);
    auto& segments = drawn.segments.front();
    if (right_to_left) {
      if (segments.size() > 1)
        for (PdfLineSegment& segment : segments) segment.text = pdf_reading_order(segment.text);
      text = pdf_reading_order(text, side_of(i));
    }
    table.segments[line] = std::move(segments);
    texts.emplace_back(line, std::move(text));
  }
  for (auto& [line, text] : texts) table.lines[line].text = std::move(text);
  // A line that went into another is left out of the page.
  for (std::size_t i = 0; i < n; ++i)
    if (merged[i]) {
      table.lines[first + i].text.clear();
      table.lines[first + i].page_number = 0;
      table.segments[first + i].clear();
    }
  for (const PdfPlacedPiece& p : table.pieces) table.flags[p.line] = 0;
  for (std::size_t line : table.right_to_left_lines) table.flags[line] = 0;
  table.pieces.clear();
  table.right_to_left_lines.clear();
}

namespace {

// Column j spans [from[j], to[j]]: from the start of the gutter before it
// (the furthest end of the column before) to the end of the gutter after it
// (the nearest start of the column after); unbounded at the page's sides. A
// part that reaches over a whole gutter crosses it; one that ends or starts
// inside it keeps to its column.
struct PdfColumns {
  std::vector<double> from;
  std::vector<double> to;
};

// The columns of a page whose lines of `n` segments (at least five) split
// at n - 1 gutters no such line crosses, each narrower than half the column
// before it, every column's parts filling most of its width (a column's
// width is its own with the gutter after it; the last one's is the one
// before's, and its parts reach no further than half that again). None
// where that fails: a form's labels and values fill no column.
std::optional<PdfColumns> find_columns(const std::vector<std::vector<PdfLineSegment>>& segments, std::size_t n) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> lo(n, inf);
  std::vector<double> hi(n, -inf);
  std::vector<double> start(n, inf);  // the nearest start of each column
  std::vector<double> end(n, -inf);   // the furthest end of each column
  // The lines split at the gutters most of them share: a list's bullets, or
  // a wide space in a line of the text under or over the columns, split a
  // line elsewhere, and such lines do not say where the columns are.
  std::vector<bool> kept(segments.size(), false);
  for (std::size_t i = 0; i < segments.size(); ++i)
    kept[i] = segments[i].size() == n && std::all_of(segments[i].begin(), segments[i].end(), finite_segment);
  std::vector<std::pair<double, int>> edges;
  for (std::size_t j = 0; j + 1 < n; ++j) {
    edges.clear();
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (kept[i] && segments[i][j].x1 < segments[i][j + 1].x0) {
        edges.emplace_back(segments[i][j].x1, 1);
        edges.emplace_back(segments[i][j + 1].x0, -1);
      }
    // The place the most gaps hold (an end sorted before a start at the same
    // place: gaps that only touch share none).
    std::sort(edges.begin(), edges.end());
    int open = 0;
    int most = 0;
    double at = 0;
    for (const auto& [x, step] : edges) {
      open += step;
      if (open > most) {
        most = open;
        at = x;
      }
    }
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (kept[i]) kept[i] = segments[i][j].x1 <= at && segments[i][j + 1].x0 > at;
  }
  std::size_t split = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!kept[i]) continue;
    const auto& parts = segments[i];
    ++split;
    for (std::size_t j = 0; j < n; ++j) {
      lo[j] = std::min(lo[j], parts[j].x0);
      hi[j] = std::max(hi[j], parts[j].x1);
      start[j] = std::min(start[j], parts[j].x0);
      end[j] = std::max(end[j], parts[j].x1);
    }
  }
  if (split < 5) return std::nullopt;
  std::vector<double> width(n);
  for (std::size_t j = 0; j + 1 < n; ++j) {
    if (!(end[j] < start[j + 1])) return std::nullopt;
    if (start[j + 1] - end[j] > 0.5 * (end[j] - lo[j])) return std::nullopt;
    width[j] = start[j + 1] - lo[j];
  }
  width[n - 1] = width[n - 2];
  if (hi[n - 1] - start[n - 1] > 1.5 * width[n - 1]) return std::nullopt;
  for (std::size_t j = 0; j < n; ++j) {
    double fill = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (kept[i]) fill += (segments[i][j].x1 - segments[i][j].x0) / width[j];
    if (fill < 0.6 * static_cast<double>(split)) return std::nullopt;
  }
  PdfColumns columns{std::vector<double>(n, -inf), std::vector<double>(n, inf)};
  for (std::size_t j = 0; j + 1 < n; ++j) {
    columns.to[j] = start[j + 1];
    columns.from[j + 1] = end[j];
  }
  return columns;
}

// Columns whose lines stand apart, each a line of its own: columns that are
// balanced by stretching the space between lines (a typeset multicolumn
// page), or set apart by a layout program, put their baselines at different
// heights, so few lines hold a part of each. The gutters are the stretches of
// the page that hardly any line's part reaches over (at most one in forty,
// lines reaching over most of the page, titles, aside): a part across one
// reads as a line across. Each column holds at least five parts inside it,
// each gutter is narrower than half the column before it and the parts of
// each column fill most of its width. Where all the gutters found do not make
// such columns, the widest one alone may. Where none does over the whole
// page, a block of columns on it may: a stretch that at most half the
// parts reach over is a gutter of the parts at the heights where both its
// sides hold text (a line and a half more each way), with the other
// gutters of those parts or alone, where each column holds three parts or
// more.
std::optional<PdfColumns> find_line_columns(const std::vector<PdfTextLine>& lines,
                                            const std::vector<std::vector<PdfLineSegment>>& segments) {
  struct Extent {
    double x0;
    double x1;
    double y;
  };
  std::vector<Extent> all;
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (const PdfLineSegment& part : segments[i])
      if (finite_segment(part) && part.x1 > part.x0 && std::isfinite(lines[i].y))
        all.push_back({part.x0, part.x1, lines[i].y});
  if (all.size() < 10) return std::nullopt;
  // Stretches reached over by at most `crossing` parts, in from the sides.
  const auto gutters_of = [](const std::vector<Extent>& extents, std::size_t crossing) {
    std::vector<std::pair<double, int>> edges;
    edges.reserve(extents.size() * 2);
    for (const Extent& e : extents) {
      edges.emplace_back(e.x0, 1);
      edges.emplace_back(e.x1, -1);
    }
    // At one x, an end before a start: parts that touch leave no gap.
    std::sort(edges.begin(), edges.end());
    std::vector<std::pair<double, double>> gutters;
    std::size_t over = 0;
    double low_from = 0;
    bool low = false;
    bool started = false;
    for (const auto& [x, step] : edges) {
      const std::size_t before = over;
      over = step > 0 ? over + 1 : over - 1;
      if (!started) {
        started = true;
      } else if (before <= crossing && over > crossing && low && x > low_from) {
        gutters.emplace_back(low_from, x);
      }
      if (over <= crossing && before > crossing) {
        low = true;
        low_from = x;
      } else if (over > crossing) {
        low = false;
      }
    }
    return gutters;
  };
  // The columns the parts make at the gutters given, or none.
  const auto columns_of = [](const std::vector<Extent>& extents, double lo, double hi,
                             const std::vector<std::pair<double, double>>& cuts,
                             std::size_t least = 5) -> std::optional<PdfColumns> {
    const std::size_t n = cuts.size() + 1;
    std::vector<std::size_t> count(n, 0);
    std::vector<double> fill(n, 0);
    std::vector<double> width(n);
    for (std::size_t j = 0; j + 1 < n; ++j) {
      const double left = j == 0 ? lo : cuts[j - 1].second;
      width[j] = cuts[j].second - left;
      if (cuts[j].second - cuts[j].first > 0.5 * (cuts[j].first - left)) return std::nullopt;
    }
    width[n - 1] = width[n - 2];
    if (hi - cuts.back().second > 1.5 * width[n - 1]) return std::nullopt;
    for (const Extent& e : extents)
      for (std::size_t j = 0; j < n; ++j) {
        const double from = j == 0 ? -std::numeric_limits<double>::infinity() : cuts[j - 1].first;
        const double to = j + 1 == n ? std::numeric_limits<double>::infinity() : cuts[j].second;
        if (e.x0 >= from && e.x1 <= to) {
          ++count[j];
          fill[j] += (e.x1 - e.x0) / width[j];
          break;
        }
      }
    for (std::size_t j = 0; j < n; ++j)
      if (count[j] < least || fill[j] < 0.6 * static_cast<double>(count[j])) return std::nullopt;
    const double inf = std::numeric_limits<double>::infinity();
    PdfColumns columns{std::vector<double>(n, -inf), std::vector<double>(n, inf)};
    for (std::size_t j = 0; j + 1 < n; ++j) {
      columns.to[j] = cuts[j].second;
      columns.from[j + 1] = cuts[j].first;
    }
    return columns;
  };
  // The parts' sides, the wide ones (reaching over most of the page) left out.
  const auto narrow = [](std::vector<Extent>& extents, double& lo, double& hi, std::size_t least = 10) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const Extent& e : extents) {
      lo = std::min(lo, e.x0);
      hi = std::max(hi, e.x1);
    }
    if (!(hi > lo)) return false;
    const double span = hi - lo;
    std::erase_if(extents, [&](const Extent& e) { return e.x1 - e.x0 > 0.75 * span; });
    return extents.size() >= least;
  };
  // One in forty, or a title's few lines (an article's title, authors and
  // date above its columns), never more than one in ten.
  const auto crossing_of = [](std::size_t parts) { return std::min(std::max<std::size_t>(parts / 40, 4), parts / 10); };
  std::vector<Extent> extents = all;
  double lo = 0;
  double hi = 0;
  if (!narrow(extents, lo, hi)) return std::nullopt;
  const double narrowest = 0.01 * (hi - lo);
  auto gutters = gutters_of(extents, crossing_of(extents.size()));
  std::erase_if(gutters, [&](const auto& g) { return g.second - g.first < narrowest; });
  if (!gutters.empty()) {
    if (auto whole = columns_of(extents, lo, hi, gutters)) return whole;
    if (gutters.size() > 1) {
      const auto widest = std::max_element(gutters.begin(), gutters.end(), [](const auto& a, const auto& b) {
        return a.second - a.first < b.second - b.first;
      });
      if (auto alone = columns_of(extents, lo, hi, {*widest})) return alone;
    }
  }
  // A block of the page: its lines' step is the median one between heights.
  std::vector<double> heights;
  heights.reserve(extents.size());
  for (const Extent& e : extents) heights.push_back(e.y);
  std::sort(heights.begin(), heights.end());
  std::vector<double> steps;
  for (std::size_t k = 1; k < heights.size(); ++k)
    if (heights[k] - heights[k - 1] > 0.01) steps.push_back(heights[k] - heights[k - 1]);
  if (steps.empty()) return std::nullopt;
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  const double reach = 1.5 * *middle;
  // The stretches reached over by at most 1, 2, 4, … parts (half of them:
  // the text around a short block may reach over its gutter more often than
  // the block has lines).
  std::vector<std::pair<double, double>> candidates;
  for (std::size_t allowed = 1; allowed <= extents.size() / 2; allowed *= 2)
    for (const auto& g : gutters_of(extents, allowed))
      if (g.second - g.first >= narrowest && std::find(candidates.begin(), candidates.end(), g) == candidates.end())
        candidates.push_back(g);
  // Widest first: the block's gutter before a list's indent.
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
  if (candidates.size() > 16) candidates.resize(16);
  for (const auto& gutter : candidates) {
    double left_top = -std::numeric_limits<double>::infinity(), left_bottom = -left_top;
    double right_top = left_top, right_bottom = left_bottom;
    for (const Extent& e : all) {
      if (e.x1 <= gutter.second) {
        left_top = std::max(left_top, e.y);
        left_bottom = std::min(left_bottom, e.y);
      } else if (e.x0 >= gutter.first) {
        right_top = std::max(right_top, e.y);
        right_bottom = std::min(right_bottom, e.y);
      }
    }
    const double top = std::min(left_top, right_top) + reach;
    const double bottom = std::max(left_bottom, right_bottom) - reach;
    if (!(top > bottom)) continue;
    std::vector<Extent> block;
    for (const Extent& e : all)
      if (e.y <= top && e.y >= bottom) block.push_back(e);
    double block_lo = 0;
    double block_hi = 0;
    if (!narrow(block, block_lo, block_hi, 6)) continue;
    const std::size_t crossing = crossing_of(block.size());
    const std::size_t over = static_cast<std::size_t>(std::count_if(block.begin(), block.end(), [&](const Extent& e) {
      return e.x0 < gutter.first && e.x1 > gutter.second;
    }));
    if (over > crossing) continue;
    // The block's own gutters (more than two columns), else this one alone.
    auto own = gutters_of(block, crossing);
    std::erase_if(own, [&](const auto& g) { return g.second - g.first < narrowest; });
    if (own.size() > 1)
      if (auto columns = columns_of(block, block_lo, block_hi, own, 3)) return columns;
    if (auto columns = columns_of(block, block_lo, block_hi, {gutter}, 3)) return columns;
  }
  return std::nullopt;
}

// The median step between a column's baselines; none for fewer than three lines.
double column_line_step(const std::vector<std::pair<PdfTextLine, PdfLineSegment>>& column) {
  if (column.size() < 3) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> steps;
  steps.reserve(column.size() - 1);
  for (std::size_t k = 1; k < column.size(); ++k) steps.push_back(column[k - 1].first.y - column[k].first.y);
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  return *middle;
}

// Text under a block of columns (a closing line, a list, a page number)
// falls in a column's range, but stands below every other column's last
// line: set apart from its column's lines above by more than 1.3 line steps
// where those end at most a line under the others, in at most
// `pdf_column_foot_limit` lines, or, whatever its spacing and count, more
// than half a line under the others' last lines with no line set full (the
// rest of a longer column holds such lines) but a balanced column's one
// line more (set full, or drawn before the columns read after it): it goes to `foot`, read after the whole block.
// Text over the block the same way goes to `head`, and so do lines over the
// others drawn before every line of the columns read before theirs.
void set_apart_from_columns(std::vector<std::vector<std::pair<PdfTextLine, PdfLineSegment>>>& parts,
                            std::vector<std::pair<PdfTextLine, PdfLineSegment>>& head,
                            std::vector<std::pair<PdfTextLine, PdfLineSegment>>& foot, bool from_right) {
  const std::size_t n = parts.size();
  std::size_t filled = 0;
  for (const auto& column : parts) filled += !column.empty();
  if (filled < 2) return;
  const double inf = std::numeric_limits<double>::infinity();
  const auto by_height = [](const auto& a, const auto& b) { return a.first.y > b.first.y; };
  std::vector<double> reaches;
  // The first a line of the columns read before column j was drawn (0 for none).
  const auto drawn_before = [&](std::size_t j) {
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t k = 0; k < n; ++k)
      if (from_right ? k > j : k < j)
        for (const auto& [line, segment] : parts[k]) first = std::min(first, segment.drawn);
    return first == std::numeric_limits<std::uint64_t>::max() ? 0 : first;
  };
  // The last a line of the columns read after column j was drawn.
  const auto drawn_after = [&](std::size_t j) {
    std::uint64_t last = 0;
    for (std::size_t k = 0; k < n; ++k)
      if (from_right ? k < j : k > j)
        for (const auto& [line, segment] : parts[k]) last = std::max(last, segment.drawn);
    return last;
  };
  for (std::size_t j = 0; j < n; ++j) {
    auto& column = parts[j];
    const double step = column_line_step(column);
    if (!(step > 0)) continue;
    double lowest = inf;  // the highest last line and the lowest first line of the others
    double highest = -inf;
    for (std::size_t k = 0; k < n; ++k)
      if (k != j && !parts[k].empty()) {
        lowest = std::min(lowest, parts[k].back().first.y);
        highest = std::max(highest, parts[k].front().first.y);
      }
    // A line set full reaches as far towards the column's far side (its
    // right, on a page read from the right its left) as three in four of its
    // lines beside the other columns do (their sides are the column's), within a twenty-fifth of its width
    // (justified lines reach its side, ragged ones about as far as each
    // other), from its near side or a paragraph's indent off it (a line set
    // at the far side is not full).
    double start = inf;
    double end = -inf;
    reaches.clear();
    // Of the lines beside the other columns.
    for (const auto& [line, segment] : column)
      if (line.y >= lowest - 0.5 * step && line.y <= highest + 0.5 * step) {
        start = std::min(start, segment.x0);
        end = std::max(end, segment.x1);
        reaches.push_back(from_right ? -segment.x0 : segment.x1);
      }
    if (reaches.empty()) continue;
    const auto quarter = reaches.begin() + static_cast<std::ptrdiff_t>(reaches.size() / 4);
    std::nth_element(reaches.begin(), quarter, reaches.end());
    const double slack = 0.04 * (end - start);
    const auto full = [&](const PdfLineSegment& s) {
      const double indent = 0.12 * (end - start);
      return (from_right ? -s.x0 : s.x1) >= *quarter - slack && (from_right ? s.x1 >= end - indent : s.x0 <= start + indent);
    };
    // The first wide gap under the others' last lines, the line above it at
    // most a line lower than theirs.
    std::size_t cut = 0;
    while (cut < column.size() && column[cut].first.y >= lowest - 0.5 * step) ++cut;
    for (cut = std::max<std::size_t>(cut, 1); cut < column.size(); ++cut)
      if (column[cut - 1].first.y - column[cut].first.y > 1.3 * step) break;
    if (!(cut < column.size() && column.size() - cut <= pdf_column_foot_limit &&
          column[cut - 1].first.y >= lowest - 1.5 * step))
      cut = column.size();
    std::size_t under = column.size();
    while (under > 0 && column[under - 1].first.y < lowest - 0.5 * step) --under;
    // A balanced column's one line more is its own, but for a short one
    // drawn after every line of the columns read after it (the text under
    // the block, set as it is written: the columns' lines come first).
    if (under < column.size() && column[under].first.y >= lowest - 1.5 * step &&
        (full(column[under].second) || column[under].second.drawn <= drawn_after(j)))
      ++under;
    if (under < column.size() && std::none_of(column.begin() + static_cast<std::ptrdiff_t>(under), column.end(),
                                              [&](const auto& part) { return full(part.second); }))
      cut = std::min(cut, under);
    foot.insert(foot.end(), std::make_move_iterator(column.begin() + static_cast<std::ptrdiff_t>(cut)),
                std::make_move_iterator(column.end()));
    column.resize(cut);
    if (column.empty()) continue;
    // The last wide gap over the others' first lines, the line under it at
    // most a line higher than theirs.
    std::size_t top = 0;
    while (top < column.size() && column[top].first.y > highest + 0.5 * step) ++top;
    for (top = std::min(top, column.size() - 1); top > 0; --top)
      if (column[top - 1].first.y - column[top].first.y > 1.3 * step) break;
    if (!(top > 0 && top <= pdf_column_foot_limit && column[top].first.y <= highest + 1.5 * step)) top = 0;
    std::size_t over = 0;
    while (over < column.size() && column[over].first.y > highest + 0.5 * step) ++over;
    // Drawn before every line of the columns read before it, they are the
    // text over the block (set as it is written), full or not.
    const std::uint64_t first_before = drawn_before(j);
    const bool earlier = first_before > 0 && std::all_of(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(over),
                                                         [&](const auto& part) { return part.second.drawn < first_before; });
    if (over > 0 && !earlier && column[over - 1].first.y <= highest + 1.5 * step) --over;
    if (over > 0 && (earlier || std::none_of(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(over),
                                             [&](const auto& part) { return full(part.second); })))
      top = std::max(top, over);
    head.insert(head.end(), std::make_move_iterator(column.begin()),
                std::make_move_iterator(column.begin() + static_cast<std::ptrdiff_t>(top)));
    column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(top));
  }
  std::stable_sort(head.begin(), head.end(), by_height);
  std::stable_sort(foot.begin(), foot.end(), by_height);
}

}  // namespace

std::optional<std::pair<double, double>> order_pdf_columns(std::vector<PdfTextLine>& lines,
                                                           std::vector<std::vector<PdfLineSegment>>& segments) {
  // The most columns that hold: counts of segments that five lines have, highest first.
  std::map<std::size_t, std::size_t, std::greater<>> counts;
  for (const auto& parts : segments)
    if (parts.size() >= 2 && std::all_of(parts.begin(), parts.end(), finite_segment)) ++counts[parts.size()];
  std::optional<PdfColumns> columns;
  for (const auto& [n, lines_of_n] : counts)
    if (lines_of_n >= 5 && (columns = find_columns(segments, n))) break;
  if (!columns) columns = find_line_columns(lines, segments);
  if (!columns) return std::nullopt;
  const std::size_t n = columns->from.size();
  // A page of more right-to-left letters than left-to-right ones reads its
  // columns from the right.
  std::size_t left_letters = 0;
  std::size_t right_letters = 0;
  for (const PdfTextLine& line : lines)
    for (std::size_t at = 0; at < line.text.size();) {
      const char32_t c = next_code_point(line.text, at);
      if (c < 0x80) {
        left_letters += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        continue;
      }
      const auto direction = u_charDirection(static_cast<UChar32>(c));
      left_letters += direction == U_LEFT_TO_RIGHT;
      right_letters += direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
    }
  const bool from_right = right_letters > left_letters;

  std::vector<PdfTextLine> out;
  std::vector<std::vector<PdfLineSegment>> out_segments;
  // Each column's parts of the lines since the last line across a gutter.
  std::vector<std::vector<std::pair<PdfTextLine, PdfLineSegment>>> parts(n);
  std::vector<std::pair<PdfTextLine, PdfLineSegment>> head;
  std::vector<std::pair<PdfTextLine, PdfLineSegment>> foot;
  const auto flush = [&] {
    set_apart_from_columns(parts, head, foot, from_right);
    const auto emit = [&](auto& lines_of) {
      for (auto& [line, segment] : lines_of) {
        out.push_back(std::move(line));
        out_segments.push_back({segment});
      }
      lines_of.clear();
    };
    emit(head);
    for (std::size_t j = 0; j < n; ++j) emit(parts[from_right ? n - 1 - j : j]);
    emit(foot);
  };
  std::vector<std::size_t> of;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line_parts = segments[i];
    // Each segment's column, left to right; a segment across a gutter has none.
    of.assign(line_parts.size(), n);
    bool placed = true;
    for (std::size_t k = 0; k < line_parts.size() && placed; ++k) {
      const PdfLineSegment& s = line_parts[k];
      if (!finite_segment(s)) {
        placed = false;
        break;
      }
      for (std::size_t j = k == 0 ? 0 : of[k - 1]; j < n; ++j)
        if (s.x0 >= columns->from[j] && s.x1 <= columns->to[j]) {
          of[k] = j;
          break;
        }
      placed = of[k] < n;
    }
    if (!placed) {
      // A line across a gutter (a title, a wide figure's caption) ends the run.
      flush();
      out.push_back(std::move(lines[i]));
      out_segments.push_back(line_parts);
      continue;
    }
    if (line_parts.size() == 1) {
      // A line of one segment holds its text itself.
      parts[of[0]].emplace_back(std::move(lines[i]), line_parts[0]);
      parts[of[0]].back().first.x = line_parts[0].x0;
      continue;
    }
    for (std::size_t k = 0; k < line_parts.size(); ++k) {
      const PdfLineSegment& s = line_parts[k];
      if (k > 0 && of[k] == of[k - 1]) {
        // Segments within one column are one part, a space between them (the
        // right one first on a page read from the right).
        auto& [line, segment] = parts[of[k]].back();
        std::string before = from_right ? s.text : std::move(line.text);
        const std::string& after = from_right ? line.text : s.text;
        if (!before.empty() && before.back() != ' ' && !after.starts_with(' ')) before += ' ';
        before += after;
        line.text = std::move(before);
        segment.x1 = s.x1;
        segment.drawn = std::min(segment.drawn, s.drawn);
      } else {
        parts[of[k]].emplace_back(PdfTextLine{s.text, lines[i].y, s.x0, lines[i].page_number},
                                  PdfLineSegment{s.x0, s.x1, {}, s.drawn});
      }
    }
  }
  flush();
  lines = std::move(out);
  segments = std::move(out_segments);
  // The first column read ends (or starts) in the middle of its gutter.
  const double inf = std::numeric_limits<double>::infinity();
  if (from_right) return std::pair{(columns->to[n - 2] + columns->from[n - 1]) / 2, inf};
  return std::pair{-inf, (columns->to[0] + columns->from[1]) / 2};
}

namespace {

using Operations = std::shared_ptr<const PdfContent>;

// Decoded and parsed content, kept for the pages still to come that share it.
struct SharedContent {
  Operations operations;
  std::size_t pages_left = 0;
};

std::string past_page_bound(std::size_t page) {
  return "the content of page " + std::to_string(page) + " decodes to more than " +
         std::to_string(pdf_decoded_stream_limit) + " bytes";
}

// The lines of the page the table holds, in reading order, appended to `out`;
// the table is left empty of lines for the next page (its counts go on).
void take_pdf_page_lines(PdfLineTable& table, const std::vector<PdfPageCut>& cuts, std::vector<PdfTextLine>& out) {
  std::vector<std::size_t> order;
  order.reserve(table.lines.size());
  // Lines that went into others are left out.
  for (std::size_t i = 0; i < table.lines.size(); ++i)
    if (table.lines[i].page_number != 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const PdfTextLine& a = table.lines[i];
    const PdfTextLine& b = table.lines[j];
    if (a.y != b.y) return a.y > b.y;
    return a.x < b.x;
  });
  if (!order.empty()) {
    const std::uint32_t page = table.lines[order.front()].page_number;
    std::vector<PdfTextLine> lines;
    std::vector<std::vector<PdfLineSegment>> segments;
    lines.reserve(order.size());
    segments.reserve(order.size());
    for (const std::size_t at : order) {
      lines.push_back(std::move(table.lines[at]));
      segments.push_back(std::move(table.segments[at]));
    }
    const auto cut = std::equal_range(cuts.begin(), cuts.end(), PdfPageCut{page, 0, 0},
                                      [](const PdfPageCut& a, const PdfPageCut& b) { return a.page < b.page; });
    if (cut.first == cut.second) {
      order_pdf_columns(lines, segments);
    } else {
      // A page an outline cuts at heights reads in columns only where every
      // cut falls in the column read first: the lines before a cut are then
      // those above it in that column (and across the page).
      auto ordered = lines;
      auto ordered_segments = segments;
      if (const auto first = order_pdf_columns(ordered, ordered_segments))
        if (std::all_of(cut.first, cut.second,
                        [&](const PdfPageCut& c) { return c.left > first->first && c.left < first->second; }))
          lines = std::move(ordered);
    }
    // The spaces pieces end in are kept while lines are joined, not at a line's ends;
    // a line of nothing but spaces is left out.
    for (auto& line : lines) {
      const std::string_view kept = trim_space(line.text);
      if (kept.empty() && !line.text.empty()) continue;
      if (kept.size() != line.text.size()) line.text = std::string(kept);
      out.push_back(std::move(line));
    }
  }
  table.lines.clear();
  table.index.clear();
  table.ends.clear();
  table.segments.clear();
  table.flags.clear();
  table.heights.clear();
}

}  // namespace

std::expected<std::vector<PdfTextLine>, std::string> extract_pdf_lines(const PdfDocument& document,
                                                                       const std::vector<PdfObjectId>& pages,
                                                                       const PdfLinesLimits& limits,
                                                                       const std::vector<PdfPageCut>& cuts) {
  PdfLineTable table;
  PdfFontCache fonts;
  fonts.limit = limits.fonts;
  std::vector<std::optional<std::vector<PdfObjectId>>> contents(pages.size());
  std::map<std::vector<PdfObjectId>, SharedContent> shared;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    contents[i] = document.page_content_ids(pages[i]);
    if (contents[i] && !contents[i]->empty()) ++shared[*contents[i]].pages_left;
  }
  std::uint64_t decoded = 0;
  std::uint64_t run = 0;
  std::vector<PdfTextLine> out;
  PdfForms forms{document, fonts, limits, decoded, run, {}, {}, std::nullopt};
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
      operations = std::make_shared<const PdfContent>(std::move(*parsed));
      if (shared.contains(*contents[i])) shared[*contents[i]].operations = operations;
    }
    if (operations->size() > limits.operations - std::min(run, limits.operations))
      return std::unexpected("the pages' content runs more than " + std::to_string(limits.operations) +
                             " operations");
    run += operations->size();
    const std::size_t page_first_line = table.lines.size();
    const PdfFontTable table_of_page = build_pdf_font_table(document, pages[i], &fonts);
    if (fonts.past_limit()) return std::unexpected(pdf_font_limit_message(fonts.limit));
    const auto resources = document.page_resources(pages[i]);
    Page page(table, static_cast<std::uint32_t>(i + 1), table_of_page, &forms,
              resources ? resources->inherited : PdfObject{});
    for (std::size_t k = 0; k < operations->size(); ++k) {
      page.run(*operations, (*operations)[k]);
      // Checked as it grows: one page (or a form it draws) may draw a long string many times.
      if (table.placed_bytes > limits.text) return std::unexpected(past_text_bound(limits.text));
      if (forms.failure) break;
    }
    if (forms.failure) return std::unexpected(std::move(*forms.failure));
    finish_pdf_page_lines(table, page_first_line);
    // The page's lines go out in their order now: the table holds one page at
    // a time, not every page's lines and pieces until the last is read.
    take_pdf_page_lines(table, cuts, out);
  }
  return out;
}

}  // namespace nilvo
