// Fragment references with their repetition marks, the definition table (its
// order, its lookup, the part a macro's expansion sees), argument binding, and
// the register-capture check.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Only the name is filled in, and the body keeps its defaults. That is enough here, as these tests
// tell such entries apart by name and address.
Definition fragment_named(std::string name) {
  Fragment f;
  f.name = std::move(name);
  return Definition{std::move(f)};
}

// Appends in the order of the list, so the second name lands at index 1. The ordering tests below
// rely on that.
DefinitionTable table_of(std::initializer_list<const char*> names) {
  DefinitionTable table;
  for (const char* n : names) table.push_back(fragment_named(n));
  return table;
}

// "name repetition bang [args]" of the reference at the start of `text`, or the error.
std::string reference(const std::string& text, std::initializer_list<const char*> defined) {
  // A lex error comes back as display text, just as a parse error does below, so one string
  // comparison covers both success and refusal.
  auto tokens = lex_query_tokens(text);
  if (!tokens) return tokens.error().display();
  QueryParser parser = make_query_parser(*tokens, table_of(defined), nullptr);
  auto ref = parse_fragment_reference(parser);
  if (!ref) return ref.error().display();
  std::string out = ref->name;
  // The repetition mark has three states: unset shows as "-", true as "+", and false as "*". The
  // outer test asks whether there is a mark at all, the inner one which mark it is.
  out += ref->repetition ? (*ref->repetition ? " +" : " *") : " -";
  if (ref->bang) out += " !";
  for (const Expr& a : ref->arguments) out += " " + dump_tree(a);
  // Tokens left over show up in the result, so an expected string without this suffix also proves
  // that the reference used up the whole text.
  if (!parser.at_end()) out += " (stopped early)";
  return out;
}

// The table decides whether a trailing "*" or "+" is a mark or part of the name. With only "row"
// defined, "&row*" is "row" repeated. Once "row*" is defined too, the longer name wins and no
// repetition is left. With no definitions, "&x*" keeps the star in its name.
TEST(FragmentReference, ResolvesRepetitionMarksAgainstTheTable) {
  EXPECT_EQ(reference("&row*", {"row"}), "row *");
  EXPECT_EQ(reference("&row+", {"row"}), "row +");
  EXPECT_EQ(reference("&row*", {"row", "row*"}), "row* -");
  EXPECT_EQ(reference("&x*", {}), "x* -");
  EXPECT_EQ(reference("&row", {"row"}), "row -");
}

// The reference rule does not ask that the name be defined: all these cases run with an empty
// table. "," and ";" separate arguments alike, and "()" gives the same result as no parentheses,
// but two values side by side are refused.
TEST(FragmentReference, BangAndArguments) {
  EXPECT_EQ(reference("&m!", {}), "m - !");
  EXPECT_EQ(reference("&m!(1)", {}), "m - ! literal(int 1)");
  EXPECT_EQ(reference("&f()", {}), "f -");
  EXPECT_EQ(reference("&f(1, ::b)", {}), "f - literal(int 1) path(property \"b\")");
  EXPECT_EQ(reference("&f(1; ::b)", {}), "f - literal(int 1) path(property \"b\")");
  EXPECT_EQ(reference("&f(1 2)", {}), "parse error: expected ')' to close fragment arguments");
  EXPECT_EQ(reference("&\"quoted\"", {}), "parse error: expected a fragment name after '&'");
  EXPECT_EQ(reference("&", {}), "parse error: expected a fragment name after '&'");
  EXPECT_EQ(reference("/a", {}), "parse error: expected '&'");
}

// Lists the names in table order, so a comparison checks the order as well as the contents.
std::vector<std::string> names(const DefinitionTable& table) {
  std::vector<std::string> out;
  for (const Definition& d : table) out.push_back(d.name());
  return out;
}

// The named entry itself is left out, so the first name gives an empty table. A name that is not
// in the table cuts nothing off, and "zz" gives back all three entries.
TEST(DefinitionsBefore, CopiesTheEntriesAheadOfTheName) {
  const DefinitionTable table = table_of({"a", "b", "c"});
  EXPECT_EQ(names(table.entries_before("b")), (std::vector<std::string>{"a"}));
  EXPECT_EQ(names(table.entries_before("a")), std::vector<std::string>{});
  EXPECT_EQ(names(table.entries_before("zz")), (std::vector<std::string>{"a", "b", "c"}));
  // What comes before a name is found by the index, and still looked up by it.
  const DefinitionTable before = table.entries_before("c");
  EXPECT_NE(before.find("b"), nullptr);
  EXPECT_EQ(before.find("c"), nullptr);
}

