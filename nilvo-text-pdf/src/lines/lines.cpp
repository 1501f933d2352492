#include "nilvo-text-pdf/src/lines/lines.hpp"

#include "nilvo-base/src/memory/memory.hpp"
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
  leading, char_space, word_space, scale, concat, save, restore, form, rect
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
  if (w[0] == 'r' && w[1] == 'e') return TextOp::rect;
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
  // The placed text at which the page stops: the document's bound, or sooner
  // what the reading's budget had left when the page began.
  std::uint64_t text_bound = 0;
};

std::string past_text_bound(std::uint64_t limit) {
  return "the pages' text comes to more than " + std::to_string(limit) + " bytes";
}

// The refusal of the reading's budget, which a step of `more` bytes would pass.
std::string past_budget(std::uint64_t more = std::numeric_limits<std::uint64_t>::max()) {
  return document_memory_message(memory_budget_passed(more).value_or(document_memory_bound()));
}

// What the text placed has passed: the budget's room, else the document's bound.
std::string past_text(const PdfForms& forms) {
  return forms.text_bound < forms.limits.text ? past_budget() : past_text_bound(forms.limits.text);
}

// Decoded content, parsed, with the charge of what it holds for as long as
// a page or a form may run it again.
struct ChargedContent {
  PdfContent content;
  MemoryCharge held;
};

// Parsed content as the pages share it, its charge let go with the last of them.
std::expected<std::shared_ptr<const PdfContent>, std::string> charged_content(PdfContent parsed) {
  auto owner = std::make_shared<ChargedContent>(ChargedContent{std::move(parsed), {}});
  if (auto refused = charge_pdf_reading(owner->held, owner->content.held_bytes())) return std::unexpected(*refused);
  return std::shared_ptr<const PdfContent>(owner, &owner->content);
}

