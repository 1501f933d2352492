#pragma once

// The text model: every text document as one tree of blocks of 29 kinds with
// its metadata, notes, cross references and a table of corpus tokens, built
// from a reader's flat list of events (`build_text_model`, or `TextModelBuilder`
// fed it a run at a time) or from plain text.
// Blocks, tokens and strings sit in flat vectors addressed by index; node ids
// are packed integers (`TextNodeId`), so walking the tree allocates nothing
// per node. Every block's full text is a slice of one shared buffer, so a deep
// nesting over a long text costs memory linear in the text. A block's record
// holds its kind, flags, parent, children, own text (one allocation of its size
// and characters) and full-text slice; every other part sits behind one
// pointer (`TextBlockParts`), made only for a block that sets one (a number
// alone is kept in the pointer's place), the rarest of them one pointer
// further (`TextBlockExtras`). Once built, the children, texts and lists are
// sealed side by side into the model's store (`seal_block_storage`), away from
// the pieces the reading freed, where it freed many.
// Invariants: block 0 is the root and the only block without a parent; a
// parent's index is below its child's, so a walk up ends at the root; building
// never fails (what cannot be placed is dropped); every operation that changes
// a built model first drops its derived indexes.

#include "kavritulo/src/bonds/bonds.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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
// Name and value pairs as read, wherever they are held.
using TextPairsView = std::span<const std::pair<std::string, std::string>>;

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

// Where a built model's block texts and lists go once the build is done: side
// by side in a few large chunks, instead of scattered over the pieces freed
// by the reading that made them (which kept those pages resident). A block's
// field that points here is sealed: reading it is as before, changing it or
// moving it first copies it to a private allocation, so only the blocks of
// the model that owns the store ever point into it. The builder makes it at
// the start and keeps the elements' names in it as they come.
class BlockStore {
 public:
  BlockStore() = default;
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;
  // Room for `bytes` at `align` (a power of two, at most any scalar's); never
  // moves once given. A list of words or a text asks for no more than its
  // header's: most hold one or two items, and rounding each to sixteen bytes
  // would add a third to them.
  void* allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t));
  // A string kept at a fixed address for the store's life.
  std::string* keep(std::string text);
  // One string for every field naming the same word (an element's name: a
  // dictionary makes a million spans of a dozen names). Null for a word past
  // `max_word_bytes`, or once `max_words` are kept: the field keeps its own.
  // A field pointing here is set anew, never edited in place.
  std::string* keep_word(std::string_view word);
  static constexpr std::size_t max_word_bytes = 64;
  static constexpr std::size_t max_words = 4096;
  // One list for every field holding the same items (the attributes of a
  // dictionary's spans of one language), found by the items' key: null where
  // none is kept. `keep_list` takes the list's record (made in this store by
  // the field's type) and what ends its items when the store goes; it refuses
  // (false) a key past `max_list_bytes`, or once `max_lists` are kept. A field
  // pointing here is set anew, never edited in place.
  void* kept_list(std::string_view key) const;
  bool keep_list(std::string_view key, void* list, void (*end)(void*));
  static constexpr std::size_t max_list_bytes = 256;
  static constexpr std::size_t max_lists = 4096;
  ~BlockStore();

 private:
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t used_ = 0;
  std::size_t room_ = 0;
  std::deque<std::string> strings_;
  std::unordered_map<std::string_view, std::string*> words_;
  std::unordered_map<std::string, void*> lists_;
  std::vector<std::pair<void*, void (*)(void*)>> list_ends_;
};

namespace detail {

// A pointer to a string held either privately (deleted with its holder) or in
// a model's store (marked in its low bit); null stands for none.
class HeldString {
 public:
  HeldString() noexcept = default;
  explicit HeldString(std::string text) : bits_(reinterpret_cast<std::uintptr_t>(new std::string(std::move(text)))) {}
  HeldString(const HeldString& other) : HeldString() {
    if (other.get()) *this = HeldString(*other.get());
  }
  // Moving a sealed string copies it: the copy may outlive the store.
  HeldString(HeldString&& other) noexcept : HeldString() { take_from(other); }
  HeldString& operator=(const HeldString& other) {
    if (this != &other) *this = HeldString(other);
    return *this;
  }
  HeldString& operator=(HeldString&& other) noexcept {
    if (this != &other) {
      reset();
      take_from(other);
    }
    return *this;
  }
  ~HeldString() { reset(); }

  const std::string* get() const noexcept { return reinterpret_cast<const std::string*>(bits_ & ~sealed_bit); }
  std::string* get() noexcept { return reinterpret_cast<std::string*>(bits_ & ~sealed_bit); }
  void reset() noexcept {
    if ((bits_ & sealed_bit) == 0) delete get();
    bits_ = 0;
  }
  bool in_store() const noexcept { return (bits_ & sealed_bit) != 0; }
  // The store's string (`BlockStore::keep_word`) instead of a private one.
  void refer(std::string* kept) noexcept {
    reset();
    bits_ = reinterpret_cast<std::uintptr_t>(kept) | sealed_bit;
  }
  // Into the store, once: the private string is freed.
  void seal(BlockStore& store) {
    if (bits_ == 0 || (bits_ & sealed_bit) != 0) return;
    std::string* kept = store.keep(std::move(*get()));
    delete get();
    bits_ = reinterpret_cast<std::uintptr_t>(kept) | sealed_bit;
  }

