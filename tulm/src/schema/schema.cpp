/*
 * Flattens a type annotation into plain constraint items and tests text values against them.
 * resolve_annotation_type and resolve_constraint_items call each other, passing one ResolvedType
 * and a level down through bases and named types. resolve_union_member renders the result as text,
 * which UnionChecker::candidate parses back into items and caches. UnionChecker::choose then runs
 * check_constraint_list over each candidate in turn, and that picks one ordering for the whole
 * list and hands it to check_constraint. The checker's two caches are the only state kept between
 * calls here.
 */
#include "tulm/src/schema/schema.hpp"

#include "tulm/src/library/library.hpp"
#include "tulm/src/stream/stream.hpp"
#include "tulm/src/unit/unit.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace nilvo {

namespace {

using Item = ConstraintItem;

std::unexpected<TulmError> message(std::string text) { return std::unexpected(TulmError::other(std::move(text))); }

// Both resolvers call this on entry, so a cycle through either one ends. Levels 0 to 32 pass. A
// derivation through a base annotation costs two levels, one for the annotation and one for the
// items of its definition, while a named type costs one.
std::expected<void, TulmError> too_deep(int level) {
  if (level > max_type_resolution_level) return message("type-definition recursion too deep (cycle?)");
  return {};
}

// These names end a derivation: nothing is looked up for them and only the annotation's own items
// are collected.
bool is_terminal_base(std::string_view name) { return name == "str" || name == "map" || name == "text"; }

// Seven characters is "..lex[" plus "]", so empty brackets count as tailored too.
bool is_tailored_lex(std::string_view ordering) {
  return ordering.size() >= 7 && ordering.starts_with("..lex[") && ordering.ends_with(']');
}

// Lengths are kept as items rather than text because resolve_union_member may still have to
// rewrite their byte counts. A kind outside these groups adds nothing.
void add_item(const Item& item, ResolvedType& resolved) {
  if (std::holds_alternative<Item::Pattern>(item.item))
    resolved.patterns.push_back(constraint_text(item));
  else if (std::holds_alternative<Item::Ordering>(item.item))
    resolved.orderings.push_back(constraint_text(item));
  else if (std::holds_alternative<Item::Range>(item.item) || std::holds_alternative<Item::Enumeration>(item.item))
    resolved.bounds.push_back(constraint_text(item));
  else if (std::holds_alternative<Item::Length>(item.item))
    resolved.lengths.push_back(item);
}

// ---- numeric order ----------------------------------------------------------

struct Integer {
  // False for zero, so that "-0" and "0" compare equal.
  bool negative = false;
  // Digits without leading zeros, a view into the caller's text. compare_integers relies on this
  // when it compares by length.
  std::string_view magnitude;
};

// Keeps the digits as text, so integers of any length compare exactly. "-007" becomes negative "7"
// and "-000" becomes plain "0". A leading "+" does not read here and leaves the number to
// read_tulm_float.
std::optional<Integer> read_integer(std::string_view text) {
  bool minus = text.starts_with('-');
  if (minus) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const std::size_t first = text.find_first_not_of('0');
  const std::string_view magnitude = first == std::string_view::npos ? std::string_view("0") : text.substr(first);
  return Integer{minus && magnitude != "0", magnitude};
}

// -1, 0 or 1.
int compare_integers(const Integer& a, const Integer& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  // Without leading zeros the longer magnitude is the larger one, so "10" beats "9"; at equal
  // length byte order is numeric order.
  int order = a.magnitude.size() != b.magnitude.size() ? (a.magnitude.size() < b.magnitude.size() ? -1 : 1)
                                                       : a.magnitude.compare(b.magnitude);
  // compare may return any positive or negative number, so the result is reduced to its sign
  // before it is negated.
  order = order < 0 ? -1 : (order > 0 ? 1 : 0);
  return a.negative ? -order : order;
}

// The word must be lower-case letters. Setting bit 0x20 turns 'I' (0x49) into 'i' (0x69), and no
// character but a letter's two cases can match that letter.
bool equals_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((text[i] | 0x20) != word[i]) return false;
  return true;
}

}  // namespace

