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
  static constexpr std::string_view names[] = {"Word", "Str", "Num", "Sym", "Op2"};
  std::string out(names[static_cast<std::size_t>(kind)]);
  out += '(';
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

bool is_sym(char32_t c) {
  switch (c) {
    case U'(': case U')': case U',': case U'.': case U'*': case U'=': case U'<': case U'>': case U';': case U'-':
      return true;
    default:
      return false;
  }
}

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
      while (at < text.size() && (is_ascii_digit(text[at]) || (text[at] == '.' && !point))) {
        if (text[at] == '.') point = true;
        ++at;
      }
      tokens.push_back({Kind::Num, std::string(text.substr(start, at - start))});
      continue;
    }
    if (starts_word(c)) {
      std::size_t end = at;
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
      const std::size_t close = text.find(static_cast<char>(c), at);
      if (close == std::string_view::npos) return std::unexpected(SqlError::syntax("unterminated quoted identifier"));
      tokens.push_back({Kind::Word, std::string(text.substr(at, close - at))});
      at = close + 1;
      continue;
    }
    const char next = at < text.size() ? text[at] : '\0';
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

std::unexpected<SqlError> syntax(std::string message) { return std::unexpected(SqlError::syntax(std::move(message))); }
std::unexpected<SqlError> unsupported(std::string message) {
  return std::unexpected(SqlError::unsupported(std::move(message)));
}

class Parser {
 public:
  explicit Parser(const std::vector<SqlToken>& tokens) : tokens_(tokens) {}

  Parsed<SelectStatement> statement();

 private:
  const SqlToken* here(std::size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
  }
  bool is_sym(char c, std::size_t ahead = 0) const {
    const SqlToken* t = here(ahead);
    return t && t->kind == Kind::Sym && t->text.front() == c;
  }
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
  Parsed<std::string> identifier() {
    const SqlToken* t = here();
    if (!t || t->kind != Kind::Word) return syntax("expected an identifier, found " + found());
    ++pos_;
    return t->text;
  }
  Parsed<SqlColumnRef> column_ref() {
    auto first = identifier();
    if (!first) return std::unexpected(std::move(first.error()));
    if (!is_sym('.')) return SqlColumnRef{std::move(*first), std::nullopt};
    ++pos_;
    auto name = identifier();
    if (!name) return std::unexpected(std::move(name.error()));
    return SqlColumnRef{std::move(*name), std::move(*first)};
  }
  // The cursor on an aggregate's name, the "(" after it.
  Parsed<SqlAggregate> aggregate_call(SqlAggregateKind kind) {
    pos_ += 2;
    SqlAggregate aggregate{kind, std::nullopt};
    if (is_sym('*')) {
      ++pos_;
    } else {
      auto column = column_ref();
      if (!column) return std::unexpected(std::move(column.error()));
      aggregate.column = std::move(*column);
      if (kind == SqlAggregateKind::Count) aggregate.kind = SqlAggregateKind::CountColumn;
    }
    if (!is_sym(')')) return syntax("expected ')' after aggregate");
    ++pos_;
    return aggregate;
  }
  // An aggregate's name directly followed by "(".
  std::optional<SqlAggregateKind> aggregate_here() const {
    const SqlToken* t = here();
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
      return t->text == "<>" ? std::string("!=") : t->text;
    }
    return syntax("expected an operator, found " + found());
  }
  Parsed<SqlValue> value() {
    const SqlToken* t = here();
    if (t && t->kind == Kind::Word) {
      if (match_keyword("NULL")) return SqlValue{};
      auto column = column_ref();
      if (!column) return std::unexpected(std::move(column.error()));
      return SqlValue{SqlValue::Kind::Column, {}, std::move(*column)};
    }
    if (t && (t->kind == Kind::Str || t->kind == Kind::Num)) {
      ++pos_;
      return SqlValue{t->kind == Kind::Str ? SqlValue::Kind::Str : SqlValue::Kind::Num, t->text, {}};
    }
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
    if (!t || t->kind != Kind::Word || is_any_keyword(reserved)) return std::optional<std::string>();
    ++pos_;
    return std::optional<std::string>(t->text);
  }

  Parsed<SqlPredicate> or_predicate() { return chain(SqlPredicate::Kind::Or, "OR"); }
  Parsed<SqlPredicate> and_predicate() { return chain(SqlPredicate::Kind::And, "AND"); }
  Parsed<SqlPredicate> chain(SqlPredicate::Kind kind, std::string_view keyword);
  Parsed<SqlPredicate> primary_predicate();
  Parsed<SqlPredicate> column_predicate();
  // The operator and the value of a comparison, after its left side.
  Parsed<SqlPredicate> comparison_rest(SqlPredicate p);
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
    auto column = column_ref();
    if (!column) return std::unexpected(std::move(column.error()));
    return std::optional<SqlColumnRef>(std::move(*column));
  }

  Parsed<void> select_items(SelectStatement& s);
  Parsed<void> join_clause(SelectStatement& s);

  const std::vector<SqlToken>& tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

