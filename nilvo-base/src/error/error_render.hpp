#pragma once

// The printed forms that every error kind shares: a small debug tree rendered
// compact or alternate (multi-line), the quoted escapes of texts and
// characters, the error base with `display`, `debug` and `cause`, the chain
// text, and the embedded platform I/O and client-library errors.
// Compiled in the base, so that ICU stays out of this header; the libraries
// below the engine link the base for it.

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
bool is_debug_printable(char32_t cp) noexcept;

// The text in double quotes: `\"`, `\\`, `\t`, `\r`, `\n`, `\0`, every other
// non-printable character as `\u{hex}`, and a byte outside well-formed UTF-8
// as `\xhh`.
void append_debug_text(std::string& out, std::string_view text);

std::string debug_text_of(std::string_view text);

// The character in single quotes, with the escapes of texts; here the single
// quote is escaped and the double quote is not.
void append_debug_char(std::string& out, char32_t cp);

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

// Appends the rendering of `root`: compact, or the alternate form with every
// item on a line of its own, four spaces further in per level.
void render_debug(std::string& out, const DebugNode& root, bool alternate = false);

std::string debug_string(const DebugNode& node, bool alternate = false);

// ---- Message templates ---------------------------------------------------

// A "{}" (the next argument) or "{N}" (argument N, one digit) in a template.
struct TemplatePlaceholder {
  std::size_t at;        // where the placeholder starts; npos when none is left
  std::size_t length;
  std::size_t argument;
};

// The first placeholder at or after `from`; `next_auto` counts the "{}" seen.
TemplatePlaceholder find_placeholder(std::string_view text, std::size_t from, std::size_t& next_auto);

// Fills a template's placeholders with texts; a placeholder without an
// argument stays as written.
std::string fill_template(std::string_view text, const std::string_view* args, std::size_t count);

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
void append_chain_text(std::string& out, const ErrorValue& error);

std::string chain_text(const ErrorValue& error);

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
