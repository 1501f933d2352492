/*
 * Judges the arguments of parsed calls by command name and turns accepted calls into pipeline
 * stages. The two stage builders look the name up in the catalog, let its argument form choose a
 * family of checks, and move the call into a stage only once these pass. The checks look at
 * argument forms and literal values and evaluate no expression. The test for keyed commands needs
 * the order of stages, so it walks a whole query instead of one call. Records and groups share one
 * field-name check, which rests on the default names that expressions supply. Locale, mark-name,
 * scoring and duration helpers close the code.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// ================================================================ stage checks

namespace {

using Check = std::expected<void, QueryError>;

// ---------------------------------------------------------------- argument forms

bool is_literal(const CommandArg& arg) noexcept { return arg.kind() == CommandArgKind::Literal; }
bool is_expression(const CommandArg& arg) noexcept { return arg.kind() == CommandArgKind::Expression; }
bool is_span(const CommandArg& arg) noexcept { return arg.kind() == CommandArgKind::Span; }

// Empty both for an argument that is no literal and for a literal of another type, so callers need
// no separate type test.
std::optional<std::int64_t> integer_literal(const CommandArg& arg) noexcept {
  const Value* value = literal_of(arg);
  if (value == nullptr || !value->is(ValueTag::Integer)) return std::nullopt;
  return value->as_int();
}

bool is_integer_literal(const CommandArg& arg) noexcept { return integer_literal(arg).has_value(); }

// The floor itself is excluded: 0 asks for at least 1, and -1 lets 0 through.
bool integer_literal_above(const CommandArg& arg, std::int64_t floor) noexcept {
  std::optional<std::int64_t> n = integer_literal(arg);
  return n && *n > floor;
}

bool is_text_literal(const CommandArg& arg) noexcept { return literal_text_of(arg) != nullptr; }

bool is_text_literal(const CommandArg& arg, std::string_view text) noexcept {
  const std::string* t = literal_text_of(arg);
  return t != nullptr && *t == text;
}

bool is_named_option(const CommandArg& arg, std::string_view name) noexcept {
  const auto* option = std::get_if<OptionArg>(&arg.node);
  return option != nullptr && option->name == name;
}

// ---------------------------------------------------------------- counted arguments

// The name in every brace of a pattern written with "{}".
std::string fill_name(std::string_view pattern, std::string_view name) {
  std::string out;
  // Reserves room for four fills, the most that a pattern here contains; more would still work, at
  // the cost of a reallocation.
  out.reserve(pattern.size() + 4 * name.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only an adjacent "{}" is replaced, and the extra step skips its "}". A lone "{" is copied
    // unchanged. With sort_by, "e.g. {}(::age)" becomes "e.g. sort_by(::age)".
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += name;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

Check check_window(std::span<const CommandArg> args) {
  if (!args.empty()) {
    // Tested ahead of the general shape so that a reversed range gets its own message:
    // window(2..-1) is refused as empty, while window(0..0) passes. A range open at either end has
    // nothing to compare and skips the test.
    if (const auto* span = std::get_if<SpanArg>(&args[0].node); span && span->from && span->to && *span->to < *span->from) {
      return parse_refusal("window(" + std::to_string(*span->from) + ".." + std::to_string(*span->to) +
                    ") is empty: the range needs start <= end");
    }
  }
  // The size tests come first and short-circuit, which keeps args[0] and args[1] from being read
  // when they do not exist. A plain count must be at least 1.
  const bool fits = (args.size() == 1 || args.size() == 2) && (integer_literal_above(args[0], 0) || is_span(args[0])) &&
                    (args.size() == 1 || is_expression(args[1]));
  if (fits) return {};
  return parse_refusal(
      "window takes an offset range or a count, then an optional partition key: window(-2..0), window(3, ::group)");
}

Check check_zscore(std::span<const CommandArg> args) {
  bool fits = false;
  if (args.empty()) {
    fits = true;
  } else if (is_text_literal(args[0], "sample")) {
    // The word sample has to come first. zscore(sample; $.w) fits, but zscore($.w; sample) reaches
    // the other branch, where a second argument is refused.
    fits = args.size() == 1 || (args.size() == 2 && is_expression(args[1]));
  } else {
    fits = args.size() == 1 && is_expression(args[0]);
  }
  if (fits) return {};
  return parse_refusal(
      "zscore takes the word sample and/or a partition key: zscore, zscore(sample), zscore($.w), zscore(sample; "
      "$.w)");
}

Check check_outline(std::span<const CommandArg> args) {
  // The third argument is matched as exact text, so "1." is the one numbering style accepted.
  const bool fits = args.empty() || ((args.size() == 2 || args.size() == 3) && is_expression(args[0]) &&
                                     is_expression(args[1]) && (args.size() == 2 || is_text_literal(args[2], "1.")));
  if (fits) return {};
  return parse_refusal(
      "outline takes a level and a text, then an optional numbering style: outline(:::depth; ::lemma), "
      "outline(:::depth; ::lemma; \"1.\")");
}

Check check_timeline(std::span<const CommandArg> args) {
  // The span is a local view, so dropping the last argument leaves the call itself unchanged.
  // timeline($_; $.d; forward) is thereby measured as two arguments, within the limit below.
  if (!args.empty() && is_text_literal(args.back(), "forward")) args = args.first(args.size() - 1);
  bool fits = args.size() <= 2;
  for (const CommandArg& arg : args) fits = fits && !is_span(arg);
  if (fits) return {};
  return parse_refusal(
      "timeline takes the time expression, an optional anchor, and the optional word forward: timeline($_), "
      "timeline($_; $.d), timeline($_; $.d; forward)");
}

Check check_frequencies(std::span<const CommandArg> args) {
  bool fits = args.empty();
  if (args.size() == 1) {
    std::optional<std::int64_t> n = integer_literal(args[0]);
    // Zero is the only integer refused; negative counts are valid, as in frequencies(-10). With
    // two or more arguments fits keeps its initial false.
    fits = (n && *n != 0) || is_span(args[0]);
  }
  if (fits) return {};
  return parse_refusal(
      "frequencies takes nothing, how many to keep, or a rank range: frequencies(10), frequencies(11..20), "
      "frequencies(-10)");
}

Check check_column_names(std::string_view name, std::span<const CommandArg> args) {
  for (const CommandArg& arg : args) {
    // A delimiter option may stand anywhere among the names, and an empty argument list passes.
    if (!is_text_literal(arg) && !is_named_option(arg, "delimiter")) {
      return parse_refusal(fill_name("{} takes column names: {}, {}(year; title)", name));
    }
  }
  return {};
}

// ---------------------------------------------------------------- key lists

Check check_keys(std::string_view name, std::span<const CommandArg> keys) {
  // An empty list fails from the start, and one literal anywhere spoils the rest: sort_by(::age;
  // 3) is refused although its first key is fine.
  bool fits = !keys.empty();
  for (const CommandArg& arg : keys) fits = fits && !is_literal(arg);
  if (fits) return {};
  return parse_refusal(fill_name("{} needs value-expression keys, e.g. {}(::age)", name));
}

Check check_sort(std::span<const CommandArg> args) {
  constexpr std::string_view shape =
      "sort takes a locale identifier, the word atergo, or both with the locale first: sort, sort(ru-RU), "
      "sort(atergo), sort(ru-RU; atergo); keyed sorting is sort_by";
  if (args.empty()) return {};
  if (args.size() == 1) {
    if (is_text_literal(args[0], "atergo")) return {};
    // A non-literal has no value to judge as a locale and falls through to the general message.
    if (const Value* locale = literal_of(args[0])) return check_sort_locale(*locale);
    return parse_refusal(std::string(shape));
  }
  // The last condition is needed because "atergo" is six letters and would pass the locale check
  // as a language subtag, letting sort(atergo; atergo) through.
  if (args.size() == 2 && is_literal(args[0]) && is_text_literal(args[1], "atergo") &&
      !is_text_literal(args[0], "atergo")) {
    return check_sort_locale(*literal_of(args[0]));
  }
  return parse_refusal(std::string(shape));
}

// ---------------------------------------------------------------- decode

constexpr std::array<std::string_view, 9> decodable_formats{"hex",    "xml",    "json",      "yaml",       "toml",
                                                            "base64", "base32", "base64url", "crockford32"};

Check check_decode(std::span<const CommandArg> args) {
  if (args.size() != 1 || !is_literal(args[0])) return parse_refusal("decode takes one scheme name, e.g. decode(base64)");
  // The display text is compared, so a literal that is not text is also matched, and quoted in the
  // refusal, by how it prints.
  std::string scheme = display_text(*literal_of(args[0]));
  for (std::string_view format : decodable_formats) {
    if (scheme == format) return {};
  }
  return parse_refusal("decode: '" + scheme +
                "' is not a decodable format (base64, base64url, base32, crockford32, hex, json, yaml, toml, xml)");
}

// ---------------------------------------------------------------- stages

Push command_push(Call call) { return Push{PushNode(std::in_place_index<0>, CmdStage{std::move(call)})}; }
// The index selects the variant alternative by position, so it must be kept in step with the order
// of alternatives in PushNode; the same holds for command_push.
Push aggregate_push(Call call) { return Push{PushNode(std::in_place_index<5>, AggStage{std::move(call)})}; }

}  // namespace

// Offers a replacement for names no longer accepted and nothing for other names.
// build_command_stage asks only after the catalog has turned a name down.
std::optional<std::string> retired_command_message(std::string_view name) {
  if (name == "chars") return std::string("'chars' is retired: write 'cc'");
  if (name == "record" || name == "rec") {
    return "'" + std::string(name) + "(\u2026)' is retired: the record is '%(\u2026)'";
  }
  return std::nullopt;
}

// Picks the rule by command name; a name without a rule here passes with whatever arguments it
// has. The messages carry the accepted forms, so a change to a rule has to be matched in its text.
std::expected<void, QueryError> check_counted_arguments(const Call& call) {
  std::span<const CommandArg> args = call.args;
  const std::string_view name = call.name;
  if (name == "shift") {
    // Only the type of the distance is tested, so zero and negative shifts pass.
    if ((args.size() == 1 || args.size() == 2) && is_integer_literal(args[0]) &&
        (args.size() == 1 || is_expression(args[1]))) {
      return {};
    }
    return parse_refusal("shift takes an integer distance, then an optional partition key: shift(1), shift(1, ::group)");
  }
  if (name == "window") return check_window(args);
  if (name == "ngrams") {
    if (args.size() == 1 && integer_literal_above(args[0], 0)) return {};
    return parse_refusal("ngrams takes the size of the window: ngrams(2)");
  }
  if (name == "number") {
    if (args.empty() || (args.size() == 1 && is_expression(args[0]))) return {};
    return parse_refusal("number takes an optional level expression: number, number(:::depth)");
  }
  if (name == "zscore") return check_zscore(args);
  if (name == "pairs" || name == "triples") {
    if (args.empty()) return {};
    return parse_refusal(fill_name("'{}' takes no arguments; a subset of another size is combinations(n)", name));
  }
  if (name == "bigrams" || name == "trigrams") {
    if (args.empty()) return {};
    return parse_refusal(fill_name("'{}' takes no arguments; a window of another size is ngrams(n)", name));
  }
  if (name == "outline") return check_outline(args);
  if (name == "timeline") return check_timeline(args);
  if (name == "skipgrams") {
    // The floor of -1 makes zero skips legal: skipgrams(2; 0) passes, skipgrams(0; 1) does not.
    if (args.size() == 2 && integer_literal_above(args[0], 0) && integer_literal_above(args[1], -1)) return {};
    return parse_refusal("skipgrams takes the window size and the skips allowed: skipgrams(2; 1)");
  }
  if (name == "frequencies") return check_frequencies(args);
  if (name == "combinations") {
    if (args.size() == 1 && integer_literal_above(args[0], 0)) return {};
    return parse_refusal("combinations takes the size of the subset: combinations(2)");
  }
  if (name == "csv" || name == "table" || name == "pretty") return check_column_names(name, args);
  return {};
}

std::expected<void, QueryError> check_key_list_arguments(const Call& call) {
  std::span<const CommandArg> args = call.args;
  const std::string_view name = call.name;
  if (name == "top" || name == "bottom") {
    // The empty test must come first, both for args[0] and for the subspan(1) below, which needs
    // at least one element. top(3) gets past this point but leaves an empty key list, which
    // check_keys then refuses.
    if (args.empty() || !(is_integer_literal(args[0]) || is_span(args[0]))) {
      return parse_refusal(
          fill_name("{} takes a count or a rank range first: {}(3; ::key), {}(11..20; ::key), {}(-10; ::key)", name));
    }
    return check_keys(name, args.subspan(1));
  }
  if (name == "sort_by" || name == "unique_by" || name == "min_by" || name == "max_by") return check_keys(name, args);
  if (name == "sort") return check_sort(args);
  if (name == "group") return check_field_name_pairs(args, "group");
  return {};
}

// Record literals arrive under the name "rec", which is how parse_checked_record reaches the
// field-name rules. Names without a rule here pass unexamined.
std::expected<void, QueryError> check_call_arguments(const Call& call) {
  if (call.name == "decode" || call.name == "dec") return check_decode(call.args);
  if (call.name == "record" || call.name == "rec") return check_field_name_pairs(call.args, "record");
  return {};
}

// The arguments form a flat list in which a text literal names the argument after it, while an
// expression must supply its own name. For %(a = 1; ::b) the list is "a", 1, ::b, and the names
// gathered are a and b. Field names from all forms go into one list, so a clash is caught across
// forms as well.
std::expected<void, QueryError> check_field_name_pairs(std::span<const CommandArg> args, std::string_view word) {
  const std::string w(word);
  if (args.empty()) {
    const char* noun = word == "group" ? "key" : "field";
    return parse_refusal(w + " needs at least one " + noun + ", e.g. " + w + "(::name)");
  }
  auto needs_name = [&] {
    return parse_refusal("a " + w + " field needs a name: give a computed value a key, e.g. %(total = ::price * ::qty)");
  };
  std::vector<std::string> names;
  // A named field uses up two positions, and the second step is taken inside the literal case.
  // Without it the 1 of "a = 1" would be read as a field of its own and refused for having no
  // name.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const CommandArg& arg = args[i];
    switch (arg.kind()) {
      case CommandArgKind::Literal: {
        const std::string* text = literal_text_of(arg);
        if (text == nullptr) return needs_name();
        // A name in the last position has nothing after it to serve as its value.
        if (i + 1 == args.size()) return parse_refusal(w + " has a trailing field name with no value");
        if (auto added = add_field_name(word, names, *text); !added) return added;
        ++i;  // the value it names is not examined
        break;
      }
      case CommandArgKind::Expression: {
        // Plain reads such as ::price carry a name, but a computed value such as ::price * ::qty
        // has none and needs an explicit key.
        std::optional<std::string_view> name = expression_field_name(std::get<ExpressionArg>(arg.node).expr);
        if (!name) return needs_name();
        if (auto added = add_field_name(word, names, *name); !added) return added;
        break;
      }
      case CommandArgKind::Span:
      case CommandArgKind::Option:
      case CommandArgKind::SegmentOption:
        return needs_name();
      case CommandArgKind::Pairs: {
        // "@(a; b) = …": the literal items of the list name the fields.
        const Expr& left = std::get<PairsArg>(arg.node).left;
        // A left side that is not a list, and list items that are not literals, add no names here
        // and so take no part in the duplicate check.
        if (const auto* list = std::get_if<ExprList>(&left.node)) {
          for (const Expr& item : list->items) {
            if (const auto* literal = std::get_if<ExprLiteral>(&item.node)) {
              if (auto added = add_field_name(word, names, display_text(literal->value)); !added) return added;
            }
          }
        }
        break;
      }
    }
  }
  return {};
}

// Takes the call by value and hands it on by move at the end, so every use of call.name and
// call.args has to come before that.
std::expected<Push, QueryError> build_aggregate_stage(Call call) {
  // Library-qualified names skip the catalog, and with it all argument checks made here.
  if (is_library_qualified(call.name)) return aggregate_push(std::move(call));
  const BuiltinEntry* entry = find_builtin(call.name);
  if (entry == nullptr || entry->kind == BuiltinKind::PerCapsa) {
    return std::unexpected(unsupported_error("aggregate command '" + call.name + "'"));
  }
  // Tested by name, apart from the two checks below, since neither of them has a rule for ungroup.
  if (call.name == "ungroup" && !call.args.empty()) return parse_refusal("'ungroup' takes no arguments");
  if (entry->arg_form == BuiltinArgForm::KeyList) {
    if (auto checked = check_key_list_arguments(call); !checked) return std::unexpected(std::move(checked.error()));
  } else if (entry->arg_form == BuiltinArgForm::CountOrRange) {
    if (auto checked = check_counted_arguments(call); !checked) return std::unexpected(std::move(checked.error()));
  }
  return aggregate_push(std::move(call));
}

std::expected<Push, QueryError> build_command_stage(Call call) {
  if (is_library_qualified(call.name)) return command_push(std::move(call));
  const BuiltinEntry* entry = find_builtin(call.name);
  // A context transform is accepted on the plain pipe only when its entry has a nonzero per_capsa;
  // an entry of kind PerCapsa is held to the same test. Other kinds pass whatever that field says.
  const bool refused = entry == nullptr || (entry->per_capsa == 0 && (entry->kind == BuiltinKind::ContextTransform ||
                                                                      entry->kind == BuiltinKind::PerCapsa));
  if (!refused) {
    // Counted forms are not checked on this path: apart from key lists, the rules applied are
    // those for decoding and records.
    auto checked = entry->arg_form == BuiltinArgForm::KeyList ? check_key_list_arguments(call)
                                                              : check_call_arguments(call);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return command_push(std::move(call));
  }
  // Comes before the generic error so that a retired name gets its replacement instead of
  // "unsupported".
  if (std::optional<std::string> retired = retired_command_message(call.name)) return parse_refusal(std::move(*retired));
  QueryError error = unsupported_error("pipeline command '" + call.name + "'");
  // The entry is tested again because an unknown name also ends up here. The hint goes only to
  // commands that exist but belong after "@|".
  if (entry != nullptr && entry->kind == BuiltinKind::ContextTransform) {
    error.hint = " ('" + call.name + "' uses '@|')";
  }
  return std::unexpected(std::move(error));
}

std::expected<void, QueryError> check_keyed_after_group(const Query& query) {
  // Depth first in written order, each pipeline with its own flag; a worklist
  // instead of recursion, so no shape of tree can exhaust the stack.
  std::vector<const Query*> pending{&query};
  while (!pending.empty()) {
    const Query* current = pending.back();
    pending.pop_back();
    bool grouped = false;
    for (const Push& stage : current->pipeline) {
      if (const auto* agg = std::get_if<AggStage>(&stage.node)) {
        // Once raised, the flag holds for the rest of this pipeline, so a keyed command is
        // accepted at any distance after the group or window stage.
        if (agg->name == "group" || agg->name == "window") grouped = true;
      } else if (const auto* cmd = std::get_if<CmdStage>(&stage.node)) {
        if (!grouped && builtin_is_keyed(cmd->name)) {
          return parse_refusal(fill_name(
              "'{}' ranks a context: write '@| {}(\u2026)' (on the plain pipe it works per group, after '@| group')",
              cmd->name));
        }
      }
    }
    // Pushed in reverse because the worklist pops from its end: for correlations A and B, B goes
    // in first and A is examined first. That order decides which error is reported when several
    // exist. The pointers stay valid because the query is not changed during the walk.
    for (auto it = current->correlations.rbegin(); it != current->correlations.rend(); ++it) pending.push_back(&*it);
  }
  return {};
}

// ================================================================ field names

std::expected<void, QueryError> add_field_name(std::string_view construct, std::vector<std::string>& names,
                                               std::string_view name) {
  // The names are compared exactly, so fields that differ only in case are distinct.
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    std::string message(construct);
    message += " names the field '";
    message += name;
    message += "' twice \u2014 name one explicitly: other-";
    message += name;
    message += " = \u2026";
    return std::unexpected(parse_error(std::move(message)));
  }
  // The name is copied into the list, so callers may pass a view of a temporary string, as the
  // pairs case does with display_text.
  names.emplace_back(name);
  return {};
}

// ================================================================ default field names

namespace {

// A path names its field by the key its projection reads; a property
// projection written without a key ("::") names nothing.
std::optional<std::string_view> projection_key(const std::optional<Projection>& projection) noexcept {
  if (!projection || !projection->key) return std::nullopt;
  return std::string_view(*projection->key);
}

std::optional<std::string_view> edge_name(const std::optional<Projection>& projection,
                                          std::string_view word) noexcept {
  // Unlike a path, an edge always has a name: the key of a property projection if one is written,
  // otherwise the fixed word. Two edges without keys in one record therefore clash as duplicates.
  if (projection && projection->kind == ProjectionKind::Property && projection->key) {
    return std::string_view(*projection->key);
  }
  return word;
}

std::optional<std::string_view> recall_name(const RecallRef& ref) noexcept {
  // Only a recall by name has something to offer as a field name; other kinds yield none.
  if (ref.kind == RecallKind::Name) return std::string_view(ref.name);
  return std::nullopt;
}

}  // namespace

// The result is a view into the expression's own strings or a string constant, so it must not
// outlive the expression. An empty result means that the field needs an explicit key.
std::optional<std::string_view> expression_field_name(const Expr& expr) noexcept {
  const Expr* current = &expr;
  // "outer" wraps another operand and takes its name; unwound by a loop, so a
  // long chain of wrappers costs no stack.
  while (const auto* outer = std::get_if<ExprOuter>(&current->node)) {
    // A wrapper without an operand has nothing to take a name from.
    if (!outer->operand) return std::nullopt;
    current = outer->operand.get();
  }
  switch (current->kind()) {
    case ExprKind::Path:
      return projection_key(std::get<ExprPath>(current->node).branch.projection);
    case ExprKind::Field:
      return std::string_view(std::get<ExprField>(current->node).name);
    case ExprKind::ValueMeta:
      return std::string_view(std::get<ExprValueMeta>(current->node).key);
    case ExprKind::Recall:
      return recall_name(std::get<ExprRecall>(current->node).ref);
    case ExprKind::PeerReg:
      return recall_name(std::get<ExprPeerReg>(current->node).ref);
    case ExprKind::Ordinal:
      // A fixed word, so a record that holds two ordinals needs an explicit key for one of them.
      return std::string_view("ordinal");
    case ExprKind::Edge:
      return edge_name(std::get<ExprEdge>(current->node).projection, "edge");
    case ExprKind::Edges:
      return edge_name(std::get<ExprEdges>(current->node).projection, "edges");
    case ExprKind::Context:
      return projection_key(std::get<ExprContext>(current->node).projection);
    default:
      return std::nullopt;
  }
}

// ================================================================ fixed checks

namespace {

// The first subtag has 2 to 8 letters and no digits; later ones have 1 to 8 letters or digits.
// Thus "ru" and "Hant" can lead, while "r" and "r2" cannot.
bool is_subtag(std::string_view tag, bool first) noexcept {
  const std::size_t min = first ? 2 : 1;
  if (tag.size() < min || tag.size() > 8) return false;
  for (char c : tag) {
    if (!is_ascii_letter(c) && (first || !is_ascii_digit(c))) return false;
  }
  return true;
}

}  // namespace

// Checks the form only, not whether such a locale exists. For "ru-RU" the loop accepts "ru", drops
// three characters, accepts "RU" and ends because no dash is left. Empty text fails on its first
// subtag.
bool is_locale_identifier(std::string_view text) noexcept {
  bool first = true;
  // Every piece between separators counts, so a leading, doubled or trailing
  // "-" leaves an empty subtag and fails.
  while (true) {
    const std::size_t dash = text.find('-');
    // With no dash left, the position is npos and substr returns all the remaining text, so the
    // last piece is tested before the loop returns true.
    if (!is_subtag(text.substr(0, dash), first)) return false;
    if (dash == std::string_view::npos) return true;
    text.remove_prefix(dash + 1);
    first = false;
  }
}

std::expected<void, QueryError> check_sort_locale(const Value& value) {
  std::string text = display_text(value);
  if (is_locale_identifier(text)) return {};
  return std::unexpected(
      parse_error("sort: '" + text + "' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)"));
}

bool is_reserved_mark_name(std::string_view text) noexcept {
  // A lone "_" is too short to be reserved. "_12" is reserved, while "_1a" is not, as every
  // character after the underscore must be a digit.
  if (text.size() < 2 || text.front() != '_') return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

QueryError positional_selection_error() {
  return parse_error(
      "positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per capsa)");
}

// ================================================================ built-in steps

Value mutual_information_score(std::int64_t selector, Value fallback, double fxy, double fx, double fy, double n) {
  // Any selector other than 1 hands the fallback back untouched, before the counts are looked at.
  if (selector != 1) return fallback;
  // Written as "not above 0" so that NaN counts are refused too.
  if (!(fxy > 0) || !(fx > 0) || !(fy > 0) || !(n > 0)) return Value::null();
  // A pair cannot occur more often than either of its members, so such counts give null rather
  // than a score.
  if (fxy > fx || fxy > fy) return Value::null();
  // With fxy = 8, fx = fy = 16 and n = 1024, the ratio is 8192 / 256 = 32 and the score is 5. A
  // ratio of 1, where the pair is as frequent as chance predicts, scores 0.
  const double score = std::log2(n * fxy / (fx * fy));
  // Very large or infinite counts pass the tests above, yet their products can overflow and make
  // the logarithm infinite or NaN.
  if (!std::isfinite(score)) return Value::null();
  return Value::real(score);
}

std::optional<Duration> duration_fallback(const std::optional<Duration>& first, const Value& argument,
                                          const UnitResolver& units) {
  // A duration already present wins, and the argument is then not examined, even if it could not
  // be read as a duration.
  if (first) return first;
  // Only text is parsed; a bare number carries no unit and gives no duration.
  if (argument.tag() != ValueTag::Text) return std::nullopt;
  return duration_from_quantity_text(argument.as_text(), duration_unit_reader(units));
}

}  // namespace nilvo
