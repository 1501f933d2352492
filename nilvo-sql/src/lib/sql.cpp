/*
 * Turns the text of one SQL SELECT into a query in Nilvo's language, with notes on where the
 * result differs from SQLite's. The text goes through three steps: the tokenizer splits it, Parser
 * builds a SelectStatement by recursive descent, and Assembly appends stage after stage to one
 * query string. The steps return std::expected, so the first error, a syntax error or an
 * unsupported construct, ends the work. Comparisons and sort keys are written from ColumnForms, a
 * column's value path paired with the path of its node's type, which is how SQLite's order of
 * values is spelled out. Parser refers to the tokens and Assembly to the statement, so these must
 * outlive them.
 */
#include "nilvo-sql/src/lib/sql.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <initializer_list>
#include <unordered_set>
#include <utility>

namespace nilvo {

std::string SqlError::display() const {
  return (kind == Kind::Syntax ? "SQL syntax error: " : "unsupported SQL construct: ") + message;
}

std::string SqlToken::debug() const {
  // Indexed by the numeric value of kind, so the order has to be that of the enumerators of
  // SqlToken::Kind; a new kind needs its name at the matching place.
  static constexpr std::string_view names[] = {"Word", "Str", "Num", "Sym", "Op2"};
  std::string out(names[static_cast<std::size_t>(kind)]);
  out += '(';
  // The tokenizer gives a Sym exactly one ASCII character, so front() is the whole of it and never
  // reads an empty text.
  if (kind == Kind::Sym) {
    append_debug_char(out, static_cast<char32_t>(static_cast<unsigned char>(text.front())));
  } else {
    append_debug_text(out, text);
  }
  out += ')';
  return out;
}

namespace {

using Kind = SqlToken::Kind;

// ---------------------------------------------------------------- input and tokens

// White space trimmed at both ends, then the run of ";" at the very end.
std::string_view prepared_text(std::string_view text) {
  // begin at text.size() means that nothing but space was seen yet; end is kept just past the last
  // code point that is not space. For "  a; " they come out as 2 and 4, and the loop below then
  // drops the ";". Text of spaces only leaves begin past end and gives an empty view.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (is_query_space(next_code_point(text, at))) continue;
    if (begin == text.size()) begin = start;
    end = at;
  }
  if (begin >= end) return {};
  text = text.substr(begin, end - begin);
  while (!text.empty() && text.back() == ';') text.remove_suffix(1);
  return text;
}

bool starts_word(char32_t c) { return is_ascii_letter(c) || c == U'_' || is_query_letter(c); }
bool continues_word(char32_t c) { return is_ascii_alnum(c) || c == U'_' || is_query_alnum(c); }

// A lone "!" is not here, so it is an error outside of "!=". The "-" stays a token of its own,
// which the parser joins to the number after it. A ";" left inside the text becomes a token that
// no rule of the parser takes.
bool is_sym(char32_t c) {
  switch (c) {
    case U'(': case U')': case U',': case U'.': case U'*': case U'=': case U'<': case U'>': case U';': case U'-':
      return true;
    default:
      return false;
  }
}

// Each turn reads one code point and lets the first matching form take the rest of its token. The
// order of the tests matters in two places: digits come before words, and the two-character
// operators before the single symbols.
std::expected<std::vector<SqlToken>, SqlError> tokenize_prepared(std::string_view text) {
  std::vector<SqlToken> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = next_code_point(text, at);
    if (is_query_space(c)) continue;
    if (c == U'\'') {
      std::string value;
      while (true) {
        // Copies up to the next quote; a second quote right behind it stands for one quote in the
        // value and the copying goes on. 'it''s' is read as "it", a quote, then "s". Searching
        // bytes is enough, as no byte of a longer UTF-8 sequence equals a quote.
        const std::size_t quote = text.find('\'', at);
        if (quote == std::string_view::npos) return std::unexpected(SqlError::syntax("unterminated string"));
        value.append(text.substr(at, quote - at));
        at = quote + 1;
        if (at < text.size() && text[at] == '\'') {
          value += '\'';
          ++at;
          continue;
        }
        break;
      }
      tokens.push_back({Kind::Str, std::move(value)});
      continue;
    }
    if (is_ascii_digit(c)) {
      bool point = false;
      // At most one point belongs to a number: "1.2.3" becomes the number 1.2, the symbol "." and
      // the number 3. There is no sign or exponent here.
      while (at < text.size() && (is_ascii_digit(text[at]) || (text[at] == '.' && !point))) {
        if (text[at] == '.') point = true;
        ++at;
      }
      tokens.push_back({Kind::Num, std::string(text.substr(start, at - start))});
      continue;
    }
    if (starts_word(c)) {
      std::size_t end = at;
      // next is a trial position: at moves only over code points that continue the word, so the
      // one that ends it is read again by the next turn of the outer loop.
      while (end < text.size()) {
        std::size_t next = end;
        if (!continues_word(next_code_point(text, next))) break;
        end = next;
      }
      at = end;
      tokens.push_back({Kind::Word, std::string(text.substr(start, at - start))});
      continue;
    }
    if (c == U'"' || c == U'`') {
      // The closing mark has to be the same as the opening one, so a backtick may stand inside
      // double quotes. What is between them becomes one Word as it stands, spaces included.
      const std::size_t close = text.find(static_cast<char>(c), at);
      if (close == std::string_view::npos) return std::unexpected(SqlError::syntax("unterminated quoted identifier"));
      tokens.push_back({Kind::Word, std::string(text.substr(at, close - at))});
      at = close + 1;
      continue;
    }
    // The zero character stands for the end of the text, so the tests below need no bounds check.
    const char next = at < text.size() ? text[at] : '\0';
    // Has to come before is_sym, which knows "<" and ">" too: "<=" would otherwise split into "<"
    // and "=".
    if ((c == U'!' && next == '=') || (c == U'<' && (next == '=' || next == '>')) || (c == U'>' && next == '=')) {
      ++at;
      tokens.push_back({Kind::Op2, std::string(text.substr(start, 2))});
      continue;
    }
    if (is_sym(c)) {
      tokens.push_back({Kind::Sym, std::string(1, static_cast<char>(c))});
      continue;
    }
    std::string m = "unexpected character '";
    append_utf8(m, c);
    m += '\'';
    return std::unexpected(SqlError::syntax(std::move(m)));
  }
  return tokens;
}

std::expected<std::vector<SqlToken>, SqlError> bounded_tokens(std::string_view text) {
  // Measured on the text as given, so white space and closing semicolons that would be trimmed
  // count towards the limit, and nothing is scanned before the check.
  if (text.size() > max_sql_text_bytes) {
    return std::unexpected(SqlError::syntax("SQL text longer than " + std::to_string(max_sql_text_bytes) + " bytes"));
  }
  return tokenize_prepared(prepared_text(text));
}

// ---------------------------------------------------------------- aggregates

std::optional<SqlAggregateKind> aggregate_kind_of(std::string_view word) {
  if (ascii_fold_equal(word, "COUNT")) return SqlAggregateKind::Count;
  if (ascii_fold_equal(word, "SUM")) return SqlAggregateKind::Sum;
  if (ascii_fold_equal(word, "AVG")) return SqlAggregateKind::Avg;
  if (ascii_fold_equal(word, "MIN")) return SqlAggregateKind::Min;
  if (ascii_fold_equal(word, "MAX")) return SqlAggregateKind::Max;
  return std::nullopt;
}

// The command's name in the query language, where AVG is "mean" and both counts are "count".
// group_form also uses it as the name of the aggregate's register when the select item has no
// alias.
std::string_view aggregate_name(SqlAggregateKind kind) {
  switch (kind) {
    case SqlAggregateKind::Count:
    case SqlAggregateKind::CountColumn: return "count";
    case SqlAggregateKind::Sum: return "sum";
    case SqlAggregateKind::Avg: return "mean";
    case SqlAggregateKind::Min: return "min";
    case SqlAggregateKind::Max: return "max";
  }
  return "count";
}

// ---------------------------------------------------------------- parser

template <typename T>
using Parsed = std::expected<T, SqlError>;

// std::unexpected converts to a Parsed of whatever type, so rules with different results can
// return these two directly.
std::unexpected<SqlError> syntax(std::string message) { return std::unexpected(SqlError::syntax(std::move(message))); }
std::unexpected<SqlError> unsupported(std::string message) {
  return std::unexpected(SqlError::unsupported(std::move(message)));
}

// A cursor over the tokens. The tests look at most one token ahead and do not move it,
// match_keyword moves it on a match, and the rules move it past what they take. Nothing goes back:
// a rule that fails leaves the cursor where it stopped, since its error ends the parse.
class Parser {
 public:
  explicit Parser(const std::vector<SqlToken>& tokens) : tokens_(tokens) {}

