// The XML document tree, built in one pass over the shared pull tokenizer, and the
// failures it reports. Stricter than the structured decode over the same tokens:
// what that reader leaves out (a repeated attribute, a value it cannot read, a
// second root) fails here, and character data has its line ends normalised.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/xml_tokens.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nilvo {

// ---- Errors -----------------------------------------------------------------

namespace {

constexpr VariantRow variants[] = {
    {.name = "Syntax", .message = "{}", .inner = InnerRole::Transparent},
    {"UnknownEntity", "unknown entity reference '&{};'"},
    {"Unclosed", "unclosed element '<{}>'"},
    {"NoRoot", "no root element"},
    {"TrailingContent", "content after the root element"},
    {"TooLarge", "document too large: the tree holds at most 4294967294 elements, attributes and bytes of text"},
    {.name = "TooDeep",
     .message = "document too deep: elements nest at most {} levels; the start tag at byte {} opens one deeper",
     .field_names = {"limit", "offset"}},
    {.name = "OverBudget", .message = "the document needs more than {} bytes of memory", .field_names = {"bound"}},
    {"OutOfMemory", "the document needs more memory than the system gives"},
};

using V = XmlError::Variant;

}  // namespace

XmlError XmlError::syntax(ClientError reader_error) {
  return {variants, V::Syntax, error_field(std::move(reader_error))};
}
XmlError XmlError::unknown_entity(std::string entity) {
  return {variants, V::UnknownEntity, text_field(std::move(entity))};
}
XmlError XmlError::unclosed(std::string element) { return {variants, V::Unclosed, text_field(std::move(element))}; }
XmlError XmlError::no_root() { return {variants, V::NoRoot, no_fields()}; }
XmlError XmlError::trailing_content() { return {variants, V::TrailingContent, no_fields()}; }
XmlError XmlError::too_large() { return {variants, V::TooLarge, no_fields()}; }
XmlError XmlError::too_deep(std::size_t offset) {
  return {variants, V::TooDeep, make_fields(ErrorField::of_number(xml_max_depth), ErrorField::of_number(offset))};
}
XmlError XmlError::over_budget(std::uint64_t bound) {
  return {variants, V::OverBudget, make_fields(ErrorField::of_number(bound))};
}
XmlError XmlError::out_of_memory() { return {variants, V::OutOfMemory, no_fields()}; }

// ---- The builder ------------------------------------------------------------

namespace {

XmlError syntax_error(std::string message) {
  std::string debug = message;
  return XmlError::syntax(ClientError(std::move(message), std::move(debug)));
}

// Sixteen bytes at a time: the compiler's vector types become the target's SIMD
// compares where it has them, and plain code where it has none.
using TextBytes = unsigned char __attribute__((vector_size(16)));

constexpr TextBytes text_splat(unsigned char c) { return TextBytes{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c}; }

// The next lead byte of a line end at or after `from`, or the run's end. The
// text goes on for `readable` bytes from the run's start, so a run shorter than
// a block is still looked at in one.
std::size_t next_line_end_lead(std::string_view run, std::size_t from, std::size_t readable) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2));
  for (; i < run.size() && i + 16 <= readable; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + i));
    const auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, c2)), _mm_cmpeq_epi8(v, e2))));
    if (hits != 0) return std::min(run.size(), i + static_cast<std::size_t>(std::countr_zero(hits)));
  }
#endif
  while (i < run.size() && !xml_scan::line_end_lead(static_cast<unsigned char>(run[i]))) ++i;
  return i;
}

// The tree's text as it is written: straight into the string's storage, sized
// once for the whole input (the text is never longer), with room for one block
// past it so that a short piece is copied in one fixed-size move.
struct TextSink {
  static constexpr std::size_t slack = 32;
  char* data = nullptr;
  std::size_t size = 0;
  // Below huge pages, the block's pages are made ahead of the text.
  PopulatedBlock pages;

  // `readable` bytes may be read from `from` (the piece lies in the input).
  void put(const char* from, std::size_t n, std::size_t readable) noexcept {
    pages.ensure(size + std::max(n, slack));
    char* to = data + size;
    if (n <= slack && readable >= slack) {
      std::memcpy(to, from, slack);
    } else {
      std::memcpy(to, from, n);
    }
    size += n;
  }
  void put(std::string_view piece) noexcept {
    pages.ensure(size + piece.size());
    std::memcpy(data + size, piece.data(), piece.size());
    size += piece.size();
  }
};

// The runs the codes of XmlGaps stand for, each a prefix of one of these: a line
// end and spaces, a line end and tabs, spaces alone; eight bytes more of each, so
// that a run is compared a word at a time.
constexpr std::size_t max_blank_run = 127;
constexpr std::size_t blank_row = 136;
constexpr auto blank_rows = [] {
  std::array<char, 3 * blank_row> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i >= blank_row && i < 2 * blank_row ? '\t' : ' ';
  rows[0] = rows[blank_row] = '\n';
  return rows;
}();

