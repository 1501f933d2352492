#pragma once

// The gemsu document tree and the reader of gemsu texts.
//
// The tree: what the gemsu reader builds from text, what every importer of
// foreign markup builds from its source, what the canonicaliser rewrites in
// place and what the gemsu source walks. A plain owned tree of blocks and
// inlines under one `GemsuDocument`: no sharing, no parent links; a copy is
// deep and dropping a node drops its subtree.
//
// The reader: `parse_gemsu_text` and `read_gemsu_file` take a text whose first
// content line declares a dialektos ("@@@!gv-prosa") or the meta-dialektos
// ("@@@!gemsu") and answer a document or a compiled definition. Beneath them
// the block parser (`parse_blocks`, with para-simmeres and verse through
// `parse_sim_block` and `parse_core_stichoi`) and the inline parser
// (`parse_inline_text`) share the lexical rules of document text: the sigil
// run, addressing a sim by symbol or by braced name, closing texts, the episim
// suffix, monosim parameters and positions.
//
// The importers' shared tree steps (`slug_from_text`, the one letter-digit
// slug core `letter_digit_slug`, `collect_inlines`, the
// cite and ref monosims, `field_blocks`, `wrap_lines`, `prune_blank_lines`,
// the DSL card builders and the DOCX package lookups) live here too.
//
// What it keeps true:
// - The variants keep their order (`GemsuBlock::Node` indices 0 to 11,
//   `GemsuInline::Node` 0 to 9), which readers of the tree switch on.
// - A simmere keeps its sim's symbol as written; its name, form and properties
//   are found in the document's dialektos (`gemsu/src/dialektos`).
// - Absent and empty stay distinct (`std::optional`); a taxis written "()" is
//   `Taxis::empty()`, not the number 0. A milestone's episim has no onym.
// - An episim holds its onym (`BoxedOnym`) and genoses (`GenosList`) behind a
//   pointer each, which most nodes leave null: a node is its few words, not
//   five more for an optional text and three for a list it lacks.
// - Blocks and inline spans share one depth counter, bounded at
//   `max_nesting` (256): the bound, not the stack, stops deep input.
// - One reading holds at most its memory budget (`MemoryBudget`, by default
//   `default_document_memory`): each list of blocks or inlines is charged its
//   storage and each text its heap piece while they exist, and the readers
//   refuse past the bound.
// - A document text over `max_document_bytes` is refused before it is read;
//   every scan stops at the end of the text; positions count characters, a
//   column computed once from offsets when a fault is reported.
// - The first fault ends a parse with an error located at the file, line and
//   column; no partial tree is returned.
// - `read_gemsu_file` reads only the path given and only a regular file;
//   transclusion forms are parsed, never followed.
//
// Example:
//   GemsuDocument doc{"tasvu", {}, std::nullopt};
//   doc.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::Text{"hi"}}}}});

#include "gemsu/src/dialektos/dialektos.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::gemsu {

// The boxes below charge what they hold to the reading (nilvo-base).
using nilvo::charge_memory;

// What the heap holds for a piece of `bytes`: the piece and its header, in the
// heap's 16-byte steps. Every charge of the tree is counted by it.
constexpr std::int64_t heap_piece_bytes(std::size_t bytes) noexcept {
  if (bytes == 0) return 0;
  return static_cast<std::int64_t>(std::max<std::size_t>(32, (bytes + sizeof(void*) + 15) / 16 * 16));
}

