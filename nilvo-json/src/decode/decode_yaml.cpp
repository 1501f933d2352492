// YAML text into the document model, from libyaml's event stream. Plain
// scalars resolve by the core schema; aliases are expanded here by replaying
// the anchored node's events, under a budget so that a small text cannot
// expand into an enormous tree. When the reader refuses a text, a second scan
// of the events names why.

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-json/src/decode/structured.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <yaml.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nilvo {

namespace {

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

int append_output(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

class Emitter {
 public:
  Emitter() {
    ok_ = yaml_emitter_initialize(&emitter_) != 0;
    if (!ok_) return;
    yaml_emitter_set_output(&emitter_, append_output, &out_);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_width(&emitter_, -1);
  }
  ~Emitter() {
    if (ok_) yaml_emitter_delete(&emitter_);
  }
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Takes the event over, whether or not it is emitted.
  bool emit(yaml_event_t& event, int initialized) {
    if (initialized == 0) return ok_ = false;
    if (!ok_) {
      yaml_event_delete(&event);
      return false;
    }
    if (yaml_emitter_emit(&emitter_, &event) == 0) ok_ = false;
    return ok_;
  }
  bool scalar(const std::string& text, yaml_scalar_style_t style) {
    yaml_event_t e;
    const int init = yaml_scalar_event_initialize(
        &e, nullptr, nullptr, reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
        static_cast<int>(text.size()), 1, 1, style);
    return emit(e, init);
  }
  bool ok() const { return ok_; }
  yaml_emitter_t* get() { return &emitter_; }
  std::string& output() { return out_; }

 private:
  yaml_emitter_t emitter_{};
  std::string out_;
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
      const std::string& s = d.is(DocumentKind::String) ? d.as_string() : d.as_date_time();
      // A string that would read back as another kind is quoted.
      const bool quote = resolve_plain(s).kind != DocumentKind::String;
      return em.scalar(s, quote ? YAML_SINGLE_QUOTED_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE);
    }
  }
}

std::string yaml_key_text(const Document& key) {
  if (key.kind() != DocumentKind::Array && key.kind() != DocumentKind::Object) {
    // Only collections come here; scalars are named when they are read.
    return {};
  }
  Emitter em;
  yaml_event_t e;
  em.emit(e, yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING));
  em.emit(e, yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1));

  struct Open {
    const Document* d;
    std::size_t next;
  };
  std::vector<Open> stack;
  auto start = [&](const Document& d) {
    if (d.is(DocumentKind::Array)) {
      em.emit(e, yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE));
    } else {
      em.emit(e, yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE));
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
        em.emit(e, yaml_sequence_end_event_initialize(&e));
      } else {
        em.emit(e, yaml_mapping_end_event_initialize(&e));
      }
    } else if (child->is(DocumentKind::Array) || child->is(DocumentKind::Object)) {
      start(*child);
    } else {
      emit_scalar(em, *child);
    }
  }
  em.emit(e, yaml_document_end_event_initialize(&e, 1));
  em.emit(e, yaml_stream_end_event_initialize(&e));
  if (!em.ok() || yaml_emitter_flush(em.get()) == 0) return {};
  // The output never starts with white space; only its final line break goes.
  return std::string(trim_white_space(em.output()));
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
  // The reader takes UTF-8 only; the failure scan leaves the encoding to libyaml's
  // own detection, as it always has.
  Parser(std::string_view text, bool utf8_only) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (!ok_) return;
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (utf8_only) yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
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
  ~EventGuard() { yaml_event_delete(&event); }
};

class YamlReader {
 public:
  explicit YamlReader(std::size_t input_size)
      : budget_(kBaseBudget + 4 * static_cast<std::uint64_t>(input_size)), builder_(kMaxDocumentDepth, yaml_key_text) {}

  std::optional<Document> read(std::string_view text) {
    Parser parser(text, true);
    if (!parser.ok()) return std::nullopt;
    std::size_t documents = 0;
    while (true) {
      EventGuard g;
      if (yaml_parser_parse(parser.get(), &g.event) == 0) return std::nullopt;
      const yaml_event_t& ev = g.event;
      switch (ev.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_END_EVENT:
        case YAML_NO_EVENT:
          break;
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1) return std::nullopt;
          break;
        case YAML_STREAM_END_EVENT:
          if (documents != 1 || !builder_.complete()) return std::nullopt;
          return builder_.take();
        case YAML_ALIAS_EVENT:
          if (!replay(reinterpret_cast<const char*>(ev.data.alias.anchor))) return std::nullopt;
          break;
        case YAML_SCALAR_EVENT: {
          Event e{EventKind::Scalar, {}};
          e.scalar.text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
          e.scalar.plain = ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
          e.scalar.tag = classify_tag(ev.data.scalar.tag);
          if (!handle(std::move(e), anchor_of(ev.data.scalar.anchor))) return std::nullopt;
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
          if (!handle(Event{EventKind::SequenceStart, {}}, anchor_of(ev.data.sequence_start.anchor))) {
            return std::nullopt;
          }
          break;
        case YAML_MAPPING_START_EVENT:
          if (!handle(Event{EventKind::MappingStart, {}}, anchor_of(ev.data.mapping_start.anchor))) {
            return std::nullopt;
          }
          break;
        case YAML_SEQUENCE_END_EVENT:
          if (!handle(Event{EventKind::SequenceEnd, {}}, nullptr)) return std::nullopt;
          break;
        case YAML_MAPPING_END_EVENT:
          if (!handle(Event{EventKind::MappingEnd, {}}, nullptr)) return std::nullopt;
          break;
      }
    }
  }

