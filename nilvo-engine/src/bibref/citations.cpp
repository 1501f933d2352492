// In-text citation markers: author and year in parentheses, list numbers in
// brackets, and the match of an author-year citation to a list entry.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace nilvo {

using namespace bibref_detail;

namespace {

// A blank locator becomes none rather than an empty string.
std::optional<std::string> locator_of(std::string_view text) {
  const std::string_view v = trim(text);
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

// Reads "Smith, 2004: 15" as author, year and locator. Content that does not fit adds no marker.
// `start` and `end` cover the parentheses themselves.
void read_author_year(std::string_view content, std::size_t start, std::size_t end,
                      std::vector<CitationMarker>& out) {
  const std::string_view v = trim(content);
  std::size_t at = 0;
  // Stops at the first four digits in a row; only this run is tested as the year.
  for (; at + 4 <= v.size(); ++at)
    if (is_digit(v[at]) && is_digit(v[at + 1]) && is_digit(v[at + 2]) && is_digit(v[at + 3])) break;
  // True exactly when the loop found no run, including content shorter than four bytes.
  if (at + 4 > v.size()) return;
  const std::string_view year = v.substr(at, 4);
  const int value = (year[0] - '0') * 1000 + (year[1] - '0') * 100 + (year[2] - '0') * 10 + (year[3] - '0');
  if (value < 1500 || value > 2099) return;
  // The second argument is a set of characters, so trailing commas and spaces go in whatever order
  // they stand.
  const std::string_view author = trim(strip_end(v.substr(0, at), ", "));
  if (author.empty() || !begins_with_letter(author)) return;
  // A digit before the year means this is not a plain name: "(see p. 12, 2004)" is refused.
  for (char c : author)
    if (is_digit(c)) return;
  CitationMarker marker;
  marker.kind = CitationMarker::Kind::AuthorYear;
  marker.author = std::string(author);
  marker.year = std::string(year);
  const std::string_view after = trim(v.substr(at + 4));
  // Only a colon or comma opens a locator: "2004, p. 15" gives "p. 15", while the letter in
  // "2004a" is passed over.
  if (!after.empty() && (after.front() == ':' || after.front() == ',')) marker.locator = locator_of(after.substr(1));
  marker.start = start;
  marker.end = end;
  out.push_back(std::move(marker));
}

// The digit test rules out signs and blanks, and from_chars reports a value beyond 32 bits, so an
// overlong number gives none instead of a wrapped value.
std::optional<std::uint32_t> number_of(std::string_view digits) {
  if (!all_digits(digits)) return std::nullopt;
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The numbers of a range piece «4–6», or none when it is no range the
// reader takes (at most 50 numbers).
std::optional<std::pair<std::uint32_t, std::uint32_t>> range_of(std::string_view piece) {
  const std::size_t hyphen = piece.find('-');
  const std::size_t en = piece.find("\u2013");
  // npos is the largest size_t, so the smaller position is the dash that exists, or the earlier
  // one of two.
  const std::size_t dash = std::min(hyphen, en);
  if (dash == std::string_view::npos) return std::nullopt;
  // The hyphen takes one byte, the en dash three. Blanks around the dash stay in the pieces and
  // make number_of refuse them.
  const std::size_t width = dash == hyphen ? 1 : 3;
  const auto first = number_of(piece.substr(0, dash));
  const auto last = number_of(piece.substr(dash + width));
  // The order is checked before the subtraction, which would wrap on unsigned values. A difference
  // of 49 is allowed, so 4–53 passes with 50 numbers.
  if (!first || !last || *last < *first || *last - *first > 49) return std::nullopt;
  return std::pair{*first, *last};
}

// Gives one marker per number, all with the same span: "3, 5–7, p. 12" makes four markers, for 3,
// 5, 6 and 7, each with the locator "p. 12".
void read_numeric(std::string_view content, std::size_t start, std::size_t end, std::vector<CitationMarker>& out) {
  const std::string_view v = trim(content);
  if (v.empty() || !is_digit(v.front())) return;
  std::vector<std::string> numbers;
  std::optional<std::string> locator;
  std::size_t from = 0;
  while (from <= v.size()) {
    std::size_t cut = v.find_first_of(";,", from);
    if (cut == std::string_view::npos) cut = v.size();
    const std::string_view piece = trim(v.substr(from, cut - from));
    from = cut + 1;
    if (piece.empty()) continue;
    if (number_of(piece)) {
      // A single number keeps its typed form, so "007" stays as it is, while the numbers of a
      // range are written anew.
      numbers.emplace_back(piece);
      continue;
    }
    if (contains(piece, "-") || contains(piece, "\u2013")) {
      if (const auto range = range_of(piece)) {
        // The end is tested after the push, so a range that ends at the largest 32-bit value stops
        // before `n` could wrap.
        for (std::uint32_t n = range->first;; ++n) {
          numbers.push_back(std::to_string(n));
          if (n == range->second) break;
        }
        continue;
      }
    }
    // Other text before any number means the brackets hold no citation, as in "[3D]".
    if (numbers.empty()) return;
    // A later piece of this sort replaces an earlier one, so the last becomes the locator.
    locator = std::string(piece);
  }
  for (std::string& number : numbers) {
    CitationMarker marker;
    marker.kind = CitationMarker::Kind::Numeric;
    marker.number = std::move(number);
    marker.locator = locator;
    marker.start = start;
    marker.end = end;
    out.push_back(std::move(marker));
  }
}

// The cited author's first word, lower-cased, without a trailing 等; none
// when nothing is left (an empty key would match any author of the year).
std::optional<std::string> cited_author_key(std::string_view author) {
  // Cuts at the first comma or space, so "Smith et al." gives "smith".
  std::string_view key = author.substr(0, author.find_first_of(", "));
  constexpr std::string_view etal = "\u7b49";
  while (key.ends_with(etal)) key.remove_suffix(etal.size());
  if (key.empty()) return std::nullopt;
  return lower_text(key);
}

}  // namespace

// Pairs each opening character with the next closing one of its kind and hands the content to the
// matching reader. Markers come out in text order. The scan goes on after the closing character,
// so openings inside a pair are not looked at by themselves.
std::vector<CitationMarker> find_citation_markers(std::string_view text) {
  std::vector<CitationMarker> markers;
  // Where the next ')' and ']' stand at or after the scan, so an opening
  // character never closed costs no rescan.
  std::size_t next_paren = text.find(')');
  std::size_t next_bracket = text.find(']');
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find_first_of("([", at);
    if (open == std::string_view::npos) break;
    const bool paren = text[open] == '(';
    std::size_t& closing = paren ? next_paren : next_bracket;
    // `closing` refers to one of the two cursors, and a search runs only when that cursor lies
    // behind the opening. Once it is npos it stays so.
    if (closing != std::string_view::npos && closing <= open) closing = text.find(paren ? ')' : ']', open + 1);
    if (closing == std::string_view::npos) {
      // Only this one character is skipped, as the other kind of bracket may still close later.
      at = open + 1;
      continue;
    }
    const std::size_t close = closing;
    const std::string_view content = text.substr(open + 1, close - open - 1);
    if (paren)
      read_author_year(content, open, close + 1, markers);
    else
      read_numeric(content, open, close + 1, markers);
    at = close + 1;
  }
  return markers;
}

// Returns the first entry in list order with the same year and an author that begins with the key.
// AuthorYearIndex::match gives the same answer without going through the whole list.
std::optional<std::string> match_author_year(std::string_view author, std::string_view year,
                                             std::span<const ReferenceEntry> entries) {
  const std::optional<std::string> key = cited_author_key(author);
  if (!key) return std::nullopt;
  const std::string& lowered = *key;
  for (const ReferenceEntry& entry : entries) {
    if (!entry.year || *entry.year != year || !entry.author) continue;
    if (lower_text(*entry.author).starts_with(lowered)) return entry.id;
  }
  return std::nullopt;
}

// Groups the authors by year in sorted order and adds to each year a table of least list
// positions, so that a match can find the earliest entry among neighbours without visiting them.
AuthorYearIndex::AuthorYearIndex(std::span<const ReferenceEntry> entries) {
  ids_.reserve(entries.size());
  std::vector<std::pair<std::string_view, Author>> rows;
  for (const ReferenceEntry& entry : entries) {
    const auto position = static_cast<std::uint32_t>(ids_.size());
    // Entries without a year or author are stored too, which keeps each position equal to the
    // index in `ids_`.
    ids_.push_back(entry.id);
    if (entry.year && entry.author) rows.push_back({*entry.year, Author{lower_text(*entry.author), position}});
  }
  // Equal years must be adjacent for the grouping below, and both searches in match rely on this
  // same order of years and lowered authors.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second.lowered != b.second.lowered) return a.second.lowered < b.second.lowered;
    return a.second.position < b.second.position;
  });
  for (auto& [year, author] : rows) {
    if (years_.empty() || years_.back().year != year) years_.push_back(Year{std::string(year), {}, {}});
    years_.back().authors.push_back(std::move(author));
  }
  for (Year& y : years_) {
    const std::size_t n = y.authors.size();
    y.least.emplace_back();
    for (const Author& a : y.authors) y.least.back().push_back(a.position);
    // Row k holds the least position of each 2^k neighbouring authors, built from two halves of
    // the row below. Five authors give rows of 5, 4 and 2 values.
    for (std::size_t width = 1; width * 2 <= n; width *= 2) {
      const std::vector<std::uint32_t>& below = y.least.back();
      std::vector<std::uint32_t> row(n - width * 2 + 1);
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::min(below[i], below[i + width]);
      // `below` refers into `least`, and this push may move its rows, so the new row is finished
      // first.
      y.least.push_back(std::move(row));
    }
  }
}

