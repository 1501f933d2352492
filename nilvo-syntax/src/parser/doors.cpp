/*
 * Turns tokens or raw text into queries, scope paths and definition tables, and supplies the
 * parser state, nesting guards, checkpoints and definition table that the readers work on. Entry
 * points that take text lex it first; from there on, each builds a QueryParser with
 * make_query_parser and hands it to a reader. A query is read as leading definitions and one
 * correlation chain, and the reference checks follow only when no token is left, because they walk
 * the finished tree. Failures travel as QueryError values, and parse_query adds a position
 * afterwards from the place where the parser stopped. The parser only views its tokens, so their
 * storage has to outlive it.
 */
#include "nilvo-syntax/src/parser/parser.hpp"

#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- doors

QueryError position_parse_error(QueryError error, std::size_t stopped_at, std::span<const TokenSpan> spans) {
  // The test for empty spans also protects the next line, where size() - 1 would wrap around to a
  // huge index.
  if (spans.empty() || error.kind != QueryErrorKind::Parse || error.at.has_value()) return error;
  // With 3 spans and stopped_at 3, the smaller of 2 and 3 picks the last token instead of reading
  // past the spans.
  const std::size_t i = std::min(spans.size() - 1, stopped_at);
  error.at = spans[i].start;
  return error;
}

std::expected<Query, QueryError> parse_query(std::span<const Token> tokens, std::span<const TokenSpan> spans,
                                             DefinitionTable definitions, const Adapter* source,
                                             const MacroHost* macros) {
  QueryParser parser = make_query_parser(tokens, std::move(definitions), source);
  // make_query_parser takes no macro host, so it is set here before the first token is read;
  // open_nested_parser passes it on to nested parsers.
  parser.macros = macros;
  auto query = parse_query_text(parser);
  // The reference checks run after the last token is consumed, so an error from them that has no
  // position yet is placed at the start of the last token.
  if (!query) return std::unexpected(position_parse_error(std::move(query.error()), parser.position, spans));
  return query;
}