// A stream decoded within `limit` bytes and what the budget has left, charged
// to `held` while it is kept; a stream that would inflate past the budget's
// room is refused by it.
std::expected<std::string, std::string> decode_charged(const PdfDocument& document, const PdfObject& stream,
                                                       std::uint64_t limit, MemoryCharge& held,
                                                       PdfDecodeFailure& failure) {
  const std::uint64_t room = memory_budget_room().value_or(std::numeric_limits<std::uint64_t>::max());
  auto data = document.decode_stream(stream, std::min(limit, room));
  if (!data) {
    if (data.error() == PdfDecodeFailure::past_limit && room < limit) return std::unexpected(past_budget());
    failure = data.error();
    return std::unexpected(std::string());
  }
  if (auto refused = charge_pdf_reading(held, data->capacity())) return std::unexpected(*refused);
  return std::move(*data);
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
      case TextOp::rect:
        if (args.size() == 4) add_box(number(0), number(1), number(2), number(3));
        break;
      case TextOp::other:
        break;
    }
  }

  // A rectangle in user space, kept where it is more than a rule (both sides
  // over two points) and the page upright (a turned one bounds no cell).
  void add_box(double x, double y, double w, double h) {
    if (table_.boxes.size() >= pdf_page_box_limit || ctm_[1] != 0 || ctm_[2] != 0) return;
    const double x0 = ctm_[0] * x + ctm_[4];
    const double x1 = ctm_[0] * (x + w) + ctm_[4];
    const double y0 = ctm_[3] * y + ctm_[5];
    const double y1 = ctm_[3] * (y + h) + ctm_[5];
    const PdfBox box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    if (!(box.x1 - box.x0 > 2) || !(box.y1 - box.y0 > 2) || !std::isfinite(box.x1) || !std::isfinite(box.y1)) return;
    table_.boxes.push_back(box);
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
      MemoryCharge held;
      PdfDecodeFailure why = PdfDecodeFailure::unreadable;
      auto data = decode_charged(document, form, std::min<std::uint64_t>(room, pdf_decoded_stream_limit), held, why);
      if (!data && !data.error().empty()) {
        forms_->failure = std::move(data.error());
        return;
      }
      if (!data && why == PdfDecodeFailure::past_limit && room < pdf_decoded_stream_limit) {
        forms_->failure = "the pages' content decodes to more than " + std::to_string(forms_->limits.content) + " bytes";
        return;
      }
      if (data) {
        forms_->decoded += data->size();
        if (auto parsed = parse_pdf_content(*data)) {
          auto charged = charged_content(std::move(*parsed));
          if (!charged) {
            forms_->failure = std::move(charged.error());
            return;
          }
          operations = std::move(*charged);
        }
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
      if (table_.placed_bytes > forms_->text_bound) forms_->failure = past_text(*forms_);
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
    if (forms_ && table_.placed_bytes + piece.size() > forms_->text_bound) {
      forms_->failure = past_text(*forms_);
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
    const auto line = [&] { return table_.index.at({page_, std::bit_cast<std::uint64_t>(line_y)}); };
    if (arabic_glyphs_ != 0)
      table_.flags[line()] |= (arabic_glyphs_ & 1 ? pdf_line_unjoined_letter : 0) |
                              (arabic_glyphs_ & 2 ? pdf_line_joined_letter : 0);
    // The chain ends where the piece's end counts from: spacing left off it
    // is the gap before the next piece.
    chain_ = Chain{line_y, dx, dy, end_x - trailing_user * dx, end_y - trailing_user * dy, x + advance, height};
    // A turned line's extent along its baseline is not its place across the
    // page: it stands in no column.
    if (!upright())
      for (PdfLineSegment& segment : table_.segments[line()])
        segment.x0 = segment.x1 = nan;
  }

  // Glyphs of no text drawn on from the last piece's end (the kashidas a
  // justified Arabic word is stretched by) are ink: the line's last piece
  // ends where they do, so the letters after them go on its word.
  void cover(double start_x, double start_y, double gap_user) {
    if (!chain_ || !upright()) return;
    const auto [end_x, end_y] = origin();
    const double ax = start_x - chain_->end_x;
    const double ay = start_y - chain_->end_y;
    const double along = ax * chain_->dx + ay * chain_->dy;
    if (!(std::abs(ay * chain_->dx - ax * chain_->dy) < 0.01 * chain_->height) || !(std::abs(along) < gap_user)) return;
    const auto line = table_.index.find({page_, std::bit_cast<std::uint64_t>(chain_->line_y)});
    if (line == table_.index.end()) return;
    PdfPieceEnd& last = table_.ends[line->second];
    const double advance = (end_x - start_x) * chain_->dx + (end_y - start_y) * chain_->dy;
    if (!(advance > 0) || last.end_x != chain_->along) return;
    const double to = chain_->along + along + advance;
    for (std::size_t k = table_.pieces.size(), looked = 0; k-- > 0 && looked < 64; ++looked)
      if (table_.pieces[k].line == line->second) {
        if (table_.pieces[k].x1 == last.end_x) table_.pieces[k].x1 = to;
        break;
      }
    if (PdfLineSegment& segment = table_.segments[line->second].back(); segment.x1 == last.end_x) segment.x1 = to;
    last.end_x = to;
    chain_->end_x = end_x;
    chain_->end_y = end_y;
    chain_->along = to;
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
    arabic_glyphs_ = pdf_arabic_glyphs(*state_.font, bytes);
    // Parted, its spacing was word gaps (ghostscript's justified line): the
    // piece ends at its last glyph, and the next word's gap is a word's.
    if (part && measured)
      place(*text, x, y, measured, lead, lead, trailing);
    else
      place(*text, x, y, measured, gap, lead, 0, parted ? &*parted : nullptr, trailing);
    arabic_glyphs_ = 0;
  }

  void show_array(const PdfContent& content, const PdfOperand& array) {
    std::string text;
    std::optional<std::string> last_parted;  // the text with its last string parted at every glyph
    bool kerned_back = false;  // the last number moved the next glyph back into the last
    auto [x, y] = origin();
    const auto [start_x, start_y] = origin();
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
          arabic_glyphs_ |= pdf_arabic_glyphs(*state_.font, bytes);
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
    if (trim_space(text).empty()) {
      if (text.empty() && measured) cover(start_x, start_y, gap);
      arabic_glyphs_ = 0;
      return;
    }
    const double trailing = measured ? state_.char_space * state_.scale * user_unit() : 0;
    place(text, x, y, measured, gap, lead, 0, last_parted ? &*last_parted : nullptr, trailing);
    arabic_glyphs_ = 0;
  }

  PdfLineTable& table_;
  std::uint32_t page_;
  unsigned arabic_glyphs_ = 0;  // of the piece being placed: `pdf_arabic_glyphs`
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

// Two letters side by side that a shaper joins in whichever order they
// were written: both join on either side.
bool holds_joining_pair(std::string_view text) {
  bool dual = false;
  for (std::size_t at = 0; at < text.size();) {
    const bool joins = u_getIntPropertyValue(static_cast<UChar32>(next_code_point(text, at)), UCHAR_JOINING_TYPE) ==
                       U_JT_DUAL_JOINING;
    if (dual && joins) return true;
    dual = joins;
  }
  return false;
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
  // Off the last piece's line by more than three quarters of the taller
  // height: not a raised mark beside it but another line.
  if (std::isfinite(table.last_y) && std::isfinite(height) && std::isfinite(table.last_height) &&
      std::abs(y - table.last_y) > 0.75 * std::max(height, table.last_height))
    table.moved_away = drawn;
  table.last_y = y;
  table.last_height = height;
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
    table.ends.back().drawn = drawn;
    keep_spaced(table.ends.back());
    table.heights.push_back(height);
    // The one segment's text is the line's until a second segment starts.
    table.segments.push_back({{x, end_x, {}, drawn, drawn}});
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
  bool joined = known && x - last.end_x < gap && x - last.end_x > -gap * pdf_column_gap_factor;
  auto& segments = table.segments[at->second];
  // As far left of where the last segment starts (a column drawn before the
  // one left of it) starts one too.
  // The drawing went to another line and came back at the right of the
  // last piece: a cell after the one whose lines were drawn in between.
  const bool returned = known && table.moved_away > last.drawn && x - last.end_x > -0.1 * gap;
  // After a space drawn glyph by glyph, a justified line's widened word gap.
  const double widened = last.size == 1 && text.ends_with(' ') && std::isfinite(height) ? height : 0;
  const bool far = returned || (known && (x - last.end_x > std::max(gap * pdf_column_gap_factor, widened) ||
                                          (std::isfinite(segments.back().x0) &&
                                           x + gap * pdf_column_gap_factor < segments.back().x0)));
  joined = joined && !returned;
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
  last.drawn = drawn;
  if (accented.empty()) keep_spaced(last);
  if (far) {
    if (segments.size() == 1) segments.front().text = text;
    segments.push_back({x, end_x, std::string(piece), drawn, drawn});
  } else {
    PdfLineSegment& segment = segments.back();
    segment.last_drawn = std::max(segment.last_drawn, drawn);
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
    table.flags[at->second] |= pdf_line_spaces_doubled;
  }
  table.pieces.push_back({at->second, offset, size, x, end_x, break_gap, drawn});
  note_direction(table, at->second, piece);
  text += piece;
}

namespace {

// Whether a line drawn left to right reads from the right (`pdf_reading_order`).
bool reads_from_right(std::string_view visual, int side) {
  std::size_t left = 0;
  std::size_t right = 0;
  // The strong letters at the line's two ends: where they agree, they give its direction.
  int leftmost = -1;
  int rightmost = -1;
  for (std::size_t at = 0; at < visual.size();) {
    const auto direction = u_charDirection(static_cast<UChar32>(next_code_point(visual, at)));
    const bool l = direction == U_LEFT_TO_RIGHT;
    const bool r = direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
    left += l;
    right += r;
    if (l || r) {
      rightmost = r;
      if (leftmost < 0) leftmost = r;
    }
  }
  if (leftmost == rightmost) return leftmost == 1;
  // A sentence's closing mark at the left end, against the letters after it
  // (".noon"), closes a sentence read from the right.
  std::size_t at = 0;
  const char32_t first = next_code_point(visual, at);
  if ((first == '.' || first == '!' || first == '?' || first == 0x061F || first == 0x06D4) && at < visual.size() &&
      u_isalpha(static_cast<UChar32>(next_code_point(visual, at))))
    return true;
  return side != 0 ? side > 0 : right > left;
}

}  // namespace

std::string pdf_reading_order(std::string_view visual, int side, bool spaces_doubled) {
  std::u16string units;
  units.reserve(visual.size());
  // Where the drawn parts of a cut run are read apart: the units at which
  // a glued number starts and ends, to be set off by a space and a mark
  // of left-to-right direction once the line's direction is known.
  std::vector<std::size_t> cuts;
  bool after_letter = false;
  std::size_t number = std::string_view::npos;
  std::size_t right = 0;
  for (std::size_t at = 0; at < visual.size();) {
    const auto c = static_cast<UChar32>(next_code_point(visual, at));
    const auto direction = u_charDirection(c);
    const bool r = direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
    right += r;
    if (spaces_doubled) {
      const bool digit = c >= '0' && c <= '9';
      if (digit && after_letter && number == std::string_view::npos) number = units.size();
      if (!digit && number != std::string_view::npos) {
        if (r) {
          cuts.push_back(number);
          cuts.push_back(units.size());
        }
        number = std::string_view::npos;
      }
      after_letter = r || (digit && number != std::string_view::npos);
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
  // A line drawn left to right reads in the direction of its first strong
  // letter: the one at its left end when it reads left to right, at its
  // right end when it reads right to left. Ends that agree tell which; ends
  // that differ (either reading could be) go by a closing mark at the left,
  // by the side it stands on, else by the letters' count.
  const bool from_right = reads_from_right(visual, side);
  const bool cut = !from_right && !cuts.empty();
  if (cut) {
    std::u16string apart;
    apart.reserve(units.size() + 2 * cuts.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i <= units.size(); ++i) {
      for (; next < cuts.size() && cuts[next] == i; ++next) apart += next % 2 == 0 ? u" \u200e" : u"\u200e ";
      if (i < units.size()) apart.push_back(units[i]);
    }
    units = std::move(apart);
  }
  if (units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::string(visual);
  const auto length = static_cast<std::int32_t>(units.size());
  ubidi_setPara(bidi.get(), units.data(), length, from_right ? 1 : 0, nullptr, &status);
  std::u16string out(units.size(), u'\0');
  const std::int32_t written = ubidi_writeReordered(bidi.get(), out.data(), length, UBIDI_DO_MIRRORING, &status);
  if (U_FAILURE(status) || written < 0 || written > length) return std::string(visual);
  std::string text;
  text.reserve(visual.size());
  for (std::int32_t i = 0; i < written;) {
    UChar32 c;
    U16_NEXT(out.data(), i, written, c);
    if (c != 0x200E || !cut) append_utf8(text, static_cast<char32_t>(c));
  }
  return text;
}

namespace {

bool finite_segment(const PdfLineSegment& s) { return std::isfinite(s.x0) && std::isfinite(s.x1); }

// Two pieces stand side by side: their extents overlap or lie closer than `near`.
bool touching(const PdfPlacedPiece& a, const PdfPlacedPiece& b, double near) {
  return a.x0 <= b.x1 + near && a.x1 >= b.x0 - near;
}

// A line's piece that starts where the line under it starts a segment, and
// after which the drawing went on down there (the next piece drawn after
// the line's last is that segment's first), begins a cell: it parts the
// segment it is in, the rest being a cell of one line drawn before it
// (LibreOffice's cells of thin padding set their texts a point or two
// apart, under the gutter that parts columns). `as_drawn`: the page's lines
// whose text is still their pieces' in drawing order; each such line's
// pieces are `of` it, in drawing order.
void part_cells_at_column_starts(PdfLineTable& table, std::size_t first,
                                 const std::vector<std::vector<PdfPlacedPiece>>& of,
                                 const std::vector<bool>& as_drawn) {
  const std::size_t n = of.size();
  std::vector<std::size_t> by_y;
  for (std::size_t i = 0; i < n; ++i)
    if (std::isfinite(table.lines[first + i].y) && !table.segments[first + i].empty()) by_y.push_back(i);
  std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) {
    return table.lines[first + a].y > table.lines[first + b].y;
  });
  for (std::size_t k = 0; k + 1 < by_y.size(); ++k) {
    const std::size_t i = by_y[k];
    const std::size_t line = first + i;
    if (!as_drawn[i] || of[i].size() < 2) continue;
    const double height = table.heights[line];
    const std::size_t below = first + by_y[k + 1];
    const double dy = table.lines[line].y - table.lines[below].y;
    if (!(height > 0) || !(dy > 0.75 * height) || !(dy < 2.5 * height)) continue;
    const auto& pieces = of[i];
    const std::uint64_t after = pieces.back().drawn + 1;
    // Right to left, so that a space put in leaves the offsets before it.
    for (std::size_t at = pieces.size(); at-- > 1;) {
      const PdfPlacedPiece& piece = pieces[at];
      const PdfPlacedPiece& before = pieces[at - 1];
      if (!(piece.x0 >= before.x1 - 0.1 * piece.break_gap) || piece.offset == 0) continue;
      auto& segments = table.segments[line];
      const bool starts_below = std::any_of(table.segments[below].begin(), table.segments[below].end(),
                                            [&](const PdfLineSegment& s) {
                                              return s.drawn == after && std::abs(s.x0 - piece.x0) < 0.05;
                                            });
      if (!starts_below) continue;
      // The segment the piece is in, and the piece it starts with.
      std::size_t in = segments.size();
      while (in-- > 0 && segments[in].drawn > piece.drawn) {}
      if (in >= segments.size() || segments[in].drawn == piece.drawn) continue;
      const auto head = std::find_if(pieces.begin(), pieces.end(),
                                     [&](const PdfPlacedPiece& p) { return p.drawn == segments[in].drawn; });
      if (head == pieces.end() || head->offset >= piece.offset) continue;
      std::string& text = table.lines[line].text;
      const std::string whole = segments.size() == 1 ? text.substr(head->offset) : segments[in].text;
      // Kept only where the segment's text is the line's from its first piece on.
      const std::size_t cut = piece.offset - head->offset;
      if (cut >= whole.size() || std::string_view(text).substr(head->offset, whole.size()) != whole) continue;
      std::string left = whole.substr(0, cut);
      while (!left.empty() && left.back() == ' ') left.pop_back();
      PdfLineSegment rest{piece.x0, segments[in].x1, whole.substr(cut), piece.drawn};
      segments[in].x1 = before.x1;
      segments[in].text = std::move(left);
      segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(in) + 1, std::move(rest));
      // A piece run into the word before it gets its space.
      if (text[piece.offset - 1] != ' ') text.insert(piece.offset, " ");
    }
  }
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
  std::vector<bool> as_drawn(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t line = first + i;
    if (merged[i]) continue;
    bool right_to_left = false;
    if (table.flags[line] & pdf_line_maybe_right_to_left) {
      const std::string& text = table.lines[line].text;
      for (std::size_t at = 0; at < text.size() && !right_to_left;) right_to_left = right_to_left_letter(next_code_point(text, at));
      // Letters that would join drawn each as the font's glyph for the
      // letter alone: no shaper set them, so none turned them to the page's
      // order either. The line stands in the order it was written.
      if (right_to_left && (table.flags[line] & pdf_line_unjoined_letter) && !(table.flags[line] & pdf_line_joined_letter) &&
          holds_joining_pair(text))
        right_to_left = false;
    }
    if (!gained[i] && !right_to_left) {
      as_drawn[i] = true;
      continue;
    }
    const bool doubled = table.flags[line] & pdf_line_spaces_doubled;
    if (!gained[i] && of[i].size() == 1) {
      table.lines[line].text = pdf_reading_order(table.lines[line].text, side_of(i), doubled);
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
      // A segment reads in its line's direction, where its own ends leave it open.
      const int side = side_of(i);
      if (segments.size() > 1) {
        const int direction = reads_from_right(text, side) ? 1 : -1;
        for (PdfLineSegment& segment : segments) segment.text = pdf_reading_order(segment.text, direction);
      }
      text = pdf_reading_order(text, side, doubled);
    }
    table.segments[line] = std::move(segments);
    texts.emplace_back(line, std::move(text));
  }
  for (auto& [line, text] : texts) table.lines[line].text = std::move(text);
  part_cells_at_column_starts(table, first, of, as_drawn);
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

// One segment of a page's line: its line (in the page's lines), its segment
// there, its sides and baseline, and where it came in the drawing.
struct PdfPart {
  std::size_t line;
  std::size_t segment;
  double x0;
  double x1;
  double y;
  std::uint64_t drawn;
  std::size_t words = 1;
  bool mark = false;  // a list's mark alone: a bullet
  bool unlatin = false;  // no left-to-right letter: a right-to-left run's word, or a number
  bool backward = false;  // a right-to-left letter, none left to right
};

// A part that holds no left-to-right letter: the words of a right-to-left
// run, kept apart as drawn (see join_drawn_words), and the numbers among them.
bool without_left_to_right(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (u_charDirection(static_cast<UChar32>(next_code_point(text, at))) == U_LEFT_TO_RIGHT) return false;
  return true;
}

// A part that is one bullet glyph: •, ◦, ▪, ●, ‣, ⁃, or a Symbol font's
// (its private-use U+F0xx, as LibreOffice's OpenSymbol and Word's Symbol map them).
bool list_mark(std::string_view text) {
  text = trim_space(text);
  std::size_t at = 0;
  if (text.empty()) return false;
  const char32_t c = next_code_point(text, at);
  if (at != text.size()) return false;
  return (c >= 0xF000 && c <= 0xF0FF) || c == 0x2022 || c == 0x25E6 || c == 0x25AA || c == 0x25CF || c == 0x2023 ||
         c == 0x2043;
}

// Lines joined by the white space around them: the box of their glyphs, the
// baseline of the top one and the parts, top first.
struct PdfBlock {
  double x0;
  double x1;
  double top;
  double bottom;
  double first_y;
  std::vector<std::size_t> parts;
};

double overlap(const PdfPart& a, const PdfPart& b) { return std::min(a.x1, b.x1) - std::max(a.x0, b.x0); }

std::size_t root_of(std::vector<std::size_t>& up, std::size_t i) {
  while (up[i] != i) i = up[i] = up[up[i]];
  return i;
}

// The boxes that stand in a row with another of their height, the two
// touching (within `near`): a ruled table's cells. A frame about a figure or
// a page stands in no such row.
std::vector<std::size_t> pdf_cell_boxes(const std::vector<PdfBox>& boxes, double near) {
  std::vector<std::size_t> in_row;
  if (boxes.empty()) return in_row;
  // By their left sides: the box that starts where one ends is looked up.
  std::vector<std::size_t> by_left(boxes.size());
  for (std::size_t i = 0; i < by_left.size(); ++i) by_left[i] = i;
  std::sort(by_left.begin(), by_left.end(), [&](std::size_t a, std::size_t b) { return boxes[a].x0 < boxes[b].x0; });
  std::vector<bool> rowed(boxes.size(), false);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const PdfBox& a = boxes[i];
    auto at = std::lower_bound(by_left.begin(), by_left.end(), a.x1 - near,
                               [&](std::size_t b, double x) { return boxes[b].x0 < x; });
    for (; at != by_left.end() && boxes[*at].x0 <= a.x1 + near; ++at) {
      const PdfBox& b = boxes[*at];
      if (*at != i && std::abs(a.y0 - b.y0) <= near && std::abs(a.y1 - b.y1) <= near) rowed[i] = rowed[*at] = true;
    }
  }
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (rowed[i]) in_row.push_back(i);
  return in_row;
}

// The smallest of the cells (`pdf_cell_boxes`) holding the span x0..x1 at
// height y; `boxes.size()` where none does.
std::size_t pdf_cell_of(const std::vector<PdfBox>& boxes, const std::vector<std::size_t>& cells, double x0, double x1,
                        double y, double near) {
  std::size_t out = boxes.size();
  double least = std::numeric_limits<double>::infinity();
  for (const std::size_t i : cells) {
    const PdfBox& box = boxes[i];
    if (x0 >= box.x0 - near && x1 <= box.x1 + near && y > box.y0 && y < box.y1) {
      const double area = (box.x1 - box.x0) * (box.y1 - box.y0);
      if (area < least) {
        least = area;
        out = i;
      }
    }
  }
  return out;
}

// How far below (above) a part the parts looked at for the next line reach: a
// page of three columns holds three parts a line, each maybe split once more.
constexpr std::size_t pdf_part_reach = 48;

// The page's segmentation: parts, the line step, and the blocks.
class PdfPageLayout {
 public:
  PdfPageLayout(const std::vector<PdfTextLine>& lines, const std::vector<std::vector<PdfLineSegment>>& segments,
                bool from_right, const std::vector<PdfBox>& boxes)
      : lines_(lines), from_right_(from_right), boxes_(boxes) {
    line_first_.resize(lines.size() + 1);
    std::vector<std::size_t> placeless;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line_first_[i] = parts_.size();
      for (std::size_t k = 0; k < segments[i].size(); ++k) {
        const PdfLineSegment& s = segments[i][k];
        if (!std::isfinite(lines[i].y)) {
          usable_ = false;
          return;
        }
        // A part at no known place stands across the page.
        if (!std::isfinite(s.x0)) placeless.push_back(parts_.size());
        // A part of unknown widths ends where its letters would at half the
        // line step each (set once the step is known).
        else if (!std::isfinite(s.x1)) unmeasured_.push_back(parts_.size());
        const std::string_view text = segments[i].size() == 1 ? std::string_view(lines[i].text) : s.text;
        parts_.push_back({i, k, s.x0, std::isfinite(s.x1) ? std::max(s.x1, s.x0) : s.x0, lines[i].y, s.drawn,
                          1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')),
                          list_mark(text), without_left_to_right(text),
                          maybe_right_to_left(text) && without_left_to_right(text)});
      }
    }
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    for (const PdfPart& part : parts_)
      if (std::isfinite(part.x0)) {
        left = std::min(left, part.x0);
        right = std::max(right, std::isfinite(part.x1) ? part.x1 : part.x0);
      }
    if (!std::isfinite(left)) left = right = 0;
    for (const std::size_t p : placeless) {
      parts_[p].x0 = left;
      parts_[p].x1 = right;
    }
    line_first_[lines.size()] = parts_.size();
    usable_ = parts_.size() >= 2;
    // First as if set at ten points, then at the step that shows.
    step_ = 12;
    for (int pass = 0; pass < (unmeasured_.empty() ? 1 : 2) && usable_; ++pass) {
      for (const std::size_t p : unmeasured_) {
        const PdfPart& part = parts_[p];
        const PdfLineSegment& s = segments[part.line][part.segment];
        const std::string_view text = segments[part.line].size() == 1 ? std::string_view(lines[part.line].text) : s.text;
        std::size_t letters = 0;
        for (const char c : text) letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        parts_[p].x1 = part.x0 + 0.5 * step_ / 1.2 * static_cast<double>(letters);
      }
      measure();
    }
    if (usable_) link();
  }

  bool usable() const { return usable_; }

  // A part in reading order, and whether it joins the part before it where
  // that is of its line (both read in one row).
  struct Read {
    std::size_t part;
    bool joins;
  };
  std::vector<Read> order();

  const std::vector<PdfPart>& parts() const { return parts_; }
  // The sides of the first gutter the reading crossed (none where it crossed none).
  std::optional<std::pair<double, double>> first_gutter;

 private:
  // The nearest part below (above) that shares some of its width.
  std::size_t near_below(std::size_t p) const {
    for (std::size_t q = line_first_[parts_[p].line + 1]; q < parts_.size() && q < p + pdf_part_reach; ++q)
      if (overlap(parts_[p], parts_[q]) > 0) return q;
    return none;
  }
  std::size_t near_above(std::size_t q) const {
    const std::size_t first = line_first_[parts_[q].line];
    for (std::size_t p = first; p-- > 0 && p + pdf_part_reach > q;)
      if (overlap(parts_[p], parts_[q]) > 0) return p;
    return none;
  }
  // The parts of part p's line that share some of part q's width.
  std::size_t sharing(std::size_t p, std::size_t q) const {
    std::size_t n = 0;
    for (std::size_t r = line_first_[parts_[p].line]; r < line_first_[parts_[p].line + 1]; ++r)
      n += overlap(parts_[r], parts_[q]) > 0;
    return n;
  }

  // Whether the wider of a part p and the part q under it reaches over
  // another column's part within three lines of it on the other's side (a
  // heading over two columns, a line under two): a part it covers that the
  // narrower one does not.
  bool reaches_over(std::size_t p, std::size_t q) const {
    const bool upper = parts_[p].x1 - parts_[p].x0 >= parts_[q].x1 - parts_[q].x0;
    const std::size_t wide = upper ? p : q;
    const std::size_t narrow = upper ? q : p;
    if (upper) {
      for (std::size_t r = line_first_[parts_[q].line + 1]; r < parts_.size() && r < q + pdf_part_reach; ++r) {
        if (parts_[q].y - parts_[r].y > 3 * step_) break;
        if (overlap(parts_[r], parts_[wide]) > 0 && overlap(parts_[r], parts_[narrow]) <= 0) return true;
      }
      for (std::size_t r = line_first_[parts_[q].line]; r < line_first_[parts_[q].line + 1]; ++r)
        if (r != q && overlap(parts_[r], parts_[wide]) > 0) return true;
      return false;
    }
    for (std::size_t r = line_first_[parts_[p].line]; r-- > 0 && r + pdf_part_reach > p;) {
      if (parts_[r].y - parts_[p].y > 3 * step_) break;
      if (overlap(parts_[r], parts_[wide]) > 0 && overlap(parts_[r], parts_[narrow]) <= 0) return true;
    }
    return false;
  }
  // Whether a part of another column, over q or beside it, came in the
  // drawing between p and the part q under it: a line drawn after the next
  // column is not the rest of p's, nor is a cell drawn after the row's next.
  bool drawn_between(std::size_t p, std::size_t q) const {
    const std::size_t from = rank_[p];
    const std::size_t to = rank_[q];
    if (to <= from + 1) return false;
    if (!(parts_[q].drawn > parts_[p].drawn + 1)) return false;
    if (to - from > pdf_part_reach) return true;
    for (std::size_t k = from + 1; k < to; ++k) {
      const PdfPart& r = parts_[by_drawing_[k]];
      if (r.drawn > parts_[p].drawn && r.drawn < parts_[q].drawn && r.y >= parts_[q].y && overlap(r, parts_[p]) <= 0)
        return true;
    }
    return false;
  }

  // The line step: the median distance from a part to the next one under it.
  void measure() {
    std::vector<double> steps;
    by_drawing_.resize(parts_.size());
    for (std::size_t p = 0; p < parts_.size(); ++p) by_drawing_[p] = p;
    std::stable_sort(by_drawing_.begin(), by_drawing_.end(),
                     [&](std::size_t a, std::size_t b) { return parts_[a].drawn < parts_[b].drawn; });
    rank_.resize(parts_.size());
    for (std::size_t k = 0; k < parts_.size(); ++k) rank_[by_drawing_[k]] = k;
    below_.assign(parts_.size(), none);
    above_.assign(parts_.size(), none);
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      below_[p] = near_below(p);
      above_[p] = near_above(p);
      if (below_[p] != none && parts_[p].y - parts_[below_[p]].y > 0) steps.push_back(parts_[p].y - parts_[below_[p]].y);
    }
    if (steps.empty()) {
      usable_ = false;
      return;
    }
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    step_ = *middle;
    const double height = step_ / 1.2;
    gutter_ = 0.25 * height;
  }

  // A part and the one under it are one block's where each is the other's
  // nearest, no further apart than a line and a half less a little, one
  // standing within the other's sides (a paragraph's indent or its short
  // last line off them), and neither reaching over another part of the
  // other's line (a heading over two columns); but that a line where another
  // column starts after white space (the next row of a table of cells of
  // many lines) starts a block in every column whose part over it was not
  // drawn just before it (balanced columns, drawn each top to bottom,
  // continue past another's paragraph gap).
  void link() {
    std::vector<std::size_t> up(parts_.size());
    for (std::size_t i = 0; i < up.size(); ++i) up[i] = i;
    const double tolerance = 2.5 * step_ / 1.2;
    std::vector<bool> row_start(lines_.size(), false);
    for (std::size_t q = 0; q < parts_.size(); ++q) {
      const std::size_t p = above_[q];
      // White over it: a row's start.
      if (p != none && parts_[p].y - parts_[q].y > 1.8 * step_) row_start[parts_[q].line] = true;
    }
    // A part of p's line joined to nothing over it that reaches over two of
    // q's line (a line across the gutters of the columns under it, its
    // columns over it ended) parts every column there.
    std::vector<bool> joined_up(parts_.size(), false);
    // Neighbouring words of a right-to-left run (and a number among them)
    // under it count as one part: they stand in one column.
    const auto runs_under = [&](std::size_t q, std::size_t x) {
      std::size_t n = 0;
      std::size_t run = 0;  // parts in the run so far
      bool backward = false;
      const auto close = [&] {
        n += backward ? std::min<std::size_t>(run, 1) : run;
        run = 0;
        backward = false;
      };
      for (std::size_t r = line_first_[parts_[q].line]; r < line_first_[parts_[q].line + 1]; ++r) {
        if (overlap(parts_[r], parts_[x]) <= 0 || !parts_[r].unlatin) {
          close();
          n += overlap(parts_[r], parts_[x]) > 0;
          continue;
        }
        ++run;
        backward = backward || parts_[r].backward;
      }
      close();
      return n;
    };
    const auto parted = [&](std::size_t p, std::size_t q) {
      for (std::size_t x = line_first_[parts_[p].line]; x < line_first_[parts_[p].line + 1]; ++x)
        if (x != p && !joined_up[x] && runs_under(q, x) > 1) return true;
      return false;
    };
    const std::vector<std::size_t> cell = cells();
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      const std::size_t q = below_[p];
      if (q == none || above_[q] != p || cell[p] != cell[q]) continue;
      const PdfPart& a = parts_[p];
      const PdfPart& b = parts_[q];
      if (a.y - b.y > 1.45 * step_) continue;
      const bool under = b.x0 >= a.x0 - tolerance && b.x1 <= a.x1 + tolerance;
      const bool over = a.x0 >= b.x0 - tolerance && a.x1 <= b.x1 + tolerance;
      if (!(under || over) || sharing(p, q) != 1 || sharing(q, p) != 1 || reaches_over(p, q)) continue;
      if (drawn_between(p, q) || parted(p, q)) continue;
      if (row_start[b.line] && line_first_[b.line + 1] - line_first_[b.line] > 1 && rank_[q] != rank_[p] + 1) continue;
      up[root_of(up, p)] = root_of(up, q);
      joined_up[q] = true;
    }
    // A cell's parts are one block, however far apart its lines.
    std::vector<std::size_t> first_in(boxes_.size(), none);
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      if (cell[p] == none) continue;
      if (first_in[cell[p]] == none) first_in[cell[p]] = p;
      else up[root_of(up, p)] = root_of(up, first_in[cell[p]]);
    }
    std::vector<std::size_t> block_of(parts_.size(), none);
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      const std::size_t r = root_of(up, p);
      if (block_of[r] == none) {
        block_of[r] = blocks_.size();
        blocks_.push_back({parts_[p].x0, parts_[p].x1, parts_[p].y, parts_[p].y, parts_[p].y, {}});
      }
      PdfBlock& block = blocks_[block_of[r]];
      block.x0 = std::min(block.x0, parts_[p].x0);
      block.x1 = std::max(block.x1, parts_[p].x1);
      block.bottom = std::min(block.bottom, parts_[p].y);
      block.parts.push_back(p);
    }
  }

  // Each part's cell (its index in the page's boxes, `none` outside any):
  // the smallest box holding the part that stands in a row with another box
  // of its height, the two touching (a ruled table's row). A frame about a
  // figure or a page stands in no such row.
  std::vector<std::size_t> cells() const {
    std::vector<std::size_t> out(parts_.size(), none);
    const double near = 0.1 * step_;
    const std::vector<std::size_t> in_row = pdf_cell_boxes(boxes_, near);
    if (in_row.empty()) return out;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      const PdfPart& part = parts_[p];
      const std::size_t cell = pdf_cell_of(boxes_, in_row, part.x0, part.x1, part.y, near);
      if (cell != boxes_.size()) out[p] = cell;
    }
    return out;
  }

  // The blocks split at the white stripes running down (across) the whole region.
  std::vector<std::vector<std::size_t>> columns_of(std::vector<std::size_t> region) const {
    std::sort(region.begin(), region.end(), [&](std::size_t a, std::size_t b) { return blocks_[a].x0 < blocks_[b].x0; });
    std::vector<std::vector<std::size_t>> out;
    double reach = -std::numeric_limits<double>::infinity();
    for (const std::size_t b : region) {
      if (out.empty() || blocks_[b].x0 > reach + gutter_ || (blocks_[b].x0 > reach && parted_from(out.back(), b)))
        out.emplace_back();
      out.back().push_back(b);
      reach = std::max(reach, blocks_[b].x1);
    }
    return out;
  }
  // Whether a line of block b was parted from one of the column's blocks at
  // its left: cells of a row whose texts nearly touch, drawn apart, are
  // columns however narrow the white between them.
  bool parted_from(const std::vector<std::size_t>& column, std::size_t b) const {
    for (const std::size_t p : blocks_[b].parts)
      for (const std::size_t c : column)
        for (const std::size_t q : blocks_[c].parts)
          if (parts_[q].line == parts_[p].line && parts_[q].x1 <= parts_[p].x0) return true;
    return false;
  }
  std::vector<std::vector<std::size_t>> bands_of(std::vector<std::size_t> region) const {
    std::sort(region.begin(), region.end(), [&](std::size_t a, std::size_t b) { return blocks_[a].top > blocks_[b].top; });
    std::vector<std::vector<std::size_t>> out;
    double reach = std::numeric_limits<double>::infinity();
    for (const std::size_t b : region) {
      if (out.empty() || blocks_[b].top < reach - 0.01) out.emplace_back();
      out.back().push_back(b);
      reach = std::min(reach, blocks_[b].bottom);
    }
    return out;
  }

  // Columns that stand in rows with their neighbours are read together.
  std::vector<std::vector<std::size_t>> read_together(std::vector<std::vector<std::size_t>> columns, bool whole) const {
    std::vector<std::vector<std::size_t>> kept = {columns.front()};
    for (std::size_t c = 1; c < columns.size(); ++c) {
      if (rows_of(columns[c - 1], columns[c], whole)) {
        kept.back().insert(kept.back().end(), columns[c].begin(), columns[c].end());
      } else {
        kept.push_back(columns[c]);
      }
    }
    return kept;
  }

  // Bands that go on a column of the band over (under) them: a column
  // longer than the others, its text under their ends (a heading over one
  // column, over the others' tops), where the drawing puts it before the
  // columns read after it (after those read before it). One drawn after
  // them (a closing line under the block) is a band of its own.
  std::vector<std::vector<std::size_t>> continued(std::vector<std::vector<std::size_t>> bands, bool whole) const {
    const auto drawn_range = [&](const std::vector<std::size_t>& blocks) {
      std::uint64_t lo = std::numeric_limits<std::uint64_t>::max();
      std::uint64_t hi = 0;
      for (const std::size_t b : blocks)
        for (const std::size_t p : blocks_[b].parts) {
          lo = std::min(lo, parts_[p].drawn);
          hi = std::max(hi, parts_[p].drawn);
        }
      return std::pair{lo, hi};
    };
    const auto columns_with = [&](const std::vector<std::size_t>& blocks) {
      auto columns = columns_of(blocks);
      if (columns.size() > 1) columns = read_together(std::move(columns), whole);
      if (from_right_) std::reverse(columns.begin(), columns.end());
      return columns;
    };
    std::vector<std::vector<std::size_t>> out;
    std::vector<std::size_t> acc = std::move(bands.front());
    std::size_t acc_columns = columns_with(acc).size();
    for (std::size_t k = 1; k < bands.size(); ++k) {
      std::vector<std::size_t>& band = bands[k];
      std::vector<std::size_t> both = acc;
      both.insert(both.end(), band.begin(), band.end());
      const auto columns = columns_with(both);
      const std::size_t band_columns = columns_with(band).size();
      bool goes_on = false;
      // Whether each column's share of `piece` is drawn before the columns
      // read after it (`under`: and after the column's own blocks over it,
      // as its rest is; a page's note or running foot drawn before the
      // columns over it is no column's foot), or after those read before it.
      const auto drawn_in_place = [&](const std::vector<std::size_t>& piece, bool under) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          std::vector<std::size_t> share;
          std::vector<std::size_t> own;
          for (const std::size_t b : columns[c])
            (std::find(piece.begin(), piece.end(), b) != piece.end() ? share : own).push_back(b);
          if (share.empty()) continue;
          const auto [first, last] = drawn_range(share);
          if (under && !own.empty() && !(first > drawn_range(own).second)) return false;
          if (under ? c + 1 == columns.size() : c == 0) continue;
          std::uint64_t beyond = under ? 0 : std::numeric_limits<std::uint64_t>::max();
          for (std::size_t d = under ? c + 1 : 0; d < (under ? columns.size() : c); ++d)
            for (const std::size_t b : columns[d])
              if (std::find(piece.begin(), piece.end(), b) == piece.end()) {
                const auto [lo, hi] = drawn_range({b});
                beyond = under ? std::max(beyond, hi) : std::min(beyond, lo);
              }
          if (under ? !(first < beyond) : !(last > beyond)) return false;
        }
        return true;
      };
      if (columns.size() > 1 && acc_columns == columns.size() && band_columns < columns.size()) {
        // Under the block, in columns of it.
        goes_on = drawn_in_place(band, true);
      } else if (columns.size() > 1 && band_columns == columns.size() && acc_columns < columns.size()) {
        // Over the block, in columns of it.
        goes_on = drawn_in_place(acc, false);
      }
      // Bands of the same columns, met at white space the columns share by
      // chance (paragraphs ending level), are one block of columns, but
      // for rows of cells.
      // (drawn column by column across the white: a block of columns drawn
      // before the next is a band of its own).
      if (!goes_on && columns.size() > 1 && acc_columns == columns.size() && band_columns == columns.size())
        goes_on = !run_through(both, columns, bands_of(both)).second &&
                  !(drawn_range(acc).second < drawn_range(band).first);
      if (goes_on) {
        acc = std::move(both);
        acc_columns = columns.size();
      } else {
        out.push_back(std::move(acc));
        acc = std::move(band);
        acc_columns = columns_with(acc).size();
      }
    }
    out.push_back(std::move(acc));
    return out;
  }

  // Whether the columns run through every band (each band holds a block of
  // each and no more columns of its own), and whether the bands are rows of
  // cells: every block of a band starts at one height, a few lines a cell,
  // each band drawn before the next.
  std::pair<bool, bool> run_through(const std::vector<std::size_t>& region,
                                    const std::vector<std::vector<std::size_t>>& columns,
                                    const std::vector<std::vector<std::size_t>>& bands) const {
    bool through = true;
    bool aligned = true;
    std::size_t cells = 0;
    for (const auto& band : bands) {
      std::vector<bool> touched(columns.size(), false);
      std::vector<double> tops(columns.size(), -std::numeric_limits<double>::infinity());
      for (const std::size_t b : band)
        for (std::size_t c = 0; c < columns.size(); ++c)
          if (std::find(columns[c].begin(), columns[c].end(), b) != columns[c].end()) {
            touched[c] = true;
            tops[c] = std::max(tops[c], blocks_[b].first_y);
          }
      through = through && std::all_of(touched.begin(), touched.end(), [](bool t) { return t; });
      if (through)
        for (std::size_t c = 1; c < columns.size(); ++c) aligned = aligned && std::abs(tops[c] - tops[0]) < 0.25 * step_;
      // A cell is one block from the row's top (a list's marks aside).
      for (const std::size_t b : band)
        if (blocks_[b].x1 - blocks_[b].x0 >= 2 * step_ && !(std::abs(blocks_[b].first_y - tops[0]) < 0.25 * step_))
          aligned = false;
      if (through && columns.size() > 1) {
        auto own = columns_of(band);
        if (own.size() > columns.size() && read_together(std::move(own), false).size() > columns.size()) through = false;
      }
      cells += columns.size();
    }
    // Drawn row by row, as tables are (columns of text are drawn column by column).
    bool by_rows = true;
    std::uint64_t drawn_before = 0;
    for (const auto& band : bands) {
      std::uint64_t lo = std::numeric_limits<std::uint64_t>::max();
      std::uint64_t hi = 0;
      for (const std::size_t b : band)
        for (const std::size_t p : blocks_[b].parts) {
          lo = std::min(lo, parts_[p].drawn);
          hi = std::max(hi, parts_[p].drawn);
        }
      by_rows = by_rows && lo >= drawn_before;
      drawn_before = std::max(drawn_before, hi);
    }
    return {through, through && aligned && by_rows && lines_in(region) <= 6 * cells};
  }

  bool one_line(const std::vector<std::size_t>& region) const {
    for (const std::size_t b : region)
      for (const std::size_t p : blocks_[b].parts)
        if (parts_[p].line != parts_[blocks_[region.front()].parts.front()].line) return false;
    return true;
  }

  std::size_t lines_in(const std::vector<std::size_t>& region) const {
    std::size_t n = 0;
    for (const std::size_t b : region) n += blocks_[b].parts.size();
    return n;
  }

  // Columns whose lines stand in rows with each other's, short or filling
  // little of their width, are a table's or a form's: read row by row.
  // `few`: on a page of fewer than five lines in such parts.
  bool rows_of(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b, bool few) const;

  void emit_rows(const std::vector<std::size_t>& region, std::vector<Read>& out) const {
    std::vector<std::size_t> all;
    for (const std::size_t b : region) all.insert(all.end(), blocks_[b].parts.begin(), blocks_[b].parts.end());
    std::sort(all.begin(), all.end(), [&](std::size_t a, std::size_t b) {
      if (parts_[a].y != parts_[b].y) return parts_[a].y > parts_[b].y;
      return from_right_ ? parts_[a].x0 > parts_[b].x0 : parts_[a].x0 < parts_[b].x0;
    });
    for (std::size_t k = 0; k < all.size(); ++k) out.push_back({all[k], k > 0});
  }

  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  const std::vector<PdfTextLine>& lines_;
  bool from_right_;
  const std::vector<PdfBox>& boxes_;
  bool usable_ = true;
  std::vector<PdfPart> parts_;
  std::vector<std::size_t> line_first_;
  std::vector<std::size_t> unmeasured_;
  std::vector<std::size_t> below_;
  std::vector<std::size_t> above_;
  std::vector<std::size_t> by_drawing_;
  std::vector<std::size_t> rank_;
  std::vector<PdfBlock> blocks_;
  double step_ = 0;
  double gutter_ = 0;
};