// The copies are compared by address, not by value, because equal contents alone would not show
// that the storage is shared.
TEST(DefinitionTable, CopiesShareTheEntriesUntilOneAppends) {
  const DefinitionTable first = table_of({"a", "b"});
  DefinitionTable second = first;
  EXPECT_EQ(&first[1], &second[1]);
  second.push_back(fragment_named("c"));
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(second), (std::vector<std::string>{"a", "b", "c"}));
  // The append must stay invisible through the older copy, in its lookup as well as in its list of
  // names.
  EXPECT_EQ(first.find("c"), nullptr);
  ASSERT_NE(second.find("c"), nullptr);
  EXPECT_EQ(second.find("c"), &second[2]);
  // Even after the append, "a" is found at the address that the first table uses. The entries from
  // before the append are still shared, and only the new one belongs to the second table alone.
  EXPECT_EQ(second.find("a"), &first[0]);
  EXPECT_EQ(DefinitionTable{}.find("a"), nullptr);
}

// "def &f0: /a0 ; def &f1: /a1 ; …"
std::string numbered_definitions(int count) {
  // Every statement ends in " ; ", the last one too, so a caller can put a further statement or a
  // query straight after the text.
  std::string text;
  for (int i = 0; i < count; ++i) text += "def &f" + std::to_string(i) + ": /a" + std::to_string(i) + " ; ";
  return text;
}

TEST(DefinitionTable, AFileOfManyStatementsKeepsItsOrderAndItsNames) {
  // The lookup is hashed: a file's statements cost no more each as it grows (bench/).
  const int count = 3000;
  // The closing macro makes 3001 entries, and it shows that fragments and macros share one table
  // and one lookup.
  auto table = parse_definitions_text(numbered_definitions(count) + "macro &m: ^ ;");
  ASSERT_TRUE(table) << table.error().display();
  ASSERT_EQ(table->size(), static_cast<std::size_t>(count) + 1);
  // The counter in the names starts at 0, so the name's number equals the index: entry 1234 is
  // "f1234". The last fragment is "f2999", which makes "f3000" the first name that must be
  // missing.
  EXPECT_EQ((*table)[1234].name(), "f1234");
  EXPECT_EQ(table->find("f2999"), &(*table)[2999]);
  EXPECT_TRUE(table->find("m")->is_macro());
  EXPECT_EQ(table->find("f3000"), nullptr);

  // A name may be defined once across both kinds: here a macro collides with a fragment from the
  // middle of the table.
  EXPECT_EQ(parse_definitions_text(numbered_definitions(count) + "macro &f2500: ^ ;").error().display(),
            "parse error: fragment '&f2500' is already defined");
  // A query's references to the earliest and the latest statement resolve.
  const std::string query = numbered_definitions(count) + "&f0 || &f2999";
  auto lexed = lex_query(query);
  ASSERT_TRUE(lexed);
  auto parsed = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  ASSERT_TRUE(parsed) << parsed.error().display();
  EXPECT_EQ(parsed->branches.size(), 2u);
}

// The binding holds pointers to the caller's arguments, as the address comparisons show. The
// vector therefore has to outlive the binding, and must not grow after it is made, since growth
// may move the elements.
TEST(BindFragmentArguments, PairsByPositionOrRefusesTheCount) {
  std::vector<Expr> two;
  two.push_back(Expr(ExprLiteral{Value::integer(1)}));
  two.push_back(Expr(ExprTopic{}));
  auto bound = bind_fragment_arguments("f", {"a", "b"}, two);
  ASSERT_TRUE(bound.has_value());
  EXPECT_EQ(bound->at("a"), &two[0]);
  EXPECT_EQ(bound->at("b"), &two[1]);
  // One parameter against two arguments: the surplus is an error and is not dropped.
  auto refused = bind_fragment_arguments("f", {"a"}, two);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "parse error: fragment '&f' takes 1 argument(s), got 2");
}