  Parsed<SelectStatement> statement();

 private:
  // Null past the last token, which callers have to test for. The pointer stays good after the
  // cursor moves, as the tokens do not change while parsing.
  const SqlToken* here(std::size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
  }
  bool is_sym(char c, std::size_t ahead = 0) const {
    const SqlToken* t = here(ahead);
    return t && t->kind == Kind::Sym && t->text.front() == c;
  }
  // Keywords are not a token kind of their own: a Word is compared with the letters' case folded,
  // so "select" and "SELECT" are alike.
  bool is_keyword(std::string_view keyword, std::size_t ahead = 0) const {
    const SqlToken* t = here(ahead);
    return t && t->kind == Kind::Word && ascii_fold_equal(t->text, keyword);
  }
  bool is_any_keyword(std::initializer_list<std::string_view> keywords) const {
    for (std::string_view k : keywords)
      if (is_keyword(k)) return true;
    return false;
  }
  // The token here as messages show it: None, or Some(form).
  std::string found() const {
    const SqlToken* t = here();
    return t ? "Some(" + t->debug() + ")" : "None";
  }

  bool match_keyword(std::string_view keyword) {
    if (!is_keyword(keyword)) return false;
    ++pos_;
    return true;
  }
  Parsed<void> expect_keyword(std::string_view keyword) {
    if (match_keyword(keyword)) return {};
    return syntax("expected " + std::string(keyword));
  }
  // Takes whatever Word is here, a keyword too, so a caller that could meet one tests for it
  // first. "SELECT FROM t" thus reads FROM as a column and fails at "t" with "expected FROM".
  Parsed<std::string> identifier() {
    const SqlToken* t = here();
    if (!t || t->kind != Kind::Word) return syntax("expected an identifier, found " + found());
    ++pos_;
    return t->text;
  }
  Parsed<SqlColumnRef> column_ref() {
    auto first = identifier();
    if (!first) return std::unexpected(std::move(first.error()));
    // The first name turns out to be the qualifier only when a "." follows: "t.a" gives the name a
    // with the qualifier t. A second "." is left to the caller, where no rule takes it.
    if (!is_sym('.')) return SqlColumnRef{std::move(*first), std::nullopt};
    ++pos_;
    auto name = identifier();
    if (!name) return std::unexpected(std::move(name.error()));
    return SqlColumnRef{std::move(*name), std::move(*first)};
  }
  // The cursor on an aggregate's name, the "(" after it.
  Parsed<SqlAggregate> aggregate_call(SqlAggregateKind kind) {
    // Steps over the name and the "(" without a test, as aggregate_here has seen both.
    pos_ += 2;
    SqlAggregate aggregate{kind, std::nullopt};
    if (is_keyword("DISTINCT") || is_keyword("ALL")) {
      return unsupported("an aggregate with " + here()->text + " (its values as they come translate)");
    }
    if (is_sym('*')) {
      ++pos_;
    } else {
      auto column = column_ref();
      if (!column) return std::unexpected(std::move(column.error()));
      aggregate.column = std::move(*column);
      // From here on Count is COUNT(*), which counts rows, and CountColumn is COUNT(x), which
      // skips NULL. An aggregate without a column is one written with "*".
      if (kind == SqlAggregateKind::Count) aggregate.kind = SqlAggregateKind::CountColumn;
    }
    if (!is_sym(')')) return syntax("expected ')' after aggregate");
    ++pos_;
    return aggregate;
  }
  // An aggregate's name directly followed by "(".
  std::optional<SqlAggregateKind> aggregate_here() const {
    const SqlToken* t = here();
    // Without the "(" the word is an ordinary name, so a column may be called count or max.
    if (!t || t->kind != Kind::Word || !is_sym('(', 1)) return std::nullopt;
    return aggregate_kind_of(t->text);
  }
  Parsed<std::string> comparison_operator() {
    const SqlToken* t = here();
    if (t && t->kind == Kind::Sym && (t->text == "=" || t->text == "<" || t->text == ">")) {
      ++pos_;
      return t->text;
    }
    if (t && t->kind == Kind::Op2) {
      ++pos_;
      // "<>" is rewritten, so later code meets six spellings: "=", "!=", "<", ">", "<=" and ">=".
      return t->text == "<>" ? std::string("!=") : t->text;
    }
    return syntax("expected an operator, found " + found());
  }
  Parsed<SqlValue> value() {
    const SqlToken* t = here();
    if (t && t->kind == Kind::Word) {
      // Tested before column_ref, which would take NULL for the name of a column.
      if (match_keyword("NULL")) return SqlValue{};
      auto column = column_ref();
      if (!column) return std::unexpected(std::move(column.error()));
      return SqlValue{SqlValue::Kind::Column, {}, std::move(*column)};
    }
    if (t && (t->kind == Kind::Str || t->kind == Kind::Num)) {
      ++pos_;
      return SqlValue{t->kind == Kind::Str ? SqlValue::Kind::Str : SqlValue::Kind::Num, t->text, {}};
    }
    // The sign is joined to the number's text, so "- 5" gives "-5" as well. Numbers stay text all
    // the way into the query and lose no digits to a conversion.
    if (is_sym('-')) {
      const SqlToken* number = here(1);
      if (!number || number->kind != Kind::Num) return syntax("expected a number after '-'");
      pos_ += 2;
      return SqlValue{SqlValue::Kind::Num, "-" + number->text, {}};
    }
    return syntax("expected a value, found " + found());
  }
  // A table's alias: after AS, or a word that none of `reserved` is.
  Parsed<std::optional<std::string>> table_alias(std::initializer_list<std::string_view> reserved) {
    if (match_keyword("AS")) {
      auto alias = identifier();
      if (!alias) return std::unexpected(std::move(alias.error()));
      return std::optional<std::string>(std::move(*alias));
    }
    const SqlToken* t = here();
    // As keywords are plain words, the list is what keeps "FROM t WHERE a = 1" from reading WHERE
    // as an alias of t. After AS no such test is made.
    if (!t || t->kind != Kind::Word || is_any_keyword(reserved)) return std::optional<std::string>();
    ++pos_;
    return std::optional<std::string>(t->text);
  }

  // The nesting gives the precedence: the operands of OR are AND chains, and those of AND are
  // primary predicates. "a = 1 OR b = 2 AND c = 3" becomes an Or of a = 1 and an And of the other
  // two.
  Parsed<SqlPredicate> or_predicate() { return chain(SqlPredicate::Kind::Or, "OR"); }
  Parsed<SqlPredicate> and_predicate() { return chain(SqlPredicate::Kind::And, "AND"); }
  Parsed<SqlPredicate> chain(SqlPredicate::Kind kind, std::string_view keyword);
  Parsed<SqlPredicate> primary_predicate();
  Parsed<SqlPredicate> column_predicate();
  Parsed<SqlPredicate> column_predicate_rest(SqlPredicate p);
  // The operator and the value of a comparison, after its left side.
  Parsed<SqlPredicate> comparison_rest(SqlPredicate p);
  // Called for each open parenthesis and each NOT, the two forms that make the parser call itself
  // deeper, so it bounds the stack used here and in predicate_text. Chains of AND and OR are read
  // in a loop and cost no depth. The count goes down again on success only, as an error ends the
  // parse.
  Parsed<void> enter() {
    if (depth_ >= max_sql_predicate_depth) {
      return syntax("predicate nested deeper than " + std::to_string(max_sql_predicate_depth) + " levels");
    }
    ++depth_;
    return {};
  }

  // The predicate after `keyword`, when the keyword is here.
  Parsed<std::optional<SqlPredicate>> clause_predicate(std::string_view keyword) {
    if (!match_keyword(keyword)) return std::optional<SqlPredicate>();
    auto p = or_predicate();
    if (!p) return std::unexpected(std::move(p.error()));
    return std::optional<SqlPredicate>(std::move(*p));
  }
  // `keyword`, "BY" and one column, when the keyword is here.
  Parsed<std::optional<SqlColumnRef>> by_column(std::string_view keyword) {
    if (!match_keyword(keyword)) return std::optional<SqlColumnRef>();
    if (auto by = expect_keyword("BY"); !by) return std::unexpected(std::move(by.error()));
    // One column only: of "GROUP BY a, b" the ", b" stays unread, and statement() refuses it as
    // trailing SQL.
    auto column = column_ref();
    if (!column) return std::unexpected(std::move(column.error()));
    return std::optional<SqlColumnRef>(std::move(*column));
  }

