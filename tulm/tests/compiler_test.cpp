/*
 * Runs TULM sources through the compiler to a .rulm stream, and such streams through the
 * denormalizer to .dulm text, comparing exact output. The two wrappers return either the output or
 * the error's display text, so one expected column covers both outcomes. Further tests check which
 * fault wins when there are several, the limits on expansion and nesting, and that a stream
 * survives unbuilding and compiling again. Each compile through the wrapper gets its own Resolver,
 * so no row relies on an earlier one.
 */
#include "tulm/src/compiler/compiler.hpp"
#include "tulm/src/denorm/denorm.hpp"
#include "tulm/src/fmt/fmt.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

// The stream, or the error's display.
std::string compiled(std::string_view source) {
  Resolver context;
  auto stream = compile_tulm(source, context);
  return stream ? *stream : stream.error().display();
}

std::string denormalized(std::string_view stream) {
  auto out = denormalize(stream);
  return out ? *out : out.error().display();
}

// The views do not own their text. Rows need string literals or strings that outlive the table, as
// a temporary would leave a dangling view.
struct Case {
  std::string_view source;
  std::string_view expected;
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the printed source tells which row
// failed.
void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(compiled(c.source), c.expected) << c.source;
}

// Scopes nest by joining paths, so k under /p and then /a becomes /p/a::k. Reopening a scope with
// the same schema writes that directive once, and a surplus "()" at the root is harmless. Each
// array header starts a new row even when the previous one was empty: two "[/@items]" headers put
// n in row 1. "()" does not leave an array row, but "[]" does.
TEST(Compiler, DirectivesScopesAndMetadata) {
  // An annotation applies to the next assignment only, and a blank line or the end of input in
  // between is an error. Without one the type is str, though a unit alone adds no type: "!:km"
  // stays as it is. Constraints are written in a fixed order, so "#[1,3]/^a/..num" comes out with
  // the pattern first. A .!types import is used to resolve names such as &port and is not written
  // out, while .!units is kept.
  run_table({
      {".!tulm\n# nothing\n// doc\n", ".!rulm\n"},
      {".!tulm 1.0\n.!types std/core\n.!units acme/u\n", ".!rulm\n.!units acme/u\n"},
      {".!tulm\n.!dulm\n", "FORMAT_KIND_ERROR (line 2)"},
      {".!tulm\nx=1\n.!verbatim\n", "VerbatimContextError"},
      {".!tulm\n.!verbatim\n.!verbatim\n", "VerbatimContextError"},
      {".!tulm\n.?gps phone log\n(/p)\n(/a schema:s)\nk=1\n()\n(/a schema:s)\n()\n()\n",
       ".!rulm\n.?gps phone log\n.!schema:/p/a s\n!str'/p/a::k=1\n"},
      {".!tulm\n(/a schema:x|y)\n", "SchemaDelegationError"},
      // The lexer refuses a third word before the compiler sees the header.
      {".!tulm\n(/a schema:s other)\n", "INVALID_KEY_ERROR (line 2)"},
      // Lines compile as they lex, yet a later line that does not lex still wins.
      {".!tulm\nx=$.nope\n(/a schema:s other)\n", "INVALID_KEY_ERROR (line 3)"},
      {".!tulm\n[/@t]\nk=1\n[/@t]\nk=2\n[]\nk=3\n", ".!rulm\n!str'/@t/0::k=1\n!str'/@t/1::k=2\n!str'::k=3\n"},
      {".!tulm\n(/db)\n[/@items]\n[/@items]\nn=1\n", ".!rulm\n!str'/db/@items/1::n=1\n"},
      {".!tulm\n[/@t]\n()\nk=1\n", ".!rulm\n!str'/@t/0::k=1\n"},
      {".!tulm\n!int\n\nx=1\n", "MetadataWithoutTargetError"},
      {".!tulm\n!int\n", "MetadataWithoutTargetError"},
      {".!tulm\n?gps\n?gps\nx=1\n", "MetadataWithoutTargetError"},
      {".!tulm\n!int\n!int\nx=1\n", "MetadataWithoutTargetError"},
      {".!tulm\n(/srv)\n!int\nport=8080\n()\nname=x\n", ".!rulm\n!int'/srv::port=8080\n!str'::name=x\n"},
      {".!tulm\n!:km\nd=2\n?src\ne=3\n", ".!rulm\n!:km'::d=2\n!str?src'::e=3\n"},
      {".!tulm\n!str(#[1,3]/^a/..num)\ns=ab\n", ".!rulm\n!str/^a/#[1,3]..num'::s=ab\n"},
      {".!tulm\n?gps@20260703T210000Z#p1;cam;+2\nx=1\n",
       ".!rulm\n!str?gps@2026-07-03T21:00:00Z#p1;cam;+2'::x=1\n"},
      {".!tulm\n?gps;+x\nx=1\n", "invalid provenance annotation: ?gps;+x"},
      {".!tulm\n?+2\nx=1\n", "invalid provenance annotation: ?+2"},
      {".!tulm\n!int:furlongs\nx=1\n",
       "unknown unit 'furlongs' (not built-in, not defined by any .!units import)"},
      {".!tulm\n!float:km/h\nv=3\n", ".!rulm\n!float:km/h'::v=3\n"},
      {".!tulm\n.!types std/net\n&port [1,9]\np=8\n", ".!rulm\n!std/net/port[1,9]'::p=8\n"},
      {".!tulm\n&port\np=8\n", "SchemaResolutionError"},
      {".!tulm\n.!types std/net\n&port ..num\np=8\n", "span constraints are not valid in a data annotation: &port ..num"},
      {".!tulm\n(/a)\n(/b)\n()\n()\n()\nk=1\n", ".!rulm\n!str'::k=1\n"},
      {".!tulm\n!map\n/a::b=k:1\n", "'::' is not allowed in a path (namespace/array/map-assign) position"},
  });
}