 private:
  static constexpr std::uintptr_t sealed_bit = 1;
  void take_from(HeldString& other) {
    if ((other.bits_ & sealed_bit) != 0) {
      bits_ = reinterpret_cast<std::uintptr_t>(new std::string(*other.get()));
    } else {
      bits_ = other.bits_;
      other.bits_ = 0;
    }
  }
  std::uintptr_t bits_ = 0;
};

}  // namespace detail

// An optional text held behind one pointer: a block carries several that are
// mostly absent, and a pointer is a fifth of an inline optional. It reads and
// compares as `std::optional<std::string>`.
class BoxedText {
 public:
  BoxedText() noexcept = default;
  BoxedText(std::nullopt_t) noexcept {}
  BoxedText(std::string text) : text_(std::move(text)) {}
  BoxedText(const char* text) : BoxedText(std::string(text)) {}
  BoxedText(const std::optional<std::string>& text) { if (text) text_ = detail::HeldString(*text); }
  BoxedText(std::optional<std::string>&& text) { if (text) text_ = detail::HeldString(std::move(*text)); }

  bool has_value() const noexcept { return text_.get() != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  std::string& operator*() noexcept { return *text_.get(); }
  const std::string& operator*() const noexcept { return *text_.get(); }
  std::string* operator->() noexcept { return text_.get(); }
  const std::string* operator->() const noexcept { return text_.get(); }
  const std::string& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return *text_.get();
  }
  std::string value_or(std::string_view fallback) const { return has_value() ? *text_.get() : std::string(fallback); }
  void reset() noexcept { text_.reset(); }
  std::string& emplace(std::string text) {
    text_ = detail::HeldString(std::move(text));
    return *text_.get();
  }
  operator std::optional<std::string>() const& {
    return has_value() ? std::optional<std::string>(*text_.get()) : std::nullopt;
  }
  operator std::optional<std::string>() && {
    return has_value() ? std::optional<std::string>(std::move(*text_.get())) : std::nullopt;
  }
  void seal(BlockStore& store) { text_.seal(store); }
  // Whether its string is the store's (sealed or shared), not its own.
  bool in_store() const noexcept { return text_.in_store(); }
  // The word, shared with every field of the store naming it where the store
  // takes it; else a private copy.
  void set_word(BlockStore& store, std::string word) {
    if (std::string* kept = store.keep_word(word)) text_.refer(kept);
    else text_ = detail::HeldString(std::move(word));
  }
  // One string the store keeps for both fields, where they hold the same text.
  friend void share_in(BlockStore& store, BoxedText& a, BoxedText& b) {
    if (!a || !b || &a == &b || *a != *b || a.text_.get() == b.text_.get()) return;
    std::string* kept = store.keep(std::move(*a));
    a.text_.refer(kept);
    b.text_.refer(kept);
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
  detail::HeldString text_;
};

// An optional index in one word: nothing the model counts reaches the largest
// word, so it stands for none. It reads and compares as `std::optional<Index>`:
// a block (`BlockLink`, held in 32 bits since the block bound is far below
// them, beside the blocks' several links) or a 32-bit symbol or token
// (`IndexLink`, eight to a corpus token).
template <class Index, class Word = Index>
class OptionalIndex {
 public:
  constexpr OptionalIndex() noexcept = default;
  constexpr OptionalIndex(std::nullopt_t) noexcept {}
  constexpr OptionalIndex(Index index) noexcept : index_(narrow(index)) {}
  constexpr OptionalIndex(const std::optional<Index>& index) noexcept : index_(index ? narrow(*index) : none) {}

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
  static constexpr Word none = std::numeric_limits<Word>::max();
  // An index past the word is nothing a model can hold: it reads as none.
  static constexpr Word narrow(Index index) noexcept {
    return index < static_cast<Index>(none) ? static_cast<Word>(index) : none;
  }
  Word index_ = none;
};

using BlockLink = OptionalIndex<std::uint64_t, std::uint32_t>;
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

// A list most blocks leave empty, held behind one pointer: nothing is
// allocated until the first element, and an empty list costs a third of a
// vector. It reads as a contiguous range. A list of plain values can be sealed
// into a model's store (its items copied there, the low bit of the pointer
// marking it); changing or moving a sealed list first copies it back to a
// private vector.
template <class T>
class SparseList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  SparseList() noexcept = default;
  SparseList(std::vector<T> items) { assign_vector(std::move(items)); }
  SparseList(std::initializer_list<T> items) : SparseList(std::vector<T>(items)) {}
  SparseList(const SparseList& other) { if (!other.empty()) bits_ = own(new std::vector<T>(other.begin(), other.end())); }
  SparseList(SparseList&& other) noexcept { take_from(other); }
  SparseList& operator=(const SparseList& other) {
    if (this != &other) *this = SparseList(other);
    return *this;
  }
  SparseList& operator=(SparseList&& other) noexcept {
    if (this != &other) {
      clear();
      take_from(other);
    }
    return *this;
  }
  SparseList& operator=(std::vector<T> items) {
    assign_vector(std::move(items));
    return *this;
  }
  SparseList& operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }
  ~SparseList() { clear(); }

  bool empty() const noexcept { return size() == 0; }
  std::size_t size() const noexcept {
    if (sealed()) return sealed_rep()->size;
    return owned() ? owned()->size() : 0;
  }
  std::size_t capacity() const noexcept { return owned() ? owned()->capacity() : size(); }
  T* data() noexcept { return const_cast<T*>(std::as_const(*this).data()); }
  const T* data() const noexcept {
    if (sealed()) return sealed_rep()->items();
    return owned() ? owned()->data() : nullptr;
  }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size(); }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  const T* cbegin() const noexcept { return begin(); }
  const T* cend() const noexcept { return end(); }
  std::reverse_iterator<T*> rbegin() noexcept { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() noexcept { return std::reverse_iterator<T*>(begin()); }
  std::reverse_iterator<const T*> rbegin() const noexcept { return std::reverse_iterator<const T*>(end()); }
  std::reverse_iterator<const T*> rend() const noexcept { return std::reverse_iterator<const T*>(begin()); }
  T& operator[](std::size_t at) noexcept { return data()[at]; }
  const T& operator[](std::size_t at) const noexcept { return data()[at]; }
  const T& at(std::size_t at) const {
    if (at >= size()) throw std::out_of_range("SparseList::at");
    return data()[at];
  }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size() - 1]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  void push_back(const T& item) { made().push_back(item); }
  void push_back(T&& item) { made().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) { return made().emplace_back(std::forward<Args>(args)...); }
  T* insert(const T* at, const T& item) { return place(at, [&](auto& v, auto it) { return v.insert(it, item); }); }
  T* insert(const T* at, T&& item) {
    return place(at, [&](auto& v, auto it) { return v.insert(it, std::move(item)); });
  }
  template <class It>
  T* insert(const T* at, It first, It last) {
    return place(at, [&](auto& v, auto it) { return v.insert(it, first, last); });
  }
  T* erase(const T* at) { return erase(at, at + 1); }
  T* erase(const T* first, const T* last) {
    if (empty()) return nullptr;
    const std::ptrdiff_t from = first - data(), to = last - data();
    std::vector<T>& items = made();
    const auto it = items.erase(items.begin() + from, items.begin() + to);
    return items.data() + (it - items.begin());
  }
  template <class It>
  void assign(It first, It last) { *this = std::vector<T>(first, last); }
  void reserve(std::size_t count) { if (count > 0) made().reserve(count); }
  void resize(std::size_t count) {
    if (count == 0) clear();
    else made().resize(count);
  }
  // Empties the list and gives its storage back.
  void clear() noexcept {
    if (!sealed()) delete owned();
    bits_ = 0;
  }

  // A copy of the items as a vector (a function keeping a reference into its
  // argument takes the list as a span instead).
  std::vector<T> vector() const { return std::vector<T>(begin(), end()); }
  operator std::vector<T>() const { return vector(); }
  operator std::span<const T>() const noexcept { return {data(), size()}; }
  // The items taken out, the list left empty.
  std::vector<T> take() {
    std::vector<T> out;
    if (sealed()) out = vector();
    else if (owned()) out = std::move(*owned());
    clear();
    return out;
  }
  // Plain values only: the list replaced by `items`, sealed into the store in
  // place (a sealed list moved would be copied back out).
  template <class From>
  void assign_sealed(BlockStore& store, std::span<const From> items) {
    static_assert(std::is_trivially_copyable_v<T>);
    clear();
    if (items.empty()) return;
    auto* rep = static_cast<SealedRep*>(store.allocate(sizeof(SealedRep) + items.size() * sizeof(T), alignof(SealedRep)));
    rep->size = items.size();
    std::copy(items.begin(), items.end(), rep->items());
    bits_ = reinterpret_cast<std::uintptr_t>(rep) | sealed_bit;
  }
  // Texts or pairs of texts: the list set to `items`, shared with every field
  // of the store holding the same ones where the store keeps it; else its own.
  void assign_shared(BlockStore& store, std::vector<T>&& items) {
    if (items.empty()) {
      clear();
      return;
    }
    const std::string key = share_key(items);
    if (void* kept = store.kept_list(key)) {
      clear();
      bits_ = reinterpret_cast<std::uintptr_t>(kept) | sealed_bit;
      return;
    }
    if (key.size() > BlockStore::max_list_bytes) {
      assign_vector(std::move(items));
      return;
    }
    auto* rep = static_cast<SealedRep*>(store.allocate(sizeof(SealedRep) + items.size() * sizeof(T), alignof(SealedRep)));
    rep->size = 0;
    // Kept before its items are made: a refusal leaves nothing to end.
    if (!store.keep_list(key, rep, [](void* list) {
          auto* held = static_cast<SealedRep*>(list);
          std::destroy_n(held->items(), held->size);
        })) {
      assign_vector(std::move(items));
      return;
    }
    for (T& item : items) {
      new (rep->items() + rep->size) T(std::move(item));
      ++rep->size;
    }
    clear();
    bits_ = reinterpret_cast<std::uintptr_t>(rep) | sealed_bit;
  }
  // Whether its items are the store's (sealed or shared), not its own.
  bool in_store() const noexcept { return sealed(); }
  // What finds a list of texts or pairs among those the store keeps (its
  // bounds are on the key's size). Lists of texts and of pairs never share one.
  static std::string share_key(std::span<const T> items) {
    std::string key;
    for (const T& item : items) append_key(key, item);
    key += std::is_same_v<T, std::string> ? 'c' : 'p';
    return key;
  }
  // Plain values only: into the store, the private vector freed.
  void seal(BlockStore& store) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (sealed() || empty()) return;
    const std::size_t n = size();
    auto* rep = static_cast<SealedRep*>(store.allocate(sizeof(SealedRep) + n * sizeof(T), alignof(SealedRep)));
    rep->size = n;
    std::memcpy(static_cast<void*>(rep->items()), owned()->data(), n * sizeof(T));
    delete owned();
    bits_ = reinterpret_cast<std::uintptr_t>(rep) | sealed_bit;
  }

  friend bool operator==(const SparseList& a, const SparseList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const SparseList& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct alignas(std::max(alignof(T), alignof(std::size_t))) SealedRep {
    std::size_t size;
    T* items() noexcept { return reinterpret_cast<T*>(this + 1); }
    const T* items() const noexcept { return reinterpret_cast<const T*>(this + 1); }
  };
  static constexpr std::uintptr_t sealed_bit = 1;
  static std::uintptr_t own(std::vector<T>* items) noexcept { return reinterpret_cast<std::uintptr_t>(items); }
  // Each text with its size first, so no two lists share a key.
  static void append_key(std::string& key, const std::string& text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
  }
  static void append_key(std::string& key, const std::pair<std::string, std::string>& pair) {
    append_key(key, pair.first);
    append_key(key, pair.second);
  }
  bool sealed() const noexcept { return (bits_ & sealed_bit) != 0; }
  const SealedRep* sealed_rep() const noexcept { return reinterpret_cast<const SealedRep*>(bits_ & ~sealed_bit); }
  std::vector<T>* owned() const noexcept { return sealed() ? nullptr : reinterpret_cast<std::vector<T>*>(bits_); }
  // The private vector, made (or copied out of the store) on first need.
  std::vector<T>& made() {
    if (sealed()) {
      auto* items = new std::vector<T>(begin(), end());
      bits_ = own(items);
    } else if (bits_ == 0) {
      bits_ = own(new std::vector<T>());
    }
    return *owned();
  }
  void take_from(SparseList& other) noexcept {
    if (other.sealed()) {
      bits_ = own(new std::vector<T>(other.begin(), other.end()));
    } else {
      bits_ = other.bits_;
      other.bits_ = 0;
    }
  }
  void assign_vector(std::vector<T>&& items) {
    if (items.empty()) {
      clear();
    } else if (owned()) {
      *owned() = std::move(items);
    } else {
      clear();
      bits_ = own(new std::vector<T>(std::move(items)));
    }
  }
  template <class Insert>
  T* place(const T* at, Insert insert) {
    const std::ptrdiff_t offset = at - data();
    std::vector<T>& items = made();
    const auto it = insert(items, items.begin() + offset);
    return items.data() + (it - items.begin());
  }

  std::uintptr_t bits_ = 0;
};

