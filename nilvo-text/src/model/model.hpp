#pragma once

// The text model: every text document as one tree of blocks of 29 kinds with
// its metadata, notes, cross references and a table of corpus tokens, built
// from a reader's flat list of events (`build_text_model`, or `TextModelBuilder`
// fed it a run at a time) or from plain text.
// Blocks, tokens and strings sit in flat vectors addressed by index; node ids
// are packed integers (`TextNodeId`), so walking the tree allocates nothing
// per node. Every block's full text is a slice of one shared buffer, so a deep
// nesting over a long text costs memory linear in the text.
// Invariants: block 0 is the root and the only block without a parent; a
// parent's index is below its child's, so a walk up ends at the root; building
// never fails (what cannot be placed is dropped); every operation that changes
// a built model first drops its derived indexes.

#include "kavritulo/src/bonds/bonds.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- node ids

// Bits 0-52 of a block node are its index; bit 55 marks the tier nodes and the
// corpus tokens (bit 54 a tier token, bit 53 a corpus token). The top byte is
// left to the mount tree.
using TextNodeId = std::uint64_t;

inline constexpr TextNodeId text_tier_bit = TextNodeId{1} << 55;
inline constexpr TextNodeId text_tier_token_bit = TextNodeId{1} << 54;
inline constexpr TextNodeId text_corpus_token_bit = TextNodeId{1} << 53;
inline constexpr unsigned text_tier_index_bits = 20;

TextNodeId block_node(std::uint64_t block) noexcept;
TextNodeId tier_sentence(std::uint64_t block, std::uint32_t sentence) noexcept;
TextNodeId tier_token(std::uint64_t block, std::uint32_t token) noexcept;
TextNodeId corpus_token(std::uint32_t token) noexcept;

enum class TextNodeKind : std::uint8_t { block, tier_sentence, tier_token, corpus_token };

struct DecodedTextNode {
  TextNodeKind kind = TextNodeKind::block;
  std::uint64_t block = 0;  // block index (block nodes and tier nodes)
  std::uint32_t index = 0;  // the sentence, token or corpus-token index
};

DecodedTextNode decode(TextNodeId id) noexcept;

// ---------------------------------------------------------------- records

enum class TextBlockKind : std::uint8_t {
  root = 0,
  section = 1,
  character = 2,
  place = 3,
  paragraph = 4,
  blockquote = 5,
  unordered_list = 6,
  ordered_list = 7,
  unordered_item = 8,
  ordered_item = 9,
  verbatim = 10,
  footnote = 11,
  endnote = 12,
  aside = 13,
  index_mark = 14,
  ref = 15,
  cit = 16,
  bib = 17,
  anchor = 18,
  verse = 19,
  strophe = 20,
  stichos = 21,
  sentence = 22,
  dialogue_line = 23,
  dialogue = 24,
  element = 25,
  milestone = 26,
  entry = 27,
  sense = 28,
};

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// One reading of a token a reader supplied: the first text is its analysis.
using TokenAnalysis = std::array<std::optional<std::string>, 6>;

struct GivenSentenceSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::optional<std::string> label;
};

struct ByteSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// Where a block's full text lies in the model's text buffer.
struct TextSlice {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// An optional text held behind one pointer: a block carries several that are
// mostly absent, and a pointer is a fifth of an inline optional. It reads and
// compares as `std::optional<std::string>`.
class BoxedText {
 public:
  BoxedText() noexcept = default;
  BoxedText(std::nullopt_t) noexcept {}
  BoxedText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
  BoxedText(const char* text) : BoxedText(std::string(text)) {}
  BoxedText(const std::optional<std::string>& text) { if (text) text_ = std::make_unique<std::string>(*text); }
  BoxedText(std::optional<std::string>&& text) { if (text) text_ = std::make_unique<std::string>(std::move(*text)); }
  BoxedText(const BoxedText& other) { if (other.text_) text_ = std::make_unique<std::string>(*other.text_); }
  BoxedText(BoxedText&&) noexcept = default;
  BoxedText& operator=(const BoxedText& other) {
    if (this != &other) *this = other ? BoxedText(*other.text_) : BoxedText();
    return *this;
  }
  BoxedText& operator=(BoxedText&&) noexcept = default;
  ~BoxedText() = default;

