// The object reader over libqpdf. Every call into libqpdf sits in a try block:
// its exceptions become none, unusable or a load error here and go no further.

#include "nilvo-pdf/src/reader/reader.hpp"

// Where libqpdf is loaded on first use (NILVO_LAZY_LIBRARIES), this file is
// compiled into the helper library instead (helper/pdf_helper.cpp) and the
// module forwards to it (reader_lazy.cpp).
#if !defined(NILVO_LAZY_LIBRARIES)

#include "nilvo-pdf/src/reader/functions.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <charconv>
#include <map>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace nilvo {

// PdfObject holds its libqpdf handle as raw bytes in `handle_`, built there by placement new. The
// handle must therefore stay within two pointers in size and a pointer's alignment; a libqpdf with
// a larger handle stops the build here instead of writing past the storage.
static_assert(sizeof(QPDFObjectHandle) <= 2 * sizeof(void*) && alignof(QPDFObjectHandle) <= alignof(void*));

struct PdfObjectAccess {
  static QPDFObjectHandle& handle(PdfObject& object) noexcept {
    // The bytes of `handle_` were given their object by placement new, so the pointer is laundered
    // before use. It holds for any constructed PdfObject, since even the default constructor
    // builds an empty handle.
    return *std::launder(reinterpret_cast<QPDFObjectHandle*>(object.handle_));
  }
  static const QPDFObjectHandle& handle(const PdfObject& object) noexcept {
    return *std::launder(reinterpret_cast<const QPDFObjectHandle*>(object.handle_));
  }
  // A copy of `h` as a handle. `itself` says the handle stands for the object
  // even when it is indirect (an object looked up by id); otherwise an
  // indirect object reads as a reference to it.
  static PdfObject make(const QPDFObjectHandle& h, std::optional<PdfObjectId> owner, bool itself) {
    // The default constructor has already built an empty handle in `out`, so the line below
    // assigns to a live object and does not construct over one. `owner_` is set only when there is
    // an owner; `has_owner_` tells the two cases apart.
    PdfObject out;
    handle(out) = h;
    out.has_owner_ = owner.has_value();
    if (owner) out.owner_ = *owner;
    out.itself_ = itself;
    return out;
  }
  // A child keeps its parent's owner, because the owner tells `scan_for` which input the bytes
  // were parsed from. The trailer mark goes along for the same reason: dictionaries inside the
  // trailer have no owning object. With `itself` false, an indirect child reads as a reference.
  static PdfObject child(const PdfObject& parent, const QPDFObjectHandle& h) {
    PdfObject out = make(h, parent.owner(), false);
    out.trailer_ = parent.trailer_;
    return out;
  }
  static bool itself(const PdfObject& object) noexcept { return object.itself_; }
  static bool trailer(const PdfObject& object) noexcept { return object.trailer_; }
  static void mark_trailer(PdfObject& object) noexcept { object.trailer_ = true; }
};

namespace {

using Access = PdfObjectAccess;

QPDFObjectHandle qh(const PdfObject& o) { return Access::handle(o); }

// Narrows without checking, so an id that comes from libqpdf has to pass `id_fits` first: a
// generation of 65536 would wrap to 0 here.
PdfObjectId id_of(QPDFObjGen og) {
  return {static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())};
}

QPDFObjGen objgen_of(PdfObjectId id) { return QPDFObjGen(static_cast<int>(id.number), id.generation); }

// Direct objects carry object number 0 in libqpdf, so this test also turns away handles that have
// no id of their own, not just ids too large for PdfObjectId.
bool id_fits(QPDFObjGen og) {
  return og.getObj() > 0 && og.getGen() >= 0 && og.getGen() <= 0xFFFF;
}

// The dictionary a handle answers entries from: a stream's, or its own.
std::optional<QPDFObjectHandle> dictionary_of(QPDFObjectHandle h) {
  // The type tests resolve an indirect handle, which can read and parse the file and so can throw.
  // A failure ends as none, the same as a handle that is neither a stream nor a dictionary.
  try {
    if (h.isStream()) return h.getDict();
    if (h.isDictionary()) return h;
  } catch (...) {
  }
  return std::nullopt;
}

// libqpdf prints nothing: its warnings and messages go nowhere.
void silence(QPDF& qpdf) {
  // Has to run before the document reads anything, since warnings can arise as soon as parsing
  // starts. Each QPDF gets its own logger, so libqpdf's shared default one is left as it was.
  auto logger = QPDFLogger::create();
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  qpdf.setLogger(logger);
  qpdf.setSuppressWarnings(true);
}

// Thrown by our pipelines to stop libqpdf past a bound; never leaves this file.
struct PastBound {};