TEST(Compiler, ALexerFaultFarPastACompilerFaultStillWins) {
  std::string source = ".!tulm\nx=$.nope\n";
  for (int i = 0; i < 600; ++i) source += "k=1\n";
  source += "(/a schema:s other)\n";
  EXPECT_EQ(compiled(source), "INVALID_KEY_ERROR (line 603)");
  // The header line is 20 bytes with its line feed. Cutting it off leaves a source that lexes, so
  // the compiler's own fault shows.
  source.resize(source.size() - 20);
  EXPECT_EQ(compiled(source), "UndefinedReferenceError");
}

// Variables are replaced during compiling, but field references stay and get their full path:
// within /n, "$a/" becomes "$n::a/", the slash being plain text. A doubled dollar sign stays
// doubled. For a union, the value picks the member, so "inf" gets std/num/inf and "1.5" gets
// float. An annotation before a variable is used up there and does not reach the next field.
TEST(Compiler, NamesAndValues) {
  run_table({
      {".!tulm\n\"k\"=1\n\"k k\"=2\n", ".!rulm\n!str'::k=1\n!str'::\"k k\"=2\n"},
      {".!tulm\nx=$$5\n", ".!rulm\n!str'::x=$$5\n"},
      {".!tulm\n.v=a$$b\nx=$.v\n", ".!rulm\n!str'::x=a$$b\n"},
      {".!tulm\n.v=x$y\n", "field references are not allowed in a variable definition: x$y"},
      {".!tulm\nx=$.nope\n", "UndefinedReferenceError"},
      {".!tulm\nx=$\n", "UndefinedReferenceError"},
      {".!tulm\n(/n)\nx=$a/\ny=$db/x::y\n()\nz=$q\n", ".!rulm\n!str'/n::x=$n::a/\n!str'/n::y=$n/db/x::y\n!str'::z=$q\n"},
      {".!tulm\nx=$@.L\n", "VariableContextError"},
      {".!tulm\n.!verbatim\n.v=1\n", "VerbatimContextError"},
      {".!tulm\n.!verbatim\nx=$.v $y\n", ".!rulm\n.!verbatim\n!str'::x=$.v $y\n"},
      {".!tulm\n!float|std/num/inf\na=inf\n!float|std/num/inf\nb=1.5\n",
       ".!rulm\n!std/num/inf'::a=inf\n!float'::b=1.5\n"},
      {".!tulm\n!int\n.v=3\nx=1\n", ".!rulm\n!str'::x=1\n"},
  });
  Resolver context;
  const auto mismatch = compile_tulm(".!tulm\n# x\n!float|std/num/inf\nc=abc\n", context);
  // The whole error is compared here, not just its text. The line is that of the value, 4, with
  // the comment line counted.
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), TulmError::app({ErrorCode::TypeMismatch, 4, "'abc' fits no member of the union"}));
  EXPECT_EQ(mismatch.error().display(), "TypeMismatchError: 'abc' fits no member of the union (line 4)");
}

