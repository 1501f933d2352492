#pragma once

// Type names resolved into constraint lists, and values checked against them.
//
// A type annotation names a type (std/core's by a bare name, a library's by
// "lib/path/name") and may add items; a library definition may derive from
// another type ("!" line) or name one ("&" line), and inherited items come
// before a type's own. Resolution flattens that into a ResolvedType, whose
// items read back as one constraint line: "std/net/port(/^-?[0-9]+$/ ..num
// [0,65535])". A value is then checked item by item under the first ordering
// of the list: "..lex" (bytes, the default), "..num", "..ver" or "..time";
// a tailored "..lex[de]" is not supported and refuses every value.
//
// Resolution is bounded: every step into a base, a nested annotation or a
// named type costs one level, and the 33rd fails, so a derivation cycle
// across libraries ends with a message instead of recursing.
//
// A union annotation ("!float|std/num/inf") is checked by choosing the first
// candidate that accepts the value. UnionChecker memoises each candidate's
// resolution and compiles each pattern once, so checking many values costs
// one pattern simulation per candidate tried and no resolution.

#include "tulm/src/anno/anno.hpp"
#include "tulm/src/error/error.hpp"
#include "tulm/src/resolve/resolve.hpp"
#include "tulm/src/rex/rex.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct ResolvedType {
  std::vector<std::string> patterns;   // canonical texts, in the order met
  std::vector<std::string> orderings;
  std::vector<std::string> bounds;     // ranges and enumerations
  std::vector<ConstraintItem> lengths;
  bool base64 = false;                 // derived through std/core's b64
  std::optional<std::string> unit;     // the first unit met, canonical
};

inline constexpr int max_type_resolution_level = 32;

// "/body/", "[low,high]", "{a,b}", "#" and the nested item, an ordering's
// name; nothing for the kinds resolution removes.
std::string constraint_text(const ConstraintItem& item);

std::expected<void, TulmError> resolve_annotation_type(const Annotation& annotation, TulmLibraryContext& context,
                                                       ResolvedType& resolved, int level);
std::expected<void, TulmError> resolve_constraint_items(const std::vector<ConstraintItem>& items,
                                                        std::string_view library, TulmLibraryContext& context,
                                                        ResolvedType& resolved, int level);

// The name alone when nothing was collected, else name "(" items ")"; a b64
// type's lengths rewritten from bytes to encoded characters.
std::expected<std::string, TulmError> resolve_union_member(std::string_view name,
                                                           const std::vector<ConstraintItem>& items,
                                                           TulmLibraryContext& context);

enum class ConstraintCheck : std::uint8_t { Pass, Violation, CollationUnsupported };

// Compiled patterns by body, kept by the caller between checks.
using PatternCache = std::map<std::string, std::optional<TypePattern>, std::less<>>;

ConstraintCheck check_constraint(const ConstraintItem& item, std::string_view ordering, std::string_view value,
                                 PatternCache* patterns = nullptr, TypePatternStats* stats = nullptr);
// Every item passes under the list's first ordering ("..lex" without one).
bool check_constraint_list(const std::vector<ConstraintItem>& items, std::string_view value,
                           PatternCache* patterns = nullptr, TypePatternStats* stats = nullptr);

// A sign, digits with an optional fraction and exponent, or inf / infinity /
// nan in any case; a finite text beyond the doubles does not read.
std::optional<double> read_tulm_float(std::string_view text);

// a <= b under the ordering: "..num", "..ver", "..time", bytes otherwise.
bool not_greater_under(std::string_view ordering, std::string_view a, std::string_view b);

// Chooses union members for values, memoising per candidate.
class UnionChecker {
 public:
  explicit UnionChecker(TulmLibraryContext& context) : context_(context) {}

  // 0 for the annotation's own type and items, i for members[i - 1]; the first
  // that accepts. TypeMismatch (no line, no context) when none does.
  std::expected<std::size_t, TulmError> choose(const Annotation& annotation, std::string_view value,
                                               TypePatternStats* stats = nullptr);

 private:
  struct Candidate {
    bool unconstrained = false;
    std::vector<ConstraintItem> items;
  };
  std::expected<const Candidate*, TulmError> candidate(std::string_view name, const std::vector<ConstraintItem>& items);

  TulmLibraryContext& context_;
  std::map<std::string, Candidate, std::less<>> candidates_;  // by name and item texts
  PatternCache patterns_;
};

}  // namespace nilvo
