/*
 * Checks the builder that writes TULM text one assignment at a time: which keys pass, what
 * accepted calls write, and which message each refusal gives. Calls gather lines, libraries and
 * sources in a TulmBuilder, and finishing renders the directives ahead of the assignments whatever
 * the call order. A source has to be declared in the same builder before a provenance can name it.
 * A refused assignment adds no line.
 */
#include "tulm/src/builder/builder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// The profile fixes which keys pass. A plus sign is valid after an array name such as "@l" but not
// after a plain name, and a number may be "0" but not "007".
TEST(KeyCheck, DataProfile) {
  struct Case {
    const char* key;
    bool valid;
  };
  const Case cases[] = {
      {"/a b", false},      {"/\"a b\"", true}, {"/a/@l+", true}, {"/a/l+", false}, {"a:", false},
      {"/a:", true},        {"/a/007", false},  {"/a/0", true},   {"/a//b", false}, {"a/b::c", true},
      {"a:b", false},       {"!int'/a", true},  {"!int'", true},  {"a'b", false},   {"/\"open", false},
      {"/@", false},        {"/@.x", true},     {"/\"\"", false},
  };
  // check_key returns a fault when there is one, so an empty result means the key is valid and the
  // negation turns it into the table's flag.
  for (const auto& c : cases) EXPECT_EQ(!check_key(c.key, LexProfile::Data), c.valid) << c.key;
}

// EXPECT_FALSE means accepted here, because the result is the fault. The word "re" is refused bare
// but accepted with "&" in front, and "~LEN" passes where "~Len" does not.
TEST(KeyCheck, LibraryProfiles) {
  EXPECT_FALSE(check_key("&int", LexProfile::TypeLibrary));
  EXPECT_TRUE(check_key("re", LexProfile::TypeLibrary));
  EXPECT_FALSE(check_key("&re", LexProfile::TypeLibrary));
  EXPECT_FALSE(check_key("int?", LexProfile::TypeLibrary));
  EXPECT_FALSE(check_key("~LEN", LexProfile::UnitLibrary));
  EXPECT_TRUE(check_key("~Len", LexProfile::UnitLibrary));
}

TEST(Builder, WritesCheckedLines) {
  TulmBuilder builder;
  ASSERT_TRUE(builder_assign(builder, "/ns::f", "int", "1"));
  // An empty value is allowed and leaves nothing after the equals sign.
  ASSERT_TRUE(builder_assign(builder, "::f", "str", ""));
  ASSERT_TRUE(builder_assign_with_unit(builder, "/a::rate", "float", "kbps", "3"));
  // The "::" inside quotes belongs to the name, so only the last one counts as the field
  // separator. A dollar sign past the first character is accepted and written unchanged.
  ASSERT_TRUE(builder_assign(builder, "/\"a::b\"::c", "str", "x$y"));
  ASSERT_TRUE(declare_type_library(builder, "std/time"));
  // Declaring the same library again succeeds but writes no second directive.
  ASSERT_TRUE(declare_type_library(builder, "std/time"));
  EXPECT_EQ(builder_finish(builder),
            ".!tulm\n.!types std/time\n!int'/ns::f=1\n!str'::f=\n!float:kbps'/a::rate=3\n!str'/\"a::b\"::c=x$y\n");
}

TEST(Builder, RefusesAndStaysUnchanged) {
  struct Case {
    const char* namepath;
    const char* type;
    const char* unit;  // null: no unit
    const char* value;
    const char* message;
  };
  // Each row expects the first fault found. The value "$x\n" has both a leading dollar sign and a
  // line break, and the message names the dollar sign, so that test runs first.
  const Case cases[] = {
      {"/a b::c", "int", nullptr, "1", "namepath '/a b::c' is not a valid canonical namepath"},
      {"/a/@l+", "int", nullptr, "1", "namepath '/a/@l+' ends with an assignment-operator sigil"},
      {"/a/b", "int", nullptr, "1", "namepath '/a/b' needs exactly one terminal ::field"},
      {"/a::b::c", "int", nullptr, "1", "namepath '/a::b::c' needs exactly one terminal ::field"},
      {"", "int", nullptr, "1", "namepath '' needs exactly one terminal ::field"},
      {"a::b", "int", nullptr, "1", "namepath 'a::b' has a namespace part that does not start with '/'"},
      {"/a::b", "in t", nullptr, "1", "type annotation 'in t' is not a valid type name"},
      {"/a::b", "float", "m2", "1", "'m2' is not a well-formed unit expression"},
      {"/a::b", "str", nullptr, "$x\n", "value for '/a::b' starts with '$' (reserved); embed it via std/enc"},
      {"/a::b", "str", nullptr, "x\ny", "value for '/a::b' contains a line break or NUL; embed it via std/enc"},
      {"/a::b", "str", nullptr, "x\ry", "value for '/a::b' contains a line break or NUL; embed it via std/enc"},
  };
  for (const auto& c : cases) {
    // A fresh builder with one good line per case lets the size and the finished text show whether
    // the refused call left anything behind.
    TulmBuilder builder;
    ASSERT_TRUE(builder_assign(builder, "/k::v", "int", "0"));
    auto result = c.unit ? builder_assign_with_unit(builder, c.namepath, c.type, c.unit, c.value)
                         : builder_assign(builder, c.namepath, c.type, c.value);
    // Stops the test on an unexpected success, since the next line reads the error.
    ASSERT_FALSE(result) << c.namepath;
    EXPECT_EQ(result.error().display(), c.message);
    EXPECT_EQ(builder.lines.size(), 1U) << c.namepath;
    // Finishing after the refusal gives the document of the one good line.
    EXPECT_EQ(builder_finish_canonical(builder), ".!tulm\n\n!int\n/k::v=0\n") << c.namepath;
  }
  TulmBuilder builder;
  // The explicit length 3 is needed because a plain C string would end at the NUL and pass only
  // "x".
  auto nul = builder_assign(builder, "/a::b", "str", std::string_view("x\0y", 3));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().display(), "value for '/a::b' contains a line break or NUL; embed it via std/enc");
  auto empty_field = builder_assign(builder, "::", "str", "x");
  ASSERT_FALSE(empty_field);
  auto library = declare_type_library(builder, "std time");
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().display(), "'std time' is not a valid type-library path");
  // Neither the refused assignments nor the refused library path left a trace.
  EXPECT_TRUE(builder.lines.empty());
  EXPECT_TRUE(builder.type_libraries.empty());
}

