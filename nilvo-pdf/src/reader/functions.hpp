#pragma once

// Inside the reader: its load without the error value, and the table through
// which the module calls the reader where libqpdf is loaded on first use
// (the helper library exports it as `nilvo_pdf_reader`).

#include "nilvo-pdf/src/reader/reader.hpp"

#include <expected>
#include <limits>
#include <string>

namespace nilvo {

enum class PdfLoadFailureKind : std::uint8_t { unreadable, encrypted, damaged, limit };

struct PdfLoadFailure {
  PdfLoadFailureKind kind = PdfLoadFailureKind::unreadable;
  std::string text;  // libqpdf's, or the bound's
};

struct PdfDocumentAccess {
  // The document, or why it cannot be read.
  static std::expected<PdfDocument, PdfLoadFailure> read(std::string bytes);
  static void delete_state(void* state) noexcept;
};

// Builds a content's operations as a parser reads its tokens. Operands go
// straight into the values, where each operation's lie side by side; an open
// array's items gather on a reused stack and move into the items at its
// closing bracket, so each array's items lie side by side too.
class PdfContentBuilder {
 public:
  // Offsets are 32-bit: content past 4 GiB is refused before building.
  static constexpr std::size_t content_limit = std::numeric_limits<std::uint32_t>::max();

  // False past the count of operands before one operator.
  bool push(const PdfOperand& o) {
    if (!opens_.empty()) {
      stack_.push_back(o);
      return true;
    }
    if (out_.values_.size() - first_ >= pdf_content_operation_limit) return false;
    out_.values_.push_back(o);
    return true;
  }
  bool integer(std::int64_t n) {
    PdfOperand o;
    o.kind = PdfObjectKind::integer;
    o.integer = n;
    return push(o);
  }
  bool real(std::optional<float> r) {
    PdfOperand o;
    o.kind = PdfObjectKind::real;
    o.fits = r.has_value();
    o.real = r.value_or(0);
    return push(o);
  }
  bool boolean(bool b) {
    PdfOperand o;
    o.kind = PdfObjectKind::boolean;
    o.boolean = b;
    return push(o);
  }
  bool other(PdfObjectKind kind) {
    PdfOperand o;
    o.kind = kind;
    return push(o);
  }
  // A name, string or operator word whose bytes the caller appends to
  // `bytes()` after `begin_bytes`, then ends with `end_bytes`.
  std::uint32_t begin_bytes() const noexcept { return static_cast<std::uint32_t>(out_.bytes_.size()); }
  std::string& bytes() noexcept { return out_.bytes_; }
  bool end_bytes(PdfObjectKind kind, std::uint32_t from) {
    PdfOperand o;
    o.kind = kind;
    o.at = from;
    o.size = static_cast<std::uint32_t>(out_.bytes_.size() - from);
    return push(o);
  }
  bool text(PdfObjectKind kind, std::string_view bytes) {
    const std::uint32_t from = begin_bytes();
    out_.bytes_ += bytes;
    return end_bytes(kind, from);
  }
  void open_array() { opens_.push_back(stack_.size()); }
  bool close_array() {
    const std::size_t from = opens_.back();
    opens_.pop_back();
    PdfOperand o;
    o.kind = PdfObjectKind::array;
    o.at = static_cast<std::uint32_t>(out_.items_.size());
    o.size = static_cast<std::uint32_t>(stack_.size() - from);
    out_.items_.insert(out_.items_.end(), stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
    stack_.resize(from);
    return push(o);
  }
  // False past the operation limit.
  bool operation(std::string_view word) {
    if (out_.steps_.size() >= pdf_content_operation_limit) return false;
    PdfContent::Step step;
    step.word_at = begin_bytes();
    step.word_size = static_cast<std::uint32_t>(word.size());
    step.first = static_cast<std::uint32_t>(first_);
    step.count = static_cast<std::uint32_t>(out_.values_.size() - first_);
    out_.bytes_ += word;
    out_.steps_.push_back(step);
    first_ = out_.values_.size();
    return true;
  }
  // Operands after the last operator belong to none.
  PdfContent finish() && {
    out_.values_.resize(first_);
    return std::move(out_);
  }

 private:
  PdfContent out_;
  std::size_t first_ = 0;  // the values since the last operator are its operands
  std::vector<PdfOperand> stack_;
  std::vector<std::size_t> opens_;
};

// Content through the direct parser alone (none where it gives up), and
// through libqpdf's parser alone (its fallback).
std::optional<PdfContent> parse_pdf_content_directly(std::string_view content);
std::optional<PdfContent> parse_pdf_content_by_libqpdf(std::string_view content);

// The load's failure as the reader reports it.
PdfError pdf_load_error(PdfLoadFailure failure);

// The helper's side of every call of reader.hpp that needs libqpdf. A
// PdfObject's handle is raw storage here: the module makes the rest.
struct PdfReaderFunctions {
  void (*handle_make)(void* storage) noexcept;
  void (*handle_copy)(void* storage, const void* from) noexcept;
  void (*handle_assign)(void* storage, const void* from) noexcept;
  void (*handle_destroy)(void* storage) noexcept;

  PdfObjectKind (*kind)(const PdfObject&) noexcept;
  std::optional<bool> (*boolean)(const PdfObject&) noexcept;
  std::optional<std::int64_t> (*integer)(const PdfObject&) noexcept;
  std::optional<float> (*real)(const PdfObject&) noexcept;
  std::optional<double> (*number)(const PdfObject&) noexcept;
  std::optional<std::string> (*bytes)(const PdfObject&);
  std::optional<PdfObjectId> (*reference)(const PdfObject&) noexcept;
  std::size_t (*size)(const PdfObject&) noexcept;
  PdfObject (*item)(const PdfObject&, std::size_t);
  std::vector<PdfObject> (*items)(const PdfObject&);
  PdfObject (*get)(const PdfObject&, std::string_view);
  PdfObject (*dictionary)(const PdfObject&);

  std::expected<PdfDocument, PdfLoadFailure> (*read)(std::string);
  void (*delete_state)(void*) noexcept;
  PdfObject (*trailer)(const PdfDocument&);
  PdfObject (*catalog)(const PdfDocument&);
  std::vector<PdfObjectId> (*object_ids)(const PdfDocument&);
  PdfObject (*object)(const PdfDocument&, PdfObjectId);
  PdfObject (*resolve)(const PdfDocument&, const PdfObject&);
  std::vector<PdfEntry> (*entries)(const PdfDocument&, const PdfObject&);
  std::optional<std::uint64_t> (*stream_length)(const PdfDocument&, const PdfObject&);
  std::optional<std::string> (*raw_stream_data)(const PdfDocument&, const PdfObject&, std::uint64_t);
  std::optional<std::string> (*decoded_stream_data)(const PdfDocument&, const PdfObject&, std::uint64_t);
  std::expected<std::string, PdfDecodeFailure> (*decode_stream)(const PdfDocument&, const PdfObject&, std::uint64_t);
  std::expected<std::vector<PdfObjectId>, PdfPagesFailure> (*pages)(const PdfDocument&);
  std::optional<std::vector<PdfObjectId>> (*page_content_ids)(const PdfDocument&, PdfObjectId);
  std::optional<std::string> (*page_content)(const PdfDocument&, PdfObjectId, std::uint64_t);
  std::optional<PdfPageResources> (*page_resources)(const PdfDocument&, PdfObjectId);

  std::optional<PdfContent> (*parse_content)(std::string_view);
};

}  // namespace nilvo
