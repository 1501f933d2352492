// The reader in the Python module, where libqpdf is loaded on first use: each
// call goes to the helper library helpers/libnilvo-pdf.so (helper/pdf_helper.cpp,
// reader.cpp compiled there). The first object or load opens it; where it
// cannot be had, that stays so: objects are empty (their handle zero bytes,
// never handed to libqpdf) and every load fails with the reason.

#if defined(NILVO_LAZY_LIBRARIES)

#include "nilvo-pdf/src/reader/functions.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <cstring>

namespace nilvo {

namespace {

// Forwards the reader's public calls through a table of function pointers that the helper library
// exports, so this code touches no libqpdf type itself. The table reaches the rest through two
// routes: `load` asks with an error string, so it can report why the library is missing, while
// handles and document calls use a pointer cached on first use. Handle calls test that pointer and
// fall back to an empty answer; document calls go through `loaded()` without a test, so they need
// a document that a successful `load` produced.
struct PdfReaderTable {
  const PdfReaderFunctions* functions = nullptr;
  static void bind(PdfReaderTable& table, LibraryBinder& binder) {
    const PdfReaderFunctions* found = nullptr;
    binder.find(found, "nilvo_pdf_reader");
    table.functions = found;
  }
};

// Null means there is no table, with `error` left for the caller to report.
const PdfReaderFunctions* reader(std::string& error) {
  const PdfReaderTable* table = library_table<PdfReaderTable>("pdf", "PDF", error);
  return table != nullptr ? table->functions : nullptr;
}

// Every handle's copy goes through here: the table is read once.
const PdfReaderFunctions* reader() {
  // The result is fixed for the life of the process, null included, and the language makes this
  // first call thread-safe. Handles depend on that: one zeroed while the pointer was null must not
  // later reach `handle_destroy` or `handle_copy` through a pointer that became valid. The error
  // text is dropped here.
  static const PdfReaderFunctions* const functions = [] {
    std::string error;
    return reader(error);
  }();
  return functions;
}

// The calls that need a document or a non-empty object, which only a loaded
// helper makes.
const PdfReaderFunctions& loaded() { return *reader(); }

}  // namespace

// `handle_` is raw storage, so the helper has to construct a handle in it before any other call
// may use it. On a 64-bit platform that is 16 bytes.
PdfObject::PdfObject() noexcept {
  if (const auto* r = reader()) r->handle_make(handle_);
  else std::memset(handle_, 0, sizeof handle_);
}

PdfObject::PdfObject(const PdfObject& other) noexcept
    : owner_(other.owner_), has_owner_(other.has_owner_), trailer_(other.trailer_), itself_(other.itself_) {
  // The new object's storage holds nothing yet, so this constructs a handle, whereas assignment
  // replaces a live one.
  if (const auto* r = reader()) r->handle_copy(handle_, other.handle_);
  else std::memset(handle_, 0, sizeof handle_);
}

PdfObject& PdfObject::operator=(const PdfObject& other) noexcept {
  if (this != &other) {
    // With no helper both sides are already zero bytes, so only the owner and flags need copying.
    if (const auto* r = reader()) r->handle_assign(handle_, other.handle_);
    owner_ = other.owner_;
    has_owner_ = other.has_owner_;
    trailer_ = other.trailer_;
    itself_ = other.itself_;
  }
  return *this;
}

PdfObject::~PdfObject() {
  // Ends what `handle_make` or `handle_copy` began; zeroed bytes own nothing and are left alone.
  if (const auto* r = reader()) r->handle_destroy(handle_);
}

// `is()` builds on this, so without the helper it holds only for `unusable`.
PdfObjectKind PdfObject::kind() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->kind(*this) : PdfObjectKind::unusable;
}

// Without the helper the scalar calls answer none, the same as for an object of another kind, so
// callers need no extra case.
std::optional<bool> PdfObject::boolean() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->boolean(*this) : std::nullopt;
}

std::optional<std::int64_t> PdfObject::integer() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->integer(*this) : std::nullopt;
}

std::optional<float> PdfObject::real() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->real(*this) : std::nullopt;
}

std::optional<double> PdfObject::number() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->number(*this) : std::nullopt;
}

std::optional<std::string> PdfObject::bytes() const {
  const auto* r = reader();
  return r != nullptr ? r->bytes(*this) : std::nullopt;
}

