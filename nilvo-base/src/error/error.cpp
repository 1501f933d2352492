/*
 * Turns error values and debug trees into text, and implements the copying, comparing, destroying
 * and printing of the query error with its chain of causes. Text flows one way: callers pass a
 * string that every step appends to, and one escaping routine serves both quoted texts and quoted
 * characters. A query error is first converted into a debug tree, which the renderer then writes
 * in compact or multi-line form. Cause chains and trees are walked with loops or an explicit
 * stack, so their depth costs heap memory rather than call stack.
 */
#include "nilvo-base/src/error/error.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <ostream>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- printed forms

bool is_debug_printable(char32_t cp) noexcept {
  // The plain space is itself a space separator, so without this early return the switch below
  // would reject it.
  if (cp == U' ') return true;
  // Checked before the cast because UChar32 is signed and ICU's properties cover code points up to
  // 0x10FFFF only.
  if (cp > 0x10FFFF) return false;
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

namespace error_render_detail {

constexpr char hex_digits[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, char32_t cp) {
  out += "\\u{";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = hex_digits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0 && n < 8);
  while (n > 0) out += digits[--n];
  out += '}';
}

// Writes one character of a quoted form; `quote` is the delimiter that must
// be escaped (the other quote stays as it is).
void append_escaped(std::string& out, char32_t cp, char quote, std::string_view encoded) {
  switch (cp) {
    case U'\\': out += "\\\\"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  // Comes before the ASCII branch, which would otherwise write the delimiter unescaped and end the
  // quoted form early. With a double quote as delimiter, an apostrophe falls through and is copied
  // plainly.
  if (cp == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (cp >= 0x20 && cp < 0x7F) {
    out += static_cast<char>(cp);
  } else if (is_debug_printable(cp)) {
    // `encoded` must be the UTF-8 form of `cp`; it is copied as it stands, so nothing is encoded a
    // second time.
    out += encoded;
  } else {
    append_unicode_escape(out, cp);
  }
}

}  // namespace error_render_detail

namespace error_render_detail {

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

// Writes an atom; in the alternate form its later lines move in with the
// level it sits at.
void write_atom(std::string& out, std::string_view text, bool alternate, std::size_t indent) {
  if (!alternate || indent == 0) {
    out += text;
    return;
  }
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', from)) {
    // The newline is included in the copied piece, so the padding starts the following line. At
    // indent 4, "a\nb" becomes "a\n", four spaces, then "b"; the first line is not padded because
    // the caller has already placed it.
    out += text.substr(from, nl + 1 - from);
    pad(out, indent);
    from = nl + 1;
  }
  out += text.substr(from);
}

// Writes what stands before a node's items; false when the node is complete.
bool open_node(std::string& out, const DebugNode& node, bool alternate, std::size_t indent) {
  using Shape = DebugNode::Shape;
  switch (node.shape()) {
    case Shape::Atom:
      write_atom(out, node.name(), alternate, indent);
      return false;
    case Shape::Unit:
      out += node.name();
      return false;
    case Shape::Tuple:
    case Shape::Record:
      out += node.name();
      // A tuple or record without items is just its name, with no brackets. Returning false also
      // keeps the caller from calling close_node, which would write an unmatched bracket.
      if (node.items().empty()) return false;
      if (node.shape() == Shape::Tuple) {
        out += alternate ? "(\n" : "(";
      } else {
        out += alternate ? " {\n" : " { ";
      }
      return true;
    case Shape::List:
      if (node.items().empty()) {
        out += "[]";
        return false;
      }
      out += alternate ? "[\n" : "[";
      return true;
  }
  return false;
}

// Call only after open_node returned true for the same node and with the same `alternate`, so that
// the brackets pair up. In the alternate form the last item has ended its line, so the padding
// puts the bracket under the start of the node.
void close_node(std::string& out, const DebugNode& node, bool alternate, std::size_t indent) {
  using Shape = DebugNode::Shape;
  if (alternate) pad(out, indent);
  switch (node.shape()) {
    case Shape::Tuple: out += ")"; break;
    case Shape::Record: out += alternate ? "}" : " }"; break;
    case Shape::List: out += "]"; break;
    default: break;
  }
}

}  // namespace error_render_detail

void append_debug_text(std::string& out, std::string_view text) {
  using error_render_detail::hex_digits;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  out += '"';
  std::int64_t i = 0;
  while (i < length) {
    const std::int64_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves `i` past what it read and sets `c` negative for ill-formed input, which is why
    // `start` is remembered.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Report the first byte only and resynchronise after it.
      const std::uint8_t b = bytes[start];
      out += "\\x";
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0xF];
      // U8_NEXT may have consumed several bytes of a broken sequence. For E2 82 41 it stops before
      // 41; going back to start + 1 writes \xe2, then \x82, then A, so no byte is lost.
      i = start + 1;
      continue;
    }
    error_render_detail::append_escaped(
        out, static_cast<char32_t>(c), '"',
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  out += '"';
}

std::string debug_text_of(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_debug_text(out, text);
  return out;
}

void append_debug_char(std::string& out, char32_t cp) {
  out += '\'';
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    error_render_detail::append_unicode_escape(out, cp);
  } else {
    std::string encoded;
    append_utf8(encoded, cp);
    error_render_detail::append_escaped(out, cp, '\'', encoded);
  }
  out += '\'';
}

