#include "nilvo-text/src/bib/bib.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

using BibKind = TextBlockKind;

constexpr ReferenceStandard all_reference_standards[] = {ReferenceStandard::Gost, ReferenceStandard::Gb7714,
                                                         ReferenceStandard::Cmos, ReferenceStandard::Ams};

// Fewer letters than this cannot make a title and an author or year, so such
// blocks are never handed to the costly reader.
constexpr std::size_t entry_letters_needed = 8;

bool is_list_item_kind(BibKind kind) noexcept {
  return kind == BibKind::unordered_item || kind == BibKind::ordered_item;
}

bool is_entry_candidate_kind(BibKind kind) noexcept { return kind == BibKind::paragraph || is_list_item_kind(kind); }

// Asides are left out: what is said beside the text cites nothing.
bool is_citing_kind(BibKind kind) noexcept {
  return is_entry_candidate_kind(kind) || kind == BibKind::footnote || kind == BibKind::endnote;
}

bool is_note_body_block(const TextBlock& b) noexcept { return is_note_kind(b.kind) && !b.callout; }

// Stops at the wanted count, so a long block costs no more than its first letters.
bool has_entry_letters(std::string_view text) noexcept {
  std::size_t letters = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (bibref_detail::is_ref_letter(next_code_point(text, at)) && ++letters == entry_letters_needed) return true;
  }
  return false;
}

std::optional<std::uint64_t> parent_of(const std::vector<TextBlock>& blocks, std::uint64_t at) noexcept {
  const auto& parent = blocks[at].parent;
  // A parent always has the lower index; anything else is no parent to walk by.
  if (parent && *parent < at) return parent;
  return std::nullopt;
}

// Per block, whether some ancestor (itself not counted) passes `test`; one
// pass, since a parent's index is below its child's.
template <class Test>
std::vector<char> below_blocks_where(const std::vector<TextBlock>& blocks, const Test& test) {
  std::vector<char> below(blocks.size(), 0);
  for (std::uint64_t at = 0; at < blocks.size(); ++at) {
    if (const auto parent = parent_of(blocks, at)) below[at] = below[*parent] || test(blocks[*parent]);
  }
  return below;
}

std::string unknown_standard_message(std::string_view standard) {
  std::string message = "unknown standard ";
  append_debug_quote(message, standard);
  message += " for references= \u2014 this build reads ";
  bool first = true;
  for (const ReferenceStandard known : all_reference_standards) {
    if (!first) message += ", ";
    message += reference_standard_word(known);
    first = false;
  }
  return message;
}

// The number an entry has in its ordered list, when it has one.
std::optional<std::int64_t> list_number(const TextModel& model, std::uint64_t block) {
  const std::vector<TextBlock>& blocks = model.blocks;
  std::optional<std::uint64_t> item;
  if (blocks[block].kind == BibKind::ordered_item) {
    item = block;
  } else if (const auto parent = parent_of(blocks, block); parent && blocks[*parent].kind == BibKind::ordered_item) {
    item = parent;
  }
  if (!item) return std::nullopt;
  const auto list = parent_of(blocks, *item);
  if (!list) return std::nullopt;
  const std::span<const std::uint64_t> siblings = blocks[*list].children;
  const auto it = std::find(siblings.begin(), siblings.end(), *item);
  if (it == siblings.end()) return std::nullopt;
  return blocks[*list].parts().extras().start + static_cast<std::int64_t>(it - siblings.begin());
}

struct CitationScan {
  std::uint64_t block = 0;
  // Where blocks scanned on their own (or never scanned) lie in this block's
  // text, sorted: a citation there belongs to them.
  std::vector<ByteSpan> holes;
};