std::optional<PdfObjectId> PdfObject::reference() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->reference(*this) : std::nullopt;
}

std::size_t PdfObject::size() const noexcept {
  const auto* r = reader();
  return r != nullptr ? r->size(*this) : 0;
}

// The fallback `PdfObject()` finds the same null pointer and becomes a zeroed handle, so the
// result can be copied and destroyed as usual.
PdfObject PdfObject::item(std::size_t index) const {
  const auto* r = reader();
  return r != nullptr ? r->item(*this, index) : PdfObject();
}

std::vector<PdfObject> PdfObject::items() const {
  const auto* r = reader();
  return r != nullptr ? r->items(*this) : std::vector<PdfObject>();
}

PdfObject PdfObject::get(std::string_view key) const {
  const auto* r = reader();
  return r != nullptr ? r->get(*this, key) : PdfObject();
}

PdfObject PdfObject::dictionary() const {
  const auto* r = reader();
  return r != nullptr ? r->dictionary(*this) : PdfObject();
}

// `State` is incomplete here, so the helper that made it must also free it.
void PdfDocument::StateDeleter::operator()(State* state) const noexcept {
  if (state != nullptr) loaded().delete_state(state);
}

PdfDocument::PdfDocument(std::unique_ptr<State, StateDeleter> state) noexcept : state_(std::move(state)) {}
// Moving hands over the `State` pointer and leaves the source's null; the state itself stays at
// the same address.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, PdfError> PdfDocument::load(std::string bytes) {
  std::string error;
  const auto* r = reader(error);
  // A missing library is reported as `unreadable`, which `pdf_load_error` turns into a parse error
  // carrying the loader's text.
  if (r == nullptr) return std::unexpected(pdf_load_error({PdfLoadFailureKind::unreadable, std::move(error)}));
  auto read = r->read(std::move(bytes));
  if (!read) return std::unexpected(pdf_load_error(std::move(read.error())));
  // The document is move-only, so it has to be moved out of the helper's result.
  return std::move(*read);
}

PdfObject PdfDocument::trailer() const { return loaded().trailer(*this); }
PdfObject PdfDocument::catalog() const { return loaded().catalog(*this); }
std::vector<PdfObjectId> PdfDocument::object_ids() const { return loaded().object_ids(*this); }
PdfObject PdfDocument::object(PdfObjectId id) const { return loaded().object(*this, id); }
PdfObject PdfDocument::resolve(const PdfObject& object) const { return loaded().resolve(*this, object); }

std::vector<PdfEntry> PdfDocument::entries(const PdfObject& dictionary) const {
  return loaded().entries(*this, dictionary);
}

std::optional<std::uint64_t> PdfDocument::stream_length(const PdfObject& stream) const {
  return loaded().stream_length(*this, stream);
}

// Default arguments belong to the header's declaration, not to a function pointer, so `limit` is
// always passed on explicitly.
std::optional<std::string> PdfDocument::raw_stream_data(const PdfObject& stream, std::uint64_t limit) const {
  return loaded().raw_stream_data(*this, stream, limit);
}

std::optional<std::string> PdfDocument::decoded_stream_data(const PdfObject& stream, std::uint64_t limit) const {
  return loaded().decoded_stream_data(*this, stream, limit);
}

std::expected<std::string, PdfDecodeFailure> PdfDocument::decode_stream(const PdfObject& stream,
                                                                       std::uint64_t limit) const {
  return loaded().decode_stream(*this, stream, limit);
}

std::expected<std::vector<PdfObjectId>, PdfPagesFailure> PdfDocument::pages() const { return loaded().pages(*this); }

std::optional<std::vector<PdfObjectId>> PdfDocument::page_content_ids(PdfObjectId page) const {
  return loaded().page_content_ids(*this, page);
}

std::optional<std::string> PdfDocument::page_content(PdfObjectId page, std::uint64_t limit) const {
  return loaded().page_content(*this, page, limit);
}

std::optional<PdfPageResources> PdfDocument::page_resources(PdfObjectId page) const {
  return loaded().page_resources(*this, page);
}

// Needs no document, so the helper may be absent here and the pointer is tested; none then looks
// the same as content that could not be parsed.
std::optional<PdfContent> parse_pdf_content_by_libqpdf(std::string_view content) {
  const auto* r = reader();
  return r != nullptr ? r->parse_content(content) : std::nullopt;
}

}  // namespace nilvo

#endif