// Keeps what is written, up to a bound.
class BoundedSink final : public Pipeline {
 public:
  BoundedSink(std::string& out, std::uint64_t limit) : Pipeline("bounded", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    // `out_` never grows past `limit_`, so the subtraction cannot wrap, while adding `len` to the
    // size could. With a limit of 10 and 8 bytes held, a write of 2 fits and one of 3 throws. A
    // refused write appends nothing. The flag is set before the throw so that the caller can tell
    // this stop from a libqpdf error.
    if (len > limit_ - out_.size()) {
      past_ = true;
      throw PastBound{};
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool past() const noexcept { return past_; }

 private:
  std::string& out_;
  std::uint64_t limit_;
  bool past_ = false;
};

// Counts what is written and keeps nothing.
class CountingSink final : public Pipeline {
 public:
  // No next pipeline: the sink ends the chain, as the other two sinks here do.
  CountingSink() : Pipeline("count", nullptr) {}
  void write(unsigned char const*, size_t len) override { count_ += len; }
  void finish() override {}
  std::uint64_t count() const noexcept { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// Runs a stream through libqpdf into a bounded string. Bytes gathered before a failure are
// dropped, so a caller gets the whole data or a reason, never a part. `past_limit` means the bound
// stopped it; whatever else goes wrong is `unreadable`.
std::expected<std::string, PdfDecodeFailure> piped(const QPDFObjectHandle& stream, qpdf_stream_decode_level_e level,
                                                   std::uint64_t limit) {
  std::string out;
  BoundedSink sink(out, limit);
  const auto unreadable = std::unexpected(PdfDecodeFailure::unreadable);
  try {
    QPDFObjectHandle h = stream;
    if (!h.isStream()) return unreadable;
    bool filtered = false;
    // The 0 asks for no re-encoding, and `true` keeps decode warnings quiet. `filtered` comes back
    // false when libqpdf passed the data on undecoded: a /DCTDecode image at the generalized level
    // is such a case, and the next check refuses it so that JPEG bytes are not taken for decoded
    // data. A stream without /Filter passes, as its raw bytes are its data.
    if (!h.pipeStreamData(&sink, &filtered, 0, level, true)) return unreadable;
    // Asked to decode but a filter is unknown: the data is still encoded.
    if (level != qpdf_dl_none && !filtered && h.getDict().hasKey("/Filter")) return unreadable;
  } catch (...) {
    // The exception's type is not looked at; the sink's flag decides, so the answer does not
    // depend on how PastBound travelled through libqpdf.
    if (sink.past()) return std::unexpected(PdfDecodeFailure::past_limit);
    return unreadable;
  }
  if (sink.past()) return std::unexpected(PdfDecodeFailure::past_limit);
  return out;
}

// For callers that have no use for the reason: past the bound and unreadable both become none.
std::optional<std::string> piped_or_none(const QPDFObjectHandle& stream, qpdf_stream_decode_level_e level,
                                         std::uint64_t limit) {
  auto data = piped(stream, level, limit);
  if (!data) return std::nullopt;
  return std::move(*data);
}

// Counts decoded bytes and stops past a bound, keeping nothing.
class BoundedCounter final : public Pipeline {
 public:
  explicit BoundedCounter(std::uint64_t limit) : Pipeline("bounded count", nullptr), limit_(limit) {}
  void write(unsigned char const*, size_t len) override {
    // Like BoundedSink, compares against what is left, and `count_` stays at or below `limit_`, so
    // nothing wraps. Exactly `limit_` bytes pass.
    if (len > limit_ - count_) {
      past_ = true;
      throw PastBound{};
    }
    count_ += len;
  }
  void finish() override {}
  bool past() const noexcept { return past_; }

 private:
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
  bool past_ = false;
};

// Whether a stream decodes to more than `limit` bytes, found without holding
// it: libqpdf inflates object streams whole, so each is measured first.
bool decodes_past(QPDFObjectHandle stream, std::uint64_t limit) {
  // The answer rests on the counter alone. A stream that breaks while decoding gives false if it
  // had stayed within the bound up to there, because the question is size and not validity. The
  // specialized level lets libqpdf undo more filters than the generalized one.
  BoundedCounter counter(limit);
  try {
    if (!stream.isStream()) return false;
    bool filtered = false;
    stream.pipeStreamData(&counter, &filtered, 0, qpdf_dl_specialized, true);
  } catch (...) {
  }
  return counter.past();
}

// The offset of a cross-reference stream (the last startxref's and those its
// /Prev entries name) that decodes past `limit`: libqpdf inflates them whole
// while it loads, so each is measured first, from a copy of its data in a
// scratch document. None when every one is within the bound, or when the
// chain is no stream's (libqpdf then reads or repairs it as it does).
std::optional<std::uint64_t> xref_stream_past(std::string_view bytes, std::uint64_t limit) {
  // The last "startxref" counts, because an incrementally updated file appends a new one for each
  // update.
  const std::size_t mark = bytes.rfind("startxref");
  if (mark == std::string_view::npos) return std::nullopt;
  std::uint64_t offset = 0;
  {
    // Skips the 9 characters of "startxref" and the white space after them, since `from_chars`
    // takes no leading blanks. In "startxref\n1234" the digits begin at mark + 10 and give offset
    // 1234. A missing or overflowing number leaves the file to libqpdf.
    std::size_t at = mark + 9;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\t')) ++at;
    const auto [end, ec] = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), offset);
    if (ec != std::errc{} || end == bytes.data() + at) return std::nullopt;
  }
  // A table at the offset ("xref"): no stream to measure.
  if (offset >= bytes.size() || bytes.substr(offset, 64).find("obj") == std::string_view::npos) return std::nullopt;
  try {
    // Gives the parsed dictionaries and the copied stream a document to belong to. The real one
    // cannot serve: loading it is what this check has to come before.
    QPDF scratch;
    silence(scratch);
    scratch.emptyPDF();
    std::set<std::uint64_t> seen;
    // `seen` ends a /Prev chain that returns to an offset already measured, and its size bounds a
    // long chain that never repeats.
    while (offset < bytes.size() && seen.size() < pdf_nesting_limit && seen.insert(offset).second) {
      const std::string_view rest = bytes.substr(offset);
      const std::size_t obj = rest.substr(0, 64).find("obj");
      if (obj == std::string_view::npos) return std::nullopt;
      // The dictionary is taken as the text from the first "<<" after "obj" up to the word
      // "stream". For "7 0 obj <</Type/XRef/Length 40>> stream" that is "<</Type/XRef/Length 40>>
      // ". A "stream" ahead of any "<<" means this is not the expected shape.
      const std::size_t open = rest.find("<<", obj);
      const std::size_t keyword = rest.find("stream", obj);
      if (open == std::string_view::npos || keyword == std::string_view::npos || keyword < open) return std::nullopt;
      QPDFObjectHandle dict = QPDFObjectHandle::parse(&scratch, std::string(rest.substr(open, keyword - open)), "xref");
      if (!dict.isDictionary() || !dict.getKey("/Type").isNameAndEquals("/XRef")) return std::nullopt;
      // The 6 is the length of "stream". The data starts after the line end that follows, which
      // may be CR LF or LF; each is skipped at most once, so data bytes that happen to look like
      // further line ends are kept.
      std::size_t start = keyword + 6;
      if (start < rest.size() && rest[start] == '\r') ++start;
      if (start < rest.size() && rest[start] == '\n') ++start;
      QPDFObjectHandle length = dict.getKey("/Length");
      if (!length.isInteger() || length.getIntValue() < 0) return std::nullopt;
      // `substr` cuts at the end of the file, so a /Length larger than what remains cannot read
      // outside `bytes`.
      const std::string_view data = rest.substr(start, static_cast<std::size_t>(length.getIntValue()));
      QPDFObjectHandle stream = QPDFObjectHandle::newStream(&scratch, std::string(data));
      // Only the filter entries are carried over. The copy's length is that of `data`, and the
      // other entries have no part in decoding.
      QPDFObjectHandle filters = QPDFObjectHandle::newDictionary();
      for (const char* key : {"/Filter", "/DecodeParms"})
        if (dict.hasKey(key)) filters.replaceKey(key, dict.getKey(key));
      stream.replaceDict(filters);
      if (decodes_past(stream, limit)) return offset;
      QPDFObjectHandle prev = dict.getKey("/Prev");
      if (!prev.isInteger() || prev.getIntValue() < 0) return std::nullopt;
      offset = static_cast<std::uint64_t>(prev.getIntValue());
    }
  } catch (...) {
  }
  return std::nullopt;
}

// What libqpdf would read rebuilding the cross-reference table: each
// "trailer" it finds is parsed as a dictionary, which an unterminated one
// makes run to the end of the file.
std::uint64_t recovery_steps(std::string_view bytes) {
  // One pass over the file, plus the distance from each "trailer" to the end. In a file of 1000
  // bytes with the word at 400 and 900 this is 1000 + 600 + 100 = 1700. Many such words make the
  // sum grow with the square of the size. Counting stops once past the limit, so the result is
  // good for comparing with that limit and is no exact total beyond it.
  std::uint64_t steps = bytes.size();
  for (std::size_t at = bytes.find("trailer"); at != std::string_view::npos; at = bytes.find("trailer", at + 7)) {
    steps += bytes.size() - at;
    if (steps > pdf_recovery_step_limit) break;
  }
  return steps;
}

// Prefixes are added from the inside out, so the result reads "offset 120: object: detail", with
// the parts libqpdf does not know left out.
std::string exception_text(const QPDFExc& e) {
  // libqpdf's wording without the name it was given for the buffer.
  std::string text = e.getMessageDetail();
  if (!e.getObject().empty()) text = e.getObject() + ": " + text;
  if (e.getFilePosition() > 0) text = "offset " + std::to_string(e.getFilePosition()) + ": " + text;
  return text;
}

// A checked read of a real's digits as a 32-bit float; none past its range.
std::optional<float> parse_real(std::string_view digits) {
  // `from_chars` accepts a leading minus but no plus, and PDF allows both. The whole text must be
  // consumed: "+1.5" gives 1.5, while "1.5x" and an empty text give none.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  float value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// ---------------------------------------------------------------- PdfObject

PdfObject::PdfObject() noexcept { new (handle_) QPDFObjectHandle(); }

// The storage of a new object holds no handle yet, so it is constructed with placement new; the
// assignment below works on a live handle and uses the handle's own assignment instead.
PdfObject::PdfObject(const PdfObject& other) noexcept
    : owner_(other.owner_), has_owner_(other.has_owner_), trailer_(other.trailer_), itself_(other.itself_) {
  new (handle_) QPDFObjectHandle(Access::handle(other));
}

PdfObject& PdfObject::operator=(const PdfObject& other) noexcept {
  if (this != &other) {
    Access::handle(*this) = Access::handle(other);
    owner_ = other.owner_;
    has_owner_ = other.has_owner_;
    trailer_ = other.trailer_;
    itself_ = other.itself_;
  }
  return *this;
}

// Nothing else ends the handle's life, since the compiler sees `handle_` as plain bytes. Without
// this call the reference libqpdf counts for the object would never be released.
PdfObject::~PdfObject() { Access::handle(*this).~QPDFObjectHandle(); }

PdfObjectKind PdfObject::kind() const noexcept {
  try {
    QPDFObjectHandle h = qh(*this);
    // The order matters. An empty handle is ruled out before anything is asked of it, and the
    // reference test comes before `getTypeCode`, which would resolve an indirect object and report
    // the type of its target. An object looked up by id has `itself_` set and so reports its real
    // type.
    if (!h.isInitialized()) return PdfObjectKind::unusable;
    if (!itself_ && h.isIndirect()) return PdfObjectKind::reference;
    switch (h.getTypeCode()) {
      case ot_null: return PdfObjectKind::null;
      case ot_boolean: return PdfObjectKind::boolean;
      case ot_integer: return PdfObjectKind::integer;
      case ot_real: return PdfObjectKind::real;
      case ot_string: return PdfObjectKind::string;
      case ot_name: return PdfObjectKind::name;
      case ot_array: return PdfObjectKind::array;
      case ot_dictionary: return PdfObjectKind::dictionary;
      case ot_stream: return PdfObjectKind::stream;
      case ot_operator: return PdfObjectKind::operator_word;
      default: return PdfObjectKind::unusable;
    }
  } catch (...) {
    return PdfObjectKind::unusable;
  }
}

std::optional<bool> PdfObject::boolean() const noexcept {
  // `kind()` is the gate for this and the other typed reads. A reference to a boolean therefore
  // gives none until the caller resolves it.
  if (kind() != PdfObjectKind::boolean) return std::nullopt;
  try {
    return qh(*this).getBoolValue();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> PdfObject::integer() const noexcept {
  if (kind() != PdfObjectKind::integer) return std::nullopt;
  try {
    return static_cast<std::int64_t>(qh(*this).getIntValue());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<float> PdfObject::real() const noexcept {
  if (kind() != PdfObjectKind::real) return std::nullopt;
  try {
    return parse_real(qh(*this).getRealValue());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<double> PdfObject::number() const noexcept {
  // Integers go first and convert directly; beyond 2^53 a double rounds them. Reals pass through a
  // 32-bit float, so "0.1" comes out as about 0.100000001, not as the nearest double.
  if (auto i = integer()) return static_cast<double>(*i);
  if (auto r = real()) return static_cast<double>(*r);
  return std::nullopt;
}

std::optional<std::string> PdfObject::bytes() const {
  try {
    switch (kind()) {
      // libqpdf's names carry their slash and callers get them without it: "/Type" gives "Type".
      // `get` adds the slash again.
      case PdfObjectKind::name: return qh(*this).getName().substr(1);
      case PdfObjectKind::string: return qh(*this).getStringValue();
      case PdfObjectKind::operator_word: return qh(*this).getOperatorValue();
      default: return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<PdfObjectId> PdfObject::reference() const noexcept {
  if (kind() != PdfObjectKind::reference) return std::nullopt;
  try {
    const QPDFObjGen og = qh(*this).getObjGen();
    if (!id_fits(og)) return std::nullopt;
    return id_of(og);
  } catch (...) {
    return std::nullopt;
  }
}

std::size_t PdfObject::size() const noexcept {
  if (kind() != PdfObjectKind::array) return 0;
  try {
    const int n = qh(*this).getArrayNItems();
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  } catch (...) {
    return 0;
  }
}

PdfObject PdfObject::item(std::size_t index) const {
  // `size()` is 0 for anything but an array, so this one test covers wrong types and bad indexes.
  // It also keeps the index within an int, since the count came from one.
  if (index >= size()) return {};
  try {
    return Access::child(*this, qh(*this).getArrayItem(static_cast<int>(index)));
  } catch (...) {
    return {};
  }
}

std::vector<PdfObject> PdfObject::items() const {
  std::vector<PdfObject> out;
  const std::size_t n = size();
  // An item that cannot be read still takes its place as an unusable object, so positions match
  // those in the array.
  for (std::size_t i = 0; i < n; ++i) out.push_back(item(i));
  return out;
}

PdfObject PdfObject::get(std::string_view key) const {
  const PdfObjectKind k = kind();
  if (k != PdfObjectKind::dictionary && k != PdfObjectKind::stream) return {};
  auto dict = dictionary_of(qh(*this));
  if (!dict) return {};
  try {
    // Keys come in without the slash: "Root" looks up "/Root". A missing key gives a default
    // object, whose kind is `unusable`, and this keeps it apart from a null that libqpdf would
    // hand back for it.
    const std::string slashed = "/" + std::string(key);
    if (!dict->hasKey(slashed)) return {};
    return Access::child(*this, dict->getKey(slashed));
  } catch (...) {
    return {};
  }
}

PdfObject PdfObject::dictionary() const {
  const PdfObjectKind k = kind();
  if (k == PdfObjectKind::dictionary) return *this;
  if (k != PdfObjectKind::stream) return {};
  auto dict = dictionary_of(qh(*this));
  if (!dict) return {};
  // Going through `child` keeps the stream's owner and trailer mark, which `entries` needs to find
  // the input the dictionary was written in.
  PdfObject out = Access::child(*this, *dict);
  return out;
}

// ---------------------------------------------------------------- PdfDocument

// The stored key order of every dictionary parsed from one input (the file or
// a decoded object stream), by the offset of its "<<".
struct PdfKeyScan {
  std::string data;                     // a decoded object stream; empty for the file
  std::shared_ptr<InputSource> input;   // over `data` or the file's bytes
  std::unordered_map<qpdf_offset_t, std::vector<std::string>> keys;
  // Offsets where a scan was begun or completed, whether or not it yielded keys. An offset here
  // but not in `keys` is a dictionary whose scan broke off, and it is not tried again.
  std::unordered_set<qpdf_offset_t> scanned;
};

// Lives on the heap behind the document's pointer, so moving a PdfDocument leaves `bytes` where
// libqpdf's input points. `bytes` must not change after loading, and it is declared before `qpdf`
// so that it is destroyed after it. The mutable members are caches filled by const calls: reading
// entries changes the state, so const here does not mean free of writes.
struct PdfDocument::State {
  std::string bytes;  // libqpdf reads from these in place
  QPDF qpdf;
  std::map<PdfObjectId, QPDFXRefEntry> xref;
  mutable std::map<std::uint32_t, PdfKeyScan> scans;  // 0: the file; else an object stream's number
  mutable QPDFTokenizer tokenizer;

  PdfKeyScan* scan_for(const PdfObject& dict) const;
  void scan_at(PdfKeyScan& scan, qpdf_offset_t offset) const;
};

// State is complete only in this file, so its deletion has to be defined here; the document's move
// operations and destructor are defaulted here too. A moved-from document has no state and can be
// destroyed or assigned to, but not read.
void PdfDocument::StateDeleter::operator()(State* state) const noexcept { delete state; }

PdfDocument::PdfDocument(std::unique_ptr<State, StateDeleter> state) noexcept : state_(std::move(state)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

void PdfDocumentAccess::delete_state(void* state) noexcept {
  PdfDocument::StateDeleter{}(static_cast<PdfDocument::State*>(state));
}

#if !defined(NILVO_PDF_HELPER)
// Adds the error value to `read`'s plain failure. The helper build leaves it out and offers `read`
// alone.
std::expected<PdfDocument, PdfError> PdfDocument::load(std::string bytes) {
  auto read = PdfDocumentAccess::read(std::move(bytes));
  if (!read) return std::unexpected(pdf_load_error(std::move(read.error())));
  return std::move(*read);
}
#endif

std::expected<PdfDocument, PdfLoadFailure> PdfDocumentAccess::read(std::string bytes) {
  std::unique_ptr<PdfDocument::State, PdfDocument::StateDeleter> state(new PdfDocument::State());
  state->bytes = std::move(bytes);
  // Both measurements come before libqpdf sees the file, because loading it is what would do the
  // costly work: rebuilding the table from many "trailer" words, or inflating a huge
  // cross-reference stream. The first merely switches repair off; the second refuses the file.
  const bool repairable = recovery_steps(state->bytes) <= pdf_recovery_step_limit;
  if (const auto at = xref_stream_past(state->bytes, pdf_decoded_stream_limit))
    return std::unexpected(PdfLoadFailure{PdfLoadFailureKind::limit,
                                          "the cross-reference stream at offset " + std::to_string(*at) +
                                              " decodes to more than " + std::to_string(pdf_decoded_stream_limit) +
                                              " bytes"});
  try {
    silence(state->qpdf);
    state->qpdf.setAttemptRecovery(repairable);
    // Reads `state->bytes` in place, so they must already be in the state and not in the
    // parameter.
    state->qpdf.processMemoryFile("PDF", state->bytes.data(), state->bytes.size());
    std::set<int> object_streams;
    // Type 1 entries lie in the file at an offset and type 2 entries lie in an object stream; free
    // entries are left out. `xref` is then the list of ids the reader answers for, and `object`
    // refuses any id not in it.
    for (const auto& [og, entry] : state->qpdf.getXRefTable()) {
      if (!id_fits(og) || (entry.getType() != 1 && entry.getType() != 2)) continue;
      state->xref.emplace(id_of(og), entry);
      if (entry.getType() == 2) object_streams.insert(entry.getObjStreamNumber());
    }
    // The set holds each stream once, however many objects it contains. Object streams have
    // generation 0 by the PDF standard, so the number is enough to fetch one.
    for (const int number : object_streams) {
      if (decodes_past(state->qpdf.getObject(number, 0), pdf_decoded_stream_limit))
        return std::unexpected(PdfLoadFailure{PdfLoadFailureKind::limit,
                                              "object stream " + std::to_string(number) + " decodes to more than " +
                                                  std::to_string(pdf_decoded_stream_limit) + " bytes"});
    }
  } catch (const QPDFExc& e) {
    // A password error gets its own kind and no text. For the rest, `damaged` says that repair had
    // been switched off for this file, while `unreadable` means libqpdf failed with repair
    // allowed.
    if (e.getErrorCode() == qpdf_e_password) return std::unexpected(PdfLoadFailure{PdfLoadFailureKind::encrypted, {}});
    const auto kind = repairable ? PdfLoadFailureKind::unreadable : PdfLoadFailureKind::damaged;
    return std::unexpected(PdfLoadFailure{kind, exception_text(e)});
  } catch (const std::exception& e) {
    return std::unexpected(PdfLoadFailure{PdfLoadFailureKind::unreadable, e.what()});
  } catch (...) {
    return std::unexpected(PdfLoadFailure{PdfLoadFailureKind::unreadable, "unreadable"});
  }
  return PdfDocument(std::move(state));
}

PdfObject PdfDocument::trailer() const {
  try {
    // The trailer has no object id, hence no owner; the mark set next stands in for one and sends
    // `scan_for` to the file itself.
    PdfObject out = Access::make(state_->qpdf.getTrailer(), std::nullopt, true);
    Access::mark_trailer(out);
    return out;
  } catch (...) {
    return {};
  }
}

PdfObject PdfDocument::catalog() const {
  PdfObject root = resolve(trailer().get("Root"));
  return root.is(PdfObjectKind::dictionary) ? root : PdfObject{};
}

std::vector<PdfObjectId> PdfDocument::object_ids() const {
  std::vector<PdfObjectId> out;
  out.reserve(state_->xref.size());
  for (const auto& entry : state_->xref) out.push_back(entry.first);
  return out;
}

PdfObject PdfDocument::object(PdfObjectId id) const {
  // libqpdf answers an unknown id with a null object. Asking the table first keeps "no such
  // object", which comes back unusable, apart from an object that is really null.
  if (!state_->xref.contains(id)) return {};
  try {
    QPDFObjectHandle h = state_->qpdf.getObject(objgen_of(id));
    PdfObject out = Access::make(h, id, true);
    if (out.is(PdfObjectKind::unusable)) return {};
    return out;
  } catch (...) {
    return {};
  }
}

PdfObject PdfDocument::resolve(const PdfObject& object) const {
  // The result is owned by the id it was found under, not by the object that held the reference.
  // Values that are no reference come back unchanged, so callers need not test first.
  if (auto id = object.reference()) return this->object(*id);
  return object;
}

namespace {

// An input over bytes held elsewhere, read in place: the string form copies
// them (the whole file, for the file's own scan).
std::shared_ptr<InputSource> input_over(const char* description, const std::string& data) {
  // This Buffer constructor wraps the bytes without owning them; the const_cast serves its
  // signature. `data` must therefore outlive the input and keep its storage. The unique_ptr holds
  // the wrapper until the input has taken it, in case `make_shared` throws.
  auto buffer = std::make_unique<Buffer>(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), data.size());
  auto input = std::make_shared<BufferInputSource>(description, buffer.get(), true);
  buffer.release();  // the input owns the wrapper now, never the bytes
  return input;
}

}  // namespace

// Finds the input whose offsets apply to `dict`. If its owner, say object 12, lies in object
// stream 5, the offsets count within stream 5's decoded data and the scan is number 5; an owner
// stored plainly gives 0, the file.
PdfKeyScan* PdfDocument::State::scan_for(const PdfObject& dict) const {
  std::uint32_t input = 0;
  if (!Access::trailer(dict)) {
    const auto owner = dict.owner();
    if (!owner) return nullptr;
    const auto found = xref.find(*owner);
    if (found == xref.end()) return nullptr;
    if (found->second.getType() == 2) input = static_cast<std::uint32_t>(found->second.getObjStreamNumber());
  }
  auto [at, fresh] = scans.try_emplace(input);
  PdfKeyScan& scan = at->second;
  // An entry stays in the map even when its input could not be made, so a stream that failed to
  // decode is not decoded again on each call. A null `input` marks it.
  if (!fresh) return scan.input ? &scan : nullptr;
  try {
    if (input == 0) {
      scan.input = input_over("PDF", bytes);
    } else {
      QPDFObjectHandle stream = const_cast<QPDF&>(qpdf).getObject(static_cast<int>(input), 0);
      auto data = piped_or_none(stream, qpdf_dl_generalized, pdf_decoded_stream_limit);
      if (!data) return nullptr;
      // The data goes into the map's entry before the input is made over it. Entries of a std::map
      // do not move, so the input's pointer and the returned one stay good as scans are added.
      scan.data = std::move(*data);
      scan.input = input_over("object stream", scan.data);
    }
  } catch (...) {
    scan.input.reset();
    return nullptr;
  }
  return &scan;
}

// Reads one dictionary from its "<<" and records the keys of it and of every
// dictionary nested in it, each under its own offset.
void PdfDocument::State::scan_at(PdfKeyScan& scan, qpdf_offset_t offset) const {
  if (!scan.scanned.insert(offset).second) return;
  struct Frame {
    qpdf_offset_t at;
    bool dict;
    bool want_key;
    std::vector<std::string> keys;
  };
  // An explicit stack in place of recursion. For "<</A 12 0 R/B[1]/C/D>>": /A is a key, 12 its
  // value, and 0 and R are passed over while a key is wanted; /B is a key and the bracket its
  // value; /C is a key and /D its value. The recorded keys are /A, /B, /C.
  std::vector<Frame> stack;
  try {
    scan.input->seek(offset, SEEK_SET);
    for (;;) {
      const qpdf_offset_t at = scan.input->tell();
      QPDFTokenizer::Token token = tokenizer.readToken(scan.input, "keys", true);
      const auto type = token.getType();
      // Stopping early loses only the dictionaries still open. Nested ones already closed have
      // been recorded, and `entries` falls back to libqpdf's order for the others.
      if (type == QPDFTokenizer::tt_bad || type == QPDFTokenizer::tt_eof) return;
      if (stack.empty() && type != QPDFTokenizer::tt_dict_open) return;
      Frame* top = stack.empty() ? nullptr : &stack.back();
      if (type == QPDFTokenizer::tt_dict_open || type == QPDFTokenizer::tt_array_open) {
        if (stack.size() >= pdf_nesting_limit) return;
        // The container about to open is the value of the last key, so the outer dictionary wants
        // a key once it closes. This is set before the push, which may move the frames and leave
        // `top` dangling.
        if (top && top->dict) top->want_key = true;
        // The token's own offset, past any white space before it.
        const qpdf_offset_t start = scan.input->getLastOffset();
        stack.push_back({start >= 0 ? start : at, type == QPDFTokenizer::tt_dict_open, true, {}});
        continue;
      }
      if (type == QPDFTokenizer::tt_dict_close || type == QPDFTokenizer::tt_array_close) {
        if (!top || top->dict != (type == QPDFTokenizer::tt_dict_close)) return;
        if (top->dict) {
          // Marks nested dictionaries too, so asking later for the entries of one of them does not
          // read it a second time.
          scan.scanned.insert(top->at);
          scan.keys[top->at] = std::move(top->keys);
        }
        stack.pop_back();
        if (stack.empty()) return;
        continue;
      }
      if (!top->dict) continue;
      if (top->want_key) {
        // Anything but a name here is the rest of a value ("0 R" after "12").
        if (type == QPDFTokenizer::tt_name) {
          top->keys.push_back(token.getValue());
          top->want_key = false;
        }
      } else {
        top->want_key = true;
      }
    }
  } catch (...) {
  }
}

std::vector<PdfEntry> PdfDocument::entries(const PdfObject& dictionary) const {
  std::vector<PdfEntry> out;
  const PdfObject dict = dictionary.dictionary();
  auto h = dictionary_of(qh(dict));
  if (!h) return out;
  std::set<std::string> keys;
  qpdf_offset_t offset = -1;
  try {
    // libqpdf's keys decide which entries exist; the scan settles their order alone. A negative
    // offset means the dictionary was not parsed from an input, so there is no written order to
    // look up.
    keys = h->getKeys();
    offset = h->getParsedOffset();
  } catch (...) {
    return out;
  }
  std::vector<std::string> order;
  if (offset >= 0) {
    if (PdfKeyScan* scan = state_->scan_for(dict)) {
      state_->scan_at(*scan, offset);
      if (auto found = scan->keys.find(offset); found != scan->keys.end()) order = found->second;
    }
  }
  std::set<std::string> placed;
  // Keeps a key at its first written place if it occurs twice, and drops a scanned key that
  // libqpdf does not report. An entry whose value cannot be read is left out.
  auto add = [&](const std::string& key) {
    if (!keys.contains(key) || !placed.insert(key).second) return;
    try {
      out.push_back(PdfEntry{key.substr(1), Access::child(dict, h->getKey(key))});
    } catch (...) {
    }
  };
  // Keys in file order come first, then those the scan missed, sorted. With /B, /A scanned and /A,
  // /B, /C known to libqpdf, the result is B, A, C. With no scan at all, everything is sorted.
  for (const std::string& key : order) add(key);
  for (const std::string& key : keys) add(key);
  return out;
}

std::optional<std::uint64_t> PdfDocument::stream_length(const PdfObject& stream) const {
  if (!stream.is(PdfObjectKind::stream)) return std::nullopt;
  // Counts the bytes libqpdf delivers without decoding filters, and does not trust the /Length
  // entry, which may be wrong.
  CountingSink sink;
  try {
    QPDFObjectHandle h = qh(stream);
    bool filtered = false;
    if (!h.pipeStreamData(&sink, &filtered, 0, qpdf_dl_none, true)) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return sink.count();
}

std::optional<std::string> PdfDocument::raw_stream_data(const PdfObject& stream, std::uint64_t limit) const {
  if (!stream.is(PdfObjectKind::stream)) return std::nullopt;
  return piped_or_none(qh(stream), qpdf_dl_none, limit);
}

std::optional<std::string> PdfDocument::decoded_stream_data(const PdfObject& stream, std::uint64_t limit) const {
  if (!stream.is(PdfObjectKind::stream)) return std::nullopt;
  return piped_or_none(qh(stream), qpdf_dl_generalized, limit);
}

std::expected<std::string, PdfDecodeFailure> PdfDocument::decode_stream(const PdfObject& stream,
                                                                       std::uint64_t limit) const {
  if (!stream.is(PdfObjectKind::stream)) return std::unexpected(PdfDecodeFailure::unreadable);
  return piped(qh(stream), qpdf_dl_generalized, limit);
}

namespace {

// The object number of a page-tree node met again below itself, found by a
// walk down /Kids with the nodes on the way kept; 0 when nothing loops. Only
// asked once libqpdf has refused the tree (it refuses every loop).
std::uint32_t page_tree_loop(QPDF& qpdf) {
  struct Frame {
    QPDFObjectHandle kids;
    int next;
    QPDFObjGen og;
  };
  try {
    QPDFObjectHandle root = qpdf.getRoot().getKey("/Pages");
    if (!root.isDictionary()) return 0;
    // Holds just the nodes between the root and the current one. A node is taken out when its kids
    // are done, so one reached from two branches is no loop. If 3 has the kid 4 and 4 has the kid
    // 3, the walk finds 3 still on the path and returns 3.
    std::set<QPDFObjGen> on_path{root.getObjGen()};
    std::vector<Frame> stack{{root.getKey("/Kids"), 0, root.getObjGen()}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (!top.kids.isArray() || top.next >= top.kids.getArrayNItems()) {
        on_path.erase(top.og);
        stack.pop_back();
        continue;
      }
      // `next` moves on before the kid is entered, so the walk resumes at the following kid. `top`
      // is not used after the push below, which may move the frames.
      QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
      if (!kid.isDictionary() || !kid.hasKey("/Kids")) continue;
      const QPDFObjGen og = kid.getObjGen();
      if (on_path.contains(og)) return static_cast<std::uint32_t>(og.getObj());
      if (stack.size() >= pdf_nesting_limit) return 0;
      on_path.insert(og);
      stack.push_back({kid.getKey("/Kids"), 0, og});
    }
  } catch (...) {
  }
  return 0;
}

}  // namespace

std::expected<std::vector<PdfObjectId>, PdfPagesFailure> PdfDocument::pages() const {
  std::vector<PdfObjectId> out;
  try {
    for (const QPDFObjectHandle& page : state_->qpdf.getAllPages()) {
      const QPDFObjGen og = page.getObjGen();
      if (!id_fits(og)) continue;
      // Tested before adding, so exactly `pdf_page_limit` pages are accepted and the next one
      // fails the whole call. The 0 says that no looping node is involved.
      if (out.size() >= pdf_page_limit)
        return std::unexpected(PdfPagesFailure{0, "more than " + std::to_string(pdf_page_limit) + " pages"});
      out.push_back(id_of(og));
    }
  } catch (const std::exception& e) {
    // A QPDFExc carries the offset and object, which `exception_text` puts in front; its plain
    // `what()` would also bring in the name given to the buffer.
    const QPDFExc* qpdf_error = dynamic_cast<const QPDFExc*>(&e);
    return std::unexpected(
        PdfPagesFailure{page_tree_loop(state_->qpdf), qpdf_error ? exception_text(*qpdf_error) : e.what()});
  } catch (...) {
    return std::unexpected(PdfPagesFailure{page_tree_loop(state_->qpdf), "the page tree is unreadable"});
  }
  return out;
}

std::optional<std::vector<PdfObjectId>> PdfDocument::page_content_ids(PdfObjectId page) const {
  const PdfObject object = this->object(page);
  if (!object.is(PdfObjectKind::dictionary)) return std::nullopt;
  std::vector<PdfObjectId> out;
  try {
    for (const QPDFObjectHandle& content : QPDFPageObjectHelper(qh(object)).getPageContents()) {
      const QPDFObjGen og = content.getObjGen();
      // One content stream without an id makes the whole answer none, so a returned list is never
      // missing a stream of the page.
      if (!id_fits(og)) return std::nullopt;
      out.push_back(id_of(og));
    }
  } catch (...) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> PdfDocument::page_content(PdfObjectId page, std::uint64_t limit) const {
  const PdfObject object = this->object(page);
  if (!object.is(PdfObjectKind::dictionary)) return std::nullopt;
  std::vector<QPDFObjectHandle> contents;
  try {
    contents = QPDFPageObjectHelper(qh(object)).getPageContents();
  } catch (...) {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const QPDFObjectHandle& content = contents[i];
    // The line break keeps the last token of one stream from running into the first of the next:
    // "1 0" and "0 1" must not become "1 00 1". It counts toward the limit. With a limit of 10 and
    // 6 bytes from the first stream, the second may add 3.
    if (i > 0) {
      if (out.size() >= limit) return std::nullopt;
      out += '\n';
    }
    // Every stream must decode: a page whose content is partly unreadable fails.
    auto data = piped_or_none(content, qpdf_dl_generalized, limit - out.size());
    if (!data) return std::nullopt;
    out += *data;
  }
  return out;
}

std::optional<PdfPageResources> PdfDocument::page_resources(PdfObjectId page) const {
  PdfPageResources out;
  PdfObject node = object(page);
  if (!node.is(PdfObjectKind::dictionary)) return std::nullopt;
  const PdfObject own = node.get("Resources");
  // Set when the page holds the dictionary directly. A /Resources that is a reference reads as one
  // here, so it leaves `own` empty and shows up in `referred`.
  if (own.is(PdfObjectKind::dictionary)) out.own = own;
  std::set<PdfObjectId> seen{page};
  bool found = false;
  // Climbs from the page through /Parent. `referred` collects the referenced /Resources of every
  // node visited, including those above the one that applies, so the walk goes on after `found`.
  // `seen` starts with the page and stops a parent chain that loops; the depth bounds one that
  // does not.
  for (std::size_t depth = 0; depth < pdf_nesting_limit && node.is(PdfObjectKind::dictionary); ++depth) {
    const PdfObject resources = node.get("Resources");
    if (auto id = resources.reference()) out.referred.push_back(*id);
    if (!found && !resources.is(PdfObjectKind::unusable)) {
      // The nearest /Resources applies even when it is no dictionary (then none does).
      found = true;
      out.inherited = resolve(resources);
      if (!out.inherited.is(PdfObjectKind::dictionary)) out.inherited = PdfObject{};
    }
    const auto parent = node.get("Parent").reference();
    if (!parent || !seen.insert(*parent).second) break;
    node = object(*parent);
  }
  return out;
}

// ---------------------------------------------------------------- content streams

namespace {

// libqpdf's objects as the content's values, read as PdfObject reads them.
class OperationCollector final : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit OperationCollector(PdfContentBuilder& out) : out_(out) {}
  void handleObject(QPDFObjectHandle object) override {
    if (object.isOperator()) {
      // An operator closes the operands gathered since the last one. A false from the builder
      // means a limit was reached, and throwing is the way out of libqpdf's parser; the caller
      // then returns none and drops what was built.
      if (!out_.operation(object.getOperatorValue())) throw PastBound{};
      return;
    }
    if (!add(object)) throw PastBound{};
  }
  void handleEOF() override {}

 private:
  bool add(QPDFObjectHandle h) {
    switch (h.getTypeCode()) {
      case ot_null: return out_.other(PdfObjectKind::null);
      case ot_boolean: return out_.boolean(h.getBoolValue());
      case ot_integer: return out_.integer(static_cast<std::int64_t>(h.getIntValue()));
      case ot_real: return out_.real(parse_real(h.getRealValue()));
      case ot_string: return out_.text(PdfObjectKind::string, h.getStringValue());
      // The temporary string from `getName` lives until the full expression ends, and `text` has
      // copied the bytes by then, so the view is good for long enough.
      case ot_name: return out_.text(PdfObjectKind::name, std::string_view(h.getName()).substr(1));
      case ot_operator: return out_.text(PdfObjectKind::operator_word, h.getOperatorValue());
      // Items are gathered between the two builder calls, nested arrays by recursion. For "[1 2] 0
      // d", 1 and 2 go to the items, the array becomes one value with size 2, and the operator d
      // gets two operands: the array and 0.
      case ot_array: {
        out_.open_array();
        const int n = h.getArrayNItems();
        for (int i = 0; i < n; ++i)
          if (!add(h.getArrayItem(i))) return false;
        return out_.close_array();
      }
      // Just the kind is recorded for dictionaries and streams; their contents do not reach the
      // operations.
      case ot_dictionary: return out_.other(PdfObjectKind::dictionary);
      case ot_stream: return out_.other(PdfObjectKind::stream);
      default: return out_.other(PdfObjectKind::unusable);
    }
  }

  PdfContentBuilder& out_;
};

}  // namespace

std::optional<PdfContent> parse_pdf_content_by_libqpdf(std::string_view content) {
  PdfContentBuilder out;
  try {
    // A scratch document holds the bytes as a stream for libqpdf's content parser.
    QPDF scratch;
    silence(scratch);
    scratch.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&scratch, std::string(content));
    OperationCollector collector(out);
    QPDFObjectHandle::parseContentStream(stream, &collector);
  } catch (...) {
    return std::nullopt;
  }
  // Gives up the builder's content, leaving out operands that no operator followed.
  return std::move(out).finish();
}

}  // namespace nilvo

#endif
