/*
 * Drives canonical assignments to formatted text by three routes: hand-built records go into
 * format_tulm, stream text goes into unbuild, and a TulmBuilder is finished with
 * builder_finish_canonical. Results are compared byte for byte, so spacing, blank lines and the
 * final newline are part of the contract. The smaller helpers, split_namespace,
 * classify_assignment and normalise_directive, are also checked directly. Formatted output from
 * unbuild and the builder is then fed back to the lexer as a data file, which ties the formatter's
 * choices to what the lexer accepts.
 */
#include "tulm/src/builder/builder.hpp"
#include "tulm/src/fmt/fmt.hpp"
#include "tulm/src/lexer/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Dereferences the result unchecked, so the path must be one that split_namespace accepts. An
// empty path is accepted and gives no segments, which is how the root cases are made.
std::vector<std::string> segments_of(std::string_view path) { return *split_namespace(path); }

// The braces fill the record by position, with the notes between field and value although they are
// the last parameter here. Field and value are both strings, so swapping them would still compile.
CanonicalLine assign(std::string_view ns, std::string field, std::string value, std::vector<std::string> notes = {}) {
  return {CanonicalLine::Assignment{segments_of(ns), std::move(field), std::move(notes), std::move(value)}};
}
CanonicalLine blank() { return {CanonicalLine::Blank{}}; }
CanonicalLine text(std::string t) { return {CanonicalLine::Text{std::move(t)}}; }