// Covers the two ways to substitute, one map for the whole tree and separate maps for the text
// outside and inside holes.
TEST(SubstituteParameters, CopiesAreNotWalkedAgainAndUnboundOnesStay) {
  auto tokens = lex_query_tokens("/x[::k = $a][::j = $a][::m = $b]");
  ASSERT_TRUE(tokens.has_value());
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  // The names must be set before parsing, because "$a" reads as a parameter only while it is
  // listed here.
  parser.parameters = {"a", "b"};
  auto parsed = parse_union(parser);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The argument names a parameter itself: the copy is not walked again.
  const Expr argument(ExprParam{"a"});
  FragmentBinding binding;
  // The map stores the address of the argument, so the argument has to live until the substitution
  // is done.
  binding.emplace("a", &argument);
  substitute_parameters(*parsed, substitution_for(binding));
  // Both uses of "$a" were replaced by a copy that is again "$a". A walk into the copies would
  // meet the same name over and over. "$b" has no binding and stays as it was.
  EXPECT_EQ(dump_tree(*parsed),
            "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), param(\"a\"))), expr(compare(=, "
            "path(property \"j\"), param(\"a\"))), expr(compare(=, path(property \"m\"), param(\"b\"))))))");

  // Only the outside map applies outside holes, only the hole map inside.
  auto hole_tokens = lex_query_tokens("/x[::k = $a + \"${$a}\"]");
  ASSERT_TRUE(hole_tokens.has_value());
  QueryParser hole_parser = make_query_parser(*hole_tokens, {}, nullptr);
  hole_parser.parameters = {"a"};
  auto with_hole = parse_union(hole_parser);
  ASSERT_TRUE(with_hole.has_value()) << with_hole.error();
  // The same name gets 1 outside and 2 inside the hole, so the numbers in the resulting tree tell
  // which map was used at each place.
  const Expr outside(ExprLiteral{Value::integer(1)});
  const Expr inside(ExprLiteral{Value::integer(2)});
  SubstitutionContext context;
  context.outside.emplace("a", &outside);
  context.in_holes.emplace("a", &inside);
  substitute_parameters(*with_hole, context);
  EXPECT_EQ(dump_tree(*with_hole),
            "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), arith(+, literal(int 1), "
            "interp(literal(int 2))))))))");
}

// The host's recall count is what the records are weighed against; this one
// answers a fixed count, the one the engine's gives the query below.
class FixedRecallCounts final : public MacroHost {
 public:
  // Set by the test before the check, and returned for any query, whatever its text.
  RegisterSummary summary;
  std::expected<MacroBodyResult, QueryError> run_macro_body(const Query&, std::span<const MacroArgument>,
                                                           const Adapter*) const override {
    // The empty result is never used: the texts checked here invoke no macro, and the host is
    // attached only after parsing.
    return MacroBodyResult{};
  }
  RegisterSummary register_summary(const Query&) const override { return summary; }
  RegisterSummary register_summary(const Expr&) const override { return {}; }
  NameSet expression_words(const Expr&) const override { return {}; }
};

std::string capture_check(std::vector<CaptureRecord> records, const std::string& text,
                          const MacroHost* host) {
  auto tokens = lex_query_tokens(text);
  if (!tokens) return tokens.error().display();
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  auto query = parse_correlation_chain(parser);
  if (!query) return query.error().display();
  // The query is parsed first, and the host and records are put on the parser afterwards. The
  // check thus weighs exactly the records of the test case.
  parser.macros = host;
  parser.captures = std::move(records);
  auto checked = check_macro_captures(parser, *query);
  return checked ? "ok" : checked.error().display();
}

TEST(MacroCaptures, RefusesARecallOfAnUninvitedPush) {
  const std::string recalls = "/a | [$.t > 1] | [$.u = $.t]";
  FixedRecallCounts counts;
  // Matches the text above: "$.t" stands in it twice and "$.u" once.
  counts.summary.recalled = {{"t", 2}, {"u", 1}};
  const MacroHost* host = &counts;
  EXPECT_EQ(capture_check({}, recalls, host), "ok");
  EXPECT_EQ(capture_check({{"m", "v", 1, 0}}, recalls, host), "ok");  // nothing recalls v
  // The query recalls "t" twice, and the records account for none of these. Of the two macros with
  // a record for "t", the message names the first.
  EXPECT_EQ(capture_check({{"a", "t", 1, 0}, {"b", "t", 1, 0}}, recalls, host),
            "parse error: macro '&a' pushes the register '.t', and the surrounding query recalls '$.t' — capture must "
            "be invited through an argument: pass '$.t' (or the bare name) to '&a', or rename the emitted push");
  // The expansions' own recalls account for the query's.
  EXPECT_EQ(capture_check({{"a", "t", 1, 1}, {"b", "t", 1, 1}}, recalls, host), "ok");
  EXPECT_NE(capture_check({{"a", "t", 1, 1}}, recalls, host), "ok");
  // Names are checked in byte order: "t" before "u".
  EXPECT_EQ(capture_check({{"m", "u", 1, 0}, {"n", "t", 1, 0}}, recalls, host).rfind("parse error: macro '&n'", 0), 0u);
  // Without a host no expansion can have made a record: nothing is weighed.
  EXPECT_EQ(capture_check({{"a", "t", 1, 0}}, recalls, nullptr), "ok");
}