// Walks the tree depth first. `Some` holding 1 gives "Some(1)" in compact form and "Some(\n
// 1,\n)" in the alternate one. The frames point into the tree, which must stay unchanged during
// the call.
void render_debug(std::string& out, const DebugNode& root, bool alternate) {
  using namespace error_render_detail;
  struct Frame {
    const DebugNode* node;
    std::size_t next;
    std::size_t indent;
  };
  if (!open_node(out, root, alternate, 0)) return;
  std::vector<Frame> stack;
  stack.push_back({&root, 0, 0});
  while (!stack.empty()) {
    // The frame is reached by index and its indent copied, because the push_back below can
    // reallocate the stack. `node` refers into the tree and is unaffected.
    const std::size_t top = stack.size() - 1;
    const DebugNode& node = *stack[top].node;
    const std::size_t indent = stack[top].indent;
    if (stack[top].next < node.items().size()) {
      const DebugNode& child = node.items()[stack[top].next];
      if (alternate) {
        pad(out, indent + 4);
      } else if (stack[top].next > 0) {
        out += ", ";
      }
      // Advanced before the child is entered, so that the parent goes on with the next item once
      // the child's frame is popped.
      ++stack[top].next;
      if (node.shape() == DebugNode::Shape::Record) {
        out += child.field();
        out += ": ";
      }
      // A child that is still open gets its own frame, and its trailing ",\n" waits until it is
      // closed; a complete child gets it right here.
      if (open_node(out, child, alternate, indent + 4)) {
        stack.push_back({&child, 0, indent + 4});
      } else if (alternate) {
        out += ",\n";
      }
      continue;
    }
    close_node(out, node, alternate, indent);
    stack.pop_back();
    // The stack is empty only after the root has closed, so the root gets no trailing comma or
    // newline.
    if (alternate && !stack.empty()) out += ",\n";
  }
}

std::string debug_string(const DebugNode& node, bool alternate) {
  std::string out;
  render_debug(out, node, alternate);
  return out;
}

// Only "{}" advances `next_auto`; a numbered placeholder leaves it alone, so "{} {0} {}" asks for
// arguments 0, 0 and 1. Other braces, such as "{12}" or "{x}", are passed over as plain text. The
// caller must keep `next_auto` between calls on one template.
TemplatePlaceholder find_placeholder(std::string_view text, std::size_t from, std::size_t& next_auto) {
  for (std::size_t i = text.find('{', from); i != std::string_view::npos; i = text.find('{', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '}') return {i, 2, next_auto++};
    if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
      return {i, 3, static_cast<std::size_t>(text[i + 1] - '0')};
    }
  }
  return {std::string_view::npos, 0, 0};
}