TEST(Format, Forms) {
  struct Case {
    const char* name;
    std::vector<CanonicalLine> records;
    const char* expected;
  };
  const std::string v31(31, 'v');
  const std::string v32(32, 'v');
  const std::string v33(33, 'v');
  // "/x:=a=" + 32 + "|b=" + 31 is 72 bytes; one more is 73.
  std::vector<Case> cases;
  cases.push_back({"full path", {assign("x/y", "a", "1")}, "/x/y::a=1\n"});
  // Two plain assignments in one namespace fold into a map line, while the single one above keeps
  // its full path.
  cases.push_back({"map line", {assign("x", "a", "1"), assign("x", "b", "2")}, "/x:=a=1|b=2\n"});
  // The note belongs to b alone, yet the whole group becomes a section, with the note on the line
  // above its field.
  cases.push_back({"annotation", {assign("x", "a", "1"), assign("x", "b", "2", {"!int"})}, "(/x)\na=1\n!int\nb=2\n()\n"});
  cases.push_back({"blank inside", {assign("x", "a", "1"), blank(), assign("x", "b", "2")}, "(/x)\na=1\n\nb=2\n()\n"});
  // An "@" segment at the end with an empty field marks an item of a value list. Two items share
  // one ";=" line, and a single item uses "+=".
  cases.push_back({"value list", {assign("x/@l", "", "u"), assign("x/@l", "", "v")}, "/x/@l;=u;v\n"});
  cases.push_back({"one item", {assign("x/@l", "", "u")}, "/x/@l+=u\n"});
  // The index groups assignments into rows and is not printed: both fields of row 0 share a line,
  // and row 1 starts another.
  cases.push_back({"rows",
                   {assign("x/@t/0", "a", "1"), assign("x/@t/0", "b", "2"), assign("x/@t/1", "a", "3")},
                   "/x/@t+:=a=1|b=2\n/x/@t+:=a=3\n"});
  // A field below a row has no one-line form, so the array is opened as a section and the rest of
  // the path, "/sub", is written relative to it.
  cases.push_back({"row sub-namespace", {assign("x/@t/0/sub", "f", "1")}, "[/x/@t]\n(/sub)\nf=1\n()\n[]\n"});
  // Without an "@" segment before it, 0 is an ordinary segment, and the two assignments are not
  // even folded into a map line.
  cases.push_back({"index without array", {assign("x/0", "a", "1"), assign("x/0", "b", "2")}, "/x/0::a=1\n/x/0::b=2\n"});
  cases.push_back({"root", {assign("", "a", "1"), assign("", "b", "2")}, "a=1\nb=2\n"});
  cases.push_back({"empty", {}, "\n"});
  // Values that would change meaning in a one-line form.
  cases.push_back({"bar in map", {assign("x", "a", "1|2"), assign("x", "b", "2")}, "(/x)\na=1|2\nb=2\n()\n"});
  cases.push_back({"bar in list", {assign("x/@l", "", "1|2"), assign("x/@l", "", "3")}, "/x/@l;=1|2;3\n"});
  // The separator decides which values fit: "|" is harmless in the list above, but ";" would split
  // "1;2" into two items, so each item gets its own "+=" line.
  cases.push_back({"semicolon in list", {assign("x/@l", "", "1;2"), assign("x/@l", "", "3")}, "/x/@l+=1;2\n/x/@l+=3\n"});
  cases.push_back({"edge blank in map", {assign("x", "a", " 1"), assign("x", "b", "2")}, "(/x)\na= 1\nb=2\n()\n"});
  cases.push_back({"edge tab in list", {assign("x/@l", "", "u\t"), assign("x/@l", "", "v")}, "/x/@l+=u\t\n/x/@l+=v\n"});
  cases.push_back({"edge blank in rows", {assign("x/@t/0", "a", "1 "), assign("x/@t/0", "b", "2")}, "[/x/@t]\na=1 \nb=2\n[]\n"});
  cases.push_back({"braces in map", {assign("x", "a", "{}"), assign("x", "b", "2")}, "(/x)\na={}\nb=2\n()\n"});
  cases.push_back({"braces in list", {assign("x/@l", "", "{}"), assign("x/@l", "", "3")}, "/x/@l;={};3\n"});
  cases.push_back({"empty in map", {assign("x", "a", ""), assign("x", "b", "2")}, "/x:=a=|b=2\n"});
  // An empty value is allowed in a map line but not in a list, where it sends both items to "+="
  // lines.
  cases.push_back({"empty in list", {assign("x/@l", "", ""), assign("x/@l", "", "3")}, "/x/@l+=\n/x/@l+=3\n"});
  cases.push_back({"text splits a group", {assign("x", "a", "1"), text("# c"), assign("x", "b", "2")},
                   "/x::a=1\n# c\n/x::b=2\n"});
  // The records hold no blanks; the formatter itself puts an empty line before and after a
  // section.
  cases.push_back({"sections set apart",
                   {assign("y", "q", "0"), assign("x", "a", "1", {"!int"}), assign("x", "b", "2"), assign("z", "q", "0")},
                   "/y::q=0\n\n(/x)\n!int\na=1\nb=2\n()\n\n/z::q=0\n"});
  cases.push_back({"directives together",
                   {text(".!tulm"), text(".!schema:s"), assign("x", "a", "1")}, ".!tulm\n.!schema:s\n\n/x::a=1\n"});
  // Blanks at the start and end are dropped, and the one between the groups stays.
  cases.push_back({"blank runs",
                   {blank(), assign("x", "a", "1"), blank(), assign("y", "a", "1"), blank()}, "/x::a=1\n\n/y::a=1\n"});
  // Field c comes after the sub-namespace but still belongs to row 0, so "()" must close "/s"
  // first. Row 1 starts by repeating the array header, and one "[]" ends both rows.
  cases.push_back({"rows, then sub-namespaces",
                   {assign("x/@t/0", "a", "1"), assign("x/@t/0/s", "b", "2"), assign("x/@t/0", "c", "3"),
                    assign("x/@t/1", "a", "4")},
                   "[/x/@t]\na=1\n(/s)\nb=2\n()\nc=3\n[/x/@t]\na=4\n[]\n"});
  for (auto& c : cases) {
    const std::string out = format_tulm(std::move(c.records));
    if (c.expected != nullptr) EXPECT_EQ(out, c.expected) << c.name;
  }
  // The count is 6 + 32 + 3 + 31 = 72 and leaves out the newline. This guards the two checks
  // below, which rely on sitting exactly at the bound and one byte past it.
  EXPECT_EQ(("/x:=a=" + v32 + "|b=" + v31).size(), 72u);
  EXPECT_EQ(format_tulm({assign("x", "a", v32), assign("x", "b", v31)}), "/x:=a=" + v32 + "|b=" + v31 + "\n");
  EXPECT_EQ(format_tulm({assign("x", "a", v33), assign("x", "b", v31)}),
            "(/x)\na=" + v33 + "\nb=" + v31 + "\n()\n");
  // The same bound for value lists and rows.
  EXPECT_EQ(format_tulm({assign("x/@l", "", v32 + v31), assign("x/@l", "", "a")}), "/x/@l;=" + v32 + v31 + ";a\n");
  // "/x/@l;=" is 7 bytes and the long value 63, so ";a" above ends at 72 and ";ab" here at 73,
  // which splits the list into one line per item.
  EXPECT_EQ(format_tulm({assign("x/@l", "", v32 + v31), assign("x/@l", "", "ab")}),
            "/x/@l+=" + v32 + v31 + "\n/x/@l+=ab\n");
  // The prefix "/x/@t+:=a=" is 10 bytes and the value 32 + 30 = 62, giving 72. The next check adds
  // one byte and the row moves into a section.
  EXPECT_EQ(format_tulm({assign("x/@t/0", "a", v32 + v31.substr(1))}), "/x/@t+:=a=" + v32 + v31.substr(1) + "\n");
  EXPECT_EQ(format_tulm({assign("x/@t/0", "a", v32 + v31)}), "[/x/@t]\na=" + v32 + v31 + "\n[]\n");
}

