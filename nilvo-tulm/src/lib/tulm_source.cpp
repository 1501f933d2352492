/*
 * Turns tulm text into a tree adapter kept in flat columns instead of linked nodes. The open
 * functions compile or denormalize where their input needs it, then build_tulm_tree lexes the
 * stream and adds a node for each new namespace segment and each field line. Node 0 is the unnamed
 * root, and a node's id indexes its parent, label end, field and child start, so those columns
 * must stay in step. Values are stored as written and get their type and unit only when asked for.
 * Declarations and unit definitions gathered while building serve those later answers.
 */
#include "nilvo-tulm/src/lib/tulm_source.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "tulm/src/compiler/compiler.hpp"
#include "tulm/src/config/config.hpp"
#include "tulm/src/denorm/denorm.hpp"
#include "tulm/src/lexer/lexer.hpp"
#include "tulm/src/library/library.hpp"
#include "tulm/src/schema/schema.hpp"
#include "tulm/src/table/table.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_map>

namespace nilvo {

namespace {

std::string_view trim(std::string_view text) { return trim_white_space(text); }

std::optional<double> read_double(std::string_view text) { return read_tulm_float(text); }

// Takes an optional sign and then digits only, so "+5" gives 5 while "", "-" and "5.0" give
// nothing. White space is refused too, so callers trim first.
std::optional<std::int64_t> read_int(std::string_view text) {
  bool minus = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    minus = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return is_ascii_digit(c); })) return std::nullopt;
  // Read the magnitude as unsigned so the lowest value fits.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The limit is 2^63, one more than the largest signed value. With a minus it is exactly the
  // lowest value, which gets its own case because its magnitude does not fit the signed type and
  // so cannot be negated there.
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  if (minus) {
    if (magnitude > limit) return std::nullopt;
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude >= limit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Splits at the floor, so the nanoseconds are never negative: -1.5 becomes -2 seconds and
// 500000000 nanoseconds. NaN gives a default Duration.
Duration duration_of(double seconds) {
  Duration out;
  const double whole = std::floor(seconds);
  if (std::isnan(whole)) return out;
  // Converting a double outside the integer's range is undefined, so such values are pinned to the
  // ends first. The constant equals 2^63 as a double, which itself no longer fits, hence the
  // inclusive comparison.
  if (whole >= 9.2233720368547758e18)
    out.seconds = std::numeric_limits<std::int64_t>::max();
  else if (whole <= -9.2233720368547758e18)
    out.seconds = std::numeric_limits<std::int64_t>::min();
  else
    out.seconds = static_cast<std::int64_t>(whole);
  const double nanos = (seconds - whole) * 1e9;
  // For an infinite input the difference is NaN, which becomes 0. The clamp matters for tiny
  // negative inputs: -1e-20 has floor -1, the difference rounds to 1.0, and without the clamp a
  // full 1000000000 nanoseconds would be stored.
  out.nanos = std::isfinite(nanos) ? static_cast<std::uint32_t>(std::clamp(nanos, 0.0, 999'999'999.0)) : 0;
  return out;
}

// The first ordering of a standard library's type, for a word "lib/path/type".
std::optional<std::string_view> std_type_ordering(std::string_view type_word) {
  // Only the last slash separates the type from its library, so "a/b/c" looks for "c" in "a/b".
  // The caller must pass a word with a slash.
  const std::size_t slash = type_word.rfind('/');
  const TypeLibrary* library = find_std_type_library(type_word.substr(0, slash));
  if (library == nullptr) return std::nullopt;
  const auto found = library->definitions.find(type_word.substr(slash + 1));
  if (found == library->definitions.end()) return std::nullopt;
  for (const ConstraintItem& item : found->second.constraints)
    if (const auto* ordering = std::get_if<ConstraintItem::Ordering>(&item.item)) return ordering->word;
  return std::nullopt;
}

// Applies the type word to the text. When a number or time cannot be read, the value stays text,
// and it is the raw text with its white space, not the trimmed one.
Value typed_by_word(std::string_view type, std::string_view raw, std::string_view trimmed) {
  if (type == "float") {
    if (auto x = read_double(trimmed)) return Value::real(*x);
    return Value::text(std::string(raw));
  }
  // Anything but exactly "true" counts as false, an empty text included.
  if (type == "bool") return Value::boolean(trimmed == "true");
  if (type == "null") return Value::null();
  if (type == "int") {
    if (auto n = read_int(trimmed)) return Value::integer(*n);
    return Value::text(std::string(raw));
  }
  if (type.find('/') != std::string_view::npos) {
    const auto ordering = std_type_ordering(type);
    // Integers are tried first so that "3" stays an integer; "3.5" fails there and becomes a real.
    // A type that was not found has no ordering, matches neither case and ends as text.
    if (ordering == "..num") {
      if (auto n = read_int(trimmed)) return Value::integer(*n);
      if (auto x = read_double(trimmed)) return Value::real(*x);
    } else if (ordering == "..time") {
      if (auto instant = parse_instant(trimmed)) return Value::instant(*instant);
    }
  }
  return Value::text(std::string(raw));
}

// A unit takes precedence over the type word. With a factor of 60 and the SI unit "s", the text
// "2" becomes a duration of 120 seconds. If the text is no number, the unit is unknown or its SI
// unit is "1", the type word decides and no factor is applied.
Value typed_value(std::string_view type, const std::optional<std::string>& unit, std::string_view raw,
                  const UnitTable& units) {
  const std::string_view trimmed = trim(raw);
  if (unit) {
    const auto x = read_double(trimmed);
    const auto si = x ? si_unit_of(*unit, units) : std::nullopt;
    if (si && si->second == "s") return Value::duration(duration_of(*x * si->first));
    if (si && si->second != "1") {
      // The quantity carries the scaled number for comparing and the number and unit as written
      // for showing the original.
      Quantity quantity{*x * si->first, si->second, WrittenForm{*x, *unit}};
      return Value::quantity(std::move(quantity));
    }
  }
  return typed_by_word(type, raw, trimmed);
}

// "+N" (one more "+" allowed), digits only, within 32 bits; 0 when invalid.
std::uint32_t elided_count(std::string_view piece) {
  piece.remove_prefix(1);
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return is_ascii_digit(c); })) return 0;
  std::uint32_t count = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), count);
  return error == std::errc() && end == piece.data() + piece.size() ? count : 0;
}

