#pragma once

// The import of DSL dictionary sources (the plain-text source format of a
// dictionary program) into brudenswak documents. It takes bytes and texts
// and opens nothing: the caller reads the source, inflates a ".dsl.dz" and
// reads the abbreviations file that `dsl_include_name` names, confined to
// the dictionary's directory.
//
// The road of a source:
// - `decode_dsl_bytes`: gzip bytes are refused; UTF-16 by its byte-order
//   mark only (`decode_utf16_source`), UTF-8 with a mark, valid UTF-8 as it
//   is, else Windows-1251 when "#SOURCE_CODE_PAGE Cyrillic" stands in the
//   first 8 lines and Latin-1 otherwise; CR LF and CR become LF.
// - `split_dsl_source`: «{{…}}» comments (nesting) dropped, the four headers
//   the import reads, then cards of headword lines and indented body lines
//   (or the headers alone, which is all `dsl_include_name` reads).
// - `convert_dsl_markup`: one line's bracket tags, escapes, "~" and «<<…>>»
//   references as inlines, with its media names and margin; `close_dsl_tag`
//   says what each tag becomes.
// - `dsl_headword_forms` and the passes of `register_dsl_cards`: display and
//   sort forms, homograph numbers (bank-1, bank-2) and the onym map that
//   references resolve through, so a reference may name a later entry.
// - `build_dsl_entry`: one card as an entry "!": sort key and variants, the
//   head lines (grammar, etymology, pronunciation), media, numbered senses
//   from the markers «1.», «a)» and the margins, and "@" sub-entries.
// - `import_dsl` / `import_dsl_text` (also known as `import_dsl_with_include`
//   with the abbreviations): title "=", languages "=/", abbreviations "[[",
//   then the entries, in that order; `import_dsl_text_each` hands them on as
//   each is made, and says first whether each entry canonicalizes alone
//   (`dsl_entries_stand_alone`), so a reading need not hold the whole tree.
//
// What it keeps true:
// - The source is decoded once into one UTF-8 buffer; the split cards are
//   views into it (or into the split source's comment-free copy) until they
//   are converted, and each card's views and headword forms are given back
//   (with their charge) once its entry is made.
// - Bounds, each a "dsl import: …" error (kind `Resource`): a source over
//   `dsl_max_source_bytes` (1 GiB), a card over `dsl_max_card_bytes` (16 MiB),
//   markup nested deeper than `dsl_max_markup_nesting` (256) open tags, and
//   more written for "~" in one import than 64 times the source plus 1 MiB
//   (at most `dsl_max_tilde_bytes`, 1 GiB; each "~" repeats the headword, so
//   a short source could ask for far more than it holds), refused before the
//   text is built. The
//   converter keeps its open tags on an explicit stack; nothing recurses on
//   the input's nesting. The split and the registry are charged to the memory
//   budget as they grow, and more cards than it leaves room for
//   (`check_memory_budget`, a block each) are refused before they are registered.
// - The caller's file reads are its own: `#INCLUDE` names a regular file of
//   the dictionary's own folder, never reached through a link out of it.
// - Each import is independent; a failed import returns no partial tree.
//
// Example:
//   auto doc = import_dsl_text("#NAME Test\n\nbank\n\t[p]n[/p]\n\t1. shore\n", std::nullopt);
//   // doc->blocks: "=" line «Test», then entry "!" «bank» with "=&" «n» and sense 1.

#include "gemsu/src/parser/parser.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo::gemsu {

// ---------------------------------------------------------------- UTF-16

struct Utf16Decoder {
  std::string_view remaining;  // an even number of bytes
  bool little_endian = true;
  std::optional<std::uint16_t> pending;

  Utf16Decoder(std::string_view bytes, bool little) noexcept
      : remaining(bytes.substr(0, bytes.size() & ~std::size_t{1})), little_endian(little) {}
};

struct Utf16Step {
  enum class Kind : std::uint8_t { Character, Unpaired, End };
  Kind kind = Kind::End;
  char32_t character = 0;  // Character only
  std::uint16_t unit = 0;  // Unpaired only
};

// The bytes after a byte-order mark (not passed in), decoded in one pass and
// never refused: an unpaired surrogate becomes U+FFFD, an odd last byte is
// dropped, and a second mark stays as U+FEFF.
//   decode_utf16_source("\x41\x00", true) == "A"
Utf16Step next_utf16_char(Utf16Decoder& decoder) noexcept;
std::string decode_utf16_source(std::string_view bytes, bool little_endian);

// ---------------------------------------------------------------- bounds and errors

inline constexpr std::size_t dsl_max_source_bytes = std::size_t{1} << 30;
inline constexpr std::size_t dsl_max_card_bytes = std::size_t{16} << 20;
inline constexpr std::size_t dsl_max_markup_nesting = 256;
inline constexpr std::uint64_t dsl_max_tilde_bytes = std::uint64_t{1} << 30;

// "dsl import: {detail}", kind `Resource`.
GemsuError dsl_import_error(std::string_view detail);

