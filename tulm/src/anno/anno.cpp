// Annotations and constraint lines. The readers work on bytes: every character
// with a meaning here is ASCII, and the bytes of a longer UTF-8 character are
// all above 0x7F, so they fall into the runs that admit any non-ASCII
// character and never end or open anything.

#include "tulm/src/anno/anno.hpp"

#include "tulm/src/unit/unit.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <array>

namespace nilvo {

namespace {

using Item = ConstraintItem;

// Line breaks are not blanks, so they do not separate items.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "/" is left out on purpose: read_type_path joins name runs over it, and after a built-in type it
// opens a pattern.
bool is_name_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

// The cast is needed because char may be signed, and bytes from 0x80 up would then compare as
// negative. "?" and "|" are not in the set, so "kg?src" ends its unit before the "?".
bool is_unit_run_char(char c) {
  return is_ascii_alnum(c) || c == '*' || c == '-' || c == '/' || c == '^' || c == '~' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Checks the bound first, so callers can look past the last character without a test of their own.
bool at(std::string_view text, std::size_t i, char c) { return i < text.size() && text[i] == c; }

// Compares whole words and case: "Int" is not built in and may therefore start a longer path.
bool is_builtin_type(std::string_view word) {
  static constexpr std::array<std::string_view, 8> words{"int", "b64", "str", "map", "bool", "null", "text", "float"};
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

// A name run, then "/" and a name run as long as they follow; a "/" with no
// name after it is left where it is.
std::optional<std::string> read_type_path(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  if (!read_name_run(text, i)) return std::nullopt;
  // A built-in name never continues into a path. In "str/ab/" the type is "str" and "/ab/" is left
  // to be read as a pattern, whereas "core/mime" is read as one name.
  if (is_builtin_type(text.substr(start, i - start))) return std::string(text.substr(start, i - start));
  while (at(text, i, '/') && i + 1 < text.size() && is_name_char(text[i + 1])) {
    ++i;
    read_name_run(text, i);
  }
  return std::string(text.substr(start, i - start));
}

// A unit run that normalises; the run as written.
std::optional<std::string> read_unit_run(std::string_view text, std::size_t& i) {
  std::size_t end = i;
  while (end < text.size() && is_unit_run_char(text[end])) ++end;
  const std::string_view run = text.substr(i, end - i);
  // The longest run must normalise as a whole; no shorter one is tried. The position stays put on
  // failure, because it is moved only after this check.
  if (run.empty() || !normalize_unit_expression(run)) return std::nullopt;
  i = end;
  return std::string(run);
}

// To the next blank, "'" or the end; may be empty.
std::string read_provenance(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && !is_blank(text[i]) && text[i] != '\'') ++i;
  return std::string(text.substr(start, i - start));
}

// "#" then a range or an enumeration.
std::optional<Item::Length> read_length(std::string_view text, std::size_t& i) {
  // Works on a copy of the position, so a length that does not read leaves the caller at the "#".
  std::size_t j = i + 1;
  if (at(text, j, '[')) {
    auto range = read_range(text, j);
    if (!range) return std::nullopt;
    i = j;
    return Item::Length{std::move(*range)};
  }
  if (at(text, j, '{')) {
    auto members = read_enumeration(text, j);
    if (!members) return std::nullopt;
    i = j;
    return Item::Length{std::move(*members)};
  }
  return std::nullopt;
}

// The items every reader shares: "#" length, "/" pattern, "[" range and "{"
// enumeration. None when `i` starts none of them or the item does not read.
std::optional<Item> read_plain_item(std::string_view text, std::size_t& i) {
  // The caller must make sure that the position is inside the text. The readers called here move
  // it past the item on success and leave it alone on failure.
  switch (text[i]) {
    case '#':
      if (auto length = read_length(text, i)) return Item{std::move(*length)};
      return std::nullopt;
    case '/':
      if (auto pattern = read_pattern(text, i)) return Item{std::move(*pattern)};
      return std::nullopt;
    case '[':
      if (auto range = read_range(text, i)) return Item{std::move(*range)};
      return std::nullopt;
    case '{':
      if (auto members = read_enumeration(text, i)) return Item{std::move(*members)};
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool starts_plain_item(char c) { return c == '#' || c == '/' || c == '[' || c == '{'; }

// ".." and ASCII letters; "..lex" may carry a bracketed suffix.
std::optional<Item::Ordering> read_group_ordering(std::string_view text, std::size_t& i) {
  // The caller has already seen the two dots. The name ends at the first non-letter, so
  // "..asc[0,9]" gives the ordering "..asc" and leaves "[0,9]" as a range; after "..lex" the
  // bracket belongs to the ordering.
  std::size_t j = i + 2;
  while (j < text.size() && is_ascii_letter(text[j])) ++j;
  if (text.substr(i, j - i) == "..lex" && at(text, j, '[')) {
    const std::size_t close = text.find(']', j);
    if (close == std::string_view::npos) return std::nullopt;
    j = close + 1;
  }
  Item::Ordering ordering{std::string(text.substr(i, j - i))};
  i = j;
  return ordering;
}

// The items inside "(" ... ")", no blanks; `i` at the "(".
bool read_group(std::string_view text, std::size_t& i, std::vector<Item>& into) {
  // On failure the position and the items gathered so far are left as they are, so the caller must
  // drop both. "()" is accepted and adds nothing.
  ++i;
  while (true) {
    if (i >= text.size()) return false;
    const char c = text[i];
    if (c == ')') {
      ++i;
      return true;
    }
    std::optional<Item> item;
    if (c == '.' && at(text, i + 1, '.')) {
      if (auto ordering = read_group_ordering(text, i)) item = Item{std::move(*ordering)};
    } else {
      item = read_plain_item(text, i);
    }
    if (!item) return false;
    into.push_back(std::move(*item));
  }
}

// The extent of a base annotation in a constraint line: to the first blank
// outside parentheses; inside them patterns, ranges and enumerations are
// skipped whole.
std::size_t annotation_extent(std::string_view text, std::size_t i) {
  // In "!str(/a b/) #[1,2]" the blank inside the parentheses does not count, and the extent is 11,
  // just after the ")". Outside them a pattern gets no such cover: "!str/a b/" is cut after
  // "!str/a", which then fails to parse because its pattern never closes.
  std::size_t depth = 0;
  const auto skip_to = [&](char close) {
    ++i;
    while (i < text.size() && text[i] != close) {
      // Only patterns know escapes, so the character after a backslash is passed over and "\/"
      // does not close one. In ranges and enumerations a backslash is an ordinary character.
      if (close == '/' && text[i] == '\\' && i + 1 < text.size()) ++i;
      ++i;
    }
    if (i < text.size()) ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (depth == 0 && is_blank(c)) break;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The depth is unsigned, so an unmatched ")" must not count down from zero; it is stepped
      // over and left for the parser to judge.
      if (depth > 0) --depth;
    } else if (depth > 0 && (c == '/' || c == '[' || c == '{')) {
      skip_to(c == '/' ? '/' : c == '[' ? ']' : '}');
      continue;
    }
    ++i;
  }
  return i;
}

}  // namespace

// The result is a view into the given text and lives no longer than it. An empty run counts as
// failure and does not move the position.
std::optional<std::string_view> read_name_run(std::string_view text, std::size_t& position) {
  std::size_t end = position;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (end == position) return std::nullopt;
  const std::string_view run = text.substr(position, end - position);
  position = end;
  return run;
}

// Returns what stands between the slashes with its backslashes kept, so "/a\/b/" gives "a\/b". The
// position moves only when the closing slash is found.
std::optional<Item::Pattern> read_pattern(std::string_view text, std::size_t& position) {
  if (!at(text, position, '/')) return std::nullopt;
  for (std::size_t i = position + 1; i < text.size(); ++i) {
    const char c = text[i];
    // A single quote is refused anywhere in a pattern, and a backslash in front does not admit it,
    // as the check below shows.
    if (c == '\'') return std::nullopt;
    if (c == '\\') {
      if (i + 1 >= text.size() || text[i + 1] == '\'') return std::nullopt;
      ++i;
      continue;
    }
    if (c == '/') {
      Item::Pattern pattern{std::string(text.substr(position + 1, i - position - 1))};
      position = i + 1;
      return pattern;
    }
  }
  return std::nullopt;
}

// Reads "re", a delimiter and a body up to the same delimiter, and converts the body to the form
// read_pattern returns: "re#a/b#" gives "a\/b", just as "/a\/b/" does. Both spellings thus end up
// as equal patterns.
std::optional<Item::Pattern> read_re_pattern(std::string_view text, std::size_t& position) {
  if (text.substr(position, 2) != "re" || position + 2 >= text.size()) return std::nullopt;
  const char delimiter = text[position + 2];
  if (std::string_view("#%:;@~").find(delimiter) == std::string_view::npos) return std::nullopt;
  std::string body;
  for (std::size_t i = position + 3; i < text.size(); ++i) {
    const char c = text[i];
    if (c == delimiter) {
      position = i + 1;
      return Item::Pattern{std::move(body)};
    }
    if (c == '\'') return std::nullopt;
    if (c == '\\') {
      // The character after the backslash is copied along with it, so a slash that is already
      // escaped does not get a second backslash below.
      body += c;
      // The delimiter ends the body even after a backslash.
      if (i + 1 < text.size() && text[i + 1] != delimiter && text[i + 1] != '\'') body += text[++i];
      continue;
    }
    // A bare slash is ordinary text between these delimiters but would end a "/" pattern, hence
    // the added escape.
    if (c == '/') body += '\\';
    body += c;
  }
  return std::nullopt;
}

std::optional<Item::Range> read_range(std::string_view text, std::size_t& position) {
  if (!at(text, position, '[')) return std::nullopt;
  // The first "]" closes the range, so a bound cannot contain one.
  const std::size_t close = text.find(']', position + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inside = text.substr(position + 1, close - position - 1);
  const std::size_t comma = inside.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // Split at the first comma; a second one falls into the upper side and is refused below. "[5]"
  // has no comma and is no range.
  const std::string_view sides[] = {inside.substr(0, comma), inside.substr(comma + 1)};
  Item::Range range;
  std::optional<std::string>* slots[] = {&range.low, &range.high};
  for (int k = 0; k < 2; ++k) {
    for (char c : sides[k])
      if (is_blank(c) || c == '\'' || c == ',') return std::nullopt;
    // An empty side leaves its bound unset: "[1,]" has just a lower bound, and "[,]" is accepted
    // with neither.
    if (!sides[k].empty()) *slots[k] = std::string(sides[k]);
  }
  position = close + 1;
  return range;
}

std::optional<Item::Enumeration> read_enumeration(std::string_view text, std::size_t& position) {
  if (!at(text, position, '{')) return std::nullopt;
  const std::size_t close = text.find('}', position + 1);
  // "{}" is refused, but empty members are not: "{a,}" gives "a" and an empty one.
  if (close == std::string_view::npos || close == position + 1) return std::nullopt;
  const std::string_view inside = text.substr(position + 1, close - position - 1);
  Item::Enumeration enumeration;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inside.find(',', start);
    const std::string_view member = inside.substr(start, comma == std::string_view::npos ? inside.npos : comma - start);
    for (char c : member)
      if (is_blank(c) || c == '\'') return std::nullopt;
    enumeration.members.emplace_back(member);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  position = close + 1;
  return enumeration;
}

// Reads the whole text or nothing: anything left over makes it none. After "!" comes either a unit
// alone or a type name followed by its parts.
std::optional<Annotation> parse_annotation(std::string_view text) {
  if (!text.starts_with('!')) return std::nullopt;
  Annotation annotation;
  std::size_t i = 1;

  // The form without a type, such as "!:kg" or "!:kg?src". It takes nothing but a unit and a
  // provenance, so constraints and union members are refused here.
  if (at(text, i, ':')) {
    ++i;
    auto unit = read_unit_run(text, i);
    if (!unit) return std::nullopt;
    annotation.unit = std::move(unit);
    if (i == text.size()) return annotation;
    if (text[i] != '?') return std::nullopt;
    ++i;
    annotation.provenance = read_provenance(text, i);
    if (i != text.size()) return std::nullopt;
    return annotation;
  }

  const std::size_t start = i;
  const auto word = read_name_run(text, i);
  if (!word) return std::nullopt;
  // The element is a single name run and not a path, so "!map<a/b>" is refused. A "map" without
  // "<" is read as a plain type below.
  if (*word == "map" && at(text, i, '<')) {
    ++i;
    const auto element = read_name_run(text, i);
    if (!element || !at(text, i, '>')) return std::nullopt;
    ++i;
    annotation.type_name = "map";
    annotation.map_element = std::string(*element);
  } else {
    // Goes back to the start because the word just read may be only the first part of a path. The
    // dereference cannot fail, as a name run was found at this very place.
    i = start;
    annotation.type_name = *read_type_path(text, i);
  }

  // Constraints belong to the union member read last, or to the annotation before any "|". In
  // "!int[0,9]|str#[1,4]" the range goes to the annotation and the length to the "str" member.
  const auto add = [&](Item item) {
    auto& into = annotation.members.empty() ? annotation.constraints : annotation.members.back().constraints;
    into.push_back(std::move(item));
  };
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c)) {
      while (i < text.size() && is_blank(text[i])) ++i;
      // After a blank nothing but a "re" pattern is accepted, and it must be followed by a blank
      // or the end. A trailing blank therefore makes the whole annotation fail.
      auto pattern = read_re_pattern(text, i);
      if (!pattern || (i < text.size() && !is_blank(text[i]))) return std::nullopt;
      add(Item{std::move(*pattern)});
    } else if (starts_plain_item(c)) {
      auto item = read_plain_item(text, i);
      if (!item) return std::nullopt;
      add(std::move(*item));
    } else if (c == '(') {
      std::vector<Item> group;
      if (!read_group(text, i, group)) return std::nullopt;
      // The group is dissolved into its items, so the result does not show whether parentheses
      // were written.
      for (Item& item : group) add(std::move(item));
    } else if (c == ':') {
      ++i;
      auto unit = read_unit_run(text, i);
      if (!unit) return std::nullopt;
      (annotation.members.empty() ? annotation.unit : annotation.members.back().unit) = std::move(unit);
    } else if (c == '?') {
      ++i;
      // Belongs to the whole annotation even after a "|". It runs to the next blank or quote, so a
      // ":" or "|" after the "?" is part of it and starts nothing new.
      annotation.provenance = read_provenance(text, i);
    } else if (c == '|') {
      ++i;
      auto name = read_type_path(text, i);
      if (!name) return std::nullopt;
      annotation.members.push_back(UnionMember{std::move(*name), {}, std::nullopt});
    } else {
      return std::nullopt;
    }
  }
  return annotation;
}

// Reads a line of items that may stand with or without blanks between them. An empty or blank line
// gives an empty list, which differs from none, the answer to a line that does not read.
std::optional<std::vector<ConstraintItem>> parse_constraint_line(std::string_view text) {
  std::vector<ConstraintItem> items;
  std::size_t i = 0;
  while (true) {
    // Remembers where the blanks began, so the "r" case below can tell whether any were skipped.
    const std::size_t before = i;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) return items;
    const char c = text[i];
    std::optional<Item> item;
    if (c == '!') {
      // The annotation is cut out first because parse_annotation would otherwise claim a following
      // " re#...#" as its own; here that pattern becomes a separate item of the line.
      const std::size_t end = annotation_extent(text, i);
      auto annotation = parse_annotation(text.substr(i, end - i));
      // An annotation with a provenance is valid by itself but not as the base of a constraint
      // line.
      if (!annotation || annotation->provenance) return std::nullopt;
      item = Item{Item::BaseAnnotation{Box<Annotation>(std::move(*annotation))}};
      i = end;
    } else if (starts_plain_item(c)) {
      item = read_plain_item(text, i);
    } else if (c == '&') {
      ++i;
      if (auto name = read_name_run(text, i)) item = Item{Item::NamedType{std::string(*name)}};
    } else if (c == '.' && at(text, i + 1, '.')) {
      // Takes everything up to the next blank, unlike the ordering in a group: "..asc[0,9]" is a
      // single item here.
      const std::size_t start = i;
      while (i < text.size() && !is_blank(text[i])) ++i;
      item = Item{Item::Ordering{std::string(text.substr(start, i - start))}};
    } else if (c == 'r' && (i == 0 || i != before)) {
      auto pattern = read_re_pattern(text, i);
      if (pattern && (i == text.size() || is_blank(text[i]))) item = Item{std::move(*pattern)};
    }
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
}

// Tests the shape alone, so month 99 or hour 99 passes; callers must not take a true result as a
// real date.
bool is_provenance_instant(std::string_view text) {
  // '9' marks a digit; every other byte must match as written.
  auto fits = [&](std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t k = 0; k < shape.size(); ++k) {
      if (shape[k] == '9' ? !is_ascii_digit(text[k]) : text[k] != shape[k]) return false;
    }
    return true;
  };
  return fits("9999-99-99T99:99:99Z") || fits("99999999T999999Z");
}

// Rewrites the compact form and returns any other text unchanged, whether or not it is an instant:
// "20240501T000001Z" becomes "2024-05-01T00:00:01Z".
std::string normalize_provenance_instant(std::string_view text) {
  if (text.size() != 16 || !is_provenance_instant(text)) return std::string(text);
  std::string out;
  out.reserve(20);
  out.append(text.substr(0, 4)).append("-").append(text.substr(4, 2)).append("-").append(text.substr(6, 2));
  // The compact form has its "T" at index 8, so the hour starts at 9.
  out.append("T").append(text.substr(9, 2)).append(":").append(text.substr(11, 2)).append(":");
  out.append(text.substr(13, 2)).append("Z");
  return out;
}

}  // namespace nilvo
