/*
 * Turns a string into a stream of 64-bit collation elements, one unit at a time. next() hands out
 * buffered elements; when they are used up it takes a code point, tries it as half of a digraph if
 * the table is weighted, and otherwise looks it up alone in the tailored table, then the base
 * table, then computes an element. A null `weighted` pointer in the view marks an ordered table,
 * and several steps branch on it. Reading backwards shrinks the text from its end and reverses the
 * elements within a unit.
 */
#include "farnesk/src/elements/elements.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace nilvo::farnesk {

namespace {

enum class CaseClass : std::uint8_t { Lower, Upper, Other };

// The two bounds spare ICU a lookup for code points below the first non-ASCII letters with these
// properties. Title-case letters such as U+01C5 have neither property and come out as Other.
CaseClass case_class(char32_t c) {
  if (c >= 'a' && c <= 'z') return CaseClass::Lower;
  if (c >= 'A' && c <= 'Z') return CaseClass::Upper;
  if (c >= 0xC0 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE)) return CaseClass::Upper;
  if (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE)) return CaseClass::Lower;
  return CaseClass::Other;
}

bool is_lower(char32_t c) { return case_class(c) == CaseClass::Lower; }

// The start of the code point that ends at `end`: back over at most three
// continuation bytes to a lead byte whose sequence ends exactly there, or
// else the last byte alone (read as U+FFFD).
std::size_t previous_start(std::string_view text, std::size_t end) {
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    const std::size_t at = end - back;
    const auto byte = static_cast<unsigned char>(text[at]);
    // Example: in C3 A9 the scan steps over A9 to C3, whose sequence ends at `end`, so both bytes
    // are one code point. In 61 A9 it reaches 61, whose sequence ends one byte early, so A9 stands
    // alone.
    if ((byte & 0xC0) == 0x80) continue;
    std::size_t after = at;
    next_code_point(text, after);
    return after == end ? at : end - 1;
  }
  return end - 1;
}

}  // namespace

// The view borrows the table's elements and permutation, so the table must stay alive and unmoved
// while streams read it.
ElementTableView table_view(const OrderedTable& table) {
  return ElementTableView{&table.elements, nullptr, nullptr, table.reorder ? &*table.reorder : nullptr};
}

ElementTableView table_view(const WeightedTable& table, const FoldTable& fold) {
  return ElementTableView{&table.elements, &table, &fold, table.reorder ? &*table.reorder : nullptr};
}

std::uint64_t implicit_element(std::uint32_t cp) {
  // Spreads the code point over four bytes as 2, 7, 7 and 5 bits, which keeps code point order.
  // Adding 2 keeps the lower bytes off 0 and 1. U+4E00 gives 0xE0067202.
  const std::uint32_t primary = (0xE0 + (cp >> 19)) << 24 | (0x02 + ((cp >> 12) & 0x7F)) << 16 |
                                (0x02 + ((cp >> 5) & 0x7F)) << 8 | (0x02 + (cp & 0x1F));
  return make_element(primary, 0x0500, 0x05);
}

std::optional<char32_t> ElementIter::take() {
  // A code point pushed back by digraph() comes first, even when the text is used up; has_more()
  // does not count it.
  if (pushed_) {
    const char32_t c = *pushed_;
    pushed_.reset();
    return c;
  }
  if (!has_more()) return std::nullopt;
  if (forward_) return next_code_point(text_.substr(0, end_), start_);
  const std::size_t at = previous_start(text_, end_);
  std::size_t cursor = at;
  const char32_t c = next_code_point(text_.substr(0, end_), cursor);
  end_ = at;
  return c;
}