 private:
  // Nodes plus text bytes that one document may build, aliases included.
  // A text without aliases never comes near it.
  static constexpr std::uint64_t kBaseBudget = 1'000'000;

  static const char* anchor_of(const yaml_char_t* a) { return reinterpret_cast<const char*>(a); }

  bool handle(Event e, const char* anchor) {
    // Every node costs one, a scalar also its length; closing costs nothing.
    const bool opens = e.kind == EventKind::SequenceStart || e.kind == EventKind::MappingStart;
    const std::uint64_t cost = e.kind == EventKind::Scalar ? 1 + e.scalar.text.size() : opens ? 1 : 0;
    if (cost > budget_) return false;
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
        if (!r) return false;
        if (builder_.expects_key()) {
          ok = builder_.key(resolved_key_text(*r, std::move(e.scalar.text)));
        } else {
          ok = builder_.value(resolved_document(*r, std::move(e.scalar.text)));
        }
        if (ok && anchor != nullptr) anchors_[anchor] = AnchorRange{at, at + 1};
        return ok;
      }
      case EventKind::SequenceStart:
        return builder_.start_array();
      case EventKind::MappingStart:
        return builder_.start_object();
      case EventKind::SequenceEnd:
        ok = builder_.end_array();
        break;
      case EventKind::MappingEnd:
        ok = builder_.end_object();
        break;
    }
    if (!ok) return false;
    if (!open_anchors_.empty() && open_anchors_.back().depth == builder_.depth()) {
      OpenAnchor done = std::move(open_anchors_.back());
      open_anchors_.pop_back();
      anchors_[done.name] = AnchorRange{done.begin, log_.size()};
    }
    return true;
  }

  bool replay(const char* name) {
    if (name == nullptr) return false;
    for (const OpenAnchor& open : open_anchors_) {
      if (open.name == name) return false;  // an alias inside its own anchor
    }
    auto it = anchors_.find(name);
    if (it == anchors_.end()) return false;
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
  std::unordered_map<std::string, AnchorRange, KeyedTextHash, std::equal_to<>> anchors_;
};

// The failure scan's record of the anchors seen so far; anchor names come from the text.
using AnchorNames = std::unordered_set<std::string, KeyedTextHash, std::equal_to<>>;

void note_anchor(AnchorNames& anchors, const yaml_char_t* anchor) {
  if (anchor) anchors.insert(reinterpret_cast<const char*>(anchor));
}

}  // namespace

std::optional<Document> read_yaml_document(std::string_view text) {
  YamlReader reader(text.size());
  return reader.read(text);
}

std::optional<Value> parse_yaml_value(std::string_view text) {
  std::optional<Document> doc = read_yaml_document(text);
  if (!doc) return std::nullopt;
  return document_to_value(*doc, false);
}

// ---- Why the reader refused a text ------------------------------------------
//
// Only libyaml's event stream is scanned; no value is built here.

std::string yaml_failure_text(std::string_view text) {
  Parser parser(text, false);
  if (!parser.ok()) return "YAML reader could not start";
  std::size_t documents = 0;
  std::size_t depth = 0;
  bool too_deep = false;
  bool aliases = false;
  bool unknown_anchor = false;
  AnchorNames anchors;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (yaml_parser_parse(parser.get(), &event) == 0) {
      const yaml_parser_t& p = *parser.get();
      std::string message = p.problem ? p.problem : "invalid YAML";
      return message + " at line " + std::to_string(p.problem_mark.line + 1) + " column " +
             std::to_string(p.problem_mark.column + 1);
    }
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          yaml_event_delete(&event);
          return "deserializing from YAML containing more than one document is not supported";
        }
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (++depth > kMaxDocumentDepth) too_deep = true;
        note_anchor(anchors, event.type == YAML_SEQUENCE_START_EVENT ? event.data.sequence_start.anchor
                                                                     : event.data.mapping_start.anchor);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if (depth > 0) --depth;
        break;
      case YAML_SCALAR_EVENT:
        note_anchor(anchors, event.data.scalar.anchor);
        break;
      case YAML_ALIAS_EVENT:
        aliases = true;
        if (!anchors.contains(reinterpret_cast<const char*>(event.data.alias.anchor))) unknown_anchor = true;
        break;
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
    yaml_event_delete(&event);
  }
  if (documents == 0) return "EOF while parsing a value";
  if (too_deep) return "recursion limit exceeded";
  if (unknown_anchor) return "unknown anchor";
  if (aliases) return "repetition limit exceeded";
  return "invalid YAML document";
}

}  // namespace nilvo