// Whether the `n` bytes at `p` are those at `row`; eight bytes may be read past
// both (the text buffer keeps room past its end).
[[gnu::always_inline]] inline bool same_run(const char* p, const char* row, std::size_t n) noexcept {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, row + i, 8);
    if (a != b) return false;
  }
  if (i == n) return true;
  std::memcpy(&a, p + i, 8);
  std::memcpy(&b, row + i, 8);
  const std::uint64_t mask = std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * (n - i))) - 1
                                                                       : ~((~std::uint64_t{0}) >> (8 * (n - i)));
  return ((a ^ b) & mask) == 0;
}

// The code of a blank run of `n` bytes (see XmlGaps), 0 when it is none of the
// common ones.
[[gnu::always_inline]] inline std::uint8_t blank_code(const char* p, std::size_t n) noexcept {
  if (n == 0 || n > max_blank_run) return 0;
  if (p[0] == '\n') {
    if (n == 1 || p[1] == ' ') return same_run(p, blank_rows.data(), n) ? static_cast<std::uint8_t>(n) : 0;
    if (p[1] == '\t' && n <= 64)
      return same_run(p, blank_rows.data() + blank_row, n) ? static_cast<std::uint8_t>(127 + n) : 0;
    return 0;
  }
  if (p[0] == ' ' && n <= 64) return same_run(p, blank_rows.data() + 2 * blank_row, n) ? static_cast<std::uint8_t>(191 + n) : 0;
  return 0;
}

// CR LF, CR U+0085, a lone CR, U+0085 and U+2028 each become one LF. One pass:
// the runs between lead bytes are copied whole.
void append_normalized(TextSink& out, std::string_view run, std::size_t readable) {
  std::size_t copied = 0;
  for (std::size_t i = next_line_end_lead(run, 0, readable); i < run.size();
       i = next_line_end_lead(run, i, readable)) {
    const std::string_view rest = run.substr(i);
    std::size_t width = 0;
    if (rest.starts_with("\r\n")) {
      width = 2;
    } else if (rest.starts_with("\r\xC2\x85")) {
      width = 3;
    } else if (rest.starts_with("\r")) {
      width = 1;
    } else if (rest.starts_with("\xC2\x85")) {
      width = 2;
    } else if (rest.starts_with("\xE2\x80\xA8")) {
      width = 3;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    out.put(run.substr(copied, i - copied));
    out.put("\n");
    i += width;
    copied = i;
  }
  out.put(run.data() + copied, run.size() - copied, readable - copied);
}

// Start tags bound the elements: every '<' not followed by '/' (comments,
// declarations and CDATA sections count too, so this is an upper bound); every '='
// bounds the attributes the same way. Sixteen bytes at a time, each hit subtracting
// one from its lane's counter; the lanes are summed before any of them could wrap.
struct MarkupBound {
  std::size_t tags = 0;
  std::size_t attributes = 0;
};

MarkupBound markup_bound(std::string_view text) {
  constexpr TextBytes lt = text_splat('<');
  constexpr TextBytes slash = text_splat('/');
  constexpr TextBytes equals = text_splat('=');
  MarkupBound bound;
  std::size_t i = 0;
  const char* const data = text.data();
  while (i + 17 <= text.size()) {
    TextBytes tags{};
    TextBytes attributes{};
    for (int round = 0; round < 255 && i + 17 <= text.size(); ++round, i += 16) {
      TextBytes block;
      TextBytes after;
      std::memcpy(&block, data + i, 16);
      std::memcpy(&after, data + i + 1, 16);
      tags -= (TextBytes)((block == lt) & ~(after == slash));
      attributes -= (TextBytes)(block == equals);
    }
    for (int lane = 0; lane < 16; ++lane) {
      bound.tags += tags[lane];
      bound.attributes += attributes[lane];
    }
  }
  for (; i < text.size(); ++i) {
    if (data[i] == '<' && (i + 1 == text.size() || data[i + 1] != '/')) ++bound.tags;
    if (data[i] == '=') ++bound.attributes;
  }
  return bound;
}

// Names are short: a byte loop beats a call to memcmp for them.
bool same_text(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A short name's bytes as two words, zeros past its end: `n` is at most 16, and
// sixteen bytes may be read from `p`.
struct NameBlock {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const NameBlock&) const = default;
};

// The bytes of each word that a name of n bytes fills, for n up to 16.
constexpr std::array<std::uint64_t, 17> low_name_masks = [] {
  std::array<std::uint64_t, 17> masks{};
  for (std::size_t n = 0; n <= 16; ++n) masks[n] = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  return masks;
}();
constexpr std::array<std::uint64_t, 17> high_name_masks = [] {
  std::array<std::uint64_t, 17> masks{};
  for (std::size_t n = 0; n <= 16; ++n)
    masks[n] = n <= 8 ? 0 : n >= 16 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (n - 8))) - 1;
  return masks;
}();

// Without a branch on the length: names of every length follow each other.
NameBlock name_block(const char* p, std::size_t n) noexcept {
  NameBlock block;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&block.low, p, 8);
    std::memcpy(&block.high, p + 8, 8);
    block.low &= low_name_masks[n];
    block.high &= high_name_masks[n];
  } else {
    char bytes[16] = {};
    std::memcpy(bytes, p, n);
    std::memcpy(&block.low, bytes, 8);
    std::memcpy(&block.high, bytes + 8, 8);
  }
  return block;
}