bool PdfPageLayout::rows_of(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b, bool few) const {
  struct Side {
    std::vector<double> ys;
    double x0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double widths = 0;
    std::size_t parts = 0;
    std::size_t words = 0;
  };
  const auto side_of = [&](const std::vector<std::size_t>& region) {
    Side side;
    for (const std::size_t k : region)
      for (const std::size_t p : blocks_[k].parts) {
        side.ys.push_back(parts_[p].y);
        side.x0 = std::min(side.x0, parts_[p].x0);
        side.x1 = std::max(side.x1, parts_[p].x1);
        side.widths += parts_[p].x1 - parts_[p].x0;
        side.words += parts_[p].words;
        ++side.parts;
      }
    std::sort(side.ys.begin(), side.ys.end());
    side.ys.erase(std::unique(side.ys.begin(), side.ys.end()), side.ys.end());
    return side;
  };
  // Blocks side by side within one are columns of their own, not a table's.
  const auto stacked = [&](const std::vector<std::size_t>& region) {
    for (const std::size_t i : region)
      for (const std::size_t j : region)
        if (i < j && blocks_[i].bottom <= blocks_[j].top && blocks_[j].bottom <= blocks_[i].top) return false;
    return true;
  };
  if (!stacked(a) || !stacked(b)) return false;
  // A list's marks start the lines of their items' column, never go on the
  // lines of the column before it across the gutter.
  const auto marks = [&](const std::vector<std::size_t>& region) {
    for (const std::size_t k : region)
      for (const std::size_t p : blocks_[k].parts)
        if (!parts_[p].mark) return false;
    return true;
  };
  if (marks(from_right_ ? a : b)) return false;
  const Side left = side_of(a);
  const Side right = side_of(b);
  // A column's width reaches to the next one's start; the last one's is the
  // one before's. Lines of a few words a part are a table's, not prose.
  const double width = right.x0 - left.x0;
  const bool empty = width > 0 && left.widths < 0.6 * width * static_cast<double>(left.parts) &&
                     right.widths < 0.6 * width * static_cast<double>(right.parts) &&
                     left.words < 3 * left.parts && right.words < 3 * right.parts;
  if (empty) return true;
  const auto& fewer = left.ys.size() <= right.ys.size() ? left.ys : right.ys;
  const auto& more = left.ys.size() <= right.ys.size() ? right.ys : left.ys;
  for (const double y : fewer) {
    const auto at = std::lower_bound(more.begin(), more.end(), y - 0.05 * step_);
    if (at == more.end() || *at > y + 0.05 * step_) return false;
  }
  // A list's marks beside its items; a page of a few lines in two parts
  // (not of prose: two short columns of text stay columns).
  const bool prose = left.words >= 3 * left.parts || right.words >= 3 * right.parts;
  return (few && fewer.size() < 5 && !prose) || left.x1 - left.x0 < 2 * step_ || right.x1 - right.x0 < 2 * step_;
}