// ---------------------------------------------------------------- decoding

// The source's text with LF line ends; fails only on gzip bytes and on a
// source over the size bound.
Result<std::string> decode_dsl_bytes(std::string_view bytes);

// ---------------------------------------------------------------- splitting

// The cards (`DslCard`, the tree steps' type: headwords and body lines) are
// views into the text given to `split_dsl_source`, or into `own_text` when
// comments had to be removed: keep that text alive while they are read.
struct DslSource {
  std::optional<std::string> name;
  std::optional<std::string> index_language;
  std::optional<std::string> contents_language;
  std::optional<std::string> include;
  std::vector<DslCard> cards;
  std::unique_ptr<const std::string> own_text;
  // What the cards and the comment-free copy hold, charged to the reading
  // open on this thread while the split lives.
  MemoryCharge charge;
  std::uint64_t charged = 0;  // what `charge` holds now
  // The split stopped past the reading's budget: the cards are not all there.
  bool over_budget = false;
};

// With `headers_only`, the headers and no cards: the split stops at the
// first line that is none. The split is charged as it grows and stops past the
// memory budget (`over_budget`), or after a card that passes the card bound
// (the import refuses it).
DslSource split_dsl_source(std::string_view text, bool headers_only = false);
// Gives back the card's line views (the card is left empty) and their charge:
// the import lets each card go once its entry is made.
void release_dsl_card(DslSource& source, std::size_t index) noexcept;

// The text without double quotes at either end (every one of them).
std::string_view dsl_strip_quotes(std::string_view text) noexcept;

// ---------------------------------------------------------------- languages

// «English» → «en», «Ancient Greek» → «grc»; unknown names lowercased (ASCII)
// with spaces as "-".
std::string language_code(std::string_view name);

// ---------------------------------------------------------------- markup

// Lookup key → onym; the first registration of a key wins. A dictionary
// registers a key or more a card, a million cards and more: the keys' and
// onyms' characters sit in one buffer, an onym once for all its keys, each key
// a record of offsets found through an open table (`TextSlots`; about 40 bytes a
// key, where a map of strings took about 100).
class DslOnymMap {
 public:
  // Where an onym's characters are kept.
  struct Onym {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  DslOnymMap() = default;
  DslOnymMap(std::initializer_list<std::pair<std::string_view, std::string_view>> items);

  // The onym's characters kept for the keys about to name it.
  Onym keep_onym(std::string_view onym);
  // Adds `key` unless it is in; whether it was added.
  bool add(std::string_view key, Onym onym);
  std::optional<std::string_view> find(std::string_view key) const noexcept;
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  void reserve(std::size_t keys) {
    entries_.reserve(keys);
    slots_.reserve(keys);
  }
  // What the map holds on the heap, its room included.
  std::uint64_t heap_bytes() const noexcept;

 private:
  struct Entry {
    std::uint32_t key_at;
    std::uint32_t key_size;
    Onym onym;
  };
  std::string_view text(std::uint32_t at, std::uint32_t size) const noexcept { return {chars_.data() + at, size}; }
  std::uint32_t keep(std::string_view chars);

