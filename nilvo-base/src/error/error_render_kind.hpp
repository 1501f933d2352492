#pragma once

// The regular error kind: a closed set of variants described by a static
// table (name, message template, field names, quoted fields, how the inner
// error counts) and a value that holds one variant's fields. Each package
// derives its own named kind from `CatalogError` with one constructor per
// variant; the table lives in the kind's source file.

#include "nilvo-base/src/error/error_render.hpp"
#include "nilvo-base/src/text/utf8_append.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nilvo {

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

}  // namespace nilvo