// A text most blocks leave empty, held behind one pointer: an empty one
// allocates nothing, any other one allocation of its size and characters (no
// string object beside them). It reads as a `std::string_view` and is set from
// a string. Sealed into a model's store, its characters sit there (the low bit
// of the pointer marking it); changing or moving it first copies it back.
// It may instead hold a place in another text (`spanning`): an element's text
// read from its host's, no characters of its own, so it reads as empty.
class SparseText {
 public:
  SparseText() noexcept = default;
  SparseText(std::string_view text) { assign(text); }
  SparseText(const std::string& text) : SparseText(std::string_view(text)) {}
  SparseText(const char* text) : SparseText(std::string_view(text)) {}
  SparseText(const SparseText& other) : SparseText(other.view()) {
    if (other.spans()) bits_ = other.bits_;
  }
  // The place `span` in another text; none where it ends past `max_span_end`.
  static std::optional<SparseText> spanning(ByteSpan span) noexcept {
    if (span.start > span.end || span.end > max_span_end) return std::nullopt;
    SparseText out;
    out.bits_ = (std::uintptr_t{span.start} << 33) | (std::uintptr_t{span.end} << 2) | span_bit;
    return out;
  }
  std::optional<ByteSpan> spanned() const noexcept {
    if (!spans()) return std::nullopt;
    return ByteSpan{static_cast<std::uint32_t>(bits_ >> 33),
                    static_cast<std::uint32_t>((bits_ >> 2) & max_span_end)};
  }
  static constexpr std::uint32_t max_span_end = (std::uint32_t{1} << 31) - 1;
  SparseText(SparseText&& other) noexcept { take_from(other); }
  SparseText& operator=(const SparseText& other) {
    if (this != &other) *this = SparseText(other);
    return *this;
  }
  SparseText& operator=(SparseText&& other) noexcept {
    if (this != &other) {
      clear();
      take_from(other);
    }
    return *this;
  }
  SparseText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  SparseText& operator=(const std::string& text) { return *this = std::string_view(text); }
  SparseText& operator=(const char* text) { return *this = std::string_view(text); }
  ~SparseText() { clear(); }