// "+=" appends one element and ";=" splits at semicolons, keeping empty pieces: "x;;y" gives three
// elements and an empty value gives one. ":=" splits at bars and each piece needs its own
// operator, so "x=1|y" fails. "+:=" adds a row even if it repeats the last, and a later "[/a/@t]"
// continues the same numbering. A record variable can be expanded inside a scope but not at the
// root.
TEST(Compiler, CollectionOperators) {
  run_table({
      {".!tulm\n/a/@l+=x\n/a/@l+=y\n", ".!rulm\n!str'/a/@l::0=x\n!str'/a/@l::1=y\n"},
      {".!tulm\n/a/@l;=x;;y\n/a/@m;=\n", ".!rulm\n!str'/a/@l::0=x\n!str'/a/@l::1=\n!str'/a/@l::2=y\n!str'/a/@m::0=\n"},
      {".!tulm\n..L+=p\n..L;=q;r\n/a/@l+=$@.L\n", ".!rulm\n!str'/a/@l::0=p\n!str'/a/@l::1=q\n!str'/a/@l::2=r\n"},
      {".!tulm\n/a/@l+=$@.M\n", "UndefinedReferenceError"},
      {".!tulm\n/a:=x=1|y=2\n", ".!rulm\n!str'/a::x=1\n!str'/a::y=2\n"},
      {".!tulm\n/a:=x=1|y\n", "DelimiterCollisionError"},
      {".!tulm\n/a:=\n", "DelimiterCollisionError"},
      {".!tulm\n/a/@t+:=k=1\n/a/@t+:=k=1\n[/a/@t]\nk=2\n",
       ".!rulm\n!str'/a/@t/0::k=1\n!str'/a/@t/1::k=1\n!str'/a/@t/2::k=2\n"},
      {".!tulm\n/a:=@tags;=x;y|n=1\n", ".!rulm\n!str'/a/@tags::0=x\n!str'/a/@tags::1=y\n!str'/a::n=1\n"},
      {".!tulm\n/a:=my key=1\n", ".!rulm\n!str'/a::\"my key\"=1\n"},
      {".!tulm\n/.T:=k=1|j=2\n(/p)\n$/.T\n", ".!rulm\n!str'/p::k=1\n!str'/p::j=2\n"},
      {".!tulm\n/.T:=k=1\n$/.T\n", "VariableContextError"},
      {".!tulm\n(/p)\n$/.U\n", "UndefinedReferenceError"},
      {".!tulm\n!map<int>\n/m=a:1;b:2\n!map\n/n={}\n", ".!rulm\n!int'/m::a=1\n!int'/m::b=2\n"},
      {".!tulm\n!map\n/m=:1\n", "INVALID_KEY_ERROR (line 3)"},
      {".!tulm\n!map\n/m=a\n", "DelimiterCollisionError"},
      {".!tulm\n!map:kg\n/m=a:1\n", "a map annotation admits neither a unit nor inline constraints"},
      {".!tulm\n!int\n/a/@l;=1;2\n", ".!rulm\n!int'/a/@l::0=1\n!int'/a/@l::1=2\n"},
  });
}

TEST(Compiler, Bounds) {
  // Thirty doubling variables would reach 2^30 times the seed.
  std::string doubling = ".!tulm\n.v0=abcdefghijklmnop\n";
  for (int i = 1; i <= 30; ++i)
    doubling += ".v" + std::to_string(i) + "=$.v" + std::to_string(i - 1) + "$.v" + std::to_string(i - 1) + "\n";
  doubling += "x=$.v30\n";
  EXPECT_EQ(compiled(doubling), "expansion exceeds 16777216 bytes at line 23");

  // Many lines, each below the value bound, past the output bound.
  // Values of 8 MiB, each below the value bound, past the 64 MiB output bound.
  std::string lines = ".!tulm\n.v0=abcdefghijklmnop\n";
  for (int i = 1; i <= 19; ++i)
    lines += ".v" + std::to_string(i) + "=$.v" + std::to_string(i - 1) + "$.v" + std::to_string(i - 1) + "\n";
  for (int i = 0; i < 9; ++i) lines += "x" + std::to_string(i) + "=$.v19\n";
  EXPECT_EQ(compiled(lines), "expansion exceeds 67108864 bytes at line 29");

  std::string nested = ".!tulm\n";
  // None of these headers is closed, so the depth grows by one per line until the limit stops it.
  for (int i = 0; i < 300; ++i) nested += "(/n" + std::to_string(i) + ")\n";
  EXPECT_EQ(compiled(nested), "scopes nested deeper than 256");
}