  Parsed<void> select_items(SelectStatement& s);
  Parsed<void> join_clause(SelectStatement& s);

  const std::vector<SqlToken>& tokens_;
  // Index of the next token not yet taken; equal to tokens_.size() when all are read.
  std::size_t pos_ = 0;
  int depth_ = 0;
};

Parsed<SqlPredicate> Parser::chain(SqlPredicate::Kind kind, std::string_view keyword) {
  auto first = kind == SqlPredicate::Kind::Or ? and_predicate() : primary_predicate();
  // A single operand goes back as it is, with no And or Or around it, and an error takes the same
  // way out. Otherwise all operands land in one node: a AND b AND c is one And of three, not two
  // nested ones.
  if (!first || !is_keyword(keyword)) return first;
  SqlPredicate joined;
  joined.kind = kind;
  joined.operands.push_back(std::move(*first));
  while (match_keyword(keyword)) {
    auto next = kind == SqlPredicate::Kind::Or ? and_predicate() : primary_predicate();
    if (!next) return next;
    joined.operands.push_back(std::move(*next));
  }
  return joined;
}

Parsed<SqlPredicate> Parser::primary_predicate() {
  // A parenthesis here opens a predicate, never a value, so "(a) = 1" is refused: after a, an
  // operator is expected and ")" is found.
  if (is_sym('(')) {
    if (auto entered = enter(); !entered) return std::unexpected(std::move(entered.error()));
    ++pos_;
    auto inner = or_predicate();
    if (!inner) return inner;
    if (!is_sym(')')) return syntax("expected ')'");
    ++pos_;
    --depth_;
    return inner;
  }
  if (is_keyword("NOT")) {
    if (auto entered = enter(); !entered) return std::unexpected(std::move(entered.error()));
    ++pos_;
    // NOT takes the next primary predicate alone, so "NOT a = 1 AND b = 2" negates a = 1 and
    // leaves the AND outside.
    auto inner = primary_predicate();
    if (!inner) return inner;
    --depth_;
    SqlPredicate negated;
    negated.kind = SqlPredicate::Kind::Not;
    negated.operands.push_back(std::move(*inner));
    return negated;
  }
  // Accepted in any predicate, since this rule serves WHERE and HAVING alike; predicate_text
  // refuses it for WHERE. Only a comparison may follow an aggregate, no IN, LIKE, BETWEEN or IS.
  if (const auto kind = aggregate_here()) {
    SqlPredicate p;
    p.kind = SqlPredicate::Kind::AggregateCompare;
    auto aggregate = aggregate_call(*kind);
    if (!aggregate) return std::unexpected(std::move(aggregate.error()));
    p.aggregate = std::move(*aggregate);
    return comparison_rest(std::move(p));
  }
  return column_predicate();
}

Parsed<SqlPredicate> Parser::column_predicate() {
  SqlPredicate p;
  auto column = column_ref();
  if (!column) return std::unexpected(std::move(column.error()));
  p.column = std::move(*column);
  // "x NOT LIKE", "x NOT IN", "x NOT BETWEEN": the negation of the form without NOT.
  if (is_keyword("NOT") && (is_keyword("LIKE", 1) || is_keyword("IN", 1) || is_keyword("BETWEEN", 1))) {
    ++pos_;
    auto inner = column_predicate_rest(std::move(p));
    if (!inner) return inner;
    SqlPredicate negated;
    negated.kind = SqlPredicate::Kind::Not;
    negated.operands.push_back(std::move(*inner));
    return negated;
  }
  return column_predicate_rest(std::move(p));
}

Parsed<SqlPredicate> Parser::column_predicate_rest(SqlPredicate p) {
  if (match_keyword("BETWEEN")) {
    // x BETWEEN a AND b is x >= a AND x <= b.
    SqlPredicate both;
    both.kind = SqlPredicate::Kind::And;
    // The first round reads the lower bound, the second the AND and the upper bound. That AND is
    // consumed here, so in "x BETWEEN 1 AND 5 AND y = 2" the chain sees the second AND only.
    for (std::string_view op : {">=", "<="}) {
      if (op == "<=") {
        if (auto and_ = expect_keyword("AND"); !and_) return std::unexpected(std::move(and_.error()));
      }
      auto bound = value();
      if (!bound) return std::unexpected(std::move(bound.error()));
      SqlPredicate side;
      side.kind = SqlPredicate::Kind::Compare;
      side.column = p.column;
      side.op = std::string(op);
      side.value = std::move(*bound);
      both.operands.push_back(std::move(side));
    }
    return both;
  }
  if (match_keyword("LIKE")) {
    const SqlToken* t = here();
    if (!t || t->kind != Kind::Str) return syntax("LIKE takes a string pattern");
    ++pos_;
    p.kind = SqlPredicate::Kind::Like;
    p.pattern = t->text;
    return p;
  }
  if (match_keyword("IN")) {
    if (!is_sym('(')) return syntax("IN takes a parenthesized list");
    ++pos_;
    p.kind = SqlPredicate::Kind::In;
    // Reads a value before it looks for ")", so an empty list is a syntax error and a finished In
    // holds at least one value.
    while (true) {
      auto v = value();
      if (!v) return std::unexpected(std::move(v.error()));
      p.values.push_back(std::move(*v));
      if (is_sym(',')) {
        ++pos_;
        continue;
      }
      if (is_sym(')')) {
        ++pos_;
        return p;
      }
      return syntax("expected ')' after IN list");
    }
  }
  if (match_keyword("IS")) {
    p.kind = SqlPredicate::Kind::IsNull;
    // IS NOT NULL is a flag on the same node instead of a Not around it. Anything but NULL after
    // IS, or after IS NOT, is a syntax error.
    p.is_null = !match_keyword("NOT");
    if (auto null = expect_keyword("NULL"); !null) return std::unexpected(std::move(null.error()));
    return p;
  }
  return comparison_rest(std::move(p));
}

// Fills the operator and the value and leaves the kind alone: a caller whose predicate is not a
// plain column comparison sets it before the call.
Parsed<SqlPredicate> Parser::comparison_rest(SqlPredicate p) {
  auto op = comparison_operator();
  if (!op) return std::unexpected(std::move(op.error()));
  p.op = std::move(*op);
  auto v = value();
  if (!v) return std::unexpected(std::move(v.error()));
  p.value = std::move(*v);
  return p;
}

Parsed<void> Parser::select_items(SelectStatement& s) {
  while (true) {
    const SqlToken* t = here();
    if (!t) return syntax("expected a select item");
    // For "*" the item is stored untouched, so the default kind of SqlSelectItem has to be Star.
    SqlSelectItem item;
    if (is_sym('*')) {
      ++pos_;
    } else if (t->kind != Kind::Word) {
      return syntax("expected a select item");
    } else {
      if (const auto kind = aggregate_here()) {
        item.kind = SqlSelectItem::Kind::Aggregate;
        auto aggregate = aggregate_call(*kind);
        if (!aggregate) return std::unexpected(std::move(aggregate.error()));
        item.aggregate = std::move(*aggregate);
      } else {
        item.kind = SqlSelectItem::Kind::Column;
        auto column = column_ref();
        if (!column) return std::unexpected(std::move(column.error()));
        item.column = std::move(*column);
      }
      // An alias needs its AS: in "SELECT a b FROM t" the b is met where a comma or FROM is due,
      // and the message is "expected FROM".
      if (match_keyword("AS")) {
        auto alias = identifier();
        if (!alias) return std::unexpected(std::move(alias.error()));
        item.alias = std::move(*alias);
      }
    }
    s.items.push_back(std::move(item));
    if (!here()) return syntax("expected FROM");
    if (is_sym(',')) {
      ++pos_;
      continue;
    }
    // FROM is consumed here, so statement() goes on at the table's name.
    return expect_keyword("FROM");
  }
}

Parsed<void> Parser::join_clause(SelectStatement& s) {
  if (is_any_keyword({"LEFT", "RIGHT", "FULL"})) {
    return unsupported("an outer JOIN (Nilvo's '<=>' correlation is inner/existential)");
  }
  if (is_keyword("CROSS")) return unsupported("CROSS JOIN");
  if (match_keyword("INNER")) {
    if (auto join = expect_keyword("JOIN"); !join) return join;
  } else if (!match_keyword("JOIN")) {
    return {};
  }
  SqlJoin join;
  auto table = identifier();
  if (!table) return std::unexpected(std::move(table.error()));
  join.table.name = std::move(*table);
  auto alias = table_alias({"ON"});
  if (!alias) return std::unexpected(std::move(alias.error()));
  join.table.alias = std::move(*alias);
  if (auto on = expect_keyword("ON"); !on) return on;
  // The two columns may come in either order; joined_source finds out which belongs to which
  // table.
  auto left = column_ref();
  if (!left) return std::unexpected(std::move(left.error()));
  join.on_left = std::move(*left);
  if (!is_sym('=')) return unsupported("non-equi JOIN");
  ++pos_;
  auto right = column_ref();
  if (!right) return std::unexpected(std::move(right.error()));
  join.on_right = std::move(*right);
  s.join = std::move(join);
  // Tested here so that a second join gets a message of its own; otherwise statement() would
  // report it as trailing SQL.
  if (is_any_keyword({"JOIN", "LEFT", "FULL", "INNER", "RIGHT", "CROSS"})) {
    return unsupported("more than one JOIN (chain resolutions with '-->' instead)");
  }
  return {};
}

