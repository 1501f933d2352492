// The render stages: each capsa's value (or node) written in the renderer's
// notation, its nodes what it came from; and the link stage, which reads the
// node whatever the topic.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/builtin_double.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/record_values.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// The same value 7 is sent through four document commands, so only the notation may differ: html
// wraps it in a paragraph, markdown and conllu write the bare line "7", and gemsu puts its own
// heading first. The nodes behind the value are checked after each command, because rendering
// replaces the topic and must leave them in place.
TEST(DocumentRenderStage, WritesEachValueInTheKindOfItsName) {
  ValueSource source;
  add_kinds_tree(source);
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  struct Case {
    const char* text;
    const char* rendered_topic;
  };
  const Case cases[] = {
      {"/a | html", "<p>7</p>\n"},
      {"/a | markdown", "7\n"},
      {"/a | gemsu", "@@@!vendasorik\n\n7\n"},
      {"/a | conllu", "7\n"},
  };
  for (const Case& c : cases) {
    // A new run frame for each case keeps an error or output count of one command from reaching
    // the next.
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    Context context = value_capsae({7});
    // One part holding n1 is enough to fill the sample as well, so the checks below can look for
    // n1 in the sample and for a list of one part without noting anything by hand.
    context[0].nodes = node_set_from_parts({NodePart("0", node_set_of_node(n1, 1))});
    // The path "/a" is not among the parsed stages, so at(0) is the command after the bar. The
    // path is not run here either: the context built above stands in for its result.
    Context out = dispatch_command(stages.at(0), std::move(context), env);
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.text;
    ASSERT_EQ(out.size(), 1u) << c.text;
    ASSERT_TRUE(out[0].topic && out[0].topic->is(ValueTag::Text)) << c.text;
    EXPECT_EQ(out[0].topic->as_text(), c.rendered_topic) << c.text;
    // Where the value came from stays, its parts shared.
    ASSERT_EQ(out[0].nodes.sample.refs().size(), 1u) << c.text;
    EXPECT_EQ(out[0].nodes.sample.refs()[0].node, n1) << c.text;
    ASSERT_TRUE(out[0].nodes.parts && out[0].nodes.parts->size() == 1u) << c.text;
  }
}

// "<p>7</p>\n" is 9 bytes: three capsae fill a cap of 27, a fourth is refused
// and the refused stage passes nothing on.
TEST(DocumentRenderStage, CountsAgainstTheRunsOutput) {
  ValueSource source;
  add_kinds_tree(source);
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  for (const std::size_t capsae : {3u, 4u}) {
    RunSettings settings;
    settings.output_limit = 27;
    RunFrameScope frame(settings);
    Stages stages = stages_of("/a | html");
    // The parentheses choose the constructor taking a count and a value, so 3 gives {7, 7, 7}.
    // Braces would be read as a list of two elements.
    Context out = dispatch_command(stages.at(0), value_capsae(std::vector<std::int64_t>(capsae, 7)), env);
    if (capsae == 3) {
      EXPECT_EQ(take_frame_error(), std::nullopt);
      EXPECT_EQ(out.size(), 3u);
      // No error together with no room left shows that the limit is inclusive: 27 - 3 * 9 = 0.
      // With four capsae the text would come to 36 bytes, and the three that fit are dropped along
      // with the fourth.
      EXPECT_EQ(run_output_room(), 0u);
    } else {
      EXPECT_EQ(take_frame_error(), "html: the run's output would exceed 27 bytes");
      EXPECT_TRUE(out.empty());
    }
  }
}

// Doubles of the node serialisers: the node id in a recognisable text.
std::string node_json_double(const Adapter&, NodeId node) { return "{\"node\": " + std::to_string(node) + "}"; }
// Ten times the id keeps this double apart from the other two, which write the id itself: node 5
// becomes 50, so "value=50" in a tulm text shows that the value serialiser was asked.
Value node_value_double(const Adapter&, NodeId node) { return Value::integer(static_cast<std::int64_t>(node) * 10); }
// Both arguments appear in the text, so a test sees which element name the stage passed for which
// node: node 8, labelled "2x", arrives here as "item" and gives "<item at=8/>".
std::string node_markup_double(const Adapter&, NodeId node, std::string_view name) {
  return "<" + std::string(name) + " at=" + std::to_string(node) + "/>";
}

