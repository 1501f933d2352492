/*
 * Compiles name globs into lists of items, matches names against them one code point at a time,
 * and numbers names through an open-addressed hash index. A table pairs a vector of names with its
 * index; the index keeps only positions and half hashes, so lookups and inserts must be given the
 * vector it was filled from. Lookups that name an owner first try a small memo kept per thread,
 * which takes no lock.
 */
#include "nilvo-base/src/names/name_memo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

#include <optional>
#include <cstring>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- globs

namespace {

// Turns a zero-based code point index into the one-based place shown in messages, so index 0 reads
// as character 1.
std::string at_character(std::size_t index) { return " at character " + std::to_string(index + 1); }

std::string quoted_char(char32_t c) {
  std::string out = "'";
  append_utf8(out, c);
  out += '\'';
  return out;
}

}  // namespace

// Reads the pattern left to right, with each pass of the outer loop consuming one item. Places in
// error messages count code points, not bytes. An empty pattern compiles to no items and matches
// only the empty name.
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
      // While this is set, a "]" is a member instead of the end: "[]a]" holds "]" and "a", and
      // "[]" is reported as unclosed.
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
        // The closing test above sees the character before its escape is taken off, so "\]" adds a
        // member and never ends the set.
        if (lo == U'\\') {
          if (i + 1 >= text.size()) break;  // reported as unclosed
          lo = text[++i];
        }
        ++i;
        char32_t hi = lo;
        // "a-z"; a "-" before the closing "]" is a member.
        if (i + 1 < text.size() && text[i] == U'-' && text[i + 1] != U']') {
          // `i` stays on the "-" until the range has been checked, because the error below counts
          // back from it.
          std::size_t j = i + 1;
          hi = text[j];
          if (hi == U'\\') {
            if (j + 1 >= text.size()) break;
            hi = text[++j];
          }
          if (hi < lo) {
            // `i - 1` is the lower end of the range: in "[z-a]" the "-" is at index 2, so the
            // message says character 2.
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

// Tests one character against an item that takes exactly one. A star answers false here;
// `glob_matches` deals with stars before it calls this.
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

// Walks items and characters together, going back to the latest star on a mismatch. For "*ab"
// against "aab", the star first takes nothing and "b" fails on the second "a"; the star then takes
// one character and the rest matches.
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
      // Lets the star take one more character and starts again just after it. `star_text` only
      // grows, so the loop ends.
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].kind == GlobItem::Kind::AnyRun) ++p;
  // Items left over here each need a character the name no longer has, as with "a?" against "a".
  return p == items.size();
}

// ---------------------------------------------------------------- name tables

NameTable name_table_new() { return NameTable{}; }

// A name's distance from its home slot wraps at the end of the table: with 16 slots, home 15 and
// slot 1 give (1 - 15) & 15 = 2, so its lookup visits 3 slots. With no slots the loop never runs
// and the answer is 0.
std::size_t NameIndex::longest_probe() const noexcept {
  const std::size_t mask = slots_.size() - 1;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].position == 0) continue;
    longest = std::max(longest, ((i - slots_[i].hash) & mask) + 1);
  }
  return longest;
}

// Probes onward from the home slot until it meets the text or an empty slot. The loop has no other
// end, so it depends on `intern` keeping at least half of the slots empty.
std::optional<std::uint32_t> NameIndex::find(const std::vector<std::string>& names,
                                             std::string_view text) const noexcept {
  if (slots_.empty()) return std::nullopt;
  const auto hash = static_cast<std::uint32_t>(siphash13(keys_, text));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == 0) return std::nullopt;
    if (slot.hash == hash && names[slot.position - 1] == text) return slot.position - 1;
  }
}

std::uint32_t NameIndex::intern(std::vector<std::string>& names, std::string_view text) {
  // Makes room before probing, since growing moves the slots that the reference below points into.
  // With 16 slots the eighth name still fits (2 * 8 = 16) and the next call grows the table, even
  // if its text is already present.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const auto hash = static_cast<std::uint32_t>(siphash13(keys_, text));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.position == 0) {
      // Four billion distinct names cannot fit in memory, so the position always fits.
      const auto position = static_cast<std::uint32_t>(names.size());
      // The name is appended before its slot is filled, so if the append throws, the index holds
      // no position without a name.
      names.emplace_back(text);
      slot = Slot{position + 1, hash};
      ++count_;
      return position;
    }
    if (slot.hash == hash && names[slot.position - 1] == text) return slot.position - 1;
  }
}

// Doubles the slots, starting at 16, and places the old entries again from their stored hashes.
// Texts need no comparing because the entries are already distinct. A hash of 21 has home 5 among
// 16 slots and home 21 among 32.
void NameIndex::grow() {
  std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position == 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::optional<std::uint32_t> name_table_lookup(const NameTable& table, std::string_view text) {
  return table.index.find(table.names, text);
}

namespace {

struct RememberedNameLookup {
  std::uint64_t owner = 0;  // 0: the entry holds nothing
  std::string text;
  std::optional<std::uint32_t> id;

  // The size test comes first, and an empty text skips `memcmp`, since an empty view may have a
  // null pointer.
  bool answers(std::uint64_t asker, std::string_view asked) const {
    return owner == asker && text.size() == asked.size() &&
           (asked.empty() || std::memcmp(text.data(), asked.data(), asked.size()) == 0);
  }
};
// Two entries: a walk often asks a step's name and a predicate's property of
// node after node in turn. The newer is first.
thread_local RememberedNameLookup remembered_name_lookups[2];

}  // namespace

std::optional<std::uint32_t> name_table_lookup_remembered(const NameTable& table, std::uint64_t owner,
                                                          std::string_view text) {
  RememberedNameLookup* memo = remembered_name_lookups;
  if (owner == 0) return name_table_lookup(table, text);
  if (memo[0].answers(owner, text)) return memo[0].id;
  // Brings the older entry to the front. If it answers, it is now the newer one; if not, it is
  // overwritten below, and the entry used last survives in second place. A name that was not found
  // is remembered too, as an empty `id`.
  std::swap(memo[0], memo[1]);
  if (memo[0].answers(owner, text)) return memo[0].id;
  memo[0].id = name_table_lookup(table, text);
  memo[0].text.assign(text);
  memo[0].owner = owner;
  return memo[0].id;
}

std::uint32_t name_table_intern(NameTable& table, std::string_view text) {
  return table.index.intern(table.names, text);
}

}  // namespace nilvo
