#pragma once

// The sentence and token tiers of a text model: which blocks have their text
// cut into sentences and tokens, the one reading order of those blocks (notes
// after the block that calls them, endnotes after the main text), and the
// cutting of one block, done on first use and kept in the model's tier cache.
// Invariants: a block's tiers are immutable once built and shared; every token
// has a sentence below the sentence count; `first_tokens` has one entry per
// sentence plus one and never decreases; a block holds at most 1,048,575
// tokens and 1,048,576 sentences, the widths of a tier node id.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// Every word of a tiered text is one: kept to three words, the sentence in
// the 24 bits `max_tier_sentences` needs.
struct TierToken {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t sentence : 24 = 0;
  std::uint32_t token_class : 8 = 0;  // 0 word, 1 number, 2 punct
};
static_assert(sizeof(TierToken) == 12);

struct BlockTiers {
  std::vector<ByteSpan> sentences;
  std::vector<TierToken> tokens;
  // Entry s: the first token of sentence s or later; the last entry is the token count.
  std::vector<std::uint32_t> first_tokens;
  // Set when the text had more word segments than a block can hold.
  bool capped = false;

  const TierToken* token(std::uint32_t index) const noexcept {
    return index < tokens.size() ? &tokens[index] : nullptr;
  }
};

using SharedBlockTiers = std::shared_ptr<const BlockTiers>;

inline constexpr std::uint32_t max_tier_tokens = 0xFFFFF;
inline constexpr std::uint32_t max_tier_sentences = 0x100000;

// 0 "word", 1 "number", 2 "punct" (the empty text included).
std::uint8_t token_class_number(std::string_view text) noexcept;

bool is_text_bearing(const TextModel& model, std::uint64_t block);
// Some descendant (the block itself not counted) is text-bearing.
bool has_text_bearing_descendant(const TextModel& model, std::uint64_t block);
// A section with a title, or the root of a document with a title.
bool is_titled(const TextModel& model, std::uint64_t block);
// A footnote, endnote or aside that is not a call-out.
bool is_note_body(const TextBlock& block) noexcept;
// The note body the block stands in (the block itself included), if any.
std::optional<std::uint64_t> nearest_note_body(const TextModel& model, std::uint64_t index);
bool has_tier(const TextModel& model, std::uint64_t block);
// What a block's tier offsets count in: the title of a titled block, else its full text.
std::string_view tier_text(const TextModel& model, std::uint64_t block) noexcept;

std::vector<std::uint64_t> reading_order(const TextModel& model);
std::vector<std::uint64_t> titled_blocks(const TextModel& model);
// The reading order with each titled block before the first later block.
std::vector<std::uint64_t> tiered_blocks(const TextModel& model);

// The block's tiers, cut and cached on first use. Callers ask only for blocks
// with a tier; a cut past the token cap records a notice once per cut.
SharedBlockTiers block_tiers(const TextModel& model, std::uint64_t block);
// The block's tiers when it has any, else null.
SharedBlockTiers tiers_of(const TextModel& model, std::uint64_t block);
// Tokens of the text by its word segments, each in the sentence its start falls in.
BlockTiers build_block_tiers(std::string_view text, std::vector<ByteSpan> sentences);

// Appends a corpus token under the block; returns its id.
TextNodeId append_corpus_token(TextModel& model, std::uint64_t block, TextToken token);
// The tokens each element span covers, in the tiers of its nearest non-element ancestor.
void attach_span_tokens(TextModel& model);

// The form is owned: titles live inside the blocks, so a view would dangle once
// blocks are added (the cast adds blocks and marks words).
struct WordToken {
  std::string form;
  TextNodeId token = 0;
  TextNodeId sentence = 0;
};
// The word-class tokens of the whole document, in tiered order.
std::vector<WordToken> word_tokens(const TextModel& model);

// Sets up the tiers of the whole model. The lazy road (nothing cut until a
// block is asked for, the rule set kept) when no block of the reading order
// carries given sentences or tokens, the tiers are not set up yet and there
// are no corpus tokens: returns true. Otherwise materialises: returns false.
bool segment_text_tiers(TextModel& model, std::shared_ptr<const kavritulo::SentenceBondRules> rules = nullptr);
// Every tiered block cut at once into derived sentence blocks and corpus
// tokens, given analyses becoming columns; numbers run through the document.
void materialise_tiers(TextModel& model, const std::shared_ptr<const kavritulo::SentenceBondRules>& rules);
// A derived sentence block over the text, trimmed, as the parent's last child.
std::uint64_t add_derived_sentence(TextModel& model, std::uint64_t parent, std::string_view text,
                                   std::uint32_t number);
// A titled block's title as a derived sentence first among its children, with
// plain tokens; both counters advance in place.
void tokenize_title(TextModel& model, std::uint64_t block, std::uint32_t& words, std::uint32_t& sentences);
// A freshly read document's tiers, for the corpus formats.
bool add_corpus_tiers(TextModel& model);
void set_omit_notes(TextModel& model, bool omit);

// The first `count` characters (Unicode scalar values) of the text, never
// cut inside one; the whole text when it is shorter. Message excerpts use it.
std::string_view leading_characters(std::string_view text, std::size_t count) noexcept;

// A given sentence cut (`sentences=`): the lines of the text, one sentence
// each, found in turn in the tiered blocks' texts with white space ignored;
// the spans become the blocks' sentences and the tiers are lazy afterwards.
// On failure the given sentences, the tier cache and the token index are as
// they were.
std::expected<void, std::string> apply_sentence_segmentation(TextModel& model, std::string_view sentences);
// The non-blank lines, trimmed, each with its 1-based number among all lines.
std::vector<std::pair<std::size_t, std::string_view>> sentence_lines(std::string_view text);
// Where a match of the line's non-white characters against the text's, from
// `at` on, ends (just past the last matched character); none on a mismatch or
// when the text ends first.
std::optional<std::size_t> match_sentence_line(std::string_view text, std::size_t at, std::string_view line);

// The tokens stored under exactly this key; null when none are.
const std::vector<TextNodeId>* lookup_token_index(const TokenIndex& index, std::string_view key);
// A word search "token" over "lower" answered from the token index, each hit
// with its depth below the scope; none where the index cannot answer (another
// step or property, a value that is no word, a tier node or corpus token as
// scope), so the caller walks.
std::optional<std::vector<DepthPair>> text_find_tokens(const TextModel& model, TextNodeId scope,
                                                       std::string_view step, std::string_view property,
                                                       const Value& value);

}  // namespace nilvo