// A slot of the recent-name cache: unkeyed, as a miss only falls through to the
// keyed table.
std::size_t recent_slot(const NameBlock& block, std::size_t n) noexcept {
  const std::uint64_t mixed = (block.low ^ (block.high * 0x9E3779B97F4A7C15u) ^ n) * 0xFF51AFD7ED558CCDu;
  return static_cast<std::size_t>(mixed >> 56);
}

// Counts and offsets stay below the marker of an absent index.
constexpr std::size_t index_limit = no_xml_index;

class TreeBuilder {
 public:
  // With `held` (whose text holds `text`), the bytes the tokens have passed go
  // back: nothing before the current token is read again.
  explicit TreeBuilder(std::string_view text, HeldText* held = nullptr)
      : tokens_(text),
        input_begin_(text.data()),
        input_end_(text.data() + text.size()),
        held_(held != nullptr ? *held : unheld_),
        stepwise_(held != nullptr && !held->complete()) {
    // Capacity the document does not use is never touched, so the bound costs
    // address space, not memory; the text is never longer than the input. Read
    // stepwise, the tags of the first window, scaled to the whole, guide it.
    // Huge pages back only what the document will likely fill (nine tenths of the
    // count scaled to the file's declared size), so that a document a little sparser
    // than its start leaves no huge page mostly empty; the records past them are made
    // ahead as they come.
    const MarkupBound bound = markup_bound(text);
    std::size_t tags = bound.tags;
    std::size_t attributes = bound.attributes;
    std::size_t likely = tags;
    if (stepwise_ && !text.empty()) {
      const auto scaled = [&](std::size_t count, double by, std::size_t to) {
        return static_cast<std::size_t>(by * static_cast<double>(count) / static_cast<double>(text.size()) *
                                        static_cast<double>(to));
      };
      tags = std::min(held->size_bound() / 3, scaled(bound.tags, 1.25, held->size_bound()));
      likely = std::min(tags, scaled(bound.tags, 0.9, held->declared_size()));
      attributes = std::min(held->size_bound() / 4, scaled(bound.attributes, 1.25, held->size_bound()));
    }
    tree_.nodes.records.reserve(tags + 1);
    // Room the attributes will likely need, so that their tables do not move (and
    // fault in twice their size) as they grow; a value is guessed at sixteen bytes.
    tree_.nodes.attrs.reserve(attributes);
    tree_.nodes.attr_first.reserve(attributes);
    tree_.nodes.values.reserve(std::min(stepwise_ ? held->size_bound() : text.size(), 16 * attributes));
    advise_large_block(tree_.nodes.records.data(), (likely + 1) * sizeof(XmlRecord));
    record_pages_.start(reinterpret_cast<char*>(tree_.nodes.records.data()),
                        tree_.nodes.records.capacity() * sizeof(XmlRecord));
    recent_.fill(RecentName{});
    tree_.nodes.records.emplace_back();  // the document node
    tree_.nodes.gaps.reserve(tags + 1);
    tree_.nodes.gaps.emplace_back();
    open_.push_back(OpenElement{});
  }

  std::expected<XmlTree, XmlError> build() {
    std::optional<XmlError> failed;
    std::exception_ptr thrown;
    const std::size_t input_size =
        stepwise_ ? held_.size_bound() : static_cast<std::size_t>(input_end_ - input_begin_);
    tree_.text.resize_and_overwrite(input_size + TextSink::slack, [&](char* data, std::size_t capacity) {
      // How much of the text block a document fills is not known: below 32 MiB
      // its last huge page, resident whole, would weigh more than the faults it
      // saves.
      if (capacity >= std::size_t{32} << 20) {
        advise_large_block(data, capacity);
        text_.pages.start(data, capacity, capacity);  // its pages fault in as written
      } else {
        text_.pages.start(data, capacity);
      }
      text_.data = data;
      try {
        failed = read_tokens();
      } catch (...) {  // the string's writer must not throw
        thrown = std::current_exception();
        text_.size = 0;
      }
      return text_.size;
    });
    if (thrown) std::rethrow_exception(thrown);
    if (failed) return std::unexpected(std::move(*failed));
    return finish();
  }