  bool has_value() const noexcept { return text_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  std::string& operator*() noexcept { return *text_; }
  const std::string& operator*() const noexcept { return *text_; }
  std::string* operator->() noexcept { return text_.get(); }
  const std::string* operator->() const noexcept { return text_.get(); }
  const std::string& value() const {
    if (!text_) throw std::bad_optional_access();
    return *text_;
  }
  std::string value_or(std::string_view fallback) const { return text_ ? *text_ : std::string(fallback); }
  void reset() noexcept { text_.reset(); }
  std::string& emplace(std::string text) {
    text_ = std::make_unique<std::string>(std::move(text));
    return *text_;
  }
  operator std::optional<std::string>() const& { return text_ ? std::optional<std::string>(*text_) : std::nullopt; }
  operator std::optional<std::string>() && {
    return text_ ? std::optional<std::string>(std::move(*text_)) : std::nullopt;
  }

  friend bool operator==(const BoxedText& a, const BoxedText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const BoxedText& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const BoxedText& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const BoxedText& a, std::string_view b) { return a.has_value() && *a == b; }
  friend bool operator==(const BoxedText& a, const std::string& b) { return a.has_value() && *a == b; }
  friend bool operator==(const BoxedText& a, const char* b) { return a.has_value() && *a == b; }

 private:
  std::unique_ptr<std::string> text_;
};

// An optional index in one word: nothing the model counts reaches the largest
// index, so it stands for none. It reads and compares as
// `std::optional<Index>`: a block (`BlockLink`, beside the blocks' several
// links) or a 32-bit symbol or token (`IndexLink`, eight to a corpus token).
template <class Index>
class OptionalIndex {
 public:
  constexpr OptionalIndex() noexcept = default;
  constexpr OptionalIndex(std::nullopt_t) noexcept {}
  constexpr OptionalIndex(Index index) noexcept : index_(index) {}
  constexpr OptionalIndex(const std::optional<Index>& index) noexcept : index_(index.value_or(none)) {}

