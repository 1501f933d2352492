#pragma once

// The collation elements of one string under one collator's table, produced
// on demand, forward or a tergo (from the last code point to the first; each
// unit's elements then come in reverse, so digraphs are still read in writing
// order). A weighted table adds its digraphs, with their case spellings and
// accented letters, and gives an upper-case letter the weights of its folded
// tailored form. A code point an ordered table holds takes its element and
// then the marks of its base entry. Code points the table does not hold take their base
// elements, and those without any an implicit element computed from the code
// point. Nothing is allocated: the pending elements of a unit sit in a fixed
// buffer.

#include "farnesk/src/ordered/ordered.hpp"
#include "farnesk/src/reorder/reorder.hpp"
#include "farnesk/src/table/table.hpp"
#include "farnesk/src/weighted/weighted.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace nilvo::farnesk {

// What an element stream reads besides the base table.
struct ElementTableView {
  const std::unordered_map<std::uint32_t, std::uint64_t>* elements = nullptr;
  const WeightedTable* weighted = nullptr;  // digraphs, letters and decompositions; none for an ordered table
  const FoldTable* fold = nullptr;          // with a weighted table
  const LeadBytePermutation* permutation = nullptr;
};

ElementTableView table_view(const OrderedTable& table);
ElementTableView table_view(const WeightedTable& table, const FoldTable& fold);

// The element the stream computes for a code point without base elements.
std::uint64_t implicit_element(std::uint32_t cp);

// A unit's elements beyond this are not produced (the embedded base table's
// longest entry has 18).
inline constexpr std::size_t kMaxUnitElements = 24;

class ElementIter {
 public:
  ElementIter(const ElementTableView& view, const BaseTable& base, std::string_view text, bool forward)
      : view_(view), base_(base), text_(text), end_(text.size()), forward_(forward) {}

  std::optional<std::uint64_t> next();

 private:
  std::optional<char32_t> take();
  bool has_more() const noexcept { return start_ < end_; }
  void unit_of_code_point(char32_t c, char32_t folded);
  void ordered_unit(char32_t c, std::uint64_t element);
  bool digraph(char32_t c, char32_t folded);
  void add(std::uint64_t element) {
    if (count_ < buffer_.size()) buffer_[count_++] = element;
  }

  ElementTableView view_;
  const BaseTable& base_;
  std::string_view text_;
  std::size_t start_ = 0;
  std::size_t end_;
  bool forward_;
  std::optional<char32_t> pushed_;
  std::array<std::uint64_t, kMaxUnitElements> buffer_{};
  std::size_t count_ = 0;
  std::size_t read_ = 0;
};

// The next element of the stream, or none at its end.
inline std::optional<std::uint64_t> collation_elements(ElementIter& iter) { return iter.next(); }

}  // namespace nilvo::farnesk