// What the text between "!" and the apostrophe of a field line says about the field.
struct KeyParts {
  std::string type;
  std::optional<std::string> unit;
  std::vector<ProvenanceEntry> provenance;
  std::uint32_t elided = 0;
};

// Reads the type, then an optional ":" unit, then either "?" with a list of sources or "#" with a
// single point. For example "float:km?src@t#p;+2" gives type float, unit km, one entry with source
// src, instant t and point p, and an elided count of 2.
KeyParts read_annotation(std::string_view annotation) {
  KeyParts parts;
  std::size_t end = annotation.find_first_of(":?#");
  parts.type = std::string(annotation.substr(0, end));
  if (end != std::string_view::npos && annotation[end] == ':') {
    const std::size_t start = end + 1;
    end = annotation.find_first_of("?#", start);
    parts.unit = std::string(annotation.substr(start, end == std::string_view::npos ? end : end - start));
  }
  if (end == std::string_view::npos) return parts;
  const std::string_view rest = annotation.substr(end + 1);
  // A "#" straight after the type or unit makes the whole rest one point without a source; it is
  // not split at semicolons.
  if (annotation[end] == '#') {
    parts.provenance.push_back({"", std::nullopt, std::string(rest)});
    return parts;
  }
  std::size_t start = 0;
  // The end is marked by a start one past the size, so an empty list or a trailing semicolon
  // yields one empty piece, which is skipped, and the loop still ends.
  while (start <= rest.size()) {
    const std::size_t semicolon = rest.find(';', start);
    const std::string_view piece = rest.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start);
    start = semicolon == std::string_view::npos ? rest.size() + 1 : semicolon + 1;
    if (piece.empty()) continue;
    if (piece.starts_with('+')) {
      parts.elided = elided_count(piece);
      continue;
    }
    ProvenanceEntry entry;
    std::string_view head = piece;
    // The point is cut off before the instant is looked for, so an "@" inside the point stays
    // there. Searching from the right lets a source contain "#": "a#b#c" has source "a#b" and
    // point "c".
    if (const std::size_t hash = piece.rfind('#'); hash != std::string_view::npos) {
      entry.point = std::string(piece.substr(hash + 1));
      head = piece.substr(0, hash);
    }
    if (const std::size_t at = head.find('@'); at != std::string_view::npos) {
      entry.instant = std::string(head.substr(at + 1));
      head = head.substr(0, at);
    }
    entry.source = std::string(head);
    parts.provenance.push_back(std::move(entry));
  }
  return parts;
}