 private:
  // Every token into the tree, up to the end or the first failure.
  std::optional<XmlError> read_tokens() {
    XmlToken token;
    while (true) {
      // The kind as the tokenizer's own path answers it: one branch per token.
      const XmlTokenKind kind = stepwise_ ? next_read_on(token) : tokens_.next_kind(token);
      // The three common kinds first, each its own branch. What the tokens have passed
      // goes back at every kind but character runs: a token late is soon enough.
      if (kind == XmlTokenKind::text) {
        if (!inside_root()) continue;
        if (token.line_end_leads) {
          append_normalized(text_, token.text, readable_from(token.text.data()));
        } else {
          text_.put(token.text.data(), token.text.size(), readable_from(token.text.data()));
        }
        continue;
      }
      held_.passed(input_begin_ + token.offset);
      if (kind == XmlTokenKind::start_tag) {
        if (auto failed = start_tag(token)) return failed;
        continue;
      }
      if (kind == XmlTokenKind::end_tag) {
        if (auto failed = end_tag(token)) return failed;
        continue;
      }
      switch (kind) {
        case XmlTokenKind::text:
        case XmlTokenKind::start_tag:
        case XmlTokenKind::end_tag: break;
        case XmlTokenKind::cdata:
          // Its line ends are normalized as the text's are.
          if (inside_root()) append_normalized(text_, token.text, readable_from(token.text.data()));
          break;
        case XmlTokenKind::reference:
          if (token.reference == XmlReferenceStatus::unknown_name)
            return XmlError::unknown_entity(std::string(token.text));
          if (token.reference == XmlReferenceStatus::malformed)
            return syntax_error("invalid character or entity reference at byte " + std::to_string(token.offset));
          if (inside_root()) text_.put(token.character);
          break;
        case XmlTokenKind::error:
          if (const auto bound = memory_budget_refused()) return XmlError::over_budget(*bound);
          return syntax_error("syntax error: " + std::string(token.text) + " at byte " +
                              std::to_string(token.offset));
        case XmlTokenKind::end: return std::nullopt;
      }
    }
  }

  // The next token of a text read a step at a time: one that may go on past what is
  // read is read again once more is read (each step at least as long as what is
  // read again, so the work stays linear).
  [[gnu::always_inline]] XmlTokenKind next_read_on(XmlToken& token) {
    const std::size_t at = tokens_.at();
    XmlTokenKind kind = tokens_.next_kind(token);
    if (tokens_.reached_end(kind, token)) [[unlikely]]
      kind = read_on(token, at);
    return kind;
  }

  XmlTokenKind read_on(XmlToken& token, std::size_t at) {
    while (tokens_.reached_end(token) && held_.read_more(input_begin_ + at)) {
      const std::string_view longer = held_.text();
      input_end_ = longer.data() + longer.size();
      tokens_.again(at, longer);
      tokens_.next(token);
    }
    return token.kind;
  }

  // How far the input may be read from `at`, a byte inside it.
  std::size_t readable_from(const char* at) const noexcept { return static_cast<std::size_t>(input_end_ - at); }

  bool inside_root() const { return depth_ > 1; }

  std::string_view name_text(std::uint32_t id) const { return tree_.names.names[id]; }

  std::optional<XmlError> attribute_error(const XmlToken& token, std::string_view name, std::string_view problem) {
    return syntax_error("error while parsing attribute: '" + std::string(name) + "' " + std::string(problem) +
                        " (tag at byte " + std::to_string(token.offset) + ")");
  }

  // A document uses few names, over and over: a small cache of recent names
  // answers most tags without hashing; behind it an open-addressing table of
  // name ids by a keyed hash of the bytes spares the name table's look-up.
  // `name` lies in the input; a short one is cached whole, so a hit costs one
  // compare of two words. Kept inline: it runs for every tag and attribute.
  [[gnu::always_inline]] std::uint32_t intern(std::string_view name) {
    if (!blocked(name)) return intern_hashed(name);
    return intern_block(name, name_block(name.data(), name.size()));
  }

  // Whether the name is read as a block: short, with sixteen bytes readable from it.
  bool blocked(std::string_view name) const noexcept { return name.size() <= 16 && readable_from(name.data()) >= 16; }

  [[gnu::always_inline]] std::uint32_t intern_block(std::string_view name, const NameBlock& block) {
    RecentName& recent = recent_[recent_slot(block, name.size())];
    if (recent.id != no_xml_index && recent.block == block && recent.size == name.size()) return recent.id;
    recent.id = intern_hashed(name);
    recent.size = static_cast<std::uint32_t>(name.size());
    recent.block = block;
    return recent.id;
  }

  std::uint32_t intern_hashed(std::string_view name) {
    if (tree_.names.names.size() * 2 >= name_slots_.size()) grow_name_slots();
    const std::size_t mask = name_slots_.size() - 1;
    for (std::size_t slot = name_hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t id = name_slots_[slot];
      if (id == no_xml_index) {
        name_bytes_ += string_heap_bytes(name.size());
        return name_slots_[slot] = name_table_intern(tree_.names, name);
      }
      if (same_text(name_text(id), name)) return id;
    }
  }

  // Keyed: tag names come from the document, and an unkeyed hash would let it
  // line its names up in one probe run.
  std::size_t name_hash(std::string_view name) const { return name_hasher_(name); }

