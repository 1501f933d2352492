#pragma once

// What a query reads of a text node beside its children: its properties
// (attributes by kind, titles, bodies, links, citations, token columns and
// layers), its built-in attributes (positions, document-wide numbers, layout
// facts, the root's metadata) and the relation of a dependency edge.
// Invariants: reading never fails and changes nothing but the lazily built
// indexes; a block, token or symbol outside the model's tables answers
// nothing; positions of tier and corpus nodes count characters, found from a
// per-block table of checkpoints, so reading every token stays linear.

#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// A block's element spans sorted by start, with a max-tree of their ends, so
// the spans holding an offset are found without walking the elements.
struct SpanIndex {
  struct Entry {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t order = 0;  // the depth-first visiting order
    std::uint64_t block = 0;
  };
  std::vector<Entry> entries;
  std::vector<std::uint32_t> reach;
};

struct PropertyIndexes {
  std::unordered_map<std::uint64_t, SpanIndex> spans;
  // Per block: the characters before every 256th byte of its tier text.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> chars;
};

// Adapter slot `property`.
std::optional<Value> text_property(const TextModel& model, TextNodeId node, std::string_view name);
// Adapter slot `metadata`.
std::optional<Value> text_meta_property(const TextModel& model, TextNodeId node, std::string_view name);
// "level", "lang", "form", "n" for every node.
std::span<const std::string_view> metadata_names();
// Adapter slot `link_property`: "rel" of a "head" or "ehead" edge.
std::optional<Value> text_edge_property(const TextModel& model, TextNodeId from, std::string_view label,
                                        TextNodeId to, std::string_view name);

std::optional<std::string> block_cite(const TextModel& model, std::uint64_t block);
std::optional<std::string> cite_at(const TextModel& model, std::uint64_t block, std::uint32_t offset);
std::optional<std::string> milestone_cite(const TextModel& model, std::uint64_t container, std::uint32_t offset,
                                          std::uint64_t fallback);
std::optional<std::string> block_href(const TextModel& model, std::uint64_t block);
// Joined by spaces, every byte but ASCII letters and digits as %XX.
std::string encode_fragment_words(std::span<const std::string_view> words);
std::optional<std::string> nearest_name(const TextModel& model, std::uint64_t block);
std::optional<std::string> document_title(const TextModel& model);
std::string block_body(const TextModel& model, std::uint64_t block);
std::optional<std::string> sentence_text(const TextModel& model, std::uint64_t block, std::uint32_t sentence);
std::string_view token_slice(const TextModel& model, std::uint64_t block, std::uint32_t start, std::uint32_t end);
// The element blocks under the block whose span holds the offset, outermost first.
std::vector<std::uint64_t> covering_spans(const TextModel& model, std::uint64_t block, std::uint32_t offset);
// All values of the name: none, one Text, or a List of Texts.
std::optional<Value> attribute_values(TextPairsView attributes, std::string_view name);
const std::pair<std::string, std::string>* find_attribute(TextPairsView attributes, std::string_view name);
const std::pair<std::string, std::string>* find_attribute_ci(TextPairsView attributes, std::string_view name);
// The modern form, lower-cased with the full Unicode mapping.
std::string lower_token_text(const TextModel& model, std::string_view text);
// Characters of the block's tier text before the byte offset; 0 past the end
// or inside a character.
std::uint32_t char_offset(const TextModel& model, std::uint64_t block, std::uint32_t offset);
std::uint32_t char_count(std::string_view text) noexcept;
// Tier tokens and sentences in the tiered blocks before each one, built once.
const std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>>& ordinal_index(
    const TextModel& model);

}  // namespace nilvo
