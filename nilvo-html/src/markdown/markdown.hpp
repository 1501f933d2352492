#pragma once

// Markdown read as its HTML rendering: CommonMark with the table,
// strikethrough and task-list extensions and footnotes, raw HTML kept (the
// rendering only feeds the HTML tree, never a browser), no other extension (no
// autolinks, no tag filter); the HTML is then read into the HTML tree.
// Invariants: one render and one HTML parse; a text whose rendering would not
// fit the renderer's buffers (1 GiB) is refused before it is rendered, never
// cut or left to end the process.

#include "nilvo-html/src/tree/html_tree.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

// The most bytes of HTML the renderer can hold, and so the largest text taken.
inline constexpr std::uint64_t markdown_render_limit = (std::uint64_t{1} << 30) - 1;

// The Markdown's HTML rendering; for tests and for callers that want the text.
std::expected<std::string, std::string> render_markdown_html(std::string_view text);

// The rendering read into the HTML tree. The error is the message: a text or a
// rendering past `markdown_render_limit`.
std::expected<std::shared_ptr<HtmlAdapter>, std::string> markdown_html_document(std::string_view text);

}  // namespace nilvo