  bool empty() const noexcept { return bits_ == 0 || spans(); }
  std::size_t size() const noexcept { return view().size(); }
  const char* data() const noexcept { return empty() ? "" : view().data(); }
  std::string_view view() const noexcept {
    if (empty()) return {};
    const Rep* held = rep();
    return {held->chars(), held->size};
  }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  // A text joined from many runs grows its room by half again each time, so
  // joining stays linear; the store keeps only its characters.
  SparseText& operator+=(std::string_view more) {
    if (more.empty()) return *this;
    const std::string_view now = view();
    if (!sealed() && !empty() && rep()->room - now.size() >= more.size()) {
      std::memcpy(rep()->chars() + now.size(), more.data(), more.size());
      rep()->size += static_cast<std::uint32_t>(more.size());
      return *this;
    }
    const std::size_t size = now.size() + more.size();
    Rep* joined = made(size, now.empty() ? size : size + size / 2);
    if (!now.empty()) std::memcpy(joined->chars(), now.data(), now.size());
    std::memcpy(joined->chars() + now.size(), more.data(), more.size());
    clear();
    bits_ = reinterpret_cast<std::uintptr_t>(joined);
    return *this;
  }
  void clear() noexcept {
    if (!sealed() && !empty()) ::operator delete(rep());
    bits_ = 0;
  }
  void seal(BlockStore& store) {
    if (sealed() || empty()) return;
    const std::string_view text = view();
    auto* kept = static_cast<Rep*>(store.allocate(sizeof(Rep) + text.size(), alignof(Rep)));
    kept->size = kept->room = static_cast<std::uint32_t>(text.size());
    std::memcpy(kept->chars(), text.data(), text.size());
    clear();
    bits_ = reinterpret_cast<std::uintptr_t>(kept) | sealed_bit;
  }

