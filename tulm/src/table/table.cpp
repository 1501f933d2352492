// The words of a table section header, read under the notation's quote rule.

#include "tulm/src/table/table.hpp"

#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

// Walks the text with the quote rule and calls `cut` at every byte outside
// quotes that `ends` accepts.
template <typename Ends, typename Cut>
void scan_outside_quotes(std::string_view text, Ends ends, Cut cut) {
  // A quote that is not closed stays open to the end, so no cut happens after it.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // Inside quotes a doubled quote stands for one quote character; both are skipped and the
      // quoted state stays on.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && ends(text[i])) {
      cut(i);
    }
  }
}

// Gives nothing for an empty text, a non-digit or a value beyond 64 bits. parse_table_constraints
// tests all_digits first, so there a failure means overflow.
std::optional<std::uint64_t> bound_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    if (__builtin_mul_overflow(value, 10ULL, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_digit(c)) return false;
  return true;
}

std::optional<ConstraintAlternative> read_alternative(std::string_view alternative) {
  if (alternative.size() >= 2 && alternative.ends_with("=!")) {
    UniqueKey key;
    for (std::string_view piece : split_outside_quotes(alternative, ',')) {
      // Each column needs its own mark, so "a,b=!" does not read.
      if (piece.size() < 2 || !piece.ends_with("=!")) return std::nullopt;
      auto name = parse_column_name(piece.substr(0, piece.size() - 2), false);
      if (!name) return std::nullopt;
      key.columns.push_back(std::move(*name));
    }
    return key;
  }
  const auto pieces = split_outside_quotes(alternative, '=');
  // Exactly one "=" may stand outside quotes.
  if (pieces.size() != 2) return std::nullopt;
  auto target = parse_table_reference(pieces[1]);
  if (!target) return std::nullopt;
  auto column = parse_column_name(pieces[0], false);
  if (!column) return std::nullopt;
  return Reference{std::move(*column), std::move(*target)};
}

}  // namespace

// Runs of blanks give no empty words, and blanks inside quotes do not split. The words are views
// into text, which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  scan_outside_quotes(
      text, [](char c) { return c == ' ' || c == '\t'; },
      [&](std::size_t at) {
        if (at > start) words.push_back(text.substr(start, at - start));
        start = at + 1;
      });
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

// Follows the same quote rule as scan_outside_quotes but returns at the first hit, which that walk
// cannot do; the two must change together. A quote as target is never found, because quotes are
// handled first.
std::size_t find_outside_quotes(std::string_view text, char target) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && text[i] == target) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Unlike split_words, this keeps empty pieces: "a||b" gives three, and the empty one then fails in
// read_alternative.
std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  scan_outside_quotes(
      text, [separator](char c) { return c == separator; },
      [&](std::size_t at) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
      });
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string> parse_column_name(std::string_view text, bool allow_bound_words) {
  if (text.starts_with('"')) {
    // Three characters are the least a quoted name can have, so an empty name does not read.
    if (text.size() < 3 || !text.ends_with('"')) return std::nullopt;
    const std::string_view inner = text.substr(1, text.size() - 2);
    std::string name;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      name += inner[i];
      // Skips the second quote of a pair, so the name "a""b" becomes a"b.
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return name;
  }
  if (text.empty() || !(is_ascii_letter(text.front()) || text.front() == '_')) return std::nullopt;
  for (char c : text)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return std::nullopt;
  // Unquoted, these two words are kept for the bounds; a quoted "min" has already been returned
  // above.
  if (!allow_bound_words && (text == "min" || text == "max")) return std::nullopt;
  return std::string(text);
}

std::optional<TableReference> parse_table_reference(std::string_view text) {
  const std::size_t marker = text.find("/*::");
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  const std::string_view path = text.substr(0, marker);
  if (!path.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> segments;
  std::string_view rest = path.substr(1);
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1))
    segments.push_back(rest.substr(0, slash));
  segments.push_back(rest);
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    // Only the last segment may start with "@", and doubled slashes are refused.
    if (segments[i].empty() || segments[i].starts_with('@')) return std::nullopt;
  }
  const std::string_view last = segments.back();
  if (last.size() < 2 || !last.starts_with('@')) return std::nullopt;
  // Skips the four characters of the marker. Here min and max are allowed as bare names.
  auto field = parse_column_name(text.substr(marker + 4), true);
  if (!field) return std::nullopt;
  return TableReference{std::string(path), std::move(*field)};
}

// Each word is a bound or a rule whose alternatives are parted by "|". One unreadable word fails
// the whole header, no words give empty constraints, and a repeated bound keeps the last value.
std::optional<TableConstraints> parse_table_constraints(const std::vector<std::string_view>& words) {
  TableConstraints constraints;
  for (std::string_view word : words) {
    // Without digits after it, as in "min=x", the word is tried as a rule and fails there, since
    // min is not accepted as a bare column name.
    if (word.starts_with("min=") && all_digits(word.substr(4))) {
      constraints.min = bound_value(word.substr(4));
      if (!constraints.min) return std::nullopt;
      continue;
    }
    if (word.starts_with("max=") && all_digits(word.substr(4))) {
      constraints.max = bound_value(word.substr(4));
      if (!constraints.max) return std::nullopt;
      continue;
    }
    ConstraintRule rule;
    for (std::string_view alternative : split_outside_quotes(word, '|')) {
      auto read = read_alternative(alternative);
      if (!read) return std::nullopt;
      rule.push_back(std::move(*read));
    }
    constraints.rules.push_back(std::move(rule));
  }
  return constraints;
}

std::string unquote_text(std::string_view text) {
  // The length test keeps a lone quote from serving as both opening and closing one. Text without
  // both quotes is returned unchanged.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

}  // namespace nilvo
