#pragma once

// Page text as positioned lines: each page's content operations are
// interpreted (text positioning and showing, the text state, the
// transformation matrix and their save and restore, and the form XObjects
// drawn, each decoded once, within the document's bounds, eight deep at most
// and never inside itself; the rectangles drawn kept for the page's
// segmentation, a table's cells), shown strings decoded through the page's (or the
// form's) fonts, and the pieces grouped into lines by their exact
// vertical position, but that a piece of known widths which starts where the
// last one ended (along its baseline, turned or not, off it by less than a
// fifth of the font size, in a font of the same height: the text after a
// subscript keeps its own baseline, but a piece in the height it left,
// within a thousandth of that height of its baseline, is back on that
// line) continues the last one's line; at a
// page's end a short line of raised or lowered glyphs joins the line it
// stands in. A line holding right-to-left letters, or one that took raised
// glyphs, is read as a whole from its pieces by their places (a raised mark
// that starts it, a note's number, a word of its own; scripts stacked at one
// place one word with their base), a right-to-left one's text by the
// bidirectional algorithm, its segments in the line's direction; but a line
// whose Arabic letters that join are all drawn by their fonts' glyphs for
// the letters alone was never shaped, nor turned: it reads as drawn. Glyphs
// of no text drawn on from a piece (kashidas) are ink: what follows them
// goes on the word. A shown string advances the text position by its
// glyphs' widths (where the font gives them) with the character spacing, the
// word spacing of each one-byte code 32 and the horizontal scaling; pieces on
// a line join into one word where one starts less than a word break past
// where the last ended (or set back into it by less than three) and the
// drawing did not go to another line in between (a table's next cell), a word
// break being a share of the font size (`pdf_word_break_share`) past the
// spacing the glyphs share: the positive character spacing and, in a TJ
// array of a letter-spaced run (mostly strings of one code, at least four
// moves as wide as a break), the median move between its glyphs; a TJ number
// is a space only when it moves that far past the run's spacing (without
// widths: a piece is its own word and a number of -180 or less a space).
// Character spacing as wide as a break is letter spacing over a longer
// string, but a space between a show's (or a string's, in an array) only two
// codes: ghostscript's word gap, the next string starting at the second
// glyph's own end. A one-byte code 32 that negative spacing moves by less
// than two thirds of a break is no space. Spaces a piece ends in are kept
// while its line is joined and trimmed from the line's ends (a line of
// nothing but spaces is left out). After a space drawn as a piece of its
// own, a gap up to the font's height is a justified word gap, no column's.
//
// Kept true:
// - A damaged page does not fail the document: a page whose content cannot be
//   read or parsed gives no lines, an operation with unusable operands changes
//   nothing. Bounds do: content past the reader's bound on a page, past
//   `pdf_document_content_limit` decoded bytes over the document, or past
//   `pdf_document_operation_limit` operations run over all pages, or past
//   `pdf_document_text_limit` bytes of text placed over all pages (a shared
//   stream's text counted on every page that draws it, a form's as it is
//   placed, at every depth), or fonts holding more than
//   `pdf_document_font_limit` bytes, fails the extraction with the bound's text.
// - A form's fonts are looked up over its drawer's, never copied into them:
//   memory grows with the fonts, not with the forms drawn.
// - Pages that share their content streams (the same /Contents) decode and
//   parse them once; the operations are kept until the last such page and
//   run for each page, every run counted.
// - Lines come in reading order: page ascending, y descending, x ascending
//   (a stable sort over first-seen order), then each page in column order
//   where it is set in columns. Two lines differ when their pages or the
//   64-bit patterns of their y differ (but for a line of raised or lowered
//   glyphs, which joins another); a piece at a non-finite position is dropped.
// - The extra geometry is linear in the pieces: a line of raised glyphs is
//   tried against a bounded number of lines near its height.
// - Bounded: page content is decoded within the reader's bound and released
//   after its (last) page; the saved-matrix stack holds at most
//   `pdf_saved_matrix_limit` entries (deeper saves are only counted).
// - Within the reading's memory budget: what is held (content inflated and
//   parsed, a page's text, the lines kept) is charged as it is made, and a
//   stream is never inflated past what the budget has left.

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-pdf/src/reader/reader.hpp"
#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