std::string unquote_namepath_segment(std::string_view text) { return unquote_text(text); }

// Empty pieces are kept, so "/a/b" gives "", "a" and "b". Quotes stay in the pieces for the caller
// to remove. The pieces are views, so the text must outlive them.
std::vector<std::string_view> split_unquoted(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Finds the last "::" outside quotes. A matched pair is consumed whole, so pairs never overlap:
// ":::a" is marked at 0, which leaves ":a" as the name.
std::size_t last_field_mark(std::string_view text) {
  bool quoted = false;
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && text[i] == ':' && text[i + 1] == ':') {
      found = i;
      ++i;
    }
  }
  return found;
}

bool is_unicode_white(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Where the first white-space character (ASCII or Unicode) begins, and its length.
std::pair<std::size_t, std::size_t> first_white(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return {i, 1};
      ++i;
      continue;
    }
    // The lead byte alone sets the length, which relies on valid UTF-8. A sequence cut off at the
    // end of the text stops the search.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (i + length > text.size()) break;
    // The shift leaves the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. The bytes
    // E3 80 80 thus give 3, then two groups of six zero bits, which is U+3000.
    char32_t c = byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (is_unicode_white(c)) return {i, length};
    i += length;
  }
  return {std::string_view::npos, 0};
}

// After ".?": the key up to the first white space, the value the rest trimmed.
std::optional<std::pair<std::string, std::string>> read_declaration(std::string_view line) {
  const std::string_view body = line.substr(2);
  const auto [at, length] = first_white(body);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(body.substr(0, at)), std::string(trim(body.substr(at + length)))};
}

// These are the names that metadata answers, so the two must change together. They are listed for
// a field even when it has no answer for some of them.
constexpr std::array<std::string_view, 7> field_metadata_names = {"type",      "unit", "source",    "sources",
                                                                  "timestamp", "dpid", "source-uri"};

}  // namespace

// The root exists from the start, without parent, label or field. The child starts hold one entry
// more than there are nodes, so that child_ids can read the end of the last run.
TulmAdapter::TulmAdapter() : parents_{no_parent}, label_ends_{0}, fields_{no_field}, child_starts_{0, 0} {}

// Labels lie end to end in one string, each starting where the previous one stops. The id is not
// checked here, so callers must do that.
std::string_view TulmAdapter::label(NodeId id) const noexcept {
  const std::uint64_t start = id == 0 ? 0 : label_ends_[id - 1];
  return std::string_view(labels_).substr(start, label_ends_[id] - start);
}

// An unknown id gives an empty span, which is also what makes children and property answer nothing
// for it.
std::span<const std::uint32_t> TulmAdapter::child_ids(NodeId id) const noexcept {
  if (id >= parents_.size()) return {};
  return std::span<const std::uint32_t>(child_ids_).subspan(child_starts_[id], child_starts_[id + 1] - child_starts_[id]);
}

const TulmAdapter::Provenance* TulmAdapter::provenance(const Field& field) const noexcept {
  return field.provenance == no_field ? nullptr : &provenance_[field.provenance];
}

// The value is typed again on each call, with the units of the finished tree. Nothing is cached,
// so repeated reads repeat the parsing.
Value TulmAdapter::value(const Field& field) const {
  static const std::optional<std::string> no_unit;
  const std::string_view raw = std::string_view(values_).substr(field.value_offset, field.value_length);
  if (field.unit == no_field) return typed_value(words_[field.type], no_unit, raw, unit_definitions_);
  return typed_value(words_[field.type], words_[field.unit], raw, unit_definitions_);
}