namespace {

// The whole text as one path read by `read` (none when no path starts), named
// `what` in the refusals.
template <class Read>
std::expected<ScopePath, QueryError> parse_whole_path(std::string_view text, std::string_view what, Read read) {
  // The parser views the vector held in `lexed`, so this local must live until the path has been
  // read.
  auto lexed = lex_query_tokens(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  QueryParser parser = make_query_parser(*lexed, {}, nullptr);
  std::expected<std::optional<ScopePath>, QueryError> path = read(parser);
  if (!path) return std::unexpected(std::move(path.error()));
  // Leftover tokens are reported before a missing path, so the message below about text that is no
  // path at all is reached only when nothing is left to read.
  if (!parser.at_end()) {
    return std::unexpected(
        parse_error("a " + std::string(what) + " ends with its last step: '" + std::string(text) + "'"));
  }
  if (!path->has_value()) {
    return std::unexpected(parse_error("not a " + std::string(what) + ": '" + std::string(text) + "'"));
  }
  // The first star opens the expected and the second the optional; the checks above have shown
  // that both hold a value.
  return std::move(**path);
}

}  // namespace

std::expected<ScopePath, QueryError> parse_scope_path(std::string_view text) {
  return parse_whole_path(text, "scope path", parse_scope_path_steps);
}

std::expected<ScopePath, QueryError> parse_locator_path(std::string_view text) {
  return parse_whole_path(text, "locator path",
                          [](QueryParser& parser) -> std::expected<std::optional<ScopePath>, QueryError> {
                            // parse_path_steps answers a missing path with an empty list, while
                            // parse_whole_path looks for an empty optional, so the one is
                            // translated into the other here.
                            auto steps = parse_path_steps(parser);
                            if (!steps) return std::unexpected(std::move(steps.error()));
                            if (steps->empty()) return std::optional<ScopePath>();
                            return std::optional<ScopePath>(std::move(*steps));
                          });
}

namespace {

bool heads_statement(const QueryParser& parser) {
  const Token* head = parser.peek();
  // The "&" is required as well, so a query that merely begins with the name def or macro is not
  // taken for a statement.
  return head != nullptr && (head->is_word("def") || head->is_word("macro")) && parser.next_is(TokenKind::Amp, 1);
}

}  // namespace

std::expected<DefinitionTable, QueryError> parse_definitions(std::span<const Token> tokens) {
  // Starts with an empty table; what the statements leave in parser.definitions is the result, and
  // the first failure drops everything read before it.
  QueryParser parser = make_query_parser(tokens, {}, nullptr);
  while (!parser.at_end()) {
    if (!heads_statement(parser)) {
      return std::unexpected(parse_error("a definitions file holds only 'def' and 'macro' statements; unexpected " +
                                         token_debug(*parser.peek())));
    }
    const std::size_t before = parser.position;
    auto done = parser.peek()->text == "macro" ? parse_macro_statement(parser) : parse_def_statement(parser);
    if (!done) return std::unexpected(std::move(done.error()));
    // A statement always ends at its ";"; a stage that moved nothing would loop.
    if (parser.position <= before) {
      return std::unexpected(parse_error("a definitions file holds only 'def' and 'macro' statements; unexpected " +
                                         token_debug(tokens[before])));
    }
  }
  return std::move(parser.definitions);
}

std::expected<DefinitionTable, QueryError> parse_definitions_text(std::string_view text) {
  // Blanking comes before lexing, so the lexer never meets the text of a comment line.
  const std::string blanked = blank_comment_lines(text);
  auto lexed = lex_query_tokens(blanked);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  return parse_definitions(*lexed);
}

std::expected<QueryParser, QueryError> open_nested_parser(const QueryParser& parent, std::span<const Token> tokens,
                                                          DefinitionTable definitions) {
  // The nested parser goes on from its parent's depth instead of starting at zero, so recursion
  // through nested text and ordinary recursion share one limit. A parent already at
  // max_nesting_depth is refused before anything is built.
  if (parent.nesting_depth >= max_nesting_depth) return std::unexpected(nesting_error());
  QueryParser nested = make_query_parser(tokens, std::move(definitions), parent.source);
  nested.nesting_depth = parent.nesting_depth + 1;
  nested.macros = parent.macros;
  nested.spliced_nodes = parent.spliced_nodes;
  // The parent's `parameters` and `bare_text` are not carried over; a caller that needs them, such
  // as parse_hole_side, sets them on the returned parser.
  return nested;
}

std::expected<StepFilter, QueryError> parse_predicate_nested(QueryParser& parser) {
  const std::uint64_t open = parser.open_parens;
  parser.open_parens = 0;
  ++parser.predicate_depth;
  // A failure comes back as a value, so both restores below run in that case too. An early return
  // placed here would leave the caller with the wrong counts.
  auto predicate = parse_predicate(parser);
  --parser.predicate_depth;
  parser.open_parens = open;
  return predicate;
}

// The inner error is flattened into text, so the result is a parse error even when a lex error
// lies behind it.
QueryError wrap_interpolation_error(std::string_view hole_text, const QueryError& inner) {
  std::string message = "in '${";
  message += hole_text;
  message += "}': ";
  inner.append_display(message);
  return parse_error(std::move(message));
}

QueryError wrap_expansion_error(std::string_view name, std::string_view text, QueryError inner) {
  std::string message = "in expansion of '&";
  message += name;
  message += "' ('";
  message += text;
  message += "')";
  // Unlike wrap_interpolation_error, this keeps the inner error as an object of its own rather
  // than printing it into the message.
  return with_cause(expansion_error(std::move(message)), std::move(inner));
}

// ---------------------------------------------------------------- comment lines

namespace {

// True when the first character of `line` that is not white space is "#".
bool is_comment_line(std::string_view line) {
  // Decoded first so that is_query_space judges whole characters; white space that takes several
  // bytes would not be recognised byte by byte.
  const std::u32string chars = to_code_points(line);
  for (char32_t c : chars) {
    if (is_query_space(c)) continue;
    return c == U'#';
  }
  // Reached for an empty line or one of white space only; neither is a comment, so the caller
  // copies it.
  return false;
}

}  // namespace

// Lines are judged one by one, without regard to quotes or tokens. The lines "a", " # b" and "c",
// each ended by "\r\n", become "a\n\nc": the comment leaves an empty line, so "c" is still on the
// third.
std::string blank_comment_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without a "\n" after it, a "\r" at the very end of the text is kept.
    if (has_end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The line end is written in front of each line but the first, so the last one of the input is
    // not reproduced: "a\n\n" gives "a\n".
    if (!first) out += '\n';
    first = false;
    if (!is_comment_line(line)) out += line;
    start = has_end ? end + 1 : text.size();
  }
  return out;
}

// ---------------------------------------------------------------- the whole query
// The whole query text: leading definitions, one correlation expression and
// nothing after it; then where references to the join's nodes may stand.