Context value_context(Value topic) {
  Context context;
  context.push_back(new_capsa(0, std::move(topic)));
  return context;
}

// Renders one topic and returns its text. Anything but a single capsa with a text topic gives "?",
// which matches no expected text or size, so a failed stage shows up as a mismatch instead of a
// read of a missing topic. No run frame is opened here: the callers hold one, and errors gather in
// it.
std::string rendered_topic(const std::string& command, Value topic) {
  ValueSource source;
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  Stages stages = stages_of("/a | " + command);
  Context out = dispatch_command(stages.at(0), value_context(std::move(topic)), env);
  if (out.size() != 1 || !out[0].topic || !out[0].topic->is(ValueTag::Text)) return "?";
  return out[0].topic->as_text();
}

// Every text renderer over one table of topics; jsonl writes what json does,
// and a tulm text holds the entry given.
TEST(RenderStages, EveryCommandWritesItsTopicsInItsNotation) {
  RunFrameScope frame;
  const Value pair = list_value({Value::integer(1), Value::integer(2)});
  struct Case {
    const char* command;
    Value topic;
    const char* text;
  };
  // In xml a list writes one item per element with nothing around them, so an empty list gives an
  // empty text, while a record is wrapped in a single item. A field name starting with "@" becomes
  // an attribute without that sign: @id = 7 gives id="7". In json an infinity or NaN has no number
  // to stand for it and becomes null.
  const Case cases[] = {
      {"markdown", Value(), ""},
      {"gemsu", Value(), ""},
      {"conllu", Value(), ""},
      {"html", Value(), "<p></p>\n"},
      {"json", Value(), "null"},
      {"xml", Value(), "<item></item>"},
      {"html", Value::text("a<b"), "<p>a&lt;b</p>\n"},
      {"markdown", Value::text("a<b"), "a<b\n"},
      {"conllu", Value::text("a<b"), "a<b\n"},
      {"gemsu", Value::text("x"), "@@@!vendasorik\n\nx\n"},
      {"json", pair, "[1, 2]"},
      {"json", Value::real(std::numeric_limits<double>::infinity()), "null"},
      {"json", Value::real(std::numeric_limits<double>::quiet_NaN()), "null"},
      {"json", Value::text("a\"b"), "\"a\\\"b\""},
      {"xml", pair, "<item>1</item><item>2</item>"},
      {"xml", list_value({}), ""},
      {"xml", record_of({{"name", Value::text("a&b")}}), "<item><name>a&amp;b</name></item>"},
      {"xml", record_of({{"@id", Value::integer(7)}, {"name", Value::text("x")}}),
       "<item id=\"7\"><name>x</name></item>"},
      {"tulm", Value::integer(3), "[/@results]\n!int\nvalue=3\n[]\n"},
      // A field name that is no XML name is an element, never an attribute.
      {"xml", record_of({{"@a b", Value::integer(1)}}), "<item><item>1</item></item>"},
      {"xml", record_of({{"@a\"b", Value::integer(1)}}), "<item><item>1</item></item>"},
      {"xml", record_of({{"@id", Value::text("<\"'&>")}}), "<item id=\"&lt;&quot;&apos;&amp;&gt;\"></item>"},
  };
  for (const Case& c : cases) {
    const std::string text = rendered_topic(c.command, c.topic);
    if (std::string_view(c.command) == "tulm") {
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
      continue;
    }
    EXPECT_EQ(text, c.text) << c.command << " of " << display_text(c.topic);
    if (std::string_view(c.command) == "json") EXPECT_EQ(rendered_topic("jsonl", c.topic), c.text);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Under every command, capsae keep their order, value capsae their sample and
// the very part list they had, and node capsae get their node alone.
TEST(RenderStages, EveryCommandKeepsOrderAndWhereEachTextCameFrom) {
  ScopedNodeSerializers doubles({&node_json_double, &node_value_double, &node_markup_double});
  ValueSource source;
  source.add(5, 0, "paragraph");
  source.set_text(5, Value::text("a<b"));
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  for (const char* command : {"markdown", "html", "gemsu", "conllu", "json", "jsonl", "tulm", "xml"}) {
    SCOPED_TRACE(command);
    RunFrameScope frame;
    // The 2 set here returns as 3 in the ref {5, 3} expected of the node capsa: a node noted by
    // the stage carries the second argument plus one. The tests below that set 3 expect 4 for the
    // same reason.
    set_stage_ordinal(0, 2);
    Context context;
    for (std::int64_t i = 1; i <= 3; ++i) {
      context.push_back(new_capsa(5, Value::integer(i)));
      context.back().nodes = node_set_from_parts({NodePart("0", node_set_of_node(static_cast<NodeId>(10 + i), 1))});
      // The sample gets a node that no part holds: for i = 1 the part has node 11 and the sample
      // also has 21. A stage that rebuilt the sample from the parts would lose 21 and fail the
      // comparison of refs.
      context.back().nodes.sample.note(NodeRef{static_cast<NodeId>(20 + i), 1});
      context.back().registers = {reg("r", Value::integer(i))};
    }
    context.push_back(new_capsa(5, std::nullopt));
    context.back().registers = {reg("r", Value::integer(4))};
    // Node 30 is there to be dropped. This capsa has no topic, so it stands for its anchor 5, and
    // after the stage its sample must name 5 alone and its old part list must be gone.
    context.back().nodes = node_set_from_parts({NodePart("0", node_set_of_node(30, 1))});
    // Saved before the context is moved into the stage. Holding the part lists also keeps them
    // alive, so a newly made list cannot land on an old address and pass the pointer comparison
    // below by chance.
    std::vector<PartList> parts;
    std::vector<std::vector<NodeRef>> refs;
    for (const Capsa& capsa : context) {
      parts.push_back(capsa.nodes.parts);
      refs.push_back(refs_of(capsa.nodes.sample));
    }
    Stages stages = stages_of(std::string("/a | ") + command);
    Context out = dispatch_command(stages.at(0), std::move(context), env);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(out[i].topic && out[i].topic->is(ValueTag::Text));
      // The notations differ, so only the number is looked for. Capsa i was given the value i + 1,
      // which makes this a check of the order too.
      EXPECT_NE(out[i].topic->as_text().find(std::to_string(i + 1)), std::string::npos) << out[i].topic->as_text();
      EXPECT_EQ(out[i].nodes.parts.get(), parts[i].get()) << i;
      EXPECT_EQ(refs_of(out[i].nodes.sample), refs[i]) << i;
      EXPECT_EQ(shown(out[i].registers.at(0).value), "i:" + std::to_string(i + 1));
    }
    const Capsa& node = out[3];
    ASSERT_TRUE(node.topic && node.topic->is(ValueTag::Text));
    const std::optional<RenderKind> kind = parse_render_kind(command);
    // A command that names a render kind must write just what render_nodes gives for the anchor.
    // For the others this test asks only for a text; the next test checks what json, xml and tulm
    // write for a node.
    if (kind) {
      EXPECT_EQ(node.topic->as_text(), render_nodes(source, 5, *kind));
    }
    EXPECT_EQ(node.anchor, 5u);
    EXPECT_EQ(node.registers.size(), 1u);
    EXPECT_EQ(refs_of(node.nodes.sample), (std::vector<NodeRef>{{5, 3}}));
    EXPECT_TRUE(!node.nodes.parts || node.nodes.parts->empty());
    EXPECT_NE(node.nodes.parts.get(), parts[3].get());
  }
  // The node's document text has no final newline.
  EXPECT_EQ(render_nodes(source, 5, RenderKind::Html), "<p>a&lt;b</p>");
}

TEST(NotationRenderStages, NodesBecomeValuesThatRememberTheirNode) {
  ScopedNodeSerializers doubles({&node_json_double, &node_value_double, &node_markup_double});
  ValueSource source;
  // Node 6 has no label and two children, 7 and 8. The label "2x" begins with a digit, which an
  // XML name may not, so it cannot be used as an element name.
  source.add(5, 0, "e").add(6, 0, std::nullopt).add(7, 6, "c1").add(8, 6, "2x");
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  RunFrameScope frame;
  set_stage_ordinal(0, 3);
  struct Case {
    const char* command;
    NodeId node;
    const char* text;
  };
  const Case cases[] = {
      {"json", 5, "{\"node\": 5}"},
      {"xml", 5, "<e at=5/>"},
      // A nameless node is its children's elements, an invalid name as "item".
      {"xml", 6, "<c1 at=7/><item at=8/>"},
      {"tulm", 5, "[/@results]\n!int\nvalue=50\n[]\n"},
  };
  for (const Case& c : cases) {
    Stages stages = stages_of(std::string("/a | ") + c.command);
    Context context = node_capsae({c.node});
    context[0].registers = {reg("r", Value::integer(1))};
    Context out = dispatch_command(stages.at(0), std::move(context), env);
    ASSERT_EQ(out.size(), 1u) << c.command;
    ASSERT_TRUE(out[0].topic && out[0].topic->is(ValueTag::Text)) << c.command;
    EXPECT_NE(out[0].topic->as_text().find(c.text), std::string::npos) << out[0].topic->as_text();
    EXPECT_EQ(refs_of(out[0].nodes.sample), (std::vector<NodeRef>{{c.node, 4}})) << c.command;
    EXPECT_TRUE(!out[0].nodes.parts || out[0].nodes.parts->empty()) << c.command;
    EXPECT_EQ(out[0].anchor, c.node) << c.command;
    EXPECT_EQ(out[0].registers.size(), 1u) << c.command;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // A value capsa keeps its sample and the very part list it had.
  Context context = value_context(Value::integer(1));
  // The stage ordinal set above would give a newly noted node the number 4. The ref {9, 2} has to
  // come back with its 2, which shows that a value capsa's nodes are passed on and not noted
  // again.
  context[0].nodes = node_set_from_parts({NodePart("0", node_set_of_node(9, 2))});
  const PartList parts = context[0].nodes.parts;
  Stages stages = stages_of("/a | json");
  Context out = dispatch_command(stages.at(0), std::move(context), env);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].nodes.parts.get(), parts.get());
  EXPECT_EQ(refs_of(out[0].nodes.sample), (std::vector<NodeRef>{{9, 2}}));
}