std::vector<NodeId> TulmAdapter::children(NodeId id) const {
  const auto ids = child_ids(id);
  return std::vector<NodeId>(ids.begin(), ids.end());
}

std::optional<std::string> TulmAdapter::name(NodeId id) const {
  if (id == 0 || id >= parents_.size()) return std::nullopt;
  return std::string(label(id));
}

std::optional<NodeId> TulmAdapter::parent(NodeId id) const {
  if (id >= parents_.size() || parents_[id] == no_parent) return std::nullopt;
  return parents_[id];
}

// Only field children count, so a namespace of the same name is passed over. When a field is
// written twice, the one that came first in the stream answers.
std::optional<Value> TulmAdapter::property(NodeId id, std::string_view name) const {
  for (const std::uint32_t child : child_ids(id))
    if (const Field* f = field(child); f != nullptr && label(child) == name) return value(*f);
  return std::nullopt;
}

std::optional<Value> TulmAdapter::default_value(NodeId id) const {
  const Field* f = field(id);
  if (f == nullptr) return std::nullopt;
  return value(*f);
}

// The single-valued attributes about origin speak for the first provenance entry only; "sources"
// covers them all and gives an empty list, not a missing value, when there are none.
std::optional<Value> TulmAdapter::metadata(NodeId id, std::string_view attribute) const {
  const Field* f = field(id);
  if (f == nullptr) return std::nullopt;
  const Provenance* p = provenance(*f);
  const ProvenanceEntry* first = p == nullptr || p->entries.empty() ? nullptr : &p->entries.front();
  if (attribute == "type") return Value::text(words_[f->type]);
  if (attribute == "unit") return f->unit != no_field ? std::optional(Value::text(words_[f->unit])) : std::nullopt;
  if (attribute == "source")
    return first && !first->source.empty() ? std::optional(Value::text(first->source)) : std::nullopt;
  if (attribute == "sources") {
    auto items = std::make_shared<std::vector<Value>>();
    if (p != nullptr)
      for (const ProvenanceEntry& entry : p->entries)
        if (!entry.source.empty()) items->push_back(Value::text(entry.source));
    return Value::list(std::move(items));
  }
  if (attribute == "timestamp")
    return first && first->instant ? std::optional(Value::text(*first->instant)) : std::nullopt;
  if (attribute == "dpid") return first && first->point ? std::optional(Value::text(*first->point)) : std::nullopt;
  if (attribute == "source-uri") {
    // The first declaration with the source's key wins, as in origins. A source that was never
    // declared has no URI.
    if (!first || first->source.empty()) return std::nullopt;
    for (const auto& [key, value] : declarations_)
      if (key == first->source) return Value::text(value);
  }
  return std::nullopt;
}

std::span<const std::string_view> TulmAdapter::metadata_names(NodeId id) const {
  if (!is_field(id)) return {};
  return field_metadata_names;
}

// Gives one record per provenance entry, with the source replaced by its declared value or left as
// the written key if it has none.
OriginList TulmAdapter::origins(NodeId id) const {
  OriginList out;
  const Field* f = field(id);
  if (f == nullptr) return out;
  const Provenance* p = provenance(*f);
  if (p == nullptr) return out;
  for (const ProvenanceEntry& entry : p->entries) {
    OriginRecord record;
    if (!entry.source.empty()) {
      record.source = entry.source;
      for (const auto& [key, value] : declarations_)
        if (key == entry.source) {
          record.source = value;
          break;
        }
    }
    record.dpid = entry.point;
    if (entry.instant) {
      // Two notations are tried in turn. If neither reads the instant, it stays empty, and the
      // record survives only through its source or point.
      record.instant = parse_instant(*entry.instant);
      if (!record.instant) record.instant = parse_compact_utc_instant(*entry.instant);
      record.instant_from = 0;
    }
    if (!record.source && !record.instant && !record.dpid) continue;
    out.records.push_back(std::move(record));
  }
  out.elided = p->elided;
  return out;
}