namespace {

QueryError trailing_input_error(const QueryParser& parser) {
  // Dereferenced without a test, so the caller must have seen that a token remains. The token
  // after it may be missing and is tested below.
  const Token& t = *parser.peek();
  const Token* next = parser.peek(1);
  if (t.kind == TokenKind::Field && next != nullptr && next->kind == TokenKind::Name) {
    return parse_error("':" + next->text + "' reads a record's field; a node's property is '::" + next->text + "'");
  }
  return parse_error("unexpected trailing input at token " + token_debug(t));
}

// Whatever is not an Expr counts as positional, so a kind added to StepFilterKind falls under the
// ordering rule in check_joined by default.
bool is_positional(const StepFilter& predicate) noexcept { return predicate.kind() != StepFilterKind::Expr; }

// A step holding a join condition: among a plain step's conditions; in a
// group's alternatives or conditions; in a pushed stage's body.
bool holds_join_condition(const Step& step) {
  if (const auto* plain = std::get_if<PlainStep>(&step.node)) {
    for (const StepFilter& p : plain->predicates) {
      if (is_join_condition(p)) return true;
    }
    return false;
  }
  if (step.kind() == StepKind::Mark) return false;
  return refers_to_context(step);
}

std::string bound(std::uint64_t n) { return "'$*" + std::to_string(n) + "'"; }

// `i` is the number of the joined expression counted from 1, the same count that '$*k' uses.
std::expected<void, QueryError> check_joined(const Query& joined, std::uint64_t i) {
  for (const Branch& branch : joined.branches) {
    for (std::size_t j = 0; j < branch.steps.size(); ++j) {
      const Step& step = branch.steps[j];
      const std::uint64_t largest = max_join_reference(step);
      // A largest reference of 0 means that the step names no '$*k'. It can still hold a join
      // condition, and then it has to obey the placement rule below.
      if (largest == 0 && !holds_join_condition(step)) continue;
      // Placement is tested before the number, so a misplaced reference is reported as misplaced
      // even when its number is too large as well.
      if (j + 1 != branch.steps.size() || step.kind() != StepKind::Step) {
        return std::unexpected(parse_error("join conditions belong in the joined expression's final step's brackets"));
      }
      // Expression 3 may name '$*1' and '$*2' but not '$*3'. For expression 1 the bound is 0, so
      // no '$*k' passes at all. Since `i` starts at 1, the unsigned subtraction cannot wrap.
      if (largest > i - 1) {
        return std::unexpected(parse_error("joined expression #" + std::to_string(i) + " references " +
                                           bound(largest) + "; it may only reference expressions joined before it "
                                           "('$*1'.." + bound(i - 1) + ") — the driver is '$$'"));
      }
    }
  }
  for (const Branch& branch : joined.branches) {
    if (branch.steps.empty()) continue;
    const auto* last = std::get_if<PlainStep>(&branch.steps.back().node);
    if (last == nullptr) continue;
    // The predicates are walked from left to right: a positional one before the first join
    // condition passes, one after it is refused, and an Expr that is no join condition changes
    // nothing.
    bool seen = false;
    for (const StepFilter& p : last->predicates) {
      if (is_positional(p)) {
        if (seen) {
          return std::unexpected(parse_error(
              "positional selection after a join condition is ambiguous — select before the join condition, or in "
              "the pipeline"));
        }
      } else if (is_join_condition(p)) {
        seen = true;
      }
    }
  }
  for (const Push& stage : joined.pipeline) {
    if (max_join_reference(stage) != 0) {
      return std::unexpected(parse_error(
          "a joined expression's own pipeline shapes its context before the join and cannot reference '$*k'; join "
          "conditions belong in its final step's brackets"));
    }
  }
  return {};
}

std::expected<void, QueryError> check_join_references(const Query& query) {
  for (const Branch& branch : query.branches) {
    for (const Step& step : branch.steps) {
      if (max_join_reference(step) != 0) {
        return std::unexpected(parse_error(
            "the first expression drives the join and cannot reference '$*k'; join conditions belong on the "
            "joined expression: 'A <=> B[::x = _::x]'"));
      }
    }
  }
  // The query's own pipeline may name any of the joined expressions: with two of them '$*2' passes
  // and '$*3' is refused.
  const std::uint64_t joined = query.correlations.size();
  for (const Push& stage : query.pipeline) {
    const std::uint64_t largest = max_join_reference(stage);
    if (largest > joined) {
      return std::unexpected(parse_error("the pipeline references " + bound(largest) + ", but only " +
                                         std::to_string(joined) + " expression(s) are joined"));
    }
  }
  for (std::size_t i = 0; i < query.correlations.size(); ++i) {
    // The vector counts from 0 and the references from 1, so correlations[0] is checked as
    // expression 1.
    if (auto checked = check_joined(query.correlations[i], i + 1); !checked) return checked;
  }
  return {};
}

}  // namespace