  void grow_name_slots() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(256, name_slots_.size() * 2), no_xml_index);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < tree_.names.names.size(); ++id) {
      std::size_t slot = name_hash(name_text(id)) & mask;
      while (slots[slot] != no_xml_index) slot = (slot + 1) & mask;
      slots[slot] = id;
    }
    name_slots_ = std::move(slots);
  }

  [[gnu::always_inline]] std::optional<XmlError> start_tag(const XmlToken& token) {
    XmlNodes& nodes = tree_.nodes;
    // `open_` holds the document node and the open elements above this one.
    if (depth_ > xml_max_depth) return XmlError::too_deep(token.offset);
    const std::size_t count = record_count_;
    if (count >= index_limit || text_.size >= index_limit) return XmlError::too_large();
    const auto id = static_cast<std::uint32_t>(count);
    const std::uint8_t before = take_blank_run();
    if (before != 0) open_.back().coded = true;
    XmlRecord node;
    const bool short_name = blocked(token.text);
    const NameBlock block = short_name ? name_block(token.text.data(), token.text.size()) : NameBlock{};
    const std::uint32_t name = short_name ? intern_block(token.text, block) : intern_hashed(token.text);
    node.parent = open_.back().id;
    node.text_start = static_cast<std::uint32_t>(text_.size);
    ++stamp_;
    if (!token.attributes.empty()) nodes.mark_attributes(id, static_cast<std::uint32_t>(nodes.attrs.size()));
    // A tag of very many attributes: their list, held while they are read, counts too.
    MemoryCharge token_room;
    if (token.attributes.capacity() >= charge_every) [[unlikely]]
      token_room.settle(token.attributes.capacity() * sizeof(XmlRawAttribute));
    for (const XmlRawAttribute& a : token.attributes) {
      if (!a.has_value) return attribute_error(token, a.name, "has no value");
      if (!a.quoted) return attribute_error(token, a.name, "has an unquoted value");
      if (a.raw.find('<') != std::string_view::npos) return attribute_error(token, a.name, "holds '<'");
      const std::size_t value_start = nodes.values.size();
      if (xml_attribute_is_verbatim(a.raw)) {
        nodes.values.append(a.raw);
      } else {
        std::optional<std::string> value = unescape_xml_attribute(a.raw);
        if (!value) return attribute_error(token, a.name, "holds an invalid or unknown reference");
        nodes.values.append(*value);
      }
      if (nodes.attrs.size() >= index_limit || nodes.values.size() >= index_limit) return XmlError::too_large();
      const std::uint32_t key = intern(a.name);
      if (key >= seen_.size()) seen_.resize(tree_.names.names.size(), 0);
      if (seen_[key] == stamp_) return attribute_error(token, a.name, "is repeated");
      seen_[key] = stamp_;
      if (a.name == "id" || a.name == "xml:id") id_attrs_.emplace_back(static_cast<std::uint32_t>(nodes.attrs.size()), id);
      nodes.attrs.push_back(XmlAttrRecord{key, static_cast<std::uint32_t>(value_start)});
      if ((++attr_count_ & (charge_every - 1)) == 0) [[unlikely]] {
        if (auto failed = charge_tree()) return failed;
      }
    }
    if (depth_ == 1) ++roots_;
    if (reinterpret_cast<const char*>(nodes.records.data()) != record_pages_.data()) [[unlikely]]  // it moved
      record_pages_.start(reinterpret_cast<char*>(nodes.records.data()), nodes.records.capacity() * sizeof(XmlRecord),
                          count * sizeof(XmlRecord));
    record_pages_.ensure((count + 1) * sizeof(XmlRecord));
    nodes.records.push_back(node);
    nodes.gaps.push_back(XmlGaps{before, 0});
    nodes.set_name(id, name);
    ++record_count_;
    if ((record_count_ & (charge_every - 1)) == 0) [[unlikely]] {
      if (auto failed = charge_tree()) return failed;
    }
    open_children_.push_back(OpenChild{id, name});
    if (!token.empty_element) {
      const auto size = short_name ? static_cast<std::uint32_t>(token.text.size()) : unblocked;
      open_.push_back(OpenElement{id, size, open_children_.size(), block});
      ++depth_;
    }
    return std::nullopt;
  }

  [[gnu::always_inline]] std::optional<XmlError> end_tag(const XmlToken& token) {
    if (!inside_root())
      return syntax_error("ill-formed document: end tag '</" + std::string(token.text) +
                          ">' without an open element at byte " + std::to_string(token.offset));
    const OpenElement& innermost = open_.back();
    // Short names, the usual case, compare as their blocks.
    const bool same = innermost.name_size != unblocked && blocked(token.text)
                          ? token.text.size() == innermost.name_size &&
                                name_block(token.text.data(), token.text.size()) == innermost.block
                          : intern(token.text) == tree_.nodes.name(innermost.id);
    if (!same) {
      const std::string_view expected = name_text(tree_.nodes.name(innermost.id));
      return syntax_error("ill-formed document: expected '</" + std::string(expected) + ">', found '</" +
                          std::string(token.text) + ">' at byte " + std::to_string(token.offset));
    }
    if (text_.size >= index_limit) return XmlError::too_large();
    const std::uint8_t before = take_blank_run();
    const std::uint32_t id = innermost.id;
    tree_.nodes.gaps[id].before_end = before;
    tree_.nodes.set_text_end(id, static_cast<std::uint32_t>(text_.size));
    tree_.nodes.set_last(id, static_cast<std::uint32_t>(record_count_ - 1));
    number_children(id, innermost.children_begin);
    open_children_.resize(innermost.children_begin);
    const bool coded = innermost.coded || before != 0;
    open_.pop_back();
    --depth_;
    if (coded) {
      tree_.nodes.mark_gap(id);
      open_.back().coded = true;
    }
    return std::nullopt;
  }

  std::expected<XmlTree, XmlError> finish() {
    std::vector<XmlRecord>& records = tree_.nodes.records;
    if (inside_root()) {
      return std::unexpected(XmlError::unclosed(std::string(name_text(tree_.nodes.name(open_.back().id)))));
    }
    if (roots_ == 0) return std::unexpected(XmlError::no_root());
    if (roots_ > 1) return std::unexpected(XmlError::trailing_content());
    if (auto failed = charge_tree()) return std::unexpected(std::move(*failed));
    XmlNodes& nodes = tree_.nodes;
    nodes.sort_far_words();
    // The document node holds the root element's text; its words come last, so
    // the lists are sorted again (only those entries move).
    records.front().text_start = records[1].text_start;
    nodes.set_text_end(0, nodes.text_end(1));
    nodes.set_last(0, static_cast<std::uint32_t>(records.size() - 1));
    nodes.sort_far_words();
    if (nodes.has_gap(1)) nodes.mark_gap(0);
    tree_.root = 0;
    index_ids();
    return std::move(tree_);
  }

  // When an element closes, its children are the last entries of the list of
  // open elements' children, in document order: numbered by name in one pass (the
  // first of a name gets its place when a second comes), so that paths need no
  // sibling scan.
  void number_children(std::uint32_t parent, std::size_t begin) {
    const std::span<const OpenChild> children = std::span<const OpenChild>(open_children_).subspan(begin);
    if (children.size() < 2) return;
    if (same_name_.size() < tree_.names.names.size()) same_name_.resize(tree_.names.names.size());
    XmlNodes& nodes = tree_.nodes;
    for (const OpenChild& child : children) {
      SameName& seen = same_name_[child.name];
      if (seen.parent != parent) {
        seen = SameName{parent, 1, child.id};
        continue;
      }
      if (++seen.count == 2) nodes.set_place(seen.first, 1);
      nodes.set_place(child.id, seen.count);
    }
  }

  void index_ids() { tree_.ids = XmlIdIndex::of(id_attrs_, tree_.nodes); }

  // What the tree holds so far goes to the budget of the reading open on this
  // thread (a package's member is parsed before any reader of it charges).
  // The records and the text are reserved from the input's bound and written in
  // order, their pages touched only as they are: they count by what is written.
  // Every other table counts by the room it holds, reserved or grown; the name
  // index's slots, at most half full and grown by doubling, by four a name.
  std::optional<XmlError> charge_tree() {
    const XmlNodes& nodes = tree_.nodes;
    const auto room = [](const auto& list) -> std::uint64_t {
      return list.capacity() * sizeof(typename std::decay_t<decltype(list)>::value_type);
    };
    const std::vector<std::string>& names = tree_.names.names;
    charge_.settle(record_count_ * (sizeof(XmlRecord) + sizeof(XmlGaps)) + text_.size + room(nodes.attrs) +
                   room(nodes.attr_first) + room(nodes.attr_marks) + room(nodes.attr_marks_before) +
                   nodes.values.capacity() + room(nodes.gap_marks) + room(nodes.far_names) + room(nodes.far_places) +
                   room(nodes.far_lasts) + room(nodes.far_ends) + room(open_children_) + room(open_) +
                   room(same_name_) + room(seen_) + room(name_slots_) + room(id_attrs_) + room(names) +
                   4 * names.size() * sizeof(std::uint64_t) + name_bytes_);
    if (const auto bound = memory_budget_passed()) return XmlError::over_budget(*bound);
    return std::nullopt;
  }

  // The text since the last tag, when it is one of the common blank runs, leaves
  // the buffer for its code. Every tag asks, so the next run starts after it.
  [[gnu::always_inline]] std::uint8_t take_blank_run() noexcept {
    const std::size_t n = text_.size - gap_from_;
    std::uint8_t code = 0;
    if (n != 0 && n <= max_blank_run) [[likely]] {
      code = blank_code(text_.data + gap_from_, n);
      if (code != 0) text_.size = gap_from_;
    }
    gap_from_ = text_.size;
    return code;
  }

  // An element whose end tag is still to come.
  struct OpenElement {
    std::uint32_t id = 0;
    std::uint32_t name_size = unblocked;  // with `block`, its name's bytes when short
    std::size_t children_begin = 0;       // where its children begin in `open_children_`
    NameBlock block;
    bool coded = false;  // its text so far holds a blank run kept as a code
  };
  static constexpr std::uint32_t unblocked = UINT32_MAX;

  // A child of an open element, with its name id.
  struct OpenChild {
    std::uint32_t id;
    std::uint32_t name;
  };

  // A name of the recent-name cache: its id and its bytes.
  struct RecentName {
    std::uint32_t id = no_xml_index;
    std::uint32_t size = 0;
    NameBlock block;
  };

  XmlTokenizer tokens_;
  // Names and character runs lie in the input, which may be read up to its end.
  const char* input_begin_;
  const char* input_end_;
  HeldText unheld_;
  HeldText& held_;
  bool stepwise_ = false;
  XmlTree tree_;
  PopulatedBlock record_pages_;
  TextSink text_;
  std::size_t gap_from_ = 0;  // the text's size at the last tag
  // The document node and the open elements, the innermost last.
  std::vector<OpenElement> open_;
  std::size_t depth_ = 1;  // open_'s size, kept apart: every token asks for it
  std::size_t record_count_ = 1;  // the records' count, kept apart: every tag asks for it
  // The tree is charged once per this many tags (a power of two).
  static constexpr std::size_t charge_every = std::size_t{1} << 16;
  MemoryCharge charge_;
  std::uint64_t name_bytes_ = 0;  // the heap pieces of the names interned
  std::size_t attr_count_ = 0;    // attributes read, for their charge
  // The children of the open elements so far, each element's after its
  // ancestors'.
  std::vector<OpenChild> open_children_;
  // Per name id, the children of that name of the element last numbered that had one:
  // how many, and the first (element ids are never 0, so a fresh entry matches none).
  struct SameName {
    std::uint32_t parent = 0;
    std::uint32_t count = 0;
    std::uint32_t first = 0;
  };
  std::vector<SameName> same_name_;
  // Per name id, the start tag that last used it as an attribute key.
  std::vector<std::uint64_t> seen_;
  std::uint64_t stamp_ = 0;
  std::uint64_t roots_ = 0;
  std::vector<std::uint32_t> name_slots_;  // name ids by hash; a power of two in size
  std::array<RecentName, 256> recent_;  // the last name seen in each cache slot
  KeyedTextHash name_hasher_;
  // The `id` and `xml:id` attributes with their elements, in document order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> id_attrs_;
};

}  // namespace

