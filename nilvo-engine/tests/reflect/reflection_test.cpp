// Reflection of parsed queries into the arbor: ids in pre-order, properties
// per kind, numbered paths, macro arbors and the name analyses.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_text;

// Parses the text and reflects it in one go. Text that does not parse is recorded as a non-fatal
// failure, with the query and the error, and the caller gets an arbor holding only its root. A
// test therefore runs on after a bad query, so it must assert on what it found before it indexes
// nodes by id.
QueryArbor reflected(std::string_view text) {
  auto arbor = query_arbor_from_text(text);
  if (!arbor) {
    ADD_FAILURE() << text << ": " << arbor.error().display();
    return new_query_arbor();
  }
  // The result is a named local behind a dereference, so without the move the whole arbor would be
  // copied.
  return std::move(*arbor);
}

// Tells a node without a kind, such as the root, from an id past the end, so a wrong id fails a
// comparison instead of reading out of bounds.
std::string kind_of(const QueryArbor& arbor, NodeId node) {
  return node < arbor.nodes.size() ? arbor.nodes[node].kind.value_or("(none)") : "(missing)";
}

// "name=value" per property, values in their text form.
std::string properties_of(const QueryArbor& arbor, NodeId node) {
  std::string out;
  // Unlike kind_of, this does not check the id, so the node must exist. Properties are written in
  // stored order, so the expected strings in the tests pin that order as well as the values.
  for (const Field& field : arbor.nodes[node].properties) {
    if (!out.empty()) out += ' ';
    out += field.name + "=";
    switch (field.value.tag()) {
      case ValueTag::Text: out += "\"" + field.value.as_text() + "\""; break;
      case ValueTag::Boolean: out += field.value.as_bool() ? "true" : "false"; break;
      case ValueTag::Integer: out += std::to_string(field.value.as_int()); break;
      // Only the length of a list is shown: three items give "[3]".
      case ValueTag::List: out += "[" + std::to_string(field.value.as_list().size()) + "]"; break;
      default: out += "?"; break;
    }
  }
  return out;
}

TEST(Reflection, AQueryInPreOrder) {
  const QueryArbor arbor = reflected("/a/b | count");
  // The root at id 0 plus the six nodes listed below. It has to be an ASSERT, because the loop
  // indexes nodes with fixed ids.
  ASSERT_EQ(arbor.nodes.size(), 7u);
  EXPECT_EQ(arbor.source, "/a/b | count");
  const struct {
    NodeId id;
    const char* kind;
    const char* properties;
    NodeId parent;
  } expected[] = {
      {1, "query", "", 0},
      {2, "branch", "", 1},
      {3, "step", R"(axis="/" matcher="a" matcher-kind="name" leaf=false)", 2},
      {4, "step", R"(axis="/" matcher="b" matcher-kind="name" leaf=false)", 2},
      {5, "pipeline", "", 1},
      {6, "cmd", R"(name="count")", 5},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(kind_of(arbor, e.id), e.kind);
    EXPECT_EQ(properties_of(arbor, e.id), e.properties);
    EXPECT_EQ(arbor_parent(arbor, e.id), e.parent);
  }
  EXPECT_FALSE(arbor.nodes[0].kind.has_value());
  // Children of one node need not have adjacent ids: the branch at 2 numbers its steps 3 and 4
  // before the pipeline gets 5.
  EXPECT_EQ(arbor.nodes[1].children, (std::vector<NodeId>{2, 5}));
}

