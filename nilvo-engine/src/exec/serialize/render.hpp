#pragma once

// The render commands' writers: a document tree, or plain values, as Markdown,
// HTML, plain text, a vendasorik (gemsu) document or CoNLL-U. They ask a source
// only what the adapter interface offers, so any source renders.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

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

}  // namespace nilvo
