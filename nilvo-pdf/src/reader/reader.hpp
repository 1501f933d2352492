#pragma once

// The PDF object reader: a document loaded from bytes, and handles on its
// objects. Both readings of a PDF (the object tree and page text) read files
// only through this header; libqpdf stays behind it.
//
// Kept true:
// - No exception leaves this layer. Loading fails with a `PdfError`: libqpdf's
//   text, an encrypted file that needs a password, a file too damaged to
//   repair within `pdf_recovery_step_limit`, or a cross-reference or object
//   stream past `pdf_decoded_stream_limit`; after a successful load every call is total: an object
//   libqpdf cannot give (a damaged stream, a broken reference) reads as
//   `PdfObjectKind::unusable`, an absent entry or item likewise, and the
//   operations that produce data answer none. Warnings are never printed.
// - Damaged cross-reference tables are recovered as libqpdf does, but only
//   where the repair's cost is bounded: libqpdf reads every "trailer" it finds
//   to the end of the file, so a file whose trailers would cost more than
//   `pdf_recovery_step_limit` bytes of reading opens without repair or not at
//   all.
// - An encrypted file opens only when its user password is empty; no password
//   is taken from anywhere.
// - A document and its handles are used by one thread at a time (the key scan
//   fills a cache as it goes). Handles are cheap to copy. A handle reached from a document is valid while
//   that document lives; afterwards it reads as unusable.
// - Nothing is reserved from a count the file declares (/Length, /Count, /N).
//   Stream lengths are counted without holding the data; decoded data stops at
//   a bound (`pdf_decoded_stream_limit` by default) and past it is none. The
//   streams libqpdf inflates itself (cross-reference streams while loading,
//   object streams when their objects are asked for) are measured against
//   that bound first, without holding them: one past it fails the load.
// - Dictionary entries come in the order the file stores them: the keys are
//   read back with libqpdf's tokenizer from the object's bytes (at its offset
//   in the file, or inside its decoded object stream). A key the scan does not
//   see, and every dictionary that was not parsed from the file, follows
//   libqpdf's sorted key order.
// - Counts are bounded: `parse_pdf_content` gives none past
//   `pdf_content_operation_limit` operations (or operands before one); the key
//   scan and the resource walk stop at `pdf_nesting_limit` levels; pages past
//   `pdf_page_limit` fail the page list. libqpdf bounds the nesting it parses.
// - Content streams of plain tokens (numbers, names, strings, arrays,
//   operators) are read without libqpdf's parser, which is several times
//   slower on them; anything else in a stream (comments, dictionaries, inline
//   images, rarer escapes, arrays nested past 64) sends the whole stream
//   through libqpdf, so the operations are the same either way.

#include "nilvo-pdf/src/error/error.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// An indirect object's identifier: object number, then generation.
struct PdfObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;

  friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
  friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

enum class PdfObjectKind : std::uint8_t {
  null,
  boolean,
  integer,
  real,
  name,
  string,
  array,
  dictionary,
  stream,
  reference,
  operator_word,  // a content-stream operator, seen only inside content parsing
  unusable,       // absent, damaged, or of a kind no reading uses (an inline image)
};

inline constexpr std::uint64_t pdf_decoded_stream_limit = std::uint64_t{256} << 20;
inline constexpr std::size_t pdf_content_operation_limit = 10'000'000;
inline constexpr std::size_t pdf_nesting_limit = 512;
inline constexpr std::size_t pdf_page_limit = 1'000'000;
// Bytes libqpdf may read while rebuilding a cross-reference table.
inline constexpr std::uint64_t pdf_recovery_step_limit = std::uint64_t{1} << 27;

// Why a stream gives no data.
enum class PdfDecodeFailure : std::uint8_t { unreadable, past_limit };

// Why the page list cannot be had: the page-tree node met again below itself
// (`loop_at`, its object number), or libqpdf's text (`loop_at` 0).
struct PdfPagesFailure {
  std::uint32_t loop_at = 0;
  std::string text;
};

class PdfDocument;
struct PdfObjectAccess;

// One object: an indirect object, a direct object inside one, or the trailer
// (a content stream's operands are `PdfOperand` values). References are not
// followed by the handle: a reference item or entry reads as `reference`, and
// `PdfDocument::object` (or `resolve`) looks its target up.
class PdfObject {
 public:
  PdfObject() noexcept;  // unusable
  PdfObject(const PdfObject& other) noexcept;
  PdfObject& operator=(const PdfObject& other) noexcept;
  ~PdfObject();

