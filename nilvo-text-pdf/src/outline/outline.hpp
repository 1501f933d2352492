#pragma once

// A PDF's outline (bookmarks) as a flat list of entries in outline order, a
// parent before its children, each with its title, its nesting level and its
// destination resolved to a page number and, for an "XYZ" destination with a
// top, a vertical position. Named destinations come from the catalog's "Dests"
// dictionary first, then from the "Dests" name tree of its "Names" dictionary.
//
// Kept true:
// - Nothing fails: what cannot be read gives fewer entries.
// - Bounded, without recursion: at most `pdf_outline_sibling_limit` items per
//   chain of siblings, depth 0 to `pdf_outline_depth_limit`, each referenced
//   item read once (a "Next" or "First" cycle ends); names followed through
//   at most `pdf_destination_name_limit` levels; name-tree nodes to depth
//   `pdf_name_tree_depth_limit`, each node read at most once per depth.
// - Named destinations are indexed once per outline, giving the answers of a
//   fresh search per item in the search order above (a key that cannot be
//   followed ends its node's search, kids included).

#include "nilvo-pdf/src/reader/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

inline constexpr std::size_t pdf_outline_sibling_limit = 4096;
inline constexpr std::size_t pdf_outline_depth_limit = 64;
inline constexpr std::size_t pdf_destination_name_limit = 8;
inline constexpr std::size_t pdf_name_tree_depth_limit = 32;

struct PdfObjectIdHash {
  std::size_t operator()(const PdfObjectId& id) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
  }
};

// Page object → page number (from 1).
using PdfPageTable = std::unordered_map<PdfObjectId, std::uint32_t, PdfObjectIdHash>;

PdfPageTable pdf_page_table(const std::vector<PdfObjectId>& pages);

struct PdfOutlineEntry {
  std::uint32_t page_number = 1;
  bool has_top = false;
  double top = 0;
  std::string title;  // never empty
  std::uint8_t level = 1;
  // "XYZ"'s left where it gives a number (the column a cut on a page set in columns falls in); not finite else.
  double left = std::numeric_limits<double>::quiet_NaN();
};

// Where a destination lies: a page and, for "XYZ" with numbers, a top and a left.
struct PdfDestination {
  std::uint32_t page_number = 1;
  std::optional<double> top;
  std::optional<double> left;
};

// Every name → the object stored under it, first found wins, in search order.
struct PdfNamedDestinations {
  std::unordered_map<std::string, PdfObject> by_name;
};

std::vector<PdfOutlineEntry> read_pdf_outline(const PdfDocument& document, const PdfPageTable& pages);

// The entries of `item`, its following siblings and all their descendants.
void walk_pdf_outline(const PdfDocument& document, const PdfPageTable& pages, const PdfNamedDestinations& names,
                      const PdfObject& item, std::uint8_t level, std::vector<PdfOutlineEntry>& entries);

std::optional<PdfDestination> resolve_pdf_destination(const PdfDocument& document, const PdfObject& destination,
                                                      const PdfPageTable& pages, const PdfNamedDestinations& names);

// The catalog's "Dests" entries, then the name tree's string keys.
PdfNamedDestinations index_pdf_named_destinations(const PdfDocument& document);

// The destination stored under a name: a dictionary's "D", else the object.
std::optional<PdfObject> find_named_destination(const PdfDocument& document, const PdfNamedDestinations& names,
                                                std::string_view name);

// Adds a name tree's string keys (first found wins) to `into`.
void lookup_pdf_name_tree(const PdfDocument& document, const PdfObject& node, PdfNamedDestinations& into);

}  // namespace nilvo
