// YAML text into the document model, from our reader's event stream. Plain
// scalars resolve by the core schema; aliases are expanded here by replaying
// the anchored node's events, under a budget so that a small text cannot
// expand into an enormous tree. The reader stops at the first fault and names
// it itself; the text is never scanned a second time to guess why.

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-json/src/decode/yaml_reader.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

namespace {

// ---- Scalar resolution -----------------------------------------------------

enum class ScalarTag : std::uint8_t { None, NonSpecific, Str, Null, Bool, Int, Float, Other };

ScalarTag classify_tag(std::string_view t) {
  if (t.empty()) return ScalarTag::None;
  if (t == "!") return ScalarTag::NonSpecific;
  if (t == "tag:yaml.org,2002:str") return ScalarTag::Str;
  if (t == "tag:yaml.org,2002:null") return ScalarTag::Null;
  if (t == "tag:yaml.org,2002:bool") return ScalarTag::Bool;
  if (t == "tag:yaml.org,2002:int") return ScalarTag::Int;
  if (t == "tag:yaml.org,2002:float") return ScalarTag::Float;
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

// The serialization is block style, two spaces a level, sequences in a
// mapping not indented further, empty collections as "[]" and "{}". A
// scalar is written plain where it reads back as itself, else single-quoted,
// else (characters a single-quoted scalar cannot hold) double-quoted.

// A scalar written plain reads back as written: no indicator where it would
// start something else, no white space at its ends, no line break.
bool plain_allowed(std::string_view s) {
  if (s.empty()) return false;
  if (s.starts_with("---") || s.starts_with("...")) return false;
  const char first = s.front();
  const std::size_t n = s.size();
  auto blank_or_end = [&](std::size_t i) { return i >= n || s[i] == ' ' || s[i] == '\t' || s[i] == '\n'; };
  if (std::string_view("#,[]{}&*!|>'\"%@`").find(first) != std::string_view::npos) return false;
  if ((first == '-' || first == '?' || first == ':') && blank_or_end(1)) return false;
  if (first == ' ' || first == '\t' || s.back() == ' ' || s.back() == '\t') return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\n' || c == '\r') return false;
    if (c == ':' && blank_or_end(i + 1)) return false;
    if (c == '#' && i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) return false;
  }
  return true;
}

// Characters a single-quoted scalar cannot hold: tabs and other non-printable
// ones, the line breaks other than line feeds, a byte-order mark, and white
// space next to a line break (folding would drop it).
bool needs_double_quotes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      if (i > 0 && s[i - 1] == ' ') return true;
      if (i + 1 < s.size() && s[i + 1] == ' ') return true;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return true;
    const auto next = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (c == 0xC2 && next(1) < 0xA0) return true;                                  // C1 controls, NEL
    if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return true;  // LS, PS
    if (c == 0xEF && next(1) == 0xBB && next(2) == 0xBF) return true;              // a byte-order mark
  }
  return false;
}

void write_single_quoted(std::string& out, std::string_view s, std::size_t indent) {
  out += '\'';
  bool after_break = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\n') {
      // One line break folds to a space: a break is written as an empty line.
      if (!after_break) out += '\n';
      out += '\n';
      after_break = true;
      continue;
    }
    if (after_break) out.append(indent, ' ');
    after_break = false;
    if (c == '\'') out += '\'';
    out += c;
  }
  if (after_break) out.append(indent, ' ');
  out += '\'';
}