// A finite text beyond the doubles does not read: it lies in no numeric range
// rather than in an infinite one.
std::optional<double> read_tulm_float(std::string_view text) {
  std::string_view body = text;
  const bool minus = body.starts_with('-');
  if (body.starts_with('+') || minus) body.remove_prefix(1);
  if (equals_word(body, "inf") || equals_word(body, "infinity")) return minus ? -HUGE_VAL : HUGE_VAL;
  if (equals_word(body, "nan")) return std::nan("");
  // The form is checked by hand because strtod alone would also take leading spaces and
  // hexadecimal, and would stop quietly at trailing text. Digits are counted on both sides of the
  // point together, so "5." and ".5" read and "." does not.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    // An exponent mark needs digits after it: "1e" and "1e+" do not read.
    if (i == start) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  // strtod needs a terminating null, which a view does not promise.
  const std::string copy(text);
  errno = 0;
  const double value = std::strtod(copy.c_str(), nullptr);
  // ERANGE can also report underflow, so the infinity test is needed: "1e400" is refused, while
  // "1e-400" keeps the tiny or zero value strtod gives.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

namespace {

// Two integers are compared exactly before doubles are tried, since doubles merge neighbours above
// 2^53: 9007199254740993 would otherwise count as not greater than 9007199254740992. Text that is
// no number gives false in both directions, so a range with a bound refuses it.
bool num_not_greater(std::string_view a, std::string_view b) {
  const auto ia = read_integer(a);
  const auto ib = read_integer(b);
  if (ia && ib) return compare_integers(*ia, *ib) <= 0;
  const auto fa = read_tulm_float(a);
  const auto fb = read_tulm_float(b);
  return fa && fb && *fa <= *fb;  // false on NaN
}

// ---- version order ----------------------------------------------------------

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // The last piece passes npos as its count, which takes the rest. Empty pieces are kept, so
    // "1..2" has three and an empty text has one.
    pieces.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return pieces;
    start = dot + 1;
  }
}

// Compares piece by piece, so "1.10" is above "1.9". A pair where either piece is not a 64-bit
// count, such as "0-rc1", is compared as bytes. When all shared pieces are equal the shorter list
// is lower: "1.2" comes before "1.2.0". Only the sign of the result has meaning.
int compare_versions(std::string_view a, std::string_view b) {
  const auto pa = split_dots(a);
  const auto pb = split_dots(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    const auto na = parse_byte_count(pa[i]);
    const auto nb = parse_byte_count(pb[i]);
    int order = 0;
    if (na && nb)
      order = *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    else
      order = pa[i].compare(pb[i]);
    if (order != 0) return order;
  }
  return pa.size() < pb.size() ? -1 : (pa.size() > pb.size() ? 1 : 0);
}

// ---- time order -------------------------------------------------------------

std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  // A successful read proves that the text reaches at + count, which lets callers index the
  // separators before that point.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days since 1970-01-01 in the Gregorian calendar, negative before it. For 1970-01-01 itself the
// year becomes 1969, era 4 and yoe 369, doy is 306 and doe 135080; 4 * 146097 + 135080 - 719468 is
// 0.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count to the previous year, which puts the leap day at the end of the
  // counted year.
  y -= m <= 2;
  // Division must round down: January of year 0000 gives y = -1, which belongs to era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The default comparison goes through the members in the order declared, so seconds must stay