  friend std::string operator+(std::string a, const SparseText& b) { return std::move(a.append(b.view())); }
  friend std::string operator+(const SparseText& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::string operator+(const SparseText& a, const char* b) { return std::string(a.view()).append(b); }
  friend bool operator==(const SparseText& a, const SparseText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SparseText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SparseText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const SparseText& a, const char* b) noexcept { return a.view() == b; }

 private:
  // The size and the room, then the characters: owned, from the heap, or
  // sealed, in the store. A block's own text past 4 GiB is refused as the
  // memory it would take.
  struct alignas(8) Rep {
    std::uint32_t size;
    std::uint32_t room;
    char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
    const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  };
  static constexpr std::uintptr_t sealed_bit = 1;
  // Reps are 8-aligned: a pointer never sets it.
  static constexpr std::uintptr_t span_bit = 2;
  bool sealed() const noexcept { return (bits_ & sealed_bit) != 0; }
  bool spans() const noexcept { return (bits_ & span_bit) != 0; }
  const Rep* rep() const noexcept { return reinterpret_cast<const Rep*>(bits_ & ~sealed_bit); }
  Rep* rep() noexcept { return reinterpret_cast<Rep*>(bits_ & ~sealed_bit); }
  static Rep* made(std::size_t size, std::size_t room) {
    if (size > UINT32_MAX) throw std::bad_alloc();
    room = std::min<std::size_t>(room, UINT32_MAX);
    auto* held = static_cast<Rep*>(::operator new(sizeof(Rep) + room));
    held->size = static_cast<std::uint32_t>(size);
    held->room = static_cast<std::uint32_t>(room);
    return held;
  }
  void take_from(SparseText& other) {
    if (other.sealed()) {
      assign(other.view());
    } else {
      bits_ = other.bits_;
      other.bits_ = 0;
    }
  }
  void assign(std::string_view text) {
    // Made before the old one goes: `text` may view it.
    Rep* held = text.empty() ? nullptr : made(text.size(), text.size());
    if (held != nullptr) std::memcpy(held->chars(), text.data(), text.size());
    clear();
    bits_ = reinterpret_cast<std::uintptr_t>(held);
  }

  std::uintptr_t bits_ = 0;
};

namespace detail {
class PartsBox;
}  // namespace detail

namespace detail {

// A value behind one pointer: none until first made, copied whole with its
// holder.
template <class T>
class CopiedBox {
 public:
  CopiedBox() noexcept = default;
  CopiedBox(const CopiedBox& other) : held_(other.held_ ? std::make_unique<T>(*other.held_) : nullptr) {}
  CopiedBox(CopiedBox&&) noexcept = default;
  CopiedBox& operator=(const CopiedBox& other) {
    if (this != &other) held_ = other.held_ ? std::make_unique<T>(*other.held_) : nullptr;
    return *this;
  }
  CopiedBox& operator=(CopiedBox&&) noexcept = default;
  ~CopiedBox() = default;

  const T* get() const noexcept { return held_.get(); }
  T& made() {
    if (!held_) held_ = std::make_unique<T>();
    return *held_;
  }
  void reset() noexcept { held_.reset(); }

 private:
  std::unique_ptr<T> held_;
};

}  // namespace detail

// What few blocks set even among those with parts: an ordered list's start,
// the annotation layers' lists, a quotation's attribution, a language, a
// reference's locator and genus, the cast links. Held behind one more
// pointer, so the parts of a dictionary's spans and entries stay small.
struct TextBlockExtras {
  std::int64_t start = 1;  // an ordered list's first number
  SparseList<std::uint64_t> callouts;  // a note body's call-outs
  SparseList<TextNodeId> covered_tokens;
  SparseList<TextNodeId> mentions;
  SparseList<GivenToken> given_tokens;
  SparseList<GivenSentenceSpan> given_sentence_spans;
  BoxedText attribution;
  BoxedText lang;
  BoxedText locator;
  BoxedText genus;
  BlockLink character;
  BlockLink place;

  // The extras every block reads when it has none of its own.
  static const TextBlockExtras& none() noexcept;

