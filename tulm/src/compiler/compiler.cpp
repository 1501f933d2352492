#include "tulm/src/compiler/compiler.hpp"

#include "tulm/src/builder/builder.hpp"
#include "tulm/src/denorm/denorm.hpp"
#include "tulm/src/table/table.hpp"
#include "tulm/src/unit/unit.hpp"

#include <algorithm>
#include <array>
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

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  const auto head = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!head(text.front())) return false;
  return std::ranges::all_of(text, [&](char c) { return head(c) || (c >= '0' && c <= '9'); });
}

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
  bool quoted = false;
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && text.substr(i).starts_with(token)) {
      if (!last) return i;
      found = i;
      i += token.size() - 1;
    }
  }
  return found;
}

std::string path_text(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

const std::vector<std::string>& current_scope(const CompileState& state) {
  static const std::vector<std::string> none;
  if (state.scopes.empty()) return none;
  return std::visit([](const auto& frame) -> const std::vector<std::string>& { return frame.segments; },
                    state.scopes.back().frame);
}

std::vector<std::string> joined(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

std::expected<std::uint64_t, TulmError> next_index(CompileState& state, std::string_view key) {
  auto slot = state.counters.find(key);
  if (slot == state.counters.end()) slot = state.counters.emplace(std::string(key), 0).first;
  if (slot->second == std::numeric_limits<std::uint64_t>::max())
    return message("element count of " + std::string(key) + " exceeds 64 bits at line " + std::to_string(state.line));
  return slot->second++;
}

void clear_pending(CompileState& state) {
  state.pending_annotation.reset();
  state.pending_provenance.reset();
}

Result write_line(CompileState& state, std::string line) {
  state.output_bytes += line.size() + 1;
  if (state.output_bytes > state.output_limit)
    return std::unexpected(expansion_error(state.output_limit, state.line));
  state.output.push_back(std::move(line));
  return {};
}

Result check_value_size(const CompileState& state, std::size_t size) {
  if (size > max_expanded_value) return std::unexpected(expansion_error(max_expanded_value, state.line));
  return {};
}

// ---- provenance --------------------------------------------------------------

std::string normalise_provenance(std::string_view text) {
  std::string out;
  for (const std::string_view entry : split_outside_quotes(text, ';')) {
    if (!out.empty()) out += ';';
    const std::size_t at = entry.find('@');
    if (entry.starts_with('+') || at == std::string_view::npos) {
      out += entry;
      continue;
    }
    const std::size_t hash = entry.find('#', at);
    const std::string_view instant = entry.substr(at + 1, hash == std::string_view::npos ? hash : hash - at - 1);
    out += entry.substr(0, at + 1);
    out += normalize_provenance_instant(instant);
    if (hash != std::string_view::npos) out += entry.substr(hash);
  }
  return out;
}

std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

bool provenance_is_valid(std::string_view text) {
  auto entries = split_on(text, ';');
  if (entries.back().starts_with('+')) {
    const std::string_view count = entries.back().substr(1);
    if (count.empty() || !std::ranges::all_of(count, [](char c) { return c >= '0' && c <= '9'; }) ||
        entries.size() < 2)
      return false;
    entries.pop_back();
  }
  for (std::string_view entry : entries) {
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
  if (state.unit_definitions) return {};
  UnitTable table;
  UnitAliasMap aliases;
  for (const std::string& import : state.unit_imports) {
    auto units = load_import_unit_definitions(state.context, import, state.registry);
    if (!units) return std::unexpected(std::move(units.error()));
    for (auto& [name, definition] : *units) table.insert_or_assign(name, definition);
    auto import_aliases = unit_alias_map(state.context, import, state.registry);
    if (!import_aliases) return std::unexpected(std::move(import_aliases.error()));
    for (auto& [name, target] : *import_aliases) aliases.insert_or_assign(name, target);
  }
  state.unit_definitions = std::move(table);
  state.unit_aliases = std::move(aliases);
  return {};
}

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
  if (line.empty()) return {};
  switch (line.front()) {
    case '?': {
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
      for (UnionMember& member : annotation->members)
        if (auto checked = check_unit(state, member.unit); !checked) return checked;
      state.pending_annotation = std::move(*annotation);
      return {};
    }
    case '&': {
      if (state.pending_annotation) return app(ErrorCode::MetadataWithoutTarget);
      std::size_t end = 1;
      while (end < line.size() && !is_blank(line[end])) ++end;
      const std::string_view name = line.substr(1, end - 1);
      auto resolved = resolve_named_type(name, state.type_imports, state.context, state.registry);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      Annotation annotation;
      annotation.type_name = std::move(*resolved);
      const std::string_view rest = trim_blanks(line.substr(end));
      if (!rest.empty()) {
        auto items = parse_constraint_line(rest);
        if (!items) return message("bad annotation items: " + std::string(line));
        for (Item& item : *items) {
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
  if (!line.starts_with(word)) return std::nullopt;
  const std::string_view rest = line.substr(word.size());
  if (!rest.empty() && !is_blank(rest.front())) return std::nullopt;
  return trim_blanks(rest);
}

Result compile_decl(CompileState& state, std::string_view line) {
  if (directive_argument(line, ".!tulm")) return {};
  static constexpr std::array<std::string_view, 8> kinds = {"rulm", "dulm", "wulm", "cwulm", "sulm", "fulm", "bulm", "mwulm"};
  for (std::string_view kind : kinds)
    if (directive_argument(line, ".!" + std::string(kind))) return lex_at(LexError::FormatKind, state.line);
  if (auto argument = directive_argument(line, ".!types")) {
    if (!argument->empty()) state.type_imports.emplace_back(*argument);
    return {};
  }
  if (auto argument = directive_argument(line, ".!units")) {
    if (!argument->empty()) {
      state.unit_imports.emplace_back(*argument);
      state.unit_definitions.reset();  // a later import joins the tables
    }
    return write_line(state, std::string(line));
  }
  if (auto argument = directive_argument(line, ".!verbatim")) {
    if (!argument->empty() || state.verbatim || state.content_started) return app(ErrorCode::VerbatimContext);
    state.verbatim = true;
    return write_line(state, std::string(line));
  }
  if (auto argument = directive_argument(line, ".!registry")) {
    if (const std::size_t equals = argument->find('='); equals != std::string_view::npos)
      state.registry.push_back({std::string(argument->substr(0, equals)), std::string(argument->substr(equals + 1))});
    return write_line(state, std::string(line));
  }
  return write_line(state, std::string(line));
}

// ---- scopes ----------------------------------------------------------------------

Result push_scope(CompileState& state, ScopeFrame frame) {
  if (state.scopes.size() >= max_scope_depth) return message("scopes nested deeper than 256");
  state.scopes.push_back(std::move(frame));
  return {};
}

Result open_namespace(CompileState& state, std::string_view header) {
  const auto words = split_words(header);
  auto path = parse_scope_path(words.empty() ? std::string_view() : words.front());
  if (!path) return std::unexpected(std::move(path.error()));
  std::vector<std::string> segments = joined(current_scope(state), *path);
  for (std::string_view word : words) {
    if (!word.starts_with("schema:")) continue;
    const std::string_view name = word.substr(7);
    if (words.size() != 2 || name.empty() || name.find('|') != std::string_view::npos)
      return app(ErrorCode::SchemaDelegation);
    std::string binding = ".!schema:" + path_text(segments) + " " + std::string(name);
    if (std::ranges::find(state.schema_bindings, binding) == state.schema_bindings.end())
      state.schema_bindings.push_back(std::move(binding));
    break;
  }
  return push_scope(state, {ScopeFrame::Namespace{std::move(segments)}});
}

Result open_section(CompileState& state, std::string_view header) {
  const auto words = split_words(header);
  if (!state.scopes.empty() && std::holds_alternative<ScopeFrame::Section>(state.scopes.back().frame))
    state.scopes.pop_back();
  auto path = parse_scope_path(words.empty() ? std::string_view() : words.front());
  if (!path) return std::unexpected(std::move(path.error()));
  std::vector<std::string> segments = joined(current_scope(state), *path);
  std::string base = path_text(segments);
  auto index = next_index(state, base);
  if (!index) return std::unexpected(std::move(index.error()));
  segments.push_back(std::to_string(*index));
  return push_scope(state, {ScopeFrame::Section{std::move(base), std::move(segments)}});
}

// ---- the line writer -----------------------------------------------------------------

int item_rank(const Item& item) { return static_cast<int>(item.item.index()); }

std::string annotation_prefix(std::string_view type, std::vector<Item> items, const std::optional<std::string>& unit,
                              const std::optional<std::string>& provenance) {
  std::string out = "!";
  if (!type.empty())
    out += type;
  else if (!unit)
    out += "str";
  std::ranges::stable_sort(items, {}, item_rank);
  for (const Item& item : items) out += constraint_text(item);
  if (unit) {
    out += ':';
    out += normalize_unit_expression(*unit).value_or(*unit);
  }
  if (provenance) {
    out += '?';
    out += normalise_provenance(*provenance);
  }
  return out;
}

// ---- values ----------------------------------------------------------------------------

std::expected<std::vector<std::string>, TulmError> parse_list_value(CompileState& state, std::string_view value) {
  if (value.size() >= 3 && value.starts_with("$@.")) {
    const std::string_view name = value.substr(3);
    if (state.verbatim) {
      if (is_word_run(name)) return app(ErrorCode::VerbatimContext);
    } else {
      const auto found = state.list_variables.find(name);
      if (found == state.list_variables.end()) return app(ErrorCode::UndefinedReference);
      return found->second;
    }
  }
  auto expanded = expand_value(state, value);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  return std::vector<std::string>{std::move(*expanded)};
}

std::expected<std::vector<std::string>, TulmError> parse_split_list(CompileState& state, std::string_view value) {
  std::vector<std::string> items;
  for (std::string_view piece : split_on(value, ';')) {
    auto part = parse_list_value(state, piece);
    if (!part) return std::unexpected(std::move(part.error()));
    items.insert(items.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
  }
  return items;
}

Result emit_items(CompileState& state, const std::vector<std::string>& segments,
                  const std::vector<std::string>& items) {
  const std::string key = path_text(segments);
  for (const std::string& item : items) {
    auto index = next_index(state, key);
    if (!index) return std::unexpected(std::move(index.error()));
    if (auto written = emit_assignment(state, segments, std::to_string(*index), item); !written) return written;
  }
  return {};
}

// The stored text of a scalar variable definition.
std::expected<std::string, TulmError> scalar_text(CompileState& state, std::string_view value) {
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
      if (end == dollar + 2 || found == state.scalar_variables.end()) return app(ErrorCode::UndefinedReference);
      out += found->second;
      i = end;
    } else {
      return message("field references are not allowed in a variable definition: " + std::string(value));
    }
    if (auto size = check_value_size(state, out.size()); !size) return std::unexpected(std::move(size.error()));
  }
  return out;
}

Result compile_map(CompileState& state, std::string_view left, std::string_view value) {
  const Annotation annotation = std::move(*state.pending_annotation);
  const std::optional<std::string> provenance =
      state.pending_provenance ? state.pending_provenance : annotation.provenance;
  clear_pending(state);
  if (annotation.unit || !annotation.constraints.empty())
    return message("a map annotation admits neither a unit nor inline constraints");
  const std::string entry_type = annotation.map_element.value_or("str");
  auto path = parse_scope_path(left);
  if (!path) return std::unexpected(std::move(path.error()));
  const std::string prefix = "!" + entry_type + (provenance ? "?" + *provenance : "") + "'" +
                             path_text(joined(current_scope(state), *path)) + "::";
  if (value == "{}") return {};
  for (std::string_view entry : split_on(value, ';')) {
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
  if (find_outside(left, "'") != std::string_view::npos) return lex_at(LexError::InvalidKey, state.line);
  const bool long_key = left.size() > 1;
  const auto path_of = [&](std::size_t sigil) { return parse_scope_path(left.substr(0, left.size() - sigil)); };

  if (long_key && left.starts_with("..") && left.size() > 3 && (left.ends_with('+') || left.ends_with(';'))) {
    if (state.verbatim) return app(ErrorCode::VerbatimContext);
    auto items = left.ends_with('+') ? parse_list_value(state, value) : parse_split_list(state, value);
    if (!items) return std::unexpected(std::move(items.error()));
    auto& list = state.list_variables[std::string(left.substr(2, left.size() - 3))];
    list.insert(list.end(), std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
    clear_pending(state);
    return {};
  }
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
    auto row = parse_row(state, value);
    if (!row) return std::unexpected(std::move(row.error()));
    state.row_templates.insert_or_assign(std::string(left.substr(2, left.size() - 3)), std::move(*row));
    clear_pending(state);
    return {};
  }
  if (long_key && left.ends_with("+:")) {
    auto path = path_of(2);
    if (!path) return std::unexpected(std::move(path.error()));
    std::vector<std::string> segments = joined(current_scope(state), *path);
    auto index = next_index(state, path_text(segments));
    if (!index) return std::unexpected(std::move(index.error()));
    auto row = parse_row(state, value);
    if (!row) return std::unexpected(std::move(row.error()));
    segments.push_back(std::to_string(*index));
    return emit_row(state, segments, *row);
  }
  if (!left.empty() && (left.back() == '+' || left.back() == ';')) {
    auto path = path_of(1);
    if (!path) return std::unexpected(std::move(path.error()));
    auto items = left.back() == '+' ? parse_list_value(state, value) : parse_split_list(state, value);
    if (!items) return std::unexpected(std::move(items.error()));
    auto written = emit_items(state, joined(current_scope(state), *path), *items);
    clear_pending(state);
    return written;
  }
  if (!left.empty() && left.back() == ':') {
    auto path = path_of(1);
    if (!path) return std::unexpected(std::move(path.error()));
    auto row = parse_row(state, value);
    if (!row) return std::unexpected(std::move(row.error()));
    return emit_row(state, joined(current_scope(state), *path), *row);
  }
  if (state.pending_annotation && state.pending_annotation->type_name == "map") return compile_map(state, left, value);

  Namepath name = split_namepath(left);
  auto expanded = expand_value(state, value);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto written = emit_assignment(state, joined(current_scope(state), name.path), name.field, *expanded);
  clear_pending(state);
  return written;
}

Result compile_splat(CompileState& state, std::string_view name) {
  if (state.verbatim) return app(ErrorCode::VerbatimContext);
  if (state.scopes.empty()) return app(ErrorCode::VariableContext);
  const auto found = state.row_templates.find(name);
  if (found == state.row_templates.end()) return app(ErrorCode::UndefinedReference);
  const Row cells = found->second;
  auto written = emit_row(state, current_scope(state), cells);
  return written;
}

}  // namespace

std::string canonical_name(std::string_view name) {
  std::string out;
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
  return out;
}

std::string quote_name(std::string_view name) {
  bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
  for (std::size_t i = 1; quoted && i + 1 < name.size(); ++i) {
    if (name[i] != '"') continue;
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
  while (text.starts_with('/')) text.remove_prefix(1);
  if (find_outside(text, "::") != std::string_view::npos)
    return message("'::' is not allowed in a path (namespace/array/map-assign) position");
  std::vector<std::string> segments;
  for (std::string_view piece : split_path(text))
    if (!piece.empty()) segments.push_back(canonical_name(piece));
  return segments;
}

Namepath split_namepath(std::string_view text) {
  Namepath out;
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

std::expected<std::string, TulmError> expand_value(CompileState& state, std::string_view value) {
  if (state.verbatim) return std::string(value);
  if (value.starts_with("$@.") || value.starts_with("$/.")) return app(ErrorCode::VariableContext);
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t dollar = value.find('$', i);
    out.append(value.substr(i, dollar == std::string_view::npos ? dollar : dollar - i));
    if (dollar == std::string_view::npos) break;
    const std::string_view rest = value.substr(dollar + 1);
    if (rest.starts_with('$')) {
      out += "$$";
      i = dollar + 2;
    } else if (rest.starts_with('.')) {
      std::size_t end = 1;
      while (end < rest.size() && is_word_run(rest.substr(end, 1))) ++end;
      const auto found = state.scalar_variables.find(rest.substr(1, end - 1));
      if (end == 1 || found == state.scalar_variables.end()) return app(ErrorCode::UndefinedReference);
      for (std::size_t k = 0; k < found->second.size();) {
        const std::size_t next = found->second.find('$', k);
        if (next == std::string::npos) {
          out.append(found->second, k);
          break;
        }
        out.append(found->second, k, next - k + 1);
        out += '$';
        k = next + 1;
        if (auto size = check_value_size(state, out.size()); !size) return std::unexpected(std::move(size.error()));
      }
      i = dollar + 1 + end;
    } else if (rest.starts_with("/.") || rest.starts_with("@.")) {
      return app(ErrorCode::VariableContext);
    } else {
      const std::size_t length = reference_name_length(value, dollar + 1);
      if (length == 0) return app(ErrorCode::UndefinedReference);
      const std::string_view reference = value.substr(dollar + 1, length);
      const std::vector<std::string>& scope = current_scope(state);
      if (scope.empty()) {
        out += '$';
        out += reference;
      } else {
        const Namepath name = split_namepath(reference);
        const std::vector<std::string> segments = joined(scope, name.path);
        out += '$';
        for (std::size_t k = 0; k < segments.size(); ++k) out += (k ? "/" : "") + segments[k];
        out += "::";
        out += name.field;
      }
      i = dollar + 1 + length;
    }
    if (auto size = check_value_size(state, out.size()); !size) return std::unexpected(std::move(size.error()));
  }
  return out;
}

std::expected<void, TulmError> emit_assignment(CompileState& state, const std::vector<std::string>& segments,
                                               std::string_view field, std::string_view value) {
  std::string prefix;
  const std::optional<Annotation>& pending = state.pending_annotation;
  const std::optional<std::string> provenance =
      state.pending_provenance ? state.pending_provenance : (pending ? pending->provenance : std::nullopt);
  if (!pending) {
    prefix = annotation_prefix("", {}, std::nullopt, provenance);
  } else if (pending->members.empty()) {
    prefix = annotation_prefix(pending->type_name, pending->constraints, pending->unit, provenance);
  } else {
    auto chosen = state.unions.choose(*pending, value);
    if (!chosen) {
      TulmError error = std::move(chosen.error());
      if (auto* at = std::get_if<TulmError::App>(&error.value); at && at->at.error == ErrorCode::TypeMismatch)
        at->at = {ErrorCode::TypeMismatch, state.line, "'" + std::string(value) + "' fits no member of the union"};
      return std::unexpected(std::move(error));
    }
    if (*chosen == 0) {
      prefix = annotation_prefix(pending->type_name, pending->constraints, pending->unit, provenance);
    } else {
      const UnionMember& member = pending->members[*chosen - 1];
      prefix = annotation_prefix(member.name, member.constraints, member.unit, provenance);
    }
  }
  std::string line = std::move(prefix);
  line += '\'';
  line += path_text(segments);
  line += "::";
  line += field;
  line += '=';
  line += value;
  return write_line(state, std::move(line));
}

std::expected<Row, TulmError> parse_row(CompileState& state, std::string_view value) {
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
  for (std::string_view piece : split_on(value, '|')) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return app(ErrorCode::DelimiterCollision);
    auto expanded = expand_value(state, piece.substr(equals + 1));
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    row.push_back({std::string(piece.substr(0, equals)), std::move(*expanded)});
  }
  return row;
}

std::expected<void, TulmError> emit_row(CompileState& state, const std::vector<std::string>& segments, const Row& row) {
  for (const RowCell& cell : row)
    if (auto written = emit_cell(state, segments, cell.name, cell.value); !written) return written;
  clear_pending(state);
  return {};
}

std::expected<void, TulmError> emit_cell(CompileState& state, const std::vector<std::string>& segments,
                                         std::string_view name, std::string_view value) {
  if (!name.starts_with('@')) return emit_assignment(state, segments, quote_name(name), value);
  std::string_view array = name.substr(1);
  bool split = false;
  if (array.ends_with('+')) {
    array.remove_suffix(1);
  } else if (array.ends_with(';')) {
    array.remove_suffix(1);
    split = true;
  }
  std::vector<std::string> path = segments;
  path.push_back("@" + quote_name(array));
  std::vector<std::string> items;
  if (split)
    for (std::string_view piece : split_on(value, ';')) items.emplace_back(piece);
  else
    items.emplace_back(value);
  return emit_items(state, path, items);
}

std::expected<void, TulmError> compile_line(CompileState& state, const TokenAt& at) {
  state.line = at.line;
  const Token& token = at.token;
  switch (token.kind) {
    case TokenKind::Blank:
    case TokenKind::Comment:
    case TokenKind::Doc:
      if (state.pending_annotation || state.pending_provenance) return app(ErrorCode::MetadataWithoutTarget);
      return {};
    case TokenKind::Decl: return compile_decl(state, token.text);
    case TokenKind::SectionOpen: state.content_started = true; return open_section(state, token.text);
    case TokenKind::NsOpen: state.content_started = true; return open_namespace(state, token.text);
    case TokenKind::SectionClose:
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
  auto lines = lex_tulm(source, LexProfile::Data);
  if (!lines) return std::unexpected(TulmError::lex(lines.error()));
  CompileState state(context);
  state.output_limit = expansion_limit(source.size());
  for (const TokenAt& line : *lines)
    if (auto done = compile_line(state, line); !done) return std::unexpected(std::move(done.error()));
  if (state.pending_annotation || state.pending_provenance) return app(ErrorCode::MetadataWithoutTarget);
  std::size_t leading = 0;
  for (const std::string& line : state.output) {
    std::string_view rest = line;
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    if (rest.size() < 2 || !(rest.starts_with(".!") || rest.starts_with(".?"))) break;
    ++leading;
  }
  std::string out = ".!rulm\n";
  out.reserve(state.output_bytes + 64);
  for (std::size_t i = 0; i < leading; ++i) out += state.output[i] + "\n";
  for (const std::string& binding : state.schema_bindings) out += binding + "\n";
  for (std::size_t i = leading; i < state.output.size(); ++i) {
    out += state.output[i];
    out += '\n';
  }
  return out;
}

}  // namespace nilvo