// A capsa standing for its node writes the node's subtree.
TEST(NotationRenderStages, NodeCapsaeWriteTheirSubtrees) {
  ValueSource source;
  // No doubles are installed here, so the texts come from the real serialisers. The label "0"
  // tells the notations apart: json can quote it as a key, while xml cannot use it as a name and
  // writes item.
  source.add(5, 0, "e").add(6, 5, "f").add(7, 5, "0");
  source.set_text(6, Value::text("a<b")).set_text(7, Value::integer(2));
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  const std::pair<const char*, const char*> cases[] = {
      {"json", R"({"f": "a<b", "0": 2})"},
      {"jsonl", R"({"f": "a<b", "0": 2})"},
      {"xml", "<e><f>a&lt;b</f><item>2</item></e>"},
  };
  for (const auto& [command, text] : cases) {
    RunFrameScope frame;
    Stages stages = stages_of(std::string("/a | ") + command);
    Context out = dispatch_command(stages.at(0), node_capsae({5}), env);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].topic->as_text(), text) << command;
    EXPECT_EQ(take_frame_error(), std::nullopt) << command;
  }
  RunFrameScope frame;
  Stages stages = stages_of("/a | tulm");
  Context out = dispatch_command(stages.at(0), node_capsae({5}), env);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].topic->as_text().find("/@results+:=f=a<b\n!int\n/@results/0::0=2\n"), std::string::npos) << out[0].topic->as_text();
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(NotationRenderStages, ATulmRefusalIsTheTextAndTheNextCapsaRenders) {
  Value deep = Value::integer(1);
  for (int i = 0; i < 1000; ++i) deep = record_of({{"a", std::move(deep)}});
  ValueSource source;
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  RunFrameScope frame;
  Context context = value_context(deep);
  context.push_back(new_capsa(0, Value::integer(2)));
  Stages stages = stages_of("/a | tulm");
  Context out = dispatch_command(stages.at(0), std::move(context), env);
  ASSERT_EQ(out.size(), 2u);
  // The refusal becomes the topic of its own capsa and is not a frame error, so the stage goes on
  // and the second capsa still renders its 2.
  EXPECT_TRUE(out[0].topic->as_text().starts_with("emitting tulm: ")) << out[0].topic->as_text();
  EXPECT_NE(out[1].topic->as_text().find("[/@results]\n!int\nvalue=2\n[]\n"), std::string::npos);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(NotationRenderStages, DeepValuesRenderWithoutRecursion) {
  constexpr int depth = 100000;
  Value deep = Value::integer(1);
  for (int i = 0; i < depth; ++i) deep = list_value({std::move(deep)});
  RunFrameScope frame;
  // Each level adds one "[" and one "]" around the digit 1, as in "[[1]]" with 5 characters for
  // depth 2, so depth 100000 gives 200001.
  EXPECT_EQ(rendered_topic("json", deep).size(), 2 * depth + 1);
  // A list adds no element of its own, so all the nested lists vanish from the markup and only the
  // innermost 1 gets an item.
  EXPECT_EQ(rendered_topic("xml", deep), "<item>1</item>");
  Value record = Value::integer(1);
  for (int i = 0; i < depth; ++i) {
    // Built field by field: a braced list would copy the record below.
    Fields fields;
    fields.push_back(Field{"a", std::move(record)});
    record = Value::record(std::move(fields));
  }
  // Moved in: a record is copied field by field.
  const std::string markup = rendered_topic("xml", std::move(record));
  // The sum is 13 for the outer item, 7 for each of the 100000 "a" elements and 1 for the digit:
  // 700014 characters.
  EXPECT_EQ(markup.size(), std::string("<item></item>").size() + depth * std::string("<a></a>").size() + 1);
}

TEST(LinkStage, ReadsTheNodesLinkWhateverTheTopic) {
  // {"a": {"link": "a.html"}, "b": {}}
  ValueSource source;
  source.add(1, 0, "a").add(2, 0, "b");
  source.set_property(1, "link", Value::text("a.html"));
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  RunFrameScope frame;
  set_stage_ordinal(0, 3);
  Context context = node_capsae({1});
  // A capsa with a topic and a recorded node of its own, 7, still anchored at node 1. The stage
  // must ignore both: the topic 9 gives way to "a.html", and the sample becomes the anchor's ref
  // {1, 4} with no trace of 7.
  context.push_back(new_capsa(1, Value::integer(9)));
  context.back().nodes = node_set_of_node(7, 1);
  context.push_back(new_capsa(2, std::nullopt));
  Stages stages = stages_of("/a | link");
  Context out = dispatch_command(stages.at(0), std::move(context), env);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(shown(*out[0].topic), "t:a.html");
  EXPECT_EQ(shown(*out[1].topic), "t:a.html");
  // A node without a link gets a Null topic and keeps its place, which is why three capsae are
  // expected back.
  EXPECT_EQ(shown(*out[2].topic), "null");
  const NodeId anchors[] = {1, 1, 2};
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(refs_of(out[i].nodes.sample), (std::vector<NodeRef>{{anchors[i], 4}})) << i;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