std::vector<PdfPageLayout::Read> PdfPageLayout::order() {
  std::vector<Read> out;
  out.reserve(parts_.size());
  std::vector<std::size_t> all(blocks_.size());
  for (std::size_t b = 0; b < all.size(); ++b) all[b] = b;
  // Regions still to read, the next one last.
  std::vector<std::vector<std::size_t>> pending = {std::move(all)};
  // Regions read row by row whatever their gutters: a band of one line, but
  // that its parts stand each in a column of its own of the nearest band of
  // more lines over it (under it, where none is over it).
  std::vector<bool> as_rows = {false};
  const auto push_reversed = [&](std::vector<std::vector<std::size_t>>& regions, bool banded = false) {
    for (std::size_t k = regions.size(); k-- > 0;) {
      bool row = false;
      if (banded && one_line(regions[k])) {
        row = true;
        std::size_t near = k;
        for (std::size_t j = k; j-- > 0;)
          if (!one_line(regions[j])) {
            near = j;
            break;
          }
        if (near == k)
          for (std::size_t j = k + 1; j < regions.size(); ++j)
            if (!one_line(regions[j])) {
              near = j;
              break;
            }
        if (near != k) {
          const auto by = columns_of(regions[near]);
          std::vector<bool> taken(by.size(), false);
          bool own = by.size() > 1;
          for (const std::size_t b : regions[k]) {
            std::size_t reached = 0;
            std::size_t which = 0;
            for (std::size_t c = 0; c < by.size(); ++c) {
              double x0 = std::numeric_limits<double>::infinity();
              double x1 = -x0;
              for (const std::size_t d : by[c]) {
                x0 = std::min(x0, blocks_[d].x0);
                x1 = std::max(x1, blocks_[d].x1);
              }
              if (blocks_[b].x0 < x1 && blocks_[b].x1 > x0) {
                ++reached;
                which = c;
              }
            }
            own = own && reached == 1 && !taken[which];
            if (reached == 1) taken[which] = true;
          }
          row = !own;
        }
      }
      pending.push_back(std::move(regions[k]));
      as_rows.push_back(row);
    }
  };
  bool page = true;
  while (!pending.empty()) {
    std::vector<std::size_t> region = std::move(pending.back());
    pending.pop_back();
    const bool rows = as_rows.back();
    as_rows.pop_back();
    const bool whole = page;
    page = false;
    if (region.size() == 1 || rows) {
      emit_rows(region, out);
      continue;
    }
    auto columns = columns_of(region);
    auto bands = bands_of(region);
    if (columns.size() > 1) {
      columns = read_together(std::move(columns), whole);
      if (columns.size() == 1) {
        emit_rows(region, out);
        continue;
      }
    }
    if (bands.size() > 1) bands = continued(std::move(bands), whole);
    if (columns.size() > 1 && bands.size() > 1) {
      // Bands left apart by `continued` come first: a heading over the
      // columns, a closing line under them, another count of columns, a
      // block of columns drawn before the next, rows of cells.
      push_reversed(bands, true);
      continue;
    }
    if (columns.size() > 2) {
      // Neighbouring columns in rows of cells (a table beside text) are
      // one region, read row by row.
      std::vector<std::vector<std::size_t>> kept = {columns.front()};
      for (std::size_t c = 1; c < columns.size(); ++c) {
        std::vector<std::size_t> pair = columns[c - 1];
        pair.insert(pair.end(), columns[c].begin(), columns[c].end());
        const auto pair_bands = bands_of(pair);
        if (pair_bands.size() > 1 &&
            run_through(pair, {columns[c - 1], columns[c]}, pair_bands).second) {
          kept.back().insert(kept.back().end(), columns[c].begin(), columns[c].end());
        } else {
          kept.push_back(columns[c]);
        }
      }
      columns = std::move(kept);
    }
    if (columns.size() > 1) {
      if (from_right_) std::reverse(columns.begin(), columns.end());
      if (!first_gutter) {
        const double inf = std::numeric_limits<double>::infinity();
        double x0 = inf;
        double x1 = -inf;
        for (const std::size_t b : columns[0]) {
          x0 = std::min(x0, blocks_[b].x0);
          x1 = std::max(x1, blocks_[b].x1);
        }
        double next = from_right_ ? -inf : inf;
        for (const std::size_t b : columns[1])
          next = from_right_ ? std::max(next, blocks_[b].x1) : std::min(next, blocks_[b].x0);
        first_gutter = from_right_ ? std::pair{(x0 + next) / 2, inf} : std::pair{-inf, (x1 + next) / 2};
      }
      push_reversed(columns);
      continue;
    }
    if (bands.size() > 1) {
      push_reversed(bands, true);
      continue;
    }
    emit_rows(region, out);
  }
  return out;
}