inline constexpr std::size_t pdf_saved_matrix_limit = 1024;
inline constexpr std::uint64_t pdf_document_content_limit = std::uint64_t{1} << 30;
inline constexpr std::uint64_t pdf_document_operation_limit = 50'000'000;
inline constexpr std::uint64_t pdf_document_text_limit = std::uint64_t{256} << 20;

struct PdfTextLine {
  std::string text;
  double y = 0;
  double x = 0;             // of the first piece placed on the line
  std::uint32_t page_number = 0;  // from 1
};

struct PdfLineKey {
  std::uint32_t page = 0;
  std::uint64_t y_bits = 0;
  friend bool operator==(const PdfLineKey&, const PdfLineKey&) = default;
};

struct PdfLineKeyHash {
  std::size_t operator()(const PdfLineKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.y_bits ^ (std::uint64_t{k.page} * 0x9E3779B97F4A7C15ull));
  }
};

// Where a line's last piece ended and the gap that breaks a word after it
// (user space; not finite where unknown), where it started and its size. A
// short string under wide character spacing keeps its text as shown, its text
// parted at every glyph and where its last glyph's own advance ends: which it
// reads as the next piece tells (`PdfSpacedPiece`).
struct PdfPieceEnd {
  double end_x;
  double break_gap;
  double start_x;
  std::size_t size;
  std::string shown = {};
  std::string parted = {};
  double own_end_x = std::numeric_limits<double>::quiet_NaN();
  std::uint64_t drawn = 0;  // where the piece came in the drawing
};

// A piece that is a short string under character spacing as wide as a word
// break: `parted`, its text with a space between every two glyphs, and
// `own_end_x`, where its last glyph ends before that spacing. The next piece
// on its line starting there (set back by the spacing, as ghostscript sets a
// justified line's word gaps: "(.Os) Tj" then "hown") makes it read parted;
// any other keeps it as shown (letter spacing: "(the) Tj" then "( ) Tj").
struct PdfSpacedPiece {
  std::string_view parted;
  double own_end_x;
};

// A run of a line's pieces with no column gap inside: where it starts and
// ends (user space; the end not finite where unknown), its text (empty
// while it is the line's only segment: the line's text is its text) and
// where it began and ended in the order the page was drawn.
struct PdfLineSegment {
  double x0;
  double x1;
  std::string text;
  std::uint64_t drawn = 0;       // where its first piece came in the page's drawing
  std::uint64_t last_drawn = 0;  // where its last one came (`drawn` where no later one is known)
};

// Where one placed piece lies on its line (user space) and in the line's
// text (its bytes from `offset`).
struct PdfPlacedPiece {
  std::size_t line;
  std::size_t offset;
  std::size_t size;
  double x0;
  double x1;
  double break_gap;
  std::uint64_t drawn = 0;  // where it came in the drawing
};

// What a line's flags say: it may hold right-to-left text (a piece had a
// byte of U+0580 or above), its pieces are in `pieces` (it has more than one),
// a piece's space met the space the line already ended in (two drawn, one kept),
// a piece drew an Arabic letter by its font's glyph for the letter alone,
// one drew one by a joining form (`PdfFontDecoder::arabic_codes`).
inline constexpr std::uint8_t pdf_line_maybe_right_to_left = 1;
inline constexpr std::uint8_t pdf_line_pieces_kept = 2;
inline constexpr std::uint8_t pdf_line_spaces_doubled = 4;
inline constexpr std::uint8_t pdf_line_unjoined_letter = 8;
inline constexpr std::uint8_t pdf_line_joined_letter = 16;

// A rectangle the page draws (user space), wider and taller than a rule:
// a table's cell where it stands in a row of others.
struct PdfBox {
  double x0;
  double y0;
  double x1;
  double y1;
};

// The rectangles a page keeps: past these, a page of many (a chart's) keeps no more.
inline constexpr std::size_t pdf_page_box_limit = 4096;

