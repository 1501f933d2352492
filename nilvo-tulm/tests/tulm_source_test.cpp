/*
 * Checks the notation tree through its public calls: text goes in as a stream or an authored
 * document, and nodes, typed values, metadata and origins are read back and compared with literal
 * expectations. Most cases feed a short stream body to stream_tree, look nodes up by path with
 * find and flatten values to a string with shown, so one comparison covers both the kind of a
 * value and its content. The later cases read a sample document and configuration from the data
 * directory or write small unit libraries and configurations to a temporary one. Each case builds
 * its own trees, so none depends on another having run.
 */
#include "nilvo-tulm/src/lib/tulm_source.hpp"

#include "tulm/src/compiler/compiler.hpp"
#include "tulm/src/denorm/denorm.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

std::string data_dir() { return std::string(NILVO_SOURCE_DIR) + "/nilvo-tulm/tests/data"; }

// Binary mode keeps line endings as stored. A file that cannot be opened yields an empty string
// here, so the failure shows only later, in the caller's checks.
std::string read(const std::string& name) {
  std::ifstream in(data_dir() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TulmAdapter stream_tree(std::string_view body, const std::optional<std::string>& directory = std::nullopt) {
  auto tree = open_tulm_stream(".!dulm\n" + std::string(body), directory);
  // The message is evaluated only when the check fails, so error() is not called on a tree that
  // opened. The check does not stop the test; the root-only tree returned below lets the caller go
  // on.
  EXPECT_TRUE(tree) << tree.error().display();
  return tree ? std::move(*tree) : TulmAdapter();
}

// The field node at a path ("/a/b::n"), the first of its name.
NodeId find(const TulmAdapter& tree, std::string_view path) {
  // Ids are tried in ascending order, so of two fields with the same path the lower id is found.
  // Each step builds a whole path, which is fine for small trees only.
  for (NodeId id = 0; id < tree.node_count(); ++id)
    if (tulm_node_path(tree, id) == path) return id;
  // Marks the test as failed but still returns the root's id, so the caller's next queries have a
  // valid node to work on.
  ADD_FAILURE() << "no node " << path;
  return 0;
}

// The kind comes first so that equal digits of different kinds stay apart: "Integer 7" and "Text
// 7" do not match. An absent value gives "none", distinct from a present "Null".
std::string shown(const std::optional<Value>& value) {
  if (!value) return "none";
  std::string kind;
  switch (value->tag()) {
    case ValueTag::Integer: kind = "Integer "; break;
    case ValueTag::Float: kind = "Float "; break;
    case ValueTag::Text: kind = "Text "; break;
    case ValueTag::Boolean: kind = "Boolean "; break;
    case ValueTag::Null: return "Null";
    case ValueTag::Instant: kind = "Instant "; break;
    case ValueTag::Duration: {
      // Seconds and nanoseconds are printed apart, without rounding: 1.5 ms reads "0s 1500000ns".
      const Duration& d = value->as_duration();
      return "Duration " + std::to_string(d.seconds) + "s " + std::to_string(d.nanos) + "ns";
    }
    case ValueTag::Quantity: {
      const Quantity& q = value->as_quantity();
      std::string out = "Quantity " + number_text(q.magnitude) + " " + q.unit;
      // The form as written follows in brackets, so 1.5 km reads "Quantity 1500 m (1.5 km)" and
      // both the expansion and the author's number are checked.
      if (q.written) out += " (" + number_text(q.written->number) + " " + q.written->unit + ")";
      return out;
    }
    // Lists land here, as the "sources" metadata does further down with "other src1".
    default: kind = "other ";
  }
  return kind + display_text(*value);
}

TEST(TulmTree, EmptyStreamIsTheRootAlone) {
  const TulmAdapter tree = stream_tree("");
  EXPECT_EQ(tree.node_count(), 1U);
  EXPECT_TRUE(tree.children(0).empty());
  EXPECT_EQ(tulm_node_path(tree, 0), "/");
  EXPECT_EQ(tree.name(0), std::nullopt);
}

TEST(TulmTree, NamespacesOnceFieldsRepeat) {
  const TulmAdapter tree = stream_tree("!int'/a/b::n=42\n!str'/a/b::n=x\n!str'/a::m=y\n");
  // The six are the root, a, b, the two fields n under b, and m under a: a repeated field gets a
  // node each time, a repeated namespace does not.
  ASSERT_EQ(tree.node_count(), 6U);
  const NodeId b = find(tree, "/a/b");
  EXPECT_EQ(tree.children(b).size(), 2U);
  // Of the two fields named n the first answers, 42 and not x.
  EXPECT_EQ(shown(tree.property(b, "n")), "Integer 42");
  EXPECT_EQ(shown(tree.property(find(tree, "/a"), "b")), "none") << "namespaces are no properties";
  EXPECT_EQ(tree.children(find(tree, "/a")).size(), 2U);

  // A namespace met again after others is the same node, its children in line order.
  const TulmAdapter again = stream_tree("!int'/a/b::n=1\n!int'/a/\"c d\"::n=2\n!int'/a/b::m=3\n!int'/a/\"c d\"::m=4\n");
  // Root, a, b and "c d" once each, plus four fields.
  ASSERT_EQ(again.node_count(), 8U);
  const NodeId again_b = find(again, "/a/b");
  ASSERT_EQ(again.children(again_b).size(), 2U);
  EXPECT_EQ(again.name(again.children(again_b)[1]), "m");
  EXPECT_EQ(shown(again.property(again_b, "m")), "Integer 3");
  EXPECT_EQ(shown(again.property(find(again, "/a/c d"), "m")), "Integer 4");
  EXPECT_EQ(again.children(find(again, "/a")).size(), 2U);
}

TEST(TulmTree, ValuesTyped) {
  struct Case {
    std::string_view line;
    std::string_view path;
    std::string_view value;
  };
  // All cases share one stream and are looked up by path, so every path here must be unique. A
  // value that does not fit its type word falls back to Text: 9223372036854775808 is 2^63, one
  // past the largest signed 64-bit integer, while its negative still fits, and 1e400 exceeds a
  // double. Blanks around a number are dropped but kept in a str value.
  const Case cases[] = {
      {"!float:km'/trip::length= 1.5 ", "/trip::length", "Quantity 1500 m (1.5 km)"},
      {"!float:min'/t::wait=1.5", "/t::wait", "Duration 90s 0ns"},
      {"!float:ms'/t::d=1.5", "/t::d", "Duration 0s 1500000ns"},
      {"!:km'/trip::d=2", "/trip::d", "Quantity 2000 m (2 km)"},
      {"!:km'/trip::e=far", "/trip::e", "Text far"},
      {"!float:rad'/x::angle=2", "/x::angle", "Float 2"},
      {"!int:furlong'/x::d=3", "/x::d", "Integer 3"},
      {"!int'/x::n=12abc", "/x::n", "Text 12abc"},
      {"!int'/x::m=-", "/x::m", "Text -"},
      {"!int'/x::big=9223372036854775808", "/x::big", "Text 9223372036854775808"},
      {"!int'/x::low=-9223372036854775808", "/x::low", "Integer -9223372036854775808"},
      {"!bool'/x::b=True", "/x::b", "Boolean false"},
      {"!bool'/x::c=true", "/x::c", "Boolean true"},
      {"!null'/x::z=anything", "/x::z", "Null"},
      {"!float'/x::f=1e400", "/x::f", "Text 1e400"},
      {"!float'/x::g=-INF", "/x::g", "Float -inf"},
      {"!str'/x::s= padded ", "/x::s", "Text  padded "},
      {"!std/time/date'/x::day=2026-07-03", "/x::day", "Instant 2026-07-03"},
      {"!std/time/time'/x::t=21:00:00", "/x::t", "Text 21:00:00"},
      {"!std/core/int'/x::k=7", "/x::k", "Integer 7"},
      {"!std/net/port'/x::p=8.5", "/x::p", "Float 8.5"},
      {"!mylib/kind'/x::q=7", "/x::q", "Text 7"},
  };
  std::string stream;
  for (const Case& c : cases) stream += std::string(c.line) + "\n";
  const TulmAdapter tree = stream_tree(stream);
  for (const Case& c : cases) EXPECT_EQ(shown(tree.default_value(find(tree, c.path))), c.value) << c.line;
  EXPECT_EQ(shown(tree.metadata(find(tree, "/trip::length"), "unit")), "Text km");
  EXPECT_EQ(shown(tree.metadata(find(tree, "/trip::length"), "type")), "Text float");
  // A line without a type word still answers "type", with an empty text rather than none.
  EXPECT_EQ(shown(tree.metadata(find(tree, "/trip::e"), "type")), "Text ");
  // The unit stays readable as written even though nothing here defines furlong and the value is a
  // plain Integer 3.
  EXPECT_EQ(shown(tree.metadata(find(tree, "/x::d"), "unit")), "Text furlong");
  EXPECT_EQ(shown(tree.metadata(find(tree, "/x::n"), "unit")), "none");
}

TEST(TulmTree, QuotedNamesAndProvenance) {
  const TulmAdapter tree = stream_tree(
      ".?src1 archive-7\n"
      "!str'/\"a/b\"::\"f::g\"=1\n"
      "!str?src1@2026-01-02T03:04:05Z#dp7;+3'/m::v=2\n"
      "!str?x@20260102T030405Z'/m::c=3\n"
      "!str?y@yesterday;;+7;+bad'/m::y=4\n"
      "!str?@yesterday'/m::w=5\n"
      "!int#p4'/m::h=6\n"
      "!str?s;+4294967296'/m::big=7\n");
  EXPECT_EQ(tulm_node_path(tree, find(tree, "/a/b::f::g")), "/a/b::f::g");
  EXPECT_EQ(tree.children(0).size(), 2U);

  const NodeId v = find(tree, "/m::v");
  const OriginList origins = tree.origins(v);
  ASSERT_EQ(origins.records.size(), 1U);
  // The "+3" entry adds to the elided count and makes no record of its own.
  EXPECT_EQ(origins.elided, 3U);
  EXPECT_EQ(origins.records[0].source, "archive-7");
  EXPECT_EQ(origins.records[0].dpid, "dp7");
  EXPECT_EQ(origins.records[0].instant, parse_instant("2026-01-02T03:04:05Z"));
  EXPECT_EQ(origins.records[0].instant_from, 0);
  EXPECT_EQ(tree.origin(v), origins.records[0]);
  // "source" gives the key written on the line, "source-uri" what the ".?src1" declaration maps it
  // to; the origin record carries the mapped form.
  EXPECT_EQ(shown(tree.metadata(v, "source")), "Text src1");
  EXPECT_EQ(shown(tree.metadata(v, "source-uri")), "Text archive-7");
  EXPECT_EQ(shown(tree.metadata(v, "timestamp")), "Text 2026-01-02T03:04:05Z");
  EXPECT_EQ(shown(tree.metadata(v, "dpid")), "Text dp7");
  EXPECT_EQ(shown(tree.metadata(v, "sources")), "other src1");

  // The compact timestamp form reads as the same instant as the dashed one.
  EXPECT_EQ(tree.origins(find(tree, "/m::c")).records.at(0).instant, parse_instant("2026-01-02T03:04:05Z"));
  const OriginList yesterday = tree.origins(find(tree, "/m::y"));
  ASSERT_EQ(yesterday.records.size(), 1U);
  EXPECT_EQ(yesterday.records[0].instant, std::nullopt);
  EXPECT_EQ(yesterday.records[0].instant_from, 0);
  EXPECT_EQ(yesterday.elided, 0U) << "the last count wins, and it is invalid";
  EXPECT_TRUE(tree.origins(find(tree, "/m::w")).records.empty()) << "no source, instant or point";
  EXPECT_EQ(tree.origins(find(tree, "/m::h")).records.at(0).dpid, "p4");
  EXPECT_EQ(shown(tree.default_value(find(tree, "/m::h"))), "Integer 6");
  // 4294967296 is 2^32, one more than the 32-bit count can hold, so it counts as invalid and gives
  // 0, not a wrapped or clamped number.
  EXPECT_EQ(tree.origins(find(tree, "/m::big")).elided, 0U);
  EXPECT_EQ(tree.origin(find(tree, "/m::w")), OriginRecord{});
}

TEST(TulmTree, IdsOutsideTheArena) {
  const TulmAdapter tree = stream_tree("!int'/a::n=1\n");
  // The tree has ids 0 to 2, so 3 is the first one past the end. The other two guard against
  // narrowing to 32 bits: 2^40 would become 0, the root, and all ones would become the 0xFFFFFFFF
  // sentinel.
  for (const NodeId id : {NodeId{3}, NodeId{1} << 40, ~NodeId{0}}) {
    EXPECT_TRUE(tree.children(id).empty());
    EXPECT_EQ(tree.name(id), std::nullopt);
    EXPECT_EQ(tree.parent(id), std::nullopt);
    EXPECT_EQ(tree.property(id, "n"), std::nullopt);
    EXPECT_EQ(tree.default_value(id), std::nullopt);
    EXPECT_EQ(tree.metadata(id, "type"), std::nullopt);
    EXPECT_TRUE(tree.metadata_names(id).empty());
    EXPECT_EQ(tree.origins(id), OriginList{});
    EXPECT_EQ(tree.origin(id), OriginRecord{});
    EXPECT_FALSE(tree.is_attached(id));
    EXPECT_EQ(tulm_node_path(tree, id), "/");
  }
  EXPECT_TRUE(tree.is_attached(0));
  EXPECT_TRUE(tree.is_attached(2));
}

TEST(TulmTree, LaterUnitLibraryWins) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("nilvo-tulm-units-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "lib");
  // The temporary stream is closed at the end of the statement, so the library is complete on disk
  // before the tree is opened.
  std::ofstream(dir / "lib/a.fulm") << ".!fulm lib/a\nm 2\n&span=\n";
  std::ofstream(dir / "lib/b.fulm") << ".!fulm lib/b\nm 3\n&span=\n";
  const TulmAdapter tree =
      stream_tree("!float:span'/x::d=1\n.!units lib/a\n.!units lib/b\n.!units lib/missing\n", dir.string());
  // Library b's 3 m replaces a's 2 m, the units lines apply to a field that stands before them,
  // and the missing library does not make opening fail.
  EXPECT_EQ(shown(tree.default_value(find(tree, "/x::d"))), "Quantity 3 m (1 span)");
  ASSERT_TRUE(tree.parse_literal("span"));
  EXPECT_EQ(tree.parse_literal("span")->factor, 3);
  EXPECT_EQ(tree.parse_literal("km")->unit, "m");
  EXPECT_FALSE(tree.parse_literal("nonsense"));
  std::filesystem::remove_all(dir);
}

TEST(TulmTree, TripDocumentOnThreeRoutes) {
  const std::string source = read("trip.tulm");
  auto authored = open_tulm(source, data_dir());
  ASSERT_TRUE(authored) << authored.error().display();
  EXPECT_EQ(shown(authored->default_value(find(*authored, "/trip::length"))), "Quantity 1500 m (1.5 km)");
  // 3 furlongs of 201.168 m each make 603.504 m.
  EXPECT_EQ(shown(authored->default_value(find(*authored, "/trip::leg"))), "Quantity 603.504 m (3 furlong)")
      << "the alias fur was rewritten to furlong by the compiler";
  EXPECT_EQ(shown(authored->default_value(find(*authored, "/trip::wait"))), "Duration 90s 0ns");
  EXPECT_EQ(shown(authored->default_value(find(*authored, "/trip::start"))), "Instant 2026-07-03T21:00:00+02:00");
  EXPECT_EQ(authored->origins(find(*authored, "/trip::length")).records.size(), 2U);
  EXPECT_EQ(authored->origins(find(*authored, "/trip::length")).records[0].source, "phone-gps-export-7");
  EXPECT_EQ(authored->origins(find(*authored, "/trip::length")).elided, 2U);

  // The same document through its compiled streams.
  Resolver context = tulm_library_context(data_dir());
  const auto rulm = compile_tulm(source, context);
  ASSERT_TRUE(rulm) << rulm.error().display();
  const auto dulm = denormalize(*rulm);
  ASSERT_TRUE(dulm);
  auto from_rulm = open_tulm_rulm_stream(*rulm, data_dir());
  auto from_dulm = open_tulm_stream(*dulm, data_dir());
  ASSERT_TRUE(from_rulm && from_dulm);
  for (const TulmAdapter* other : {&*from_rulm, &*from_dulm}) {
    // Equal counts come first, since the loop uses one id for both trees. The comparison by id
    // also requires that every route numbers its nodes in the same order.
    ASSERT_EQ(other->node_count(), authored->node_count());
    for (NodeId id = 0; id < authored->node_count(); ++id) {
      EXPECT_EQ(tulm_node_path(*other, id), tulm_node_path(*authored, id));
      EXPECT_EQ(shown(other->default_value(id)), shown(authored->default_value(id))) << tulm_node_path(*other, id);
      EXPECT_EQ(other->origins(id), authored->origins(id));
    }
  }
}

TEST(TulmTree, LibraryContextFromTheConfiguration) {
  const Resolver context = tulm_library_context(data_dir());
  EXPECT_EQ(context.config.base_dir, data_dir());
  EXPECT_EQ(context.config.cache_dir, data_dir() + "/cache");
  EXPECT_EQ(context.config.registries.at("trip"), ".");
  EXPECT_EQ(context.config.registries.at("default"), ".") << "the document's directory serves the rest";

  const auto dir = std::filesystem::temp_directory_path() / ("nilvo-tulm-broken-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The same text that OpenErrors below expects to be refused, so the context has to fall back to
  // its defaults.
  std::ofstream(dir / "tulm.tulm") << ".!tulm\n!int\n";
  const Resolver broken = tulm_library_context(dir.string());
  EXPECT_EQ(broken.config.registries, (std::map<std::string, std::string, std::less<>>{{"default", "."}}));
  EXPECT_EQ(broken.config.base_dir, dir.string());
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(tulm_library_context(std::nullopt).config.base_dir);
}

TEST(TulmTree, OpenErrors) {
  EXPECT_EQ(open_tulm(".!tulm\n!int\n", std::nullopt).error().display(), "MetadataWithoutTargetError");
  EXPECT_EQ(open_tulm_rulm_stream(".!dulm\n", std::nullopt).error().display(), "FORMAT_KIND_ERROR (line 1)");
  EXPECT_EQ(open_tulm_stream(".!dulm\nx", std::nullopt).error().display(), "MISSING_FINAL_EOL_ERROR");
}

}  // namespace
}  // namespace nilvo