// The words of a justified line drawn one by one (fpdf2 shaping its text)
// stand further apart than a gutter: neighbouring segments of a line are
// one where nothing else was drawn between them and a segment of the line
// over or under it (a line step away) runs across the middle of the white
// between them, as no line crosses a gutter, or both stand in one ruled
// cell (of `boxes`: a cell holds no columns, and its lines' neighbours may be
// the next cell's, set at other heights). Right-to-left segments stay apart
// (each read in its own order); the other columns' words on their line
// still join.
void join_drawn_words(const std::vector<PdfTextLine>& lines, std::vector<std::vector<PdfLineSegment>>& segments,
                      const std::vector<PdfBox>& boxes) {
  // Each segment's span in the drawing, by its first piece.
  struct Span {
    std::uint64_t first;
    std::uint64_t last;
  };
  std::vector<Span> spans;
  std::vector<double> steps;
  bool split = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const PdfLineSegment& s : segments[i]) spans.push_back({s.drawn, std::max(s.drawn, s.last_drawn)});
    split = split || segments[i].size() > 1;
    if (i > 0 && lines[i - 1].y > lines[i].y) steps.push_back(lines[i - 1].y - lines[i].y);
  }
  if (!split || steps.empty()) return;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  // The latest end of the spans up to each: whether one drawn before a
  // place runs past it.
  std::vector<std::uint64_t> reach_of(spans.size());
  for (std::size_t k = 0; k < spans.size(); ++k)
    reach_of[k] = std::max(spans[k].last, k > 0 ? reach_of[k - 1] : 0);
  // Nothing of another segment drawn after `end` and before `next` starts.
  const auto in_turn = [&](std::uint64_t end, std::uint64_t next) {
    if (!(end < next)) return false;
    const auto at = std::lower_bound(spans.begin(), spans.end(), next,
                                     [](const Span& s, std::uint64_t v) { return s.first < v; });
    if (at == spans.begin()) return true;
    const std::size_t before = static_cast<std::size_t>(at - spans.begin()) - 1;
    // The one before `next` is the segment ending at `end` (or within it).
    return spans[before].first <= end && reach_of[before] <= end;
  };
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  const double reach = 1.5 * *middle;
  const double near = 0.1 * *middle;
  const std::vector<std::size_t> cells = pdf_cell_boxes(boxes, near);
  const auto one_cell = [&](std::size_t i, const PdfLineSegment& a, const PdfLineSegment& b) {
    if (cells.empty()) return false;
    const std::size_t cell = pdf_cell_of(boxes, cells, a.x0, a.x1, lines[i].y, near);
    return cell != boxes.size() && cell == pdf_cell_of(boxes, cells, b.x0, b.x1, lines[i].y, near);
  };
  const auto finite = [](const PdfLineSegment& s) { return std::isfinite(s.x0) && std::isfinite(s.x1); };
  const auto right_to_left = [](std::string_view text) {
    if (!maybe_right_to_left(text)) return false;
    for (std::size_t at = 0; at < text.size();)
      if (right_to_left_letter(next_code_point(text, at))) return true;
    return false;
  };
  // Whether a segment of line k crosses x (line k a step from line i).
  const auto crossed = [&](std::size_t i, std::size_t k, double x) {
    if (!(std::abs(lines[k].y - lines[i].y) <= reach)) return false;
    return std::any_of(segments[k].begin(), segments[k].end(),
                       [&](const PdfLineSegment& s) { return finite(s) && s.x0 < x && s.x1 > x; });
  };
  std::vector<bool> kept(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) kept[i] = segments[i].size() < 2;
  // A line joined may run across the white of the next one: again, a few
  // times at most.
  bool changed = true;
  for (int pass = 0; pass < 4 && changed; ++pass) {
    changed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto& line = segments[i];
      if (kept[i] || line.size() < 2) continue;
      for (std::size_t k = 0; k + 1 < line.size();) {
        PdfLineSegment& a = line[k];
        const PdfLineSegment& b = line[k + 1];
        const double x = (a.x1 + b.x0) / 2;
        const bool joins = finite(a) && finite(b) && a.x1 <= b.x0 && !right_to_left(a.text) && !right_to_left(b.text) &&
                           in_turn(std::max(a.drawn, a.last_drawn), b.drawn) &&
                           ((i > 0 && crossed(i, i - 1, x)) || (i + 1 < lines.size() && crossed(i, i + 1, x)) ||
                            one_cell(i, a, b));
        if (!joins) {
          ++k;
          continue;
        }
        if (!a.text.empty() && a.text.back() != ' ' && !b.text.starts_with(' ')) a.text += ' ';
        a.text += b.text;
        a.x1 = b.x1;
        a.last_drawn = std::max(b.drawn, b.last_drawn);
        line.erase(line.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        changed = true;
      }
      // A line's one segment has its text in the line.
      if (line.size() == 1) line.front().text.clear();
    }
  }
}

}  // namespace