std::string fill_template(std::string_view text, const std::string_view* args, std::size_t count) {
  std::string out;
  std::size_t from = 0;
  std::size_t next_auto = 0;
  for (;;) {
    const TemplatePlaceholder p = find_placeholder(text, from, next_auto);
    if (p.at == std::string_view::npos) break;
    out += text.substr(from, p.at - from);
    // With the single argument "a", "{} {}" becomes "a {}". Inserted arguments are never searched
    // for placeholders, since the scan runs over the template alone.
    if (p.argument < count) {
      out += args[p.argument];
    } else {
      out += text.substr(p.at, p.length);
    }
    from = p.at + p.length;
  }
  out += text.substr(from);
  return out;
}

void append_chain_text(std::string& out, const ErrorValue& error) {
  error.display(out);
  for (const ErrorValue* e = error.cause(); e != nullptr; e = e->cause()) {
    out += ": ";
    e->display(out);
  }
}

std::string chain_text(const ErrorValue& error) {
  std::string out;
  append_chain_text(out, error);
  return out;
}

// ---------------------------------------------------------------- debug quotes

// One set of escapes for every debug form: the error renderer's.
void append_debug_quote(std::string& out, std::string_view text) { append_debug_text(out, text); }

std::string debug_quote(std::string_view text) { return debug_text_of(text); }

// ---------------------------------------------------------------- the query error

namespace {

// Both tables are indexed by the numeric value of QueryErrorKind, so their order must follow the
// enumerators. They must also stay equally long, because kind_index checks its bound against this
// one only.
constexpr std::string_view kind_words[] = {
    "lex error", "parse error", "not yet supported", "expansion error", "refused",
};
constexpr std::string_view error_kind_names[] = {
    "Lex", "Parse", "Unsupported", "Expansion", "Refused",
};

std::size_t kind_index(QueryErrorKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the enumeration falls back to index 1, the parse error, instead of reading
  // past the tables.
  return i < std::size(kind_words) ? i : 1;
}

}  // namespace

std::string_view query_error_kind_word(QueryErrorKind kind) noexcept { return kind_words[kind_index(kind)]; }

std::string_view query_error_kind_name(QueryErrorKind kind) noexcept { return error_kind_names[kind_index(kind)]; }

QueryError::QueryError(QueryErrorKind kind_, std::string message_, std::optional<std::size_t> at_)
    : kind(kind_), message(std::move(message_)), at(at_) {}

// Copying and destroying walk the cause chain in a loop, so a long chain
// never deepens the stack.
QueryError::QueryError(const QueryError& other)
    : kind(other.kind), message(other.message), hint(other.hint), at(other.at) {
  QueryError* tail = this;
  for (const QueryError* from = other.source.get(); from != nullptr; from = from->source.get()) {
    // Built from the plain fields: the copy constructor would copy the rest of the chain again at
    // every level.
    auto copy = std::make_unique<QueryError>(from->kind, from->message, from->at);
    copy->hint = from->hint;
    tail->source = std::move(copy);
    tail = tail->source.get();
  }
}

QueryError& QueryError::operator=(const QueryError& other) {
  // The copy is complete before anything here is replaced, so a failed allocation leaves this
  // error unchanged, and `other` may even be part of this error's own chain.
  if (this != &other) *this = QueryError(other);
  return *this;
}

QueryError& QueryError::operator=(QueryError&& other) noexcept = default;

QueryError::~QueryError() {
  std::unique_ptr<QueryError> next = std::move(source);
  while (next) {
    // Each error is detached from its cause before it is deleted, so its own destructor finds an
    // empty `source` and does not recurse.
    std::unique_ptr<QueryError> after = std::move(next->source);
    next = std::move(after);
  }
}