// The clauses are tried once each in SQL's fixed order and each may be missing. One that comes too
// early or twice is left unread and ends in the trailing SQL error, as WHERE does in "FROM t LIMIT
// 5 WHERE a = 1".
Parsed<SelectStatement> Parser::statement() {
  SelectStatement s;
  if (!match_keyword("SELECT")) return unsupported("only SELECT statements translate");
  s.distinct = match_keyword("DISTINCT");
  if (auto items = select_items(s); !items) return std::unexpected(std::move(items.error()));

  auto from = identifier();
  if (!from) return std::unexpected(std::move(from.error()));
  s.from.name = std::move(*from);
  // The list also has words that no rule here begins with, such as UNION: "FROM a UNION SELECT b"
  // then ends in the trailing SQL error and does not make UNION the alias of a.
  auto alias = table_alias(
      {"ON", "JOIN", "LEFT", "FULL", "INNER", "RIGHT", "CROSS", "OUTER", "WHERE", "GROUP", "ORDER", "LIMIT", "UNION",
       "HAVING"});
  if (!alias) return std::unexpected(std::move(alias.error()));
  s.from.alias = std::move(*alias);
  if (auto join = join_clause(s); !join) return std::unexpected(std::move(join.error()));

  auto where = clause_predicate("WHERE");
  if (!where) return std::unexpected(std::move(where.error()));
  s.where_clause = std::move(*where);
  auto key = by_column("GROUP");
  if (!key) return std::unexpected(std::move(key.error()));
  s.group_by = std::move(*key);
  auto having = clause_predicate("HAVING");
  if (!having) return std::unexpected(std::move(having.error()));
  s.having = std::move(*having);
  auto order = by_column("ORDER");
  if (!order) return std::unexpected(std::move(order.error()));
  if (*order) {
    // ASC is consumed and changes nothing; DESC is looked for only when there was no ASC.
    const bool descending = !match_keyword("ASC") && match_keyword("DESC");
    s.order_by = SqlOrderBy{std::move(**order), descending};
  }
  if (match_keyword("LIMIT")) {
    const SqlToken* t = here();
    // A sign is a token of its own, so a negative limit fails here.
    if (!t || t->kind != Kind::Num) return syntax("LIMIT takes a number");
    // The query's "[..n]" takes a whole number; "[..2.5]" would read as a condition.
    if (t->text.find('.') != std::string::npos) {
      return unsupported("LIMIT " + t->text + " (only a whole number of rows translates)");
    }
    ++pos_;
    s.limit = t->text;
  }
  if (const SqlToken* t = here()) return unsupported("trailing SQL after the query (" + t->debug() + ")");
  if (s.having && !s.group_by) return unsupported("HAVING without GROUP BY (a whole-table group)");
  return s;
}

// ---------------------------------------------------------------- names, values, predicates

enum class Side : std::uint8_t { From, Joined };

// Views into the names of the SelectStatement, which has to outlive it. A set joined_name is the
// mark of a join, and column_text looks at qualifiers only then.
struct TableContext {
  std::string_view from_name;
  std::optional<std::string_view> from_alias;
  std::optional<std::string_view> joined_name;
  std::optional<std::string_view> joined_alias;
  // Set while writing inside the joined table's filter, where the paths to the two rows are
  // spelled differently from those in the later stages.
  bool in_where = false;
};

// Works on its own copy, so the select list and the order, written after the join's filter, keep
// the spelling for outside it.
TableContext where_context(TableContext context) {
  context.in_where = true;
  return context;
}

Parsed<std::string> quote_field_name(std::string_view name) {
  if (auto written = query_name_text(name)) return std::move(*written);
  return unsupported("the identifier " + debug_text_of(name) + " (a quote inside a quoted identifier)");
}

Parsed<Side> column_side(const TableContext& context, const SqlColumnRef& column) {
  if (!column.qualifier) return unsupported("unqualified column '" + column.name + "' in a JOIN (qualify it)");
  const std::string_view q = *column.qualifier;
  const auto is = [q](const std::optional<std::string_view>& name) { return name && ascii_fold_equal(q, *name); };
  // The FROM table is tried first. With "FROM t JOIN t b" the qualifier t means the FROM row and b
  // the joined one, so a table joined with itself needs an alias to be reached on the joined side.
  if (ascii_fold_equal(q, context.from_name) || is(context.from_alias)) return Side::From;
  if (is(context.joined_name) || is(context.joined_alias)) return Side::Joined;
  return syntax("unknown table qualifier '" + std::string(q) + "'");
}

Parsed<std::string> column_text(const TableContext& context, const SqlColumnRef& column) {
  auto name = quote_field_name(column.name);
  if (!name) return name;
  if (!context.joined_name) return "::" + *name;
  auto side = column_side(context, column);
  if (!side) return std::unexpected(std::move(side.error()));
  const bool from = *side == Side::From;
  // Inside the joined table's filter the current row is the joined one, so it has the bare "::"
  // and the FROM row is "_::". Outside, the FROM row is the current one and the joined row is
  // reached as "$$1::".
  std::string_view prefix = context.in_where ? (from ? "_::" : "::") : (from ? "::" : "$$1::");
  return std::string(prefix) + *name;
}

// ---------------------------------------------------------------- SQLite's order of values
// The engine compares a text that reads as a number as that number; SQLite orders by storage
// class first (NULL, numbers by value, texts by bytes). A column's class is read from its
// node's type, a text is compared with a "~" before it (so it never reads as a number).

// A column as the two texts the comparisons read: its value and its node's type.
struct ColumnForms {
  std::string value;  // "::a", "_::a", "$$1::a"
  std::string type;   // "/a::::type", "_/a::::type", "$$1/a::::type"
};

Parsed<ColumnForms> column_forms(const TableContext& context, const SqlColumnRef& column) {
  auto value = column_text(context, column);
  if (!value) return std::unexpected(std::move(value.error()));
  // The first "::" ends the prefix, as no prefix has one inside it, so a name that contains "::"
  // is not cut. "$$1::a" splits into "$$1" and "a" and gives "$$1/a::::type".
  const std::size_t colons = value->find("::");
  std::string type = value->substr(0, colons) + "/" + value->substr(colons + 2) + "::::type";
  return ColumnForms{std::move(*value), std::move(type)};
}

std::string is_set(const ColumnForms& c) { return c.type + " != \"null\""; }
std::string is_number(const ColumnForms& c) { return c.type + " = \"number\""; }
std::string is_text(const ColumnForms& c) { return c.type + " = \"string\""; }
std::string is_boolean(const ColumnForms& c) { return c.type + " = \"boolean\""; }
// Writes an interpolated string: for "::a" it is "~${::a}" in quotes. The other side of a
// comparison has to carry the same "~", as compare_true puts before a literal; the shared first
// character then leaves the order to the texts themselves.
std::string text_of(const ColumnForms& c) { return "\"~${" + c.value + "}\""; }
// false and true as 0 and 1, to order them among themselves.
std::string boolean_of(const ColumnForms& c) { return "(( " + c.value + " = true) ? 1 : 0)"; }

// The class's rank: 0 NULL (a missing field too), 1 a number, 2 a text, 3 anything else;
// `null_rank` replaces 0 (4 puts NULL last).
std::string class_rank(const ColumnForms& c, int null_rank = 0) {
  return "( ( " + is_set(c) + ") ? (( " + is_number(c) + ") ? 1 : ( " + is_text(c) + ") ? 2 : 3) : " +
         std::to_string(null_rank) + ")";
}

// The sort keys of SQLite's order: the class, a number's value, a text's bytes.
std::string order_keys(const ColumnForms& c, int null_rank = 0) {
  // All three keys are written for every row, and one that does not apply holds a neutral 0 or
  // empty text, so that it ties. The number 30 gives 1; 30; "", the text ab gives 2; 0; "~ab",
  // true gives 3; 1; "" and NULL gives 0; 0; "".
  return class_rank(c, null_rank) + "; (( " + is_number(c) + ") ? " + c.value + " : ( " + is_boolean(c) + ") ? " +
         boolean_of(c) + " : 0); (( " + is_text(c) + ") ? " + text_of(c) + " : \"\")";
}