std::optional<std::pair<double, double>> order_pdf_columns(std::vector<PdfTextLine>& lines,
                                                           std::vector<std::vector<PdfLineSegment>>& segments,
                                                           const std::vector<PdfBox>& boxes) {
  join_drawn_words(lines, segments, boxes);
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
  PdfPageLayout layout(lines, segments, from_right, boxes);
  if (!layout.usable()) return std::nullopt;
  const auto order = layout.order();
  const auto& parts = layout.parts();
  bool kept = true;
  for (std::size_t k = 0; k < order.size() && kept; ++k) kept = order[k].part == k && (k == 0 || order[k].joins);
  if (kept) return std::nullopt;
  std::vector<PdfTextLine> out;
  std::vector<std::vector<PdfLineSegment>> out_segments;
  std::size_t last_line = std::numeric_limits<std::size_t>::max();
  std::size_t next_segment = 0;  // of the last line, the one that goes on reading it left to right whole
  for (const auto& [p, joins] : order) {
    const PdfPart& part = parts[p];
    const bool alone = segments[part.line].size() == 1;
    std::string text = alone ? lines[part.line].text : segments[part.line][part.segment].text;
    if (part.line == last_line && joins) {
      // Parts of one line read one after the other are one line again (the
      // right one first on a page read from the right).
      PdfTextLine& line = out.back();
      if (!line.text.empty() && line.text.back() != ' ' && !text.starts_with(' ')) line.text += ' ';
      line.text += text;
      // A line read whole is its own text: a right-to-left line's reads
      // across its parts (a justified line's wide gaps part it).
      next_segment = part.segment == next_segment ? next_segment + 1 : std::numeric_limits<std::size_t>::max();
      if (next_segment == segments[part.line].size() && maybe_right_to_left(lines[part.line].text)) {
        const std::string& whole = lines[part.line].text;
        bool right_to_left = false;
        for (std::size_t at = 0; at < whole.size() && !right_to_left;)
          right_to_left = right_to_left_letter(next_code_point(whole, at));
        if (right_to_left) line.text = whole;
      }
      PdfLineSegment& segment = out_segments.back().front();
      segment.x0 = std::min(segment.x0, part.x0);
      segment.x1 = std::max(segment.x1, part.x1);
      segment.drawn = std::min(segment.drawn, part.drawn);
      line.x = segment.x0;
      continue;
    }
    last_line = part.line;
    next_segment = part.segment == 0 ? 1 : std::numeric_limits<std::size_t>::max();
    out.push_back(PdfTextLine{std::move(text), part.y, part.x0, lines[part.line].page_number});
    out_segments.push_back({PdfLineSegment{part.x0, part.x1, {}, part.drawn}});
  }
  lines = std::move(out);
  segments = std::move(out_segments);
  if (layout.first_gutter) return layout.first_gutter;
  const double inf = std::numeric_limits<double>::infinity();
  return std::pair{-inf, inf};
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
void take_pdf_page_lines(PdfLineTable& table, const std::vector<PdfPageCut>& cuts, PdfLineList& out) {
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
      order_pdf_columns(lines, segments, table.boxes);
    } else {
      // A page an outline cuts at heights reads in columns only where every
      // cut falls in the column read first: the lines before a cut are then
      // those above it in that column (and across the page).
      auto ordered = lines;
      auto ordered_segments = segments;
      if (const auto first = order_pdf_columns(ordered, ordered_segments, table.boxes))
        if (std::all_of(cut.first, cut.second,
                        [&](const PdfPageCut& c) { return c.left > first->first && c.left < first->second; }))
          lines = std::move(ordered);
    }
    // The spaces pieces end in are kept while lines are joined, not at a line's ends;
    // a line of nothing but spaces is left out.
    for (const auto& line : lines) {
      const std::string_view kept = trim_space(line.text);
      if (kept.empty() && !line.text.empty()) continue;
      out.places.push_back({out.text.size(), static_cast<std::uint32_t>(kept.size()), line.page_number, line.y, line.x});
      out.text += kept;
    }
  }
  table.lines.clear();
  table.index.clear();
  table.ends.clear();
  table.segments.clear();
  table.flags.clear();
  table.heights.clear();
  table.boxes.clear();
}

}  // namespace