TEST(Reflection, NumberedPaths) {
  const QueryArbor arbor = reflected("/a/b | count");
  // Ids here: 1 query, 2 and 4 the branches, 3 and 5 their steps. Each step is alone in its
  // branch, so node 5 gets a position on "branch" but none on "step".
  const QueryArbor two = reflected("/a || /b");
  const struct {
    const QueryArbor* arbor;
    NodeId node;
    const char* path;
  } cases[] = {
      {&arbor, 0, "/"},
      {&arbor, 99, "/"},
      {&arbor, 1, "/query"},
      {&arbor, 3, "/query/branch/step[1]"},
      {&arbor, 4, "/query/branch/step[2]"},
      {&arbor, 5, "/query/pipeline"},
      {&arbor, 6, "/query/pipeline/cmd"},
      {&two, 2, "/query/branch[1]"},
      {&two, 5, "/query/branch[2]/step"},
  };
  for (const auto& c : cases) EXPECT_EQ(arbor_node_path(*c.arbor, c.node), c.path) << c.node;
  // The plain path writes no positions.
  EXPECT_EQ(query_node_path(two, 5), "/query/branch/step");
  // The places gathered once give every path alike.
  const QueryArbor mixed = reflected("/a/b || /c(/d|/e)[::k = 1] | .x | .y(/f || /g) | count");
  const ArborSiblingPlaces places = arbor_sibling_places(mixed);
  // The bound is inclusive on purpose: the last round asks for an id one past the end, which both
  // overloads must answer alike.
  for (NodeId node = 0; node <= mixed.nodes.size(); ++node) {
    EXPECT_EQ(arbor_node_path(mixed, node, places), arbor_node_path(mixed, node)) << node;
  }
  // The last stage of the pipeline is the last node in pre-order. It has no position although
  // other stages precede it, since only siblings of the same name count.
  EXPECT_EQ(arbor_node_path(mixed, mixed.nodes.size() - 1), "/query/pipeline/cmd");
}