// The statements are read back by index, so the order of the text matters. std::get throws when an
// entry is of the other kind, which makes each access a check of the kind as well.
TEST(DefinitionStatements, RecordKindsParametersAndBodies) {
  auto table = parse_definitions_text(
      "def &f: /a/b ;\n"
      "def &p($a, $b): /x[::k = $a] ;\n"
      "def &q($a; $éb): /x[::k = $éb] ;\n"
      "def &two: [::a = 1][2] ;\n"
      "def &pipe: | .push(1) @| count ;\n"
      "macro &m($a; $b, @rest): ^ | upper ;\n"
      "macro &d!($x): ^ ;\n"
      "macro &plain($data): ^ ;");
  ASSERT_TRUE(table.has_value()) << table.error();
  ASSERT_EQ(table->size(), 8u);
  const auto& f = std::get<Fragment>((*table)[0].entry);
  EXPECT_EQ(f.body_kind, FragmentBodyKind::Query);
  EXPECT_EQ(dump_tree(f.query), "query(branch(step(/, name \"a\"), step(/, name \"b\")))");
  const auto& p = std::get<Fragment>((*table)[1].entry);
  EXPECT_EQ(p.parameters, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dump_tree(p.query),
            "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), param(\"a\"))))))");
  // Parameters may be separated by ";" as well as ",", and a name may hold letters beyond ASCII.
  EXPECT_EQ(std::get<Fragment>((*table)[2].entry).parameters, (std::vector<std::string>{"a", "éb"}));
  const auto& two = std::get<Fragment>((*table)[3].entry);
  EXPECT_EQ(two.body_kind, FragmentBodyKind::Predicates);
  ASSERT_EQ(two.predicates.size(), 2u);
  // A bare number in brackets is kept as an index, not as a comparison.
  EXPECT_EQ(two.predicates[1].kind(), StepFilterKind::Index);
  const auto& pipe = std::get<Fragment>((*table)[4].entry);
  EXPECT_EQ(pipe.body_kind, FragmentBodyKind::Pipeline);
  ASSERT_EQ(pipe.stages.size(), 2u);
  // The second stage was written after "@|", which is what makes it an aggregate.
  EXPECT_EQ(pipe.stages[1].kind(), PushKind::Agg);
  const auto& m = std::get<Macro>((*table)[5].entry);
  EXPECT_EQ(m.parameters, (std::vector<std::string>{"a", "b"}));
  // "@rest" is kept apart from the positional parameters, so the list above holds only "a" and
  // "b".
  EXPECT_EQ(m.rest, std::optional<std::string>("rest"));
  EXPECT_FALSE(m.data_aware);
  EXPECT_EQ(dump_tree(m.body), "query(branch(anchored), pipeline, cmd(\"upper\"))");
  // The "!" after the name sets this flag and is absent on "&m" above.
  EXPECT_TRUE(std::get<Macro>((*table)[6].entry).data_aware);
  EXPECT_EQ(std::get<Macro>((*table)[7].entry).parameters, (std::vector<std::string>{"data"}));
}

TEST(DefinitionStatements, ParametersLeaveScopeWithTheBody) {
  // "$a" names a parameter inside the body only; after it, it is no operand.
  auto table = parse_definitions_text("def &p($a): /x[::k = $a] ; def &q: /y[::k = $a] ;");
  ASSERT_FALSE(table.has_value());
  auto after = parse_definitions_text("def &q: /y[::k = $a] ;");
  ASSERT_FALSE(after.has_value());
  // The same error with and without "&p" in front shows that the earlier statement has no effect
  // on the later one.
  EXPECT_EQ(table.error(), after.error());
}

}  // namespace
}  // namespace nilvo