TEST(Format, Classes) {
  const auto cls = [](std::string_view ns, std::string field) {
    return classify_assignment(std::get<CanonicalLine::Assignment>(assign(ns, std::move(field), "1").line));
  };
  EXPECT_EQ(cls("a/@b", ""), (AssignmentClass{AssignmentClassKind::ValueArray, {"a", "@b"}}));
  EXPECT_EQ(cls("", "f"), (AssignmentClass{AssignmentClassKind::Root, {}}));
  // The class path stops at the "@" segment, dropping the index and what follows, so a row and its
  // sub-namespaces share one class. A second number after the index, as in the next check, makes
  // it a plain namespace.
  EXPECT_EQ(cls("a/@b/3/c", "f"), (AssignmentClass{AssignmentClassKind::MapArray, {"a", "@b"}}));
  EXPECT_EQ(cls("a/@b/3/4", "f").kind, AssignmentClassKind::Namespace);
  EXPECT_EQ(cls("a/3", "f").kind, AssignmentClassKind::Namespace);
}

TEST(Unbuild, Lines) {
  struct Case {
    const char* stream;
    const char* expected;
  };
  // The format line becomes ".!tulm", and an inline annotation before "'" moves to a line of its
  // own; "!str" is left out, though its "?src" part is kept. A "$" is doubled coming from .dulm,
  // where it is literal, and left alone coming from .rulm. Lines that cannot be split into a path
  // and value pass through, as does a namespace such as "/a//b" that split_namespace refuses.
  const Case cases[] = {
      {".!dulm\n", ".!tulm\n"},
      {".!rulm\n", ".!tulm\n"},
      {".!dulm\n!int'/x::a=1\n!int'/x::b=2\n", ".!tulm\n\n(/x)\n!int\na=1\n!int\nb=2\n()\n"},
      {".!dulm\n/x::a=1\n/x::b=2\n", ".!tulm\n\n/x:=a=1|b=2\n"},
      {".!dulm\n/x::a=p$q\n", ".!tulm\n\n/x::a=p$$q\n"},
      {".!rulm\n!int'/x::a=$q\n", ".!tulm\n\n!int\n/x::a=$q\n"},
      {".!dulm\n!str'/x::a=s\n", ".!tulm\n\n/x::a=s\n"},
      {".!dulm\n!str?src@2024-01-02T03:04:05Z'/x::a=s\n", ".!tulm\n\n?src@2024-01-02T03:04:05Z\n/x::a=s\n"},
      {".!dulm\n!float<kbps>'/x::a=3\n", ".!tulm\n\n!float<kbps>\n/x::a=3\n"},
      {".!dulm\n!re\"'\"/x::a=1\n", ".!tulm\n\n!re\"'\"/x::a=1\n"},
      {".!dulm\n!int'x=1\n", ".!tulm\n\n!int\nx=1\n"},
      {".!dulm\n/a//b::c=$\n", ".!tulm\n\n/a//b::c=$$\n"},
      {".!dulm\n/a::1c=2\n", ".!tulm\n\n/a::1c=2\n"},
      {".!dulm\n/a::0=2\n", ".!tulm\n\n/a::0=2\n"},
      {".!dulm\n/a/@l::0=u\n/a/@l::1=v\n", ".!tulm\n\n/a/@l;=u;v\n"},
      {".!dulm\nx::a=1\n/x::b=2\n", ".!tulm\n\n/x:=a=1|b=2\n"},
      {".!dulm\n::a=1\n/::b=2\n", ".!tulm\n\na=1\nb=2\n"},
      {".!dulm\n/a::b::c=1\n", ".!tulm\n\n/a::b::c=1\n"},
      {".!dulm\n/\"a::b\"::c=1\n", ".!tulm\n\n/\"a::b\"::c=1\n"},
      {".!dulm\nno equals here\n", ".!tulm\n\nno equals here\n"},
      {".!dulm\n!int'no equals\n", ".!tulm\n\n!int'no equals\n"},
      {"#!/bin/tulm\n.!dulm\n", ".!tulm\n"},
      {".!dulm 1.0\n", ".!dulm\n"},
      {".!dulm\n.!types   std/time  \n.?s  source one\n", ".!tulm\n.!types std/time\n.?s source one\n"},
      {".!dulm\n  \t/x::a=1 \r\n\n\n\n \n/y::a=2\n", ".!tulm\n\n/x::a=1 \n\n/y::a=2\n"},
      {".!dulm\n\xc2\xa0\xe3\x80\x80/x::a=1\n", ".!tulm\n\n/x::a=1\n"},
  };
  for (const auto& c : cases) {
    const auto out = unbuild(c.stream);
    // Guards the dereference below. A failed ASSERT leaves the whole test, so later cases do not
    // run.
    ASSERT_TRUE(out) << c.stream;
    EXPECT_EQ(*out, c.expected) << c.stream;
  }
}