  std::string chars_;
  std::vector<Entry> entries_;
  TextSlots slots_;
};

struct DslContext {
  std::string headword;           // what "~" stands for
  std::string contents_language;  // the genos of [trn]
  const DslOnymMap* onyms = nullptr;  // none: the empty map
  // Bytes written for "~" so far, shared by one import's conversions; past
  // `dsl_max_tilde_bytes` a conversion fails. None: no count is kept beyond
  // the line's own.
  std::uint64_t* tilde_bytes = nullptr;
  // Where the count stops: an import allows 64 times its text plus 1 MiB.
  std::uint64_t tilde_limit = dsl_max_tilde_bytes;
};

// The "~" bytes an import of `source_bytes` may write: 64 times the source
// plus 1 MiB, never past `dsl_max_tilde_bytes`.
inline std::uint64_t dsl_tilde_limit(std::uint64_t source_bytes) {
  const std::uint64_t cap = dsl_max_tilde_bytes;
  if (source_bytes > cap / 64) return cap;
  return std::min<std::uint64_t>(cap, source_bytes * 64 + (std::uint64_t{1} << 20));
}

struct DslMarkup {
  InlineList inlines;
  std::vector<std::string> media;  // [s] names, in the order the tags close
  std::uint8_t margin = 0;         // the digit of the line's last [mN]
};

// Fails only on markup nested deeper than `dsl_max_markup_nesting` and on
// "~" written past the context's `tilde_limit`.
Result<DslMarkup> convert_dsl_markup(const DslContext& context, std::string_view line);

struct DslClosedTag {
  InlineList inlines;
  std::optional<std::string> media;
};
DslClosedTag close_dsl_tag(const DslContext& context, std::string_view name, const std::optional<std::string>& argument,
                           InlineList children);

// A ">" monosim naming the onym of the entry the text names.
GemsuInline dsl_reference(const DslOnymMap& onyms, std::string_view text);
// The reference with its words kept as its text: a diaphane of the ">"
// monosim and the words (the monosim alone when there are none).
GemsuInline dsl_reference_with_words(const DslOnymMap& onyms, InlineList words);
// Texts, and the children of inline sims and diaphanes.
std::string dsl_plain_text(const InlineList& inlines);
// The words between white-space runs joined by one space.
inline std::string join_words(std::string_view text) { return normalize_text_run(text); }
// Leading white space off a first text inline, trailing off a last one; a
// text left empty goes.
void trim_edge_texts(InlineList& inlines);
// [text], or [text, text without combining marks after NFD] when they differ.
std::vector<std::string> lookup_keys(std::string_view text);
// The onym of a headword text with its homograph number; "" when none.
std::string dsl_onym(std::string_view text, std::optional<std::uint64_t> homograph);

// ---------------------------------------------------------------- headwords

struct DslHeadwordForms {
  std::string display;  // braces dropped, their content kept
  std::string sort;     // braced content dropped too
};
Result<DslHeadwordForms> dsl_headword_forms(std::string_view line);

// The import's passes over the cards: per card, its first headword's forms
// and homograph number (both none for a card without headwords), and the onym
// map of display forms, then sort forms, then alternative headwords.
struct DslRegistry {
  // Behind a pointer each: a card's forms are given back once its entry is
  // made, and an empty slot is a word, not the forms' room.
  std::vector<std::unique_ptr<DslHeadwordForms>> forms;
  std::vector<std::optional<std::uint64_t>> homographs;
  DslOnymMap onyms;
  MemoryCharge charge;  // what the tables hold, while they live
  std::uint64_t charged = 0;  // what `charge` holds now
  // Every entry canonicalizes alone as it would in the whole document: no two
  // entries or sub-entries share a base onym unless numbered 1..n, no two
  // share an onym (`dsl_entries_stand_alone`).
  bool entries_alone = false;
};
bool dsl_entries_stand_alone(std::span<const DslCard> cards, const DslRegistry& registry,
                             const std::vector<std::string>& onyms);
Result<DslRegistry> register_dsl_cards(std::span<const DslCard> cards);
// Gives back a card's forms and their charge once its entry is made (the onym
// map stays: a later card may name this one).
void release_dsl_forms(DslRegistry& registry, std::size_t index) noexcept;

// ---------------------------------------------------------------- card bodies

struct SenseNode {
  enum class Kind : std::uint8_t { Numeric, Alphabetic };
  BlockList content;
  std::vector<SenseNode> sub_senses;
  Kind kind = Kind::Numeric;
  std::uint8_t level = 0;
};

// A paragraph holding one inline sim.
GemsuBlock dsl_line_sim(std::string_view symbol, InlineList children, std::vector<std::string> genoses);
// The sense ":" numbered n, its sub-senses numbered from 1.
GemsuBlock sense_block(SenseNode node, std::uint64_t number);
// The senses as `sense_block` 1, 2, … in order.
BlockList number_senses(std::vector<SenseNode> senses);
// The leading usage labels of a line as grammar, and the rest; none when the
// line does not begin with one.
std::optional<std::pair<InlineList, InlineList>> split_grammar_labels(const InlineList& inlines);
// One card as an entry "!"; the context's headword is replaced by the entry's
// display form. `first_forms`, when given, are the first headword's forms
// (the registry made them already).
Result<GemsuBlock> build_dsl_entry(std::span<const std::string_view> headwords, std::span<const std::string_view> body,
                                   std::optional<std::uint64_t> homograph, const DslContext& context,
                                   const DslHeadwordForms* first_forms = nullptr);

// ---------------------------------------------------------------- import

// The `#INCLUDE` value of a source, decoded (or of its decoded text), read
// from its headers; the caller resolves it.
Result<std::optional<std::string>> dsl_include_name(std::string_view bytes);
std::optional<std::string> dsl_include_name_of_text(std::string_view text);
Result<GemsuDocument> import_dsl(std::string_view bytes, std::optional<std::string_view> abbreviations);
inline Result<GemsuDocument> import_dsl_with_include(std::string_view bytes,
                                                     std::optional<std::string_view> abbreviations) {
  return import_dsl(bytes, abbreviations);
}
Result<GemsuDocument> import_dsl_text(std::string_view text, std::optional<std::string_view> abbreviations);

// What `import_dsl_text` makes, handed on a top-level block at a time as each
// is made (the title, the languages, the abbreviations, then an entry a card),
// so a reading may convert and free each before the next; the first error
// ends the import. `plan` is told once the cards are registered, before the
// first block.
struct DslImportPlan {
  std::size_t entries = 0;        // at most; a card without headwords makes none
  std::size_t lines = 0;          // the cards' lines, a bound on what they make most of the time
  bool entries_alone = false;     // `DslRegistry::entries_alone`
};
Result<void> import_dsl_text_each(std::string_view text, std::optional<std::string_view> abbreviations,
                                  const std::function<void(const DslImportPlan&)>& plan, const BlockSink& sink);

}  // namespace nilvo::gemsu