TEST(Builder, KeyCheckComesFirst) {
  // A namepath ending right after "::" already ends in ':' and fails the key check.
  TulmBuilder builder;
  auto result = builder_assign(builder, "/a::", "str", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "namepath '/a::' is not a valid canonical namepath");
}

TEST(Builder, Provenance) {
  TulmBuilder builder;
  declare_source(builder, "src", "the first");
  declare_source(builder, "other", "the second");
  // The entries are joined by semicolons, and the trailing 3 is written as "+3" for entries left
  // out. The compact instant is written in its long form.
  Provenance provenance{{{"src", "20240102T030405Z", "p-1"}, {"other", std::nullopt, std::nullopt}}, 3};
  ASSERT_TRUE(builder_assign(builder, "/a::n", "int", "7", &provenance));
  // A provenance with no entries and a zero count writes the same line as passing none: there is
  // no "?".
  Provenance none;
  ASSERT_TRUE(builder_assign(builder, "/a::m", "int", "8", &none));
  Provenance wide{{{"src", "2024-01-02T03:04:05Z", std::nullopt}}, 0};
  ASSERT_TRUE(builder_assign(builder, "/a::o", "int", "9", &wide));
  EXPECT_EQ(builder_finish(builder),
            ".!tulm\n.?src the first\n.?other the second\n"
            "!int?src@2024-01-02T03:04:05Z#p-1;other;+3'/a::n=7\n!int'/a::m=8\n!int?src@2024-01-02T03:04:05Z'/a::o=9\n");

  struct Case {
    Provenance provenance;
    const char* message;
  };
  // The form of an identifier is tested before its declaration: "-x" is undeclared as well, yet
  // the message is about its form. The count needs at least one entry to follow.
  const Case cases[] = {
      {{{}, 2}, "an elision marker (+2) needs at least one listed provenance entry"},
      {{{{"-x", std::nullopt, std::nullopt}}, 0},
       "provenance source id '-x' is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)"},
      {{{{"nope", std::nullopt, std::nullopt}}, 0}, "provenance source 'nope' is not declared (declare_source first)"},
      {{{{"src", "2024-1-2T03:04:05Z", std::nullopt}}, 0}, "provenance instant '2024-1-2T03:04:05Z' is not YYYY-MM-DDTHH:MM:SSZ"},
      {{{{"src", std::nullopt, "p 1"}}, 0},
       "data point identifier 'p 1' is not a valid identifier ([A-Za-z0-9_][A-Za-z0-9_-]*)"},
      // The entries are checked in order: a fault in the second still refuses all.
      {{{{"src", std::nullopt, std::nullopt}, {"nope", std::nullopt, std::nullopt}}, 0},
       "provenance source 'nope' is not declared (declare_source first)"},
  };
  for (const auto& c : cases) {
    auto result = builder_assign(builder, "/a::x", "int", "1", &c.provenance);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().display(), c.message);
  }
  // Only the three good assignments above remain after all the refusals.
  EXPECT_EQ(builder.lines.size(), 3U);

  // Declarations belong to one builder, so "src" is unknown in this new one.
  TulmBuilder undeclared;
  Provenance one{{{"src", std::nullopt, std::nullopt}}, 0};
  EXPECT_FALSE(builder_assign(undeclared, "/a::x", "int", "1", &one));
}

}  // namespace
}  // namespace nilvo