TEST(Unbuild, RefusesOtherStreams) {
  const TulmError refusal =
      TulmError::other("unbuild expects a canonical .dulm or .rulm stream (with its format declaration)");
  // The declaration has to come before any content or comment, although the table above shows that
  // a leading "#!" line is skipped. ".!dulmx" shows that matching a prefix is not enough.
  for (const char* stream : {"", ".!tulm\n/x::a=1\n", "/x::a=1\n.!dulm\n", ".!dulmx\n", "# c\n.!rulm\n"}) {
    const auto out = unbuild(stream);
    ASSERT_FALSE(out) << stream;
    EXPECT_EQ(out.error(), refusal) << stream;
  }
}

TEST(Unbuild, Namespaces) {
  EXPECT_EQ(split_namespace("/a/@b/0"), (std::vector<std::string>{"a", "@b", "0"}));
  EXPECT_EQ(split_namespace("a/@b/0"), split_namespace("/a/@b/0"));
  EXPECT_EQ(split_namespace(""), std::vector<std::string>{});
  EXPECT_EQ(split_namespace("/"), std::vector<std::string>{});
  // Refused here are empty segments, a trailing slash, "@" without a name or followed by a digit,
  // quotes, hyphens and a "::" field part. A lone "/" is the root, but "//" is not.
  for (const char* bad : {"/a::b", "/a//b", "/a/", "/@", "/@1", "/\"a\"", "/a-b", "//"})
    EXPECT_FALSE(split_namespace(bad)) << bad;
  // For ".!tulm" the version is removed and the rest kept, while the directives below keep a
  // trailing number.
  EXPECT_EQ(normalise_directive(".!tulm  1.0.0 extra"), ".!tulm extra");
  EXPECT_EQ(normalise_directive(".!schema:s 1"), ".!schema:s 1");
  EXPECT_EQ(normalise_directive(".!cwulm 2"), ".!cwulm 2");
}

TEST(Lexer, SupportedVersions) {
  // Signs and leading zeros pass as long as the parts amount to 1, 1.0 or 1.0.0. This differs from
  // version_is_supported in the lexer tests, which refuses "+1" but accepts "001.2.3".
  for (const char* yes : {"1", "1.0", "1.0.0", "01.00", "+1.+0", "001"}) EXPECT_TRUE(is_supported_version(yes)) << yes;
  for (const char* no : {"", "2", "1.1", "1.0.0.0", "1.", ".1", "10", "1.0.1", "a", "0"})
    EXPECT_FALSE(is_supported_version(no)) << no;
}

// Every output line must read back: the formatted text lexes as a data file.
void expect_lexes(const std::string& tulm) {
  const auto fault = check_tulm_text(tulm, LexProfile::Data);
  EXPECT_FALSE(fault) << tulm << (fault ? lex_error_display(*fault) : "");
}

TEST(Unbuild, OutputLexes) {
  // The first stream mixes an annotated section, a list, rows with a sub-namespace and a root
  // field; the second holds values that cannot go on one line; the third keeps a "$" reference.
  const char* streams[] = {
      ".!dulm\n!int'/x::a=1\n/x::b=2\n/x/@l::0=u\n/x/@l::1=v\n/x/@t/0::a=1\n/x/@t/0/s::b=2\n/x/@t/1::a=3\n::r=4\n",
      ".!dulm\n/x::a=1|2\n/x::b= lead\n/x/@l::0=a;b\n/x/@l::1=c\n/p/@r/0::a={}\n/p/@r/0::b=1\n",
      ".!rulm\n/x::a=$y\n/x::b=2\n",
  };
  for (const char* stream : streams) {
    const auto out = unbuild(stream);
    ASSERT_TRUE(out) << stream;
    expect_lexes(*out);
  }
}

TEST(BuilderCanonical, FinishesFormatted) {
  TulmBuilder builder;
  // The calls run source, schema, types, but the expected text lists schema, types, source:
  // directive order comes from the finish step, not from the calls.
  declare_source(builder, "s1", "the feed");
  declare_schema(builder, "/x sch");
  ASSERT_TRUE(declare_type_library(builder, "std/time"));
  ASSERT_TRUE(builder_assign(builder, "/x::a", "int", "1"));
  ASSERT_TRUE(builder_assign(builder, "/x::b", "int", "2"));
  // A "str" assignment gets no annotation line, and its "$" is written as "$$" because the value
  // is literal.
  ASSERT_TRUE(builder_assign(builder, "/x::c", "str", "p$q"));
  const auto out = builder_finish_canonical(builder);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            ".!tulm\n.!schema:/x sch\n.!types std/time\n.?s1 the feed\n\n(/x)\n!int\na=1\n!int\nb=2\nc=p$$q\n()\n");
  expect_lexes(*out);
}

}  // namespace
}  // namespace nilvo
