#include "nilvo-base/src/names/names.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <optional>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- globs

namespace {

std::string at_character(std::size_t index) { return " at character " + std::to_string(index + 1); }

std::string quoted_char(char32_t c) {
  std::string out = "'";
  append_utf8(out, c);
  out += '\'';
  return out;
}

}  // namespace

std::expected<Glob, std::string> compile_glob(std::string_view pattern) {
  const std::u32string text = to_code_points(pattern);
  Glob glob;
  glob.source_ = std::string(pattern);
  std::vector<GlobItem>& items = glob.items_;

  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = text[i];
    GlobItem item;
    if (c == U'*') {
      ++i;
      // A run of stars matches what one star matches.
      if (!items.empty() && items.back().kind == GlobItem::Kind::AnyRun) continue;
      item.kind = GlobItem::Kind::AnyRun;
    } else if (c == U'?') {
      ++i;
      item.kind = GlobItem::Kind::AnyOne;
    } else if (c == U'\\') {
      if (i + 1 >= text.size()) return std::unexpected("a trailing '\\' escapes nothing" + at_character(i));
      item.literal = text[i + 1];
      i += 2;
    } else if (c == U'[') {
      const std::size_t open = i;
      item.kind = GlobItem::Kind::Set;
      ++i;
      if (i < text.size() && (text[i] == U'!' || text[i] == U'^')) {
        item.negated = true;
        ++i;
      }
      bool first = true;
      bool closed = false;
      while (i < text.size()) {
        char32_t lo = text[i];
        if (lo == U']' && !first) {
          closed = true;
          ++i;
          break;
        }
        first = false;
        if (lo == U'\\') {
          if (i + 1 >= text.size()) break;  // reported as unclosed
          lo = text[++i];
        }
        ++i;
        char32_t hi = lo;
        // "a-z"; a "-" before the closing "]" is a member.
        if (i + 1 < text.size() && text[i] == U'-' && text[i + 1] != U']') {
          std::size_t j = i + 1;
          hi = text[j];
          if (hi == U'\\') {
            if (j + 1 >= text.size()) break;
            hi = text[++j];
          }
          if (hi < lo) {
            return std::unexpected("the range " + quoted_char(lo) + "-" + quoted_char(hi) + " runs backwards" +
                                   at_character(i - 1));
          }
          i = j + 1;
        }
        item.ranges.push_back(GlobRange{lo, hi});
      }
      if (!closed) return std::unexpected("unclosed '['" + at_character(open));
    } else {
      item.literal = c;
      ++i;
    }
    items.push_back(std::move(item));
  }
  return glob;
}

namespace {

bool item_matches(const GlobItem& item, char32_t c) {
  switch (item.kind) {
    case GlobItem::Kind::Literal:
      return item.literal == c;
    case GlobItem::Kind::AnyOne:
      return true;
    case GlobItem::Kind::Set: {
      bool in = false;
      for (const GlobRange& r : item.ranges) {
        if (c >= r.first && c <= r.last) {
          in = true;
          break;
        }
      }
      return in != item.negated;
    }
    case GlobItem::Kind::AnyRun:
      break;
  }
  return false;
}

}  // namespace

bool glob_matches(const Glob& glob, std::string_view name) {
  const std::u32string text = to_code_points(name);
  const std::vector<GlobItem>& items = glob.items();
  std::size_t p = 0;  // next item
  std::size_t t = 0;  // next character
  // The latest star and the character it is currently made to end before.
  // Every item other than a star takes exactly one character, so retrying only
  // the latest star is enough.
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < items.size() && items[p].kind == GlobItem::Kind::AnyRun) {
      star = p++;
      star_text = t;
    } else if (p < items.size() && item_matches(items[p], text[t])) {
      ++p;
      ++t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].kind == GlobItem::Kind::AnyRun) ++p;
  return p == items.size();
}

// ---------------------------------------------------------------- name tables

NameTable name_table_new() { return NameTable{}; }

std::optional<std::uint32_t> name_table_lookup(const NameTable& table, std::string_view text) {
  const auto found = table.index.find(text);
  if (found == table.index.end()) return std::nullopt;
  return found->second;
}

std::uint32_t name_table_intern(NameTable& table, std::string_view text) {
  if (const auto found = table.index.find(text); found != table.index.end()) return found->second;
  // Four billion distinct names cannot fit in memory, so the position always fits.
  const auto position = static_cast<std::uint32_t>(table.names.size());
  table.names.emplace_back(text);
  table.index.emplace(table.names.back(), position);
  return position;
}

}  // namespace nilvo
