/*
 * Reads one element of a path from the parser's tokens and returns it as a Step.
 * parse_path_element picks the rule by looking ahead: marks, property operators, resolutions and
 * bare groups are tried first, and what is left must be a hop operator followed by a quantifier, a
 * parenthesis or a name test. A group reads its alternatives through parse_path_element again, so
 * the rules recurse. They share the QueryParser: its position moves past what was read,
 * open_parens changes how "." words are read, and predicate_depth forbids unscoped searches. A
 * refusal is returned as soon as it is found, and the position is not rewound here.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <memory>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- steps
// The step rule: one path element (a hop with its name test and tail, a
// mark, a resolution, a reverse resolution, a value match, a group), and
// the quantifier that turns a single hop into a repeated group.

namespace {

QueryError expected_operator_error() {
  return parse_error("expected a navigation operator ('/', '//', '\\', …)");
}

// Raised once the whole argument has been read, because a scope inside the parentheses would still
// make the arrow acceptable.
QueryError unscoped_reverse_error() {
  return parse_error(
      "an unscoped reverse resolution '<--' is not allowed inside a predicate (it would walk the whole arbor "
      "per node); give it a scope, '<--(/path/*::y)', or use an incoming edge '<-'");
}

// An ASCII letter, or an alphabetic character from U+00AA up.
bool starts_with_letter(std::string_view text) {
  const std::u32string chars = to_code_points(text);
  if (chars.empty()) return false;
  const char32_t c = chars.front();
  // The 0xAA floor means that an ASCII digit or '_' is refused whatever is_query_letter answers
  // for it.
  return is_ascii_letter(c) || (c >= 0xAA && is_query_letter(c));
}

// "?" or "!" as the next token, spaced or not, after "//" and "\\".
Reach read_reach_token(QueryParser& parser) noexcept {
  if (parser.next_is(TokenKind::Question)) {
    parser.advance();
    return Reach::Question;
  }
  if (parser.next_is(TokenKind::Bang)) {
    parser.advance();
    return Reach::Bang;
  }
  return Reach::None;
}

// The sibling-run tokens carry their reach inside themselves as a flag character, while "//" and
// "\\" have it read from the next token by read_reach_token. Any other flag value means no reach.
Reach reach_of_flag(char32_t flag) noexcept {
  if (flag == U'?') return Reach::Question;
  if (flag == U'!') return Reach::Bang;
  return Reach::None;
}

// Asked when a quantifier stands directly after the operator, with no name between. LinksBoth is
// refused here although is_edge counts it as an edge.
bool takes_quantifier(AxisKind kind) noexcept {
  switch (kind) {
    case AxisKind::Children:
    case AxisKind::Parent:
    case AxisKind::NextSibling:
    case AxisKind::PrevSibling:
    case AxisKind::LinksOut:
    case AxisKind::LinksIn: return true;
    default: return false;
  }
}

// After an edge, "(" may open a label selection; after any other hop it opens a group that the hop
// distributes over.
bool is_edge(AxisKind kind) noexcept {
  return kind == AxisKind::LinksOut || kind == AxisKind::LinksIn || kind == AxisKind::LinksBoth;
}

// A quantifier token, or the glued "*" / "+" that also reads as one.
bool quantifier_follows(const QueryParser& parser) noexcept {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  if (t->kind == TokenKind::Quant) return true;
  return t->kind == TokenKind::Name && !t->quoted && t->glued && (t->text == "*" || t->text == "+");
}

// The quantified group of one step: the quantifier at the position, then the
// group's predicates and reach.
std::expected<Step, QueryError> quantified(QueryParser& parser, Step step) {
  auto quantifier = parse_quantifier_suffix(parser);
  if (!quantifier) return std::unexpected(std::move(quantifier.error()));
  GroupStep group;
  // A quantifier without an upper bound leaves group.max as GroupStep sets it; no quantifier at
  // all means exactly one pass, so min and max are both 1.
  if (*quantifier) {
    group.min = group_bound((*quantifier)->min);
    if ((*quantifier)->max) group.max = group_bound(*(*quantifier)->max);
  } else {
    group.min = 1;
    group.max = 1;
  }
  // One alternative holding one step: the same shape parse_path_group builds, so a repeated hop
  // and a written group look alike in the tree.
  group.alternatives.emplace_back();
  group.alternatives.back().push_back(std::move(step));
  // Brackets and a reach written after the quantifier belong to the repeated group, not to the
  // step inside it.
  auto predicates = parse_group_predicates(parser);
  if (!predicates) return std::unexpected(std::move(predicates.error()));
  group.predicates = std::move(*predicates);
  group.reach = parse_reach_suffix(parser);
  return Step{std::move(group)};
}

// Takes the result of parse_step_tail unchecked, so that a refusal passes straight through.
// Without a quantifier the step is returned as it came, not wrapped in a group.
std::expected<Step, QueryError> maybe_quantified(QueryParser& parser, std::expected<Step, QueryError> step) {
  if (!step || !quantifier_follows(parser)) return step;
  return quantified(parser, std::move(*step));
}

// "." alone, or "."-prefixed names, where an element is due.
bool is_mark_token(const QueryParser& parser) noexcept {
  const Token* t = parser.peek();
  if (!is_unquoted_name(t) || t->text.empty() || t->text.front() != '.') return false;
  // A second dot rules the word out, so ".." and "..x" are not marks.
  if (t->text.size() > 1 && t->text[1] == '.') return false;
  // ".name(" inside a group is a pattern push.
  return !(parser.open_parens > 0 && parser.next_is(TokenKind::LParen, 1));
}

// Relies on is_mark_token having held: the token exists, is not empty and starts with ".", which
// is why it is read without a check. A lone "." with no quoted name glued to it gives a mark whose
// name is left unset.
std::expected<Step, QueryError> parse_mark(QueryParser& parser) {
  const std::string text = parser.peek()->text;
  parser.advance();
  MarkStep mark;
  if (text == ".") {
    const Token* next = parser.peek();
    // A quoted name has to be glued to the dot to belong to it, and it skips the letter check
    // below. With a space between, the mark stays unnamed and the quoted token is left for the
    // next rule.
    if (next != nullptr && next->kind == TokenKind::Name && next->quoted && next->glued) {
      mark.name = next->text;
      parser.advance();
    }
    return Step{std::move(mark)};
  }
  // ".start" gives "start" and passes; ".1" gives "1" and is refused, since a number is no mark
  // name.
  const std::string name = text.substr(1);
  if (!starts_with_letter(name)) {
    return std::unexpected(parse_error("a mark name starts with a letter ('.name'); quote any other ('.\"" + name +
                                       "\"'), and recall a position with ((.N))"));
  }
  mark.name = name;
  return Step{std::move(mark)};
}

// "::a=>(scope::b)", with the position on "(".
std::expected<Step, QueryError> parse_step_value_match(QueryParser& parser, std::string property) {
  if (!parser.next_is(TokenKind::LParen)) {
    return std::unexpected(parse_error(
        "the value match takes its argument in parentheses: '::a=>(/scope/*::b)' or '::a=>(::b)'"));
  }
  parser.advance();
  auto scope = parse_scope_path_steps(parser);
  // Two layers are in play: the expected holds a refusal, and the optional inside it is empty when
  // the argument starts at "::" without a path. An empty scope is legal so far.
  if (!scope) return std::unexpected(std::move(scope.error()));
  if (!parser.next_is(TokenKind::ColonColon)) {
    return std::unexpected(
        parse_error("the value match names the property to compare after '::': '::a=>(/scope/*::b)'"));
  }
  parser.advance();
  const Token* target = parser.peek();
  if (target == nullptr || target->kind != TokenKind::Name || target->text == "*") {
    return std::unexpected(parse_error("the value match compares one named property ('::b')"));
  }
  std::string target_name = target->text;
  parser.advance();
  if (!parser.next_is(TokenKind::RParen)) {
    return std::unexpected(parse_error("expected ')' to close the value match's argument"));
  }
  parser.advance();
  // Checked after the closing parenthesis, so a malformed argument gets its own message first.
  // Outside a predicate a missing scope is accepted.
  if (!*scope && parser.predicate_depth > 0) {
    return std::unexpected(parse_error(
        "an unscoped value match '=>(::b)' is not allowed inside a predicate (it would walk the whole arbor per "
        "node); give it a scope, '=>(/path/*::b)'"));
  }
  Axis axis(AxisKind::ValueMatch);
  axis.scope = std::move(*scope);
  axis.property = std::move(property);
  axis.target = std::move(target_name);
  return parse_step_tail(parser, NameTest{NameTestAny{}}, std::move(axis));
}

// "<--label(scope::y)", with the position after "<--".
std::expected<Step, QueryError> parse_reverse_resolution(QueryParser& parser) {
  // The label, the scope and the property are each optional, and so are the parentheses, but empty
  // parentheses are refused. What was found is judged at the end, when it is known whether a scope
  // was given.
  Axis axis(AxisKind::ReverseResolve);
  if (is_unquoted_name(parser.peek())) {
    axis.label = parser.peek()->text;
    parser.advance();
  }
  if (parser.next_is(TokenKind::LParen)) {
    parser.advance();
    // "<--()" holds no scope path: its own message below says what to write.
    if (!parser.next_is(TokenKind::RParen)) {
      auto scope = parse_scope_path_steps(parser);
      if (!scope) return std::unexpected(std::move(scope.error()));
      axis.scope = std::move(*scope);
    }
    if (parser.next_is(TokenKind::ColonColon)) {
      parser.advance();
      const Token* property = parser.peek();
      if (property == nullptr || property->kind != TokenKind::Name) {
        return std::unexpected(parse_error(
            "the reverse arrow's argument names a property after '::' ('<--(::y)', '<--(/scope/*::y)', "
            "'<--(/scope/*::*)')"));
      }
      // A quoted "*" is a property with that literal name; the unquoted one asks for any property.
      if (!property->quoted && property->text == "*") {
        axis.any_property = true;
      } else {
        axis.property = property->text;
      }
      parser.advance();
    }
    if (!parser.next_is(TokenKind::RParen)) {
      return std::unexpected(parse_error("expected ')' to close the reverse arrow's argument"));
    }
    parser.advance();
    // Reached with nothing set when the parentheses held neither a path nor a "::" part.
    if (!axis.scope && !axis.property && !axis.any_property) {
      return std::unexpected(parse_error(
          "'<--()' is empty: write '<--' for the whole arbor, '<--(::y)' for a property, or '<--(/scope/*)' for a "
          "scope"));
    }
  }
  // Without a scope, "<--(::*)" is refused everywhere, while "<--" and "<--(::y)" are refused only
  // inside a predicate. With a scope, neither check applies.
  if (!axis.scope) {
    if (axis.any_property) {
      return std::unexpected(
          parse_error("'<--(::*)' asks every property of every node: give it a scope, '<--(/path/*::*)'"));
    }
    if (parser.predicate_depth > 0) return std::unexpected(unscoped_reverse_error());
  }
  return parse_step_tail(parser, NameTest{NameTestAny{}}, std::move(axis));
}

// The axis of a hop operator, the operator stepped over; a refusal for any
// token that is none.
std::expected<Axis, QueryError> read_hop_axis(QueryParser& parser) {
  // The caller has ruled out the end of the tokens, so peek() is not null here. The operator is
  // stepped over before the switch, which lets read_reach_token look at the token after it.
  const Token t = *parser.peek();
  parser.advance();
  switch (t.kind) {
    case TokenKind::Slash: return Axis(AxisKind::Children);
    case TokenKind::SlashSlash: return Axis(AxisKind::Descendants, read_reach_token(parser));
    case TokenKind::Backslash: return Axis(AxisKind::Parent);
    case TokenKind::BackslashBackslash: return Axis(AxisKind::Ancestors, read_reach_token(parser));
    case TokenKind::NextSibling: return Axis(AxisKind::NextSibling);
    case TokenKind::PrevSibling: return Axis(AxisKind::PrevSibling);
    case TokenKind::Gt:
    case TokenKind::Lt: {
      // Spacing decides between two readings of the same sign: ">name" is a hop to the next
      // sibling, "> name" a comparison, which has no place where a step is due.
      if (!t.spaced) return Axis(t.kind == TokenKind::Gt ? AxisKind::NextSibling : AxisKind::PrevSibling);
      const std::string sign = t.kind == TokenKind::Gt ? ">" : "<";
      return std::unexpected(parse_error("'" + sign +
                                         "' followed by a space is the comparison; the sibling hop is glued to its "
                                         "name: '" +
                                         sign + "name' ('" + sign + "*' for any)"));
    }
    case TokenKind::FollowingSiblings: return Axis(AxisKind::FollowingSiblings, reach_of_flag(t.flag));
    case TokenKind::PrecedingSiblings: return Axis(AxisKind::PrecedingSiblings, reach_of_flag(t.flag));
    case TokenKind::ArrowOut: return Axis(AxisKind::LinksOut);
    case TokenKind::ArrowIn: return Axis(AxisKind::LinksIn);
    case TokenKind::DashDash: return Axis(AxisKind::LinksBoth);
    case TokenKind::Field: {
      const Token* name = parser.peek();
      // The following name is looked at for the message and not consumed; "name" fills in when no
      // name follows.
      const std::string shown = name != nullptr && name->kind == TokenKind::Name ? name->text : "name";
      return std::unexpected(
          parse_error("':" + shown + "' reads a record's field; a node's property is '::" + shown + "'"));
    }
    case TokenKind::Name:
      return std::unexpected(parse_error("expected a navigation operator before '" + t.text +
                                         "' (queries are root-anchored; start with '/', or open with an expression "
                                         "head: '= expr')"));
    default: return std::unexpected(expected_operator_error());
  }
}

}  // namespace

// Expects the position on "-->", with the property before it already read by the caller. An
// unquoted name right after the arrow becomes the label.
std::expected<Step, QueryError> parse_property_resolution(QueryParser& parser, std::string property) {
  parser.advance();  // "-->"
  Axis axis(AxisKind::Resolve);
  axis.property = std::move(property);
  if (is_unquoted_name(parser.peek())) {
    axis.label = parser.peek()->text;
    parser.advance();
  }
  return parse_step_tail(parser, NameTest{NameTestAny{}}, std::move(axis));
}

std::expected<std::vector<StepFilter>, QueryError> parse_group_predicates(QueryParser& parser) {
  std::vector<StepFilter> predicates;
  while (parser.next_is(TokenKind::LBracket)) {
    auto predicate = parse_predicate_nested(parser);
    if (!predicate) return std::unexpected(std::move(predicate.error()));
    // The kind is known only once the bracket has been parsed, so a positional predicate is read
    // in full and then refused. No bracket at all gives an empty list.
    if (predicate->kind() != StepFilterKind::Expr) {
      return std::unexpected(parse_error(
          "a group takes expression predicates only (positional selection has no order across repetition tiers)"));
    }
    predicates.push_back(std::move(*predicate));
  }
  return predicates;
}

// The order of the tests matters: a mark is a Name token and would be refused by read_hop_axis,
// and a property operator starts with "::", which is no hop either. The hop rule comes last
// because it refuses whatever it does not know.
std::expected<Step, QueryError> parse_path_element(QueryParser& parser) {
  if (parser.at_end()) return std::unexpected(expected_operator_error());
  if (is_mark_token(parser)) return parse_mark(parser);

  // Looks at three tokens without moving: for "::a=>" these are "::", "a" and "=>", so the
  // property is at offset 1 and the operator at offset 2.
  if (peek_property_operator(parser)) {
    std::string property = parser.peek(1)->text;
    const TokenKind op = parser.peek(2)->kind;
    if (op == TokenKind::ReverseResolve) {
      return std::unexpected(parse_error(
          "a property before '<--' has no meaning: the property is the referring nodes' own and goes in the "
          "argument — write '<--(::" +
          property + ")', or '<--(/scope/*::" + property + ")' to bound the search"));
    }
    // Skips "::" and the property, landing on the operator. parse_property_resolution steps over
    // its arrow itself, while parse_step_value_match expects to start on "(", so "=>" is skipped
    // here.
    parser.position += 2;
    if (op == TokenKind::Resolve) return parse_property_resolution(parser, std::move(property));
    parser.advance();  // "=>"
    return parse_step_value_match(parser, std::move(property));
  }

  if (parser.next_is(TokenKind::ReverseResolve)) {
    parser.advance();
    return parse_reverse_resolution(parser);
  }
  if (parser.next_is(TokenKind::Resolve)) {
    parser.advance();
    Axis axis(AxisKind::Resolve);
    if (is_unquoted_name(parser.peek())) {
      axis.label = parser.peek()->text;
      parser.advance();
    }
    return parse_step_tail(parser, NameTest{NameTestAny{}}, std::move(axis));
  }
  // The null hop tells parse_path_group that its alternatives are whole paths, each with operators
  // of its own.
  if (parser.next_is(TokenKind::LParen)) return parse_path_group(parser, nullptr);

  auto axis = read_hop_axis(parser);
  if (!axis) return std::unexpected(std::move(axis.error()));

  if (parser.next_is(TokenKind::Quant)) {
    if (!takes_quantifier(axis->kind)) {
      return std::unexpected(parse_error("a quantifier attaches to a single-hop operator or a parenthesized group"));
    }
    PlainStep hop;
    // With the name left out, the hop gets the same test that "." gives inside parentheses.
    hop.test = NameTest{NameTestDot{}};
    hop.axis = std::move(*axis);
    return quantified(parser, Step{std::move(hop)});
  }
  if (parser.next_is(TokenKind::LParen)) {
    // "->(" can open labels or name alternatives, so the lookahead has to settle it before
    // anything is consumed.
    if (is_edge(axis->kind) && peek_label_selection(parser)) {
      auto labels = parse_label_selection(parser);
      if (!labels) return std::unexpected(std::move(labels.error()));
      auto step = parse_step_tail(parser, NameTest{NameTestAny{}}, std::move(*axis));
      // The labels are read before the tail but stored after it, since the step exists only once
      // parse_step_tail returns. std::get throws if that step is not a PlainStep.
      if (step) std::get<PlainStep>(step->node).labels = std::move(*labels);
      return maybe_quantified(parser, std::move(step));
    }
    // The axis is lent for the length of the call; the group clones it for each alternative.
    return parse_path_group(parser, &*axis);
  }
  auto test = parse_step_name_test(parser, axis->kind);
  if (!test) return std::unexpected(std::move(test.error()));
  return maybe_quantified(parser, parse_step_tail(parser, std::move(*test), std::move(*axis)));
}

// ---------------------------------------------------------------- groups
// Parenthesized step groups: alternatives of short paths, with a quantifier,
// trait selectors, predicates and a reach after them; a hop before "("
// distributes over name alternatives; pattern pushes file values on the way.

namespace {

// One more open group for the guard's lifetime, whatever way the rule leaves.
class OpenGroup {
 public:
  // While the count is above zero, parse_step_name_test reads "." as the dot test and
  // is_mark_token leaves ".name(" to the pattern push.
  explicit OpenGroup(QueryParser& parser) noexcept : parser_(parser) { ++parser_.open_parens; }
  // A copied guard would lower the count twice for one raise.
  OpenGroup(const OpenGroup&) = delete;
  OpenGroup& operator=(const OpenGroup&) = delete;
  ~OpenGroup() { --parser_.open_parens; }

 private:
  QueryParser& parser_;
};

// "/(p|div)" distributes; "/(p/b|div)" does not, because the first alternative goes on after its
// name.
QueryError distribution_error() {
  return parse_error(
      "the operator before '(' distributes over name alternatives; write the strict form '(/p|/div)'");
}

// The end of the tokens counts as an end too, so that read_alternative's loop stops and
// parse_path_group reports the missing ")".
bool ends_alternative(const QueryParser& parser) noexcept {
  return parser.at_end() || parser.next_is(TokenKind::Pipe) || parser.next_is(TokenKind::RParen);
}

// Marks and pattern pushes do not move, so they cannot satisfy the rule that an alternative needs
// a hop.
bool is_hop(const Step& step) noexcept { return step.kind() == StepKind::Step || step.kind() == StepKind::Group; }

// One alternative under a distributed hop: a single name or pattern with its tail.
std::expected<std::vector<Step>, QueryError> read_hop_alternative(QueryParser& parser, const Axis& hop) {
  const Token* t = parser.peek();
  if (t == nullptr || (t->kind != TokenKind::Name && t->kind != TokenKind::Regex)) {
    return std::unexpected(distribution_error());
  }
  auto test = parse_step_name_test(parser, hop.kind);
  if (!test) return std::unexpected(std::move(test.error()));
  // Each alternative owns a copy of the hop: "/(p|div)" becomes two alternatives of one Children
  // step, testing "p" and "div".
  auto step = parse_step_tail(parser, std::move(*test), hop.clone());
  if (!step) return std::unexpected(std::move(step.error()));
  // Anything more than the one name is a path, which the hop cannot distribute over.
  if (!ends_alternative(parser)) return std::unexpected(distribution_error());
  std::vector<Step> steps;
  steps.push_back(std::move(*step));
  return steps;
}

// ".name( … )" inside an alternative: a sub-query filed on the way when the
// body reads as one, else a value expression.
std::expected<Step, QueryError> read_pattern_push(QueryParser& parser) {
  ExprPushStep push;
  const std::string& word = parser.peek()->text;
  // ".name(" files under "name"; a bare ".(" leaves the push unnamed.
  if (word.size() > 1) push.name = word.substr(1);
  parser.advance();  // the name
  parser.advance();  // "("
  {
    // The body is not part of the surrounding group, so the open-group count is zero while it is
    // read and "." words in it are not taken as the group's.
    const DepthSetting groups(parser.open_parens, 0);
    if (std::optional<Query> body = try_subcontext_body(parser)) {
      push.body = std::make_unique<Query>(std::move(*body));
      return Step{std::move(push)};
    }
    auto value = parse_expression(parser);
    if (!value) return std::unexpected(std::move(value.error()));
    push.body = std::move(*value);
  }
  if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close a pattern push"); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return Step{std::move(push)};
}

std::expected<std::vector<Step>, QueryError> read_alternative(QueryParser& parser) {
  std::vector<Step> steps;
  bool hops = false;
  while (!ends_alternative(parser)) {
    const Token* t = parser.peek();
    if (t->kind == TokenKind::Amp) {
      // A reference may add several steps at once; the index marks where they begin, so that just
      // the new ones are searched for hops.
      const std::size_t before = steps.size();
      // Inside an alternative a projection is refused, so none comes back.
      auto spliced = splice_walk_reference(parser, steps, true);
      if (!spliced) return std::unexpected(std::move(spliced.error()));
      for (std::size_t i = before; i < steps.size(); ++i) hops = hops || is_hop(steps[i]);
      continue;
    }
    // Has to come before parse_path_element: is_mark_token turns this shape down inside a group,
    // and the hop rule would refuse it as a name without an operator.
    if (t->kind == TokenKind::Name && !t->quoted && !t->text.empty() && t->text.front() == '.' &&
        parser.next_is(TokenKind::LParen, 1)) {
      auto push = read_pattern_push(parser);
      if (!push) return std::unexpected(std::move(push.error()));
      steps.push_back(std::move(*push));
      continue;
    }
    // Taken anew for each element. Groups inside groups come back here through parse_path_element,
    // so the guard is what can refuse nesting that goes too deep.
    auto guard = NestingGuard::enter(parser);
    if (!guard) return std::unexpected(std::move(guard.error()));
    auto step = parse_path_element(parser);
    if (!step) return std::unexpected(std::move(step.error()));
    hops = hops || is_hop(*step);
    steps.push_back(std::move(*step));
  }
  // Catches an empty alternative, as in "()" or "(/p|)", and one made of marks alone, such as
  // "(.a)".
  if (!hops) return std::unexpected(parse_error("a path-pattern alternative needs at least one hop"));
  return steps;
}

}  // namespace

// Differs from read_reach_token in that "?" counts only when no space sets it apart; "!" is taken
// either way. Any other token stays unread.
Reach parse_reach_suffix(QueryParser& parser) noexcept {
  const Token* t = parser.peek();
  if (t == nullptr) return Reach::None;
  // A spaced "?" is the conditional's, not a reach.
  if (t->kind == TokenKind::Question && !t->spaced) {
    parser.advance();
    return Reach::Question;
  }
  if (t->kind == TokenKind::Bang) {
    parser.advance();
    return Reach::Bang;
  }
  return Reach::None;
}

// Expects the position on "(". A null hop reads each alternative as a path; otherwise the hop is
// cloned into each one and stays the caller's.
std::expected<Step, QueryError> parse_path_group(QueryParser& parser, const Axis* hop) {
  parser.advance();  // "("
  GroupStep group;
  {
    // The block closes the group before the quantifier, selectors and predicates are read, so
    // these see the open_parens value of the surroundings.
    OpenGroup open(parser);
    while (true) {
      auto alternative = hop != nullptr ? read_hop_alternative(parser, *hop) : read_alternative(parser);
      if (!alternative) return std::unexpected(std::move(alternative.error()));
      group.alternatives.push_back(std::move(*alternative));
      if (parser.next_is(TokenKind::Pipe)) {
        parser.advance();
        continue;
      }
      if (parser.next_is(TokenKind::RParen)) {
        parser.advance();
        break;
      }
      return std::unexpected(parse_error("expected '|' or ')' in a path-pattern group"));
    }
  }

  auto quantifier = parse_quantifier_suffix(parser);
  if (!quantifier) return std::unexpected(std::move(quantifier.error()));
  if (*quantifier) {
    group.min = group_bound((*quantifier)->min);
    if ((*quantifier)->max) group.max = group_bound(*(*quantifier)->max);
  } else {
    group.min = 1;
    group.max = 1;
  }
  // Several selectors in a row are gathered into one list. The order is fixed as quantifier,
  // selectors, predicates, reach; a part written out of turn is left unread for the caller.
  while (true) {
    auto traits = parse_trait_filter(parser);
    if (!traits) return std::unexpected(std::move(traits.error()));
    if (!*traits) break;
    for (auto& clause : **traits) group.traits.push_back(std::move(clause));
  }
  auto predicates = parse_group_predicates(parser);
  if (!predicates) return std::unexpected(std::move(predicates.error()));
  group.predicates = std::move(*predicates);
  group.reach = parse_reach_suffix(parser);
  return Step{std::move(group)};
}

}  // namespace nilvo