// Lines in the order first seen, the index of each by its key, and beside
// `lines` each line's last piece end, its segments and its flags; the
// pieces of lines of more than one placed since the last
// `finish_pdf_page_lines`, and the lines since then that may hold
// right-to-left text.
struct PdfLineTable {
  std::vector<PdfTextLine> lines;
  std::unordered_map<PdfLineKey, std::size_t, PdfLineKeyHash> index;
  std::vector<PdfPieceEnd> ends;
  std::vector<std::vector<PdfLineSegment>> segments;
  std::vector<std::uint8_t> flags;
  std::vector<double> heights;  // each line's tallest font in user space; not finite where unknown
  std::vector<PdfPlacedPiece> pieces;
  std::vector<std::size_t> right_to_left_lines;
  std::vector<PdfBox> boxes;  // the page's rectangles (`PdfBox`), up to `pdf_page_box_limit`
  // The bytes of every piece placed so far, and of the spaces put between them.
  std::uint64_t placed_bytes = 0;
  std::uint64_t drawn = 0;  // the pieces placed so far: the next one's place in the drawing
  // Where the drawing last moved off a line by more than a line's height
  // (the piece that came there), and the last piece's baseline and height.
  std::uint64_t moved_away = 0;
  double last_y = std::numeric_limits<double>::quiet_NaN();
  double last_height = std::numeric_limits<double>::quiet_NaN();
};

// Places one decoded piece on the line (page, y): a new line starts at x;
// the line's last piece again at its place (both ends within a hundredth) is
// left out; an existing one gains a space and the piece (or the piece, when empty), the
// space left out where the line ends in one or the piece begins with one, or
// where the piece starts less than a word break's gap past where the last
// piece ended or kerned back into it by less than a column gap (both ends and
// gaps known). A piece a column gap past the last one's end, or a column gap
// left of where the line's last segment starts (a column drawn before the
// one left of it), starts a segment; so does one at the right of the last
// piece where the drawing went off the line to another in between (the
// next cell of a row, drawn after the lines of the cell before it).
// `height` is the piece's font height in
// user space; `lead_gap`,
// where known, is the word break's gap before the piece in place of its own
// (a string's character spacing parts its glyphs, not it from the glyph
// before: ghostscript sets a justified line's word gaps so).
void add_pdf_line_piece(PdfLineTable& table, std::uint32_t page, double x, double y, std::string_view piece,
                        double end_x = std::numeric_limits<double>::quiet_NaN(),
                        double break_gap = std::numeric_limits<double>::quiet_NaN(),
                        double height = std::numeric_limits<double>::quiet_NaN(),
                        double lead_gap = std::numeric_limits<double>::quiet_NaN(),
                        const PdfSpacedPiece* spaced = nullptr);

// The text of a line drawn left to right (`visual`: its glyphs in the order
// they stand on the page) in reading order, by the bidirectional algorithm
// run backwards: runs of right-to-left letters read right to left with the
// spaces and marks between them, numbers and left-to-right words inside
// keep their order, and brackets and other mirrored characters in those runs
// become their mirror images (the ")" drawn at a run's right end opens it).
// The line reads in the direction of its first strong letter: right to
// left where the strong letters at both its ends are right-to-left ones,
// left to right where both are left-to-right ones (a run of Arabic inside an
// English sentence keeps the sentence's order); where the ends differ, right
// to left when it opens at the left in a sentence's closing mark against a
// letter (".noon": the period of a sentence read from the right), or when `side` says the line stands at its text's right (1) and not
// at its left, left to right when it says the other (-1), else (0) when its
// right-to-left letters outnumber its left-to-right ones. Text without
// right-to-left letters comes back as it was. `spaces_doubled` says the
// line drew two spaces where it keeps one: a producer that shapes a
// run's parts apart and leaves them in their logical order (a number cut
// out of a right-to-left run, its spaces carried to the run's outer ends)
// draws so, and in a line read left to right a number glued to
// right-to-left letters on both sides then stands between the parts it
// cut, each read on its own.
std::string pdf_reading_order(std::string_view visual, int side = 0, bool spaces_doubled = false);

