#pragma once

// Runs the HTML5 parser over a whole document and replays its finished tree into a
// sink. The parser's positions are 32-bit, so a text of 2^32 bytes or more is refused
// before parsing.

#include "nilvo-html/src/sink/html_sink.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

inline constexpr std::uint64_t html_input_limit = std::uint64_t{1} << 32;

struct HtmlInputTooLarge {
  std::uint64_t size = 0;

  // "HTML input of {} bytes is too large: the parser takes less than 4 GiB"
  std::string text() const;
  friend bool operator==(const HtmlInputTooLarge&, const HtmlInputTooLarge&) = default;
};

// None when a text of this many bytes can be parsed.
std::optional<HtmlInputTooLarge> check_html_input_size(std::uint64_t size) noexcept;

// A leading U+FEFF is dropped first. Never fails for a text under the limit.
std::expected<HtmlSink, HtmlInputTooLarge> parse_html_into_sink(std::string_view text);

}  // namespace nilvo