// An optional text behind one pointer: most simmeres carry no onym, and an
// inline optional is five words in every node of the tree. It reads,
// assigns and compares as `std::optional<std::string>`; the string object's
// heap piece is charged to the reading while it exists.
class BoxedOnym {
 public:
  BoxedOnym() noexcept = default;
  BoxedOnym(std::nullopt_t) noexcept {}
  BoxedOnym(std::string text) : text_(box(std::move(text))) {}
  BoxedOnym(const char* text) : BoxedOnym(std::string(text)) {}
  BoxedOnym(const std::optional<std::string>& text) {
    if (text) text_ = box(*text);
  }
  BoxedOnym(std::optional<std::string>&& text) {
    if (text) text_ = box(std::move(*text));
  }
  BoxedOnym(const BoxedOnym& other) {
    if (other.text_) text_ = box(*other.text_);
  }
  BoxedOnym(BoxedOnym&&) noexcept = default;
  BoxedOnym& operator=(const BoxedOnym& other) {
    if (this != &other) text_ = other.text_ ? box(*other.text_) : nullptr;
    return *this;
  }
  BoxedOnym& operator=(BoxedOnym&&) noexcept = default;
  ~BoxedOnym() = default;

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
    text_ = box(std::move(text));
    return *text_;
  }
  std::optional<std::string> get() const { return text_ ? std::optional<std::string>(*text_) : std::nullopt; }
  // What it is charged.
  std::int64_t charged() const noexcept { return text_ ? box_bytes : 0; }
  operator std::optional<std::string>() const& { return get(); }
  operator std::optional<std::string>() && {
    return text_ ? std::optional<std::string>(std::move(*text_)) : std::nullopt;
  }

  friend bool operator==(const BoxedOnym& a, const BoxedOnym& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const BoxedOnym& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const BoxedOnym& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const BoxedOnym& a, std::string_view b) { return a.has_value() && *a == b; }
  friend bool operator==(const BoxedOnym& a, const std::string& b) { return a.has_value() && *a == b; }
  friend bool operator==(const BoxedOnym& a, const char* b) { return a.has_value() && *a == b; }

 private:
  // A string object in a heap piece with its header.
  static constexpr std::int64_t box_bytes = heap_piece_bytes(sizeof(std::string));
  struct Release {
    void operator()(std::string* text) const noexcept {
      charge_memory(-box_bytes);
      delete text;
    }
  };
  using Box = std::unique_ptr<std::string, Release>;
  static Box box(std::string text) {
    Box made(new std::string(std::move(text)));
    charge_memory(box_bytes);
    return made;
  }
  Box text_;
};

// A list of genoses in one heap piece behind one pointer (its length, its
// room and its texts side by side): nothing is allocated while it is empty,
// as it is in most nodes. It reads as a contiguous range of texts and
// converts to and from `std::vector<std::string>`; its piece is charged to the
// reading while it exists.
class GenosList {
 public:
  using value_type = std::string;
  using iterator = std::string*;
  using const_iterator = const std::string*;

