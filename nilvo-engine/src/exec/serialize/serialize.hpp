#pragma once

// The writers of results and documents: the render commands' writers (a
// document tree, or plain values, as Markdown, HTML, plain text, a vendasorik
// (gemsu) document or CoNLL-U), and query results as assignments of a tulm
// document.
//
// The render writers ask a source only what the adapter interface offers, so
// any source renders; text bound for markup is escaped, and nesting deeper
// than the writers follow is written as a paragraph of the node's text. The
// tulm writer puts result N under /@results/N, records as nested namepaths,
// lists as indexed ones, every scalar as one typed assignment; when the builder
// refuses it, a time or a quantity falls back to its display text and any
// scalar then to its JSON text. The first refusal left stops the writer, and
// what was added before it stays.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "tulm/src/builder/builder.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// The render commands' writers.

enum class RenderKind : std::uint8_t { Markdown = 0, Html = 1, Plain = 2, Gemsu = 3, Conllu = 4 };

// "md"/"markdown", "html", "txt"/"text"/"plain", "gvx"/"gemsu", "conllu"; exact words.
std::optional<RenderKind> parse_render_kind(std::string_view word);

// One node rendered; blocks separated by a blank line, no final line feed.
std::string render_nodes(const Adapter& source, NodeId node, RenderKind kind);

// Each value's display text as one paragraph; a non-empty result ends in "\n".
std::string render_values(std::span<const Value> values, RenderKind kind);

struct Capsa;

// What a render stage puts in place of one capsa: a capsa standing for its node
// renders that node, one holding a value renders the value.
std::string render_capsa_text(const Adapter& source, const Capsa& capsa, RenderKind kind);

// The CoNLL-U text of every token at or below the nodes, one block per sentence.
std::string write_conllu(const Adapter& source, std::span<const NodeId> nodes);

// "&", "<" and ">" as entities; quotes stay. Element content only.
std::string escape_markup(std::string_view text);

// "&", "<", ">", the double quote and the apostrophe as entities ("&apos;"):
// safe as element content and as an attribute value.
std::string escape_html_text(std::string_view text);

// A node's subtree written whole, each node from its children (by their
// labels, an unlabelled child under ""), then its properties, and its own
// text only when it has neither:
// - as one value: a Record of the fields, with a property named like an
//   earlier field dropped; fields whose labels are all integer labels are put
//   in their numbers' order (stable), and labels that then read 0, 1, 2, …
//   make a List; a node without fields is its text, else Null;
// - as one JSON text: exactly `value_to_json` of that value, on one line;
// - as markup under the given (already valid) element name: one element per
//   node, no attributes, children under their valid labels (else "item") in
//   child order, then the properties not named like a child through
//   `render_value_as_xml`, or the escaped display of the node's text.
// The walks are iterative. A node already open on the walk is written there
// without its children; a walk opens at most the frame limit's nodes; the
// text walks stop past the run's output room. Each of these records one
// error, and a walk that stops answers Null or "". Every call goes through
// the installed writers, so they can be swapped in one place.
std::string serialize_node_json(const Adapter& source, NodeId node);
Value serialize_node_value(const Adapter& source, NodeId node);
std::string serialize_node_markup(const Adapter& source, NodeId node, std::string_view element_name);

// The number an integer label reads as: an optional "+" and ASCII digits,
// leading zeros allowed, within unsigned 64 bits; none for any other label.
std::optional<std::uint64_t> integer_label(std::string_view label) noexcept;

// The order of labelled children: true when a reads as a smaller number than
// b, an unreadable label reading as the largest unsigned 64-bit number.
bool natural_number_compare(std::string_view a, std::string_view b) noexcept;

// How many frames one walk may open.
inline constexpr std::uint64_t node_walk_frame_limit = 16'777'216;

// Sets the frame limit of the walks and answers the previous one. For tests:
// process-wide.
std::uint64_t replace_node_walk_frame_limit(std::uint64_t limit) noexcept;

struct NodeSerializers {
  std::string (*json)(const Adapter& source, NodeId node) = nullptr;
  Value (*value)(const Adapter& source, NodeId node) = nullptr;
  std::string (*markup)(const Adapter& source, NodeId node, std::string_view element_name) = nullptr;
};

// Installs the writers behind the three entries and answers the ones they
// replace; a writer left null is the walk. For tests: process-wide and
// not guarded.
NodeSerializers replace_node_serializers(NodeSerializers writers) noexcept;

// Results as a tulm document.

// Where a run that keeps provenance looks up the origin of one value.
class TulmOriginSource {
 public:
  virtual ~TulmOriginSource() = default;
  virtual std::optional<Provenance> origin_of(const Value& value) const = 0;
};

using UsedSegments = std::set<std::string, std::less<>>;

// The first refusal stops the emission; what was added before it stays.
std::expected<void, std::string> emit_results_as_tulm(TulmBuilder& builder, std::span<const Value> results,
                                                      const TulmOriginSource* origins = nullptr);

// The results as one finished tulm document laid out by the canonical
// formatter, or the emitter's refusal
// ("emitting tulm: …").
std::expected<std::string, std::string> values_to_tulm_text(std::span<const Value> results);

std::expected<void, std::string> emit_value_as_tulm(TulmBuilder& builder, std::string_view parent,
                                                    std::string_view field, const Value& value, UsedSegments& used,
                                                    const TulmOriginSource* origins = nullptr);

std::expected<void, std::string> emit_scalar_as_tulm(TulmBuilder& builder, std::string_view namepath,
                                                     const Value& value, const TulmOriginSource* origins = nullptr);

// ASCII letters, digits and "_" kept, other runs one "-", made unique in `used`
// (which it joins).
std::string tulm_segment_name(std::string_view name, UsedSegments& used);

}  // namespace nilvo