// The blocks whose text is scanned for citations, each with the parts of its
// text that belong to another scanned block, an entry or an aside, so that
// a citation is found once, in the innermost block that holds it.
std::vector<CitationScan> citation_scans(const TextModel& model, const std::unordered_set<std::uint64_t>& entries) {
  const std::vector<TextBlock>& blocks = model.blocks;
  const std::size_t n = blocks.size();
  std::vector<char> in_entry(n, 0);
  std::vector<char> in_aside(n, 0);
  std::vector<char> scanned(n, 0);
  std::vector<char> hole(n, 0);
  // The nearest ancestor that is a hole or scanned: only there does a hole cut.
  std::vector<std::optional<std::uint64_t>> nearest_hole(n);
  std::vector<std::optional<std::size_t>> scan_of(n);
  std::vector<CitationScan> scans;
  for (std::uint64_t at = 0; at < n; ++at) {
    const TextBlock& b = blocks[at];
    const bool entry = entries.contains(at);
    const bool aside = b.kind == BibKind::aside && !b.callout;
    if (const auto parent = parent_of(blocks, at)) {
      in_entry[at] = in_entry[*parent];
      in_aside[at] = in_aside[*parent];
      nearest_hole[at] = hole[*parent] ? parent : nearest_hole[*parent];
    }
    in_entry[at] = in_entry[at] || entry;
    in_aside[at] = in_aside[at] || aside;
    scanned[at] = is_citing_kind(b.kind) && !b.callout && !in_entry[at] && !in_aside[at] && b.text.size > 0;
    hole[at] = scanned[at] || entry || aside;
    if (scanned[at]) {
      scan_of[at] = scans.size();
      scans.push_back(CitationScan{at, {}});
    }
    if (!hole[at] || !nearest_hole[at] || !scanned[*nearest_hole[at]]) continue;
    const TextSlice outer = blocks[*nearest_hole[at]].text;
    const TextSlice inner = b.text;
    if (inner.size == 0 || inner.start < outer.start || inner.start + inner.size > outer.start + outer.size) continue;
    const auto from = static_cast<std::uint32_t>(inner.start - outer.start);
    scans[*scan_of[*nearest_hole[at]]].holes.push_back(ByteSpan{from, static_cast<std::uint32_t>(from + inner.size)});
  }
  for (CitationScan& scan : scans) {
    std::sort(scan.holes.begin(), scan.holes.end(),
              [](const ByteSpan& a, const ByteSpan& b) { return a.start < b.start; });
  }
  return scans;
}

std::vector<PendingCitation> find_pending_citations(const TextModel& model,
                                                    const std::unordered_set<std::uint64_t>& entries,
                                                    std::span<const ReferenceEntry> index) {
  // A search per citation, so many citations of a long list stay cheap.
  const AuthorYearIndex by_author(index);
  std::vector<PendingCitation> pending;
  for (const CitationScan& scan : citation_scans(model, entries)) {
    const std::string_view text = block_text(model, scan.block);
    std::size_t next_hole = 0;
    for (CitationMarker& marker : find_citation_markers(text)) {
      while (next_hole < scan.holes.size() && scan.holes[next_hole].end <= marker.start) ++next_hole;
      if (next_hole < scan.holes.size() && scan.holes[next_hole].start <= marker.start) continue;
      std::optional<std::string> key;
      if (marker.kind == CitationMarker::Kind::Numeric) {
        key = std::move(marker.number);
      } else {
        key = by_author.match(marker.author, marker.year);
      }
      if (key) pending.push_back(PendingCitation{std::move(*key), scan.block, std::move(marker.locator)});
    }
  }
  return pending;
}

}  // namespace

