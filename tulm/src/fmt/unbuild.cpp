#include "tulm/src/fmt/fmt.hpp"

#include "tulm/src/lexer/lexer.hpp"
#include "tulm/src/table/table.hpp"

#include <array>
#include <cstddef>

namespace nilvo {
namespace {

using Assignment = CanonicalLine::Assignment;

constexpr std::array<std::string_view, 9> kFormatWords = {"tulm", "rulm", "dulm", "bulm", "wulm",
                                                          "sulm", "fulm", "cwulm", "mwulm"};

// The byte length of the Unicode White_Space character at the start, or 0.
std::size_t leading_space_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) return 1;
  if (text.size() >= 2 && b0 == 0xc2) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    return b1 == 0x85 || b1 == 0xa0 ? 2 : 0;
  }
  if (text.size() < 3) return 0;
  const auto b1 = static_cast<unsigned char>(text[1]);
  const auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 == 0xe1 && b1 == 0x9a && b2 == 0x80) return 3;  // U+1680
  if (b0 == 0xe3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  if (b0 == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;
  if (b0 == 0xe2 && b1 == 0x81 && b2 == 0x9f) return 3;  // U+205F
  return 0;
}

std::string_view trim_leading_space(std::string_view text) {
  while (const std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  return text;
}


std::string escape_dollars(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    out += c;
    if (c == '$') out += '$';
  }
  return out;
}

}  // namespace

std::string normalise_directive(std::string_view line) {
  std::vector<std::string_view> words;
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  bool declaration = false;
  if (words.size() >= 2 && words[0].starts_with(".!"))
    for (std::string_view word : kFormatWords) declaration = declaration || words[0].substr(2) == word;
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i == 1 && declaration && is_supported_version(words[1])) continue;
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

std::optional<std::vector<std::string>> split_namespace(std::string_view text) {
  if (text.find('"') != std::string_view::npos) return std::nullopt;
  if (text.starts_with('/')) text.remove_prefix(1);
  std::vector<std::string> segments;
  if (text.empty()) return segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view piece = text.substr(start, slash == std::string_view::npos ? slash : slash - start);
    const bool ok = is_plain_identifier(piece) || is_digit_run(piece) || (piece.starts_with('@') && is_plain_identifier(piece.substr(1)));
    if (!ok) return std::nullopt;
    segments.emplace_back(piece);
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

std::expected<std::string, TulmError> unbuild(std::string_view stream) {
  bool dulm = declares_format(stream, "dulm");
  if (!dulm && !declares_format(stream, "rulm"))
    return std::unexpected(
        TulmError::other("unbuild expects a canonical .dulm or .rulm stream (with its format declaration)"));

  std::vector<CanonicalLine> records;
  const auto text = [&](std::string_view t) { records.push_back({CanonicalLine::Text{std::string{t}}}); };
  for (std::size_t start = 0; start < stream.size();) {
    const std::size_t end = stream.find('\n', start);
    std::string_view line = stream.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? stream.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_leading_space(line);

    if (line.empty()) {
      if (!records.empty() && !std::holds_alternative<CanonicalLine::Blank>(records.back().line))
        records.push_back({CanonicalLine::Blank{}});
      continue;
    }
    if (records.empty() && line.starts_with("#!")) continue;
    if (line == ".!dulm" || line == ".!rulm") {
      text(".!tulm");
      continue;
    }
    if (line.starts_with(".!") || line.starts_with(".?")) {
      text(normalise_directive(line));
      continue;
    }

    std::optional<std::string> annotation;
    std::string_view rest = line;
    if (line.starts_with('!')) {
      const std::size_t quote = find_outside_quotes(line, '\'');
      if (quote == std::string_view::npos) {
        text(line);
        continue;
      }
      const std::string_view type = line.substr(1, quote - 1);
      rest = line.substr(quote + 1);
      if (type == "str") {
      } else if (type.starts_with("str?")) {
        annotation = "?" + std::string{type.substr(4)};
      } else {
        annotation = "!" + std::string{type};
      }
    }
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) {
      text(line);
      continue;
    }
    const std::string_view name = rest.substr(0, equals);
    const std::string_view raw_value = rest.substr(equals + 1);
    if (!dulm && raw_value.find('$') != std::string_view::npos) {
      // A reference of a .rulm stream stays as it was written.
      if (annotation) text(*annotation);
      text(rest);
      continue;
    }
    std::string value = dulm ? escape_dollars(raw_value) : std::string{raw_value};

    const std::size_t colons = name.rfind("::");
    std::optional<std::vector<std::string>> segments;
    std::string_view field;
    if (colons != std::string_view::npos) {
      const std::string_view ns = name.substr(0, colons);
      field = name.substr(colons + 2);
      segments = split_namespace(ns);
      if (segments) {
        const bool item = !segments->empty() && segments->back().starts_with('@') && is_digit_run(field);
        if (!is_plain_identifier(field) && !item) segments.reset();
        if (item) field = {};
      }
    }
    if (!segments) {
      if (annotation) text(*annotation);
      text(std::string{name} + "=" + value);
      continue;
    }
    Assignment assignment{std::move(*segments), std::string{field}, {}, std::move(value)};
    if (annotation) assignment.annotations.push_back(std::move(*annotation));
    records.push_back({std::move(assignment)});
  }
  return format_tulm(std::move(records));
}

}  // namespace nilvo
