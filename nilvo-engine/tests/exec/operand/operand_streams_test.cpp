// The operands put together from a sequence: the context's capsae ("@*"), the
// arrived edges ("@-"), the named captures, list items, table cells and
// record-list rows.

#include "nilvo-engine/src/exec/operand/kinds.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::add_kinds_tree;
using testing::node_a;
using testing::Nodes;
using testing::parse_operand;
using testing::RunFrameScope;
using testing::sampled_nodes;
using testing::shown;
using testing::Strings;
using testing::take_frame_error;
using testing::ValueSource;

// Records as "{name=… age=…}", everything else as the fixture shows it.
std::string shown_value(const Value& v) {
  // A field's value goes through the fixture's shown rather than back through this function, so
  // the brace form applies to the record itself and to records reached through lists.
  if (v.is(ValueTag::Record)) {
    std::string out = "{";
    // The opening brace makes the size 1, so the separator is left out before the first field and
    // written before each later one.
    for (const Field& field : v.as_record()) out += (out.size() > 1 ? " " : "") + field.name + "=" + shown(field.value);
    return out + "}";
  }
  // Items recurse, so a list inside a list keeps its own brackets: 1, then the list 2 and 3, then
  // 4 reads as "[i:1 [i:2 i:3] i:4]".
  if (v.is(ValueTag::List)) {
    std::string out = "[";
    for (const Value& item : v.as_list()) out += (out.size() > 1 ? " " : "") + shown_value(item);
    return out + "]";
  }
  return shown(v);
}
Strings shown_values(const std::vector<Value>& values) {
  Strings out;
  for (const Value& v : values) out.push_back(shown_value(v));
  return out;
}

// Answers one edge property: "weight" of the edge dep from n1 to n2.
class EdgeSource final : public ValueSource {
 public:
  // Returning nullopt means the edge has no such property, which the edge operand turns into Null.
  // The base class default does the same for a plain ValueSource.
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override {
    // Recorded before the answer is chosen, so questions that get no answer are listed too and a
    // test can check exactly what was asked and in which order.
    asked.emplace_back(from, std::string(label), to, std::string(property));
    if (from == testing::n1 && label == "dep" && to == testing::n2 && property == "weight") return Value::integer(7);
    return std::nullopt;
  }
  // Mutable because link_property is const in the interface it overrides.
  mutable std::vector<std::tuple<NodeId, std::string, NodeId, std::string>> asked;
};

// The operands are evaluated from node 0 against one tree, with the scope passed per call so that
// a test can also leave it out by passing nullptr.
class OperandStreams : public ::testing::Test {
 protected:
  OperandStreams() { add_kinds_tree(source); }

  // The operand's values, with the nodes it noted in a collector of its own.
  std::vector<Value> eval(const Expr& operand, const OperandScope* in_scope) {
    // The collector must be open before the evaluation and closed straight after it, so that noted
    // holds this operand's nodes alone. Each call overwrites noted, so check it before the next
    // eval.
    begin_node_sample();
    std::vector<Value> values = eval_operand(source, 0, operand, EvalEnv{nullptr, {}, in_scope});
    noted = sampled_nodes(end_node_sample().value_or(NodeSample{}));
    return values;
  }
  Strings eval_shown(const Expr& operand, const OperandScope* in_scope) { return shown_values(eval(operand, in_scope)); }

  // Declared first, so the frame exists before the source is filled and outlives the other
  // members. take_frame_error reads the error left in it.
  RunFrameScope frame;
  EdgeSource source;
  // A test points this at its own locals, such as the context snapshot through peers, so those
  // must stay alive for as long as operands are evaluated with it.
  OperandScope scope;
  Nodes noted;
};

// Added without a name, so reading this node as a value gives Null.
constexpr NodeId unnamed = 20;
constexpr NodeId value_anchor = 21;
// Appears only as a reference inside a capsa's sample. Finding it in noted therefore shows that
// the sample was merged, since no path or anchor in the test leads to it.
constexpr NodeId topic_source = 9;