TEST(Reflection, PropertiesByKind) {
  struct Case {
    const char* query;
    const char* kind;  // the last node of this kind is checked
    const char* properties;
  };
  const Case cases[] = {
      {"/a::", "projection", R"(kind="property")"},
      {"/a::k", "projection", R"(kind="property" key="k")"},
      {"/a:::k", "projection", R"(kind="core" key="k")"},
      {"//?a", "step", R"(axis="//?" matcher="a" matcher-kind="name" leaf=false)"},
      {"/*", "step", R"(axis="/" matcher="*" matcher-kind="any" leaf=false)"},
      {"/a[2]", "predicate", R"(kind="index" value=2)"},
      {"/a[2..3]", "predicate", R"(kind="range" from=2 to=3)"},
      {"/a[::x = 1]", "compare", R"(op="=")"},
      {"/a[::x = 1]", "literal", R"(value=1 type="int")"},
      {"/a | .t", "push", R"(name="t")"},
      {"/a | lib:cmd", "cmd", R"(lib="lib" name="cmd")"},
      {"/a(/b|/c){2;3}", "group", "min=2 max=3"},
      {"/a<--(::ref)", "step", R"(axis="<--" matcher="*" matcher-kind="any" leaf=false property="ref")"},
      {"/a<--(/s/*)", "step", R"(axis="<--" matcher="*" matcher-kind="any" leaf=false scope="/s/*")"},
      {"/a-->ref", "step", R"(axis="-->" matcher="*" matcher-kind="any" leaf=false label="ref")"},
      {"/a[! ::x]", "not", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const QueryArbor arbor = reflected(c.query);
    std::optional<NodeId> found;
    for (NodeId id = 0; id < arbor.nodes.size(); ++id) {
      if (arbor.nodes[id].kind == c.kind) found = id;
    }
    ASSERT_TRUE(found.has_value()) << c.kind;
    EXPECT_EQ(properties_of(arbor, *found), c.properties);
  }
}

TEST(Reflection, CorrelationsComeFirstWithTheirRole) {
  // Ids here: 1 the outer query, 2 the joined query, 3 its branch, 4 the step "b", 5 the driver's
  // branch, 6 the step "a".
  const QueryArbor arbor = reflected("/a <=> /b");
  // query, then the joined query before the driver's own branch.
  EXPECT_EQ(kind_of(arbor, 2), "query");
  EXPECT_EQ(properties_of(arbor, 2), R"(role="correlation")");
  EXPECT_EQ(kind_of(arbor, 3), "branch");
  EXPECT_EQ(arbor.nodes[3].link.parent, 2u);
  // No position is written, because the joined branch hangs under node 2 and is no sibling of this
  // one.
  EXPECT_EQ(arbor_node_path(arbor, 5), "/query/branch");
  const QueryArbor outer = reflected("/a <=>? /b");
  EXPECT_EQ(properties_of(outer, 2), R"(role="correlation" outer=true)");
}

TEST(Reflection, CommandNamesSplitOnAColonWithTextOnBothSides) {
  const struct {
    const char* name;
    const char* properties;
  } cases[] = {
      {"lib:cmd", R"(lib="lib" name="cmd")"},
      {":cmd", R"(name=":cmd")"},
      {"cmd:", R"(name="cmd:")"},
      {"a:b:c", R"(lib="a" name="b:c")"},
      {"cmd", R"(name="cmd")"},
  };
  for (const auto& c : cases) {
    // The stage is built by hand, so names such as ":cmd" reach reflect_push whatever the parser
    // would make of them. The split is at the first colon: "a:b:c" gives "a" and "b:c".
    Push stage{CmdStage{}};
    std::get<CmdStage>(stage.node).name = c.name;
    QueryArbor arbor = new_query_arbor();
    reflect_push(arbor, stage, 0);
    ASSERT_EQ(arbor.nodes.size(), 2u);
    EXPECT_EQ(properties_of(arbor, 1), c.properties) << c.name;
  }
}

TEST(Reflection, LongChainsReflectWithoutRecursion) {
  // 20,000 additions lean into one chain; recursion over it would exhaust the stack.
  Expr chain(ExprLiteral{Value::integer(0)});
  for (int i = 0; i < 20000; ++i) {
    // The chain so far is moved into the left operand before the new node is assigned back to it,
    // so the depth grows by one on the left each round and nothing is copied.
    chain = Expr(ExprArith{make_expr(std::move(chain)), make_expr(Expr(ExprLiteral{Value::integer(i)})), ArithOp::Add});
  }
  QueryArbor arbor = new_query_arbor();
  reflect_expr(arbor, chain, 0);
  // The root, then an "arith" and its right literal for each addition, then the innermost literal
  // 0: 40,002 nodes.
  EXPECT_EQ(arbor.nodes.size(), 1u + 20000u * 2u + 1u);
  // Pre-order: the outermost "arith" first, its left child right after it.
  EXPECT_EQ(kind_of(arbor, 1), "arith");
  // The left subtree takes ids 2 to 40,000, so the right literal of the outermost addition comes
  // last, at 40,001.
  EXPECT_EQ(arbor.nodes[1].children.front(), 2u);
}

TEST(MacroArbor, ArgumentsUnderTheirParameterNames) {
  std::vector<Expr> arguments;
  arguments.push_back(Expr(ExprArith{make_expr(Expr(ExprLiteral{Value::integer(1)})),
                                     make_expr(Expr(ExprLiteral{Value::integer(2)})), ArithOp::Add}));
  arguments.push_back(Expr(ExprLiteral{Value::text("x")}));
  const std::vector<std::string> parameters = {"a", "b"};
  const QueryArbor arbor = macro_arbor(parameters, std::nullopt, arguments);
  EXPECT_TRUE(arbor.source.empty());
  EXPECT_FALSE(arbor.nodes[0].kind.has_value());
  ASSERT_EQ(arbor.nodes[0].children.size(), 2u);
  const NodeId a = arbor.nodes[0].children[0];
  const NodeId b = arbor.nodes[0].children[1];
  EXPECT_EQ(kind_of(arbor, a), "a");
  EXPECT_EQ(properties_of(arbor, a), R"(form="1 + 2")");
  const NodeId arith = arbor.nodes[a].children.at(0);
  EXPECT_EQ(kind_of(arbor, arith), "arith");
  // In a macro arbor the nodes inside an argument carry a "form" too, after their usual
  // properties. A literal reflected from a plain query has none.
  EXPECT_EQ(properties_of(arbor, arith), R"(op="+" form="1 + 2")");
  EXPECT_EQ(kind_of(arbor, b), "b");
  const NodeId literal = arbor.nodes[b].children.at(0);
  EXPECT_EQ(kind_of(arbor, literal), "literal");
  // The form keeps the quotes of the text literal, and properties_of adds its own without
  // escaping, hence the doubled quotes.
  EXPECT_EQ(properties_of(arbor, literal), R"(value="x" type="text" form=""x"")");
}

TEST(MacroArbor, ARestParameterHoldsTheArgumentsLeftOver) {
  std::vector<Expr> arguments;
  for (int i = 1; i <= 3; ++i) arguments.push_back(Expr(ExprLiteral{Value::integer(i)}));
  const std::vector<std::string> parameters = {"first"};
  const QueryArbor arbor = macro_arbor(parameters, std::string("more"), arguments);
  ASSERT_EQ(arbor.nodes[0].children.size(), 2u);
  const NodeId more = arbor.nodes[0].children[1];
  EXPECT_EQ(kind_of(arbor, more), "more");
  // The rest node has no form of its own; each argument beneath it has one.
  EXPECT_EQ(properties_of(arbor, more), "");
  ASSERT_EQ(arbor.nodes[more].children.size(), 2u);
  // "first" takes the argument 1, leaving 2 and 3 for "more", so its second child is 3.
  EXPECT_EQ(properties_of(arbor, arbor.nodes[more].children[1]), R"(value=3 type="int" form="3")");
  // No argument left: the rest node stands empty.
  const QueryArbor bare = macro_arbor(parameters, std::string("more"), std::span<const Expr>(arguments).first(1));
  EXPECT_TRUE(bare.nodes[bare.nodes[0].children.at(1)].children.empty());
}

TEST(NameAnalyses, PushedAndRecalled) {
  const QueryArbor arbor = reflected("/a | .t | .t | [$.t > 1] | .u($.)");
  const ArborNameCounts counts = arbor_name_counts(arbor);
  // Both pushes of "t" count, though they share one name.
  EXPECT_EQ(counts.pushed, (std::map<std::string, std::uint64_t, std::less<>>{{"t", 2}, {"u", 1}}));
  // "$." alone names no register.
  EXPECT_EQ(counts.recalled, (std::map<std::string, std::uint64_t, std::less<>>{{"t", 1}}));
}

TEST(NameAnalyses, ExpressionWords) {
  // The raw string ends at the first parenthesis directly followed by a quote, so the query keeps
  // the one that closes ".v(".
  std::optional<Query> query = parse_text(R"(/x | .v($.r + "lit" + /a/b::k + 3))");
  ASSERT_TRUE(query);
  // The pointer refers into the parsed query, which must outlive it.
  const auto* push = std::get_if<ExprPushStage>(&query->pipeline.back().node);
  ASSERT_NE(push, nullptr);
  // Steps by matcher, recalls by name, text literals; the number is no word.
  EXPECT_EQ(expression_words(push->expr), (std::set<std::string, std::less<>>{"a", "b", "lit", "r"}));
}

// A scratch arbor reused across analyses answers as a fresh one: nothing of
// the larger expression reflected before survives into the smaller one.
TEST(NameAnalyses, AReusedScratchArborForgetsTheLastExpression) {
  std::optional<Query> large = parse_text(R"(/x | .v($.r + "lit" + /a/b::k))");
  std::optional<Query> small = parse_text(R"(/x | .w("z"))");
  ASSERT_TRUE(large && small);
  const Expr& first = std::get<ExprPushStage>(large->pipeline.back().node).expr;
  const Expr& second = std::get<ExprPushStage>(small->pipeline.back().node).expr;
  // The scratch arbor starts out with another query's nodes and, below, a stray data id, so even
  // the first analysis has something to discard.
  QueryArbor scratch = query_arbor(*large, "/x");
  scratch.data_ids.push_back(7);
  EXPECT_EQ(expression_words(scratch, first), expression_words(first));
  // Any node left from the first expression would add "a", "b", "lit" or "r" here.
  EXPECT_EQ(expression_words(scratch, second), (std::set<std::string, std::less<>>{"z"}));
  clear_query_arbor(scratch);
  // Clearing keeps the root, so the arbor can be filled again at once; the checks below read node
  // 0 and rely on it.
  ASSERT_EQ(scratch.nodes.size(), 1u);
  EXPECT_TRUE(scratch.nodes[0].children.empty());
  EXPECT_FALSE(scratch.nodes[0].kind.has_value());
  EXPECT_TRUE(scratch.source.empty());
  EXPECT_TRUE(scratch.data_ids.empty());
}

TEST(QueryArborFromText, ErrorsComeBackUnchanged) {
  auto empty = query_arbor_from_text("");
  // An error may be read only once the result is known to hold no value, so this check must stop
  // the test.
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().display(), "parse error: empty query");
  auto trailing = query_arbor_from_text("/a )");
  ASSERT_FALSE(trailing.has_value());
  // A valid start does not rescue the query: "/a" parses, but the leftover token fails the whole
  // text. Positions count from 1, so the parenthesis at index 3 is character 4.
  EXPECT_EQ(trailing.error().display(), "parse error: unexpected trailing input at token RParen (at character 4)");
}

}  // namespace
}  // namespace nilvo