// Reads one code point ahead and returns true only after adding the whole unit. `c` is the first
// letter when reading forward and the second when reading backwards, hence the two letter lists.
// Both must be sorted for the binary search.
bool ElementIter::digraph(char32_t c, char32_t folded) {
  const WeightedTable& table = *view_.weighted;
  const std::vector<char32_t>& letters = forward_ ? table.first_letters : table.second_letters;
  if (!std::binary_search(letters.begin(), letters.end(), folded)) return false;
  if (!has_more()) return false;
  const std::optional<char32_t> n = take();
  const char32_t x = forward_ ? c : *n;
  const char32_t y = forward_ ? *n : c;
  const auto resolve = [&](char32_t letter) -> std::pair<char32_t, std::optional<std::uint64_t>> {
    const char32_t f = fold_code_point(*view_.fold, letter);
    const auto found = std::lower_bound(table.decompositions.begin(), table.decompositions.end(), f,
                                        [](const MarkDecomposition& d, char32_t key) { return d.key < key; });
    if (found != table.decompositions.end() && found->key == f) return {found->base, found->mark_element};
    return {f, std::nullopt};
  };
  // Base and mark are separated so that an accented spelling still finds its digraph; the marks
  // are added after it.
  const auto [x_base, x_mark] = resolve(x);
  const auto [y_base, y_mark] = resolve(y);
  const bool x_lower = is_lower(x);
  const bool y_lower = is_lower(y);
  // One bit per spelling: 1 for ch, 2 for cH, 4 for Ch, 8 for CH. Anything not lower case,
  // caseless letters included, counts as upper here. The entry's mask says which spellings it
  // accepts.
  const std::uint8_t pattern = x_lower ? (y_lower ? 1 : 2) : (y_lower ? 4 : 8);
  for (const DigraphEntry& entry : table.digraphs) {
    if (entry.first != x_base || entry.second != y_base || (entry.case_patterns & pattern) == 0) continue;
    std::uint64_t element = entry.element;
    if (pattern == 2) element = with_tertiary(element, 0x43);
    if (pattern == 4) element = with_tertiary(element, 0x45);
    if (pattern == 8) element = with_tertiary(element, 0x85);
    std::array<std::uint64_t, 3> unit{};
    std::size_t size = 0;
    unit[size++] = element;
    if (x_mark) unit[size++] = *x_mark;
    if (y_mark) unit[size++] = *y_mark;
    for (std::size_t i = 0; i < size; ++i) add(forward_ ? unit[i] : unit[size - 1 - i]);
    return true;
  }
  // The second letter was already consumed from the text, so it is kept for the next take().
  pushed_ = *n;
  return false;
}

void ElementIter::ordered_unit(char32_t c, std::uint64_t element) {
  // A bucket gives a code point one primary; the marks of its base entry
  // (the acute of á, the macron of ō) follow it, so that accented letters
  // still differ from the bare ones at the secondary level.
  std::array<std::uint64_t, kMaxUnitElements> unit{};
  std::size_t size = 0;
  unit[size++] = element;
  // Starts at 1 because the tailored element replaces the base entry's first one. Later elements
  // with a primary of their own are dropped, and the mask clears the low byte of the marks.
  if (const std::optional<ElementRun> run = base_elements(base_, c))
    for (std::size_t i = 1; i < run->size() && size < unit.size(); ++i)
      if (primary_of((*run)[i]) == 0) unit[size++] = (*run)[i] & ~std::uint64_t{0xFF};
  for (std::size_t i = 0; i < size; ++i) add(forward_ ? unit[i] : unit[size - 1 - i]);
}

void ElementIter::unit_of_code_point(char32_t c, char32_t folded) {
  const auto& elements = *view_.elements;
  // Elements of an ordered table were already permuted by build_ordered_table, so they are added
  // as they are; permuting again would move them twice.
  if (const auto found = elements.find(c); found != elements.end()) {
    if (view_.weighted == nullptr) {
      ordered_unit(c, found->second);
      return;
    }
    add(found->second);
    return;
  }
  if (view_.weighted != nullptr && folded != c) {
    if (const auto found = elements.find(folded); found != elements.end()) {
      // With lower case first, 0x05, 0x45 and 0x85 sort in that order; level_key reverses it for
      // upper case first.
      std::uint8_t tertiary = 0x45;
      switch (case_class(c)) {
        case CaseClass::Upper: tertiary = 0x85; break;
        case CaseClass::Lower: tertiary = tertiary_of(found->second) >= 0x06 ? tertiary_of(found->second) : 0x05; break;
        case CaseClass::Other: break;
      }
      add(with_tertiary(found->second, tertiary));
      return;
    }
  }
  if (const std::optional<ElementRun> run = base_elements(base_, c)) {
    if (run->empty()) {
      // next() reads one element after every unit without checking, so a code point with an empty
      // run needs a placeholder. Zero has no key at any level and is skipped.
      add(0);
      return;
    }
    // A run past the buffer is cut at its end; the embedded table has none.
    const std::size_t size = std::min(run->size(), kMaxUnitElements);
    for (std::size_t i = 0; i < size; ++i) {
      std::uint64_t element = (*run)[forward_ ? i : size - 1 - i] & ~std::uint64_t{0xFF};
      if (view_.permutation != nullptr) element = permuted(element, *view_.permutation);
      add(element);
    }
    return;
  }
  add(implicit_element(c));
}

std::optional<std::uint64_t> ElementIter::next() {
  if (read_ < count_) return buffer_[read_++];
  // add() appends at count_, so both positions return to 0 before a new unit is filled.
  count_ = 0;
  read_ = 0;
  const std::optional<char32_t> c = take();
  if (!c) return std::nullopt;
  const char32_t folded = view_.weighted != nullptr ? fold_code_point(*view_.fold, *c) : *c;
  // The null test must come first, since digraph() dereferences the weighted table.
  if (view_.weighted == nullptr || !digraph(*c, folded)) unit_of_code_point(*c, folded);
  return buffer_[read_++];
}

}  // namespace nilvo::farnesk