// before nanos. It is a true time order because nanos stays within 0 to 999999999.
struct Instant {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// "HH:MM:SS" and an optional fraction at `at`; the position after them.
std::optional<std::pair<Instant, std::size_t>> read_clock(std::string_view text, std::size_t at) {
  const auto h = digits_at(text, at, 2);
  const auto m = digits_at(text, at + 3, 2);
  const auto s = digits_at(text, at + 6, 2);
  // The three reads are tested first; only their success makes the indexing of the two colons
  // valid. Second 60 is accepted for leap seconds, and 23:59:60 counts the same as the following
  // midnight.
  if (!h || !m || !s || text[at + 2] != ':' || text[at + 5] != ':' || *h > 23 || *m > 59 || *s > 60)
    return std::nullopt;
  Instant clock{*h * 3600 + *m * 60 + *s, 0};
  std::size_t i = at + 8;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t start = i;
    // The first fraction digit is worth 100,000,000 nanoseconds, so ".25" gives 250,000,000. After
    // nine digits the scale reaches 0, and further digits are consumed without effect.
    std::int64_t scale = 100'000'000;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (scale > 0) clock.nanos += (text[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  return std::pair{clock, i};
}

// Reads a bare clock, a bare date, or a date with a clock and an optional zone. All become seconds
// on one scale: a bare clock counts from 0, a bare date stands for its midnight, and a time
// without zone is taken as UTC.
std::optional<Instant> read_time(std::string_view text) {
  if (text.size() >= 3 && text[2] == ':') {
    auto clock = read_clock(text, 0);
    // Nothing may follow a bare clock, not even a zone.
    if (!clock || clock->second != text.size()) return std::nullopt;
    return clock->first;
  }
  const auto y = digits_at(text, 0, 4);
  const auto mo = digits_at(text, 5, 2);
  const auto d = digits_at(text, 8, 2);
  if (!y || !mo || !d || text[4] != '-' || text[7] != '-' || *mo < 1 || *mo > 12 || *d < 1 || *d > 31)
    return std::nullopt;
  const std::int64_t day = days_from_civil(*y, *mo, *d) * 86400;
  // This must come before text[10] is read, since a bare date has no such character.
  if (text.size() == 10) return Instant{day, 0};
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  auto clock = read_clock(text, 11);
  if (!clock) return std::nullopt;
  Instant instant{day + clock->first.seconds, clock->first.nanos};
  const std::string_view zone = text.substr(clock->second);
  if (zone.empty() || zone == "Z" || zone == "z") return instant;
  const auto oh = digits_at(zone, 1, 2);
  const auto om = digits_at(zone, 4, 2);
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !oh || !om || *oh > 23 || *om > 59)
    return std::nullopt;
  const std::int64_t offset = *oh * 3600 + *om * 60;
  // A zone ahead of UTC is subtracted: 12:00:00+02:00 becomes 10:00:00 UTC.
  instant.seconds += zone[0] == '+' ? -offset : offset;
  return instant;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx, so a
// two-byte letter counts once.
std::size_t character_count(std::string_view value) {
  std::size_t count = 0;
  for (char c : value)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

bool passes(ConstraintCheck check) { return check == ConstraintCheck::Pass; }

// A b64 type's length item counts decoded bytes; the value holds encoded text.
Item encoded_length(const Item::Length& length) {
  const auto convert = [](std::string_view bound) -> std::optional<std::string> {
    const auto bytes = parse_byte_count(bound);
    const auto encoded = bytes ? b64_encoded_length(*bytes) : std::nullopt;
    if (!encoded) return std::nullopt;
    return std::to_string(*encoded);
  };
  // Bounds are converted one by one: "#[3,5]" in bytes becomes "#[4,7]" in characters.
  if (const auto* range = std::get_if<Item::Range>(&length.bound)) {
    Item::Range out;
    if (range->low) out.low = convert(*range->low);
    if (range->high) out.high = convert(*range->high);
    return Item{Item::Length{out}};
  }
  Item::Enumeration members = std::get<Item::Enumeration>(length.bound);
  // A member that does not convert stays as written.
  for (std::string& member : members.members)
    if (auto converted = convert(member)) member = std::move(*converted);
  return Item{Item::Length{members}};
}

}  // namespace

// The text has to stay readable by parse_constraint_line, because UnionChecker::candidate parses
// it back. It also forms the cache key there, so a changed format changes both uses.
std::string constraint_text(const ConstraintItem& item) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Item::Pattern>) {
          return "/" + v.body + "/";
        } else if constexpr (std::is_same_v<T, Item::Range>) {
          // A missing bound leaves its side blank, as in "[5,]".
          return "[" + v.low.value_or("") + "," + v.high.value_or("") + "]";
        } else if constexpr (std::is_same_v<T, Item::Enumeration>) {
          std::string out = "{";
          for (std::size_t i = 0; i < v.members.size(); ++i) out += (i ? "," : "") + v.members[i];
          return out + "}";
        } else if constexpr (std::is_same_v<T, Item::Length>) {
          return "#" + std::visit([](const auto& nested) { return constraint_text(Item{nested}); }, v.bound);
        } else if constexpr (std::is_same_v<T, Item::Ordering>) {
          return v.word;
        } else {
          return "";
        }
      },
      item.item);
}

