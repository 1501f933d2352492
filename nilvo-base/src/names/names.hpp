#pragma once

// Names as readers and queries see them: the name globs of name tests, compiled once when a
// query is parsed and matched on code points, and the name table that numbers the names a
// document reader meets so that nodes store a 32-bit position instead of the text. Globs
// match the whole name, case-sensitively, and never backtrack more than once per star; a
// name table never renumbers a name once it has a position.

#include "nilvo-base/src/hash/hash.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- globs
// Name globs: "*" (any run of characters, "/" included), "?" (one character),
// "[…]" (one character of a set; "!" or "^" first negates, "a-z" is a range,
// a "]" first is a member) and "\" (the next character literally). Compiled
// once when a query is parsed; matching works on code points and never
// backtracks more than once per star, so it is linear in practice.

struct GlobRange {
  char32_t first = 0;
  char32_t last = 0;
  friend bool operator==(const GlobRange&, const GlobRange&) = default;
};

struct GlobItem {
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
  Kind kind = Kind::Literal;
  char32_t literal = 0;            // Literal
  bool negated = false;            // Set
  std::vector<GlobRange> ranges;   // Set; a single member is a range of one
  friend bool operator==(const GlobItem&, const GlobItem&) = default;
};

class Glob {
 public:
  const std::string& source() const noexcept { return source_; }
  const std::vector<GlobItem>& items() const noexcept { return items_; }
  friend bool operator==(const Glob& a, const Glob& b) { return a.source_ == b.source_; }

 private:
  friend std::expected<Glob, std::string> compile_glob(std::string_view pattern);
  std::string source_;
  std::vector<GlobItem> items_;
};

// The compiled pattern, or a description of the fault ("unclosed '[' at
// character 3", ...) for the caller to put after its own context.
std::expected<Glob, std::string> compile_glob(std::string_view pattern);

// Whole-name match, case-sensitive, character by character.
bool glob_matches(const Glob& glob, std::string_view name);

// ---------------------------------------------------------------- name tables
// Numbers the names a document reader meets, in first-seen order, so nodes store a
// 32-bit position instead of the text.

// Keyed, as names come from documents; probed with a string_view without building a string.
using NameHash = KeyedTextHash;

// The positions of a table's names by their keyed hash, in open addressing: a slot holds a
// position + 1 (0 for none) and the low half of the name's hash, so a probe compares texts
// only where the halves agree, and growing moves slots without hashing a name again. A
// name is hashed once per lookup. Keys are the index's own (a copy keeps them).
class NameIndex {
 public:
  std::size_t size() const noexcept { return count_; }
  // The most slots any present name's lookup visits (how well the names spread).
  std::size_t longest_probe() const noexcept;
  std::optional<std::uint32_t> find(const std::vector<std::string>& names, std::string_view text) const noexcept;
  // The text's position, appended to `names` when it is new.
  std::uint32_t intern(std::vector<std::string>& names, std::string_view text);

 private:
  struct Slot {
    std::uint32_t position = 0;  // + 1; 0 for an empty slot
    std::uint32_t hash = 0;
  };
  void grow();

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::size_t count_ = 0;
  HashKeys keys_ = fresh_hash_keys();
};

struct NameTable {
  std::vector<std::string> names;  // a name's position is its index here
  NameIndex index;
};

NameTable name_table_new();
std::optional<std::uint32_t> name_table_lookup(const NameTable& table, std::string_view text);
// The text's position, appended with the next position when it is new. Positions never change.
std::uint32_t name_table_intern(NameTable& table, std::string_view text);

}  // namespace nilvo