  GenosList() noexcept = default;
  GenosList(const std::vector<std::string>& items) { append(items.begin(), items.end()); }
  GenosList(std::vector<std::string>&& items) {
    append(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  }
  GenosList(std::initializer_list<std::string> items) { append(items.begin(), items.end()); }
  GenosList(const GenosList& other) { append(other.begin(), other.end()); }
  GenosList(GenosList&& other) noexcept : piece_(std::exchange(other.piece_, nullptr)) {}
  GenosList& operator=(const GenosList& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  GenosList& operator=(GenosList&& other) noexcept {
    if (this != &other) {
      clear();
      piece_ = std::exchange(other.piece_, nullptr);
    }
    return *this;
  }
  GenosList& operator=(std::vector<std::string> items) {
    clear();
    append(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return *this;
  }
  GenosList& operator=(std::initializer_list<std::string> items) {
    clear();
    append(items.begin(), items.end());
    return *this;
  }
  ~GenosList() { clear(); }

  bool empty() const noexcept { return size() == 0; }
  std::size_t size() const noexcept { return piece_ ? piece_->size : 0; }
  std::string* data() noexcept { return piece_ ? piece_->items() : nullptr; }
  const std::string* data() const noexcept { return piece_ ? piece_->items() : nullptr; }
  std::string* begin() noexcept { return data(); }
  std::string* end() noexcept { return data() + size(); }
  const std::string* begin() const noexcept { return data(); }
  const std::string* end() const noexcept { return data() + size(); }
  std::string& operator[](std::size_t at) noexcept { return data()[at]; }
  const std::string& operator[](std::size_t at) const noexcept { return data()[at]; }
  const std::string& at(std::size_t at) const {
    if (at >= size()) throw std::out_of_range("GenosList::at");
    return data()[at];
  }
  std::string& front() noexcept { return data()[0]; }
  const std::string& front() const noexcept { return data()[0]; }
  std::string& back() noexcept { return data()[size() - 1]; }
  const std::string& back() const noexcept { return data()[size() - 1]; }
  void push_back(std::string item) { emplace_back(std::move(item)); }
  template <class... Args>
  std::string& emplace_back(Args&&... args) {
    std::string item(std::forward<Args>(args)...);
    reserve(size() + 1);
    std::string* made = new (piece_->items() + piece_->size) std::string(std::move(item));
    ++piece_->size;
    return *made;
  }
  void clear() noexcept {
    if (piece_ == nullptr) return;
    std::destroy_n(piece_->items(), piece_->size);
    charge_memory(-piece_bytes(piece_->room));
    ::operator delete(piece_);
    piece_ = nullptr;
  }
  // What it is charged.
  std::int64_t charged() const noexcept { return piece_ ? piece_bytes(piece_->room) : 0; }
  std::vector<std::string> vector() const { return std::vector<std::string>(begin(), end()); }
  operator std::vector<std::string>() const { return vector(); }

  friend bool operator==(const GenosList& a, const GenosList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const GenosList& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Piece {
    std::uint32_t size = 0;
    std::uint32_t room = 0;
    std::string* items() noexcept { return reinterpret_cast<std::string*>(this + 1); }
    const std::string* items() const noexcept { return reinterpret_cast<const std::string*>(this + 1); }
  };
  static_assert(sizeof(Piece) % alignof(std::string) == 0);
  // The piece with its heap header, in the heap's 16-byte steps.
  static std::int64_t piece_bytes(std::size_t room) noexcept {
    return heap_piece_bytes(sizeof(Piece) + room * sizeof(std::string));
  }
  void reserve(std::size_t room) {
    if (room <= (piece_ ? piece_->room : 0)) return;
    // A list of genoses is a word or two: room grows one slot at a time
    // past the first two.
    room = std::max<std::size_t>(room, piece_ ? piece_->room + 2 : 1);
    auto* grown = static_cast<Piece*>(::operator new(sizeof(Piece) + room * sizeof(std::string)));
    grown->size = 0;
    grown->room = static_cast<std::uint32_t>(room);
    if (piece_ != nullptr) {
      std::uninitialized_move_n(piece_->items(), piece_->size, grown->items());
      grown->size = piece_->size;
      std::destroy_n(piece_->items(), piece_->size);
      charge_memory(-piece_bytes(piece_->room));
      ::operator delete(piece_);
    }
    charge_memory(piece_bytes(grown->room));
    piece_ = grown;
  }
  template <class It>
  void append(It first, It last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (count == 0) return;
    reserve(size() + count);
    for (; first != last; ++first) {
      new (piece_->items() + piece_->size) std::string(*first);
      ++piece_->size;
    }
  }
  Piece* piece_ = nullptr;
};

// What a simmere carries after its closing text.
struct Episim {
  BoxedOnym onym;
  GenosList genoses;

  std::int64_t charged() const noexcept { return onym.charged() + genoses.charged(); }

  bool operator==(const Episim&) const = default;
};

// The ordinal of a block simmere: none, written "()" (to be numbered), or
// written digits (explicit).
class Taxis {
 public:
  enum class State : std::uint8_t { None, Empty, Numbered };

  static Taxis none() noexcept { return {}; }
  static Taxis empty() noexcept { return Taxis(State::Empty, 0); }
  static Taxis numbered(std::uint64_t n) noexcept { return Taxis(State::Numbered, n); }

  State state() const noexcept { return state_; }
  bool is_none() const noexcept { return state_ == State::None; }
  // Meaningful only when numbered.
  std::uint64_t number() const noexcept { return number_; }

  bool operator==(const Taxis&) const = default;

 private:
  Taxis() = default;
  Taxis(State state, std::uint64_t number) : state_(state), number_(number) {}
  State state_ = State::None;
  std::uint64_t number_ = 0;
};

// ---------------------------------------------------------------- the memory budget

// The memory budget of one reading (nilvo-base): what the tree holds while it
// exists (the storage of every list of blocks, inlines, verse lines and
// strophes by its capacity, `NodeList`; the heap piece of each text and
// verbatim as it is made; the heap pieces of an episim's onym and genoses),
// what an importer holds beside the tree (its input text, a line-based
// importer's index of lines, an XML import's event list, BibTeX's macros:
// `MemoryCharge`, asked of the budget before it is made), and what the text
// model keeps of each event given to it and adds when it is finished.
using nilvo::default_document_memory;
using nilvo::document_memory_bound;
using nilvo::DocumentMemorySetting;
using nilvo::MemoryBudget;
using nilvo::MemoryCharge;
using nilvo::MemoryCount;

// What a list's storage of `room` slots of `Node` is charged.
template <class Node>
constexpr std::int64_t list_bytes(std::size_t room) noexcept {
  return heap_piece_bytes(room * sizeof(Node));
}

// Charges a list's storage as it is taken and given back: what a list holds is
// its capacity, however it grew (an importer that makes a list at its size is
// charged its size, one that pushes is charged the room doubling left). Nodes
// outside a list (a block being built on the stack) hold no heap of their own.
// The largest list storage this thread holds that may still regrow (of at
// least `large_list_bytes`): the check before each block asks room for its
// regrowth, the new storage beside the old, which is the most a list of many
// small blocks takes at once. A list made at its final size (`reserve_final`)
// and the lists of a finished tree (`settle_lists`) will not regrow: nothing
// is asked for them.
inline constexpr std::int64_t large_list_bytes = std::int64_t{1} << 20;
void note_large_list(std::int64_t bytes) noexcept;
void note_final_list(std::int64_t bytes) noexcept;
void settle_lists() noexcept;

template <class Node>
struct ChargedAllocator {
  using value_type = Node;
  ChargedAllocator() noexcept = default;
  template <class Other>
  ChargedAllocator(const ChargedAllocator<Other>&) noexcept {}
  Node* allocate(std::size_t room) {
    Node* made = std::allocator<Node>().allocate(room);
    const std::int64_t bytes = list_bytes<Node>(room);
    charge_memory(bytes);
    if (bytes >= large_list_bytes) [[unlikely]]
      note_large_list(bytes);
    return made;
  }
  void deallocate(Node* storage, std::size_t room) noexcept {
    const std::int64_t bytes = list_bytes<Node>(room);
    charge_memory(-bytes);
    if (bytes >= large_list_bytes) [[unlikely]]
      note_large_list(-bytes);
    std::allocator<Node>().deallocate(storage, room);
  }
  template <class Other>
  bool operator==(const ChargedAllocator<Other>&) const noexcept {
    return true;
  }
};

template <class Node>
using NodeList = std::vector<Node, ChargedAllocator<Node>>;

// What a list's own storage is charged.
template <class Node>
std::int64_t list_charge(const NodeList<Node>& list) noexcept {
  return list_bytes<Node>(list.capacity());
}

// Makes `list` room for `room` nodes, all it will hold: it is not asked to regrow.
template <class Node>
void reserve_final(NodeList<Node>& list, std::size_t room) {
  list.reserve(room);
  note_final_list(list_charge(list));
}

// The heap bytes a text holds: none while it fits in the string itself, else
// the heap's piece for its characters (a word of header, 16-byte steps).
inline std::int64_t text_heap_bytes(const std::string& text) noexcept {
  if (text.capacity() <= std::string().capacity()) return 0;
  return heap_piece_bytes(text.capacity() + 1);
}

// A text's charge: its heap bytes as the text was made (or last settled). A
// copy charges as much again; a move hands the charge over with the bytes.
class TextCharge {
 public:
  explicit TextCharge(const std::string& text) noexcept : bytes_(text_heap_bytes(text)) { charge_memory(bytes_); }
  TextCharge(const TextCharge& other) noexcept : bytes_(other.bytes_) { charge_memory(bytes_); }
  TextCharge(TextCharge&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  TextCharge& operator=(const TextCharge& other) noexcept {
    charge_memory(other.bytes_ - bytes_);
    bytes_ = other.bytes_;
    return *this;
  }
  TextCharge& operator=(TextCharge&& other) noexcept {
    charge_memory(-bytes_);
    bytes_ = other.bytes_;
    other.bytes_ = 0;
    return *this;
  }
  ~TextCharge() { charge_memory(-bytes_); }
  // After the text grew or shrank in place.
  void settle(const std::string& text) noexcept {
    const std::int64_t now = text_heap_bytes(text);
    charge_memory(now - bytes_);
    bytes_ = now;
  }
  std::int64_t bytes() const noexcept { return bytes_; }

 private:
  std::int64_t bytes_ = 0;
};

// "the document needs more than {bound} bytes of memory" (kind `Other`) once
// the reading open on this thread holds more than its bound, or would with
// `more` bytes it is about to take and the regrowth of its largest list
// still growing; nothing when none is open. The readers and
// importers ask at each block they start, so a reading stops near the bound
// rather than at the end of its input.
Result<void> check_memory_budget(std::uint64_t more = 0);

// The same before a node is pushed onto `list`: a full list takes storage of
// twice its room beside the old while it moves, which a list many times its
// nodes' size (a row of padded cells) would take past the bound unasked.
template <class Node>
Result<void> check_list_growth(const NodeList<Node>& list) {
  if (list.size() < list.capacity()) return check_memory_budget();
  return check_memory_budget(static_cast<std::uint64_t>(list_bytes<Node>(std::max<std::size_t>(1, 2 * list.capacity()))));
}

struct GemsuInline {
  struct Text {
    std::string text;
    TextCharge charge = TextCharge(text);
  };
  // An endo-simmere around its inline content.
  struct Simmere {
    std::string symbol;
    NodeList<GemsuInline> grammata;
    bool matches_brackets = true;
    Episim episim;
    std::uint8_t form_code = 1;
  };
  struct Verbatim {
    std::string text;
    Episim episim;
    TextCharge charge = TextCharge(text);
  };
  struct Diaphane {
    NodeList<GemsuInline> inlines;
    Episim episim;
  };
  struct Monosim {
    std::string symbol;
    std::string param;
    Episim episim;
  };
  struct Anchor {
    std::string onym;
  };
  struct Milestone {
    std::string scheme;
    std::string value;
    Episim episim;  // genoses only
  };
  // Points at the simmere of the sim with `symbol` whose onym is `target`.
  struct Deixis {
    std::string symbol;
    std::string target;
    Episim episim;
  };
  struct Axioma {
    std::string onym;
    NodeList<GemsuInline> inlines;
  };
  struct AxiomaRef {
    std::string name;
    bool enlexis = false;
  };

  using Node = std::variant<Text, Simmere, Verbatim, Diaphane, Monosim, Anchor, Milestone, Deixis, Axioma, AxiomaRef>;
  Node node;
};

using InlineList = NodeList<GemsuInline>;
// A verse line, and a strophe of them.
using StichosLine = NodeList<GemsuInline>;
using Strophe = NodeList<StichosLine>;


struct GemsuBlock {
  struct Paragraph {
    InlineList inlines;
  };
  // A para-simmere: a block sim around block content.
  struct Simmere {
    std::string symbol;
    Taxis taxis = Taxis::none();
    InlineList lemma;
    NodeList<GemsuBlock> grammata;
    InlineList hypograph;
    bool matches_brackets = true;
    Episim episim;
    std::uint8_t form_code = 1;
    // The number the source wrote, where the canonical form gave another.
    std::optional<std::uint64_t> source_taxis;
  };
  // Verse: lines grouped into strophes. No symbol is the core form "stichoi".
  struct Stichoi {
    std::optional<std::string> symbol;
    Taxis taxis = Taxis::none();
    InlineList lemma;
    NodeList<Strophe> strophes;
    InlineList hypograph;
    bool matches_brackets = true;
    Episim episim;
    std::uint8_t form_code = 1;
  };
  struct Diaphane {
    NodeList<GemsuBlock> blocks;
    Episim episim;
  };
  struct Verbatim {
    std::string text;
    Episim episim;
    TextCharge charge = TextCharge(text);
  };
  struct Englossis {
    std::string dialektos;
    NodeList<GemsuBlock> blocks;
    Episim episim;
  };
  struct Enmedia {
    std::string param;
  };
  struct EnmediaValue {
    std::string value;
  };
  struct Anaphor {
    std::string param;
  };
  struct AnaphorEnlexis {
    std::string param;
  };
  struct Axioma {
    std::string onym;
    NodeList<GemsuBlock> blocks;
  };
  struct AxiomaRef {
    std::string name;
    bool enlexis = false;
  };

  using Node = std::variant<Paragraph, Simmere, Stichoi, Diaphane, Verbatim, Englossis, Enmedia, EnmediaValue, Anaphor,
                            AnaphorEnlexis, Axioma, AxiomaRef>;
  Node node;
};

using BlockList = NodeList<GemsuBlock>;

// The bytes a tree's lists, texts and episims are charged (walked with a
// stack): what a reading that goes on from the tree already holds. A block's
// bytes are those beneath it, its own slot being its list's.
std::uint64_t tree_bytes(const BlockList& blocks);
std::uint64_t block_bytes(const GemsuBlock& block);

struct GemsuDocument {
  std::string name;  // the dialektos the header declares
  BlockList blocks;
  std::optional<std::string> version;
};

// What an import that hands on its top-level blocks as it makes them gives
// each to; an error ends the import.
using BlockSink = std::function<Result<void>(GemsuBlock)>;
// The document of dialektos `name` an import that hands its blocks to a sink
// (`each`, called with it) makes, its blocks gathered.
template <class Each>
Result<GemsuDocument> gathered_document(std::string name, Each&& each) {
  BlockList blocks;
  auto done = each(BlockSink([&](GemsuBlock block) -> Result<void> {
    blocks.push_back(std::move(block));
    return {};
  }));
  if (!done) return std::unexpected(std::move(done.error()));
  return GemsuDocument{std::move(name), std::move(blocks), std::nullopt};
}

// Removes and answers the block at `index`; the later blocks move up. The
// index must be below the list's length.
GemsuBlock remove_block_at(BlockList& blocks, std::size_t index);

// Appends every block (inline) of `from`, in order.
void append_blocks(BlockList& to, BlockList&& from);
void append_inlines(InlineList& to, InlineList&& from);

// A monosim with an empty episim.
GemsuInline make_monosim(std::string_view symbol, std::string_view param);

// The sim name of a verse block: "stichoi" without a symbol, else the name the
// dialektos keys under it (none when it has no such sim).
std::optional<std::string> stichoi_sim_name(const GemsuBlock::Stichoi& stichoi, const Dialektos& dialektos);

// ---------------------------------------------------------------- reading texts

inline constexpr std::size_t max_nesting = 256;
inline constexpr std::size_t max_document_bytes = std::size_t{256} << 20;

// One para-simmere, stichoi, diaphane or englossis block, in order of completion.
struct SimmereEntry {
  std::string label;  // the plain text of the lemma
  std::vector<std::string> genoses;
  std::optional<std::string> sim;
  std::optional<std::string> onym;
  std::string form_word;  // "para", "stichoi", "diaphane" or "englossis"
  std::uint64_t depth = 0;
  std::uint64_t first_line = 0;
  std::uint64_t last_line = 0;
};

struct BlockParserState {
  std::vector<std::string> lines;  // the header lines blanked
  std::string file;
  std::string base_directory;
  std::vector<SimmereEntry> simmere_register;
  std::size_t line_index = 0;
  std::size_t depth = 0;
  std::uint8_t sigil_flag = 0;  // 0: "@" is the sigil, 1: the backslash
  // Built on first need: for each line, the first line at or after it that
  // holds a comment's closing text.
  std::vector<std::size_t> next_comment_closer;

  char sigil() const noexcept { return sigil_flag ? '\\' : '@'; }
  char escape() const noexcept { return sigil_flag ? '@' : '\\'; }
};

// The plain text of inlines: texts and verbatims, nested spans collapsed,
// white-space runs one space, no space at either end.
std::string inline_plain_text(const InlineList& inlines);

// The block parser: blocks up to `closing` (left unread), or to the end.
Result<BlockList> parse_blocks(BlockParserState& state, const Dialektos& dialektos,
                               std::optional<std::string_view> closing);
// A para-simmere from its opening line's rest; past its closing line after.
Result<GemsuBlock> parse_sim_block(BlockParserState& state, const Dialektos& dialektos, const Sim& sim,
                                   std::string_view after_symbol, std::optional<std::string_view> braced_name);
Result<GemsuBlock> parse_core_stichoi(BlockParserState& state, const Dialektos& dialektos,
                                      std::string_view after_opener);
// A verse line's inlines, trailing white space dropped; none when empty.
Result<std::optional<StichosLine>> parse_stichos_line(BlockParserState& state, const Dialektos& dialektos,
                                                      std::string_view line);
struct SimClosing {
  Episim episim;
  InlineList hypograph;
};
Result<SimClosing> parse_sim_closing_line(BlockParserState& state, const Dialektos& dialektos,
                                          std::string_view closing, const Sim& sim);
Result<Episim> parse_closing_line(BlockParserState& state, std::string_view closing);
// The parameter of a block-level monosim form.
Result<std::string> read_block_param(const BlockParserState& state, std::string_view text);
// The escape character before a space becomes a space; the rest is copied.
std::string unescape_param(std::string_view text, char escape);
// A parenthesised word (not a number where a taxis may stand) after a para
// sim's symbol: a deixis, so the line is a paragraph.
bool is_deixis_form(std::string_view after_symbol, const Sim& sim);

struct EpisimSuffix {
  Episim episim;
  std::string_view rest;
};
// The onym, genoses and "|" at the start of `text`; the error's column counts
// from the start of `text`.
Result<EpisimSuffix> parse_episim_suffix(std::string_view text);

// The inline parser over one text of a document.
struct InlineCursor {
  std::string_view text;  // UTF-8; positions are byte offsets, reported as characters
  std::string file;
  std::vector<std::size_t> column_offsets;
  std::size_t position = 0;
  std::size_t first_line = 0;
  std::size_t depth = 0;
  std::uint8_t sigil_flag = 0;
  const BlockParserState* state = nullptr;

  char sigil() const noexcept { return sigil_flag ? '\\' : '@'; }
  char escape() const noexcept { return sigil_flag ? '@' : '\\'; }
};

Result<InlineList> parse_inline_text(const BlockParserState& state, const Dialektos& dialektos,
                                     std::string_view text, std::size_t first_line,
                                     std::vector<std::size_t> column_offsets);
Result<InlineList> parse_inlines_guarded(InlineCursor& cursor, const Dialektos& dialektos,
                                         std::optional<std::string_view> closing);
Result<InlineList> parse_inlines(InlineCursor& cursor, const Dialektos& dialektos,
                                 std::optional<std::string_view> closing);
// The text before the next `closing`, the position past it; none at the end.
std::optional<std::string_view> read_until_text(InlineCursor& cursor, std::string_view closing);
Result<Episim> parse_onym_suffix(InlineCursor& cursor);
Position inline_position(const InlineCursor& cursor);

// A gemsu text: a document or a compiled definition.
struct GemsuText {
  std::variant<Dialektos, GemsuDocument> value;
  // A document's definition as the reader resolved it beside the path, so a
  // caller need not load it again.
  std::optional<Dialektos> document_dialektos;
  bool is_definition() const noexcept { return value.index() == 0; }
};
// The directory definitions beside `path` are looked up in ("." for a bare name).
std::string base_directory_of(std::string_view path);

Result<GemsuText> parse_gemsu_text(std::string_view text, std::string_view path);
Result<GemsuText> read_gemsu_file(std::string_view path);
Result<GemsuDocument> parse_document(std::string_view text, std::string_view path);
struct ParsedSource {
  GemsuDocument document;
  std::vector<SimmereEntry> simmere_register;
  Dialektos dialektos;
};
Result<ParsedSource> parse_source(std::string_view text, std::string_view path);
bool is_definition_text(std::string_view text);
Result<Dialektos> parse_definition_text(std::string_view text, std::string_view path);

// ---------------------------------------------------------------- tree steps

// The anchor identifier of a text: trimmed, leading "#" dropped, inner
// white-space runs one "-".
std::string slug_from_text(std::string_view text);
// The one letter-or-digit slug (onyms, TEI identifiers and anchors): the
// text trimmed, its letters and digits (Unicode Alphabetic or Numeric) kept,
// lower-cased by the full mapping when `lower_case`; each run of other
// characters between two kept ones becomes one `separator`, runs at either
// end nothing. With `valid`, a slug it refuses is none.
struct SlugRule {
  bool lower_case = false;
  char separator = '-';
  bool (*valid)(std::string_view) = nullptr;
};
std::optional<std::string> letter_digit_slug(std::string_view text, SlugRule rule = {});
// One "?%" monosim per word, its slug the parameter.
InlineList collect_inlines(std::string_view text);
InlineList cite_monosims(std::span<const std::string> keys);
GemsuInline cite_or_ref_monosim(bool cite_all, const std::set<std::string, std::less<>>& keys, std::string_view target);
InlineList ref_monosims(std::span<const std::string> targets, bool cite_all,
                        const std::set<std::string, std::less<>>& keys);
InlineList dsl_wrap_endo(std::string_view symbol, InlineList inlines, std::vector<std::string> genoses);
// The bibliography entry form every producer builds: a ":" field sim whose
// lemma is the name and whose one paragraph holds the value, and the "&"
// entry sim whose lemma is the citation key and whose one genos the type.
// The texts are taken, so a reader that made them hands them over uncopied.
GemsuBlock field_block(std::string label, std::string value);
GemsuBlock bibliography_entry_block(std::string key, std::string genus, BlockList fields);
// ":" field blocks: a TEI speech's (label, value) or a Word source's.
BlockList field_blocks(std::span<const std::pair<std::optional<std::string>, std::string>> pairs);
BlockList field_blocks(std::span<const std::pair<std::string, std::optional<std::string>>> pairs);
// One block of the sim per line; an empty line gives no paragraph.
BlockList wrap_lines(const Sim& sim, std::vector<InlineList> lines);
GemsuBlock wrap_line_in_sim(const Sim& sim, InlineList line);
// Drops empty lines and lines of blank texts only, in place.
void prune_blank_lines(std::vector<InlineList>& lines);
std::vector<std::string_view> strip_quote_marker(std::span<const std::string_view> lines);

// How a DSL card's lines and headwords become inlines (the DSL importer's).
class DslConversion {
 public:
  virtual ~DslConversion() = default;
  // None: the line is not taken.
  virtual std::optional<InlineList> convert_line(std::string_view line) const = 0;
  virtual InlineList convert_markup(std::string_view headword) const = 0;
};
// Headword and body lines as views into the split source's text.
struct DslCard {
  std::vector<std::string_view> headwords;
  std::vector<std::string_view> definition_lines;
};
// The next ";" block from `cursor` on; none when the lines are used up.
std::optional<GemsuBlock> dsl_definition_block(std::span<const std::string_view> lines, std::size_t& cursor,
                                               const DslConversion& conversion);
// The next "::" block from `cursor` on; a card without headwords gives none.
std::optional<GemsuBlock> dsl_card_block(std::span<const DslCard> cards, std::size_t& cursor,
                                         const DslConversion& conversion);

struct PackageEntry {
  std::string name;
  std::string content;
};
std::vector<const PackageEntry*> customxml_items(std::span<const PackageEntry> entries);
// The first known Word style of the names from `cursor` on, the cursor past it.
std::optional<std::string_view> known_docx_style(std::span<const std::string> names, std::size_t& cursor);
template <class Value>
std::optional<Value> lookup_first_known(std::span<const std::string> names, std::size_t& cursor,
                                        const std::map<std::string, Value, std::less<>>& map) {
  if (map.empty()) {
    cursor = names.size();
    return std::nullopt;
  }
  while (cursor < names.size()) {
    const auto found = map.find(names[cursor++]);
    if (found != map.end()) return found->second;
  }
  return std::nullopt;
}
// Per paragraph, the byte offset at which each run's text starts.
std::vector<std::vector<std::size_t>> run_offsets(std::span<const std::vector<std::string>> paragraphs);

}  // namespace nilvo::gemsu