  constexpr bool has_value() const noexcept { return index_ != none; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr Index operator*() const noexcept { return index_; }
  Index value() const {
    if (!has_value()) throw std::bad_optional_access();
    return index_;
  }
  constexpr Index value_or(Index fallback) const noexcept { return has_value() ? index_ : fallback; }
  constexpr void reset() noexcept { index_ = none; }
  constexpr operator std::optional<Index>() const noexcept {
    return has_value() ? std::optional<Index>(index_) : std::nullopt;
  }

  friend constexpr bool operator==(OptionalIndex a, OptionalIndex b) noexcept { return a.index_ == b.index_; }
  friend constexpr bool operator==(OptionalIndex a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(OptionalIndex a, const std::optional<Index>& b) noexcept {
    return a == OptionalIndex(b);
  }
  friend constexpr bool operator==(OptionalIndex a, Index b) noexcept { return a.has_value() && a.index_ == b; }

 private:
  static constexpr Index none = std::numeric_limits<Index>::max();
  Index index_ = none;
};

using BlockLink = OptionalIndex<std::uint64_t>;
using IndexLink = OptionalIndex<std::uint32_t>;

// A given token as the builder keeps it until the tiers are cut: its texts
// as symbols of the model's string pool (none where the reader gave none),
// its first reading in place, since a treebank gives hundreds of thousands.
struct GivenToken {
  using Reading = std::array<IndexLink, 6>;
  Reading first;                // all none without a reading
  std::vector<Reading> others;  // the readings after the first
  bool has_reading = false;
  IndexLink id;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

struct TextBlock {
  std::optional<std::int64_t> number;
  BlockLink note;
  BlockLink link;
  BlockLink parent;
  BlockLink character;
  BlockLink place;
  std::string own_text;
  TextSlice text;  // the full text: `block_text` reads it
  std::vector<std::uint64_t> callouts;
  TextPairs attributes;
  std::vector<std::uint64_t> cited_by;
  std::vector<std::uint64_t> children;
  std::vector<std::string> classes;
  std::vector<TextNodeId> covered_tokens;
  std::vector<TextNodeId> mentions;
  std::vector<GivenToken> given_tokens;
  std::vector<GivenSentenceSpan> given_sentence_spans;
  BoxedText title;
  BoxedText attribution;
  BoxedText lang;
  BoxedText name;
  BoxedText target;
  BoxedText locator;
  BoxedText genus;
  BoxedText element;
  std::int64_t start = 1;
  std::optional<ByteSpan> span;
  std::optional<std::uint8_t> level;
  bool table = false;
  bool row = false;
  bool cell = false;
  bool callout = false;
  bool dangling = false;
  bool any_note = false;
  bool margin = false;
  bool internal = false;
  bool derived = false;
  TextBlockKind kind = TextBlockKind::root;
};

using SymbolPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Pairs of symbols most tokens have none of, held behind one pointer (a third
// of an empty vector). It reads as a `SymbolPairs` for walking, counting,
// indexing and appending.
class BoxedPairs {
 public:
  BoxedPairs() noexcept = default;
  BoxedPairs(const BoxedPairs& other) { if (other.items_) items_ = std::make_unique<SymbolPairs>(*other.items_); }
  BoxedPairs(BoxedPairs&&) noexcept = default;
  BoxedPairs& operator=(const BoxedPairs& other) {
    if (this != &other) items_ = other.items_ ? std::make_unique<SymbolPairs>(*other.items_) : nullptr;
    return *this;
  }
  BoxedPairs& operator=(BoxedPairs&&) noexcept = default;
  ~BoxedPairs() = default;

  bool empty() const noexcept { return !items_ || items_->empty(); }
  std::size_t size() const noexcept { return items_ ? items_->size() : 0; }
  const std::pair<std::uint32_t, std::uint32_t>* begin() const noexcept { return items_ ? items_->data() : nullptr; }
  const std::pair<std::uint32_t, std::uint32_t>* end() const noexcept {
    return items_ ? items_->data() + items_->size() : nullptr;
  }
  const std::pair<std::uint32_t, std::uint32_t>& operator[](std::size_t i) const noexcept { return (*items_)[i]; }
  const std::pair<std::uint32_t, std::uint32_t>& front() const noexcept { return items_->front(); }
  void emplace_back(std::uint32_t first, std::uint32_t second) { list().emplace_back(first, second); }
  void push_back(std::pair<std::uint32_t, std::uint32_t> item) { list().push_back(item); }
  void clear() noexcept { items_.reset(); }

  friend bool operator==(const BoxedPairs& a, const BoxedPairs& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  SymbolPairs& list() {
    if (!items_) items_ = std::make_unique<SymbolPairs>();
    return *items_;
  }
  std::unique_ptr<SymbolPairs> items_;
};

// One corpus token; its texts are symbols of the model's string pool.
struct TextToken {
  BoxedPairs features;
  BoxedPairs enhanced;
  IndexLink lemma, upos, xpos, feats, deprel, deps, misc;
  IndexLink head;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> mwt;
  std::uint32_t owner = 0;
  std::uint32_t sentence = 0;
  std::uint32_t offset = 0;
  std::uint32_t form = 0;
  std::uint32_t number = 0;
  std::uint32_t sentence_number = 0;
  std::uint32_t id = 0;
  bool empty = false;
  std::uint8_t token_class = 0;  // 0 word, 1 number, 2 punct
};
// A treebank holds hundreds of thousands: keep them within twelve words.
static_assert(sizeof(TextToken) <= 96);

// One mention of the annotation layers: a run of consecutive corpus tokens
// (every mention is one, so a range holds it), with its entity type and
// entity id as symbols of the model's string pool. Its number is its place
// in `mention_table` plus one.
struct TextMention {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::optional<std::uint32_t> entity_type;
  std::optional<std::uint32_t> entity_id;
};

struct TextMetadata {
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  std::vector<std::string> tags;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> category;
  std::optional<Value> published;
  std::optional<Value> modified;
};

// Per block: its 1-based place among the parent's children of its kind, and
// whether that kind occurs more than once there; valid for `blocks` as counted.
struct SiblingPlaces {
  std::uint64_t block_count = 0;
  std::vector<std::uint32_t> place;
  std::vector<bool> shared;
};

using BlockIndexMap = std::unordered_map<std::string, std::uint64_t>;

// A block's sentences and tokens, cut on first use (nilvo-text/src/tier).
struct BlockTiers;
// The milestones of the citing scheme, the reading-order set and each note's
// first caller (nilvo-text/src/cite).
struct CiteIndex;
// Per block: the element spans by start and the character counts the
// properties read positions from (nilvo-text/src/props).
struct PropertyIndexes;
// Probed by string_view, so a word lookup copies nothing.
struct TokenKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using TokenIndex = std::unordered_map<std::string, std::vector<TextNodeId>, TokenKeyHash, std::equal_to<>>;

struct TextModel {
  static constexpr std::string_view qualified_type_name = "nilvo_text::TextModel";

  std::vector<TextBlock> blocks;
  TextMetadata metadata;
  std::vector<TextToken> tokens;
  // Named-entity spans first, then entity mentions; within each run the
  // first tokens never decrease.
  std::vector<TextMention> mention_table;
  // Where the entity mentions start in `mention_table`.
  std::uint32_t entity_mentions_from = 0;
  // A max-tree of the mentions' last tokens, so a token's mentions are found
  // by an interval search instead of a list per token.
  std::vector<std::uint32_t> mention_reach;
  // Each mention's surface text, made on first use.
  mutable std::vector<std::optional<std::string>> mention_surface;
  NameTable strings = name_table_new();
  // Every block's full text, each a slice of this one buffer.
  std::string text_buffer;
  std::optional<Url> base_url;
  std::optional<Url> base_href;
  std::optional<std::string> source_name;
  std::optional<std::string> cite_scheme;
  std::optional<std::string> modernization;
  BlockIndexMap anchors;
  std::unordered_map<std::string, std::string> bib_field_names;
  std::unordered_map<std::uint64_t, std::vector<ByteSpan>> given_sentences;
  std::unordered_map<TextNodeId, TextPairs> node_attributes;
  std::unordered_map<TextNodeId, std::uint64_t> node_characters;
  std::unordered_map<TextNodeId, std::uint64_t> node_places;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> block_tokens;
  // The sentence-bond rules the tiers cut by; none: Unicode sentence boundaries.
  std::shared_ptr<const kavritulo::SentenceBondRules> bond_rules;
  std::uint64_t root = 0;
  bool omit_notes = false;
  bool lazy_tiers = false;
  // Built on first use, dropped by every change to the model.
  mutable std::optional<std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>>> ordinal_index;
  mutable std::optional<std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>> dependents;
  mutable std::optional<std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>> enhanced_dependents;
  mutable std::shared_ptr<const CiteIndex> cite_index;
  mutable std::shared_ptr<PropertyIndexes> property_indexes;
  // The first list of kind "abbreviations" (none inside: the model has none).
  mutable std::optional<std::optional<std::uint64_t>> abbreviation_list;
  // Lower-cased modern token forms to their tokens in document order
  // (nilvo-text/src/modern); kept over other changes, reset where the tiers change.
  mutable std::shared_ptr<const TokenIndex> token_index;
  // Each block's place among its parent's children of its kind, for node paths.
  mutable std::optional<SiblingPlaces> sibling_places;
  // The tiers of the blocks asked about so far; entries are shared, so a
  // holder keeps its value while the map changes.
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const BlockTiers>> tier_cache;
};

// The block an index names, or null past the last block.
const TextBlock* text_block(const TextModel& model, std::uint64_t index) noexcept;
// A block's full text; empty past the last block.
std::string_view block_text(const TextModel& model, std::uint64_t index) noexcept;
// Sets a block's full text directly (blocks made after the build), appended to
// the buffer.
void set_block_text(TextModel& model, std::uint64_t index, std::string_view text);
// A symbol's text; empty for a symbol the pool never issued.
std::string_view string_pool_text(const TextModel& model, std::uint32_t symbol) noexcept;

// The kind's word as a node name; none for the root, and for an element
// (kind 25) its `element` text.
std::optional<std::string_view> kind_word(const TextBlock& block) noexcept;
// The fixed word of a kind ("span" for an element, none for the root).
std::optional<std::string_view> kind_path_word(TextBlockKind kind) noexcept;

// Footnote, endnote or aside.
bool is_note_kind(TextBlockKind kind) noexcept;

void drop_derived_indexes(const TextModel& model) noexcept;

// ---------------------------------------------------------------- reader events

enum class NoteKind : std::uint8_t { footnote = 0, endnote = 1, aside = 2, unspecified = 255 };

enum class ContainerKind : std::uint8_t {
  blockquote = 0,
  unordered_list = 1,
  ordered_list = 2,
  list_item = 3,
  note = 4,
  entry = 5,
  sense = 6,
};

struct ReaderContainer {
  ContainerKind kind = ContainerKind::blockquote;
  std::int64_t first_number = 1;       // ordered list
  NoteKind note_kind = NoteKind::footnote;  // note
  std::string label;                   // note
  bool margin = false;                 // note
  // A note whose body stands where it is called: under the last text block
  // at this offset, with no call-out of its own.
  std::optional<std::uint32_t> in_place;  // note
  // A note in place in a verse: the line (counted over all strophes) it stands in.
  std::optional<std::uint32_t> in_line;  // note
  std::optional<std::int64_t> number;  // entry
  std::optional<std::string> headword; // entry
};

// A table cell: its text and its own column name.
struct TextCell {
  std::string text;
  std::optional<std::string> column;
};

TextCell new_table_cell(std::string_view text);

namespace reader {

struct Heading { std::uint8_t level = 1; std::string text; };
struct Paragraph { std::string text; };
struct Speech { bool dialogue = false; std::string speaker; std::string text; };
struct DialogueLine { std::string text; std::vector<std::string> classes; TextPairs attributes; };
struct InlineSpan { std::uint32_t start = 0; std::uint32_t end = 0; std::string element; std::vector<std::string> classes; TextPairs attributes; };
struct HiddenInline { std::string element; std::string text; std::vector<std::string> classes; TextPairs attributes; };
// An offset of all ones stands for the end of the text. With a line, the
// milestone stands in that line (counted from 0 over all strophes) of the
// verse just made, the offset into the line's text.
struct Milestone { std::uint32_t offset = 0; std::string scheme; std::string value; std::optional<std::uint32_t> line; };
struct Attributes { TextPairs attributes; };
struct GivenTokenEvent { std::uint32_t start = 0; std::uint32_t end = 0; std::optional<std::string> id; std::vector<TokenAnalysis> analyses; };
struct GivenSentence { std::uint32_t start = 0; std::uint32_t end = 0; std::optional<std::string> label; };
struct Character { std::optional<std::string> id; std::string name; std::string description; std::vector<std::string> classes; };
struct Classes { std::vector<std::string> classes; };
struct Text { std::string text; };
struct OpenContainer { std::optional<std::string> title; ReaderContainer container; };
struct CloseContainer { std::optional<std::string> attribution; };
struct Verbatim { std::optional<std::string> lang; std::string text; };
struct Callout { NoteKind note_kind = NoteKind::unspecified; bool margin = false; std::optional<std::uint32_t> position; std::string label; };
struct IndexMark { std::string text; };
struct Ref { bool internal = false; std::string target; std::optional<std::string> text; };
struct Anchor { std::string id; };
struct Cit { std::string target; std::optional<std::string> locator; };
struct Bib { std::string key; std::string text; TextPairs attributes; std::optional<std::string> genus; };
struct AnchorName { std::string id; };
struct Verse { std::optional<std::string> title; std::optional<std::string> attribution; std::vector<std::vector<std::string>> strophes; };
struct Table { std::optional<std::string> caption; std::optional<std::vector<std::string>> header; std::vector<std::vector<TextCell>> rows; };

}  // namespace reader

// The 25 events in their fixed order.
using ReaderEvent = std::variant<reader::Heading, reader::Paragraph, reader::Speech, reader::DialogueLine,
                                 reader::InlineSpan, reader::HiddenInline, reader::Milestone, reader::Attributes,
                                 reader::GivenTokenEvent, reader::GivenSentence, reader::Character, reader::Classes,
                                 reader::Text, reader::OpenContainer, reader::CloseContainer, reader::Verbatim,
                                 reader::Callout, reader::IndexMark, reader::Ref, reader::Anchor, reader::Cit,
                                 reader::Bib, reader::AnchorName, reader::Verse, reader::Table>;
static_assert(std::variant_size_v<ReaderEvent> == 25);

using ReaderDocument = std::vector<ReaderEvent>;

// ---------------------------------------------------------------- the builder

// The whole model from a reader's events; never fails.
TextModel build_text_model(ReaderDocument document);

class TextBuilderState;
// The same model fed a run of events at a time, so a reader that makes its
// events piecewise never holds them all beside the blocks: `add` applies and
// empties the run; `finish` links and answers the model. `expected_blocks`
// reserves the blocks (a guess: past it they grow).
class TextModelBuilder {
 public:
  explicit TextModelBuilder(std::size_t expected_blocks);
  TextModelBuilder(TextModelBuilder&&) noexcept;
  TextModelBuilder& operator=(TextModelBuilder&&) noexcept;
  ~TextModelBuilder();
  void add(ReaderDocument& events);
  TextModel finish() &&;

 private:
  std::unique_ptr<TextBuilderState> state_;
};
// Appends a block of the kind under the parent (an existing block) and returns its index.
std::uint64_t push_block(std::vector<TextBlock>& blocks, TextBlockKind kind, std::uint64_t parent);
// Note call-outs to their notes (the builder's own step, after the last event).
void link_notes(std::vector<TextBlock>& blocks);
// Internal refs to anchors and cits to bib keys; returns the anchors.
BlockIndexMap link_cross_references(std::vector<TextBlock>& blocks);
// Every block's full text, into the model's buffer.
void compute_full_texts(TextModel& model);
// Blocks and tier nodes to the characters their "prosopon" names; empties every
// block's mentions first.
void link_cast(TextModel& model);
// The same for places and "chora"; empties only the places' mentions.
void link_places(TextModel& model);

// ---------------------------------------------------------------- reader services

// Runs of Unicode white space become one space: `normalize_text_run`, in
// nilvo-base's text helpers.
// Appends the piece with each White_Space character as one space, never at the
// start of an empty buffer and never after a space (a trailing one may stay).
void push_collapsed(std::string& text, std::string_view piece);
// A free text as an identifier word: letters, digits and "+-._" kept, every
// other run a single "-", no "-" at either end.
std::string normalize_identifier_text(std::string_view text);
// The values of the first entry keyed exactly so: a Text for one, a List of Texts otherwise.
std::optional<Value> metadata_value(std::span<const std::pair<std::string, std::vector<std::string>>> entries,
                                    std::string_view key);
void push_metadata_tag(TextMetadata& metadata, std::string_view text);
// The same with tags compared exactly, ASCII case kept apart.
void push_metadata_tag_exact(TextMetadata& metadata, std::string_view text);
void push_metadata_value(std::vector<std::pair<std::string, std::vector<std::string>>>& entries,
                         std::string_view key, std::string_view value);
// Where each key and each ASCII-folded tag already sits, for a reader that
// pushes many (a page's meta elements, a JSON-LD script): the same results as
// the two pushes above, each push a hash probe instead of a scan. Valid only
// while every push to that record goes through it.
struct MetadataIndex {
  std::unordered_map<std::string, std::size_t> entries;
  std::unordered_set<std::string> folded_tags;
};
void push_metadata_value(TextMetadata& metadata, MetadataIndex& index, std::string_view key,
                         std::string_view value);
void push_metadata_tag(TextMetadata& metadata, MetadataIndex& index, std::string_view text);
// Paragraphs at blank lines, the lines of each joined by a space.
TextModel text_model_from_plain_text(std::string_view text);
void replace_text_metadata(TextModel& model, TextMetadata metadata);
// An absolute URL; a text that does not parse leaves none.
void set_text_base_url(TextModel& model, std::string_view text);
void set_text_base_href(TextModel& model, std::string_view text);
void set_text_source_name(TextModel& model, std::string_view text);

}  // namespace nilvo