std::optional<std::string> AuthorYearIndex::match(std::string_view author, std::string_view year) const {
  const auto y = std::lower_bound(years_.begin(), years_.end(), year,
                                  [](const Year& a, std::string_view b) { return a.year < b; });
  if (y == years_.end() || y->year != year) return std::nullopt;
  const std::optional<std::string> key = cited_author_key(author);
  if (!key) return std::nullopt;
  // The authors that begin with the key follow each other from the first not below it.
  const auto& authors = y->authors;
  const auto from = std::lower_bound(authors.begin(), authors.end(), *key,
                                     [](const Author& a, const std::string& k) { return a.lowered < k; });
  const auto to = std::partition_point(from, authors.end(),
                                       [&](const Author& a) { return a.lowered.starts_with(*key); });
  if (from == to) return std::nullopt;
  const auto lo = static_cast<std::size_t>(from - authors.begin());
  const auto count = static_cast<std::size_t>(to - from);
  // Finds the largest power of two not above the count: five authors give level 2, a block of
  // four.
  std::size_t level = 0;
  while ((std::size_t{2} << level) <= count) ++level;
  // Two blocks, one from each end, cover the whole range. With five authors they overlap in three,
  // which does no harm to a minimum.
  const std::uint32_t first =
      std::min(y->least[level][lo], y->least[level][lo + count - (std::size_t{1} << level)]);
  return ids_[first];
}

}  // namespace nilvo