OriginRecord TulmAdapter::origin(NodeId id) const {
  OriginList all = origins(id);
  if (all.records.empty()) return {};
  return std::move(all.records.front());
}

// The root has no parent but still counts as attached. The bound check keeps unknown ids from
// reaching the general test.
bool TulmAdapter::is_attached(NodeId id) const { return id == 0 || (id < parents_.size() && Adapter::is_attached(id)); }

// Uses the document's own unit definitions, so a literal resolves just as the units of its fields
// do.
std::optional<UnitResolution> TulmAdapter::parse_literal(std::string_view text) const {
  auto si = si_unit_of(text, unit_definitions_);
  if (!si) return std::nullopt;
  return UnitResolution{si->first, std::move(si->second)};
}

TulmLibraryContext tulm_library_context(const std::optional<std::string>& directory) {
  TulmConfig config;
  if (directory) {
    const std::filesystem::path file = std::filesystem::path(*directory) / "tulm.tulm";
    // The configuration file is optional: if it cannot be read or loaded, the defaults stay and no
    // error is raised.
    if (auto text = read_optional_file(file.native(), max_library_bytes))
      if (auto loaded = load_tulm_config(*text, directory)) config = std::move(*loaded);
    // Set after loading, so the given directory replaces any base directory the file brought
    // along.
    config.base_dir = *directory;
    // Libraries beside the document resolve without a configuration.
    config.registries.try_emplace("default", ".");
  }
  return tulm_context_from_config(std::move(config));
}