 private:
  friend class detail::PartsBox;
  // A number beside other parts (read and set through the block): most
  // numbered blocks have none, and then it sits in the parts' word.
  std::optional<std::int64_t> number;
};


// What most blocks leave unset: lists, texts and links, held out of the block
// record behind one pointer, so a plain paragraph costs a few words. A number
// is read and set through the block (`TextBlock::number`): alone, it is kept
// in the pointer's place, and a verse's lines, its strophes and a list's items
// make no parts for it. The rarest parts sit one pointer further
// (`TextBlockExtras`): read through `extras()`, set through `edit_extras()`.
struct TextBlockParts {
  // The refs and cits linking to it: a dictionary's every entry has one.
  SparseList<std::uint64_t> cited_by;
  SparseList<std::pair<std::string, std::string>> attributes;
  SparseList<std::string> classes;
  BoxedText title;
  BoxedText name;
  BoxedText target;
  BoxedText element;
  BlockLink note;
  BlockLink link;
  std::optional<ByteSpan> span;
  std::optional<std::uint8_t> level;

  const TextBlockExtras& extras() const noexcept {
    const TextBlockExtras* held = extras_.get();
    return held != nullptr ? *held : TextBlockExtras::none();
  }
  TextBlockExtras& edit_extras() { return extras_.made(); }
  bool has_extras() const noexcept { return extras_.get() != nullptr; }

  // The parts every block reads when it has none of its own.
  static const TextBlockParts& none() noexcept;
  // What finds the parts of a span, named `element` with these classes and
  // attributes and nothing else, among those the store keeps for sharing
  // (`TextBlock::share_parts`); the store's bounds on lists hold for it.
  static std::string share_key(std::string_view element, std::span<const std::string> classes,
                               TextPairsView attributes);

 private:
  friend class detail::PartsBox;
  // Copied whole with the parts, made when one of them is first set.
  detail::CopiedBox<TextBlockExtras> extras_;
};
// A span or an entry of a dictionary makes its parts: eleven words and a
// malloc header fill its smallest chunk but one.
static_assert(sizeof(TextBlockParts) <= 88);

namespace detail {

// The parts behind one pointer: copied with the block, moved with it, and
// made only when a part is first set. Once the model seals them, a move
// copies them out (their sealed fields with them) as a sealed field's does.
// A number set while there are no parts is held in the word itself (shifted
// past two tag bits): a verse of half a million lines makes no parts at all.
// Parts may be shared (`share`): one record of the model's store for every
// block holding the same (a dictionary's spans of one kind), never freed by
// a block, copied out before any change.
class PartsBox {
 public:
  PartsBox() noexcept = default;
  PartsBox(const PartsBox& other)
      : bits_(other.number_alone() ? other.bits_ : own(other.get() ? new TextBlockParts(*other.get()) : nullptr)) {}
  PartsBox(PartsBox&& other) noexcept { take_from(other); }
  PartsBox& operator=(const PartsBox& other) {
    if (this != &other) *this = PartsBox(other);
    return *this;
  }
  PartsBox& operator=(PartsBox&& other) noexcept {
    if (this != &other) {
      reset();
      take_from(other);
    }
    return *this;
  }
  ~PartsBox() { reset(); }

  const TextBlockParts* get() const noexcept {
    return number_alone() ? nullptr : reinterpret_cast<const TextBlockParts*>(bits_ & ~tags);
  }
  TextBlockParts& made() {
    if (bits_ == 0 || number_alone()) {
      const std::optional<std::int64_t> held = number();
      auto parts = std::make_unique<TextBlockParts>();
      if (held) parts->edit_extras().number = held;
      bits_ = own(parts.release());
    } else if (shared()) {
      bits_ = own(new TextBlockParts(*get()));
    }
    return *reinterpret_cast<TextBlockParts*>(bits_ & ~sealed_bit);
  }
  // `kept` lives in the model's store, its fields all sealed there.
  void share(const TextBlockParts* kept) noexcept {
    reset();
    bits_ = reinterpret_cast<std::uintptr_t>(kept) | shared_bit;
  }
  bool shared() const noexcept { return !number_alone() && (bits_ & shared_bit) != 0; }
  void seal() noexcept {
    if (bits_ != 0 && !number_alone()) bits_ |= sealed_bit;
  }

  std::optional<std::int64_t> number() const noexcept {
    if (number_alone()) return static_cast<std::int64_t>(bits_) >> tag_bits;
    const TextBlockParts* parts = get();
    return parts != nullptr ? parts->extras().number : std::nullopt;
  }
  void set_number(std::optional<std::int64_t> number) {
    if (get() != nullptr) {
      TextBlockParts& parts = made();
      if (number || parts.has_extras()) parts.edit_extras().number = number;
    } else if (!number) {
      bits_ = 0;
    } else if (*number >= alone_min && *number <= alone_max) {
      bits_ = (static_cast<std::uintptr_t>(*number) << tag_bits) | number_bit;
    } else {
      bits_ = 0;
      made().edit_extras().number = number;
    }
  }

