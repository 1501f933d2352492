#pragma once

// What the opener puts on top of a failure to open a source: a context line
// (a progress label, or a line naming the target and how it was read) with
// the source's error kept beneath it as the cause.

#include "nilvo-base/src/error/error.hpp"

#include <concepts>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace nilvo {

// The lines of the open steps; "{}" is the target's path.
inline constexpr std::string_view reading_context = "reading {}";
inline constexpr std::string_view reading_pdf_context = "reading {} as PDF";
inline constexpr std::string_view reading_djvu_context = "reading {} as DjVu";
inline constexpr std::string_view reading_ofd_context = "reading {} as OFD";
inline constexpr std::string_view parsing_code_context = "parsing {} through the code model";
// Here "{}" is the refs file's path.
inline constexpr std::string_view reading_refs_context = "reading refs file {}";
inline constexpr std::string_view opening_vault_context = "opening pobrunsil vault";
inline constexpr std::string_view reading_bibtex_context = "reading {} as BibTeX through fendoquestil";
inline constexpr std::string_view reading_gemsu_context = "reading {} as an gemsu document";
// The path, then the format's name.
inline constexpr std::string_view reading_format_context = "reading {} as {}";

// The opener's error: a shared handle to one error value, whose causes make
// the chain a user reads.
class OpenError {
 public:
  template <class E>
    requires std::derived_from<E, ErrorValue>
  OpenError(E error) : error_(std::make_shared<const E>(std::move(error))) {}

  const ErrorValue& error() const noexcept { return *error_; }
  // The outer display alone.
  std::string message() const;
  // The outer display, then ": " and each cause's display in turn.
  std::string chain_text() const;
  std::string debug_text(bool alternate = false) const;

 private:
  std::shared_ptr<const ErrorValue> error_;  // never null
};

template <class T>
using OpenResult = std::expected<T, OpenError>;

// Display = the label alone; cause = the wrapped error.
class ContextError final : public ErrorValue {
 public:
  ContextError(std::string label, OpenError cause);

  const std::string& label() const noexcept { return label_; }
  const OpenError& wrapped() const noexcept { return cause_; }

  void display(std::string& out) const override;
  DebugNode debug() const override;
  const ErrorValue* cause() const noexcept override;

 private:
  std::string label_;
  OpenError cause_;
};

namespace open_context_detail {

OpenError wrap(OpenError error, std::string_view line_template, const std::string_view* args, std::size_t count);

}  // namespace open_context_detail

// A success passes through unchanged; a failure gets the filled line on top
// of its error. The line is only formatted on failure.
template <class T, class E, class... Args>
  requires(std::is_convertible_v<const Args&, std::string_view> && ...)
OpenResult<T> with_open_context(std::expected<T, E> result, std::string_view line_template, const Args&... args) {
  if (result.has_value()) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  const std::string_view parts[sizeof...(Args) + 1] = {std::string_view(args)...};
  return std::unexpected(
      open_context_detail::wrap(OpenError(std::move(result).error()), line_template, parts, sizeof...(Args)));
}

}  // namespace nilvo
