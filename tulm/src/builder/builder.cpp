// The document builder: namepaths, types, units and provenance checked before
// an assignment's line is kept, and the finished text in its fixed order.

#include "tulm/src/builder/builder.hpp"

#include "tulm/src/anno/anno.hpp"
#include "tulm/src/fmt/fmt.hpp"
#include "tulm/src/unit/unit.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// Every refusal in this file goes through here, and the std::unexpected it gives converts to both
// TulmResult and the string-valued results.
std::unexpected<TulmError> refuse(std::string message) { return std::unexpected(TulmError::other(std::move(message))); }

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Digits may lead but a hyphen may not: "7-a" passes, "-a" does not. Empty text is refused.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || (i > 0 && c == '-');
    if (!ok) return false;
  }
  return true;
}

// The reason a namepath cannot be written, if any.
std::optional<std::string_view> namepath_fault(std::string_view namepath) {
  const std::string key = "!x'" + std::string(namepath);
  if (check_key(key, LexProfile::Data)) return "is not a valid canonical namepath";
  // check_key accepts keys with a trailing sigil, "/a::b:" for one, so these endings have to be
  // refused separately before the "=" is put after them.
  if (!namepath.empty() && (namepath.back() == '+' || namepath.back() == ':' || namepath.back() == ';'))
    return "ends with an assignment-operator sigil";
  std::vector<std::size_t> terminals;
  bool quoted_run = false;
  for (std::size_t i = 0; i < namepath.size(); ++i) {
    const char c = namepath[i];
    if (c == '"') {
      // A doubled quote inside a run is skipped as a pair, so the run stays open and a "::" after
      // it still doesn't count. check_key has already made sure that the runs are closed.
      if (quoted_run && i + 1 < namepath.size() && namepath[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted_run = !quoted_run;
    } else if (!quoted_run && c == ':' && i + 1 < namepath.size() && namepath[i + 1] == ':') {
      terminals.push_back(i);
      ++i;
    }
  }
  // "/a/b" has no terminal and "/a::b::c" has two; both are refused, as is an empty namepath.
  if (terminals.size() != 1) return "needs exactly one terminal ::field";
  const std::size_t at = terminals.front();
  if (at + 2 == namepath.size()) return "has an empty terminal field";
  // "::n" has no namespace part and passes, as does "/a::n". "a::n" satisfies check_key but is
  // refused here.
  if (at != 0 && !namepath.starts_with('/')) return "has a namespace part that does not start with '/'";
  return std::nullopt;
}

bool is_type_char(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '/' || c == '_' || c == '|';
}

// Builds the provenance part of a line, "?" included, or an empty string when there is nothing to
// write. Entries a with point p1 and b, with 2 elided, give "?a#p1;b;+2".
std::expected<std::string, TulmError> provenance_text(const TulmBuilder& builder, const Provenance& provenance) {
  if (provenance.entries.empty()) {
    if (provenance.elided == 0) return std::string();
    return refuse("an elision marker (+" + std::to_string(provenance.elided) +
                  ") needs at least one listed provenance entry");
  }
  std::string text = "?";
  for (std::size_t i = 0; i < provenance.entries.size(); ++i) {
    const ProvenanceEntry& entry = provenance.entries[i];
    if (!is_identifier(entry.source)) {
      return refuse("provenance source id " + quoted(entry.source) +
                    " is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)");
    }
    // The lookup runs at assignment time, not when the document is finished, so declare_source
    // must come before the first assignment that names the source.
    const bool declared = std::ranges::any_of(builder.sources, [&](const auto& s) { return s.id == entry.source; });
    if (!declared) return refuse("provenance source " + quoted(entry.source) + " is not declared (declare_source first)");
    if (i > 0) text += ';';
    text += entry.source;
    if (entry.instant) {
      if (!is_provenance_instant(*entry.instant))
        return refuse("provenance instant " + quoted(*entry.instant) + " is not YYYY-MM-DDTHH:MM:SSZ");
      text += '@';
      // Both accepted spellings of an instant are written in the 20-byte form, so the output holds
      // just that one.
      text += normalize_provenance_instant(*entry.instant);
    }
    if (entry.point) {
      if (!is_identifier(*entry.point)) {
        return refuse("data point identifier " + quoted(*entry.point) +
                      " is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)");
      }
      text += '#';
      text += *entry.point;
    }
  }
  if (provenance.elided != 0) text += ";+" + std::to_string(provenance.elided);
  return text;
}

// Shared by both public assign functions. `unit` is a pointer so that no unit (null) stays
// distinct from an empty one, which is still put to the unit check; a null `provenance` writes
// none. The checks run in order and the first failure decides the message.
TulmResult assign(TulmBuilder& builder, std::string_view namepath, std::string_view type,
                  const std::string_view* unit, std::string_view value, const Provenance* provenance) {
  if (auto reason = namepath_fault(namepath)) return refuse("namepath " + quoted(namepath) + " " + std::string(*reason));
  // An empty type passes, which lets the unit-only form "!:kg" be written. A ":" or "?" is not a
  // type character, so a type can't bring in a unit or a provenance of its own.
  if (!std::ranges::all_of(type, is_type_char))
    return refuse("type annotation " + quoted(type) + " is not a valid type name");
  // Normalizing serves only as a test here; the line keeps the unit as the caller wrote it.
  if (unit && !normalize_unit_expression(*unit))
    return refuse(quoted(*unit) + " is not a well-formed unit expression");
  if (value.starts_with('$'))
    return refuse("value for " + quoted(namepath) + " starts with '$' (reserved); embed it via std/enc");
  // The explicit length 3 is needed because a view made from the bare literal would end at its
  // leading NUL and search for nothing. A line break let through would split the assignment into
  // two lines.
  if (value.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return refuse("value for " + quoted(namepath) + " contains a line break or NUL; embed it via std/enc");
  std::string origin;
  if (provenance) {
    auto text = provenance_text(builder, *provenance);
    if (!text) return std::unexpected(std::move(text.error()));
    origin = std::move(*text);
  }
  // Type "int", unit "kg", provenance "?a", namepath "/a::n" and value "7" give
  // "!int:kg?a'/a::n=7".
  std::string line = "!";
  line += type;
  if (unit) {
    line += ':';
    line += *unit;
  }
  line += origin;
  line += '\'';
  line += namepath;
  line += '=';
  line += value;
  builder.lines.push_back(std::move(line));
  return {};
}

}  // namespace

void declare_source(TulmBuilder& builder, std::string_view id, std::string_view description) {
  builder.sources.push_back(ProvenanceSource{std::string(id), std::string(description)});
}

void declare_schema(TulmBuilder& builder, std::string_view name) { builder.schemas.emplace_back(name); }

TulmResult declare_type_library(TulmBuilder& builder, std::string_view path) {
  // The empty test is separate because all_of is true for an empty range. Unlike in a type
  // annotation, "|" is not allowed, since this is a single path.
  const bool valid = !path.empty() && std::ranges::all_of(path, [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '/' || c == '_';
  });
  if (!valid) return refuse(quoted(path) + " is not a valid type-library path");
  // Declaring a path again succeeds and changes nothing, so each library is listed once, at its
  // first position.
  if (std::ranges::find(builder.type_libraries, path) == builder.type_libraries.end())
    builder.type_libraries.emplace_back(path);
  return {};
}

TulmResult builder_assign(TulmBuilder& builder, std::string_view namepath, std::string_view type,
                          std::string_view value, const Provenance* provenance) {
  return assign(builder, namepath, type, nullptr, value, provenance);
}

TulmResult builder_assign_with_unit(TulmBuilder& builder, std::string_view namepath, std::string_view type,
                                    std::string_view unit, std::string_view value, const Provenance* provenance) {
  return assign(builder, namepath, type, &unit, value, provenance);
}

// Reads the builder without changing it, so assignments may go on afterwards and the text be made
// again. An empty builder gives just the header line.
std::string builder_finish(const TulmBuilder& builder) {
  std::string out = ".!tulm\n";
  for (const auto& schema : builder.schemas) out += ".!schema:" + schema + "\n";
  for (const auto& library : builder.type_libraries) out += ".!types " + library + "\n";
  for (const auto& source : builder.sources) out += ".?" + source.id + " " + source.description + "\n";
  for (const auto& line : builder.lines) out += line + "\n";
  return out;
}

std::expected<std::string, TulmError> builder_finish_canonical(const TulmBuilder& builder) {
  std::string text = builder_finish(builder);
  // This relies on builder_finish starting its text with exactly ".!tulm"; a change to that header
  // must be made here too, or the wrong bytes are overwritten.
  text.replace(0, std::string_view{".!tulm"}.size(), ".!dulm");
  return unbuild(text);
}

}  // namespace nilvo
