#pragma once

// Errors as values and their printed forms. Every error kind of the engine and of the
// libraries below it is an `ErrorValue`: a display (the message a user reads), a debug tree
// rendered compact or alternate, and the inner error it came from. A regular kind is a
// `CatalogError` whose variants are rows of a static table (name, message template, field
// names, which fields are quoted, how the inner error counts). The query's own error
// (`QueryError`: lex, parse, unsupported, expansion, refused) is a plain value with a
// position and a cause chain, wrapped as an error value where kinds embed it. The escapes of
// debug texts are one set, shared by every debug form.
// Invariants: errors are returned, never thrown; deep cause chains and debug trees are
// copied, compared and destroyed in loops, never by recursion; ICU stays in error.cpp, so
// this header is cheap to include.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- printed forms
// The printed forms that every error kind shares: a small debug tree rendered
// compact or alternate (multi-line), the quoted escapes of texts and
// characters, the error base with `display`, `debug` and `cause`, the chain
// text, and the embedded platform I/O and client-library errors.
// Compiled in the base, so that ICU stays out of this header; the libraries
// below the engine link the base for it.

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

// ---------------------------------------------------------------- debug quotes
// The quoted debug form of a text, as error messages and debug renderings
// show a field value: double quotes around it, escapes inside.

// `\"`, `\\`, `\t`, `\r`, `\n` and `\0` escaped; every other non-printable
// character (controls, format characters, separators other than the plain
// space, unassigned and private-use code points, grapheme extenders) as
// `\u{hex}`. A byte that is not part of valid UTF-8 is written `\xhh`.
std::string debug_quote(std::string_view text);

// Appends the quoted form to `out`.
void append_debug_quote(std::string& out, std::string_view text);

// ---------------------------------------------------------------- regular error kinds
// The regular error kind: a closed set of variants described by a static
// table (name, message template, field names, quoted fields, how the inner
// error counts) and a value that holds one variant's fields. Each package
// derives its own named kind from `CatalogError` with one constructor per
// variant; the table lives in the kind's source file.

enum class ErrorFieldType : std::uint8_t { Text, Character, Unsigned, TextList, Error };

// One field value of a variant.
struct ErrorField {
  ErrorFieldType type = ErrorFieldType::Text;
  std::string text;
  char32_t character = 0;
  std::uint64_t number = 0;
  std::vector<std::string> texts;
  std::shared_ptr<const ErrorValue> error;

  static ErrorField of_text(std::string value) {
    ErrorField f;
    f.text = std::move(value);
    return f;
  }
  static ErrorField of_character(char32_t value) {
    ErrorField f;
    f.type = ErrorFieldType::Character;
    f.character = value;
    return f;
  }
  static ErrorField of_number(std::uint64_t value) {
    ErrorField f;
    f.type = ErrorFieldType::Unsigned;
    f.number = value;
    return f;
  }
  static ErrorField of_texts(std::vector<std::string> values) {
    ErrorField f;
    f.type = ErrorFieldType::TextList;
    f.texts = std::move(values);
    return f;
  }
  template <class E>
  static ErrorField of_error(E value) {
    ErrorField f;
    f.type = ErrorFieldType::Error;
    f.error = std::make_shared<const E>(std::move(value));
    return f;
  }

  // The field inside a message: its display form, or its debug form when the
  // kind's table quotes it.
  void append_display(std::string& out, bool quoted) const {
    switch (type) {
      case ErrorFieldType::Text:
        if (quoted) {
          append_debug_text(out, text);
        } else {
          out += text;
        }
        return;
      case ErrorFieldType::Character:
        if (quoted) {
          append_debug_char(out, character);
        } else {
          append_utf8(out, character);
        }
        return;
      case ErrorFieldType::Unsigned:
        out += std::to_string(number);
        return;
      case ErrorFieldType::TextList:
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (i > 0) out += ", ";
          if (quoted) {
            append_debug_text(out, texts[i]);
          } else {
            out += texts[i];
          }
        }
        return;
      case ErrorFieldType::Error:
        if (!error) return;
        if (quoted) {
          render_debug(out, error->debug());
        } else {
          error->display(out);
        }
        return;
    }
  }

  DebugNode debug() const {
    switch (type) {
      case ErrorFieldType::Text: return DebugNode::text(text);
      case ErrorFieldType::Character: return DebugNode::character(character);
      case ErrorFieldType::Unsigned: return DebugNode::number(number);
      case ErrorFieldType::TextList: return DebugNode::text_list(texts);
      case ErrorFieldType::Error: return error ? error->debug() : DebugNode::none();
    }
    return DebugNode::none();
  }
};

// How a variant's inner error (its first error field) counts.
enum class InnerRole : std::uint8_t {
  None,         // shown only where the message puts it
  Cause,        // kept as the cause, so a chain text prints it again
  Transparent,  // displays as the inner error and reports the inner cause
};

