/*
 * Compiles tulm source text into a rulm stream of flat assignments, lines such as
 * !str'/path::field=value. compile_tulm hands the lexer's lines in batches to compile_line, which
 * picks a handler by token kind. The handlers share one CompileState: open scopes, pending
 * metadata, variables, list counters and the growing output. A metadata line leaves an annotation
 * or provenance pending, and the content that consumes it clears it. Variables, templates and
 * imports count from the line that defines them, so the order of lines matters. Errors come back
 * as values, and the first compiler error ends the work without a result.
 */
#include "tulm/src/compiler/compiler.hpp"

#include "tulm/src/builder/builder.hpp"
#include "tulm/src/denorm/denorm.hpp"
#include "tulm/src/table/table.hpp"
#include "tulm/src/unit/unit.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace nilvo {

namespace {

using Result = std::expected<void, TulmError>;
using Item = ConstraintItem;

std::unexpected<TulmError> app(ErrorCode code) { return std::unexpected(TulmError::app({code, 0, {}})); }
std::unexpected<TulmError> message(std::string text) { return std::unexpected(TulmError::other(std::move(text))); }
std::unexpected<TulmError> lex_at(LexError error, std::size_t line) {
  return std::unexpected(TulmError::lex({error, line}));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Decides whether a name can stand without quotes. The first character must be a letter or
// underscore, so "a1" passes while "1a" and the empty text do not.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  const auto head = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!head(text.front())) return false;
  return std::ranges::all_of(text, [&](char c) { return head(c) || (c >= '0' && c <= '9'); });
}

// Unlike is_identifier this lets a digit lead. It is also called on one-character slices to find
// where a variable name ends.
bool is_word_run(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// [A-Za-z0-9_] then [A-Za-z0-9_-]*
bool is_provenance_id(std::string_view text) {
  if (text.empty() || text.front() == '-') return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The first `token` outside double quotes, or npos; a doubled quote toggles twice.
std::size_t find_outside(std::string_view text, std::string_view token, bool last = false) {
  // A plain search comes first, so text without the token skips the scan that tracks quotes.
  if (text.find(token) == std::string_view::npos) return std::string_view::npos;
  bool quoted = false;
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
      continue;
    }
    // With `last` set the scan goes on and jumps over each match, so matches do not overlap: in
    // a:::b the token "::" is found at 1, and the third colon stays with what follows.
    if (!quoted && text[i] == token.front() && text.substr(i).starts_with(token)) {
      if (!last) return i;
      found = i;
      i += token.size() - 1;
    }
  }
  return found;
}

// Each non-empty piece of a path position, in order: leading "/" dropped,
// "::" refused, cut at "/" outside quotes.
template <typename Take>
Result each_scope_piece(std::string_view text, Take&& take) {
  while (text.starts_with('/')) text.remove_prefix(1);
  // The refusal comes before the first piece is handed out, so `take` is not called for a text
  // that is rejected here.
  if (find_outside(text, "::") != std::string_view::npos)
    return message("'::' is not allowed in a path (namespace/array/map-assign) position");
  while (true) {
    // An empty piece is skipped, not refused: a//b gives a and b, and a trailing slash adds
    // nothing. An empty text gives no piece at all, which makes it stand for the current scope.
    const std::size_t cut = find_outside_quotes(text, '/');
    if (cut != 0 && !text.empty()) take(text.substr(0, cut));
    if (cut == std::string_view::npos) return {};
    text.remove_prefix(cut + 1);
  }
}

void append_canonical_name(std::string& out, std::string_view name);
Result expand_value_into(CompileState& state, std::string_view value, std::string& out);
Result write_key(CompileState& state, std::string_view path, std::string_view field, std::string_view value);

// Each segment brings its own leading slash, so an empty list gives the empty text, which is also
// how the root path is written.
std::string path_text(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

// The view borrows from the innermost frame, so it must not be kept across a push or pop of
// scopes. Outside any scope it is empty.
std::string_view current_path(const CompileState& state) {
  return state.scopes.empty() ? std::string_view() : std::string_view(state.scopes.back().path);
}

// The current scope's path with `path` below it.
std::string scoped_path(const CompileState& state, const std::vector<std::string>& path) {
  std::string out(current_path(state));
  out += path_text(path);
  return out;
}

// The same for a path position as written.
std::expected<std::string, TulmError> scoped_path(const CompileState& state, std::string_view written) {
  // Names are made canonical on the way in, so "a" with and without its quotes yields the same
  // path and therefore shares one element counter.
  std::string out(current_path(state));
  auto read = each_scope_piece(written, [&](std::string_view piece) {
    out += '/';
    append_canonical_name(out, piece);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

std::uint64_t& counter_of(CompileState& state, std::string_view key) { return state.counters[key]; }

// Hands out the count before raising it, so the first element gets index 0. At the largest 64-bit
// value it fails instead of wrapping round to indices that are already taken.
std::expected<std::uint64_t, TulmError> take_index(const CompileState& state, std::uint64_t& counter,
                                                   std::string_view key) {
  if (counter == std::numeric_limits<std::uint64_t>::max())
    return message("element count of " + std::string(key) + " exceeds 64 bits at line " + std::to_string(state.line));
  return counter++;
}

std::expected<std::uint64_t, TulmError> next_index(CompileState& state, std::string_view key) {
  return take_index(state, counter_of(state, key), key);
}

void append_number(std::string& out, std::uint64_t number) {
  // A 64-bit number has at most 20 decimal digits, so the conversion cannot run out of room and
  // its error code needs no check.
  std::array<char, 24> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  out.append(digits.data(), written.ptr);
}

// Pending metadata serves one content line. A handler that consumes it has to call this after its
// last write, or the metadata would also mark the next line.
void clear_pending(CompileState& state) {
  state.pending_annotation.reset();
  state.pending_provenance.reset();
}

// Lines are written straight into the stream from `start`; this ends one. The
// declarations that open the stream are measured, so that the schema bindings
// can follow them.
Result end_line(CompileState& state, std::size_t start) {
  // The extra byte is the newline added below. The limit is tested after the text is already in
  // the stream, which does no harm because the error makes compile_tulm drop the whole output.
  state.output_bytes += state.output.size() - start + 1;
  if (state.output_bytes > state.output_limit)
    return std::unexpected(expansion_error(state.output_limit, state.line));
  // Moves leading_end past this line and its newline while only declarations have been written.
  // After the 7 bytes of ".!rulm\n", a 10-byte declaration brings the size to 17 and leading_end
  // to 18. The first line of another kind closes the block for good, so later declarations do not
  // move it.
  if (state.leading_open) {
    std::string_view rest = std::string_view(state.output).substr(start);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    if (rest.size() >= 2 && (rest.starts_with(".!") || rest.starts_with(".?")))
      state.leading_end = state.output.size() + 1;
    else
      state.leading_open = false;
  }
  state.output += '\n';
  return {};
}

Result write_line(CompileState& state, std::string_view line) {
  const std::size_t start = state.output.size();
  state.output += line;
  return end_line(state, start);
}

Result check_value_size(const CompileState& state, std::size_t size) {
  if (size > max_expanded_value) return std::unexpected(expansion_error(max_expanded_value, state.line));
  return {};
}

// ---- provenance --------------------------------------------------------------

std::string normalise_provenance(std::string_view text) {
  // Only the instant between "@" and "#" is rewritten; the rest of an entry is copied as it
  // stands. Entries that start with "+" or have no "@" hold no instant and pass through whole.
  std::string out;
  for (const std::string_view entry : split_outside_quotes(text, ';')) {
    if (!out.empty()) out += ';';
    const std::size_t at = entry.find('@');
    if (entry.starts_with('+') || at == std::string_view::npos) {
      out += entry;
      continue;
    }
    const std::size_t hash = entry.find('#', at);
    // For id@T#x, "@" is at 2 and "#" at 4, so the instant is the one character from 3. Without a
    // "#" the length is npos and the instant runs to the end of the entry.
    const std::string_view instant = entry.substr(at + 1, hash == std::string_view::npos ? hash : hash - at - 1);
    out += entry.substr(0, at + 1);
    out += normalize_provenance_instant(instant);
    if (hash != std::string_view::npos) out += entry.substr(hash);
  }
  return out;
}

// The pieces between the separators, one at a time and kept nowhere: `next`
// answers false past the last. The empty text is one empty piece.
struct Pieces {
  std::string_view rest;
  char separator;
  bool done = false;

  // The pieces are views into the caller's text. Empty ones are kept: a;;b gives a, the empty text
  // and b, and a; gives a and the empty text. Quotes have no influence on the cut.
  bool next(std::string_view& piece) {
    if (done) return false;
    const std::size_t at = rest.find(separator);
    piece = rest.substr(0, at);
    if (at == std::string_view::npos)
      done = true;
    else
      rest.remove_prefix(at + 1);
    return true;
  }
};

std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  Pieces cut{text, separator};
  for (std::string_view piece; cut.next(piece);) pieces.push_back(piece);
  return pieces;
}

bool provenance_is_valid(std::string_view text) {
  // split_on returns at least one piece even for the empty text, so back() may be called without a
  // check.
  auto entries = split_on(text, ';');
  // An entry of "+" and digits is accepted only in last place and after another entry: a;+3
  // passes, +3 alone does not. Anywhere else the "+" fails the id test in the loop below.
  if (entries.back().starts_with('+')) {
    const std::string_view count = entries.back().substr(1);
    if (count.empty() || !std::ranges::all_of(count, [](char c) { return c >= '0' && c <= '9'; }) ||
        entries.size() < 2)
      return false;
    entries.pop_back();
  }
  for (std::string_view entry : entries) {
    // The "#" tail is cut off first and the "@" looked for in what remains, so a@T#b is tested as
    // id a, instant T and id b. An empty entry fails, because an id may not be empty.
    if (const std::size_t hash = entry.rfind('#'); hash != std::string_view::npos) {
      if (!is_provenance_id(entry.substr(hash + 1))) return false;
      entry = entry.substr(0, hash);
    }
    if (const std::size_t at = entry.find('@'); at != std::string_view::npos) {
      if (!is_provenance_id(entry.substr(0, at)) || !is_provenance_instant(entry.substr(at + 1))) return false;
    } else if (!is_provenance_id(entry)) {
      return false;
    }
  }
  return true;
}

// ---- units -------------------------------------------------------------------

Result load_units(CompileState& state) {
  // The tables are built once, when an annotation first needs a unit, and again after another
  // .!units import has reset them. An import that fails to load is therefore reported at the
  // annotation, not at the import line.
  if (state.unit_definitions) return {};
  UnitTable table;
  UnitAliasMap aliases;
  for (const std::string& import : state.unit_imports) {
    auto units = load_import_unit_definitions(state.context, import, state.registry);
    if (!units) return std::unexpected(std::move(units.error()));
    // Imports are read in written order and a later one replaces an equal name. Filling local
    // tables first leaves the state without half-loaded definitions when an import fails.
    for (auto& [name, definition] : *units) table.insert_or_assign(name, definition);
    auto import_aliases = unit_alias_map(state.context, import, state.registry);
    if (!import_aliases) return std::unexpected(std::move(import_aliases.error()));
    for (auto& [name, target] : *import_aliases) aliases.insert_or_assign(name, target);
  }
  state.unit_definitions = std::move(table);
  state.unit_aliases = std::move(aliases);
  return {};
}

// Takes the unit by reference because an alias is replaced in place. The unit is validated as it
// was written, before the rewriting, so the error names the spelling from the source.
Result check_unit(CompileState& state, std::optional<std::string>& unit) {
  if (!unit) return {};
  if (auto loaded = load_units(state); !loaded) return loaded;
  if (!is_valid_unit_expression(*unit, *state.unit_definitions))
    return message("unknown unit '" + *unit + "' (not built-in, not defined by any .!units import)");
  if (!state.unit_imports.empty())
    if (auto rewritten = rewrite_unit_aliases(*unit, *state.unit_aliases)) unit = std::move(*rewritten);
  return {};
}

// ---- metadata ----------------------------------------------------------------

Result compile_meta(CompileState& state, std::string_view line) {
  // Between two content lines there may be one annotation and one provenance, in either order. A
  // second of the same kind would leave the first without a target, so it is refused rather than
  // replaced.
  if (line.empty()) return {};
  switch (line.front()) {
    case '?': {
      // Provenance can also sit inside a pending "!" annotation, so both places are tested here.
      // The "!" case below makes the same test for the opposite order.
      if (state.pending_provenance || (state.pending_annotation && state.pending_annotation->provenance))
        return app(ErrorCode::MetadataWithoutTarget);
      if (!provenance_is_valid(line.substr(1))) return message("invalid provenance annotation: " + std::string(line));
      state.pending_provenance = std::string(line.substr(1));
      return {};
    }
    case '!': {
      if (state.pending_annotation) return app(ErrorCode::MetadataWithoutTarget);
      auto annotation = parse_annotation(line);
      if (!annotation) return message("bad annotation: " + std::string(line));
      if (annotation->provenance && state.pending_provenance) return app(ErrorCode::MetadataWithoutTarget);
      if (auto checked = check_unit(state, annotation->unit); !checked) return checked;
      // Members of a union carry units of their own. They are checked and rewritten here, because
      // write_key later writes the chosen member's unit without looking it up.
      for (UnionMember& member : annotation->members)
        if (auto checked = check_unit(state, member.unit); !checked) return checked;
      state.pending_annotation = std::move(*annotation);
      return {};
    }
    case '&': {
      if (state.pending_annotation) return app(ErrorCode::MetadataWithoutTarget);
      // The type name runs up to the first blank and the remainder holds its constraints. For
      // "&Port x" the scan stops at 5, the name is Port and the rest is x.
      std::size_t end = 1;
      while (end < line.size() && !is_blank(line[end])) ++end;
      const std::string_view name = line.substr(1, end - 1);
      // The name is looked up among the type imports read so far, so a .!types line has to come
      // before the "&" line that relies on it.
      auto resolved = resolve_named_type(name, state.type_imports, state.context, state.registry);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      Annotation annotation;
      annotation.type_name = std::move(*resolved);
      const std::string_view rest = trim_blanks(line.substr(end));
      if (!rest.empty()) {
        auto items = parse_constraint_line(rest);
        if (!items) return message("bad annotation items: " + std::string(line));
        for (Item& item : *items) {
          // The resolved name already settles the type, so an item that would bring another type
          // is refused.
          if (std::holds_alternative<Item::BaseAnnotation>(item.item) || std::holds_alternative<Item::NamedType>(item.item))
            return message("only constraint items may follow &" + std::string(name) + ": " + std::string(line));
          if (std::holds_alternative<Item::Ordering>(item.item))
            return message("span constraints are not valid in a data annotation: " + std::string(line));
          annotation.constraints.push_back(std::move(item));
        }
      }
      state.pending_annotation = std::move(annotation);
      return {};
    }
    default: return {};
  }
}

// ---- directives ----------------------------------------------------------------

// The word alone or followed by a blank; its argument trimmed.
std::optional<std::string_view> directive_argument(std::string_view line, std::string_view word) {
  // An empty result and no result differ: ".!units" alone gives an empty argument, while
  // ".!unitsx" is not this directive and gives nullopt.
  if (!line.starts_with(word)) return std::nullopt;
  const std::string_view rest = line.substr(word.size());
  if (!rest.empty() && !is_blank(rest.front())) return std::nullopt;
  return trim_blanks(rest);
}

// Directives that steer this compiler are consumed, others are copied to the output. A word that
// matches none of the tests falls through to the last line and is written unchanged.
Result compile_decl(CompileState& state, std::string_view line) {
  if (directive_argument(line, ".!tulm")) return {};
  static constexpr std::array<std::string_view, 8> kinds = {"rulm", "dulm", "wulm", "cwulm", "sulm", "fulm", "bulm", "mwulm"};
  for (std::string_view kind : kinds)
    if (directive_argument(line, ".!" + std::string(kind))) return lex_at(LexError::FormatKind, state.line);
  // Not written to the output, since "&" lines resolve the imported names during compilation and
  // put the result into the annotation.
  if (auto argument = directive_argument(line, ".!types")) {
    if (!argument->empty()) state.type_imports.emplace_back(*argument);
    return {};
  }
  if (auto argument = directive_argument(line, ".!units")) {
    if (!argument->empty()) {
      state.unit_imports.emplace_back(*argument);
      state.unit_definitions.reset();  // a later import joins the tables
    }
    return write_line(state, line);
  }
  if (auto argument = directive_argument(line, ".!verbatim")) {
    // The switch changes how variables and references are read, so it must come once, without an
    // argument, and before content. A section, namespace, metadata, content or splat line sets
    // content_started; comments and other directives do not.
    if (!argument->empty() || state.verbatim || state.content_started) return app(ErrorCode::VerbatimContext);
    state.verbatim = true;
    return write_line(state, line);
  }
  if (auto argument = directive_argument(line, ".!registry")) {
    // Cut at the first "=", so a=b=c maps a to b=c. A line without "=" adds no entry but is still
    // copied.
    if (const std::size_t equals = argument->find('='); equals != std::string_view::npos)
      state.registry.push_back({std::string(argument->substr(0, equals)), std::string(argument->substr(equals + 1))});
    return write_line(state, line);
  }
  return write_line(state, line);
}

// ---- scopes ----------------------------------------------------------------------

Result push_scope(CompileState& state, ScopeFrame frame) {
  // The test comes before the push, so the stack never holds more than max_scope_depth frames.
  // Sibling sections do not add up, because open_section pops the previous one first.
  if (state.scopes.size() >= max_scope_depth) return message("scopes nested deeper than 256");
  state.scopes.push_back(std::move(frame));
  return {};
}

Result open_namespace(CompileState& state, std::string_view header) {
  // The header is a path, optionally followed by one word that starts with "schema:". An empty
  // header opens a frame with the same path as the scope around it.
  const auto words = split_words(header);
  auto path = scoped_path(state, words.empty() ? std::string_view() : words.front());
  if (!path) return std::unexpected(std::move(path.error()));
  for (std::string_view word : words) {
    if (!word.starts_with("schema:")) continue;
    const std::string_view name = word.substr(7);
    // The delegation needs exactly one other word beside it and a non-empty name without "|".
    if (words.size() != 2 || name.empty() || name.find('|') != std::string_view::npos)
      return app(ErrorCode::SchemaDelegation);
    // At the root, the header "a schema:S" gives the binding ".!schema:/a S". Bindings wait in the
    // state until compile_tulm inserts them. A namespace that is opened again with the same schema
    // adds no second copy.
    std::string binding = ".!schema:" + *path + " " + std::string(name);
    if (std::ranges::find(state.schema_bindings, binding) == state.schema_bindings.end())
      state.schema_bindings.push_back(std::move(binding));
    break;
  }
  return push_scope(state, {ScopeFrame::Namespace{}, std::move(*path)});
}

Result open_section(CompileState& state, std::string_view header) {
  const auto words = split_words(header);
  // A new section ends the one directly before it. This has to happen before the path is worked
  // out, or the new section would land below the previous element instead of beside it.
  if (!state.scopes.empty() && std::holds_alternative<ScopeFrame::Section>(state.scopes.back().frame))
    state.scopes.pop_back();
  auto base = scoped_path(state, words.empty() ? std::string_view() : words.front());
  if (!base) return std::unexpected(std::move(base.error()));
  // Each opening of the same path is the next element: items opened twice at the root gives
  // /items/0 and /items/1. The counter is keyed by the path without the index and is shared with
  // lists and "+:" rows at that path, so their numbers continue one another.
  auto index = next_index(state, *base);
  if (!index) return std::unexpected(std::move(index.error()));
  std::string path = *base;
  path += '/';
  append_number(path, *index);
  return push_scope(state, {ScopeFrame::Section{std::move(*base)}, std::move(path)});
}

// ---- the line writer -----------------------------------------------------------------

int item_rank(const Item& item) { return static_cast<int>(item.item.index()); }

// Writes "!", the type, the constraints, ":" with the unit and "?" with the provenance. With
// neither type nor unit the type becomes str; with a unit alone it is left out, so the text begins
// "!:".
void append_annotation_prefix(std::string& out, std::string_view type, const std::vector<Item>& items,
                              const std::optional<std::string>& unit, const std::optional<std::string>& provenance) {
  out += '!';
  if (!type.empty())
    out += type;
  else if (!unit)
    out.append("str", 3);
  // Items that are in order already are written without a copy. Otherwise the sort is stable, so
  // items of the same kind keep the order in which they were written.
  if (std::ranges::is_sorted(items, {}, item_rank)) {
    for (const Item& item : items) out += constraint_text(item);
  } else {
    std::vector<Item> sorted = items;
    std::ranges::stable_sort(sorted, {}, item_rank);
    for (const Item& item : sorted) out += constraint_text(item);
  }
  if (unit) {
    out += ':';
    out += normalize_unit_expression(*unit).value_or(*unit);
  }
  if (provenance) {
    out += '?';
    out += normalise_provenance(*provenance);
  }
}

// ---- values ----------------------------------------------------------------------------

// The items one list value stands for, appended.
Result append_list_value(CompileState& state, std::string_view value, std::vector<std::string>& items) {
  // A list variable adds all of its items, possibly none, while another value adds exactly one. In
  // verbatim mode a well-formed list reference is an error, and text that merely begins like one
  // is taken literally.
  if (value.size() >= 3 && value.starts_with("$@.")) {
    const std::string_view name = value.substr(3);
    if (state.verbatim) {
      if (is_word_run(name)) return app(ErrorCode::VerbatimContext);
    } else {
      const auto found = state.list_variables.find(name);
      if (found == state.list_variables.end()) return app(ErrorCode::UndefinedReference);
      items.insert(items.end(), found->second.begin(), found->second.end());
      return {};
    }
  }
  auto expanded = expand_value(state, value);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  items.push_back(std::move(*expanded));
  return {};
}

std::expected<std::vector<std::string>, TulmError> parse_list_value(CompileState& state, std::string_view value) {
  // The items are gathered in a fresh vector before the caller stores them, so "..x+" with the
  // value "$@.x" reads the list in full and then appends that copy to the same list.
  std::vector<std::string> items;
  if (auto added = append_list_value(state, value, items); !added) return std::unexpected(std::move(added.error()));
  return items;
}

std::expected<std::vector<std::string>, TulmError> parse_split_list(CompileState& state, std::string_view value) {
  std::vector<std::string> items;
  items.reserve(std::ranges::count(value, ';') + 1);
  // The value is cut before it is expanded, so a ";" that comes out of a scalar variable does not
  // start a new item.
  Pieces cut{value, ';'};
  for (std::string_view piece; cut.next(piece);)
    if (auto added = append_list_value(state, piece, items); !added) return std::unexpected(std::move(added.error()));
  return items;
}

Result emit_items(CompileState& state, std::string_view path, const std::vector<std::string>& items) {
  // The reference is held over the whole loop to look the path up once. That works because
  // emit_assignment touches no counter; a lookup of another key in between could grow the table
  // and leave the reference dangling.
  std::uint64_t& counter = counter_of(state, path);
  std::string field;
  for (const std::string& item : items) {
    auto index = take_index(state, counter, path);
    if (!index) return std::unexpected(std::move(index.error()));
    field.clear();
    // The index is the field name. At the root, tags with the items a and b gives !str'/tags::0=a
    // and !str'/tags::1=b, and a later append goes on at 2.
    append_number(field, *index);
    if (auto written = emit_assignment(state, path, field, item); !written) return written;
  }
  return {};
}

// The stored text of a scalar variable definition.
std::expected<std::string, TulmError> scalar_text(CompileState& state, std::string_view value) {
  // References are resolved when the variable is defined, so redefining one of them later leaves
  // this text as it is. "$$" is stored as a single "$", and expand_value_into doubles it again on
  // use.
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t dollar = value.find('$', i);
    out.append(value.substr(i, dollar == std::string_view::npos ? dollar : dollar - i));
    if (dollar == std::string_view::npos) break;
    if (dollar + 1 < value.size() && value[dollar + 1] == '$') {
      out += '$';
      i = dollar + 2;
    } else if (dollar + 1 < value.size() && value[dollar + 1] == '.') {
      std::size_t end = dollar + 2;
      while (end < value.size() && is_word_run(value.substr(end, 1))) ++end;
      const auto found = state.scalar_variables.find(value.substr(dollar + 2, end - dollar - 2));
      // The name ends at the first character that is not a letter, digit or underscore, so
      // "$.ab-c" reads ab. A "$." with no name behind it counts as undefined.
      if (end == dollar + 2 || found == state.scalar_variables.end()) return app(ErrorCode::UndefinedReference);
      out += found->second;
      i = end;
    } else {
      return message("field references are not allowed in a variable definition: " + std::string(value));
    }
    // Tested after each reference, since definitions built from one another can grow very quickly.
    if (auto size = check_value_size(state, out.size()); !size) return std::unexpected(std::move(size.error()));
  }
  return out;
}

Result compile_map(CompileState& state, std::string_view left, std::string_view value) {
  // The caller has made sure that an annotation is pending. Annotation and provenance are both
  // taken out before clear_pending empties the state.
  const Annotation annotation = std::move(*state.pending_annotation);
  const std::optional<std::string> provenance =
      state.pending_provenance ? state.pending_provenance : annotation.provenance;
  clear_pending(state);
  if (annotation.unit || !annotation.constraints.empty())
    return message("a map annotation admits neither a unit nor inline constraints");
  const std::string entry_type = annotation.map_element.value_or("str");
  auto path = scoped_path(state, left);
  if (!path) return std::unexpected(std::move(path.error()));
  // With element type int, a key m at the root and the value a:1;b:2, the lines are !int'/m::a=1
  // and !int'/m::b=2. The type, provenance and path are the same for each entry, so they are put
  // together once.
  const std::string prefix = "!" + entry_type + (provenance ? "?" + *provenance : "") + "'" + *path + "::";
  // The spelling of an empty map; it writes no line. An empty value is something else: it is one
  // entry without a colon and fails below.
  if (value == "{}") return {};
  Pieces cut{value, ';'};
  for (std::string_view entry; cut.next(entry);) {
    // Only the first colon separates, so k:a:b stores a:b under k.
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return app(ErrorCode::DelimiterCollision);
    if (colon == 0) return lex_at(LexError::InvalidKey, state.line);
    auto expanded = expand_value(state, entry.substr(colon + 1));
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    if (auto written = write_line(state, prefix + quote_name(entry.substr(0, colon)) + "=" + *expanded); !written)
      return written;
  }
  return {};
}

Result compile_content(CompileState& state, std::string_view left, std::string_view value) {
  // In the output an apostrophe separates the annotation from the path, so one outside quotes in a
  // key is refused.
  if (find_outside(left, "'") != std::string_view::npos) return lex_at(LexError::InvalidKey, state.line);
  const bool long_key = left.size() > 1;
  const auto path_of = [&](std::size_t sigil) { return scoped_path(state, left.substr(0, left.size() - sigil)); };

  // The forms are told apart by the marks around the key, and the order of the tests matters.
  // "..name+" and "..name;" also end like list appends, so they must be caught before those. A
  // repeated definition extends the list instead of replacing it.
  if (long_key && left.starts_with("..") && left.size() > 3 && (left.ends_with('+') || left.ends_with(';'))) {
    if (state.verbatim) return app(ErrorCode::VerbatimContext);
    auto items = left.ends_with('+') ? parse_list_value(state, value) : parse_split_list(state, value);
    if (!items) return std::unexpected(std::move(items.error()));
    auto& list = state.list_variables[std::string(left.substr(2, left.size() - 3))];
    list.insert(list.end(), std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
    clear_pending(state);
    return {};
  }
  // A scalar definition replaces an earlier one. The test on the second character keeps keys that
  // begin with two dots out of this branch.
  if (long_key && left.starts_with('.') && left[1] != '.') {
    if (state.verbatim) return app(ErrorCode::VerbatimContext);
    auto text = scalar_text(state, value);
    if (!text) return std::unexpected(std::move(text.error()));
    state.scalar_variables.insert_or_assign(std::string(left.substr(1)), std::move(*text));
    clear_pending(state);
    return {};
  }
  if (long_key && left.starts_with("/.") && left.size() > 2 && left.ends_with(':')) {
    if (state.verbatim) return app(ErrorCode::VerbatimContext);
    // The cells are expanded here, in the scope of the definition, so a field reference in a
    // template keeps pointing there wherever the row is used later.
    auto row = parse_row(state, value);
    if (!row) return std::unexpected(std::move(row.error()));
    state.row_templates.insert_or_assign(std::string(left.substr(2, left.size() - 3)), std::move(*row));
    clear_pending(state);
    return {};
  }
  // Must come before the tests for a single mark, as "xs+:" also ends in ":" and would be read as
  // a row at a path named xs+.
  if (long_key && left.ends_with("+:")) {
    auto path = path_of(2);
    if (!path) return std::unexpected(std::move(path.error()));
    std::string& element = *path;
    // The index is taken with the bare path as key, and only then does the path grow to the
    // element. At the root, xs+: with a=1|b=2 first writes /xs/0::a and /xs/0::b, the next such
    // line /xs/1.
    auto index = next_index(state, element);
    if (!index) return std::unexpected(std::move(index.error()));
    auto row = parse_row(state, value);
    if (!row) return std::unexpected(std::move(row.error()));
    element += '/';
    append_number(element, *index);
    return emit_row(state, element, *row);
  }
  if (!left.empty() && (left.back() == '+' || left.back() == ';')) {
    // With nothing before the mark the path is that of the current scope, so a bare "+" or ";"
    // appends to the scope itself.
    auto path = path_of(1);
    if (!path) return std::unexpected(std::move(path.error()));
    auto items = left.back() == '+' ? parse_list_value(state, value) : parse_split_list(state, value);
    if (!items) return std::unexpected(std::move(items.error()));
    auto written = emit_items(state, *path, *items);
    clear_pending(state);
    return written;
  }
  if (!left.empty() && left.back() == ':') {
    auto path = path_of(1);
    if (!path) return std::unexpected(std::move(path.error()));
    auto row = parse_row(state, value);
    if (!row) return std::unexpected(std::move(row.error()));
    return emit_row(state, *path, *row);
  }
  // Comes after the marked forms, so a map annotation is handled as a map only for a plain key.
  if (state.pending_annotation && state.pending_annotation->type_name == "map") return compile_map(state, left, value);

  Namepath name = split_namepath(left);
  const std::string nested = name.path.empty() ? std::string() : scoped_path(state, name.path);
  // `path` is a view into `nested` or into the scope frame, so `nested` has to live as long as it.
  // A key without a path needs no string of its own.
  const std::string_view path = name.path.empty() ? current_path(state) : std::string_view(nested);
  if (!state.pending_annotation || state.pending_annotation->members.empty()) {
    // No member to choose by the value: it expands straight into its line.
    const std::size_t start = state.output.size();
    // Without union members the value plays no part in the key, so an empty one is passed. If the
    // expansion fails, a partial line stays in the stream, and compile_tulm discards it with the
    // rest.
    if (auto key = write_key(state, path, name.field, {}); !key) return key;
    if (auto expanded = expand_value_into(state, value, state.output); !expanded) return expanded;
    clear_pending(state);
    return end_line(state, start);
  }
  // The union member is chosen by the expanded text, so the value is built separately and before
  // the key.
  auto expanded = expand_value(state, value);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto written = emit_assignment(state, path, name.field, *expanded);
  clear_pending(state);
  return written;
}

Result compile_splat(CompileState& state, std::string_view name) {
  // A splat writes a stored row into the innermost scope and is refused outside of one. Pending
  // metadata applies to the cells as it does for a written row.
  if (state.verbatim) return app(ErrorCode::VerbatimContext);
  if (state.scopes.empty()) return app(ErrorCode::VariableContext);
  const auto found = state.row_templates.find(name);
  if (found == state.row_templates.end()) return app(ErrorCode::UndefinedReference);
  return emit_row(state, current_path(state), found->second);
}

}  // namespace

namespace {

void append_canonical_name(std::string& out, std::string_view name) {
  // The marks "@" and "." are kept and stripped in that order before the quotes are looked at:
  // @"tags" becomes @tags. Quotes go only when an identifier is inside, so "a b" keeps them.
  if (name.starts_with('@')) {
    out += '@';
    name.remove_prefix(1);
  }
  if (name.starts_with('.')) {
    out += '.';
    name.remove_prefix(1);
  }
  if (name.size() >= 3 && name.front() == '"' && name.back() == '"' && is_identifier(name.substr(1, name.size() - 2)))
    name = name.substr(1, name.size() - 2);
  out += name;
}

}  // namespace

void TulmCounterTable::reserve(std::size_t keys) {
  // The slot count stays a power of two, because the lookups use slots - 1 as a bit mask, and at
  // least twice the number of keys: 20 keys give 64 slots. The table is never made smaller.
  std::size_t slots = 16;
  while (slots < 2 * keys) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void TulmCounterTable::grow(std::size_t slots) {
  // Moves the entries by their stored hashes without reading a key. keys_ is not touched, so the
  // offsets remain right. `slots` must be a power of two and larger than the number of entries, or
  // the search for a free slot would not end.
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  const std::size_t mask = slots - 1;
  for (const Slot& slot : old) {
    if (slot.offset == empty) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].offset != empty) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// Returns the count for a key, adding it at 0 when it is new. The reference points into the slot
// array and becomes invalid once a later call grows the table, which can happen even for a known
// key.
std::uint64_t& TulmCounterTable::operator[](std::string_view key) {
  // Growing first keeps the table at most half full, so the probe below is sure to meet an empty
  // slot. With 16 slots and 8 keys, 2 * 9 exceeds 16 and the table goes to 32.
  if (2 * (used_ + 1) > slots_.size()) grow(slots_.empty() ? 16 : 2 * slots_.size());
  const std::size_t hash = std::hash<std::string_view>{}(key);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.offset == empty) break;
    // The full hash is compared first, so the key text is read only for a likely match.
    if (slot.hash == hash && std::string_view(keys_).substr(slot.offset, slot.length) == key) return slot.count;
  }
  Slot& slot = slots_[at];
  // The offset is the length of keys_ before the key is appended, so the slot has to be filled
  // before the next line.
  slot = Slot{hash, keys_.size(), key.size(), 0};
  keys_ += key;
  ++used_;
  return slot.count;
}

std::string canonical_name(std::string_view name) {
  std::string out;
  append_canonical_name(out, name);
  return out;
}

std::string quote_name(std::string_view name) {
  // Text that is already a well-formed quoted name is taken as such, not quoted again. Otherwise
  // an identifier stays bare and the rest is quoted with inner quotes doubled: a"b becomes "a""b",
  // and the empty name becomes "".
  bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
  for (std::size_t i = 1; quoted && i + 1 < name.size(); ++i) {
    if (name[i] != '"') continue;
    // Inside the quotes a quote counts only as one of a pair. The bound keeps the closing quote
    // from being taken as the second half.
    if (i + 2 < name.size() && name[i + 1] == '"')
      ++i;
    else
      quoted = false;
  }
  if (quoted) return canonical_name(name);
  if (is_identifier(name)) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::expected<std::vector<std::string>, TulmError> parse_scope_path(std::string_view text) {
  std::vector<std::string> segments;
  auto read = each_scope_piece(text, [&](std::string_view piece) { segments.push_back(canonical_name(piece)); });
  if (!read) return std::unexpected(std::move(read.error()));
  return segments;
}

Namepath split_namepath(std::string_view text) {
  Namepath out;
  // The last "::" outside quotes divides path from field: /a/b::c gives the segments a and b and
  // the field c. Without one the whole text is the field, slashes included.
  const std::size_t colons = find_outside(text, "::", true);
  if (colons == std::string_view::npos) {
    out.field = canonical_name(text);
    return out;
  }
  std::string_view path = text.substr(0, colons);
  if (path.starts_with('/')) path.remove_prefix(1);
  for (std::string_view piece : split_path(path))
    if (!piece.empty()) out.path.push_back(canonical_name(piece));
  out.field = canonical_name(text.substr(colons + 2));
  return out;
}

namespace {

// The expansion appended to `out`; its size bound counts from where it starts.
Result expand_value_into(CompileState& state, std::string_view value, std::string& out) {
  if (state.verbatim) {
    out += value;
    return {};
  }
  // Whole-list and whole-row references are resolved by append_list_value and parse_row before
  // they call this. One that arrives here stands where a single value is expected.
  if (value.starts_with("$@.") || value.starts_with("$/.")) return app(ErrorCode::VariableContext);
  const std::size_t base = out.size();
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t dollar = value.find('$', i);
    out.append(value.substr(i, dollar == std::string_view::npos ? dollar : dollar - i));
    if (dollar == std::string_view::npos) break;
    const std::string_view rest = value.substr(dollar + 1);
    if (rest.starts_with('$')) {
      // The escape stays doubled in the output, because a single "$" there introduces a reference.
      out.append("$$", 2);
      i = dollar + 2;
    } else if (rest.starts_with('.')) {
      std::size_t end = 1;
      while (end < rest.size() && is_word_run(rest.substr(end, 1))) ++end;
      const auto found = state.scalar_variables.find(rest.substr(1, end - 1));
      if (end == 1 || found == state.scalar_variables.end()) return app(ErrorCode::UndefinedReference);
      // The stored text holds bare dollars, so each is doubled as it is copied: a variable stored
      // as a$b is written a$$b. Without this its "$" would read as a reference in the output.
      for (std::size_t k = 0; k < found->second.size();) {
        const std::size_t next = found->second.find('$', k);
        if (next == std::string::npos) {
          out.append(found->second, k);
          break;
        }
        out.append(found->second, k, next - k + 1);
        out += '$';
        k = next + 1;
        if (auto size = check_value_size(state, out.size() - base); !size) return std::unexpected(std::move(size.error()));
      }
      i = dollar + 1 + end;
    } else if (rest.starts_with("/.") || rest.starts_with("@.")) {
      return app(ErrorCode::VariableContext);
    } else {
      const std::size_t length = reference_name_length(value, dollar + 1);
      if (length == 0) return app(ErrorCode::UndefinedReference);
      const std::string_view reference = value.substr(dollar + 1, length);
      // At the root a reference already is its full name and is copied as written.
      if (current_path(state).empty()) {
        out += '$';
        out += reference;
      } else {
        const Namepath name = split_namepath(reference);
        out += '$';
        // The scope path loses its leading slash, as the path follows "$" directly. Inside /srv
        // the reference port becomes $srv::port, and a::b becomes $srv/a::b.
        out += current_path(state).substr(1);
        for (const std::string& segment : name.path) {
          out += '/';
          out += segment;
        }
        out.append("::", 2);
        out += name.field;
      }
      i = dollar + 1 + length;
    }
    if (auto size = check_value_size(state, out.size() - base); !size) return std::unexpected(std::move(size.error()));
  }
  return {};
}

}  // namespace

std::expected<std::string, TulmError> expand_value(CompileState& state, std::string_view value) {
  std::string out;
  if (auto expanded = expand_value_into(state, value, out); !expanded) return std::unexpected(std::move(expanded.error()));
  return out;
}

namespace {

// The line up to its value: the annotation (a union's member chosen by `value`),
// the namepath and "=".
Result write_key(CompileState& state, std::string_view path, std::string_view field, std::string_view value) {
  // These stand for absent metadata, so that references can be bound below and nothing is copied
  // for each line.
  static const std::optional<std::string> no_provenance;
  static const std::vector<Item> no_items;
  std::string& out = state.output;
  const std::optional<Annotation>& pending = state.pending_annotation;
  // Provenance from a "?" line comes before the one inside the annotation.
  const std::optional<std::string>& provenance =
      state.pending_provenance ? state.pending_provenance : (pending ? pending->provenance : no_provenance);
  if (!pending) {
    append_annotation_prefix(out, "", no_items, std::nullopt, provenance);
  } else if (pending->members.empty()) {
    append_annotation_prefix(out, pending->type_name, pending->constraints, pending->unit, provenance);
  } else {
    // A choice of 0 means the annotation's own type, and n means members[n - 1]. The value must be
    // fully expanded by now, since its text decides.
    auto chosen = state.unions.choose(*pending, value);
    if (!chosen) {
      TulmError error = std::move(chosen.error());
      // The chooser is not given the line, so a mismatch is replaced by an error that names the
      // line and the value. Other errors pass through as they are.
      if (auto* at = std::get_if<TulmError::App>(&error.value); at && at->at.error == ErrorCode::TypeMismatch)
        at->at = {ErrorCode::TypeMismatch, state.line, "'" + std::string(value) + "' fits no member of the union"};
      return std::unexpected(std::move(error));
    }
    if (*chosen == 0) {
      append_annotation_prefix(out, pending->type_name, pending->constraints, pending->unit, provenance);
    } else {
      const UnionMember& member = pending->members[*chosen - 1];
      append_annotation_prefix(out, member.name, member.constraints, member.unit, provenance);
    }
  }
  out += '\'';
  out += path;
  out.append("::", 2);
  out += field;
  out += '=';
  return {};
}

}  // namespace

// Writes one complete line from a value that is already expanded. Pending metadata is left in
// place, so the items of a list or the cells of a row can share it; the callers clear it
// afterwards.
std::expected<void, TulmError> emit_assignment(CompileState& state, std::string_view path, std::string_view field,
                                               std::string_view value) {
  const std::size_t start = state.output.size();
  if (auto key = write_key(state, path, field, value); !key) return key;
  state.output += value;
  return end_line(state, start);
}

std::expected<Row, TulmError> parse_row(CompileState& state, std::string_view value) {
  // A value that is just a template reference yields a copy of the stored row. In verbatim mode a
  // well-formed reference is an error, and other text is read as ordinary cells.
  if (value.size() >= 3 && value.starts_with("$/.")) {
    const std::string_view name = value.substr(3);
    if (!state.verbatim) {
      const auto found = state.row_templates.find(name);
      if (found == state.row_templates.end()) return app(ErrorCode::UndefinedReference);
      return found->second;
    }
    if (is_word_run(name)) return app(ErrorCode::VerbatimContext);
  }
  Row row;
  row.reserve(std::ranges::count(value, '|') + 1);
  Pieces cut{value, '|'};
  for (std::string_view piece; cut.next(piece);) {
    // The first "=" separates, so a=b=c gives the cell a the value b=c. The name is kept as
    // written; emit_cell interprets its marks.
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return app(ErrorCode::DelimiterCollision);
    auto expanded = expand_value(state, piece.substr(equals + 1));
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    row.push_back({std::string(piece.substr(0, equals)), std::move(*expanded)});
  }
  return row;
}

std::expected<void, TulmError> emit_row(CompileState& state, std::string_view path, const Row& row) {
  // The metadata is cleared after the last cell and not within the loop, so each cell carries the
  // same annotation.
  for (const RowCell& cell : row)
    if (auto written = emit_cell(state, path, cell.name, cell.value); !written) return written;
  clear_pending(state);
  return {};
}

std::expected<void, TulmError> emit_cell(CompileState& state, std::string_view path, std::string_view name,
                                         std::string_view value) {
  // A cell whose name starts with "@" fills an array below the row. At /p, the cell @tags; with
  // the value a;b gives /p/@tags::0 and /p/@tags::1, while @tags+ or plain @tags stores the value
  // as one item.
  if (!name.starts_with('@')) return emit_assignment(state, path, quote_name(name), value);
  std::string_view array = name.substr(1);
  bool split = false;
  if (array.ends_with('+')) {
    array.remove_suffix(1);
  } else if (array.ends_with(';')) {
    array.remove_suffix(1);
    split = true;
  }
  std::string array_path(path);
  array_path.append("/@", 2);
  array_path += quote_name(array);
  std::vector<std::string> items;
  if (split) {
    // The value was expanded in parse_row, so this cut also applies to a ";" that came from a
    // variable, and the pieces are not expanded again.
    Pieces cut{value, ';'};
    for (std::string_view piece; cut.next(piece);) items.emplace_back(piece);
  } else
    items.emplace_back(value);
  return emit_items(state, array_path, items);
}

std::expected<void, TulmError> compile_line(CompileState& state, const TokenAt& at) {
  // Set first, as the handlers read the line number from the state for their messages.
  state.line = at.line;
  const Token& token = at.token;
  switch (token.kind) {
    case TokenKind::Blank:
    case TokenKind::Comment:
    case TokenKind::Doc:
      // Metadata has to stand directly before its target: a blank, comment or doc line in between
      // is an error.
      if (state.pending_annotation || state.pending_provenance) return app(ErrorCode::MetadataWithoutTarget);
      return {};
    case TokenKind::Decl: return compile_decl(state, token.text);
    case TokenKind::SectionOpen: state.content_started = true; return open_section(state, token.text);
    case TokenKind::NsOpen: state.content_started = true; return open_namespace(state, token.text);
    case TokenKind::SectionClose:
      // A close acts only if the innermost scope is of its own kind. Otherwise it changes nothing
      // and is no error.
      if (!state.scopes.empty() && std::holds_alternative<ScopeFrame::Section>(state.scopes.back().frame))
        state.scopes.pop_back();
      return {};
    case TokenKind::NsClose:
      if (!state.scopes.empty() && std::holds_alternative<ScopeFrame::Namespace>(state.scopes.back().frame))
        state.scopes.pop_back();
      return {};
    case TokenKind::Meta: state.content_started = true; return compile_meta(state, token.text);
    case TokenKind::Content: state.content_started = true; return compile_content(state, token.text, token.value);
    case TokenKind::VarSplat: state.content_started = true; return compile_splat(state, token.text);
  }
  return {};
}

std::expected<std::string, TulmError> compile_tulm(std::string_view source, TulmLibraryContext& context) {
  // The output limit is derived from the size of the source and has to be set before the first
  // line is compiled, since end_line tests against it.
  CompileState state(context);
  state.output_limit = expansion_limit(source.size());
  // A counter per list and row set: a guess from the size spares the early rehashes.
  state.counters.reserve(source.size() / 256);
  // The header is written directly. leading_end starts right behind it, so the schema bindings
  // have a place even if no declaration follows.
  state.output = ".!rulm\n";
  state.leading_end = state.output.size();
  // The stream's lines outgrow the source by about half.
  state.output.reserve(source.size() + source.size() / 2);
  // Lines compile as they are lexed, a batch at a time so that neither loses
  // its caches to the other; a fault of the lexer anywhere in the text still
  // comes before the first fault of the compiler.
  constexpr std::size_t batch = 256;
  std::vector<TokenAt> lexed_lines;
  lexed_lines.reserve(batch);
  std::optional<TulmError> failed;
  const auto compile_batch = [&] {
    for (const TokenAt& line : lexed_lines) {
      if (failed) break;
      if (auto done = compile_line(state, line); !done) failed = std::move(done.error());
    }
    lexed_lines.clear();
  };
  const auto lexed = lex_tulm_each(source, LexProfile::Data, [&](const TokenAt& line) {
    // After a compiler error the remaining lines are dropped, but lexing goes on to the end of the
    // text, so that a later lexer error can still take precedence.
    if (failed) return;
    lexed_lines.push_back(line);
    if (lexed_lines.size() == batch) compile_batch();
  });
  if (lexed) return std::unexpected(TulmError::lex(*lexed));
  // Compiles the last batch, which is usually not full. The checks below depend on it, as it may
  // fail or leave metadata pending.
  compile_batch();
  if (failed) return std::unexpected(std::move(*failed));
  if (state.pending_annotation || state.pending_provenance) return app(ErrorCode::MetadataWithoutTarget);
  if (state.schema_bindings.empty()) return std::move(state.output);
  std::string bindings;
  for (const std::string& binding : state.schema_bindings) {
    bindings += binding;
    bindings += '\n';
  }
  // Output is only ever appended to, so the recorded offset still marks the end of the leading
  // declarations. Inserting all bindings as one text moves the rest of the stream once.
  state.output.insert(state.leading_end, bindings);
  return std::move(state.output);
}

}  // namespace nilvo