// ---- The node table and the id index ----------------------------------------

std::string_view xml_blank_run(std::uint8_t code) noexcept {
  const std::string_view rows(blank_rows.data(), blank_rows.size());
  if (code == 0) return {};
  if (code < 128) return rows.substr(0, code);
  if (code < 192) return rows.substr(blank_row, code - 127u);
  return rows.substr(2 * blank_row, code - 191u);
}

std::pair<std::size_t, std::size_t> XmlNodes::attr_range(NodeId node) const noexcept {
  const std::size_t word = static_cast<std::size_t>(node / 64);
  if (node >= records.size() || word >= attr_marks.size()) return {0, 0};
  if (((attr_marks[word] >> (node % 64)) & 1) == 0) return {0, 0};
  const std::uint64_t below = (std::uint64_t{1} << (node % 64)) - 1;
  const std::size_t rank = attr_marks_before[word] + static_cast<std::size_t>(std::popcount(attr_marks[word] & below));
  if (rank >= attr_first.size()) return {0, 0};
  const std::size_t first = attr_first[rank];
  const std::size_t end = rank + 1 < attr_first.size() ? attr_first[rank + 1] : attrs.size();
  return {first, std::max(first, std::min(end, attrs.size()))};
}

std::string_view XmlNodes::attr_value(std::size_t attr) const noexcept {
  if (attr >= attrs.size()) return {};
  const std::size_t start = attrs[attr].value_start;
  const std::size_t end = attr + 1 < attrs.size() ? attrs[attr + 1].value_start : values.size();
  if (start > end || end > values.size()) return {};
  return std::string_view(values).substr(start, end - start);
}