Parsed<SqlPredicate> Parser::chain(SqlPredicate::Kind kind, std::string_view keyword) {
  auto first = kind == SqlPredicate::Kind::Or ? and_predicate() : primary_predicate();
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
    auto inner = primary_predicate();
    if (!inner) return inner;
    --depth_;
    SqlPredicate negated;
    negated.kind = SqlPredicate::Kind::Not;
    negated.operands.push_back(std::move(*inner));
    return negated;
  }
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
    p.is_null = !match_keyword("NOT");
    if (auto null = expect_keyword("NULL"); !null) return std::unexpected(std::move(null.error()));
    return p;
  }
  return comparison_rest(std::move(p));
}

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
  auto left = column_ref();
  if (!left) return std::unexpected(std::move(left.error()));
  join.on_left = std::move(*left);
  if (!is_sym('=')) return unsupported("non-equi JOIN");
  ++pos_;
  auto right = column_ref();
  if (!right) return std::unexpected(std::move(right.error()));
  join.on_right = std::move(*right);
  s.join = std::move(join);
  if (is_any_keyword({"JOIN", "LEFT", "FULL", "INNER", "RIGHT", "CROSS"})) {
    return unsupported("more than one JOIN (chain resolutions with '-->' instead)");
  }
  return {};
}

Parsed<SelectStatement> Parser::statement() {
  SelectStatement s;
  if (!match_keyword("SELECT")) return unsupported("only SELECT statements translate");
  s.distinct = match_keyword("DISTINCT");
  if (auto items = select_items(s); !items) return std::unexpected(std::move(items.error()));

  auto from = identifier();
  if (!from) return std::unexpected(std::move(from.error()));
  s.from.name = std::move(*from);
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
    const bool descending = !match_keyword("ASC") && match_keyword("DESC");
    s.order_by = SqlOrderBy{std::move(**order), descending};
  }
  if (match_keyword("LIMIT")) {
    const SqlToken* t = here();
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

struct TableContext {
  std::string_view from_name;
  std::optional<std::string_view> from_alias;
  std::optional<std::string_view> joined_name;
  std::optional<std::string_view> joined_alias;
  bool in_where = false;
};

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
  std::string_view prefix = context.in_where ? (from ? "_::" : "::") : (from ? "::" : "$$1::");
  return std::string(prefix) + *name;
}

Parsed<std::string> value_text(const TableContext& context, const SqlValue& value) {
  switch (value.kind) {
    case SqlValue::Kind::Str: return query_string_literal(value.text);
    case SqlValue::Kind::Num: return value.text;
    case SqlValue::Kind::Null: return std::string("null");
    case SqlValue::Kind::Column: return column_text(context, value.column);
  }
  return std::string("null");
}

constexpr std::string_view null_note =
    "NULL: compared as a value (a null or missing column passes '!=', '= null' and '!(…)' where SQL's answer is unknown)";