  PdfObjectKind kind() const noexcept;
  bool is(PdfObjectKind k) const noexcept { return kind() == k; }

  // Scalars; each answers none on another kind.
  std::optional<bool> boolean() const noexcept;
  std::optional<std::int64_t> integer() const noexcept;
  // The real as the 32-bit float it is read as; none when its digits leave the
  // float range.
  std::optional<float> real() const noexcept;
  // Integer or real as a double.
  std::optional<double> number() const noexcept;
  // A name's bytes without the slash, #xx escapes decoded; a string's bytes,
  // escapes and hex decoded; an operator's word. None on other kinds.
  std::optional<std::string> bytes() const;
  std::optional<PdfObjectId> reference() const noexcept;

  // Arrays: the item count and the items (unusable past the end).
  std::size_t size() const noexcept;
  PdfObject item(std::size_t index) const;
  std::vector<PdfObject> items() const;

  // Dictionaries and streams (a stream answers from its dictionary): the entry
  // under a key compared byte for byte (without the slash), unusable when absent.
  PdfObject get(std::string_view key) const;
  // A stream's dictionary; a dictionary itself; unusable otherwise.
  PdfObject dictionary() const;

  // The indirect object this handle was reached from; none for the trailer.
  std::optional<PdfObjectId> owner() const noexcept { return has_owner_ ? std::optional(owner_) : std::nullopt; }

 private:
  friend struct PdfObjectAccess;
  // Holds one libqpdf object handle (a shared pointer) in place.
  alignas(void*) unsigned char handle_[2 * sizeof(void*)];
  PdfObjectId owner_{};
  bool has_owner_ = false;
  bool trailer_ = false;
  bool itself_ = false;  // an indirect object looked up by id, not a reference to it
};

struct PdfEntry {
  std::string key;  // without the slash
  PdfObject value;
};

// One operand of a content stream, a value held in its `PdfContent` (no
// handle: a page's content has one per glyph position). Integers and reals
// read as `PdfObject` reads them: a real is its 32-bit float, `fits` false
// when its digits leave the float range. A name's bytes (without the slash,
// #xx decoded), a string's (decoded) and an array's items are in the content.
// Dictionaries, inline images and other kinds keep only their kind.
struct PdfOperand {
  PdfObjectKind kind = PdfObjectKind::unusable;
  bool boolean = false;
  bool fits = true;
  float real = 0;
  std::int64_t integer = 0;
  std::uint32_t at = 0;    // first byte, or an array's first item
  std::uint32_t size = 0;  // bytes, or an array's items
};

// One content-stream operation: its operator and the operands before it,
// valid while its `PdfContent` lives.
struct PdfOperation {
  std::string_view op;
  std::span<const PdfOperand> operands;
};

// A content stream's operations in order, their operands, arrays' items and
// bytes held in four flat stores.
class PdfContent {
 public:
  struct Step {
    std::uint32_t word_at = 0;
    std::uint32_t word_size = 0;
    std::uint32_t first = 0;  // the operands' place in the values
    std::uint32_t count = 0;
  };

  std::size_t size() const noexcept { return steps_.size(); }
  PdfOperation operator[](std::size_t i) const noexcept {
    const Step& s = steps_[i];
    return {std::string_view(bytes_).substr(s.word_at, s.word_size), {values_.data() + s.first, s.count}};
  }
  // A name's, a string's or an operator word's bytes; empty for other kinds.
  std::string_view bytes(const PdfOperand& o) const noexcept {
    if (o.kind != PdfObjectKind::name && o.kind != PdfObjectKind::string && o.kind != PdfObjectKind::operator_word)
      return {};
    return std::string_view(bytes_).substr(o.at, o.size);
  }
  // An array's items; none for other kinds.
  std::span<const PdfOperand> items(const PdfOperand& o) const noexcept {
    if (o.kind != PdfObjectKind::array) return {};
    return {items_.data() + o.at, o.size};
  }
  // The bytes its stores hold (their capacities), which a reading's budget is charged.
  std::size_t held_bytes() const noexcept {
    return steps_.capacity() * sizeof(Step) + (values_.capacity() + items_.capacity()) * sizeof(PdfOperand) +
           bytes_.capacity();
  }
  // An integer or a real (that fits) as a double.
  static std::optional<double> number(const PdfOperand& o) noexcept {
    if (o.kind == PdfObjectKind::integer) return static_cast<double>(o.integer);
    if (o.kind == PdfObjectKind::real && o.fits) return static_cast<double>(o.real);
    return std::nullopt;
  }