// One key that is equal exactly where SQLite's values are: a number as itself, a text
// prefixed, a boolean as a text of another prefix, NULL as a text no prefixed one equals.
std::string class_key(const ColumnForms& c) {
  // The number 5 stays 5, the text 5 becomes "~5", true becomes "?true" and NULL becomes "!", so
  // these four never fall into one group.
  return "( ( " + is_set(c) + ") ? (( " + is_text(c) + ") ? " + text_of(c) + " : ( " + is_boolean(c) + ") ? \"?${" +
         c.value + "}\" : " + c.value + ") : \"!\")";
}

// A condition that holds for no row, used where SQL's answer can only be unknown or false. It has
// its own parentheses, so it can stand next to "&&" or behind "!".
constexpr std::string_view never = "(1 = 0)";

constexpr std::string_view like_note = "LIKE: a number never matches here; SQLite matches a number by its text";
constexpr std::string_view literal_note =
    "a literal keeps its kind ('30' is a text, 30 a number), as over a column without a declared type; SQLite "
    "converts it to a typed column's affinity";
constexpr std::string_view boolean_note =
    "true and false: compared and ordered here as a kind of their own, after texts; SQLite holds them as the "
    "integers 1 and 0";

// For the fixed notes, which each predicate of a statement may ask for again; they are compared by
// their whole text.
void note_once(std::vector<std::string>& notes, std::string_view text) {
  for (const std::string& n : notes)
    if (n == text) return;
  notes.emplace_back(text);
}

