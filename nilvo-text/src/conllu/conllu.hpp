#pragma once

// CoNLL-U in: the line parser (CoNLL-U Plus columns included), the model
// built from one or more documents (sections, paragraphs and sentence blocks,
// with corpus tokens under the corpus formats), the directory walk that
// gathers a corpus of .conllu files, and the content test.
// Invariants: a parse succeeds whole or fails at its first bad line; ids and
// ranges are unsigned 32-bit, checked for overflow; running numbers never wrap.

#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

struct ConlluToken {
  std::string id, form, lemma, upos, xpos, feats, head, deprel, deps, misc;
  // Columns beyond the ten, named as in the column list with ':' as '-'.
  std::vector<std::pair<std::string, std::string>> extra;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
  std::uint32_t number = 0;
  bool empty = false;
};

// A newdoc or newpar mark: absent, present without an id, or with one.
using ConlluMark = std::optional<std::optional<std::string>>;

struct ConlluSentence {
  std::vector<std::pair<std::string, std::string>> comments;
  std::vector<ConlluToken> tokens;
  ConlluMark newdoc;
  ConlluMark newpar;
};

struct ConlluParse {
  std::vector<ConlluSentence> sentences;
  std::vector<std::pair<std::string, std::string>> globals;
};

std::expected<ConlluParse, std::string> parse_conllu(std::string_view text);

struct ConlluDocument {
  std::optional<std::string> name;
  std::string_view text;
};

// The model of the documents; with `annotate`, every word and empty node is
// also a corpus token with its columns, offset, head and layers.
std::expected<TextModel, std::string> read_conllu(std::span<const ConlluDocument> documents, bool annotate);
std::expected<TextModel, std::string> read_conllu_text(std::string_view text);
std::expected<TextModel, std::string> read_conllu_corpus_text(std::string_view text);
std::expected<TextModel, std::string> read_conllu_documents(
    std::span<const std::pair<std::string, std::string>> documents);
std::expected<TextModel, std::string> read_conllu_corpus_documents(
    std::span<const std::pair<std::string, std::string>> documents);

// One sentence's heads and enhanced dependencies, found by ID text within it.
void link_conllu_heads(TextModel& model, std::span<const std::pair<TextNodeId, const ConlluToken*>> tokens);

// Lays an outside annotation onto the model's own text: every word found in
// turn in the prose (the reading order's texts joined by blank lines), each
// annotated sentence a derived sentence under every prose block it covers,
// with corpus tokens, heads and entity layers; titles become sentences of
// their own at their place. Refused once the model has tiers or tokens. What
// was added before a failure stays.
std::expected<void, std::string> align_conllu_annotation(TextModel& model, std::string_view annotation);
// The text handed to an outside annotator: the reading order's texts joined
// by blank lines.
std::string annotator_input_text(const TextModel& model);

// The .conllu and .conllup files under the directory, depth first in name
// order, hidden entries and links out of the directory left out, each (path
// from the directory, decoded text); more than `contained_walk_entry_bound`
// entries fail the walk.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> find_conllu_files(
    std::string_view directory, std::optional<std::string_view> label);

// The first data line within 200 lines has the expected columns and an id.
bool looks_like_conllu(std::string_view text);

}  // namespace nilvo