// A reference takes the latest value set above it: "x=$x" alone is undefined, but after x=1,
// "$x$x" gives 11. A name ends before ".", "@" or a dangling "::", while a slash continues it, so
// "$x/y" does not find x. Line endings, comments and a missing final line feed are kept as they
// are. The verbatim directive must come before the first assignment and turns expansion off.
TEST(Denormalize, Table) {
  const std::vector<Case> cases = {
      {".!rulm\n!int'::x=5\n!int'::y=$x\n", ".!dulm\n!int'::x=5\n!int'::y=5\n"},
      {".!rulm\n!str'::x=$$x\n", ".!dulm\n!str'::x=$x\n"},
      {".!rulm\n!str'::x=a\n!str'::y=$x.y|$x::|$x@\n", ".!dulm\n!str'::x=a\n!str'::y=a.y|a::|a@\n"},
      {".!rulm\n!str'::x=a\n!str'::y=$x/y\n", "UndefinedReferenceError"},
      {".!rulm\n!str'/x::y=b\n!str'::z=$x/y\n", "UndefinedReferenceError"},
      {".!rulm\n!str'/a::x=b\n!str'::z=$a::x $/a::x\n", ".!dulm\n!str'/a::x=b\n!str'::z=b b\n"},
      {".!rulm\n!str'::x=a$\n", "UndefinedReferenceError"},
      {".!rulm\n!str'::x=$y\n", "UndefinedReferenceError"},
      {".!rulm\n!str'::x=$x\n", "UndefinedReferenceError"},
      {".!rulm\n!str'::x=1\n!str'::x=$x$x\n!str'::y=$x\n", ".!dulm\n!str'::x=1\n!str'::x=11\n!str'::y=11\n"},
      {".!rulm\n!str'::x=$.v\n", "unresolved variable in .rulm: $.v"},
      {".!rulm\n.!verbatim\n!str'::x=$x\n", ".!dulm\n!str'::x=$x\n"},
      {".!rulm\n!str'::a=1\n.!verbatim\n", "VerbatimContextError"},
      {".!rulm\n.!verbatim x\n", "VerbatimContextError"},
      {".!rulm\n.!verbatimX\n", ".!dulm\n.!verbatimX\n"},
      {".!rulm 1\n", ".!dulm\n"},
      {".!rulm\r\n!str'::x=1\r\n!str'::y=$x", ".!dulm\r\n!str'::x=1\r\n!str'::y=1"},
      {".!rulm\n  !:m\n!:m'/a::x=5\n", ".!dulm\n  !float:m\n!:m'/a::x=5\n"},
      {".!rulm\n# $x\n.!types std/time\n", ".!dulm\n# $x\n.!types std/time\n"},
      {".!dulm\n", "FORMAT_KIND_ERROR (line 1)"},
      {"#!x\n.!tulm\n", "FORMAT_KIND_ERROR (line 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(denormalized(c.source), c.expected) << c.source;
  EXPECT_EQ(expand_unit_shorthand("\t!:kg\n"), "\t!float:kg\n");
  // A line without the unit shorthand yields no result rather than a copy of itself.
  EXPECT_FALSE(expand_unit_shorthand("!km\n"));

  // Each line names the one before twice.
  std::string doubling = ".!rulm\n!str'::v0=" + std::string(64, 'a') + "\n";
  for (int i = 1; i <= 30; ++i)
    doubling += "!str'::v" + std::to_string(i) + "=$v" + std::to_string(i - 1) + "$v" + std::to_string(i - 1) + "\n";
  // Only the start of the message is compared, and at most 80 characters are printed, since a
  // failure could otherwise dump an enormous text.
  EXPECT_TRUE(denormalized(doubling).starts_with("expansion exceeds ")) << denormalized(doubling).substr(0, 80);
}

// Sources of this suite: compile, unbuild, compile again gives the same stream.
TEST(Compiler, RoundTripsThroughUnbuild) {
  const std::vector<std::string_view> sources = {
      ".!tulm\n.!units acme/u\n(/srv)\n!int\nport=8080\n@hosts;=a;b\n()\n[/@jobs]\nname=backup\n[/@jobs]\nname=sync\n",
      ".!tulm\n# configuration\n(/db)\nhost=localhost\n!std/net/port\nport=5432\n/@replicas+:=host=r1|port=1\n"
      "/@replicas+:=host=r2|port=2\n()\n.base=/srv/data\n(/paths)\nlogs=$.base/logs\ncache=$.base/cache\n()\n"
      "[/t/@rows]\nid=1\nname=Ada\n[/t/@rows]\nid=2\nname=Grace\n[]\n..tags+=red\n..tags;=green;blue\n/@colours+=$@.tags\n",
      ".!tulm\n?gps@2026-07-03T21:00:00Z\n!float:km\n/trip::length=1.5\n!map<int>\n/counts=a:1;b:2\n/a:=x=1|y=two\n",
  };
  for (std::string_view source : sources) {
    const std::string first = compiled(source);
    // The wrapper returns error text on failure, so the header is what shows that this is a
    // stream.
    ASSERT_TRUE(first.starts_with(".!rulm\n")) << first;
    const auto text = unbuild(first);
    ASSERT_TRUE(text) << text.error().display();
    // The unbuilt text need not match the source, as variables are already replaced in the stream.
    // Only the two streams must agree.
    EXPECT_EQ(compiled(*text), first) << *text;
  }
}

}  // namespace
}  // namespace nilvo
