#pragma once

// The HTML sink: the arena the HTML5 parser builds its tree into, and the run of
// the parser (gumbo) over a whole document, its finished tree replayed into a sink.
//
// Nodes are addressed by dense ids (node 0 is the document node), character data
// is kept inline as text runs, and attribute names are interned. The parser's
// repairs all arrive through the tree operations below; the sink adds none of
// its own, and ids it never issued are ignored rather than trusted. The parser's
// allocations come from one arena released whole, so its recursive teardown
// never runs on a deep document; its positions are 32-bit, so a text of 2^32
// bytes or more is refused before parsing.

#include "nilvo-base/src/names/names.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// ---- The sink ---------------------------------------------------------------

using SinkNodeId = std::uint64_t;

enum class HtmlNamespace : std::uint8_t { html, svg, mathml };

struct SinkElementName {
  HtmlNamespace ns = HtmlNamespace::html;
  std::string local;
  std::optional<std::string> prefix;

  friend bool operator==(const SinkElementName&, const SinkElementName&) = default;
};

struct SinkAttr {
  std::uint32_t name = 0;  // into the sink's names: the local name only
  std::string value;

  friend bool operator==(const SinkAttr&, const SinkAttr&) = default;
};

// An attribute as the parser hands it over, its name already adjusted.
struct ParsedAttr {
  std::string_view local_name;
  std::string_view value;
};

struct SinkTextRun {
  std::string text;
  friend bool operator==(const SinkTextRun&, const SinkTextRun&) = default;
};

struct SinkNodeRef {
  SinkNodeId id = 0;
  friend bool operator==(const SinkNodeRef&, const SinkNodeRef&) = default;
};

using SinkChild = std::variant<SinkTextRun, SinkNodeRef>;

struct SinkNode {
  std::optional<SinkNodeId> parent;
  std::vector<SinkAttr> attrs;
  std::vector<SinkChild> children;
  std::optional<SinkElementName> name;  // present exactly for elements
  std::uint8_t is_comment = 0;
};

struct HtmlSink {
  std::vector<SinkNode> nodes;  // node 0 is the document node
  NameTable names;
};

// What the parser inserts: an existing node or character data.
using NodeOrText = std::variant<SinkNodeId, std::string_view>;

HtmlSink new_html_sink();
constexpr SinkNodeId sink_document_node() noexcept { return 0; }

// None for an id the sink never issued and for a node that is no element.
const SinkElementName* element_name(const HtmlSink& sink, SinkNodeId node) noexcept;

SinkNodeId create_element_node(HtmlSink& sink, SinkElementName name, const std::vector<ParsedAttr>& attrs);
// The comment's text is not kept.
SinkNodeId create_comment_node(HtmlSink& sink);

// Ids the sink never issued are ignored here rather than trusted.
void append_child(HtmlSink& sink, SinkNodeId parent, NodeOrText child);
void insert_before_sibling(HtmlSink& sink, SinkNodeId sibling, NodeOrText child);
void insert_fostered(HtmlSink& sink, SinkNodeId table, SinkNodeId previous_element, NodeOrText child);
// A template's contents are its own children.
inline SinkNodeId template_contents(SinkNodeId template_element) noexcept { return template_element; }
void add_missing_attributes(HtmlSink& sink, SinkNodeId element, const std::vector<ParsedAttr>& attrs);
void detach_node(HtmlSink& sink, SinkNodeId node);
void move_children(HtmlSink& sink, SinkNodeId node, SinkNodeId new_parent);

// Hands the arena over; the sink is spent.
HtmlSink finish_sink(HtmlSink&& sink);

// ---- The parser's run -------------------------------------------------------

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
