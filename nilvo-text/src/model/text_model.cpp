#include "nilvo-text/src/model/model.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <array>
#include <functional>

namespace nilvo {

BlockNameIndex BlockNameIndex::of_listed(std::span<const TextBlock> blocks, std::span<const std::uint32_t> named) {
  BlockNameIndex index;
  index.slots_.reserve(named.size());
  for (const std::uint32_t at : named) {
    const std::string& name = *blocks[at].parts().name;
    index.slots_.insert(name, at, [&](std::uint32_t kept) { return *blocks[kept].parts().name == name; });
  }
  return index;
}

std::optional<std::uint64_t> BlockNameIndex::find(std::span<const TextBlock> blocks, std::string_view name) const {
  const auto found = slots_.find(name, [&](std::uint32_t kept) {
    if (kept >= blocks.size()) return false;
    const BoxedText& held = blocks[kept].parts().name;
    return held && *held == name;
  });
  if (!found) return std::nullopt;
  return *found;
}

namespace {

constexpr TextNodeId tier_index_mask = (TextNodeId{1} << text_tier_index_bits) - 1;
constexpr TextNodeId tier_block_mask = (TextNodeId{1} << 33) - 1;

constexpr std::array<std::string_view, 29> kind_words = {
    "",           "section",     "character",      "place",         "paragraph", "blockquote",
    "unordered-list", "ordered-list", "unordered-item", "ordered-item", "verbatim",  "footnote",
    "endnote",    "aside",       "index-mark",     "ref",           "cit",       "bib",
    "anchor",     "verse",       "strophe",        "stichos",       "sentence",  "dialogue-line",
    "dialogue",   "span",        "milestone",      "entry",         "sense",
};

}  // namespace

TextNodeId block_node(std::uint64_t block) noexcept { return block; }

TextNodeId tier_sentence(std::uint64_t block, std::uint32_t sentence) noexcept {
  return ((block & tier_block_mask) << text_tier_index_bits) | text_tier_bit | (sentence & tier_index_mask);
}

TextNodeId tier_token(std::uint64_t block, std::uint32_t token) noexcept {
  return ((block & tier_block_mask) << text_tier_index_bits) | text_tier_bit | text_tier_token_bit |
         (token & tier_index_mask);
}

TextNodeId corpus_token(std::uint32_t token) noexcept { return text_tier_bit | text_corpus_token_bit | token; }

DecodedTextNode decode(TextNodeId id) noexcept {
  if ((id & text_tier_bit) == 0) return DecodedTextNode{TextNodeKind::block, id, 0};
  if ((id & text_corpus_token_bit) != 0)
    return DecodedTextNode{TextNodeKind::corpus_token, 0, static_cast<std::uint32_t>(id & 0xFFFF'FFFFu)};
  const std::uint64_t block = (id >> text_tier_index_bits) & tier_block_mask;
  const auto index = static_cast<std::uint32_t>(id & tier_index_mask);
  if ((id & text_tier_token_bit) != 0) return DecodedTextNode{TextNodeKind::tier_token, block, index};
  return DecodedTextNode{TextNodeKind::tier_sentence, block, index};
}

const TextBlockParts& TextBlockParts::none() noexcept {
  static const TextBlockParts empty;
  return empty;
}

const TextBlockExtras& TextBlockExtras::none() noexcept {
  static const TextBlockExtras empty;
  return empty;
}

const TextBlock* text_block(const TextModel& model, std::uint64_t index) noexcept {
  return index < model.blocks.size() ? &model.blocks[static_cast<std::size_t>(index)] : nullptr;
}

std::string_view block_text(const TextModel& model, std::uint64_t index) noexcept {
  const TextBlock* block = text_block(model, index);
  if (block == nullptr || block->text.start + block->text.size > model.text_buffer.size()) return {};
  return std::string_view(model.text_buffer).substr(block->text.start, block->text.size);
}

std::string TextBlockParts::share_key(std::string_view element, std::span<const std::string> classes,
                                      TextPairsView attributes) {
  std::string key = SparseList<std::string>::share_key(classes);
  key += SparseList<std::pair<std::string, std::string>>::share_key(attributes);
  key += std::to_string(element.size());
  key += ':';
  key += element;
  key += 's';
  return key;
}

std::string_view block_own_text(const std::vector<TextBlock>& blocks, std::uint64_t index) noexcept {
  if (index >= blocks.size()) return {};
  const TextBlock& b = blocks[static_cast<std::size_t>(index)];
  const std::optional<ByteSpan> span = b.own_text.spanned();
  if (!span) return b.own_text.view();
  std::uint64_t host = index;
  while (blocks[static_cast<std::size_t>(host)].kind == TextBlockKind::element &&
         blocks[static_cast<std::size_t>(host)].parent && *blocks[static_cast<std::size_t>(host)].parent < host)
    host = *blocks[static_cast<std::size_t>(host)].parent;
  const std::string_view text = blocks[static_cast<std::size_t>(host)].own_text.view();
  if (host == index || span->end > text.size()) return {};
  return text.substr(span->start, span->end - span->start);
}

void set_block_text(TextModel& model, std::uint64_t index, std::string_view text) {
  if (index >= model.blocks.size()) return;
  drop_derived_indexes(model);
  TextBlock& block = model.blocks[static_cast<std::size_t>(index)];
  block.text = TextSlice{model.text_buffer.size(), text.size()};
  model.text_buffer.append(text);
}

void* BlockStore::allocate(std::size_t bytes, std::size_t align) {
  // Chunks come from `new`, aligned for any scalar; within one, each piece
  // starts where its own alignment allows.
  align = std::clamp<std::size_t>(align, 1, alignof(std::max_align_t));
  used_ = std::min(room_, (used_ + align - 1) / align * align);
  bytes = (bytes + align - 1) / align * align;
  if (bytes > room_ - used_) {
    // Chunks double from 64 KiB to 4 MiB, so a small model wastes little and
    // a large one takes few; a larger request gets a chunk of its own.
    constexpr std::size_t first = std::size_t{64} << 10, last = std::size_t{4} << 20;
    const std::size_t chunk = std::max(bytes, std::min(last, first << std::min<std::size_t>(chunks_.size(), 6)));
    // Left unset: every byte is written before it is read.
    chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[chunk]));
    used_ = 0;
    room_ = chunk;
  }
  void* at = chunks_.back().get() + used_;
  used_ += bytes;
  return at;
}

std::string* BlockStore::keep(std::string text) {
  // A copy, not a move: a long text's characters get a new allocation made
  // now, beside the others, and the old one is freed.
  return &strings_.emplace_back(text.data(), text.size());
}

void* BlockStore::kept_list(std::string_view key) const {
  if (lists_.empty()) return nullptr;
  const auto found = lists_.find(std::string(key));
  return found == lists_.end() ? nullptr : found->second;
}

bool BlockStore::keep_list(std::string_view key, void* list, void (*end)(void*)) {
  if (key.size() > max_list_bytes || lists_.size() >= max_lists) return false;
  list_ends_.reserve(list_ends_.size() + 1);
  lists_.emplace(std::string(key), list);
  list_ends_.emplace_back(list, end);
  return true;
}

BlockStore::~BlockStore() {
  for (const auto& [list, end] : list_ends_) end(list);
}

std::string* BlockStore::keep_word(std::string_view word) {
  if (const auto found = words_.find(word); found != words_.end()) return found->second;
  if (word.size() > max_word_bytes || words_.size() >= max_words) return nullptr;
  std::string* kept = &strings_.emplace_back(word);
  words_.emplace(std::string_view(*kept), kept);
  return kept;
}

namespace {

// Sealing a large model pays only where the reading left much memory free
// among its fields (a tree freed beside it): copied side by side, they leave
// whole pages free to hand back. Where less is free than its texts hold (the
// full texts' buffer says how much, at no cost), they already lie close
// together, and their copies would only add the store to pages that stay
// resident. A small model is sealed whatever: it costs little.
constexpr std::size_t seal_always_below = std::size_t{1} << 20;
bool worth_sealing(const TextModel& model) noexcept {
  const std::size_t bytes = model.text_buffer.size();
  if (bytes < seal_always_below) return true;
  const std::optional<std::size_t> free = free_heap_bytes();
  return !free || *free >= bytes;
}

}  // namespace

void seal_block_storage(TextModel& model) {
  // A block the vector moves later (a block added after the build) copies its
  // sealed fields out: the same answers, only larger.
  std::vector<TextBlock>& blocks = model.blocks;
  if (!worth_sealing(model)) return;
  auto store = model.block_store ? model.block_store : std::make_shared<BlockStore>();
  for (TextBlock& b : blocks) {
    b.own_text.seal(*store);
    b.children.seal(*store);
    // Shared parts are the store's already.
    if (!b.has_parts() || b.parts_shared()) continue;
    TextBlockParts& p = b.edit();
    p.cited_by.seal(*store);
    for (BoxedText* text : {&p.title, &p.name, &p.target, &p.element}) text->seal(*store);
    if (p.has_extras()) {
      TextBlockExtras& x = p.edit_extras();
      x.callouts.seal(*store);
      x.covered_tokens.seal(*store);
      x.mentions.seal(*store);
      for (BoxedText* text : {&x.attribution, &x.lang, &x.locator, &x.genus}) text->seal(*store);
    }
    b.seal_parts();
  }
  model.block_store = std::move(store);
  // The pages the reading and the fields' old copies left free go back now;
  // without this most stay resident, each holding a few live pieces until now.
  release_free_heap();
}

std::string_view string_pool_text(const TextModel& model, std::uint32_t symbol) noexcept {
  return symbol < model.strings.names.size() ? std::string_view(model.strings.names[symbol]) : std::string_view{};
}

std::optional<std::string_view> kind_path_word(TextBlockKind kind) noexcept {
  const auto at = static_cast<std::size_t>(kind);
  if (at == 0 || at >= kind_words.size()) return std::nullopt;
  return kind_words[at];
}

std::optional<std::string_view> kind_word(const TextBlock& block) noexcept {
  if (block.kind == TextBlockKind::element) {
    const BoxedText& element = block.parts().element;
    if (!element) return std::nullopt;
    return std::string_view(*element);
  }
  return kind_path_word(block.kind);
}

bool is_note_kind(TextBlockKind kind) noexcept {
  return kind == TextBlockKind::footnote || kind == TextBlockKind::endnote || kind == TextBlockKind::aside;
}

void drop_derived_indexes(const TextModel& model) noexcept {
  model.ordinal_index.reset();
  model.dependents.reset();
  model.enhanced_dependents.reset();
  model.sibling_places.reset();
  model.cite_index.reset();
  model.property_indexes.reset();
  model.abbreviation_list.reset();
}

}  // namespace nilvo