// The first child follows its parent; each next one follows the last
// descendant of the one before.
void XmlNodes::append_children(NodeId node, std::vector<NodeId>& out) const {
  const XmlRecord* r = record(node);
  if (!r) return;
  const std::size_t last = std::min<std::size_t>(this->last(node), records.size() - 1);
  for (std::size_t child = static_cast<std::size_t>(node) + 1; child <= last;) {
    out.push_back(child);
    const std::size_t next = static_cast<std::size_t>(this->last(child)) + 1;
    if (next <= child) break;  // records not built by the reader could loop
    child = next;
  }
}

std::uint32_t XmlNodes::far_value(const std::vector<XmlFarWord>& far, NodeId node, std::uint32_t none) noexcept {
  const auto at = std::lower_bound(far.begin(), far.end(), node,
                                   [](const XmlFarWord& word, NodeId id) { return word.node < id; });
  return at != far.end() && at->node == node ? at->value : none;
}

void XmlNodes::sort_far_words() {
  for (std::vector<XmlFarWord>* far : {&far_places, &far_lasts, &far_ends})
    std::sort(far->begin(), far->end(), [](const XmlFarWord& a, const XmlFarWord& b) { return a.node < b.node; });
}

XmlNode XmlNodes::operator[](std::size_t node) const {
  XmlNode out;
  const XmlRecord* r = record(node);
  if (!r) return out;
  if (r->parent != no_xml_index) out.parent = r->parent;
  if (const std::uint32_t name = this->name(node); name != no_xml_index) out.name = name;
  out.text_start = r->text_start;
  out.text_end = text_end(node);
  out.place = place(node);
  const auto [first, end] = attr_range(node);
  for (std::size_t a = first; a < end; ++a) out.attrs.push_back(XmlAttr{attrs[a].name, attr_value(a)});
  append_children(node, out.children);
  return out;
}

