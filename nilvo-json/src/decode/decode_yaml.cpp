// YAML text into the document model, from libyaml's event stream. Plain
// scalars resolve by the core schema; aliases are expanded here by replaying
// the anchored node's events, under a budget so that a small text cannot
// expand into an enormous tree. The reader stops at the first fault and names
// it itself; the text is never scanned a second time to guess why.

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-time/src/text/text.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

namespace {

#define NILVO_YAML_FUNCTIONS(X) X(yaml_document_end_event_initialize) X(yaml_document_start_event_initialize) X(yaml_emitter_delete) X(yaml_emitter_emit) X(yaml_emitter_flush) X(yaml_emitter_initialize) X(yaml_emitter_set_output) X(yaml_emitter_set_unicode) X(yaml_emitter_set_width) X(yaml_event_delete) X(yaml_mapping_end_event_initialize) X(yaml_mapping_start_event_initialize) X(yaml_parser_delete) X(yaml_parser_initialize) X(yaml_parser_parse) X(yaml_parser_set_encoding) X(yaml_parser_set_input_string) X(yaml_scalar_event_initialize) X(yaml_sequence_end_event_initialize) X(yaml_sequence_start_event_initialize) X(yaml_stream_end_event_initialize) X(yaml_stream_start_event_initialize)
NILVO_LIBRARY_TABLE(YamlFunctions, NILVO_YAML_FUNCTIONS)
// libyaml, loaded by the first YAML text (read_yaml_document_reporting).
NILVO_LIBRARY_ACCESS(YamlFunctions, yaml_library, "yaml", "YAML")

// ---- Scalar resolution -----------------------------------------------------

enum class ScalarTag : std::uint8_t { None, NonSpecific, Str, Null, Bool, Int, Float, Other };

ScalarTag classify_tag(const yaml_char_t* tag) {
  if (tag == nullptr) return ScalarTag::None;
  const std::string_view t(reinterpret_cast<const char*>(tag));
  if (t == "!") return ScalarTag::NonSpecific;
  if (t == YAML_STR_TAG) return ScalarTag::Str;
  if (t == YAML_NULL_TAG) return ScalarTag::Null;
  if (t == YAML_BOOL_TAG) return ScalarTag::Bool;
  if (t == YAML_INT_TAG) return ScalarTag::Int;
  if (t == YAML_FLOAT_TAG) return ScalarTag::Float;
  return ScalarTag::Other;
}

// What a plain scalar reads as.
struct Resolved {
  DocumentKind kind = DocumentKind::String;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double real = 0;
};

bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_float_syntax(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

Resolved resolve_plain(std::string_view s) {
  Resolved r;
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    r.kind = DocumentKind::Null;
    return r;
  }
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    r.kind = DocumentKind::Boolean;
    r.boolean = s[0] == 't' || s[0] == 'T';
    return r;
  }
  // Integers: decimal with an optional sign, 0o octal, 0x hexadecimal.
  {
    std::string_view digits = s;
    bool negative = false;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && digits[1] == 'o' && all_of(digits.substr(2), is_octal)) {
      base = 8;
      digits.remove_prefix(2);
    } else if (digits.size() > 2 && digits[0] == '0' && digits[1] == 'x' && all_of(digits.substr(2), is_hex)) {
      base = 16;
      digits.remove_prefix(2);
    } else {
      if (digits[0] == '-' || digits[0] == '+') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
      }
      if (!all_of(digits, is_digit)) base = 0;
    }
    if (base != 0) {
      std::uint64_t u = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
      if (ec == std::errc() && end == digits.data() + digits.size()) {
        constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!negative && u <= kMaxSigned) {
          r.kind = DocumentKind::Integer;
          r.integer = static_cast<std::int64_t>(u);
          return r;
        }
        if (!negative) {
          r.kind = DocumentKind::Unsigned;
          r.unsigned_integer = u;
          return r;
        }
        if (u <= kMaxSigned + 1) {
          r.kind = DocumentKind::Integer;
          r.integer = u == kMaxSigned + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u);
          return r;
        }
      }
      // A decimal integer beyond 64 bits reads as a float; octal and
      // hexadecimal ones stay text.
      if (base != 10) return r;
    }
  }
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
    r.kind = DocumentKind::Float;
    r.real = std::numeric_limits<double>::infinity();
    return r;
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") {
    r.kind = DocumentKind::Float;
    r.real = -std::numeric_limits<double>::infinity();
    return r;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    r.kind = DocumentKind::Float;
    r.real = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  if (is_float_syntax(s)) {
    r.kind = DocumentKind::Float;
    // Past the double range the float is infinite, which becomes Null.
    r.real = read_decimal_float(s).value_or(s.front() == '-' ? -std::numeric_limits<double>::infinity()
                                                             : std::numeric_limits<double>::infinity());
    return r;
  }
  return r;
}

