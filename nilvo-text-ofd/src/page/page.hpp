#pragma once

// One OFD page (or page template) content file read into positioned text
// runs, and the runs of a whole package assembled into lines: sorted by page,
// baseline and left edge, runs sharing a page and a bit-identical baseline
// joined into one line with the union of their boxes. Coordinates stay in the
// document's own units; nothing is transformed. The XML helpers here are the
// package reader's too: names compared by their local part, exactly.
// Numbers go through `std::from_chars` after one leading '+' is dropped; a
// result that is not finite counts as malformed.

#include "nilvo-base/src/value/value.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

namespace nilvo {

struct OfdRun {
  std::string text;  // as decoded, not trimmed
  double baseline = 0, left = 0, right = 0, top = 0, bottom = 0;
  std::uint32_t page = 0;
};

struct PageContent {
  std::optional<std::pair<double, double>> size;  // the page's own Area box
  std::vector<std::string> template_ids;
  std::vector<OfdRun> runs;
};

struct OfdLine {
  std::string text;
  double baseline = 0, x = 0, y = 0, width = 0, height = 0;
  std::uint32_t page = 0;
};

// The first attribute whose local name is `local`, references resolved; an
// attribute whose value does not resolve is passed over.
std::optional<std::string> ofd_attribute_value(const StrictXmlEvent& element, std::string_view local);

// A finite number as written ("+1.5", "2e3"); none otherwise.
std::optional<double> parse_ofd_number(std::string_view text);

// The first four numbers of a box "x y width height" split at White_Space;
// none when fewer than four parse.
std::optional<std::array<double, 4>> parse_box(std::string_view text);

// Appends the character data of a text or reference event; an entity other
// than the predefined five gives nothing. Other events append nothing.
void decode_text(const StrictXmlEvent& event, std::string& out);

// Elements open one inside another before a part is refused.
inline constexpr std::size_t ofd_nesting_bound = 1000;

// One pass over an OFD XML part: character data joined across references
// (CDATA gives nothing) and handed over whole before the next tag; `stack`
// holds the local names of the open elements, pushed after `element` sees a
// start and popped after `end`; `is_open` asks a count kept beside it, so a
// deep part costs no more per event than a flat one.
class OfdXmlVisitor {
 public:
  virtual ~OfdXmlVisitor() = default;
  virtual void element(const StrictXmlEvent& event, std::string_view local, bool empty) = 0;
  virtual void end(std::string_view local) = 0;
  virtual void text(std::string data) = 0;

  bool is_open(std::string_view local) const;
  void push(std::string_view local);
  void pop();
  std::vector<std::string_view> stack;

 private:
  std::unordered_map<std::string_view, std::size_t> open_;
};

// The XML reader's error text on failure, or "elements nested deeper than
// 1000 levels".
std::optional<std::string> walk_ofd_xml(std::string_view text, OfdXmlVisitor& visitor);

// The runs, size and template references of one content file (UTF-8); the
// failure is "page {number}: {the XML reader's text}".
std::expected<PageContent, std::string> read_page_content(std::string_view content, std::uint32_t page);

// The lines of all runs in reading order (the runs are sorted in place).
std::vector<OfdLine> assemble_lines(std::vector<OfdRun> runs);

}  // namespace nilvo