 private:
  static_assert(sizeof(std::uintptr_t) == sizeof(std::int64_t));
  static constexpr std::uintptr_t sealed_bit = 1;
  static constexpr std::uintptr_t number_bit = 2;  // parts are 8-aligned: a pointer never sets it
  static constexpr std::uintptr_t shared_bit = 4;  // nor this, beside a pointer
  static constexpr std::uintptr_t tags = sealed_bit | shared_bit;
  static constexpr unsigned tag_bits = 2;
  static constexpr std::int64_t alone_max = INT64_MAX >> tag_bits;
  static constexpr std::int64_t alone_min = INT64_MIN >> tag_bits;
  bool number_alone() const noexcept { return (bits_ & number_bit) != 0; }
  static std::uintptr_t own(TextBlockParts* parts) noexcept { return reinterpret_cast<std::uintptr_t>(parts); }
  void reset() noexcept {
    if (!shared()) delete get();
    bits_ = 0;
  }
  // Shared parts move as a pointer while the model is built (the builder's
  // blocks never outlive its store); sealed, they copy out as others do.
  void take_from(PartsBox& other) noexcept {
    if (!other.number_alone() && (other.bits_ & sealed_bit) != 0) {
      bits_ = own(new TextBlockParts(*other.get()));
    } else {
      bits_ = other.bits_;
      other.bits_ = 0;
    }
  }
  std::uintptr_t bits_ = 0;
};

}  // namespace detail

// A block: what every block has (its kind, parent, children, its own text and
// the slice of its full text) sits in the record; every other part is read
// through `parts()` (the shared empty parts where it has none) and set through
// `edit()`, which makes them on first use; its number through `number()` and
// `set_number()`.
struct TextBlock {
  TextSlice text;  // the full text: `block_text` reads it
  SparseText own_text;
  SparseList<std::uint64_t> children;
  BlockLink parent;
  TextBlockKind kind = TextBlockKind::root;
  bool table : 1 = false;
  bool row : 1 = false;
  bool cell : 1 = false;
  bool callout : 1 = false;
  bool dangling : 1 = false;
  bool any_note : 1 = false;
  bool margin : 1 = false;
  bool internal : 1 = false;
  bool derived : 1 = false;

  bool has_parts() const noexcept { return parts_.get() != nullptr; }
  // Where the block stands in its host's text (an element's, a milestone's,
  // a note's in place). An element reading its text from its host's holds
  // it in place of an own text (`SparseText::spanning`), any other in its
  // parts: read and set it here.
  std::optional<ByteSpan> span() const noexcept {
    if (const auto held = own_text.spanned()) return held;
    return parts().span;
  }
  void set_span(std::optional<ByteSpan> span) {
    if (own_text.spanned()) {
      if (span)
        if (auto held = SparseText::spanning(*span)) {
          own_text = std::move(*held);
          return;
        }
      own_text.clear();
    }
    if (span || has_parts()) edit().span = span;
  }
  // Whether its own text is its host's over its span (`block_own_text` reads it).
  bool reads_host_text() const noexcept { return own_text.spanned().has_value(); }
  const TextBlockParts& parts() const noexcept {
    const TextBlockParts* held = parts_.get();
    return held != nullptr ? *held : TextBlockParts::none();
  }
  TextBlockParts& edit() { return parts_.made(); }
  // The block's number (a list item's, a line's, a sentence's), none by default.
  std::optional<std::int64_t> number() const noexcept { return parts_.number(); }
  void set_number(std::optional<std::int64_t> number) { parts_.set_number(number); }
  // Marks the parts sealed with the model's store: a later move copies them.
  void seal_parts() noexcept { parts_.seal(); }
  // Takes parts kept in the model's store for every block holding the same;
  // `edit()` copies them out first.
  void share_parts(const TextBlockParts* kept) noexcept { parts_.share(kept); }
  bool parts_shared() const noexcept { return parts_.shared(); }