std::expected<Query, QueryError> parse_query_text(QueryParser& parser) {
  // Tested first so that an empty token list gets this message instead of a complaint from the
  // chain reader.
  if (parser.tokens.empty()) return std::unexpected(parse_error("empty query"));
  // Statements are looked for only in front of the expression; once the chain is being read,
  // nothing here comes back to them.
  while (heads_statement(parser)) {
    auto done = parser.peek()->text == "def" ? parse_def_statement(parser) : parse_macro_statement(parser);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  auto query = parse_correlation_chain(parser);
  if (!query) return query;
  if (!parser.at_end()) return std::unexpected(trailing_input_error(parser));
  // The checks stop at the first failure, so their order decides which message a query with
  // several mistakes gets.
  if (auto checked = check_join_references(*query); !checked) return std::unexpected(std::move(checked.error()));
  if (auto ranked = check_keyed_after_group(*query); !ranked) return std::unexpected(std::move(ranked.error()));
  if (auto captured = check_macro_captures(parser, *query); !captured) {
    return std::unexpected(std::move(captured.error()));
  }
  return query;
}

// ---------------------------------------------------------------- the parser's state

QueryParser make_query_parser(std::span<const Token> tokens, DefinitionTable definitions,
                              const Adapter* source) {
  // Members not set here keep the defaults of QueryParser, among them the macro host and the
  // nesting depth.
  QueryParser parser;
  parser.tokens = tokens;
  parser.definitions = std::move(definitions);
  parser.source = source;
  return parser;
}

std::unexpected<QueryError> parse_refusal(std::string message) {
  return std::unexpected(parse_error(std::move(message)));
}

QueryError nesting_error() {
  return parse_error(nesting_message());
}

bool is_nesting_failure(const QueryError& error) {
  // Searches for the message instead of comparing kinds or whole texts, because
  // wrap_interpolation_error puts a prefix in front of an inner error. The nesting message must
  // therefore stay distinct from the wording of other errors.
  return error.message.find(nesting_error().message) != std::string::npos;
}

bool is_separator(const Token* t) noexcept {
  return t != nullptr && (t->kind == TokenKind::Semi || t->kind == TokenKind::Comma);
}

bool is_unquoted_name(const Token* t) noexcept { return t != nullptr && t->kind == TokenKind::Name && !t->quoted; }

std::expected<void, QueryError> enter_nesting(QueryParser& parser) {
  if (parser.nesting_depth >= max_nesting_depth) {
    // The count is not part of ParserCheckpoint, so a refusal stays visible after a rewind, and
    // also after try_enter has dropped the error itself.
    ++parser.nesting_refusals;
    return std::unexpected(nesting_error());
  }
  ++parser.nesting_depth;
  return {};
}

void leave_nesting(QueryParser& parser) noexcept {
  // The floor keeps a surplus call from taking the depth below zero.
  if (parser.nesting_depth > 0) --parser.nesting_depth;
}

// ---------------------------------------------------------------- guards

std::expected<NestingGuard, QueryError> NestingGuard::enter(QueryParser& parser) {
  if (auto entered = enter_nesting(parser); !entered) return std::unexpected(std::move(entered.error()));
  // A guard is made only after the depth was raised, so each live guard stands for one level that
  // its destructor gives back.
  return NestingGuard(parser);
}

std::optional<NestingGuard> NestingGuard::try_enter(QueryParser& parser) {
  if (!enter_nesting(parser)) return std::nullopt;
  return NestingGuard(parser);
}

// The moved-from guard is left with a null pointer, so one entry is undone once. Without the
// exchange, moving a guard into its expected or optional would lower the depth twice.
NestingGuard::NestingGuard(NestingGuard&& other) noexcept : parser_(std::exchange(other.parser_, nullptr)) {}

NestingGuard::~NestingGuard() {
  if (parser_ != nullptr) leave_nesting(*parser_);
}

ParserCheckpoint save_checkpoint(const QueryParser& parser) noexcept {
  ParserCheckpoint c;
  c.position = parser.position;
  c.open_parens = parser.open_parens;
  c.predicate_depth = parser.predicate_depth;
  c.subcontext_depth = parser.subcontext_depth;
  c.operand_depth = parser.operand_depth;
  c.nesting_depth = parser.nesting_depth;
  c.bare_text = parser.bare_text;
  // The two lists are recorded by length, not copied, because a rewind only has to cut off what
  // was appended since. Definitions added in the meantime are not covered and stay after a rewind.
  c.captures = parser.captures.size();
  c.expansion_texts = parser.expansion_texts.size();
  return c;
}

void rewind_to(QueryParser& parser, const ParserCheckpoint& c) {
  parser.position = c.position;
  parser.open_parens = c.open_parens;
  parser.predicate_depth = c.predicate_depth;
  parser.subcontext_depth = c.subcontext_depth;
  parser.operand_depth = c.operand_depth;
  parser.nesting_depth = c.nesting_depth;
  parser.bare_text = c.bare_text;
  // With a saved length of 2 and a current one of 5, entries 2 to 4 go. The test matters because
  // the saved offset would lie past the end of a list that has become shorter.
  if (parser.captures.size() > c.captures) {
    parser.captures.erase(parser.captures.begin() + static_cast<std::ptrdiff_t>(c.captures), parser.captures.end());
  }
  if (parser.expansion_texts.size() > c.expansion_texts) {
    parser.expansion_texts.erase(parser.expansion_texts.begin() + static_cast<std::ptrdiff_t>(c.expansion_texts),
                                 parser.expansion_texts.end());
  }
}

// ---------------------------------------------------------------- definitions

const std::string& Definition::name() const noexcept {
  if (const auto* f = std::get_if<Fragment>(&entry)) return f->name;
  // Another alternative in `entry` would need its own branch: std::get throws on a mismatch, and
  // an exception leaving a noexcept function ends the program.
  return std::get<Macro>(entry).name;
}

// `order` keeps the definitions as they were added, and `index` maps a name to the place of its
// first definition. The definitions are held by pointer, so copies of this struct share them and
// the names viewed by the index do not move.
struct DefinitionTable::Entries {
  std::vector<std::shared_ptr<const Definition>> order;
  // Views of the names the entries hold; the entries outlive the index.
  std::unordered_map<std::string_view, std::size_t, NameHash, std::equal_to<>> index;
};

// A table without Entries is an empty one, so readers test the pointer before they use it.
std::size_t DefinitionTable::size() const noexcept { return entries_ ? entries_->order.size() : 0; }

DefinitionTable::const_iterator DefinitionTable::begin() const noexcept {
  // The iterators point into the vector itself, so a push_back can invalidate them.
  return entries_ ? const_iterator(entries_->order.data()) : const_iterator();
}

DefinitionTable::const_iterator DefinitionTable::end() const noexcept {
  return entries_ ? const_iterator(entries_->order.data() + entries_->order.size()) : const_iterator();
}

// There is no bounds test: `i` must be below size(), which also implies that the Entries exist.
const Definition& DefinitionTable::operator[](std::size_t i) const noexcept { return *entries_->order[i]; }

void DefinitionTable::push_back(Definition definition) {
  if (!entries_) {
    entries_ = std::make_shared<Entries>();
  } else if (entries_.use_count() > 1) {
    // Tables can share one Entries, so a shared one is cloned before it changes; otherwise the new
    // definition would appear in the other tables too. The clone copies pointers, not definitions.
    entries_ = std::make_shared<Entries>(*entries_);
  }
  // The definition gets its final place on the heap before its name is viewed. A view taken from
  // the parameter could dangle after the move, since short strings are stored inside the string
  // object.
  auto entry = std::make_shared<const Definition>(std::move(definition));
  // try_emplace leaves a known name alone, so the first definition wins: after adding a, b, a the
  // size is 3 and find("a") still gives entry 0. This must run before the push_back, while size()
  // is the new entry's place.
  entries_->index.try_emplace(std::string_view(entry->name()), entries_->order.size());
  entries_->order.push_back(std::move(entry));
}

const Definition* DefinitionTable::find(std::string_view name) const noexcept {
  if (!entries_) return nullptr;
  const auto it = entries_->index.find(name);
  // The pointer stays valid across later push_backs, for as long as some table holds the
  // definition.
  return it == entries_->index.end() ? nullptr : entries_->order[it->second].get();
}

DefinitionTable copy_definitions(const DefinitionTable& table) { return table; }

DefinitionTable DefinitionTable::entries_before(std::string_view name) const {
  if (!entries_) return {};
  const auto it = entries_->index.find(name);
  // An unknown name cuts nothing off, so the whole table comes back.
  if (it == entries_->index.end()) return *this;
  DefinitionTable before;
  before.entries_ = std::make_shared<Entries>();
  // From a, b, c, asking for "c" gives a and b, and asking for "a" gives an empty table. The index
  // knows the first place of a name, so the name itself is never found in the result.
  for (std::size_t i = 0; i < it->second; ++i) {
    const std::shared_ptr<const Definition>& entry = entries_->order[i];
    before.entries_->index.try_emplace(std::string_view(entry->name()), i);
    before.entries_->order.push_back(entry);
  }
  return before;
}

}  // namespace nilvo