void write_double_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const char* escape = nullptr;
    switch (c) {
      case 0: escape = "\\0"; break;
      case '\a': escape = "\\a"; break;
      case '\b': escape = "\\b"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\v': escape = "\\v"; break;
      case '\f': escape = "\\f"; break;
      case '\r': escape = "\\r"; break;
      case 0x1B: escape = "\\e"; break;
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      default: break;
    }
    if (escape != nullptr) {
      out += escape;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      const auto d = static_cast<unsigned char>(s[++i]);
      if (d == 0x85) {
        out += "\\N";
      } else {
        out += "\\x";
        out += kHex[d >> 4];
        out += kHex[d & 15];
      }
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\L" : "\\P";
      i += 2;
    } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBB &&
               static_cast<unsigned char>(s[i + 2]) == 0xBF) {
      out += "\\uFEFF";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// A string, in the style that reads back as that string.
void write_text(std::string& out, std::string_view s, std::size_t indent) {
  // A string that would read back as another kind is quoted.
  if (needs_double_quotes(s)) {
    write_double_quoted(out, s);
  } else if (plain_allowed(s) && resolve_plain(s).kind == DocumentKind::String) {
    out += s;
  } else {
    write_single_quoted(out, s, indent);
  }
}

void write_scalar(std::string& out, const Document& d, std::size_t indent) {
  switch (d.kind()) {
    case DocumentKind::Null:
      out += "null";
      return;
    case DocumentKind::Boolean:
      out += d.as_bool() ? "true" : "false";
      return;
    case DocumentKind::Integer:
      out += std::to_string(d.as_int());
      return;
    case DocumentKind::Unsigned:
      out += std::to_string(d.as_uint());
      return;
    case DocumentKind::Float:
      out += float_text(d.as_float());
      return;
    default:
      write_text(out, d.is(DocumentKind::String) ? d.as_string() : d.as_date_time(), indent);
  }
}

bool is_collection(const Document& d) { return d.is(DocumentKind::Array) || d.is(DocumentKind::Object); }
bool is_empty_collection(const Document& d) {
  return d.is(DocumentKind::Array) ? d.as_array().empty() : d.is(DocumentKind::Object) && d.as_object().empty();
}

// A collection key's text: its serialization, trailing white space removed.
// A key holding a collection key quotes that key's text again, so the text can
// double per level; past `limit` bytes the answer is none and the reader
// refuses the document.
std::optional<std::string> yaml_key_text(const Document& key, std::uint64_t limit) {
  if (!is_collection(key)) {
    // Only collections come here; scalars are named when they are read.
    return std::string();
  }
  std::string out;
  if (is_empty_collection(key)) return std::string(key.is(DocumentKind::Array) ? "[]" : "{}");
  struct Open {
    const Document* d;
    std::size_t next;
    std::size_t indent;
    bool inline_first;  // the first entry goes on the line already begun
  };
  std::vector<Open> stack;
  stack.push_back(Open{&key, 0, 0, true});
  while (!stack.empty()) {
    if (out.size() > limit) return std::nullopt;
    Open& top = stack.back();
    const bool array = top.d->is(DocumentKind::Array);
    const std::size_t size = array ? top.d->as_array().size() : top.d->as_object().size();
    if (top.next == size) {
      stack.pop_back();
      continue;
    }
    const std::size_t i = top.next++;
    const std::size_t indent = top.indent;
    if (!(i == 0 && top.inline_first)) out.append(indent, ' ');
    const Document* child = nullptr;
    if (array) {
      out += "- ";
      child = &top.d->as_array()[i];
      if (is_collection(*child) && !is_empty_collection(*child)) {
        // Compact: the entry's first line follows the dash.
        stack.push_back(Open{child, 0, indent + 2, true});
        continue;
      }
    } else {
      const DocumentMember& m = top.d->as_object()[i];
      child = &m.value;
      const std::string_view name = m.name;
      // A key that would not stand on one line is written after "? ".
      const bool explicit_key = name.size() > 128 || name.find('\n') != std::string_view::npos;
      if (explicit_key) {
        out += "? ";
        write_text(out, name, indent + 2);
        out += '\n';
        out.append(indent, ' ');
      } else {
        write_text(out, name, indent + 2);
      }
      out += ':';
      if (is_collection(*child) && !is_empty_collection(*child)) {
        out += '\n';
        // A sequence in a mapping stands at the mapping's indentation.
        stack.push_back(Open{child, 0, child->is(DocumentKind::Array) ? indent : indent + 2, false});
        continue;
      }
      out += ' ';
    }
    if (is_empty_collection(*child)) {
      out += child->is(DocumentKind::Array) ? "[]" : "{}";
    } else {
      write_scalar(out, *child, indent + 2);
    }
    out += '\n';
  }
  if (out.size() > limit) return std::nullopt;
  // The output never starts with white space; only its final line break goes.
  return std::string(trim_white_space(out));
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

std::string position_text(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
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
  YamlReader(std::size_t input_size, MemoryCharge& charge)
      : budget_(kBaseBudget + 4 * static_cast<std::uint64_t>(input_size)),
        input_size_(input_size),
        charge_(charge),
        builder_(kMaxDocumentDepth, [this](const Document& key) { return collection_key_text(key); }) {}

  // The reader copies what it keeps: what it has passed goes back to `held`
  // after each event.
  std::expected<Document, std::string> read(std::string_view text, HeldText& held) {
    YamlEventReader reader(text);
    YamlEvent ev;
    std::size_t documents = 0;
    while (failure_.empty()) {
      if (!reader.next(ev)) return std::unexpected(reader.error().empty() ? "invalid YAML" : reader.error());
      if (const char* at = reader.position(); at != nullptr) held.passed(at);
      switch (ev.kind) {
        case YamlEventKind::StreamStart:
        case YamlEventKind::DocumentEnd:
          break;
        case YamlEventKind::DocumentStart:
          if (++documents > 1) fail(kSeveralDocuments);
          break;
        case YamlEventKind::StreamEnd:
          if (documents == 0) return std::unexpected(kNoDocument);
          if (!builder_.complete()) return std::unexpected("invalid YAML document");
          return std::move(*builder_.take());
        case YamlEventKind::Alias:
          replay(ev.anchor);
          break;
        case YamlEventKind::Scalar: {
          Event e{EventKind::Scalar, {}};
          e.scalar.text = std::move(ev.value);
          e.scalar.plain = ev.style == YamlScalarStyle::Plain;
          e.scalar.tag = classify_tag(ev.tag);
          e.scalar.line = ev.line;
          e.scalar.column = ev.column;
          handle(std::move(e), ev.anchor);
          break;
        }
        case YamlEventKind::SequenceStart:
          handle(Event{EventKind::SequenceStart, {}}, ev.anchor);
          break;
        case YamlEventKind::MappingStart:
          handle(Event{EventKind::MappingStart, {}}, ev.anchor);
          break;
        case YamlEventKind::SequenceEnd:
          handle(Event{EventKind::SequenceEnd, {}}, {});
          break;
        case YamlEventKind::MappingEnd:
          handle(Event{EventKind::MappingEnd, {}}, {});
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

  // `anchor` is empty for a node without one.
  bool handle(Event e, const std::string& anchor) {
    // Every node costs one, a scalar also its length; closing costs nothing.
    const bool opens = e.kind == EventKind::SequenceStart || e.kind == EventKind::MappingStart;
    const std::uint64_t cost = e.kind == EventKind::Scalar ? 1 + e.scalar.text.size() : opens ? 1 : 0;
    if (cost > budget_) return fail(kTooManyRepeats);
    budget_ -= cost;
    if (cost != 0 && (++nodes_ & (document_charge_every - 1)) == 0 && !within_memory_budget()) return false;

    const std::size_t depth_before = builder_.depth();
    if (!anchor.empty() && opens) open_anchors_.push_back(OpenAnchor{anchor, log_.size(), depth_before});
    const bool record = !open_anchors_.empty() || !anchor.empty();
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
        if (!anchor.empty()) anchors_[anchor] = AnchorRange{at, at + 1};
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

  bool replay(const std::string& name) {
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
      if (!handle(std::move(e), {})) return false;
    }
    return true;
  }

  // What the document holds so far, by its nodes and their texts, settled with
  // the reading's budget.
  bool within_memory_budget() {
    const std::uint64_t texts = kBaseBudget + 4 * input_size_ - budget_ - nodes_;
    charge_.settle(nodes_ * document_held_per_node + texts);
    if (const auto bound = memory_budget_passed()) return fail(document_memory_message(*bound));
    return true;
  }

  std::uint64_t budget_;
  std::uint64_t input_size_ = 0;
  std::uint64_t nodes_ = 0;
  MemoryCharge& charge_;
  DocumentTreeBuilder builder_;
  std::vector<Event> log_;  // events of anchored nodes, aliases already expanded
  std::vector<OpenAnchor> open_anchors_;
  std::unordered_map<std::string, AnchorRange, KeyedTextHash, std::equal_to<>> anchors_;  // names from the text
  std::string failure_;
};

}  // namespace

std::expected<Document, std::string> read_yaml_document_reporting(std::string_view text, HeldText* held,
                                                                  MemoryCharge* charge) {
  MemoryCharge own;
  YamlReader reader(text.size(), charge != nullptr ? *charge : own);
  HeldText unheld;
  return reader.read(text, held != nullptr ? *held : unheld);
}

std::optional<Document> read_yaml_document(std::string_view text) {
  std::expected<Document, std::string> document = read_yaml_document_reporting(text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<Value> parse_yaml_value(std::string_view text) {
  // A text the reader refuses decodes to Null.
  std::optional<Document> doc = read_yaml_document(text);
  if (!doc) return std::nullopt;
  return document_to_value(*doc, false);
}

std::string yaml_failure_text(std::string_view text) {
  std::expected<Document, std::string> document = read_yaml_document_reporting(text);
  return document ? std::string() : std::move(document.error());
}

}  // namespace nilvo