 private:
  detail::PartsBox parts_;
};
// A dictionary or a long document holds millions: keep the record to six words.
static_assert(sizeof(TextBlock) <= 48);
static_assert(std::is_nothrow_move_constructible_v<TextBlock>);

using SymbolPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Pairs of symbols most tokens have none of, held behind one pointer (a third
// of an empty vector). It reads as a `SymbolPairs` for walking, counting,
// indexing and appending.
class BoxedPairs {
 public:
  bool empty() const noexcept { return items_.get() == nullptr || items_.get()->empty(); }
  std::size_t size() const noexcept { return items_.get() ? items_.get()->size() : 0; }
  const std::pair<std::uint32_t, std::uint32_t>* begin() const noexcept {
    return items_.get() ? items_.get()->data() : nullptr;
  }
  const std::pair<std::uint32_t, std::uint32_t>* end() const noexcept {
    return items_.get() ? items_.get()->data() + items_.get()->size() : nullptr;
  }
  const std::pair<std::uint32_t, std::uint32_t>& operator[](std::size_t i) const noexcept { return (*items_.get())[i]; }
  const std::pair<std::uint32_t, std::uint32_t>& front() const noexcept { return items_.get()->front(); }
  void emplace_back(std::uint32_t first, std::uint32_t second) { items_.made().emplace_back(first, second); }
  void push_back(std::pair<std::uint32_t, std::uint32_t> item) { items_.made().push_back(item); }
  void clear() noexcept { items_.reset(); }

  friend bool operator==(const BoxedPairs& a, const BoxedPairs& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  detail::CopiedBox<SymbolPairs> items_;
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

// Blocks found by their name, the first block of each name: an open table of
// block numbers, each beside its name's hash, the names read from the blocks
// themselves (a map of copied names took about 120 bytes an entry, this about
// 11). It holds while the blocks' names do not change.
class BlockNameIndex {
 public:
  // The named blocks `keep` takes, in order.
  template <typename Keep>
  static BlockNameIndex of(std::span<const TextBlock> blocks, Keep keep);
  // The blocks listed, each named, in order.
  static BlockNameIndex of_listed(std::span<const TextBlock> blocks, std::span<const std::uint32_t> named);
  std::optional<std::uint64_t> find(std::span<const TextBlock> blocks, std::string_view name) const;
  bool empty() const noexcept { return slots_.size() == 0; }
  std::size_t size() const noexcept { return slots_.size(); }
  // What the table holds on the heap.
  std::size_t heap_bytes() const noexcept { return slots_.heap_bytes(); }

 private:
  TextSlots slots_;
};

template <typename Keep>
BlockNameIndex BlockNameIndex::of(std::span<const TextBlock> blocks, Keep keep) {
  std::vector<std::uint32_t> named;
  for (std::uint64_t at = 0; at < blocks.size() && at < UINT32_MAX; ++at)
    if (const TextBlock& b = blocks[at]; b.parts().name && keep(b)) named.push_back(static_cast<std::uint32_t>(at));
  return of_listed(blocks, named);
}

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
  // Where the elements' names, the children lists and (`seal_block_storage`)
  // the blocks' texts and lists were sealed.
  std::shared_ptr<BlockStore> block_store;
  std::optional<Url> base_url;
  std::optional<Url> base_href;
  std::optional<std::string> source_name;
  std::optional<std::string> cite_scheme;
  std::optional<std::string> modernization;
  BlockNameIndex anchors;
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
// A block's own text: an element's that reads its host's (`reads_host_text`)
// is the host's own text over its span, the host its nearest ancestor that is
// no element; empty past the last block.
std::string_view block_own_text(const std::vector<TextBlock>& blocks, std::uint64_t index) noexcept;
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

// A note a table cell calls: its place in the cell's text. With
// `body_follows` the note's body comes after the table as a note in place
// under this label and stands at the call, in the cell; otherwise the cell
// keeps a call-out and the body is linked by its label.
struct TextCellNote {
  std::string label;
  std::uint32_t position = 0;
  NoteKind kind = NoteKind::footnote;
  bool body_follows = false;
};

// A table cell: its text, its own column name and the notes it calls.
struct TextCell {
  std::string text;
  std::optional<std::string> column;
  std::vector<TextCellNote> notes;
};

TextCell new_table_cell(std::string_view text);
namespace reader { struct Table; }
// A table's header row from its cells: their texts name the columns, and the notes they call stay called
// from the table (a note in a header cell keeps the row a header).
void set_table_header(reader::Table& table, std::vector<TextCell> cells);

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
// `header_notes`: the notes the header row's cells call (their positions unused), called from the table.
struct Table {
  std::optional<std::string> caption;
  std::optional<std::vector<std::string>> header;
  std::vector<std::vector<TextCell>> rows;
  std::vector<TextCellNote> header_notes;
};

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

// Each text a block event carries, in reading order: a paragraph's, a
// heading's or a text's, a table's header names and then its cells (what a
// cell keeps of a text box it anchors).
void for_each_block_text(const ReaderEvent& event, const std::function<void(std::string_view)>& each);
// What the events from `first` on hold: each event's slot and the heap of each
// text above (a package reader charges a member's reading by it).
std::uint64_t reader_events_bytes(const ReaderDocument& events, std::size_t first = 0);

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
  // For a reading that made the blocks as it read, each piece of its own
  // freed among them: no large run lies free for sealing to hand back, so
  // the fields stay where they were made (`seal_block_storage` is skipped).
  void keep_fields_in_place() noexcept { seal_ = false; }
  // The blocks made so far, and room for `total` in all (a later guess than
  // the constructor's: past it they grow).
  std::size_t block_count() const noexcept;
  void reserve_blocks(std::size_t total);
  TextModel finish() &&;

 private:
  std::unique_ptr<TextBuilderState> state_;
  bool seal_ = true;
};
// Appends a block of the kind under the parent (an existing block) and returns its index.
std::uint64_t push_block(std::vector<TextBlock>& blocks, TextBlockKind kind, std::uint64_t parent);
// Note call-outs to their notes (the builder's own step, after the last event).
void link_notes(std::vector<TextBlock>& blocks);
// Internal refs to anchors and cits to bib keys; returns the anchors.
BlockNameIndex link_cross_references(std::vector<TextBlock>& blocks);
// Every block's full text, into the model's buffer.
void compute_full_texts(TextModel& model);
// The blocks' texts and plain lists into one store of the model, side by side,
// and the memory they and the reading left freed handed back: the builder's
// last step, once what the model was read from is gone. A model whose texts
// pass a MiB and that the reading left less memory free beside than they hold
// stays as it is: they already lie close together, and copies would only add
// the store.
void seal_block_storage(TextModel& model);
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
// An office file's author field: authors parted by ";" (as Word and LibreOffice
// keep several), each an "author" entry once; the first is the record's author.
void push_metadata_authors(TextMetadata& metadata, std::string_view names);
// The title, authors and date a document names for itself (a package, a
// preamble, a metadata block, a gemsu import's head): each an entry, the
// title and the first author the record's, and the date as `push_metadata_date`.
void push_metadata_title_and_authors(TextMetadata& metadata, std::optional<std::string> title,
                                     const std::vector<std::string>& authors,
                                     const std::optional<std::string>& date = std::nullopt);
// A document's own date: its "date" entry, and the record's date (`published`)
// when it reads as an instant and the record has none yet.
void push_metadata_date(TextMetadata& metadata, std::string_view date);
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
