/*
 * Parses boolean expressions over names into an owned tree and flattens that tree into a list of
 * clauses, where the clauses are joined by "and" and the literals within one by "or". Trait
 * filters and label selections both descend through the same or, and, and unary levels, told apart
 * by a dialect value. A level that finds no expression puts the parser position back and answers
 * with an empty optional, which the trait filter passes on as "no filter" and the label selection
 * turns into an error. Hitting the nesting bound or the clause bound is an error for both. Label
 * selections are first recognised by a look-ahead that consumes nothing.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <array>
#include <utility>

namespace nilvo {

// ================================================================ traits

// ---------------------------------------------------------------- the tree

TraitExpr& TraitExpr::operator=(TraitExpr&& other) noexcept {
  if (this != &other) {
    TraitExpr old(std::move(*this));  // `other` may live inside this tree
    // With e = std::move(*e.left), the node being read belongs to the tree being replaced. Since
    // old owns that tree until the end of the block, assigning left does not destroy the node
    // before its right child is read.
    kind = other.kind;
    name = std::move(other.name);
    left = std::move(other.left);
    right = std::move(other.right);
  }
  return *this;
}

// Takes the tree apart with a worklist, because the default destructor would recurse once per
// level and a chain "a || b || c …" is as deep as it is long. Each node loses its children before
// it is destroyed, so its own destructor finds nothing left to do.
TraitExpr::~TraitExpr() {
  std::vector<std::unique_ptr<TraitExpr>> pending;
  if (left) pending.push_back(std::move(left));
  if (right) pending.push_back(std::move(right));
  while (!pending.empty()) {
    std::unique_ptr<TraitExpr> next = std::move(pending.back());
    pending.pop_back();
    if (next->left) pending.push_back(std::move(next->left));
    if (next->right) pending.push_back(std::move(next->right));
  }
}

TraitExpr TraitExpr::named(std::string n) {
  TraitExpr e;
  e.name = std::move(n);
  return e;
}

// The operand goes into left and right stays null. The normal form routine relies on this, and on
// both children being set for And and Or, as it follows these pointers without a null check.
TraitExpr TraitExpr::negation(TraitExpr operand) {
  TraitExpr e;
  e.kind = TraitExprKind::Not;
  e.left = std::make_unique<TraitExpr>(std::move(operand));
  return e;
}

TraitExpr TraitExpr::conjunction(TraitExpr l, TraitExpr r) {
  TraitExpr e;
  e.kind = TraitExprKind::And;
  e.left = std::make_unique<TraitExpr>(std::move(l));
  e.right = std::make_unique<TraitExpr>(std::move(r));
  return e;
}

TraitExpr TraitExpr::disjunction(TraitExpr l, TraitExpr r) {
  TraitExpr e;
  e.kind = TraitExprKind::Or;
  e.left = std::make_unique<TraitExpr>(std::move(l));
  e.right = std::make_unique<TraitExpr>(std::move(r));
  return e;
}

// ---------------------------------------------------------------- operator words

namespace {

// Comparison is byte for byte, so accented and unaccented Greek spellings need an entry each. Keep
// the array sizes equal to the number of words: a larger size would add empty entries that match
// an empty text.
constexpr std::array<std::string_view, 7> or_words = {".or.", ".o.", ".ou.", ".vel.", ".ή.", ".η.", ".или."};
constexpr std::array<std::string_view, 5> and_words = {".and.", ".y.", ".et.", ".и.", ".και."};
constexpr std::array<std::string_view, 6> not_words = {".not.", ".no.", ".non.", ".не.", ".όχι.", ".οχι."};

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& words, std::string_view text) noexcept {
  for (std::string_view w : words) {
    if (w == text) return true;
  }
  return false;
}

}  // namespace

bool is_or_word(std::string_view text) noexcept { return in_list(or_words, text); }
bool is_and_word(std::string_view text) noexcept { return in_list(and_words, text); }
bool is_not_word(std::string_view text) noexcept { return in_list(not_words, text); }
bool is_dotted_word_operator(std::string_view text) noexcept {
  return is_or_word(text) || is_and_word(text) || is_not_word(text);
}

// ---------------------------------------------------------------- grammar

namespace {

// Trait selectors and label selections share the three levels; a label
// selection also takes a single "|" between alternatives and reads names
// without gluing ":name" parts.
enum class NameDialect : std::uint8_t { Trait, Label };

// The tokens that can open a unary operand. word_separator uses it to tell an operator word from a
// name spelled the same way.
bool is_operand_start(const Token* t) noexcept {
  return t != nullptr && (t->kind == TokenKind::Bang || t->kind == TokenKind::LParen || t->kind == TokenKind::Name);
}

// An unquoted word of the role with an operand start after it.
bool word_separator(const QueryParser& parser, bool (*is_role_word)(std::string_view) noexcept) {
  // The look at the following token keeps such words usable as names: in "<.not.>" the next token
  // is ">", so ".not." is read as a trait name and not as a negation.
  const Token* t = parser.peek();
  return t != nullptr && t->kind == TokenKind::Name && !t->quoted && is_role_word(t->text) &&
         is_operand_start(parser.peek(1));
}

bool or_separator(const QueryParser& parser, NameDialect dialect) {
  if (parser.next_is(TokenKind::PipePipe)) return true;
  if (dialect == NameDialect::Label && parser.next_is(TokenKind::Pipe)) return true;
  return word_separator(parser, is_or_word);
}

// The dialect makes no difference at this level; the parameter is there so that the signature fits
// the separator pointer of parse_binary_level.
bool and_separator(const QueryParser& parser, NameDialect) {
  return parser.next_is(TokenKind::AmpAmp) || word_separator(parser, is_and_word);
}

TraitParse parse_names_or(QueryParser& parser, NameDialect dialect);
TraitParse parse_names_and(QueryParser& parser, NameDialect dialect);
TraitParse parse_names_unary(QueryParser& parser, NameDialect dialect);

// The shared loop of the two binary levels.
TraitParse parse_binary_level(QueryParser& parser, NameDialect dialect,
                              bool (*separator)(const QueryParser&, NameDialect),
                              TraitParse (*operand)(QueryParser&, NameDialect),
                              TraitExpr (*combine)(TraitExpr, TraitExpr)) {
  // Folds operands to the left, so "a || b || c" becomes Or(Or(a, b), c). An error is returned at
  // once, without restoring the position.
  const std::size_t start = parser.position;
  TraitParse first = operand(parser, dialect);
  if (!first || !first->has_value()) {
    if (first) parser.position = start;
    return first;
  }
  TraitExpr result = std::move(**first);
  while (separator(parser, dialect)) {
    parser.advance();
    TraitParse next = operand(parser, dialect);
    if (!next) return next;
    if (!next->has_value()) {
      // A separator without an operand voids the whole level, not just its last link. The operand
      // parser only went back to the point after the separator, so the position is reset to the
      // level's start here.
      parser.position = start;
      return std::optional<TraitExpr>();
    }
    result = combine(std::move(result), std::move(**next));
  }
  return std::optional<TraitExpr>(std::move(result));
}

// Its operands are whole conjunctions, which makes "and" bind tighter: "a || b && c" becomes Or(a,
// And(b, c)).
TraitParse parse_names_or(QueryParser& parser, NameDialect dialect) {
  return parse_binary_level(parser, dialect, or_separator, parse_names_and, TraitExpr::disjunction);
}

TraitParse parse_names_and(QueryParser& parser, NameDialect dialect) {
  return parse_binary_level(parser, dialect, and_separator, parse_names_unary, TraitExpr::conjunction);
}

// "!" or a not-word, stepped over: the negation of the unary after it. The
// recursion is guarded: at the limit the parse fails instead of answering
// "nothing", which the trait filter would take as "no selector".
TraitParse parse_negated_unary(QueryParser& parser, NameDialect dialect, std::size_t start) {
  if (auto entered = enter_nesting(parser); !entered) return std::unexpected(std::move(entered.error()));
  parser.advance();
  TraitParse inner = parse_names_unary(parser, dialect);
  // Left before the result is inspected, so the nesting count is balanced on the error, no-match
  // and success paths alike.
  leave_nesting(parser);
  if (!inner) return inner;
  if (!inner->has_value()) {
    parser.position = start;
    return inner;
  }
  return std::optional<TraitExpr>(TraitExpr::negation(std::move(**inner)));
}

TraitParse parse_names_unary(QueryParser& parser, NameDialect dialect) {
  const std::size_t start = parser.position;
  const Token* t = parser.peek();
  if (t == nullptr) return std::optional<TraitExpr>();
  if (t->kind == TokenKind::Bang) return parse_negated_unary(parser, dialect, start);
  // Must come before the Name case below, since a not-word is itself a Name token and would
  // otherwise be taken as an ordinary name.
  if (word_separator(parser, is_not_word)) return parse_negated_unary(parser, dialect, start);
  if (t->kind == TokenKind::LParen) {
    if (auto entered = enter_nesting(parser); !entered) return std::unexpected(std::move(entered.error()));
    parser.advance();
    // A group restarts at the lowest level and adds no node of its own; the grouping survives only
    // in the shape of the tree. A missing ")" counts as no match, not as an error.
    TraitParse inner = parse_names_or(parser, dialect);
    leave_nesting(parser);
    if (!inner) return inner;
    if (!inner->has_value() || !parser.next_is(TokenKind::RParen)) {
      parser.position = start;
      return std::optional<TraitExpr>();
    }
    parser.advance();
    return inner;
  }
  if (t->kind == TokenKind::Name) {
    std::string name = t->text;
    parser.advance();
    // Glues one ":part" per pass, so "xml:lang" becomes a single name. A ":" with no name after it
    // stays unread, and in the label dialect the loop never runs.
    while (dialect == NameDialect::Trait && parser.next_is(TokenKind::Field) && parser.next_is(TokenKind::Name, 1)) {
      name += ':';
      name += parser.peek(1)->text;
      parser.advance();
      parser.advance();
    }
    return std::optional<TraitExpr>(TraitExpr::named(std::move(name)));
  }
  return std::optional<TraitExpr>();
}

}  // namespace

TraitParse parse_trait_disjunction(QueryParser& parser) { return parse_names_or(parser, NameDialect::Trait); }

TraitParse parse_trait_conjunction(QueryParser& parser) { return parse_names_and(parser, NameDialect::Trait); }

TraitParse parse_trait_unary(QueryParser& parser) { return parse_names_unary(parser, NameDialect::Trait); }

TraitParse parse_label_expression(QueryParser& parser) { return parse_names_or(parser, NameDialect::Label); }

// Answers "no filter" for a spaced "<", for a body that is no name expression and for a missing
// ">", leaving the "<" for the caller to read in another way.
std::expected<std::optional<TraitFilter>, QueryError> parse_trait_filter(QueryParser& parser) {
  const std::size_t start = parser.position;
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Lt || t->spaced) return std::optional<TraitFilter>();
  parser.advance();
  TraitParse expr = parse_trait_disjunction(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  if (!expr->has_value() || !parser.next_is(TokenKind::Gt)) {
    parser.position = start;
    return std::optional<TraitFilter>();
  }
  parser.advance();
  // From here on the filter is well formed, so exceeding the clause bound is reported as an error
  // instead of falling back to "no filter".
  auto filter = trait_conjunctive_normal_form(**expr);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return std::optional<TraitFilter>(std::move(*filter));
}

// ---------------------------------------------------------------- normal form

namespace {

QueryError too_complex() {
  return parse_error("trait filter too complex: its normal form exceeds " +
                     std::to_string(max_normal_form_clauses) + " clauses");
}

}  // namespace

// The frames stack walks the tree while done holds the finished forms of subtrees. Each name
// pushes one form, and each And or Or replaces two forms with one, so exactly one is left at the
// end. For "!(a || b)" the result is the two clauses [!a] and [!b].
std::expected<NormalForm, QueryError> name_expression_normal_form(const TraitExpr& expr) {
  // Post-order over an explicit stack: chains of "&&" and "||" may be long.
  struct Frame {
    const TraitExpr* node;
    bool negated;
    bool children_pushed;
  };
  std::vector<Frame> frames{{&expr, false, false}};
  std::vector<NormalForm> done;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const TraitExpr& node = *frame.node;
    if (node.kind == TraitExprKind::Name) {
      NormalForm form;
      form.push_back({NormalLiteral{node.name, frame.negated}});
      frames.pop_back();
      done.push_back(std::move(form));
      continue;
    }
    if (node.kind == TraitExprKind::Not) {
      // A negation is replaced in place by its operand with the flag flipped, so it needs no
      // combining step later, and "!!a" comes out as plain a.
      frame = Frame{node.left.get(), !frame.negated, false};
      continue;
    }
    if (!frame.children_pushed) {
      frame.children_pushed = true;
      // Copied out first, because push_back may reallocate the stack and leave the frame reference
      // dangling. The node reference points into the tree and is not affected.
      const bool negated = frame.negated;
      // Right is pushed first so that left is finished first. That puts the left form beneath the
      // right one in done, the order in which they are taken off below.
      frames.push_back({node.right.get(), negated, false});
      frames.push_back({node.left.get(), negated, false});
      continue;
    }
    // Under a negation "and" and "or" swap places (De Morgan).
    const bool conjunction = (node.kind == TraitExprKind::And) != frame.negated;
    frames.pop_back();
    NormalForm right = std::move(done.back());
    done.pop_back();
    NormalForm& left = done.back();
    if (conjunction) {
      // Clause counts add up under "and": 512 names joined by "&&" still fit, and one more is
      // refused.
      if (left.size() + right.size() > max_normal_form_clauses) return std::unexpected(too_complex());
      for (auto& clause : right) left.push_back(std::move(clause));
    } else {
      // Both sides hold at most 512 clauses, so the product cannot overflow.
      if (left.size() * right.size() > max_normal_form_clauses) return std::unexpected(too_complex());
      if (right.size() == 1) {
        // The usual case of a chain "a || b || …": extend the clauses in place
        // rather than copying the growing left side at every link.
        for (auto& clause : left) clause.insert(clause.end(), right.front().begin(), right.front().end());
        continue;
      }
      // Pairs every left clause with every right one. "(a && b) || (c && d)" has two clauses on
      // each side and gives [a, c], [a, d], [b, c], [b, d].
      NormalForm combined;
      combined.reserve(left.size() * right.size());
      for (const auto& a : left) {
        for (const auto& b : right) {
          std::vector<NormalLiteral> clause;
          clause.reserve(a.size() + b.size());
          clause.insert(clause.end(), a.begin(), a.end());
          clause.insert(clause.end(), b.begin(), b.end());
          combined.push_back(std::move(clause));
        }
      }
      left = std::move(combined);
    }
  }
  return std::move(done.back());
}

// Flattens each literal to one string, so "error && !hidden" becomes the clauses ["error"] and
// ["!hidden"].
std::expected<TraitFilter, QueryError> trait_conjunctive_normal_form(const TraitExpr& expr) {
  auto form = name_expression_normal_form(expr);
  if (!form) return std::unexpected(std::move(form.error()));
  TraitFilter filter;
  filter.reserve(form->size());
  for (auto& clause : *form) {
    std::vector<std::string> literals;
    literals.reserve(clause.size());
    for (auto& literal : clause) literals.push_back(literal.negated ? "!" + literal.name : std::move(literal.name));
    filter.push_back(std::move(literals));
  }
  return filter;
}

// ================================================================ labels
// Label selections on edge steps: "->(cites && !retracted)". The look-ahead
// tells them from a step group after the arrow ("->(a/b)").

bool peek_label_selection(const QueryParser& parser) noexcept {
  // Counts brackets from the current position, expected to be at the "(". An operator at any depth
  // inside answers true, while reaching the matching ")" first, or running out of tokens, answers
  // false. A single "|" does not decide: "(a|b)" answers false, "(a|b&&!c)" true.
  std::int64_t depth = 0;
  for (std::size_t i = parser.position; i < parser.tokens.size(); ++i) {
    const Token& t = parser.tokens[i];
    switch (t.kind) {
      case TokenKind::LParen: ++depth; break;
      case TokenKind::RParen:
        if (--depth == 0) return false;
        break;
      case TokenKind::Bang:
      case TokenKind::PipePipe:
      case TokenKind::AmpAmp: return true;
      case TokenKind::Name: {
        if (t.quoted || !is_dotted_word_operator(t.text) || i + 1 >= parser.tokens.size()) break;
        const Token& next = parser.tokens[i + 1];
        // The same condition as is_operand_start, so a dotted word counts as an operator here
        // exactly when word_separator would accept it as one.
        if (next.kind == TokenKind::Bang || next.kind == TokenKind::LParen || next.kind == TokenKind::Name) {
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return false;
}

std::expected<std::vector<std::vector<LabelTest>>, QueryError> parse_label_selection(QueryParser& parser) {
  parser.advance();  // "("
  TraitParse expr = parse_label_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  // No match is an error here, unlike in parse_trait_filter, and the position is not put back.
  if (!expr->has_value()) {
    return std::unexpected(
        parse_error("a label selection holds label names joined by '&&', '||' and '!': ->(a && !b)"));
  }
  if (!parser.next_is(TokenKind::RParen)) {
    return std::unexpected(parse_error("expected ')' closing the label selection"));
  }
  parser.advance();
  auto form = name_expression_normal_form(**expr);
  if (!form) return std::unexpected(std::move(form.error()));
  std::vector<std::vector<LabelTest>> clauses;
  clauses.reserve(form->size());
  for (const auto& clause : *form) {
    std::vector<LabelTest> tests;
    tests.reserve(clause.size());
    for (const NormalLiteral& literal : clause) {
      // Names are converted only after the normal form is built, so a name that the "or" product
      // repeated is converted once for each occurrence. The first failure ends the whole
      // selection.
      auto test = name_test_from_word(literal.name, false);
      if (!test) return std::unexpected(std::move(test.error()));
      tests.push_back(LabelTest{std::move(*test), literal.negated});
    }
    clauses.push_back(std::move(tests));
  }
  return clauses;
}

}  // namespace nilvo