// Adds the base type's items first and the annotation's own last. On failure, resolved keeps what
// was collected up to then.
std::expected<void, TulmError> resolve_annotation_type(const Annotation& annotation, TulmLibraryContext& context,
                                                       ResolvedType& resolved, int level) {
  if (auto deep = too_deep(level); !deep) return deep;
  // The outer annotation is visited before its bases, so its unit wins, and a unit further down is
  // not even normalized.
  if (annotation.unit && !resolved.unit) {
    auto unit = normalize_unit_expression(*annotation.unit);
    if (!unit) return message("invalid unit expression: " + *annotation.unit);
    resolved.unit = std::move(*unit);
  }
  const std::string& type = annotation.type_name;
  if (!type.empty() && !is_terminal_base(type)) {
    // The last slash splits library from type: "std/net/port" gives "std/net" and "port".
    const std::size_t slash = type.rfind('/');
    if (slash == std::string::npos) {
      const TypeLibrary* core = find_std_type_library("std/core");
      const auto found = core->definitions.find(type);
      if (found == core->definitions.end()) return message("unresolvable type in schema: !" + type);
      // Types derived from b64 by its bare name pass through here as well, so the flag reaches
      // them through the shared resolved.
      if (type == "b64") resolved.base64 = true;
      if (auto done = resolve_constraint_items(found->second.constraints, "std/core", context, resolved, level + 1);
          !done)
        return done;
    } else {
      const std::string library = type.substr(0, slash);
      auto definition = lookup_library_type(context, library, std::string_view(type).substr(slash + 1));
      if (!definition) return std::unexpected(std::move(definition.error()));
      if (auto done = resolve_constraint_items(definition->constraints, library, context, resolved, level + 1); !done)
        return done;
    }
  }
  // Own items come after inherited ones. As the first ordering in a list is the one applied, an
  // inherited ordering takes precedence over one added here.
  for (const Item& item : annotation.constraints) add_item(item, resolved);
  return {};
}

// Expands bases and named types in place, so that items are collected in list order. library is
// where named types are looked up; a base annotation carries its own path or falls back to
// std/core.
std::expected<void, TulmError> resolve_constraint_items(const std::vector<ConstraintItem>& items,
                                                        std::string_view library, TulmLibraryContext& context,
                                                        ResolvedType& resolved, int level) {
  if (auto deep = too_deep(level); !deep) return deep;
  for (const Item& item : items) {
    if (const auto* base = std::get_if<Item::BaseAnnotation>(&item.item)) {
      if (auto done = resolve_annotation_type(*base->annotation, context, resolved, level + 1); !done) return done;
    } else if (const auto* named = std::get_if<Item::NamedType>(&item.item)) {
      auto definition = lookup_library_type(context, library, named->name);
      if (!definition) return std::unexpected(std::move(definition.error()));
      if (auto done = resolve_constraint_items(definition->constraints, library, context, resolved, level + 1); !done)
        return done;
    } else {
      add_item(item, resolved);
    }
  }
  return {};
}

// Groups the texts as patterns, orderings, bounds, then lengths, whatever order they were met in.
// "str" with the one item [0,9] gives "str([0,9])".
std::expected<std::string, TulmError> resolve_union_member(std::string_view name,
                                                           const std::vector<ConstraintItem>& items,
                                                           TulmLibraryContext& context) {
  Annotation annotation;
  annotation.type_name = std::string(name);
  annotation.constraints = items;
  ResolvedType resolved;
  if (auto done = resolve_annotation_type(annotation, context, resolved, 0); !done)
    return std::unexpected(std::move(done.error()));
  std::vector<std::string> texts = std::move(resolved.patterns);
  texts.insert(texts.end(), resolved.orderings.begin(), resolved.orderings.end());
  texts.insert(texts.end(), resolved.bounds.begin(), resolved.bounds.end());
  // Lengths are rewritten only now because one can be collected before the b64 base is met.
  for (const Item& length : resolved.lengths)
    texts.push_back(constraint_text(resolved.base64 ? encoded_length(std::get<Item::Length>(length.item)) : length));
  std::string out(name);
  if (texts.empty()) return out;
  out += '(';
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
  return out + ")";
}

bool not_greater_under(std::string_view ordering, std::string_view a, std::string_view b) {
  if (ordering == "..num") return num_not_greater(a, b);
  if (ordering == "..ver") return compare_versions(a, b) <= 0;
  // When either side is not a time, the comparison falls through to bytes, unlike "..num", which
  // answers false.
  if (ordering == "..time") {
    const auto ta = read_time(a);
    const auto tb = read_time(b);
    if (ta && tb) return *ta <= *tb;
  }
  return a <= b;
}