// A word breaks where a piece starts this share of its font size (or more)
// past the last one's end and the spacing its glyphs share; a TJ number
// moving the next glyph that far past the run's spacing is a space. (The
// texts of two table cells of thin padding stand 0.14 of it apart.)
inline constexpr double pdf_word_break_share = 0.13;
// The most codes a string under wide character spacing has whose gaps are
// word gaps (ghostscript's justified lines), not letter spacing: a pair. Three
// ("(.Os)" for ". O s") are as often a letter-spaced word's piece.
inline constexpr std::size_t pdf_spaced_codes = 2;
// Strings of more codes, up to this many, under such spacing read parted
// where the next piece starts back at (or nearer than the spacing to) their
// last glyph's own end: a run of one-letter words (". I a m").
inline constexpr std::size_t pdf_spaced_told_codes = 8;

// What makes a glyph raised or lowered in a line (`finish_pdf_page_lines`):
// its line has at most `pdf_raised_piece_limit` pieces, its baseline lies
// within `pdf_raised_reach` of the taller line's font height, each piece
// stands within `pdf_raised_near` of that height beside one of the taller
// line's, and of the lines nearest in height at most
// `pdf_raised_candidate_limit` each way are tried. A baseline off by less
// than a twentieth of the height is overprinted text, not raised.
inline constexpr std::size_t pdf_raised_piece_limit = 8;
inline constexpr std::size_t pdf_raised_candidate_limit = 8;
inline constexpr double pdf_raised_reach = 0.75;
inline constexpr double pdf_raised_near = 0.3;

// Ends the page whose lines start at `first` in the table: a short line of
// raised or lowered glyphs (superscripts, subscripts, note calls, a logo's
// letters) goes into the line it stands in (the nearest in height of the
// lines that hold more text, are no shorter, have it within their height and
// stand beside each of its pieces) and is left out (its page number becomes
// 0); each line that took others, and each holding right-to-left letters, is
// placed again from its pieces left to right (words joined and segments split
// as on any line), a right-to-left one then read by `pdf_reading_order`
// (told the side of the page's text it stands at)
// (its segments too). On the other lines a piece starting just where the
// line under starts a segment, that segment drawn next after the line,
// starts a segment a word apart (a table's next cell after a cell of one
// line). Extraction runs it after each page; the pieces are
// forgotten afterwards.
void finish_pdf_page_lines(PdfLineTable& table, std::size_t first);

// The document's bounds: decoded content bytes (a shared stream counted once),
// and operations run and text placed (both counted on every page that runs them).
struct PdfLinesLimits {
  std::uint64_t content = pdf_document_content_limit;
  std::uint64_t operations = pdf_document_operation_limit;
  std::uint64_t text = pdf_document_text_limit;
  std::uint64_t fonts = pdf_document_font_limit;  // what the fonts' decoders, maps and tables hold
};

// A column gap is this many word-break gaps wide: a two-column article's
// gutter is about one font size, less where margin kerning moves line ends
// into it.
inline constexpr double pdf_column_gap_factor = 3;

// A measured piece continues the last one's line (off its baseline, turned
// or curved) when it starts less than this many word-break gaps past its end.
inline constexpr double pdf_line_reach_factor = 8;