// Makes one pass over the stream to fill the node columns, then resolves the units and lays out
// the child lists. Both wait for the end because registry lines may follow the unit lines that
// need them, and child counts are known only once every node exists.
std::expected<TulmAdapter, TulmError> build_tulm_tree(std::string_view stream, TulmLibraryContext& context) {
  TulmAdapter tree;
  RegistryEntries registry;
  std::vector<std::string> unit_references;
  std::unordered_map<std::string, NodeId> namespaces;  // the parent id's bytes, then the name
  namespaces.reserve(stream.size() / 256 + 16);
  std::unordered_map<std::string, std::uint32_t> word_ids;
  // Runs of lines mostly share their type word: the last one is kept.
  std::uint32_t last_word = TulmAdapter::no_field;
  // Gives each distinct word one index. Types and units share this table, so a field stores two
  // small numbers instead of strings.
  const auto word_id = [&](std::string word) {
    if (last_word != TulmAdapter::no_field && tree.words_[last_word] == word) return last_word;
    const auto [slot, added] = word_ids.try_emplace(std::move(word), static_cast<std::uint32_t>(tree.words_.size()));
    if (added) tree.words_.push_back(slot->first);
    last_word = slot->second;
    return last_word;
  };
  // Node columns sized from the text: pages reserved and never written cost nothing.
  const std::size_t estimate = stream.size() / 8 + 1;
  tree.parents_.reserve(estimate);
  tree.label_ends_.reserve(estimate);
  tree.fields_.reserve(estimate);
  tree.records_.reserve(estimate);
  tree.values_.reserve(stream.size() / 4);
  tree.labels_.reserve(stream.size() / 4);
  bool too_many = false;
  const auto add_node = [&](NodeId parent, std::string_view label, std::uint32_t field) {
    // The highest 32-bit ids are reserved as markers, so a tree must stay below them. The flag
    // makes take ignore further lines, and the error is returned after lexing.
    if (tree.parents_.size() >= TulmAdapter::no_parent) too_many = true;
    const NodeId id = tree.parents_.size();
    tree.parents_.push_back(static_cast<std::uint32_t>(parent));
    tree.labels_ += label;
    tree.label_ends_.push_back(tree.labels_.size());
    tree.fields_.push_back(field);
    return id;
  };
  // Consecutive lines mostly share their namespace: the last one is kept by its text.
  std::string last_prefix = "\n";
  NodeId last_namespace = 0;
  std::string lookup;
  // Handles one line. Declarations are collected; a content line becomes a field only if it starts
  // with "!" and has an apostrophe and a "::" outside quotes. Others are passed over without an
  // error.
  const auto take = [&](const TokenAt& at) {
    const Token& token = at.token;
    if (too_many) return;
    if (token.kind == TokenKind::Decl) {
      const std::string_view line = token.text;
      if (line.starts_with(".!registry")) {
        // The offset 10 is the length of ".!registry", just as 7 below is that of ".!units". The
        // first "=" splits name from place, so the place may contain more of them.
        const std::string_view rest = trim(line.substr(10));
        if (const std::size_t equals = rest.find('='); equals != std::string_view::npos)
          registry.push_back({std::string(trim(rest.substr(0, equals))), std::string(trim(rest.substr(equals + 1)))});
      } else if (line.starts_with(".!units")) {
        unit_references.emplace_back(trim(line.substr(7)));
      }
      if (line.starts_with(".?") && line.size() > 2)
        if (auto declaration = read_declaration(line)) tree.declarations_.push_back(std::move(*declaration));
      return;
    }
    if (token.kind != TokenKind::Content || !token.text.starts_with('!')) return;
    // For "!float:km'a/b::len" the annotation is "float:km", the prefix "a/b" and the field name
    // "len".
    const std::size_t apostrophe = token.text.find('\'');
    if (apostrophe == std::string_view::npos) return;
    const std::string_view namepath = token.text.substr(apostrophe + 1);
    const std::size_t mark = last_field_mark(namepath);
    if (mark == std::string_view::npos) return;
    KeyParts key = read_annotation(token.text.substr(1, apostrophe - 1));

    const std::string_view prefix = namepath.substr(0, mark);
    NodeId current = 0;
    if (prefix == last_prefix) {
      current = last_namespace;
    } else {
      for (std::string_view piece : split_unquoted(prefix, '/')) {
        // Leading or doubled slashes make empty pieces, which add no level. An empty prefix leaves
        // current at 0, so the field hangs directly under the root.
        if (piece.empty()) continue;
        // Declared outside the conditional because segment may be a view into it and is used until
        // the node is added.
        std::string unquoted;
        const std::string_view segment = piece.starts_with('"') ? (unquoted = unquote_namepath_segment(piece)) : piece;
        lookup.clear();
        // The parent's id comes first and has a fixed width, so the same name under two parents
        // gives two keys and no id can run into a name.
        lookup.append(reinterpret_cast<const char*>(&current), sizeof current);
        lookup += segment;
        auto slot = namespaces.find(lookup);
        if (slot == namespaces.end()) slot = namespaces.emplace(lookup, add_node(current, segment, TulmAdapter::no_field)).first;
        current = slot->second;
      }
      last_prefix.assign(prefix);
      last_namespace = current;
    }
    TulmAdapter::Field record;
    // An offset is kept instead of a view, because the string may move as later values are
    // appended.
    record.value_offset = tree.values_.size();
    record.value_length = token.value.size();
    tree.values_ += token.value;
    record.type = word_id(std::move(key.type));
    if (key.unit) record.unit = word_id(std::move(*key.unit));
    // Fields without provenance add no entry, so the common short line costs nothing in that
    // column.
    if (!key.provenance.empty() || key.elided != 0) {
      record.provenance = static_cast<std::uint32_t>(tree.provenance_.size());
      tree.provenance_.push_back({std::move(key.provenance), key.elided});
    }
    // Unlike namespaces, fields are never merged: a path written twice makes two nodes.
    const auto field = static_cast<std::uint32_t>(tree.records_.size());
    tree.records_.push_back(record);
    const std::string_view name = namepath.substr(mark + 2);
    if (name.starts_with('"'))
      add_node(current, unquote_namepath_segment(name), field);
    else
      add_node(current, name, field);
  };
  // The lines are taken a batch at a time, so that lexer and builder keep their caches.
  constexpr std::size_t batch = 256;
  std::vector<TokenAt> lexed_lines;
  lexed_lines.reserve(batch);
  const auto take_batch = [&] {
    for (const TokenAt& at : lexed_lines) take(at);
    lexed_lines.clear();
  };
  const auto lexed = lex_tulm_each(stream, LexProfile::Data, [&](const TokenAt& at) {
    lexed_lines.push_back(at);
    if (lexed_lines.size() == batch) take_batch();
  });
  // On a lexer error the partly filled tree is dropped, so the lines still waiting in the batch
  // need not be taken.
  if (lexed) return std::unexpected(TulmError::lex(*lexed));
  // The last batch is usually not full and has not been taken yet. This must come before the check
  // of the node limit, which these lines may still exceed.
  take_batch();
  if (too_many) return std::unexpected(TulmError::other("a tulm tree holds fewer than 4294967295 nodes"));

  for (const std::string& reference : unit_references)
    if (auto table = resolve_unit_library(context, reference, registry))
      for (auto& [name, definition] : *table) tree.unit_definitions_.insert_or_assign(name, std::move(definition));

  // The child lists in id order, each parent's run in one array.
  const std::size_t count = tree.parents_.size();
  tree.child_starts_.assign(count + 1, 0);
  // Counts each parent's children one slot ahead, so the running sum below turns counts into
  // starts. If nodes 1 and 2 hang under 0 and node 3 under 1, the counts 0 2 1 0 0 become the
  // starts 0 2 3 3 3. Node 0 is left out, since its parent is only a marker and no index.
  for (std::size_t id = 1; id < count; ++id) ++tree.child_starts_[tree.parents_[id] + 1];
  for (std::size_t id = 0; id < count; ++id) tree.child_starts_[id + 1] += tree.child_starts_[id];
  tree.child_ids_.resize(count == 0 ? 0 : count - 1);
  // A write position per parent, copied so that the starts stay intact. Going through the ids
  // upward keeps siblings in stream order.
  std::vector<std::uint32_t> next(tree.child_starts_.begin(), tree.child_starts_.end() - 1);
  for (std::size_t id = 1; id < count; ++id) tree.child_ids_[next[tree.parents_[id]]++] = static_cast<std::uint32_t>(id);
  return tree;
}