ConstraintCheck check_constraint(const ConstraintItem& item, std::string_view ordering, std::string_view value,
                                 PatternCache* patterns, TypePatternStats* stats) {
  // Tested before the kind of item, so under a tailored ordering even patterns and enumerations
  // refuse the value.
  if (is_tailored_lex(ordering)) return ConstraintCheck::CollationUnsupported;
  const auto verdict = [](bool ok) { return ok ? ConstraintCheck::Pass : ConstraintCheck::Violation; };
  if (const auto* pattern = std::get_if<Item::Pattern>(&item.item)) {
    std::optional<TypePattern> compiled;
    // Points at the local or the cached pattern, so a cached one is used without a copy.
    const std::optional<TypePattern>* use = &compiled;
    if (patterns) {
      auto slot = patterns->find(pattern->body);
      // A body that fails to compile is cached as empty too and is not compiled again; every value
      // then violates it.
      if (slot == patterns->end()) slot = patterns->emplace(pattern->body, compile_type_pattern(pattern->body)).first;
      use = &slot->second;
    } else {
      compiled = compile_type_pattern(pattern->body);
    }
    return verdict(*use && type_pattern_is_match(**use, value, stats));
  }
  // Both bounds are inclusive. The ordering decides the outcome: "9" lies in [0,65535] under
  // "..num" but not as bytes, where "9" comes after "65535".
  if (const auto* range = std::get_if<Item::Range>(&item.item))
    return verdict((!range->low || not_greater_under(ordering, *range->low, value)) &&
                   (!range->high || not_greater_under(ordering, value, *range->high)));
  // Members match byte for byte whatever the ordering, so "1.0" is not in {1}.
  if (const auto* members = std::get_if<Item::Enumeration>(&item.item)) {
    for (const std::string& member : members->members)
      if (member == value) return ConstraintCheck::Pass;
    return ConstraintCheck::Violation;
  }
  if (const auto* length = std::get_if<Item::Length>(&item.item)) {
    // The count is turned into text so that the nested range or enumeration goes through this same
    // function under "..num".
    const std::string count = std::to_string(character_count(value));
    return std::visit([&](const auto& nested) { return check_constraint(Item{nested}, "..num", count); },
                      length->bound);
  }
  // An ordering item tests nothing itself; it only steers the other checks.
  return ConstraintCheck::Pass;
}

bool check_constraint_list(const std::vector<ConstraintItem>& items, std::string_view value, PatternCache* patterns,
                           TypePatternStats* stats) {
  std::string_view ordering = "..lex";
  // A separate pass, because the ordering also governs items that stand before it in the list.
  for (const Item& item : items)
    if (const auto* o = std::get_if<Item::Ordering>(&item.item)) {
      ordering = o->word;
      break;
    }
  for (const Item& item : items)
    if (!passes(check_constraint(item, ordering, value, patterns, stats))) return false;
  return true;
}

// Resolves a candidate once per key and returns a pointer into the map, which stays valid as later
// entries are added. Failures are not stored, so the next call tries again.
std::expected<const UnionChecker::Candidate*, TulmError> UnionChecker::candidate(
    std::string_view name, const std::vector<ConstraintItem>& items) {
  std::string key(name);
  for (const Item& item : items) key += "\n" + constraint_text(item);
  if (auto found = candidates_.find(key); found != candidates_.end()) return &found->second;
  auto text = resolve_union_member(name, items, context_);
  if (!text) return std::unexpected(std::move(text.error()));
  Candidate candidate;
  // The bare name comes back when no items were collected, and such a candidate accepts every
  // value.
  if (*text == name) {
    candidate.unconstrained = true;
  } else {
    // Cuts off the name with "(" and the final ")": from "str([0,9])", position 4 and length 10 -
    // 3 - 2 = 5 leave "[0,9]".
    const std::string_view inner = std::string_view(*text).substr(name.size() + 1, text->size() - name.size() - 2);
    auto read = parse_constraint_line(inner);
    if (!read) return message("unloadable union alternative: " + std::string(name));
    candidate.items = std::move(*read);
  }
  return &candidates_.emplace(std::move(key), std::move(candidate)).first->second;
}

// Candidates are resolved one at a time as they are reached. One that cannot be resolved ends the
// search with its error, while a broken one after the accepted member goes unnoticed.
std::expected<std::size_t, TulmError> UnionChecker::choose(const Annotation& annotation, std::string_view value,
                                                           TypePatternStats* stats) {
  for (std::size_t i = 0; i <= annotation.members.size(); ++i) {
    const bool own = i == 0;
    auto found = own ? candidate(annotation.type_name, annotation.constraints)
                     : candidate(annotation.members[i - 1].name, annotation.members[i - 1].constraints);
    if (!found) return std::unexpected(std::move(found.error()));
    if ((*found)->unconstrained || check_constraint_list((*found)->items, value, &patterns_, stats)) return i;
  }
  return std::unexpected(TulmError::app({ErrorCode::TypeMismatch, 0, {}}));
}

}  // namespace nilvo