// Puts one page's lines (sorted by y, top first) in reading order by one
// segmentation of the page: each line's segments are parts (but that
// neighbouring segments drawn one right after the other, the white between
// them crossed by a segment of the line over or under or both in one of the
// ruled cells of `boxes`, are one: the words of a justified line drawn one
// by one, but for a right-to-left run's), and a part and
// the nearest one under it sharing some of its width are one block's where
// each is the other's nearest, they stand within a line and a half, one
// keeps within the other's sides (an indent, a short last line), neither
// reaches over another part of the other's line or over another column's
// part near it (a heading over two columns), no other column's part (nor
// the next cell of the row) was drawn between them, no part beside them
// across two of the next line's parts (a right-to-left run's words kept
// apart count as one) ends the columns over it, and no other column starts
// its line after white space (a table's next row) unless the lower part was
// drawn right after the upper (balanced columns, each drawn top to bottom). The
// blocks are then cut at the white stripes running down the whole region
// (however narrow where a line was parted there: cells nearly touching)
// (columns: left to right, right to left on a page of more right-to-left
// letters than left-to-right ones) or across it (bands: top first), again
// within each piece. Where a region has both, its bands are read first but
// that a band goes on the block of columns over (under) it where it stands
// in fewer of its columns and the drawing puts each column's share before
// the columns read after it and, under the block, after the column's own
// blocks over it (after those read before it), and bands of the
// same columns are one block where the drawing runs across the white
// between them; bands stay rows of cells (not merged) where every block of
// a band starts at its top, a few lines each, and each band was drawn
// before the next. Neighbouring columns in such rows (a table beside text)
// are one region. Columns whose lines stand in rows (every line of one at a
// line of the other) that are a list's marks, or hold few words and fill
// little of their width, or on a page of fewer than five such lines not of
// prose (three words a line or more), are read together row by row (never a
// column of a list's marks with the column before it: the marks start
// their items' lines), as is
// a band of one line but where its parts stand each in a column of its own
// of the nearest band of more lines. Parts of one line read one after the other in a row are
// one line again (all of a right-to-left line's, left to right: its own
// text). Of the page's `boxes`, those that stand in a row with another of
// their height (a ruled table's cells) hold their parts as one block, none
// of it linked to a part outside. Gives the x range of the column read first
// (from the middle of its gutter), none where the page keeps its order.
std::optional<std::pair<double, double>> order_pdf_columns(std::vector<PdfTextLine>& lines,
                                                           std::vector<std::vector<PdfLineSegment>>& segments,
                                                           const std::vector<PdfBox>& boxes = {});

// Where an outline entry cuts a page: its top and its left (not finite where
// the destination gives none).
struct PdfPageCut {
  std::uint32_t page;
  double top;
  double left;
};

// The lines as the extraction keeps them while the document is open: their
// texts one after another in `text`, each line's place there beside its
// geometry. A string of its own for each line would be made among libqpdf's
// objects, and keep their pages resident once the document is let go.
struct PdfLinePlace {
  std::uint64_t at = 0;
  std::uint32_t size = 0;
  std::uint32_t page_number = 0;  // from 1
  double y = 0;
  double x = 0;
};

struct PdfLineList {
  std::string text;
  std::vector<PdfLinePlace> places;
  MemoryCharge held;  // what its blocks hold, charged to the reading's budget as they grow

  std::uint64_t held_bytes() const noexcept { return text.capacity() + places.capacity() * sizeof(PdfLinePlace); }
  // Each line with a text of its own, in order; the list is left empty.
  std::vector<PdfTextLine> take_lines();
};

// The one charge of a PDF's reading: what `held` stands for now holds
// `bytes`, settled on the budget of the reading open on this thread; the
// budget's refusal (`document_memory_message`) once the reading holds more.
std::optional<std::string> charge_pdf_reading(MemoryCharge& held, std::uint64_t bytes);

// What the extraction holds is charged to the budget of the reading open on
// this thread (`MemoryBudget`; none open: nothing is counted): each content
// stream as it is inflated (never inflated past what the budget has left), the
// operations parsed of it while a page still needs them, the text a page
// places, and the lines kept. Past the budget it fails with the budget's
// refusal (`document_memory_message`).
//
// The lines of the given pages (page n is `pages[n - 1]`), sorted, each page
// in column order (`order_pdf_columns`) but those `cuts` cut (sorted by page)
// where a cut does not fall in the column read first: those keep their order
// by height; the text of the bound passed otherwise.
std::expected<PdfLineList, std::string> extract_pdf_line_list(const PdfDocument& document,
                                                               const std::vector<PdfObjectId>& pages,
                                                               const PdfLinesLimits& limits = {},
                                                               const std::vector<PdfPageCut>& cuts = {});
// The same lines, each with its own text.
std::expected<std::vector<PdfTextLine>, std::string> extract_pdf_lines(const PdfDocument& document,
                                                                       const std::vector<PdfObjectId>& pages,
                                                                       const PdfLinesLimits& limits = {},
                                                                       const std::vector<PdfPageCut>& cuts = {});

}  // namespace nilvo
