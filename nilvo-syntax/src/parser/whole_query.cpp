// The whole query text: leading definitions, one correlation expression and
// nothing after it; then where references to the join's nodes may stand.

#include "nilvo-syntax/src/walk/query_visitors.hpp"
#include "nilvo-syntax/src/parser/query.hpp"
#include "nilvo-syntax/src/parser/stage_checks.hpp"

#include <utility>

namespace nilvo {

namespace {

bool heads_definition(const QueryParser& parser) {
  const Token* head = parser.peek();
  // The "&" must follow directly, so a query that merely begins with the word "def" or "macro" is
  // still read as a query.
  return head != nullptr && (head->is_word("def") || head->is_word("macro")) && parser.next_is(TokenKind::Amp, 1);
}

QueryError trailing_input_error(const QueryParser& parser) {
  // Requires a remaining token; parse_query_text calls this after at_end has returned false.
  const Token& t = *parser.peek();
  const Token* next = parser.peek(1);
  if (t.kind == TokenKind::Field && next != nullptr && next->kind == TokenKind::Name) {
    return parse_error("':" + next->text + "' reads a record's field; a node's property is '::" + next->text + "'");
  }
  return parse_error("unexpected trailing input at token " + token_debug(t));
}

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
  // A mark holds no join condition. Groups and the other kinds are searched as a whole.
  if (step.kind() == StepKind::Mark) return false;
  return refers_to_context(step);
}

std::string bound(std::uint64_t n) { return "'$*" + std::to_string(n) + "'"; }

// Checks one joined expression, where i counts from 1. Its join conditions must sit on the final
// plain step, and '$*k' must name an expression joined earlier: number 3 may use '$*1' and '$*2',
// but not '$*3'.
std::expected<void, QueryError> check_joined(const Query& joined, std::uint64_t i) {
  for (const Branch& branch : joined.branches) {
    for (std::size_t j = 0; j < branch.steps.size(); ++j) {
      const Step& step = branch.steps[j];
      const std::uint64_t largest = max_join_reference(step);
      // A reference number of 0 means no '$*k', yet the step can still hold a join condition such
      // as '[::x = _::x]', so both tests are needed before skipping it.
      if (largest == 0 && !holds_join_condition(step)) continue;
      if (j + 1 != branch.steps.size() || step.kind() != StepKind::Step) {
        return std::unexpected(parse_error("join conditions belong in the joined expression's final step's brackets"));
      }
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
    // Tracks whether a join condition has been passed while reading the brackets from left to
    // right. Positional selection before one is accepted, after one refused; other conditions
    // leave the flag alone.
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
  // The last joined expression has no stages left here, because parse_correlation_chain moved them
  // to the driver. There they are checked as stages of the join result, where '$*k' is allowed.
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
  const std::uint64_t joined = query.correlations.size();
  for (const Push& stage : query.pipeline) {
    // With two joined expressions a stage may use '$*2' but not '$*3'; with none, each '$*k' is
    // refused.
    const std::uint64_t largest = max_join_reference(stage);
    if (largest > joined) {
      return std::unexpected(parse_error("the pipeline references " + bound(largest) + ", but only " +
                                         std::to_string(joined) + " expression(s) are joined"));
    }
  }
  for (std::size_t i = 0; i < query.correlations.size(); ++i) {
    if (auto checked = check_joined(query.correlations[i], i + 1); !checked) return checked;
  }
  return {};
}

}  // namespace

// Definitions are read first so that the query after them can refer to them. The join checks wait
// for the complete chain, since they need the final number of joined expressions and the pipeline
// in its final place.
std::expected<Query, QueryError> parse_query_text(QueryParser& parser) {
  if (parser.tokens.empty()) return std::unexpected(parse_error("empty query"));
  while (heads_definition(parser)) {
    auto done = parser.peek()->text == "def" ? parse_def_statement(parser) : parse_macro_statement(parser);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  auto query = parse_correlation_chain(parser);
  if (!query) return query;
  // The chain parser stops at the first token it cannot use and returns success, so leftover text
  // has to be detected here.
  if (!parser.at_end()) return std::unexpected(trailing_input_error(parser));
  if (auto checked = check_join_references(*query); !checked) return std::unexpected(std::move(checked.error()));
  if (auto ranked = check_keyed_after_group(*query); !ranked) return std::unexpected(std::move(ranked.error()));
  if (auto captured = check_macro_captures(parser, *query); !captured) {
    return std::unexpected(std::move(captured.error()));
  }
  return query;
}

}  // namespace nilvo