class CatalogError;

// One row of a kind's table. Without field names the variant is a tuple (or
// a unit without fields); with them it is a record.
struct VariantRow {
  std::string_view name;
  // "{}" takes the next field, "{N}" field N.
  std::string_view message;
  std::string_view field_names[3] = {};
  // Bit i set: field i is inserted by its debug form.
  std::uint8_t quoted = 0;
  InnerRole inner = InnerRole::None;
  // For the rare message a template cannot say.
  void (*display)(const CatalogError& error, std::string& out) = nullptr;
};

inline constexpr std::uint8_t quoted_field(unsigned i) { return static_cast<std::uint8_t>(1u << i); }

class CatalogError : public ErrorValue {
 public:
  void display(std::string& out) const override {
    const VariantRow& row = *row_;
    if (row.display != nullptr) {
      row.display(*this, out);
      return;
    }
    if (row.inner == InnerRole::Transparent) {
      if (const ErrorValue* e = inner_error()) e->display(out);
      return;
    }
    std::size_t from = 0;
    std::size_t next_auto = 0;
    for (;;) {
      const TemplatePlaceholder p = find_placeholder(row.message, from, next_auto);
      if (p.at == std::string_view::npos) break;
      out += row.message.substr(from, p.at - from);
      if (p.argument < fields_.size()) {
        fields_[p.argument].append_display(out, (row.quoted & quoted_field(static_cast<unsigned>(p.argument))) != 0);
      }
      from = p.at + p.length;
    }
    out += row.message.substr(from);
  }

  DebugNode debug() const override {
    const VariantRow& row = *row_;
    if (fields_.empty()) return DebugNode::unit(row.name);
    const bool named = !row.field_names[0].empty();
    DebugNode node = named ? DebugNode::record(row.name) : DebugNode::tuple(row.name);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (named && i < std::size(row.field_names)) {
        node.add(row.field_names[i], fields_[i].debug());
      } else {
        node.add(fields_[i].debug());
      }
    }
    return node;
  }

  const ErrorValue* cause() const noexcept override {
    switch (row_->inner) {
      case InnerRole::Cause: return inner_error();
      case InnerRole::Transparent: {
        const ErrorValue* e = inner_error();
        return e != nullptr ? e->cause() : nullptr;
      }
      case InnerRole::None: break;
    }
    return nullptr;
  }

  std::size_t variant_index() const noexcept { return index_; }
  std::string_view variant_name() const noexcept { return row_->name; }
  std::size_t field_count() const noexcept { return fields_.size(); }
  const ErrorField& field(std::size_t i) const { return fields_.at(i); }

  // The first error field, if the variant has one.
  const ErrorValue* inner_error() const noexcept {
    for (const auto& f : fields_) {
      if (f.type == ErrorFieldType::Error) return f.error.get();
    }
    return nullptr;
  }

 protected:
  // `variants` is the kind's static table; the kind's variant enumerator,
  // numbered as the table's rows, picks the row.
  template <class Variant>
    requires std::is_enum_v<Variant>
  CatalogError(const VariantRow* variants, Variant variant, std::vector<ErrorField> fields)
      : row_(variants + static_cast<std::size_t>(variant)),
        index_(static_cast<std::size_t>(variant)),
        fields_(std::move(fields)) {}

 private:
  const VariantRow* row_;
  std::size_t index_;
  std::vector<ErrorField> fields_;
};

// Field lists for the usual shapes.
inline std::vector<ErrorField> no_fields() { return {}; }
inline std::vector<ErrorField> text_field(std::string value) {
  std::vector<ErrorField> fields;
  fields.push_back(ErrorField::of_text(std::move(value)));
  return fields;
}
template <class E>
std::vector<ErrorField> error_field(E value) {
  std::vector<ErrorField> fields;
  fields.push_back(ErrorField::of_error(std::move(value)));
  return fields;
}
template <class... F>
std::vector<ErrorField> make_fields(F... values) {
  std::vector<ErrorField> fields;
  fields.reserve(sizeof...(values));
  (fields.push_back(std::move(values)), ...);
  return fields;
}

// ---------------------------------------------------------------- the query error
// The engine's error for problems with a query and refusals before a run:
// a kind, a message, an optional hint glued after it, an optional character
// position and an optional wrapped cause. A value, never thrown.

enum class QueryErrorKind : std::uint8_t {
  Lex = 0,
  Parse = 1,
  Unsupported = 2,
  Expansion = 3,
  Refused = 4,
};

// "lex error", "parse error", "not yet supported", "expansion error", "refused".
std::string_view query_error_kind_word(QueryErrorKind kind) noexcept;
// The variant name of the debug record: "Lex", "Parse", ...
std::string_view query_error_kind_name(QueryErrorKind kind) noexcept;

