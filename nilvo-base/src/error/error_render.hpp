#pragma once

// The printed forms that every error kind shares: a small debug tree rendered
// compact or alternate (multi-line), the quoted escapes of texts and
// characters, the error base with `display`, `debug` and `cause`, the chain
// text, and the embedded platform I/O and client-library errors.
//
// Header-only on purpose: the libraries below the engine use it without
// linking the engine. Needs ICU's common library for the printable test.

#include "nilvo-base/src/text/utf8_append.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---- Escapes -------------------------------------------------------------

// Printable in a debug text: not a control, format, surrogate, private-use or
// unassigned code point, not a line, paragraph or space separator (the plain
// space excepted) and not a grapheme extender.
inline bool is_debug_printable(char32_t cp) noexcept {
  if (cp == U' ') return true;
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

inline constexpr char hex_digits[] = "0123456789abcdef";

inline void append_unicode_escape(std::string& out, char32_t cp) {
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
inline void append_escaped(std::string& out, char32_t cp, char quote, std::string_view encoded) {
  switch (cp) {
    case U'\\': out += "\\\\"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  if (cp == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (cp >= 0x20 && cp < 0x7F) {
    out += static_cast<char>(cp);
  } else if (is_debug_printable(cp)) {
    out += encoded;
  } else {
    append_unicode_escape(out, cp);
  }
}

}  // namespace error_render_detail


// The text in double quotes: `\"`, `\\`, `\t`, `\r`, `\n`, `\0`, every other
// non-printable character as `\u{hex}`, and a byte outside well-formed UTF-8
// as `\xhh`.
inline void append_debug_text(std::string& out, std::string_view text) {
  using error_render_detail::hex_digits;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  out += '"';
  std::int64_t i = 0;
  while (i < length) {
    const std::int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Report the first byte only and resynchronise after it.
      const std::uint8_t b = bytes[start];
      out += "\\x";
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0xF];
      i = start + 1;
      continue;
    }
    error_render_detail::append_escaped(
        out, static_cast<char32_t>(c), '"',
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  out += '"';
}

inline std::string debug_text_of(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_debug_text(out, text);
  return out;
}

// The character in single quotes, with the escapes of texts; here the single
// quote is escaped and the double quote is not.
inline void append_debug_char(std::string& out, char32_t cp) {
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

// ---- Debug tree ----------------------------------------------------------

// One value of a debug rendering. An atom is written as it is (a quoted text,
// a number, an embedded library's own debug text); the other shapes follow
// the unit / tuple / record / list rules of the two forms.
class DebugNode {
 public:
  enum class Shape : std::uint8_t { Atom, Unit, Tuple, Record, List };

  static DebugNode atom(std::string text) { return DebugNode(Shape::Atom, std::move(text)); }
  static DebugNode unit(std::string_view name) { return DebugNode(Shape::Unit, std::string(name)); }
  static DebugNode tuple(std::string_view name) { return DebugNode(Shape::Tuple, std::string(name)); }
  static DebugNode record(std::string_view name) { return DebugNode(Shape::Record, std::string(name)); }
  static DebugNode list() { return DebugNode(Shape::List, std::string()); }

  static DebugNode text(std::string_view value) { return atom(debug_text_of(value)); }
  static DebugNode character(char32_t value) {
    std::string out;
    append_debug_char(out, value);
    return atom(std::move(out));
  }
  static DebugNode number(std::uint64_t value) { return atom(std::to_string(value)); }
  static DebugNode signed_number(std::int64_t value) { return atom(std::to_string(value)); }
  static DebugNode none() { return unit("None"); }
  static DebugNode some(DebugNode value) { return tuple("Some").add(std::move(value)); }
  static DebugNode text_list(const std::vector<std::string>& values) {
    DebugNode node = list();
    for (const auto& v : values) node.add(text(v));
    return node;
  }

  // A positional field of a tuple or an item of a list.
  DebugNode& add(DebugNode item) & {
    items_.push_back(std::move(item));
    return *this;
  }
  DebugNode&& add(DebugNode item) && { return std::move(add(std::move(item))); }
  // A named field of a record.
  DebugNode& add(std::string_view field, DebugNode value) & {
    value.field_ = std::string(field);
    items_.push_back(std::move(value));
    return *this;
  }
  DebugNode&& add(std::string_view field, DebugNode value) && { return std::move(add(field, std::move(value))); }

  Shape shape() const noexcept { return shape_; }
  // The variant or record name; the written text of an atom.
  const std::string& name() const noexcept { return name_; }
  // The field name under which a record holds this node.
  const std::string& field() const noexcept { return field_; }
  const std::vector<DebugNode>& items() const noexcept { return items_; }

  DebugNode(const DebugNode&) = default;
  DebugNode(DebugNode&&) noexcept = default;
  DebugNode& operator=(const DebugNode&) = default;
  DebugNode& operator=(DebugNode&&) noexcept = default;

  // Takes nested nodes apart in a loop, so a deep chain (a long cause chain
  // rendered as nested records) never deepens the stack.
  ~DebugNode() {
    if (items_.empty()) return;
    std::vector<DebugNode> pending = std::move(items_);
    while (!pending.empty()) {
      DebugNode last = std::move(pending.back());
      pending.pop_back();
      for (auto& child : last.items_) pending.push_back(std::move(child));
      last.items_.clear();
    }
  }

 private:
  DebugNode(Shape shape, std::string name) : shape_(shape), name_(std::move(name)) {}

  Shape shape_;
  std::string name_;
  std::string field_;
  std::vector<DebugNode> items_;
};

namespace error_render_detail {

inline void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

// Writes an atom; in the alternate form its later lines move in with the
// level it sits at.
inline void write_atom(std::string& out, std::string_view text, bool alternate, std::size_t indent) {
  if (!alternate || indent == 0) {
    out += text;
    return;
  }
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', from)) {
    out += text.substr(from, nl + 1 - from);
    pad(out, indent);
    from = nl + 1;
  }
  out += text.substr(from);
}

// Writes what stands before a node's items; false when the node is complete.
inline bool open_node(std::string& out, const DebugNode& node, bool alternate, std::size_t indent) {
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

inline void close_node(std::string& out, const DebugNode& node, bool alternate, std::size_t indent) {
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

// Appends the rendering of `root`: compact, or the alternate form with every
// item on a line of its own, four spaces further in per level.
inline void render_debug(std::string& out, const DebugNode& root, bool alternate = false) {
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
      ++stack[top].next;
      if (node.shape() == DebugNode::Shape::Record) {
        out += child.field();
        out += ": ";
      }
      if (open_node(out, child, alternate, indent + 4)) {
        stack.push_back({&child, 0, indent + 4});
      } else if (alternate) {
        out += ",\n";
      }
      continue;
    }
    close_node(out, node, alternate, indent);
    stack.pop_back();
    if (alternate && !stack.empty()) out += ",\n";
  }
}

inline std::string debug_string(const DebugNode& node, bool alternate = false) {
  std::string out;
  render_debug(out, node, alternate);
  return out;
}

// ---- Message templates ---------------------------------------------------

// A "{}" (the next argument) or "{N}" (argument N, one digit) in a template.
struct TemplatePlaceholder {
  std::size_t at;        // where the placeholder starts; npos when none is left
  std::size_t length;
  std::size_t argument;
};

// The first placeholder at or after `from`; `next_auto` counts the "{}" seen.
inline TemplatePlaceholder find_placeholder(std::string_view text, std::size_t from, std::size_t& next_auto) {
  for (std::size_t i = text.find('{', from); i != std::string_view::npos; i = text.find('{', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '}') return {i, 2, next_auto++};
    if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
      return {i, 3, static_cast<std::size_t>(text[i + 1] - '0')};
    }
  }
  return {std::string_view::npos, 0, 0};
}

// Fills a template's placeholders with texts; a placeholder without an
// argument stays as written.
inline std::string fill_template(std::string_view text, const std::string_view* args, std::size_t count) {
  std::string out;
  std::size_t from = 0;
  std::size_t next_auto = 0;
  for (;;) {
    const TemplatePlaceholder p = find_placeholder(text, from, next_auto);
    if (p.at == std::string_view::npos) break;
    out += text.substr(from, p.at - from);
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

// ---- Error values --------------------------------------------------------

// What every error kind answers: its message, its debug tree and the inner
// error it came from, if it keeps one.
class ErrorValue {
 public:
  virtual ~ErrorValue() = default;

  // Appends the message a user reads.
  virtual void display(std::string& out) const = 0;
  virtual DebugNode debug() const = 0;
  virtual const ErrorValue* cause() const noexcept { return nullptr; }

  std::string message() const {
    std::string out;
    display(out);
    return out;
  }
  std::string debug_text(bool alternate = false) const { return debug_string(debug(), alternate); }

 protected:
  ErrorValue() = default;
  ErrorValue(const ErrorValue&) = default;
  ErrorValue(ErrorValue&&) = default;
  ErrorValue& operator=(const ErrorValue&) = default;
  ErrorValue& operator=(ErrorValue&&) = default;
};

// The display, then ": " and each cause's display in turn.
inline void append_chain_text(std::string& out, const ErrorValue& error) {
  error.display(out);
  for (const ErrorValue* e = error.cause(); e != nullptr; e = e->cause()) {
    out += ": ";
    e->display(out);
  }
}

inline std::string chain_text(const ErrorValue& error) {
  std::string out;
  append_chain_text(out, error);
  return out;
}

// A platform I/O error: the OS error number (0 when it has none) and its
// message, which is also its display.
class IoError final : public ErrorValue {
 public:
  IoError(int code, std::string message) : code_(code), message_(std::move(message)) {}

  // The error for `code` with the platform's text for it.
  static IoError from_errno(int code) {
    char buffer[256] = {};
    return IoError(code, std::string(strerror_text(::strerror_r(code, buffer, sizeof buffer), buffer)));
  }

  int code() const noexcept { return code_; }
  const std::string& text() const noexcept { return message_; }

  void display(std::string& out) const override { out += message_; }
  DebugNode debug() const override {
    if (code_ == 0) return DebugNode::record("Custom").add("message", DebugNode::text(message_));
    return DebugNode::record("Os")
        .add("code", DebugNode::signed_number(code_))
        .add("message", DebugNode::text(message_));
  }

 private:
  // strerror_r is the GNU one (a text) or the POSIX one (a status).
  static const char* strerror_text(const char* result, const char*) noexcept { return result; }
  static const char* strerror_text(int status, const char* buffer) noexcept {
    return status == 0 ? buffer : "unknown error";
  }

  int code_;
  std::string message_;
};

// The error of a client library a source drives, embedded as that library's
// own display and debug texts.
class ClientError final : public ErrorValue {
 public:
  ClientError(std::string display_text, std::string debug_text)
      : display_(std::move(display_text)), debug_(std::move(debug_text)) {}

  const std::string& display_text() const noexcept { return display_; }
  const std::string& debug_form() const noexcept { return debug_; }

  void display(std::string& out) const override { out += display_; }
  DebugNode debug() const override { return DebugNode::atom(debug_); }

 private:
  std::string display_;
  std::string debug_;
};

}  // namespace nilvo