std::string float_text(double x) {
  if (std::isnan(x)) return ".nan";
  if (std::isinf(x)) return x < 0 ? "-.inf" : ".inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

// One scalar event: its text, whether it was written plain, and its tag.
struct ScalarEvent {
  std::string text;
  bool plain = true;
  ScalarTag tag = ScalarTag::None;
  std::size_t line = 0;  // where it was written, for a tag that does not fit
  std::size_t column = 0;
};

// The scalar's reading, or none when an explicit core tag does not fit it.
std::optional<Resolved> resolve_scalar(const ScalarEvent& e) {
  Resolved as_string;
  switch (e.tag) {
    case ScalarTag::None:
    case ScalarTag::Other:
      if (!e.plain) return as_string;
      return resolve_plain(e.text);
    case ScalarTag::NonSpecific:
    case ScalarTag::Str:
      return as_string;
    case ScalarTag::Null:
    case ScalarTag::Bool:
    case ScalarTag::Int:
    case ScalarTag::Float: {
      Resolved r = resolve_plain(e.text);
      const bool number = r.kind == DocumentKind::Integer || r.kind == DocumentKind::Unsigned;
      if (e.tag == ScalarTag::Null && r.kind == DocumentKind::Null) return r;
      if (e.tag == ScalarTag::Bool && r.kind == DocumentKind::Boolean) return r;
      if (e.tag == ScalarTag::Int && number) return r;
      if (e.tag == ScalarTag::Float && (number || r.kind == DocumentKind::Float)) {
        if (r.kind == DocumentKind::Integer) r.real = static_cast<double>(r.integer);
        if (r.kind == DocumentKind::Unsigned) r.real = static_cast<double>(r.unsigned_integer);
        r.kind = DocumentKind::Float;
        return r;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Document resolved_document(const Resolved& r, std::string text) {
  switch (r.kind) {
    case DocumentKind::Null:
      return Document::null();
    case DocumentKind::Boolean:
      return Document::boolean(r.boolean);
    case DocumentKind::Integer:
      return Document::integer(r.integer);
    case DocumentKind::Unsigned:
      return Document::unsigned_integer(r.unsigned_integer);
    case DocumentKind::Float:
      // The model holds finite floats only.
      return std::isfinite(r.real) ? Document::real(r.real) : Document::null();
    default:
      return Document::string(std::move(text));
  }
}

std::string resolved_key_text(const Resolved& r, std::string text) {
  switch (r.kind) {
    case DocumentKind::Null:
      return "null";
    case DocumentKind::Boolean:
      return r.boolean ? "true" : "false";
    case DocumentKind::Integer:
      return std::to_string(r.integer);
    case DocumentKind::Unsigned:
      return std::to_string(r.unsigned_integer);
    case DocumentKind::Float:
      return float_text(r.real);
    default:
      return text;
  }
}

// ---- Complex keys: a collection used as a mapping key is named by its YAML
// serialization.

// The output stops with a write failure once it would pass its limit.
struct EmitterOutput {
  std::string text;
  std::uint64_t limit = 0;
  bool over = false;
};

int append_output(void* data, unsigned char* buffer, size_t size) {
  auto* out = static_cast<EmitterOutput*>(data);
  if (out->text.size() + size > out->limit) {
    out->over = true;
    return 0;
  }
  out->text.append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

class Emitter {
 public:
  explicit Emitter(std::uint64_t limit) {
    out_.limit = limit;
    initialized_ = yaml_library().yaml_emitter_initialize(&emitter_) != 0;
    ok_ = initialized_;
    if (!ok_) return;
    yaml_library().yaml_emitter_set_output(&emitter_, append_output, &out_);
    yaml_library().yaml_emitter_set_unicode(&emitter_, 1);
    yaml_library().yaml_emitter_set_width(&emitter_, -1);
  }
  ~Emitter() {
    // A failed emit leaves the emitter to be released all the same.
    if (initialized_) yaml_library().yaml_emitter_delete(&emitter_);
  }
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Takes the event over, whether or not it is emitted.
  bool emit(yaml_event_t& event, int initialized) {
    if (initialized == 0) return ok_ = false;
    if (!ok_) {
      yaml_library().yaml_event_delete(&event);
      return false;
    }
    if (yaml_library().yaml_emitter_emit(&emitter_, &event) == 0) ok_ = false;
    return ok_;
  }
  bool scalar(std::string_view text, yaml_scalar_style_t style) {
    yaml_event_t e;
    const int init = yaml_library().yaml_scalar_event_initialize(&e, nullptr, nullptr,
                                                  reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                                                  static_cast<int>(text.size()), 1, 1, style);
    return emit(e, init);
  }
  bool ok() const { return ok_; }
  yaml_emitter_t* get() { return &emitter_; }
  const EmitterOutput& output() const { return out_; }

 private:
  yaml_emitter_t emitter_{};
  EmitterOutput out_;
  bool initialized_ = false;
  bool ok_ = false;
};

bool emit_scalar(Emitter& em, const Document& d) {
  switch (d.kind()) {
    case DocumentKind::Null:
      return em.scalar("null", YAML_PLAIN_SCALAR_STYLE);
    case DocumentKind::Boolean:
      return em.scalar(d.as_bool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
    case DocumentKind::Integer:
      return em.scalar(std::to_string(d.as_int()), YAML_PLAIN_SCALAR_STYLE);
    case DocumentKind::Unsigned:
      return em.scalar(std::to_string(d.as_uint()), YAML_PLAIN_SCALAR_STYLE);
    case DocumentKind::Float:
      return em.scalar(float_text(d.as_float()), YAML_PLAIN_SCALAR_STYLE);
    default: {
      const std::string_view s = d.is(DocumentKind::String) ? d.as_string() : d.as_date_time();
      // A string that would read back as another kind is quoted.
      const bool quote = resolve_plain(s).kind != DocumentKind::String;
      return em.scalar(s, quote ? YAML_SINGLE_QUOTED_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE);
    }
  }
}

// A collection key's text: its serialization, trailing white space removed, or
// the empty text when serializing fails. A key holding a collection key quotes
// that key's text again, so the text can double per level; past `limit` bytes
// the answer is none and the reader refuses the document.
std::optional<std::string> yaml_key_text(const Document& key, std::uint64_t limit) {
  if (key.kind() != DocumentKind::Array && key.kind() != DocumentKind::Object) {
    // Only collections come here; scalars are named when they are read.
    return std::string();
  }
  Emitter em(limit);
  yaml_event_t e;
  em.emit(e, yaml_library().yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING));
  em.emit(e, yaml_library().yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1));

  struct Open {
    const Document* d;
    std::size_t next;
  };
  std::vector<Open> stack;
  auto start = [&](const Document& d) {
    if (d.is(DocumentKind::Array)) {
      em.emit(e, yaml_library().yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE));
    } else {
      em.emit(e, yaml_library().yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE));
    }
    stack.push_back(Open{&d, 0});
  };
  start(key);
  while (!stack.empty() && em.ok()) {
    Open& top = stack.back();
    const Document* child = nullptr;
    if (top.d->is(DocumentKind::Array)) {
      if (top.next < top.d->as_array().size()) child = &top.d->as_array()[top.next++];
    } else if (top.next < top.d->as_object().size()) {
      const DocumentMember& m = top.d->as_object()[top.next++];
      em.scalar(m.name, resolve_plain(m.name).kind != DocumentKind::String ? YAML_SINGLE_QUOTED_SCALAR_STYLE
                                                                           : YAML_ANY_SCALAR_STYLE);
      child = &m.value;
    }
    if (child == nullptr) {
      const bool array = top.d->is(DocumentKind::Array);
      stack.pop_back();
      if (array) {
        em.emit(e, yaml_library().yaml_sequence_end_event_initialize(&e));
      } else {
        em.emit(e, yaml_library().yaml_mapping_end_event_initialize(&e));
      }
    } else if (child->is(DocumentKind::Array) || child->is(DocumentKind::Object)) {
      start(*child);
    } else {
      emit_scalar(em, *child);
    }
  }
  em.emit(e, yaml_library().yaml_document_end_event_initialize(&e, 1));
  em.emit(e, yaml_library().yaml_stream_end_event_initialize(&e));
  const bool flushed = em.ok() && yaml_library().yaml_emitter_flush(em.get()) != 0;
  if (em.output().over) return std::nullopt;
  if (!flushed) return std::string();
  // The output never starts with white space; only its final line break goes.
  return std::string(trim_white_space(em.output().text));
}

// ---- The event reader ------------------------------------------------------

enum class EventKind : std::uint8_t { Scalar, SequenceStart, SequenceEnd, MappingStart, MappingEnd };

struct Event {
  EventKind kind;
  ScalarEvent scalar;
};

struct AnchorRange {
  std::size_t begin;
  std::size_t end;
};

struct OpenAnchor {
  std::string name;
  std::size_t begin;
  std::size_t depth;  // the builder's depth before the node opened
};

class Parser {
 public:
  explicit Parser(std::string_view text) {
    ok_ = yaml_library().yaml_parser_initialize(&parser_) != 0;
    if (!ok_) return;
    yaml_library().yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_library().yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Parser() {
    if (ok_) yaml_library().yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

class EventGuard {
 public:
  yaml_event_t event{};
  ~EventGuard() { yaml_library().yaml_event_delete(&event); }
};

std::string position_text(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

// libyaml's own message with its position. Its input check gives a byte offset
// only; the line and column are counted from the text, and from what `held` counted
// of the bytes it gave back.
std::string syntax_failure(const yaml_parser_t& p, std::string_view text, const HeldText& held) {
  std::string message = p.problem ? p.problem : "invalid YAML";
  if (p.error != YAML_READER_ERROR) return message + position_text(p.problem_mark.line, p.problem_mark.column);
  const std::size_t offset = std::min<std::size_t>(p.problem_offset, text.size());
  std::size_t from = 0;
  std::size_t lines = 0;
  std::size_t line_start = std::string_view::npos;  // the last line feed's place
  if (held.kept() > text.data() && held.kept() <= text.data() + offset) {
    from = static_cast<std::size_t>(held.kept() - text.data());
    lines = static_cast<std::size_t>(held.given_back_line_feeds());
    if (const char* start = held.given_back_line_start(); start != nullptr && start > text.data())
      line_start = static_cast<std::size_t>(start - text.data()) - 1;
  }
  const std::string_view kept = text.substr(from, offset - from);
  if (const std::size_t feed = kept.rfind('\n'); feed != std::string_view::npos) line_start = from + feed;
  lines += static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n'));
  const std::size_t column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
  return message + position_text(lines, column);
}

const char* tag_shorthand(ScalarTag tag) {
  switch (tag) {
    case ScalarTag::Null:
      return "!!null";
    case ScalarTag::Bool:
      return "!!bool";
    case ScalarTag::Int:
      return "!!int";
    case ScalarTag::Float:
      return "!!float";
    default:
      return "its tag";
  }
}

class YamlReader {
 public:
  explicit YamlReader(std::size_t input_size)
      : budget_(kBaseBudget + 4 * static_cast<std::uint64_t>(input_size)),
        builder_(kMaxDocumentDepth, [this](const Document& key) { return collection_key_text(key); }) {}

  // libyaml copies the text into buffers of its own as it goes: what it has taken
  // goes back to `held` after each event.
  std::expected<Document, std::string> read(std::string_view text, HeldText& held) {
    Parser parser(text);
    if (!parser.ok()) return std::unexpected("YAML reader could not start");
    std::size_t documents = 0;
    while (failure_.empty()) {
      EventGuard g;
      if (yaml_library().yaml_parser_parse(parser.get(), &g.event) == 0)
        return std::unexpected(syntax_failure(*parser.get(), text, held));
      held.passed(reinterpret_cast<const char*>(parser.get()->input.string.current));
      const yaml_event_t& ev = g.event;
      switch (ev.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_END_EVENT:
        case YAML_NO_EVENT:
          break;
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1) fail(kSeveralDocuments);
          break;
        case YAML_STREAM_END_EVENT:
          if (documents == 0) return std::unexpected(kNoDocument);
          if (!builder_.complete()) return std::unexpected("invalid YAML document");
          return std::move(*builder_.take());
        case YAML_ALIAS_EVENT:
          replay(reinterpret_cast<const char*>(ev.data.alias.anchor));
          break;
        case YAML_SCALAR_EVENT: {
          Event e{EventKind::Scalar, {}};
          e.scalar.text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
          e.scalar.plain = ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
          e.scalar.tag = classify_tag(ev.data.scalar.tag);
          e.scalar.line = ev.start_mark.line;
          e.scalar.column = ev.start_mark.column;
          handle(std::move(e), anchor_of(ev.data.scalar.anchor));
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
          handle(Event{EventKind::SequenceStart, {}}, anchor_of(ev.data.sequence_start.anchor));
          break;
        case YAML_MAPPING_START_EVENT:
          handle(Event{EventKind::MappingStart, {}}, anchor_of(ev.data.mapping_start.anchor));
          break;
        case YAML_SEQUENCE_END_EVENT:
          handle(Event{EventKind::SequenceEnd, {}}, nullptr);
          break;
        case YAML_MAPPING_END_EVENT:
          handle(Event{EventKind::MappingEnd, {}}, nullptr);
          break;
      }
    }
    return std::unexpected(std::move(failure_));
  }

 private:
  // Nodes plus text bytes that one document may build, aliases and the texts of
  // collection keys included. A text without aliases or collection keys never
  // comes near it.
  static constexpr std::uint64_t kBaseBudget = 1'000'000;

  static constexpr const char* kNoDocument = "EOF while parsing a value";
  static constexpr const char* kSeveralDocuments =
      "deserializing from YAML containing more than one document is not supported";
  static constexpr const char* kTooDeep = "recursion limit exceeded";
  static constexpr const char* kTooManyRepeats = "repetition limit exceeded";
  static constexpr const char* kUnknownAnchor = "unknown anchor";
  static constexpr const char* kKeyTooLarge =
      "mapping key limit exceeded: the text of a collection key passes the document's size budget";

  static const char* anchor_of(const yaml_char_t* a) { return reinterpret_cast<const char*>(a); }

  // The first fault stops the reading; later ones are not looked for.
  bool fail(std::string message) {
    if (failure_.empty()) failure_ = std::move(message);
    return false;
  }

  // Called by the builder once per finished collection in key position; the
  // text is paid from the budget like any other text the document holds.
  std::string collection_key_text(const Document& key) {
    std::optional<std::string> text = yaml_key_text(key, budget_);
    if (!text || text->size() > budget_) {
      fail(kKeyTooLarge);
      return {};
    }
    budget_ -= text->size();
    return std::move(*text);
  }

  bool handle(Event e, const char* anchor) {
    // Every node costs one, a scalar also its length; closing costs nothing.
    const bool opens = e.kind == EventKind::SequenceStart || e.kind == EventKind::MappingStart;
    const std::uint64_t cost = e.kind == EventKind::Scalar ? 1 + e.scalar.text.size() : opens ? 1 : 0;
    if (cost > budget_) return fail(kTooManyRepeats);
    budget_ -= cost;

    const std::size_t depth_before = builder_.depth();
    if (anchor != nullptr && opens) open_anchors_.push_back(OpenAnchor{anchor, log_.size(), depth_before});
    const bool record = !open_anchors_.empty() || anchor != nullptr;
    const std::size_t at = log_.size();
    if (record) log_.push_back(e);

    bool ok = false;
    switch (e.kind) {
      case EventKind::Scalar: {
        std::optional<Resolved> r = resolve_scalar(e.scalar);
        if (!r) {
          return fail(std::string("value does not fit ") + tag_shorthand(e.scalar.tag) +
                      position_text(e.scalar.line, e.scalar.column));
        }
        if (builder_.expects_key()) {
          ok = builder_.key(resolved_key_text(*r, std::move(e.scalar.text)));
        } else {
          ok = builder_.value(resolved_document(*r, std::move(e.scalar.text)));
        }
        if (!ok) return fail("invalid YAML document");
        if (anchor != nullptr) anchors_[anchor] = AnchorRange{at, at + 1};
        return true;
      }
      case EventKind::SequenceStart:
        return builder_.start_array() || fail(kTooDeep);
      case EventKind::MappingStart:
        return builder_.start_object() || fail(kTooDeep);
      case EventKind::SequenceEnd:
        ok = builder_.end_array();
        break;
      case EventKind::MappingEnd:
        ok = builder_.end_object();
        break;
    }
    if (!failure_.empty()) return false;  // a collection key too large
    if (!ok) return fail("invalid YAML document");
    if (!open_anchors_.empty() && open_anchors_.back().depth == builder_.depth()) {
      OpenAnchor done = std::move(open_anchors_.back());
      open_anchors_.pop_back();
      anchors_[done.name] = AnchorRange{done.begin, log_.size()};
    }
    return true;
  }

  bool replay(const char* name) {
    if (name == nullptr) return fail(kUnknownAnchor);
    for (const OpenAnchor& open : open_anchors_) {
      // An alias inside its own anchor would repeat without end.
      if (open.name == name) return fail(kTooManyRepeats);
    }
    auto it = anchors_.find(name);
    if (it == anchors_.end()) return fail(kUnknownAnchor);
    const AnchorRange range = it->second;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      // A copy: handling may append to the log.
      Event e = log_[i];
      if (!handle(std::move(e), nullptr)) return false;
    }
    return true;
  }

  std::uint64_t budget_;
  DocumentTreeBuilder builder_;
  std::vector<Event> log_;  // events of anchored nodes, aliases already expanded
  std::vector<OpenAnchor> open_anchors_;
  std::unordered_map<std::string, AnchorRange, KeyedTextHash, std::equal_to<>> anchors_;  // names from the text
  std::string failure_;
};

}  // namespace

std::expected<Document, std::string> read_yaml_document_reporting(std::string_view text, HeldText* held) {
  if (std::string unloaded; yaml_library(unloaded) == nullptr) return std::unexpected(std::move(unloaded));
  YamlReader reader(text.size());
  HeldText unheld;
  if (held != nullptr) held->count_lines();  // for an input fault's line and column
  return reader.read(text, held != nullptr ? *held : unheld);
}

std::optional<Document> read_yaml_document(std::string_view text) {
  std::expected<Document, std::string> document = read_yaml_document_reporting(text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<Value> parse_yaml_value(std::string_view text) {
  // A text the reader refuses decodes to Null; a reader that could not be
  // loaded is the run's error, not the text's.
  if (std::string unloaded; yaml_library(unloaded) == nullptr) {
    record_source_error("decode: " + unloaded);
    return std::nullopt;
  }
  std::optional<Document> doc = read_yaml_document(text);
  if (!doc) return std::nullopt;
  return document_to_value(*doc, false);
}

std::string yaml_failure_text(std::string_view text) {
  std::expected<Document, std::string> document = read_yaml_document_reporting(text);
  return document ? std::string() : std::move(document.error());
}

}  // namespace nilvo