std::vector<ReferenceBlock> find_reference_blocks(const TextModel& model, ReferenceStandard standard) {
  const std::vector<TextBlock>& blocks = model.blocks;
  const std::string_view word = reference_standard_word(standard);
  const std::vector<char> in_note = below_blocks_where(blocks, is_note_body_block);
  std::vector<ReferenceBlock> entries;
  for (std::uint64_t at = 0; at < blocks.size(); ++at) {
    const TextBlock& b = blocks[at];
    if (!is_entry_candidate_kind(b.kind) || b.callout || in_note[at]) continue;
    // The item, not its paragraph, is the entry.
    if (b.kind == BibKind::paragraph) {
      if (const auto parent = parent_of(blocks, at); parent && is_list_item_kind(blocks[*parent].kind)) continue;
    }
    const std::string_view text = block_text(model, at);
    if (!has_entry_letters(text)) continue;
    auto read = parse_reference(word, text);
    if (!read || !*read) continue;
    BibReference& reference = **read;
    if (!find_named_entry(reference.fields, "title")) continue;
    if (!find_named_entry(reference.fields, "year") && !find_named_entry(reference.fields, "author")) continue;
    entries.push_back(ReferenceBlock{at, std::move(reference)});
  }
  return entries;
}

std::string reference_key(const TextModel& model, const ReferenceBlock& entry) {
  if (entry.reference.label) return *entry.reference.label;
  if (const auto number = list_number(model, entry.block)) return std::to_string(*number);
  std::string key;
  if (const auto author = reference_field(entry.reference, "author")) key = author->substr(0, author->find_first_of(", "));
  if (const auto year = reference_field(entry.reference, "year")) key += *year;
  return key;
}

std::expected<std::uint64_t, std::string> apply_reference_standard(TextModel& model, std::string_view standard) {
  drop_derived_indexes(model);
  const auto known = reference_standard(standard);
  if (!known) return std::unexpected(unknown_standard_message(standard));
  if (model.blocks.empty()) return 0;
  std::vector<ReferenceBlock> entries = find_reference_blocks(model, *known);
  if (entries.empty()) return 0;

  // Keys first: a number reads the list as it stands.
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const ReferenceBlock& entry : entries) keys.push_back(reference_key(model, entry));

  std::vector<ReferenceEntry> index;
  index.reserve(entries.size());
  std::unordered_set<std::uint64_t> entry_blocks;
  entry_blocks.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReferenceBlock& entry = entries[i];
    TextBlock& b = model.blocks[entry.block];
    b.kind = BibKind::bib;
    b.edit().name = keys[i];
    b.edit().attributes = owned_reference_fields(entry.reference.fields);
    b.edit().edit_extras().genus = entry.reference.kind;
    b.own_text = std::string(block_text(model, entry.block));
    index.push_back(ReferenceEntry{std::move(keys[i]), find_named_entry(entry.reference.fields, "author"),
                                   find_named_entry(entry.reference.fields, "year")});
    entry_blocks.insert(entry.block);
  }
  // An entry no longer bears tier text, so the token index is rebuilt on its next use.
  model.token_index.reset();

  for (PendingCitation& citation : find_pending_citations(model, entry_blocks, index)) {
    const std::uint64_t at = push_block(model.blocks, BibKind::cit, citation.block);
    TextBlock& made = model.blocks[at];
    made.internal = true;
    made.edit().target = std::move(citation.key);
    made.edit().edit_extras().locator = std::move(citation.locator);
  }

  // Every link the cross-reference step makes is made again, so none is left
  // pointing where the new keys and entries no longer lead.
  for (TextBlock& b : model.blocks) {
    if (!b.parts().cited_by.empty()) b.edit().cited_by.clear();
    if (b.kind == BibKind::cit || (b.kind == BibKind::ref && b.internal)) {
      if (b.has_parts()) b.edit().link.reset();
      b.dangling = false;
    }
  }
  model.anchors = link_cross_references(model.blocks);
  if (model.bib_field_names.empty()) model.bib_field_names = to_owned_field_names(latin_field_aliases());
  return entries.size();
}

void set_bib_field_names(TextModel& model, BibFieldNames names) {
  model.bib_field_names = std::move(names);
  drop_derived_indexes(model);
}

BibFieldNames to_owned_field_names(const std::map<std::string, std::string>& names) {
  BibFieldNames owned;
  owned.reserve(names.size());
  for (const auto& [alias, field] : names) owned.emplace(alias, field);
  return owned;
}

}  // namespace nilvo
