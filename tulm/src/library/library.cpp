#include "tulm/src/library/library.hpp"

#include "tulm/src/unit/unit.hpp"

#include <vector>

namespace nilvo {

std::optional<DimensionLine> parse_dimension_line(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (words.size() == 3) return std::nullopt;
    words.push_back(line.substr(start, i - start));
  }
  if (words.empty() || words.size() > 2) return std::nullopt;
  const bool base = words[0] == "$";
  if (!base && !normalize_unit_expression(words[0])) return std::nullopt;
  DimensionLine dimension{std::string(words[0]), std::nullopt, std::nullopt};
  if (words.size() == 1) return base ? std::optional(dimension) : std::nullopt;
  const std::string_view second = words[1];
  if (second.starts_with('@')) {
    if (!base || second.size() == 1) return std::nullopt;
    dimension.base_name = std::string(second.substr(1));
    return dimension;
  }
  if (base) return std::nullopt;
  const std::size_t slash = second.find('/');
  if (!is_decimal_number(second.substr(0, slash))) return std::nullopt;
  if (slash != std::string_view::npos && !is_decimal_number(second.substr(slash + 1))) return std::nullopt;
  dimension.factor = std::string(second);
  return dimension;
}

}  // namespace nilvo