std::optional<std::string> charge_pdf_reading(MemoryCharge& held, std::uint64_t bytes) {
  held.settle(bytes);
  if (memory_budget_passed()) return past_budget(0);
  return std::nullopt;
}

std::vector<PdfTextLine> PdfLineList::take_lines() {
  std::vector<PdfTextLine> lines;
  lines.reserve(places.size());
  for (const PdfLinePlace& place : places)
    lines.push_back({text.substr(place.at, place.size), place.y, place.x, place.page_number});
  std::string().swap(text);
  std::vector<PdfLinePlace>().swap(places);
  held.settle(0);
  return lines;
}

std::expected<PdfLineList, std::string> extract_pdf_line_list(const PdfDocument& document,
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
  PdfLineList out;
  PdfForms forms{document, fonts, limits, decoded, run, {}, {}, std::nullopt};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!contents[i] || contents[i]->empty()) continue;
    const auto entry = shared.find(*contents[i]);
    SharedContent& content = entry->second;
    Operations operations = content.operations;
    if (--content.pages_left == 0) shared.erase(entry);
    if (!operations) {
      std::string bytes;
      MemoryCharge held;
      bool readable = true;
      for (const PdfObjectId& id : *contents[i]) {
        if (&id != &contents[i]->front()) bytes += '\n';
        const std::uint64_t page_room = pdf_decoded_stream_limit - std::min<std::uint64_t>(bytes.size(), pdf_decoded_stream_limit);
        const std::uint64_t document_room = limits.content - std::min(decoded, limits.content);
        MemoryCharge stream;
        PdfDecodeFailure why = PdfDecodeFailure::unreadable;
        auto data = decode_charged(document, document.object(id), std::min(page_room, document_room), stream, why);
        if (!data && !data.error().empty()) return std::unexpected(std::move(data.error()));
        if (!data && why == PdfDecodeFailure::past_limit) {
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
        // A page of one stream (the most) keeps it as it came, not a copy.
        if (bytes.empty()) {
          bytes = std::move(*data);
        } else {
          bytes += *data;
        }
        stream = MemoryCharge();
        if (auto refused = charge_pdf_reading(held, bytes.capacity())) return std::unexpected(std::move(*refused));
      }
      if (!readable) continue;
      auto parsed = parse_pdf_content(bytes);
      if (!parsed) continue;
      auto charged = charged_content(std::move(*parsed));
      if (!charged) return std::unexpected(std::move(charged.error()));
      operations = std::move(*charged);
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
    // The page's text is held in its table (lines, pieces, segments) until the page ends.
    forms.text_bound = limits.text;
    if (const auto room = memory_budget_room())
      forms.text_bound = std::min(limits.text, table.placed_bytes + *room);
    Page page(table, static_cast<std::uint32_t>(i + 1), table_of_page, &forms,
              resources ? resources->inherited : PdfObject{});
    for (std::size_t k = 0; k < operations->size(); ++k) {
      page.run(*operations, (*operations)[k]);
      // Checked as it grows: one page (or a form it draws) may draw a long string many times.
      if (table.placed_bytes > forms.text_bound) return std::unexpected(past_text(forms));
      if (forms.failure) break;
    }
    if (forms.failure) return std::unexpected(std::move(*forms.failure));
    finish_pdf_page_lines(table, page_first_line);
    // The page's lines go out in their order now: the table holds one page at
    // a time, not every page's lines and pieces until the last is read.
    take_pdf_page_lines(table, cuts, out);
    if (auto refused = charge_pdf_reading(out.held, out.held_bytes())) return std::unexpected(std::move(*refused));
  }
  return out;
}

std::expected<std::vector<PdfTextLine>, std::string> extract_pdf_lines(const PdfDocument& document,
                                                                       const std::vector<PdfObjectId>& pages,
                                                                       const PdfLinesLimits& limits,
                                                                       const std::vector<PdfPageCut>& cuts) {
  auto list = extract_pdf_line_list(document, pages, limits, cuts);
  if (!list) return std::unexpected(std::move(list.error()));
  return list->take_lines();
}

}  // namespace nilvo