// A parse error "x" at 2 wrapping a lex error "y" at 0 reads "parse error: x: lex error: y (at
// character 1) (at character 3)".
void QueryError::append_display(std::string& out) const {
  std::vector<std::size_t> positions;  // outermost first, written innermost first
  std::vector<bool> has_position;
  for (const QueryError* e = this; e != nullptr; e = e->source.get()) {
    if (e != this) out += ": ";
    out += query_error_kind_word(e->kind);
    out += ": ";
    out += e->message;
    if (e->hint) out += *e->hint;
    // Kept apart from the number because 0 is a valid position; the 0 stored for a missing one is
    // never printed.
    has_position.push_back(e->at.has_value());
    positions.push_back(e->at.value_or(0));
  }
  for (std::size_t i = positions.size(); i-- > 0;) {
    if (!has_position[i]) continue;
    out += " (at character ";
    // A position of SIZE_MAX cannot come from a text; saturate rather than wrap.
    const std::size_t shown = positions[i] == static_cast<std::size_t>(-1) ? positions[i] : positions[i] + 1;
    out += std::to_string(shown);
    out += ')';
  }
}

std::string QueryError::display() const {
  std::string out;
  append_display(out);
  return out;
}

// Built from the innermost error outwards, so a long chain needs no recursion.
DebugNode query_error_debug_node(const QueryError& error) {
  std::vector<const QueryError*> chain;
  for (const QueryError* e = &error; e != nullptr; e = e->source.get()) chain.push_back(e);
  DebugNode source = DebugNode::none();
  for (std::size_t i = chain.size(); i-- > 0;) {
    const QueryError& e = *chain[i];
    DebugNode node = DebugNode::record("NilvoError");
    node.add("kind", DebugNode::unit(query_error_kind_name(e.kind)));
    node.add("message", DebugNode::text(e.message));
    node.add("hint", e.hint ? DebugNode::some(DebugNode::text(*e.hint)) : DebugNode::none());
    node.add("at", e.at ? DebugNode::some(DebugNode::number(*e.at)) : DebugNode::none());
    // The innermost error takes the initial None as it is; each outer one wraps the finished node
    // in Some. Moving `source` avoids copying the growing tree at each level.
    node.add("source", i + 1 < chain.size() ? DebugNode::some(std::move(source)) : std::move(source));
    source = std::move(node);
  }
  return source;
}

std::string QueryError::debug(bool alternate) const { return debug_string(query_error_debug_node(*this), alternate); }

bool operator==(const QueryError& a, const QueryError& b) {
  const QueryError* x = &a;
  const QueryError* y = &b;
  while (x != nullptr && y != nullptr) {
    if (x->kind != y->kind || x->message != y->message || x->hint != y->hint || x->at != y->at) return false;
    x = x->source.get();
    y = y->source.get();
  }
  // Reached when at least one chain has ended; an error equal so far but with further causes is
  // not equal.
  return x == nullptr && y == nullptr;
}

QueryError lex_error(std::string message) { return QueryError(QueryErrorKind::Lex, std::move(message)); }

// `at` counts from zero while the display counts from one: parse_error("x", 4) reads "parse error:
// x (at character 5)".
QueryError parse_error(std::string message, std::optional<std::size_t> at) {
  return QueryError(QueryErrorKind::Parse, std::move(message), at);
}

QueryError unsupported_error(std::string message) {
  return QueryError(QueryErrorKind::Unsupported, std::move(message));
}

QueryError expansion_error(std::string message) {
  return QueryError(QueryErrorKind::Expansion, std::move(message));
}

QueryError refused_error(std::string message) { return QueryError(QueryErrorKind::Refused, std::move(message)); }

// `inner` brings its whole chain along, so with_cause(refused_error("a"), lex_error("b")) displays
// "refused: a: lex error: b".
QueryError with_cause(QueryError outer, QueryError inner) {
  outer.source = std::make_unique<QueryError>(std::move(inner));
  return outer;
}

std::ostream& operator<<(std::ostream& os, const QueryError& error) { return os << error.display(); }

}  // namespace nilvo