// Where a null column is unknown to SQL but a value to the query: "!=", a comparison with
// NULL or with another column, NULL in an IN list, and NOT over anything but IS NULL.
bool compares_null_as_value(const SqlPredicate& p) {
  switch (p.kind) {
    case SqlPredicate::Kind::Compare:
      return p.op == "!=" || p.value.kind == SqlValue::Kind::Null || p.value.kind == SqlValue::Kind::Column;
    case SqlPredicate::Kind::In:
      for (const SqlValue& v : p.values)
        if (v.kind == SqlValue::Kind::Null) return true;
      return false;
    case SqlPredicate::Kind::Not:
      return p.operands.front().kind != SqlPredicate::Kind::IsNull;
    default:
      return false;
  }
}

constexpr std::string_view like_note = "LIKE: translated to a case-insensitive regex (SQL's default ASCII case folding)";

// The inner text of a LIKE pattern as regex text: its metacharacters and the "/" that would
// end the literal escaped, a line feed (which the literal cannot hold) as "\n".
void append_like_regex(std::string& out, std::string_view inner) {
  for (char c : inner) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (std::string_view("\\.+*?()|[]{}^$/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

Parsed<void> like_text(std::string& out, const std::string& column, std::string_view pattern,
                       std::vector<std::string>& notes) {
  std::string_view inner = pattern;
  while (!inner.empty() && inner.front() == '%') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() == '%') inner.remove_suffix(1);
  if (inner.find_first_of("%_") != std::string_view::npos) {
    return unsupported("LIKE pattern '" + std::string(pattern) + "' (only simple %x%, x%, %x forms translate)");
  }
  notes.emplace_back(like_note);
  const bool leading = !pattern.empty() && pattern.front() == '%';
  const bool trailing = !pattern.empty() && pattern.back() == '%';
  out += column;
  out += " == (/(?i)";
  if (!leading) out += '^';
  append_like_regex(out, inner);
  if (!trailing) out += '$';
  out += "/)";
  return {};
}

Parsed<void> predicate_text(std::string& out, const SqlPredicate& p, const TableContext& context,
                            std::vector<std::string>& notes) {
  using PK = SqlPredicate::Kind;
  if (compares_null_as_value(p)) notes.emplace_back(null_note);
  switch (p.kind) {
    case PK::AggregateCompare:
      return unsupported("an aggregate in WHERE (SQL puts it in HAVING)");
    case PK::And:
    case PK::Or: {
      // A chain of one level in one pair of parentheses: "||" is associative, and a pair per
      // operand would nest past what the query parser reads. The query language spells "or"
      // as "||" (its bare word is refused) and reads "&&" tighter.
      const bool is_or = p.kind == PK::Or;
      if (is_or) out += '(';
      for (std::size_t i = 0; i < p.operands.size(); ++i) {
        if (i > 0) out += is_or ? " || " : " && ";
        if (auto part = predicate_text(out, p.operands[i], context, notes); !part) return part;
      }
      if (is_or) out += ')';
      return {};
    }
    case PK::Not: {
      out += "!(";
      if (auto inner = predicate_text(out, p.operands.front(), context, notes); !inner) return inner;
      out += ')';
      return {};
    }
    default:
      break;
  }
  auto column = column_text(context, p.column);
  if (!column) return std::unexpected(std::move(column.error()));
  switch (p.kind) {
    case PK::Compare: {
      auto value = value_text(context, p.value);
      if (!value) return std::unexpected(std::move(value.error()));
      out += *column;
      out += ' ';
      out += p.op;
      out += ' ';
      out += *value;
      return {};
    }
    case PK::IsNull:
      out += *column;
      out += p.is_null ? " = null" : " != null";
      return {};
    case PK::In: {
      out += '(';
      for (std::size_t i = 0; i < p.values.size(); ++i) {
        auto value = value_text(context, p.values[i]);
        if (!value) return std::unexpected(std::move(value.error()));
        if (i > 0) out += " || ";
        out += *column;
        out += " = ";
        out += *value;
      }
      out += ')';
      return {};
    }
    case PK::Like:
      return like_text(out, *column, p.pattern, notes);
    default:
      return {};
  }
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
    if (s_.group_by) {
      rest = group_form();
    } else if (has_aggregate()) {
      rest = single_aggregate();
    } else {
      rest = select_list();
    }
    if (!rest) return std::unexpected(std::move(rest.error()));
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
    t_.query += '/' + *from_table + "/* <=> /" + *joined_table + "/*[::" + *joined_name + " = _::" + *from_name;
    if (s_.where_clause) {
      t_.query += " && ";
      if (auto where = predicate_text(t_.query, *s_.where_clause, where_context(context_), t_.notes); !where) {
        return where;
      }
    }
    t_.query += ']';
    note("JOIN: existential semantics — one result row per FROM-table row, the joined table bound to its first witness");
    return {};
  }

  void write_limit() {
    if (!s_.limit) return;
    t_.query += " @| [..";
    t_.query += *s_.limit;
    t_.query += ']';
  }

  void order_note() { note("ORDER BY: nulls sort last here (first with DESC); SQLite sorts NULLs first (last with DESC)"); }

  Parsed<void> select_list() {
    if (s_.order_by) {
      t_.query += " @| sort_by(";
      if (auto column = write_column(s_.order_by->column); !column) return column;
      t_.query += ')';
      if (s_.order_by->descending) t_.query += " @| reverse";
      order_note();
    }
    if (s_.distinct) {
      if (s_.items.size() > 1) return unsupported("SELECT DISTINCT translates for a single column");
      const SqlSelectItem& item = s_.items.front();
      if (item.kind == SqlSelectItem::Kind::Star) return unsupported("SELECT DISTINCT *");
      t_.query += " | ";
      if (auto column = write_column(item.column); !column) return column;
      t_.query += " @| unique";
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
      const bool joined = column->size() > 2 && column->starts_with("$$") && is_ascii_digit((*column)[2]);
      std::string key = item.alias ? *item.alias : joined && c.qualifier ? *c.qualifier + "." + c.name : c.name;
      bool named = item.alias || joined;
      if (taken(key)) {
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

  // The aggregate's column: COUNT(x) filtered to rows where x is set, the others reading x.
  Parsed<void> aggregate_column(const SqlAggregate& aggregate) {
    if (!aggregate.column) return {};
    auto column = column_text(context_, *aggregate.column);
    if (!column) return std::unexpected(std::move(column.error()));
    if (aggregate.kind == SqlAggregateKind::CountColumn) {
      note("COUNT(" + aggregate.column->name + "): Nilvo count counts all; the [" + *column +
           " != null] filter restores SQL's NULL-skipping");
      t_.query += '[' + *column + " != null]";
    } else {
      t_.query += " | " + *column;
    }
    return {};
  }

  Parsed<void> aggregate_tail() {
    if (s_.order_by) {
      t_.query += " @| sort_by(::";
      if (auto name = write_name(s_.order_by->column.name); !name) return name;
      t_.query += ')';
      if (s_.order_by->descending) t_.query += " @| reverse";
      order_note();
    }
    write_limit();
    return {};
  }

  Parsed<void> single_aggregate() {
    if (s_.items.size() > 1) return unsupported("mixing aggregates and columns without GROUP BY");
    if (s_.distinct) return unsupported("SELECT DISTINCT with an aggregate");
    const SqlAggregate& aggregate = s_.items.front().aggregate;
    if (auto column = aggregate_column(aggregate); !column) return column;
    t_.query += " @| ";
    t_.query += aggregate_name(aggregate.kind);
    return aggregate_tail();
  }

  Parsed<void> group_form();

  const SelectStatement& s_;
  TableContext context_;
  Translation t_;
};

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
  if (a.kind != b.kind || a.column.has_value() != b.column.has_value()) return false;
  return !a.column || ascii_fold_equal(a.column->name, b.column->name);
}

Parsed<std::string> having_literal_text(const SqlValue& value) {
  if (value.kind == SqlValue::Kind::Column) return unsupported("HAVING compares against a literal");
  if (value.kind == SqlValue::Kind::Str) return query_string_literal(value.text);
  return value.kind == SqlValue::Kind::Num ? value.text : std::string("null");
}

Parsed<std::string> having_text(const SqlPredicate& having, const SqlAggregate& aggregate,
                                std::string_view value_register, std::string_view key_name,
                                std::string_view key_register) {
  std::string left;
  if (having.kind == SqlPredicate::Kind::Compare) {
    const std::string& name = having.column.name;
    if (ascii_fold_equal(name, value_register)) {
      left = "$_";
    } else if (ascii_fold_equal(name, key_name)) {
      if (!is_register_name(key_register)) {
        return unsupported("the group key " + debug_text_of(key_register) + " in HAVING (not a plain register name)");
      }
      left = "$." + std::string(key_register);
    } else {
      return unsupported("the HAVING column '" + name + "' (name the aggregate or the group key)");
    }
  } else if (having.kind == SqlPredicate::Kind::AggregateCompare) {
    if (!same_aggregate(having.aggregate, aggregate)) {
      return unsupported("HAVING refers to an aggregate not in the select list");
    }
    left = "$_";
  } else {
    return unsupported("HAVING translates for a single comparison");
  }
  auto right = having_literal_text(having.value);
  if (!right) return right;
  return left + " " + having.op + " " + *right;
}

Parsed<void> Assembly::group_form() {
  if (s_.distinct) return unsupported("SELECT DISTINCT with GROUP BY");
  const SqlSelectItem* aggregate_item = nullptr;
  std::size_t aggregates = 0;
  for (const SqlSelectItem& item : s_.items) {
    if (item.kind != SqlSelectItem::Kind::Aggregate) continue;
    ++aggregates;
    aggregate_item = &item;
  }
  if (aggregates != 1) return unsupported("GROUP BY translates with exactly one aggregate in the select list");

  const SqlColumnRef& key = *s_.group_by;
  std::optional<std::string_view> key_alias;
  for (const SqlSelectItem& item : s_.items) {
    if (item.kind == SqlSelectItem::Kind::Star) return unsupported("SELECT * with GROUP BY");
    if (item.kind != SqlSelectItem::Kind::Column) continue;
    if (!ascii_fold_equal(item.column.name, key.name)) {
      return unsupported("the non-aggregate column '" + item.column.name + "' is not the GROUP BY key");
    }
    key_alias = item.alias ? std::optional<std::string_view>(*item.alias) : std::nullopt;
  }
  note("GROUP BY: SQL keeps a NULL-key group; Nilvo's group drops null keys");
  const SqlAggregate& aggregate = aggregate_item->aggregate;
  if (auto column = aggregate_column(aggregate); !column) return column;
  if (aggregate.kind == SqlAggregateKind::CountColumn) {
    // The filter runs before the group is made.
    note("COUNT(" + aggregate.column->name + ") with GROUP BY: a group whose " + aggregate.column->name +
         " is null in every row is left out, where SQL counts 0");
  }
  auto key_text = column_text(context_, key);
  if (!key_text) return std::unexpected(std::move(key_text.error()));
  t_.query += " @| group(";
  if (key_alias) {
    append_query_string_literal(t_.query, *key_alias);
    t_.query += ", ";
  }
  t_.query += *key_text;
  t_.query += ')';
  const std::string_view command = aggregate_name(aggregate.kind);
  const std::string_view value_register = aggregate_item->alias ? std::string_view(*aggregate_item->alias) : command;
  if (!is_register_name(value_register)) {
    return unsupported("the aggregate alias " + debug_text_of(value_register) + " (not a plain register name)");
  }
  t_.query += " | ";
  t_.query += command;
  t_.query += " | .";
  t_.query += value_register;
  if (s_.having) {
    const std::string_view key_register = key_alias ? *key_alias : std::string_view(key.name);
    auto having = having_text(*s_.having, aggregate, value_register, key.name, key_register);
    if (!having) return std::unexpected(std::move(having.error()));
    t_.query += " | [" + *having + "]";
  }
  t_.query += " | %.";
  return aggregate_tail();
}

}  // namespace

std::expected<std::vector<SqlToken>, SqlError> tokenize_sql(std::string_view text) { return bounded_tokens(text); }

std::expected<SelectStatement, SqlError> parse_sql_statement(std::string_view text) {
  auto tokens = bounded_tokens(text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return Parser(*tokens).statement();
}

std::expected<Translation, SqlError> translate_sql(std::string_view text) {
  auto statement = parse_sql_statement(text);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return Assembly(*statement).run();
}

}  // namespace nilvo