struct QueryError {
  QueryErrorKind kind = QueryErrorKind::Parse;
  std::string message;
  // Written directly after the message, with no separator of its own.
  std::optional<std::string> hint;
  // Zero-based character index into the query text (code points).
  std::optional<std::size_t> at;
  // The wrapped error; owned by this one. Copies are deep.
  std::unique_ptr<QueryError> source;

  QueryError() = default;
  QueryError(QueryErrorKind kind, std::string message, std::optional<std::size_t> at = std::nullopt);
  QueryError(const QueryError& other);
  QueryError(QueryError&& other) noexcept = default;
  QueryError& operator=(const QueryError& other);
  QueryError& operator=(QueryError&& other) noexcept;
  ~QueryError();

  const QueryError* cause() const noexcept { return source.get(); }

  // "{kind word}: {message}{hint}", then ": " and the cause's display, then
  // " (at character {at + 1})". The cause's text, its own position included,
  // stands before the outer position.
  std::string display() const;
  void append_display(std::string& out) const;

  // `NilvoError { kind: Parse, message: "x", hint: None, at: Some(2), source: None }`;
  // `alternate` gives the multi-line form with four-space indents.
  std::string debug(bool alternate = false) const;

  // Deep comparison of every field, the cause chain included.
  friend bool operator==(const QueryError& a, const QueryError& b);
};

QueryError lex_error(std::string message);
QueryError parse_error(std::string message, std::optional<std::size_t> at = std::nullopt);
QueryError unsupported_error(std::string message);
QueryError expansion_error(std::string message);
QueryError refused_error(std::string message);

// Moves `inner` into `outer.source`, replacing any cause it had.
QueryError with_cause(QueryError outer, QueryError inner);

// Writes the display text (so test failures read as the user would).
std::ostream& operator<<(std::ostream& os, const QueryError& error);

// ---------------------------------------------------------------- the core's errors as error values
// The query error and the text decoding error as error values, for the kinds
// and contexts that embed them.

// `NilvoError { kind: Parse, message: "…", hint: None, at: Some(12), source: None }`,
// the nested `source` by the same rule.
DebugNode query_error_debug_node(const QueryError& error);

// `NotUtf8 { offset: 5 }` or `UnknownLabel("x")`.
inline DebugNode text_decode_error_debug_node(const TextDecodeError& error) {
  if (const auto* unknown = std::get_if<TextDecodeError::UnknownLabel>(&error.variant)) {
    return DebugNode::tuple("UnknownLabel").add(DebugNode::text(unknown->label));
  }
  const auto& bad = std::get<TextDecodeError::NotUtf8>(error.variant);
  return DebugNode::record("NotUtf8").add("offset", DebugNode::number(bad.offset));
}

// A `QueryError` as an error value. Its display already holds the nested
// errors, and its cause is the nested `source` all the same, so a chain text
// shows a nested error twice, as it does for every variant that both prints
// and keeps its inner error.
class QueryErrorValue final : public ErrorValue {
 public:
  explicit QueryErrorValue(QueryError error) {
    auto chain = std::make_shared<Chain>();
    chain->root = std::move(error);
    std::size_t nested = 0;
    for (const QueryError* e = chain->root.cause(); e != nullptr; e = e->cause()) ++nested;
    chain->levels.resize(nested);
    const QueryError* e = chain->root.cause();
    for (std::size_t i = 0; i < nested; ++i, e = e->cause()) {
      chain->levels[i].error = e;
      chain->levels[i].next = i + 1 < nested ? &chain->levels[i + 1] : nullptr;
    }
    chain_ = std::move(chain);
  }

  const QueryError& error() const noexcept { return chain_->root; }

  void display(std::string& out) const override { chain_->root.append_display(out); }
  DebugNode debug() const override { return query_error_debug_node(chain_->root); }
  const ErrorValue* cause() const noexcept override {
    return chain_->levels.empty() ? nullptr : &chain_->levels.front();
  }

 private:
  // A nested error of the chain; lives as long as the chain it points into.
  struct Level final : ErrorValue {
    const QueryError* error = nullptr;
    const Level* next = nullptr;
    void display(std::string& out) const override { error->append_display(out); }
    DebugNode debug() const override { return query_error_debug_node(*error); }
    const ErrorValue* cause() const noexcept override { return next; }
  };
  struct Chain {
    QueryError root;
    std::vector<Level> levels;  // sized once; the levels point at each other
  };

  std::shared_ptr<const Chain> chain_;
};

class TextDecodeErrorValue final : public ErrorValue {
 public:
  explicit TextDecodeErrorValue(TextDecodeError error) : error_(std::move(error)) {}
  const TextDecodeError& error() const noexcept { return error_; }

  void display(std::string& out) const override { error_.display(out); }
  DebugNode debug() const override { return text_decode_error_debug_node(error_); }

 private:
  TextDecodeError error_;
};

}  // namespace nilvo