// For source text: compiles, then denormalizes, then builds. One context serves both the compiler
// and the unit lookup, so both work from the same configuration.
std::expected<TulmAdapter, TulmError> open_tulm(std::string_view text, const std::optional<std::string>& directory) {
  TulmLibraryContext context = tulm_library_context(directory);
  auto stream = compile_tulm(text, context);
  if (!stream) return std::unexpected(std::move(stream.error()));
  auto dulm = denormalize(*stream);
  if (!dulm) return std::unexpected(std::move(dulm.error()));
  return build_tulm_tree(*dulm, context);
}

// For a stream that is already compiled but still has to be denormalized. The configuration is
// read only once that has succeeded.
std::expected<TulmAdapter, TulmError> open_tulm_rulm_stream(std::string_view text,
                                                            const std::optional<std::string>& directory) {
  auto dulm = denormalize(text);
  if (!dulm) return std::unexpected(std::move(dulm.error()));
  TulmLibraryContext context = tulm_library_context(directory);
  return build_tulm_tree(*dulm, context);
}

// For a stream that is already denormalized: it goes to the builder as it is.
std::expected<TulmAdapter, TulmError> open_tulm_stream(std::string_view text,
                                                       const std::optional<std::string>& directory) {
  TulmLibraryContext context = tulm_library_context(directory);
  return build_tulm_tree(text, context);
}

// A field two levels down reads "/a/b::len", and one directly under the root "::len". Unknown ids
// give "/" just like the root, so callers who must tell them apart check the id first. Names are
// joined without quotes, so a slash within a name looks like a separator.
std::string tulm_node_path(const TulmAdapter& tree, NodeId id) {
  if (id == 0 || id >= tree.node_count()) return "/";
  std::string field;
  if (tree.is_field(id)) {
    field = "::" + *tree.name(id);
    id = tree.parent(id).value_or(0);
  }
  std::vector<std::string> segments;
  // Walks upward and collects the names from the inside out, hence the reversed loop below. The
  // root ends the walk and adds no segment.
  for (; id != 0 && id < tree.node_count(); id = tree.parent(id).value_or(0)) segments.push_back(*tree.name(id));
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    out += '/';
    out += *it;
  }
  return out + field;
}

}  // namespace nilvo