// The inner text of a LIKE pattern as regex text: SQLite's LIKE folds ASCII letters only, so
// each is a class of its two cases; metacharacters and the "/" that would end the literal
// are escaped, a line feed (which the literal cannot hold) written as "\n".
void append_like_regex(std::string& out, std::string_view inner) {
  for (char c : inner) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (is_ascii_letter(static_cast<unsigned char>(c))) {
      // Bit 0x20 is all that separates the cases in ASCII: from "B" (0x42) come "b" (0x62) and "B"
      // again, written as [bB].
      const char lower = static_cast<char>(c | 0x20);
      out += '[';
      out += lower;
      out += static_cast<char>(lower & ~0x20);
      out += ']';
      continue;
    }
    // Bytes of a longer UTF-8 sequence are neither letters nor metacharacters here, so they are
    // copied as they are.
    if (std::string_view("\\.+*?()|[]{}^$/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

Parsed<std::string> like_match(const ColumnForms& c, std::string_view pattern, std::vector<std::string>& notes) {
  std::string_view inner = pattern;
  while (!inner.empty() && inner.front() == '%') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() == '%') inner.remove_suffix(1);
  // With the outer "%" gone, a wildcard that is left stands inside the text, as in 'a%b', or is a
  // "_", and both are refused.
  if (inner.find_first_of("%_") != std::string_view::npos) {
    return unsupported("LIKE pattern '" + std::string(pattern) + "' (only simple %x%, x%, %x forms translate)");
  }
  note_once(notes, like_note);
  // Read from the whole pattern, as inner has lost its "%". A side without one gets its anchor
  // below: 'ab%' gives ^[aA][bB], '%ab' gives [aA][bB]$, and the empty pattern gives ^$, which the
  // empty text alone matches.
  const bool leading = !pattern.empty() && pattern.front() == '%';
  const bool trailing = !pattern.empty() && pattern.back() == '%';
  // "%" alone matches every text ("(//)" would not read as an empty regex).
  if (inner.empty() && leading) return "( " + is_text(c) + ")";
  std::string out = "( " + is_text(c) + " && " + c.value + " == (/";
  if (!leading) out += '^';
  append_like_regex(out, inner);
  if (!trailing) out += '$';
  out += "/))";
  return out;
}

// Where `c op d` holds for two columns (never for NULL on either side): by class first,
// then within the class.
std::string columns_compare(const ColumnForms& c, std::string_view op, const ColumnForms& d) {
  const std::string o(op);
  // With different ranks the ranks decide: 5 < 'a' holds because 1 < 2, whatever the values are.
  // With equal ranks one of the three later parts compares the values. The test that the ranks
  // differ keeps "<=" and ">=" from holding on equal ranks alone.
  const std::string rc = class_rank(c), rd = class_rank(d);
  return "( " + is_set(c) + " && " + is_set(d) + " && ( (" + rc + " != " + rd + " && " + rc + " " + o + " " + rd +
         ") || ( " + is_number(c) + " && " + is_number(d) + " && " + c.value + " " + o + " " + d.value + ") || ( " +
         is_text(c) + " && " + is_text(d) + " && " + text_of(c) + " " + o + " " + text_of(d) + ") || ( " +
         is_boolean(c) + " && " + is_boolean(d) + " && " + boolean_of(c) + " " + o + " " + boolean_of(d) + ")))";
}

// Where `column op value` holds in SQLite (never for NULL on either side).
Parsed<std::string> compare_true(const ColumnForms& c, std::string_view op, const SqlValue& value,
                                 const TableContext& context, std::vector<std::string>& notes) {
  const std::string o(op);
  switch (value.kind) {
    case SqlValue::Kind::Null: return std::string(never);
    case SqlValue::Kind::Num: {
      note_once(notes, literal_note);
      // For "a > 30" this part takes the greater numbers, and the part added below the texts and
      // booleans, which rank above. For "a < 30" this part is the whole condition.
      std::string out = "( ( " + is_number(c) + " && " + c.value + " " + o + " " + value.text + ")";
      // Every text and boolean is above every number.
      if (op == ">" || op == ">=" || op == "!=") out += " || ( " + is_set(c) + " && !( " + is_number(c) + "))";
      return out + ")";
    }
    case SqlValue::Kind::Str: {
      note_once(notes, literal_note);
      std::string out = "( ( " + is_text(c) + " && " + text_of(c) + " " + o + " " + query_string_literal("~" + value.text) + ")";
      // Numbers rank below every text and booleans above, so "a < 'x'" holds for each number and
      // "a > 'x'" for each boolean; "!=" takes in both.
      if (op == "<" || op == "<=" || op == "!=") out += " || " + is_number(c);
      if (op == ">" || op == ">=" || op == "!=") out += " || " + is_boolean(c);
      return out + ")";
    }
    case SqlValue::Kind::Column: {
      auto d = column_forms(context, value.column);
      if (!d) return std::unexpected(std::move(d.error()));
      return columns_compare(c, op, *d);
    }
  }
  return std::string(never);
}

// SQL's three values: `predicate_text` writes where a predicate is TRUE (`want` true) or
// FALSE (`want` false); a row that is neither (unknown) passes neither, so NOT is the other
// of the two and a NULL never passes a comparison.
Parsed<void> predicate_text(std::string& out, const SqlPredicate& p, const TableContext& context,
                            std::vector<std::string>& notes, bool want = true) {
  using PK = SqlPredicate::Kind;
  switch (p.kind) {
    case PK::AggregateCompare:
      return unsupported("an aggregate in WHERE (SQL puts it in HAVING)");
    case PK::And:
    case PK::Or: {
      // A chain of one level in one pair of parentheses. The query language spells "or" as
      // "||" (its bare word is refused) and reads "&&" tighter. FALSE of an AND is FALSE of
      // one of its operands; of an OR, of all of them.
      const bool any = (p.kind == PK::Or) == want;
      // "( " and never "(": a "(" glued to "/", "!" or a word opens another form.
      if (any) out += "( ";
      for (std::size_t i = 0; i < p.operands.size(); ++i) {
        if (i > 0) out += any ? " || " : " && ";
        // Passing want down applies De Morgan's rule: the FALSE of "a = 1 AND b = 2" is the FALSE
        // of a = 1 or the FALSE of b = 2. A chain joined by "&&" needs no parentheses, as each
        // "||" inside it is already enclosed.
        if (auto part = predicate_text(out, p.operands[i], context, notes, want); !part) return part;
      }
      if (any) out += ')';
      return {};
    }
    case PK::Not:
      // Writes no "!" of its own: it asks the operand for the other truth value, and two NOTs
      // cancel out. A "!" around the operand's text would let rows through whose answer is
      // unknown.
      return predicate_text(out, p.operands.front(), context, notes, !want);
    default:
      break;
  }
  auto column = column_forms(context, p.column);
  if (!column) return std::unexpected(std::move(column.error()));
  const ColumnForms& c = *column;
  if (p.kind == PK::IsNull) {
    // IS NULL is never unknown, so its FALSE is simply the opposite test. IS NOT NULL with want
    // false meets the first case, the same as IS NULL with want true.
    out += p.is_null == want ? "!( " + is_set(c) + ")" : is_set(c);
    return {};
  }
  std::string holds;
  bool null_listed = false;
  if (p.kind == PK::Compare) {
    note_once(notes, boolean_note);
    auto text = compare_true(c, p.op, p.value, context, notes);
    if (!text) return std::unexpected(std::move(text.error()));
    holds = std::move(*text);
    // A comparison with NULL is unknown: neither TRUE nor FALSE.
    null_listed = p.value.kind == SqlValue::Kind::Null;
  } else if (p.kind == PK::In) {
    note_once(notes, boolean_note);
    for (const SqlValue& v : p.values) {
      if (v.kind == SqlValue::Kind::Null) {
        // NULL in the list makes a row that matches no other value unknown.
        null_listed = true;
        continue;
      }
      auto text = compare_true(c, "=", v, context, notes);
      if (!text) return std::unexpected(std::move(text.error()));
      holds += (holds.empty() ? "" : " || ") + *text;
    }
    // A list of NULLs alone leaves holds empty, as those are skipped, and no row can match it.
    holds = holds.empty() ? std::string(never) : "( " + holds + ")";
  } else {
    auto text = like_match(c, p.pattern, notes);
    if (!text) return std::unexpected(std::move(text.error()));
    holds = std::move(*text);
  }
  if (want) {
    out += holds;
    return {};
  }
  // Covers "a NOT IN (1, NULL)": for a = 1 the IN is true, for any other a it is unknown, so it is
  // false for no row.
  if (null_listed) {
    out += never;
    return {};
  }
  // FALSE is "known and not true". The column has to be set for the answer to be known, and in a
  // comparison of two columns the other one as well; without that, NOT (a = b) would let through a
  // row whose b is NULL.
  std::string set = is_set(c);
  if (p.kind == PK::Compare && p.value.kind == SqlValue::Kind::Column) {
    auto d = column_forms(context, p.value.column);
    if (!d) return std::unexpected(std::move(d.error()));
    set += " && " + is_set(*d);
  }
  // The "!" must cover the whole condition. Each text that gets here with a "(" in front is closed
  // by the matching ")" at its very end; a new form of holds has to keep to that, or the negation
  // would reach its first part only.
  out += "( " + set + " && !" + (holds.starts_with('(') ? holds : "( " + holds + ")") + ")";
  return {};
}

// ---------------------------------------------------------------- assembly

class Assembly {
 public:
  explicit Assembly(const SelectStatement& s) : s_(s) {
    context_.from_name = s.from.name;
    if (s.from.alias) context_.from_alias = *s.from.alias;
    if (s.join) {
      context_.joined_name = s.join->table.name;
      if (s.join->table.alias) context_.joined_alias = *s.join->table.alias;
    }
  }

  Parsed<Translation> run() {
    if (auto source = s_.join ? joined_source() : plain_source(); !source) return std::unexpected(source.error());
    Parsed<void> rest;
    // Asked first, because a grouped statement has an aggregate in its select list too and would
    // otherwise be taken for the single aggregate.
    if (s_.group_by) {
      rest = group_form();
    } else if (has_aggregate()) {
      rest = single_aggregate();
    } else {
      rest = select_list();
    }
    if (!rest) return std::unexpected(std::move(rest.error()));
    // Moves the result out, so run() is good for one call.
    return std::move(t_);
  }

 private:
  bool has_aggregate() const {
    for (const SqlSelectItem& item : s_.items)
      if (item.kind == SqlSelectItem::Kind::Aggregate) return true;
    return false;
  }
  void note(std::string text) { t_.notes.push_back(std::move(text)); }
  Parsed<void> write_column(const SqlColumnRef& column) {
    auto text = column_text(context_, column);
    if (!text) return std::unexpected(std::move(text.error()));
    t_.query += *text;
    return {};
  }
  Parsed<void> write_name(std::string_view name) {
    auto text = quote_field_name(name);
    if (!text) return std::unexpected(std::move(text.error()));
    t_.query += *text;
    return {};
  }

  // The rows' predicate gains `condition`: one predicate, as an expression's path takes
  // no second one after the first.
  void and_filter(const std::string& condition) {
    if (s_.where_clause && !s_.join && t_.query.ends_with(']')) {
      t_.query.insert(t_.query.size() - 1, " && " + condition);
    } else {
      t_.query += "[" + condition + "]";
    }
  }

  Parsed<void> plain_source() {
    t_.query += '/';
    if (auto name = write_name(s_.from.name); !name) return name;
    t_.query += "/*";
    if (!s_.where_clause) return {};
    t_.query += '[';
    if (auto where = predicate_text(t_.query, *s_.where_clause, context_, t_.notes); !where) return where;
    t_.query += ']';
    return {};
  }

  Parsed<void> joined_source() {
    const SqlJoin& join = *s_.join;
    // This column needs its qualifier. The right one may go without and then counts as the other
    // table's column.
    auto left_side = column_side(context_, join.on_left);
    if (!left_side) return std::unexpected(std::move(left_side.error()));
    // A qualified right column must name the other table: a condition over one table would
    // read as a different query.
    if (join.on_right.qualifier) {
      auto right_side = column_side(context_, join.on_right);
      if (!right_side) return std::unexpected(std::move(right_side.error()));
      if (*right_side == *left_side) return unsupported("JOIN condition must compare a column of each table");
    }
    const bool left_from = *left_side == Side::From;
    // Sorts the two columns by table, so "ON b.x = a.y" and "ON a.y = b.x" write the same query.
    const SqlColumnRef& joined_column = left_from ? join.on_right : join.on_left;
    const SqlColumnRef& from_column = left_from ? join.on_left : join.on_right;
    auto from_table = quote_field_name(s_.from.name);
    if (!from_table) return std::unexpected(std::move(from_table.error()));
    auto joined_table = quote_field_name(join.table.name);
    if (!joined_table) return std::unexpected(std::move(joined_table.error()));
    auto joined_name = quote_field_name(joined_column.name);
    if (!joined_name) return std::unexpected(std::move(joined_name.error()));
    auto from_name = quote_field_name(from_column.name);
    if (!from_name) return std::unexpected(std::move(from_name.error()));
    // The keys match as SQLite matches them: 1 and '1' do not.
    const ColumnForms joined_key{"::" + *joined_name, "/" + *joined_name + "::::type"};
    // Put together from the names and not by column_forms, which refuses an unqualified column in
    // a join. The prefixes are those that column_text uses inside the joined table's filter.
    const ColumnForms from_key{"_::" + *from_name, "_/" + *from_name + "::::type"};
    t_.query += '/' + *from_table + "/* <=> /" + *joined_table + "/*[" + columns_compare(joined_key, "=", from_key);
    if (s_.where_clause) {
      t_.query += " && ";
      // The key comparison before it is enclosed in parentheses, so the "&&" joins the whole of it
      // with the WHERE.
      if (auto where = predicate_text(t_.query, *s_.where_clause, where_context(context_), t_.notes); !where) {
        return where;
      }
    }
    t_.query += ']';
    note("JOIN: existential semantics — one result row per FROM-table row, the joined table bound to its first witness");
    return {};
  }

  // Limits whatever the stages so far produce, so callers place it after the order and after
  // duplicates are dropped; earlier it would cut rows that should still compete.
  void write_limit() {
    if (!s_.limit) return;
    t_.query += " @| [..";
    t_.query += *s_.limit;
    t_.query += ']';
  }

  // ORDER BY over rows: SQLite's order of values, NULL first; DESC is its reverse.
  Parsed<void> write_row_order() {
    if (!s_.order_by) return {};
    // A name a select item is known by orders by that item's column, as SQLite reads it.
    const SqlColumnRef* by = &s_.order_by->column;
    // A qualified name such as t.a is a column and never an alias. With "SELECT a AS b ... ORDER
    // BY b" the rows are sorted by a, even when the table has a column b; the first item with a
    // matching alias is taken.
    if (!by->qualifier) {
      for (const SqlSelectItem& item : s_.items) {
        if (item.kind == SqlSelectItem::Kind::Column && item.alias && ascii_fold_equal(*item.alias, by->name)) {
          by = &item.column;
          break;
        }
      }
    }
    auto c = column_forms(context_, *by);
    if (!c) return std::unexpected(std::move(c.error()));
    note_once(t_.notes, boolean_note);
    t_.query += " @| sort_by(" + order_keys(*c) + ")";
    if (s_.order_by->descending) t_.query += " @| reverse";
    return {};
  }

  Parsed<void> select_list() {
    // The order comes before the record is built, since it may be by a column that the select list
    // leaves out.
    if (auto order = write_row_order(); !order) return order;
    if (s_.distinct) {
      if (s_.items.size() > 1) return unsupported("SELECT DISTINCT translates for a single column");
      const SqlSelectItem& item = s_.items.front();
      if (item.kind == SqlSelectItem::Kind::Star) return unsupported("SELECT DISTINCT *");
      // One row of each value as SQLite tells values apart: 10 and 10.0 one, 10 and '10' two.
      auto c = column_forms(context_, item.column);
      if (!c) return std::unexpected(std::move(c.error()));
      note_once(t_.notes, boolean_note);
      // The keys of the sort order also tell values apart here, so no separate rule for equality
      // is needed. The limit follows and therefore counts distinct values, not rows.
      t_.query += " @| unique_by(" + order_keys(*c) + ") | " + c->value;
      write_limit();
      return {};
    }
    write_limit();
    if (s_.items.size() == 1 && s_.items.front().kind == SqlSelectItem::Kind::Star) {
      note("SELECT *: the result is the row nodes (their locators print)");
      return {};
    }
    std::string fields;
    // A record holds each field name once: a repeated one is renamed as SQLite names the
    // columns of a result, "name:1", "name:2", ...
    std::unordered_set<std::string> keys;
    const auto taken = [&keys](const std::string& key) { return keys.contains(key); };
    for (const SqlSelectItem& item : s_.items) {
      if (item.kind == SqlSelectItem::Kind::Star) return unsupported("mixing * with named columns");
      auto column = column_text(context_, item.column);
      if (!column) return std::unexpected(std::move(column.error()));
      if (!fields.empty()) fields += "; ";
      const SqlColumnRef& c = item.column;
      // Outside the filter a joined column is the one written as "$$1::x". Its field is named with
      // the qualifier as the statement spells it, for example "b.x", so it does not clash with an
      // x of the FROM table.
      const bool joined = column->size() > 2 && column->starts_with("$$") && is_ascii_digit((*column)[2]);
      std::string key = item.alias ? *item.alias : joined && c.qualifier ? *c.qualifier + "." + c.name : c.name;
      // Says whether the field is written as a name, "=" and a path. An unaliased column of the
      // FROM table is written as its path alone, and still enters keys under its column name.
      bool named = item.alias || joined;
      if (taken(key)) {
        // For "SELECT a, a, a" the second field becomes "a:1"; for the third "a:1" is taken as
        // well, so it becomes "a:2". The loop tests the finished name, so an alias that already
        // reads "a:1" is passed over too.
        std::size_t n = 1;
        while (taken(key + ":" + std::to_string(n))) ++n;
        key += ":" + std::to_string(n);
        named = true;
      }
      if (named) {
        append_query_string_literal(fields, key);
        fields += " = ";
      }
      fields += *column;
      keys.insert(std::move(key));
    }
    t_.query += " | %(";
    t_.query += fields;
    t_.query += ')';
    note("the result streams as records (JSONL), not a table");
    return {};
  }

  void sum_note(const SqlAggregate& aggregate) {
    // Past this line the aggregate's column is read without a test, so callers come here only with
    // an aggregate that has one.
    if (aggregate.kind != SqlAggregateKind::Sum && aggregate.kind != SqlAggregateKind::Avg) return;
    note(std::string(aggregate.kind == SqlAggregateKind::Sum ? "SUM(" : "AVG(") + aggregate.column->name +
         "): only its numbers count here; SQLite reads a text as the number it begins with (0 when none)");
  }

  // The aggregate's values as one per row: a number or null for SUM and AVG (the numbers of
  // the column only), 1 or 0 for COUNT(x).
  std::string aggregate_value(const SqlAggregate& aggregate, const ColumnForms& c) const {
    if (aggregate.kind == SqlAggregateKind::CountColumn) return "( ( " + is_set(c) + ") ? 1 : 0)";
    return "( ( " + is_number(c) + ") ? " + c.value + " : null)";
  }

  Parsed<void> single_aggregate() {
    if (s_.items.size() > 1) return unsupported("mixing aggregates and columns without GROUP BY");
    if (s_.distinct) return unsupported("SELECT DISTINCT with an aggregate");
    if (s_.order_by) {
      // One row: the order changes nothing, but its column must have a name.
      if (auto name = quote_field_name(s_.order_by->column.name); !name) return std::unexpected(name.error());
    }
    const SqlAggregate& aggregate = s_.items.front().aggregate;
    const SqlAggregateKind kind = aggregate.kind;
    if (!aggregate.column) {
      t_.query += " @| ";
      t_.query += aggregate_name(kind);
      write_limit();
      return {};
    }
    auto c = column_forms(context_, *aggregate.column);
    if (!c) return std::unexpected(std::move(c.error()));
    if (kind == SqlAggregateKind::CountColumn) {
      note("COUNT(" + aggregate.column->name + "): Nilvo count counts all; the [" + is_set(*c) +
           "] filter restores SQL's NULL-skipping");
      // Goes into the rows' predicate ahead of the count, which counts everything it is given.
      and_filter(is_set(*c));
      t_.query += " @| count";
    } else if (kind == SqlAggregateKind::Min || kind == SqlAggregateKind::Max) {
      // The least or greatest in SQLite's order; NULL when no row has one.
      note_once(t_.notes, boolean_note);
      and_filter(is_set(*c));
      t_.query = "= ( ( " + t_.query + " @| sort_by(" + order_keys(*c) + ")" +
                 (kind == SqlAggregateKind::Max ? " @| reverse" : "") + " @| [1] | " + c->value + ") ?? null)";
    } else {
      sum_note(aggregate);
      // The " | " stage turns each row into its number or null, and the " @| " stage then runs
      // over all of them at once.
      t_.query += " | " + aggregate_value(aggregate, *c) + " @| " + std::string(aggregate_name(kind));
    }
    write_limit();
    return {};
  }

  Parsed<void> group_form();

  const SelectStatement& s_;
  TableContext context_;
  Translation t_;
};

// Stricter than the test for field names: a register is written bare after "." and "$.", without
// quotes. It is read by code point, so letters beyond ASCII count, while a digit may not come
// first.
bool is_register_name(std::string_view text) {
  if (text.empty()) return false;
  std::size_t at = 0;
  const char32_t first = next_code_point(text, at);
  if (!(is_query_letter(first) || first == U'_')) return false;
  while (at < text.size()) {
    const char32_t c = next_code_point(text, at);
    if (!(is_query_alnum(c) || c == U'_')) return false;
  }
  return true;
}

bool same_aggregate(const SqlAggregate& a, const SqlAggregate& b) {
  // COUNT(*) and COUNT(x) differ in kind, so a HAVING with one does not match a select list with
  // the other.
  if (a.kind != b.kind || a.column.has_value() != b.column.has_value()) return false;
  return !a.column || ascii_fold_equal(a.column->name, b.column->name);
}

// Where the register `reg` (a number, or null for SUM and AVG over no number) compares as
// SQLite compares it with a literal.
Parsed<std::string> register_compare(std::string_view reg, std::string_view op, const SqlValue& value) {
  const std::string r(reg), o(op);
  switch (value.kind) {
    case SqlValue::Kind::Column: return unsupported("HAVING compares against a literal");
    case SqlValue::Kind::Null: return std::string(never);
    // The null test keeps an unknown sum out for each operator, "!=" included.
    case SqlValue::Kind::Num: return "( " + r + " != null && " + r + " " + o + " " + value.text + ")";
    case SqlValue::Kind::Str:
      // A number is below every text.
      return op == "<" || op == "<=" || op == "!=" ? "( " + r + " != null)" : std::string(never);
  }
  return std::string(never);
}

// The group's aggregate as the comparisons and the order read it: a register, or for MIN and
// MAX the column of the group's first row (the rows are sorted so that it holds the extreme).
struct GroupValue {
  std::string reg;                   // "$.count"
  // Set for MIN and MAX, and then reg stays empty; the other aggregates set reg and leave this
  // empty.
  std::optional<ColumnForms> extreme;  // MIN, MAX
};

Parsed<std::string> having_text(const SqlPredicate& having, const SqlAggregate& aggregate,
                                std::string_view value_register, const SqlColumnRef& key, const ColumnForms& key_forms,
                                const GroupValue& value, const TableContext& context, std::vector<std::string>& notes) {
  // True when the condition is about the aggregate, false when it is about the group's key. The
  // aggregate can be named by its alias, by its command such as count when it has no alias, or by
  // writing it out again.
  bool of_value = false;
  if (having.kind == SqlPredicate::Kind::Compare) {
    const std::string& name = having.column.name;
    if (ascii_fold_equal(name, value_register)) {
      of_value = true;
    } else if (!ascii_fold_equal(name, key.name)) {
      return unsupported("the HAVING column '" + name + "' (name the aggregate or the group key)");
    }
  } else if (having.kind == SqlPredicate::Kind::AggregateCompare) {
    if (!same_aggregate(having.aggregate, aggregate)) {
      return unsupported("HAVING refers to an aggregate not in the select list");
    }
    of_value = true;
  } else {
    // BETWEEN arrives here as an And of two comparisons, so it is refused as well.
    return unsupported("HAVING translates for a single comparison");
  }
  // Refused here for both kinds of condition, as compare_true would accept a column and compare
  // the two.
  if (having.value.kind == SqlValue::Kind::Column) return unsupported("HAVING compares against a literal");
  if (!of_value) return compare_true(key_forms, having.op, having.value, context, notes);
  if (value.extreme) return compare_true(*value.extreme, having.op, having.value, context, notes);
  return register_compare(value.reg, having.op, having.value);
}

// The stages are appended in the order they run: a sort for MIN and MAX or a filter for COUNT(x),
// the group, the aggregate's register, HAVING, ORDER BY, LIMIT and last the record. HAVING and
// ORDER BY read the register or the group's first row, so they have to follow those.
Parsed<void> Assembly::group_form() {
  if (s_.distinct) return unsupported("SELECT DISTINCT with GROUP BY");
  const SqlSelectItem* aggregate_item = nullptr;
  std::size_t aggregates = 0;
  for (const SqlSelectItem& item : s_.items) {
    if (item.kind != SqlSelectItem::Kind::Aggregate) continue;
    ++aggregates;
    aggregate_item = &item;
  }
  // From here on aggregate_item is not null, and there is one value for HAVING and ORDER BY to
  // mean.
  if (aggregates != 1) return unsupported("GROUP BY translates with exactly one aggregate in the select list");

  const SqlColumnRef& key = *s_.group_by;
  std::optional<std::string_view> key_alias;
  for (const SqlSelectItem& item : s_.items) {
    if (item.kind == SqlSelectItem::Kind::Star) return unsupported("SELECT * with GROUP BY");
    if (item.kind != SqlSelectItem::Kind::Column) continue;
    if (!ascii_fold_equal(item.column.name, key.name)) {
      return unsupported("the non-aggregate column '" + item.column.name + "' is not the GROUP BY key");
    }
    // The alias names the key in the group stage and is a name that ORDER BY accepts. When the key
    // is listed more than once, its last item decides.
    key_alias = item.alias ? std::optional<std::string_view>(*item.alias) : std::nullopt;
  }
  note_once(t_.notes, boolean_note);
  const SqlAggregate& aggregate = aggregate_item->aggregate;
  const SqlAggregateKind kind = aggregate.kind;
  std::optional<ColumnForms> column;
  if (aggregate.column) {
    auto forms = column_forms(context_, *aggregate.column);
    if (!forms) return std::unexpected(std::move(forms.error()));
    column = std::move(*forms);
  }
  auto key_forms = column_forms(context_, key);
  if (!key_forms) return std::unexpected(std::move(key_forms.error()));
  const std::string_view command = aggregate_name(kind);
  // "SUM(x) AS total" is kept in $.total, and without the alias in $.sum.
  const std::string_view value_register = aggregate_item->alias ? std::string_view(*aggregate_item->alias) : command;
  if (!is_register_name(value_register)) {
    return unsupported("the aggregate alias " + debug_text_of(value_register) + " (not a plain register name)");
  }
  const bool extreme = column && (kind == SqlAggregateKind::Min || kind == SqlAggregateKind::Max);
  // MIN and MAX: the rows sorted first, so that each group's first row holds its extreme
  // (a group keeps the order of its rows); NULL last, so that it is the answer only of a
  // group with no other.
  if (extreme) {
    // Both ways put NULL last: for MIN it gets rank 4, above the 3 of the highest class, and for
    // MAX it keeps rank 0, which the reversal moves to the end.
    if (kind == SqlAggregateKind::Min) {
      t_.query += " @| sort_by(" + order_keys(*column, 4) + ")";
    } else {
      t_.query += " @| sort_by(" + order_keys(*column) + ") @| reverse";
    }
  }
  if (kind == SqlAggregateKind::CountColumn) {
    // The filter runs before the group is made (a stage in a group reads a constant once).
    and_filter(is_set(*column));
    note("COUNT(" + aggregate.column->name + ") with GROUP BY: a group whose " + aggregate.column->name +
         " is null in every row is left out, where SQL counts 0");
  }
  // One group for each value as SQLite tells values apart, the NULL key's group kept.
  t_.query += " @| group(";
  append_query_string_literal(t_.query, key_alias ? *key_alias : std::string_view(key.name));
  t_.query += ", " + class_key(*key_forms) + ")";
  GroupValue value;
  if (extreme) {
    value.extreme = column;
  } else {
    value.reg = "$." + std::string(value_register);
    if (column && kind != SqlAggregateKind::CountColumn) {
      sum_note(aggregate);
      // In a group an expression's test reads the members together (any member's type), so
      // the numbers are picked by a path step over each member's node instead.
      const std::string node = column->type.substr(0, column->type.size() - std::string_view("::::type").size());
      t_.query += " | ( " + node + "[::::type = \"number\"]::) | " + std::string(command);
    } else {
      t_.query += " | count";
    }
    // Keeps the value just computed under the register's name, from where HAVING, ORDER BY and the
    // record read it as value.reg.
    t_.query += " | ." + std::string(value_register);
  }
  if (s_.having) {
    auto having = having_text(*s_.having, aggregate, value_register, key, *key_forms, value, context_, t_.notes);
    if (!having) return std::unexpected(std::move(having.error()));
    t_.query += " | [" + *having + "]";
  }
  if (s_.order_by) {
    const std::string& name = s_.order_by->column.name;
    // The key goes first: when the aggregate's alias is also the key's name or alias, ORDER BY
    // sorts by the key.
    const bool by_key = ascii_fold_equal(name, key.name) || (key_alias && ascii_fold_equal(name, *key_alias));
    std::string keys;
    // For SUM the first key ranks a null below the numbers and the second orders the numbers. Sums
    // of 5, null and 3 have the keys 1; 5, then 0; 0, then 1; 3, and come out as null, 3, 5.
    if (ascii_fold_equal(name, value_register) && !by_key) {
      // A null key would put its group last whatever the first key says.
      keys = value.extreme ? order_keys(*value.extreme)
                           : "( ( " + value.reg + " != null) ? 1 : 0); ( " + value.reg + " ?? 0)";
    } else if (by_key) {
      keys = order_keys(*key_forms);
    } else {
      return unsupported("ORDER BY '" + name + "' after GROUP BY (order by the key or the aggregate)");
    }
    t_.query += " @| sort_by(" + keys + ")";
    if (s_.order_by->descending) t_.query += " @| reverse";
  }
  // Counts groups, as they are filtered and sorted by now.
  write_limit();
  // The record's fields in the order of the select list; the key as the group's first row
  // holds it.
  std::string fields;
  for (const SqlSelectItem& item : s_.items) {
    if (!fields.empty()) fields += "; ";
    if (item.kind == SqlSelectItem::Kind::Column) {
      append_query_string_literal(fields, item.alias ? *item.alias : item.column.name);
      fields += " = " + key_forms->value;
    } else {
      append_query_string_literal(fields, value_register);
      fields += " = " + (value.extreme ? value.extreme->value : value.reg);
    }
  }
  t_.query += " | %(" + fields + ")";
  note("the result streams as records (JSONL), not a table");
  return {};
}

}  // namespace

std::expected<std::vector<SqlToken>, SqlError> tokenize_sql(std::string_view text) { return bounded_tokens(text); }

std::expected<SelectStatement, SqlError> parse_sql_statement(std::string_view text) {
  auto tokens = bounded_tokens(text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  // The parser refers to tokens, which live until the return; the statement owns copies of the
  // names and texts it needs.
  return Parser(*tokens).statement();
}

std::expected<Translation, SqlError> translate_sql(std::string_view text) {
  auto statement = parse_sql_statement(text);
  if (!statement) return std::unexpected(std::move(statement.error()));
  // The Assembly holds a reference and views into the statement, and the Translation it returns
  // owns its text, so the statement may end here.
  return Assembly(*statement).run();
}

}  // namespace nilvo