namespace {

// Eight bytes of an id from `from` as a big-endian number (past its end padded
// with zeros): most comparisons of a sort end on the first two of these,
// without touching the text.
std::uint64_t id_word(std::string_view id, std::size_t from) noexcept {
  std::uint64_t word = 0;
  const std::size_t end = std::min<std::size_t>(id.size(), from + 8);
  for (std::size_t i = from; i < end; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(id[i])} << (56 - 8 * (i - from));
  return word;
}

struct SortedId {
  std::uint64_t head;
  std::uint64_t next;
  std::uint32_t attr;
  std::uint32_t place;  // in the input
};

}  // namespace

XmlIdIndex XmlIdIndex::of(std::span<const std::pair<std::uint32_t, std::uint32_t>> ids, const XmlNodes& nodes) {
  std::vector<SortedId> sorted;
  sorted.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string_view text = nodes.attr_value(ids[i].first);
    sorted.push_back(SortedId{id_word(text, 0), id_word(text, 8), ids[i].first, static_cast<std::uint32_t>(i)});
  }
  const auto text = [&](const SortedId& id) { return nodes.attr_value(id.attr); };
  // Equal keys stay in document order (the input's), so the first of each is kept.
  std::sort(sorted.begin(), sorted.end(), [&](const SortedId& a, const SortedId& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const int order = text(a).compare(text(b));
    return order != 0 ? order < 0 : a.place < b.place;
  });
  XmlIdIndex index;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || text(sorted[i]) != text(sorted[i - 1])) bytes += text(sorted[i]).size();
  index.keys_.reserve(bytes);
  index.entries_.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0 && text(sorted[i]) == text(sorted[i - 1])) continue;  // the first in document order stays
    index.entries_.push_back(Entry{static_cast<std::uint32_t>(index.keys_.size()),
                                   static_cast<std::uint32_t>(text(sorted[i]).size()), ids[sorted[i].place].second});
    index.keys_.append(text(sorted[i]));
  }
  return index;
}

std::optional<std::pair<std::string_view, NodeId>> XmlIdIndex::find(std::string_view id) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [this](const Entry& entry, std::string_view wanted) { return key(entry) < wanted; });
  if (at == entries_.end() || key(*at) != id) return std::nullopt;
  return std::pair<std::string_view, NodeId>(key(*at), at->node);
}

namespace {

// What a finished tree holds: its records and text as written, every other
// table by its room.
std::uint64_t held_tree_bytes(const XmlTree& tree) {
  const XmlNodes& nodes = tree.nodes;
  const auto room = [](const auto& list) -> std::uint64_t {
    return list.capacity() * sizeof(typename std::decay_t<decltype(list)>::value_type);
  };
  std::uint64_t names = room(tree.names.names) + 4 * tree.names.names.size() * sizeof(std::uint64_t);
  for (const std::string& name : tree.names.names) names += string_heap_bytes(name.size());
  return nodes.records.size() * (sizeof(XmlRecord) + sizeof(XmlGaps)) + tree.text.size() + room(nodes.gap_marks) +
         room(nodes.attrs) + nodes.values.capacity() + room(nodes.attr_marks) + room(nodes.attr_marks_before) +
         room(nodes.attr_first) + room(nodes.far_names) + room(nodes.far_places) + room(nodes.far_lasts) +
         room(nodes.far_ends) + names + tree.ids.size() * 3 * sizeof(std::uint32_t);
}

}  // namespace

std::expected<XmlTree, XmlError> parse_xml_tree(std::string_view text, HeldText* held) {
  std::expected<XmlTree, XmlError> tree = [&]() -> std::expected<XmlTree, XmlError> {
    // The room a large document's tree is given up front can pass an address
    // space the budget fits in: the document's refusal, not the caller's fault.
    // Charged to the reading open on this thread, or to one of its own, with
    // the text it reads held beside it (unless it is handed back as it is read):
    // a member's text a run grafts is counted in the run as well.
    const MemoryBudget reading(document_memory_bound());
    const MemoryCharge read_text(held == nullptr ? text.size() : 0);
    try {
      return TreeBuilder(text, held).build();
    } catch (const std::bad_alloc&) {
      release_free_heap();  // what the tree held, for the next reading
      return std::unexpected(XmlError::out_of_memory());
    }
  }();
  // Made inside a reading (a run that grafts a package's member, say), the
  // tree stays charged to it for as long as that reading lasts: what the run
  // gathers over it is counted beside it.
  if (tree) {
    charge_memory(static_cast<std::int64_t>(held_tree_bytes(*tree)));
    if (const auto bound = memory_budget_passed()) return std::unexpected(XmlError::over_budget(*bound));
  }
  return tree;
}

std::expected<XmlAdapter, XmlError> parse_xml_document(std::string_view text) {
  auto tree = parse_xml_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return XmlAdapter(std::move(*tree));
}

std::expected<std::shared_ptr<const XmlAdapter>, XmlError> parse_xml_shared_document(std::string_view text,
                                                                                    HeldText* held) {
  auto tree = parse_xml_tree(text, held);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return std::make_shared<const XmlAdapter>(std::move(*tree));
}

}  // namespace nilvo