 private:
  friend class PdfContentBuilder;
  std::vector<Step> steps_;
  std::vector<PdfOperand> values_;  // operands
  std::vector<PdfOperand> items_;   // arrays' items
  std::string bytes_;
};

// Where a page's resources are: its own resource dictionary when the page
// stores it in place (unusable otherwise), and the resource dictionaries the
// page and then each page-tree node above it refer to, the page's own first.
// `inherited` is the one that applies: the /Resources of the page, else of the
// nearest node above that has one, in place or referred to (unusable when none
// is a dictionary).
struct PdfPageResources {
  PdfObject own;
  std::vector<PdfObjectId> referred;
  PdfObject inherited;
};

class PdfDocument {
 public:
  // Loads the whole document from its bytes (kept by the document).
  static std::expected<PdfDocument, PdfError> load(std::string bytes);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  PdfObject trailer() const;
  // The trailer's /Root, resolved; unusable when it is no dictionary.
  PdfObject catalog() const;

  // Every indirect object's identifier, ascending (number, then generation).
  std::vector<PdfObjectId> object_ids() const;
  // The object stored under an identifier; unusable when absent or damaged.
  PdfObject object(PdfObjectId id) const;
  // A reference's target; any other object as it is.
  PdfObject resolve(const PdfObject& object) const;

  // A dictionary's (or a stream's dictionary's) entries in stored order.
  std::vector<PdfEntry> entries(const PdfObject& dictionary) const;

  // The length of a stream's data as held in the file (before any filter),
  // counted without keeping it; none for another kind or unreadable data.
  std::optional<std::uint64_t> stream_length(const PdfObject& stream) const;
  // A stream's data as held in the file; none past `limit` bytes.
  std::optional<std::string> raw_stream_data(const PdfObject& stream,
                                             std::uint64_t limit = pdf_decoded_stream_limit) const;
  // A stream's data with every filter of its dictionary applied; none when a
  // filter is unknown or fails, or past `limit` decoded bytes.
  std::optional<std::string> decoded_stream_data(const PdfObject& stream,
                                                 std::uint64_t limit = pdf_decoded_stream_limit) const;
  // The same, saying why there is no data.
  std::expected<std::string, PdfDecodeFailure> decode_stream(const PdfObject& stream, std::uint64_t limit) const;

  // The page objects in page-tree order (page 1 first); a failure when the
  // page tree loops, cannot be read or holds more than `pdf_page_limit` pages.
  std::expected<std::vector<PdfObjectId>, PdfPagesFailure> pages() const;
  // The content streams of a page, in order; none when /Contents is unreadable.
  std::optional<std::vector<PdfObjectId>> page_content_ids(PdfObjectId page) const;
  // All content streams of a page, decoded and joined (a line feed between
  // two); none when one cannot be decoded or the total passes `limit`.
  std::optional<std::string> page_content(PdfObjectId page, std::uint64_t limit = pdf_decoded_stream_limit) const;
  // A page's resources, looked up the page tree (Parent links, cycles cut).
  std::optional<PdfPageResources> page_resources(PdfObjectId page) const;

 private:
  friend struct PdfDocumentAccess;
  struct State;
  // Where libqpdf is loaded on first use, the state is made and freed there.
  struct StateDeleter {
    void operator()(State* state) const noexcept;
  };
  explicit PdfDocument(std::unique_ptr<State, StateDeleter> state) noexcept;
  std::unique_ptr<State, StateDeleter> state_;
};

// Content bytes as operations in order; none when the bytes do not tokenise,
// or past the operation or nesting limit (or 4 GiB of content). Inline images
// are kept as the operation "BI" with no operands.
std::optional<PdfContent> parse_pdf_content(std::string_view content);

// A PDF text string as UTF-8: after a leading FE FF, UTF-16 big-endian (an odd
// last byte dropped, an unpaired surrogate U+FFFD); after EF BB BF, UTF-8
// (invalid sequences U+FFFD); else PDFDocEncoding, byte by byte (a byte it
// leaves undefined U+FFFD).
std::string pdf_text_string(std::string_view bytes);

}  // namespace nilvo
