/*
 * Builds a library table from its text in one pass down the lines. lex_library bounds and
 * tokenises the text, walk_library sorts the tokens, and the two loaders supply callbacks that
 * share a local `pending`: constraint or dimension lines fill it, and the "&name=" line below
 * empties it into the table. Callbacks answer plain messages, which walk_library turns into a
 * TulmError. Because definitions enter the table as they are met, a line can refer just to units
 * above it.
 */
#include "tulm/src/library/library.hpp"

#include "tulm/src/lexer/lexer.hpp"

#include <array>
#include <vector>

namespace nilvo {

namespace {

// Wider than the blank and tab at which parse_dimension_line splits its words.
bool is_word_end(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A naming declaration ".!sulm [version] name" sets the name; a remainder
// without a word leaves it as it was. Other declarations are ignored.
void read_library_name(std::string_view decl, std::string_view format, std::optional<std::string>& name) {
  if (!decl.starts_with(format)) return;
  // For ".!sulm 1 std/net" the cut leaves " 1 std/net", header_argument drops the version, and the
  // word kept is "std/net".
  std::string_view rest = header_argument(decl.substr(format.size()));
  std::size_t start = 0;
  while (start < rest.size() && is_word_end(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_word_end(rest[end])) ++end;
  // Words after the first are ignored, and a later naming declaration replaces the name an earlier
  // one set.
  if (end > start) name = std::string(rest.substr(start, end - start));
}

std::string_view token_kind_name(TokenKind kind) {
  // Indexed by the enumerator's value, so the order must follow TokenKind from 0 to 10. A kind
  // added there needs its name at the same position here, or it reads as "Unknown".
  static constexpr std::array<std::string_view, 11> names = {
      "Blank", "Comment", "Doc", "Decl", "SectionOpen", "SectionClose", "NsOpen", "NsClose", "Content", "Meta", "VarSplat"};
  const auto index = static_cast<std::size_t>(kind);
  return index < names.size() ? names[index] : "Unknown";
}

// The kind's name, and the text in quotes for the kinds that carry one.
std::string token_diagnostic(const Token& token) {
  std::string out(token_kind_name(token.kind));
  if (token.kind == TokenKind::Blank || token.kind == TokenKind::SectionClose || token.kind == TokenKind::NsClose)
    return out;
  return out + "(\"" + std::string(token.text) + "\")";
}

// The size and definition-count bounds, and the lexer's verdict.
std::expected<std::vector<TokenAt>, TulmError> lex_library(std::string_view text, LexProfile profile,
                                                            std::string_view what) {
  const auto too_large = [&](std::string_view bound) {
    return std::unexpected(TulmError::other(std::string(what) + " larger than " + std::string(bound)));
  };
  // Checked before lexing, so an oversized text costs no token list. A text of exactly
  // max_library_bytes (16 << 20, or 16777216) still passes.
  if (text.size() > max_library_bytes) return too_large(std::to_string(max_library_bytes) + " bytes");
  auto tokens = lex_tulm(text, profile);
  if (!tokens) return std::unexpected(TulmError::lex(tokens.error()));
  std::size_t definitions = 0;
  // Content lines can be counted once the lexer has classified them. Duplicates and keys without
  // "&" count too, since those are refused later, in the walk.
  for (const TokenAt& at : *tokens)
    if (at.token.kind == TokenKind::Content) ++definitions;
  if (definitions > max_library_definitions)
    return too_large(std::to_string(max_library_definitions) + " definitions");
  // Moves the list out, but its tokens are still views into `text`, which the caller must keep
  // alive while it walks them.
  return std::move(*tokens);
}

bool is_library_unit_name(std::string_view name) { return is_currency_code(name) || is_unit_name(name); }

}  // namespace

std::optional<DimensionLine> parse_dimension_line(std::string_view line) {
  std::array<std::string_view, 2> words;
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // A third word is refused before it is stored, which also keeps `count` from indexing past the
    // two-element array.
    if (count == 2) return std::nullopt;
    words[count++] = line.substr(start, i - start);
  }
  if (count == 0) return std::nullopt;
  const bool base = words[0] == "$";
  // What normalising would accept, without writing the normal form.
  if (!base && !parse_unit_expression(expand_rate_alias(words[0]))) return std::nullopt;
  // The unit is stored as written, not with its rate alias expanded, and the strings are copies
  // that outlive the line.
  DimensionLine dimension{std::string(words[0]), std::nullopt, std::nullopt};
  // A lone "$" is a complete dimension, while a lone "m" lacks its factor and is refused.
  if (count == 1) return base ? std::optional(dimension) : std::nullopt;
  const std::string_view second = words[1];
  // "$ @currency" gives the base name "currency"; "$ @" has no name after the sign and "m
  // @currency" has no "$", so both are refused.
  if (second.starts_with('@')) {
    if (!base || second.size() == 1) return std::nullopt;
    dimension.base_name = std::string(second.substr(1));
    return dimension;
  }
  // The factor must also convert: one that overflows a double is no factor.
  if (base || !read_unit_factor(second)) return std::nullopt;
  // The number read_unit_factor finds is used just as a test. Keeping the text means "1/3" stays
  // exact rather than becoming a rounded double.
  dimension.factor = std::string(second);
  return dimension;
}

namespace {

// What differs between the two formats, so that walk_library can serve both. The views refer to
// string literals in the loaders' calls.
struct LibraryForm {
  LexProfile profile;
  std::string_view what;       // "type library"
  std::string_view extension;  // ".sulm"
  std::string_view format;     // ".!sulm"
};

using LoadFault = std::optional<std::string>;

// One pass over a library's lines: declarations name it, blank, comment and
// doc lines pass, other lines go to the loader's two readers (`on_meta` with
// the line, `on_definition` with the name after "&" and the value), which
// answer a message on a fault. The result is the name the library gave itself.
template <typename OnMeta, typename OnDefinition>
std::expected<std::optional<std::string>, TulmError> walk_library(std::string_view text, const LibraryForm& form,
                                                                  OnMeta&& on_meta, OnDefinition&& on_definition) {
  auto tokens = lex_library(text, form.profile, form.what);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  const std::string extension(form.extension);
  std::optional<std::string> name;
  for (const TokenAt& at : *tokens) {
    const Token& token = at.token;
    LoadFault fault;
    switch (token.kind) {
      case TokenKind::Blank:
      case TokenKind::Comment:
      case TokenKind::Doc: break;
      case TokenKind::Decl: read_library_name(token.text, form.format, name); break;
      case TokenKind::Meta: fault = on_meta(token.text); break;
      case TokenKind::Content:
        // The lexer keeps the sigil in the key, so "&metre=m" arrives as text "&metre" and value
        // "m", and the reader gets "metre" and "m".
        if (!token.text.starts_with('&'))
          fault = "unexpected " + extension + " content line: " + std::string(token.text);
        else
          fault = on_definition(std::string(token.text.substr(1)), token.value);
        break;
      // Section, namespace and variable-splat tokens end here, as neither library format has a use
      // for them.
      default: fault = "unsupported " + extension + " line: " + token_diagnostic(token);
    }
    if (fault) return std::unexpected(TulmError::other(std::move(*fault)));
  }
  return name;
}

// The end of a load: leftovers first, then the name.
template <typename Library>
std::expected<Library, TulmError> finish_library(std::optional<std::string> name, LoadFault leftover, Library library) {
  // When a text has both leftovers and no name, the leftovers are the fault reported.
  if (leftover) return std::unexpected(TulmError::other(std::move(*leftover)));
  if (!name) return std::unexpected(TulmError::lex({LexError::FormatKind, 1}));
  library.name = std::move(*name);
  return library;
}

}  // namespace

std::expected<TypeLibrary, TulmError> load_type_library(std::string_view text) {
  TypeLibrary library;
  // Collects the items of the block being read. A definition with no constraint line above it is
  // accepted with an empty list, unlike a unit, which needs its dimension line.
  std::vector<ConstraintItem> pending;
  const auto on_meta = [&](std::string_view line) -> LoadFault {
    auto items = parse_constraint_line(line);
    if (!items) return "bad constraint line in .sulm: " + std::string(line);
    for (ConstraintItem& item : *items) pending.push_back(std::move(item));
    return std::nullopt;
  };
  const auto on_definition = [&](std::string type, std::string_view value) -> LoadFault {
    // Tested before the emplace, which on an existing key would keep the first definition without
    // a word.
    if (library.definitions.contains(type)) return "duplicate type definition in .sulm: &" + type;
    library.definitions.emplace(std::move(type), TypeDefinition{std::move(pending), std::string(value)});
    // The next block must start with no constraints of this one, and the leftover check after the
    // walk relies on an empty list.
    pending.clear();
    return std::nullopt;
  };
  auto name = walk_library(text, {LexProfile::TypeLibrary, "type library", ".sulm", ".!sulm"}, on_meta, on_definition);
  if (!name) return std::unexpected(std::move(name.error()));
  LoadFault leftover;
  if (!pending.empty()) leftover = "trailing constraint line(s) in .sulm with no &name= definition";
  return finish_library(std::move(*name), std::move(leftover), std::move(library));
}

std::expected<UnitLibrary, TulmError> load_unit_library(std::string_view text) {
  UnitLibrary library;
  std::optional<DimensionLine> pending;
  const auto on_meta = [&](std::string_view line) -> LoadFault {
    auto dimension = parse_dimension_line(line);
    if (!dimension) return "bad definition line in .fulm: " + std::string(line);
    // Checked against the units defined so far, so a dimension may build on a library unit above
    // it but not below. "$" marks a base and is no unit expression, so it skips the check.
    if (dimension->unit != "$" && !is_valid_unit_expression(dimension->unit, library.units))
      return "unknown unit in .fulm dimension: " + dimension->unit;
    pending = std::move(dimension);
    return std::nullopt;
  };
  const auto on_definition = [&](std::string unit, std::string_view target) -> LoadFault {
    if (!is_library_unit_name(unit)) return "invalid unit name in .fulm: &" + unit + " (unit-name is letters only)";
    UnitDefinition definition;
    if (target.empty()) {
      if (!pending) return "definition &" + unit + "= has no dimension line above it";
      definition = UnitDefinition{std::move(pending->unit), std::move(pending->factor), std::move(pending->base_name),
                                  std::nullopt};
      // Moving the strings out leaves the optional engaged. Without the reset the next "&name="
      // would take a hollow dimension, and the leftover check would fail a complete library.
      pending.reset();
    } else {
      const std::string alias = "alias &" + unit + "=" + std::string(target);
      if (pending) return alias + " is preceded by a dimension line that defines nothing";
      // Only units already defined are targets, so aliases never chain into a cycle.
      const auto found = library.units.find(target);
      if (found == library.units.end()) return alias + " has no target";
      // An alias carries a full copy of its target's definition, so reading its factor needs no
      // second lookup. `alias_of` is then set to the direct target: after "&metre=m" and
      // "&meter=metre", "meter" records "metre", not "m".
      definition = found->second;
      definition.alias_of = std::string(target);
    }
    // One search serves both the duplicate test and, as a hint, the insertion.
    const auto slot = library.units.lower_bound(unit);
    if (slot != library.units.end() && slot->first == unit) return "duplicate unit definition in .fulm: &" + unit;
    library.units.emplace_hint(slot, std::move(unit), std::move(definition));
    return std::nullopt;
  };
  auto name = walk_library(text, {LexProfile::UnitLibrary, "unit library", ".fulm", ".!fulm"}, on_meta, on_definition);
  if (!name) return std::unexpected(std::move(name.error()));
  LoadFault leftover;
  if (pending) leftover = "trailing dimension line in .fulm with no &name= definition";
  return finish_library(std::move(*name), std::move(leftover), std::move(library));
}

}  // namespace nilvo
