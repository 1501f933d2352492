#pragma once

// Annotations and constraint lines of the notation, read into plain records.
//
// An annotation stands before a key ("!int|float:s'/a::n=7"): a type (a built-in
// word, a type path or a map type), union members after "|", constraint items
// (patterns, ranges, enumerations, length bounds, orderings), a unit after ":"
// and a provenance after "?". A constraint line of a type library is the same
// items separated by blanks, where "!" starts a base annotation and "&" names a
// type. The readers decide only the shape; what an item means for a value is the
// schema checks' business. They answer none on any fault and leave the wording
// to their callers, and they read in one pass over the text, so a long line
// costs time in proportion to its length and nothing more.
//
// The two provenance-instant tests that the builder and the readers share sit
// here as well.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

struct Annotation;

// A value held behind a pointer so that a record may contain its own kind;
// copies share the immutable value.
template <typename T>
class Box {
 public:
  explicit Box(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  // Copies only: a moved-from box would hold nothing.
  Box(const Box&) = default;
  Box& operator=(const Box&) = default;
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.value_ == *b.value_; }

 private:
  std::shared_ptr<const T> value_;
};

struct ConstraintItem {
  // "/" body "/" or "re" with a delimiter; escapes as written, and a "/" of an
  // "re" body stored as "\/" so both forms give the same body.
  struct Pattern {
    std::string body;
    friend bool operator==(const Pattern&, const Pattern&) = default;
  };
  // "[" low "," high "]"; an empty side is absent.
  struct Range {
    std::optional<std::string> low;
    std::optional<std::string> high;
    friend bool operator==(const Range&, const Range&) = default;
  };
  // "{" a "," b ... "}"; empty members kept.
  struct Enumeration {
    std::vector<std::string> members;
    friend bool operator==(const Enumeration&, const Enumeration&) = default;
  };
  // "#" and a range or an enumeration, applied to the value's length.
  struct Length {
    std::variant<Range, Enumeration> bound;
    friend bool operator==(const Length&, const Length&) = default;
  };
  // "..num", "..time", "..lex[de]": the word with its "..".
  struct Ordering {
    std::string word;
    friend bool operator==(const Ordering&, const Ordering&) = default;
  };
  // "!" and an annotation (constraint lines only).
  struct BaseAnnotation {
    Box<Annotation> annotation;
    friend bool operator==(const BaseAnnotation&, const BaseAnnotation&) = default;
  };
  // "&" and a name (constraint lines only); the name without "&".
  struct NamedType {
    std::string name;
    friend bool operator==(const NamedType&, const NamedType&) = default;
  };

  std::variant<Pattern, Range, Enumeration, Length, Ordering, BaseAnnotation, NamedType> item;
  friend bool operator==(const ConstraintItem&, const ConstraintItem&) = default;
};

struct UnionMember {
  std::string name;  // a type path
  std::vector<ConstraintItem> constraints;
  std::optional<std::string> unit;
  friend bool operator==(const UnionMember&, const UnionMember&) = default;
};

struct Annotation {
  std::string type_name;  // empty for the unit-only form "!:kg"
  std::optional<std::string> map_element;
  std::vector<UnionMember> members;
  std::vector<ConstraintItem> constraints;  // those written before any "|"
  std::optional<std::string> unit;          // as written
  std::optional<std::string> provenance;    // as written, not split
  friend bool operator==(const Annotation&, const Annotation&) = default;
};

// The text from "!" up to the key's opening quote, "!" included.
std::optional<Annotation> parse_annotation(std::string_view text);

// The items of one constraint line in order; a blank line gives none of them.
std::optional<std::vector<ConstraintItem>> parse_constraint_line(std::string_view text);
inline std::optional<std::vector<ConstraintItem>> parse_annotation_items(std::string_view text) {
  return parse_constraint_line(text);
}

// The item readers: each reads its item at `position`, moving it past the item,
// or answers none and leaves it.
std::optional<std::string_view> read_name_run(std::string_view text, std::size_t& position);
std::optional<ConstraintItem::Pattern> read_pattern(std::string_view text, std::size_t& position);
std::optional<ConstraintItem::Pattern> read_re_pattern(std::string_view text, std::size_t& position);
std::optional<ConstraintItem::Range> read_range(std::string_view text, std::size_t& position);
std::optional<ConstraintItem::Enumeration> read_enumeration(std::string_view text, std::size_t& position);

// Exactly 20 bytes "YYYY-MM-DDTHH:MM:SSZ" or 16 bytes "YYYYMMDDTHHMMSSZ";
// the digits are not range-tested.
bool is_provenance_instant(std::string_view text);
// A compact instant in the 20-byte form; any other text unchanged.
std::string normalize_provenance_instant(std::string_view text);

}  // namespace nilvo
