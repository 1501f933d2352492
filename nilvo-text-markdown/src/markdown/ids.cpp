// Heading identifiers: the slug of a heading's text, the uniqueness suffix and
// the attribute block a heading may end with.

#include "nilvo-text-markdown/src/markdown/markdown.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo {

namespace {

bool joins_slug(char32_t c) { return is_query_alnum(c) || c == '-' || c == '.' || c == '_'; }

// An identifier or class name of an attribute block.
bool is_name_char(char32_t c) { return is_query_alnum(c) || c == '-' || c == '_' || c == ':' || c == '.'; }

}  // namespace

std::string heading_slug(std::string_view text) {
  std::string slug;
  bool letter_seen = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (is_query_space(c)) {
      if (letter_seen) slug.push_back('-');
      continue;
    }
    if (!joins_slug(c)) continue;
    // Only what follows the first letter counts; a lower-case mapping of a
    // letter starts with a letter, so the test on `c` decides.
    if (!letter_seen && !is_query_letter(c)) continue;
    letter_seen = true;
    for (char32_t lower : lowercase_mapping(c)) append_utf8(slug, lower);
  }
  return slug.empty() ? std::string("section") : slug;
}

std::string assign_heading_id(HeadingIds& ids, std::optional<std::string_view> explicit_id, std::string_view text) {
  if (explicit_id) {
    ids.counts.try_emplace(std::string(*explicit_id), 0);
    return std::string(*explicit_id);
  }
  std::string slug = heading_slug(text);
  auto [entry, added] = ids.counts.try_emplace(slug, 0);
  if (added) return slug;
  // The count only grows, so a run of taken suffixes is passed once; the
  // suffixed identifier is registered so a later slug cannot take it again.
  std::uint64_t& count = entry->second;
  for (;;) {
    if (__builtin_add_overflow(count, 1, &count)) return slug;
    std::string candidate = slug + "-" + std::to_string(count);
    if (ids.counts.try_emplace(candidate, 0).second) return candidate;
  }
}

std::optional<HeadingAttributes> trailing_heading_attributes(std::string_view text) {
  const std::string_view body = trim_white_space_end(text);
  if (!body.ends_with('}')) return std::nullopt;
  const std::size_t open = body.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view inside = body.substr(open + 1, body.size() - open - 2);
  HeadingAttributes attributes{open, std::nullopt};
  bool any = false;
  std::size_t at = 0;
  auto skip_space = [&] {
    while (at < inside.size()) {
      std::size_t next = at;
      if (!is_query_space(next_code_point(inside, next))) break;
      at = next;
    }
  };
  // A run of name characters from `at`; its length in bytes.
  auto name_run = [&]() -> std::string_view {
    const std::size_t from = at;
    while (at < inside.size()) {
      std::size_t next = at;
      if (!is_name_char(next_code_point(inside, next))) break;
      at = next;
    }
    return inside.substr(from, at - from);
  };
  for (skip_space(); at < inside.size(); skip_space()) {
    const char lead = inside[at];
    if (lead == '#' || lead == '.') {
      ++at;
      const std::string_view name = name_run();
      if (name.empty()) return std::nullopt;
      if (lead == '#' && !attributes.id) attributes.id = std::string(name);
    } else if (lead == '-' && (at + 1 == inside.size() || inside[at + 1] == ' ')) {
      ++at;  // "unnumbered", ignored like a class
    } else {
      const std::string_view key = name_run();
      if (key.empty() || at >= inside.size() || inside[at] != '=') return std::nullopt;
      ++at;
      if (at < inside.size() && (inside[at] == '"' || inside[at] == '\'')) {
        const std::size_t close = inside.find(inside[at], at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        at = close + 1;
      } else {
        const std::size_t from = at;
        while (at < inside.size() && inside[at] != ' ' && inside[at] != '\t' && inside[at] != '"' && inside[at] != '\'')
          ++at;
        if (at == from) return std::nullopt;
      }
    }
    // Items are apart: the next one starts after white space or ends the block.
    if (at < inside.size()) {
      std::size_t next = at;
      if (!is_query_space(next_code_point(inside, next))) return std::nullopt;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return attributes;
}

}  // namespace nilvo