TEST_F(OperandStreams, CapsaeGiveTheirValueOrTheirProjectedNode) {
  source.add(unnamed, 0, std::nullopt).add(value_anchor, 0, "holder");
  source.set_property(value_anchor, "v", Value::integer(50)).set_property(node_a, "v", Value::integer(10));
  Context context;
  // The capsa's value is 5 while its anchor holds v = 50, so the result tells which of the two was
  // read. The other two capsae have no value and fall back to their anchor's name, "a" for one and
  // Null for the unnamed one.
  context.push_back(new_capsa(value_anchor, Value::integer(5)));
  context.back().nodes.sample.note(NodeRef{topic_source, 2});
  context.push_back(new_capsa(node_a, std::nullopt));
  context.push_back(new_capsa(unnamed, std::nullopt));
  const ContextSnapshot snapshot = take_context_snapshot(context);
  const ContextSnapshot empty = take_context_snapshot({});
  scope.peers = &snapshot;

  EXPECT_EQ(eval_shown(parse_operand("@*").operand(), &scope), (Strings{"[i:5 t:a null]"}));
  // The value capsa's own sample, the node capsae's anchors.
  EXPECT_EQ(noted, (Nodes{topic_source, node_a, unnamed}));

  // A projection reads every anchor, the topic ignored and its sample not merged.
  EXPECT_EQ(eval_shown(parse_operand("@*::v").operand(), &scope), (Strings{"[i:50 i:10 null]"}));
  EXPECT_EQ(noted, (Nodes{value_anchor, node_a, unnamed}));

  // An empty context and a missing one differ: a snapshot without capsae gives an empty list,
  // while no snapshot, or no scope at all, gives Null.
  OperandScope empty_context;
  empty_context.peers = &empty;
  EXPECT_EQ(eval_shown(Expr(ExprCapsae{}), &empty_context), (Strings{"[]"}));
  const OperandScope no_context;
  EXPECT_EQ(eval_shown(Expr(ExprCapsae{}), &no_context), (Strings{"null"}));
  EXPECT_EQ(eval_shown(Expr(ExprCapsae{}), nullptr), (Strings{"null"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandStreams, EdgesGiveLabelsOrTheirProperty) {
  const std::vector<PathEdge> edges = {{"dep", testing::n1, testing::n2}, {"ref", testing::n2, testing::n3}};
  scope.edges = edges;
  auto edges_operand = [](std::optional<Projection> projection) { return Expr(ExprEdges{std::move(projection)}); };
  struct Case {
    const char* what;
    std::optional<Projection> projection;
    Strings values;
  };
  // Labels are the fallback when there is no property key to ask for. Core and adapter projections
  // do not fall back: they give one Null per edge, so the list keeps its length.
  const std::vector<Case> cases = {
      {"no projection", std::nullopt, {"[t:dep t:ref]"}},
      {"a property projection without a key", Projection{ProjectionKind::Property, std::nullopt}, {"[t:dep t:ref]"}},
      {"a core projection", Projection{ProjectionKind::Core, "depth"}, {"[null null]"}},
      {"an adapter projection", Projection{ProjectionKind::Adapter, "kind"}, {"[null null]"}},
      {"a keyed property, answered for one edge", Projection{ProjectionKind::Property, "weight"}, {"[i:7 null]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_shown(edges_operand(c.projection), &scope), c.values) << c.what;
  using Ask = std::tuple<NodeId, std::string, NodeId, std::string>;
  // Five projections were evaluated, yet just two questions reached the source, both from the
  // keyed property. The other forms are decided without asking it.
  EXPECT_EQ(source.asked, (std::vector<Ask>{{testing::n1, "dep", testing::n2, "weight"},
                                            {testing::n2, "ref", testing::n3, "weight"}}));

  // A source keeping the default edge property, as the document trees do, gives Null.
  ValueSource plain;
  add_kinds_tree(plain);
  // Called directly, edge_values gives one value per edge. The operand wraps those in a single
  // list, hence two separate nulls here and "[null null]" above.
  EXPECT_EQ(shown_values(edge_values(plain, edges, Projection{ProjectionKind::Property, "weight"})),
            (Strings{"null", "null"}));
  // Written as the parser reads it.
  EXPECT_EQ(eval_shown(parse_operand("@-").operand(), &scope), (Strings{"[t:dep t:ref]"}));

  // Unlike the context operand, a missing scope gives the same empty list as a scope without
  // edges, not Null.
  const OperandScope reached_by_none;
  EXPECT_EQ(eval_shown(edges_operand(std::nullopt), &reached_by_none), (Strings{"[]"}));
  EXPECT_EQ(eval_shown(edges_operand(std::nullopt), nullptr), (Strings{"[]"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandStreams, NamedCapturesMakeOneRecord) {
  // The clone is needed because the expression is used again after the temporary parse result ends
  // with this statement.
  const Expr captures = parse_operand("%+").operand().clone();
  ASSERT_EQ(captures.kind(), ExprKind::Captures);
  EXPECT_EQ(eval_shown(captures, &scope), (Strings{"{}"}));  // a match without named groups
  EXPECT_EQ(eval_shown(captures, nullptr), (Strings{"{}"}));
  // The repeated y has an empty text the second time, which must stay as an empty text and neither
  // become Null nor replace the first y.
  const std::vector<std::pair<std::string, std::string>> named = {{"y", "b"}, {"x", "a"}, {"y", ""}};
  scope.named_captures = named;
  // Match order, repeated names kept.
  EXPECT_EQ(eval_shown(captures, &scope), (Strings{"{y=t:b x=t:a y=t:}"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandStreams, ListItemsAddTheirValuesInOrder) {
  struct Case {
    const char* text;
    Strings values;
  };
  // An item's values are spliced into the outer list, so the three w values and 9 make four
  // entries. A List that is itself a value, as in the first row, stays whole.
  const std::vector<Case> cases = {
      {" @(1; @(2; 3); 4)", {"[i:1 [i:2 i:3] i:4]"}},
      {" @(1; /nothing; 4)", {"[i:1 i:4]"}},         // a path that reaches nothing adds nothing
      {" @(/a/*::w; 9)", {"[i:5 i:6 i:7 i:9]"}},     // one that reaches three adds all three
      {" @(/a/*::v)", {"[i:1 null i:3]"}},            // a node without the property adds Null
      {" @(/nothing)", {"[]"}},
  };
  // A list stands after whitespace in a condition.
  for (const Case& c : cases) EXPECT_EQ(eval_shown(parse_operand(c.text).operand(), &scope), c.values) << c.text;
  // The nodes the items reach, item by item.
  EXPECT_EQ(eval_shown(parse_operand(" @(/a/n3; /a/n1)").operand(), &scope), (Strings{"[true true]"}));
  // The paths name n3 before n1, so this order follows the items and not the tree.
  EXPECT_EQ(noted, (Nodes{testing::n3, testing::n1}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Each cell yields exactly one value, which keeps cells lined up with their columns: a single
// value stays as it is, several become a list, and none becomes Null instead of dropping the cell.
TEST_F(OperandStreams, TableCellsHoldOneValueEach) {
  std::vector<Expr> cells;
  cells.push_back(Expr(ExprLiteral{Value::integer(1)}));
  cells.push_back(parse_operand("/a/*[::w > 5]::w").operand().clone());  // two values
  cells.push_back(parse_operand("/nothing").operand().clone());          // none
  const Strings expected = {"i:1", "[i:6 i:7]", "null"};
  EXPECT_EQ(shown_values(eval_each_to_value(source, 0, cells, EvalEnv{nullptr, {}, &scope})), expected);

  // The overload for named cells gives the same values: names do not show in the result, and a
  // cell may have none.
  std::vector<NamedExpr> named;
  named.push_back(NamedExpr{"x", cells[0].clone()});
  named.push_back(NamedExpr{std::nullopt, cells[1].clone()});
  named.push_back(NamedExpr{"z", cells[2].clone()});
  EXPECT_EQ(shown_values(eval_each_to_value(source, 0, named, EvalEnv{nullptr, {}, &scope})), expected);
  EXPECT_TRUE(eval_each_to_value(source, 0, std::span<const Expr>{}, EvalEnv{nullptr, {}, &scope}).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Each record has exactly the given columns in their order. Row two loses "extra" and has name
// moved before age, row three keeps the first of its two names, and the empty row becomes all
// Null.
TEST(RecordListRows, RowsLaidOverTheColumns) {
  const std::vector<std::string> columns = {"name", "age"};
  std::vector<Fields> rows;
  rows.push_back({Field{"age", Value::integer(30)}});
  rows.push_back({Field{"extra", Value::integer(1)}, Field{"age", Value::integer(4)}, Field{"name", Value::text("b")}});
  rows.push_back({Field{"name", Value::text("c")}, Field{"name", Value::text("d")}});
  rows.push_back({});
  const List records = record_list_rows(std::move(rows), columns);
  EXPECT_EQ(shown_values(records), (Strings{"{name=null age=i:30}", "{name=t:b age=i:4}", "{name=t:c age=null}",
                                            "{name=null age=null}"}));
  // Columns alone create no record.
  EXPECT_TRUE(record_list_rows({}, columns).empty());
}

}  // namespace
}  // namespace nilvo
