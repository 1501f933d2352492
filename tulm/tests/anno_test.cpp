/*
 * Feeds short annotation and constraint strings to the readers and compares the parsed structures,
 * with a separate table for provenance instants. Small helpers build the expected constraint
 * values, so results are compared as whole vectors in source order. A refused string shows as an
 * absent result, which differs from a present but empty one, and several checks turn on that
 * difference.
 */
#include "tulm/src/anno/anno.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using Item = ConstraintItem;

// The body is given in its stored spelling, which can differ from the source: a slash inside it
// appears as backslash slash.
Item pattern(std::string body) { return Item{Item::Pattern{std::move(body)}}; }
// A missing bound is nullopt, not an empty string, so an open end stays distinct from an empty
// text.
Item range(std::optional<std::string> low, std::optional<std::string> high) {
  return Item{Item::Range{std::move(low), std::move(high)}};
}
Item members(std::vector<std::string> texts) { return Item{Item::Enumeration{std::move(texts)}}; }
Item ordering(std::string word) { return Item{Item::Ordering{std::move(word)}}; }

// The annotation, or an empty one after a failure.
Annotation read(const char* text) {
  // ADD_FAILURE is used because gtest's fatal assertions return without a value and so cannot
  // stand in a function returning an Annotation. The test goes on, comparing against the empty
  // annotation.
  auto annotation = parse_annotation(text);
  if (!annotation) ADD_FAILURE() << "absent: " << text;
  return annotation.value_or(Annotation{});
}

// One bad tail refuses the whole string: "!int re#a#b" has a letter after the closing delimiter,
// and "!int " ends in a blank. Nothing is returned for the good part in front.
TEST(Annotation, AbsentForms) {
  for (const char* text :
       {"", "int", "!", "!:", "!:kg x", "!:m2", "!:kg?src x", "!:kg?a'b", "!map<std/x>", "!map<>", "!map<int",
        "!abc/", "!int re#a#b", "!int re#a", "!int ", "!int  ", "!int /x/", "!int/x'/", "!int/x\\'/", "!int[0,']",
        "!int['0,1]", "!int[1,2,3]", "!int[0 ,1]", "!int[01]", "!int{}", "!int{a b}", "!int{a", "!int#5", "!int#(",
        "!int(..num", "!int(x)", "!int(..lex[de)", "!int(#[0,1] /a/)", "!int:", "!int:m2", "!int|", "!int|/x/",
        "!int'", "!int!", "!int re!a!", "!int|float map"}) {
    EXPECT_FALSE(parse_annotation(text)) << text;
  }
}

TEST(Annotation, Reads) {
  const auto unit_only = parse_annotation("!:kg");
  ASSERT_TRUE(unit_only);
  EXPECT_EQ(unit_only->type_name, "");
  EXPECT_EQ(unit_only->unit, "kg");
  EXPECT_FALSE(unit_only->provenance);

  // The compact instant comes back as written, since parsing leaves normalizing to a separate
  // function.
  const auto rate = parse_annotation("!:kbps?src@20240102T030405Z");
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->unit, "kbps");
  EXPECT_EQ(rate->provenance, "src@20240102T030405Z");

  // A bare "?" yields a present, empty provenance, while a string without "?" yields none.
  const auto empty_provenance = parse_annotation("!:kg?");
  ASSERT_TRUE(empty_provenance);
  EXPECT_EQ(empty_provenance->provenance, "");
  EXPECT_EQ(read("!int?").provenance, "");

  const auto map = parse_annotation("!map");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type_name, "map");
  EXPECT_FALSE(map->map_element);
  EXPECT_EQ(read("!map<int>").map_element, "int");

  const auto with_pattern = parse_annotation("!int/x/");
  ASSERT_TRUE(with_pattern);
  EXPECT_EQ(with_pattern->type_name, "int");
  EXPECT_EQ(with_pattern->constraints, std::vector{pattern("x")});

  // A slash may join parts of a name or open a pattern. "abc/def" has no closing slash and is all
  // name, whereas "int/x/" above is a type with a pattern.
  EXPECT_EQ(read("!abc/def").type_name, "abc/def");
  EXPECT_EQ(read("!std/time/date").type_name, "std/time/date");
  EXPECT_EQ(read("!std/num/x/^y/").constraints, std::vector{pattern("^y")});

  // A bare slash in an "re" body is stored escaped, and one already escaped is not escaped again,
  // so a/b and a\/b give the same pattern.
  EXPECT_EQ(read("!int re#a/b#").constraints, std::vector{pattern("a\\/b")});
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(read("!int re#a\\/b# re%c%").constraints, (std::vector{pattern("a\\/b"), pattern("c")}));
  // The delimiter ends an "re" body even after a backslash.
  EXPECT_EQ(read("!int re#a\\#").constraints, std::vector{pattern("a\\")});
  EXPECT_EQ(read("!int/a\\/b/").constraints, std::vector{pattern("a\\/b")});

  // A unit belongs to the union member it follows. Here "s" goes to float and the leading type has
  // none; the next case is the reverse.
  const auto member_unit = parse_annotation("!int|float:s");
  ASSERT_TRUE(member_unit);
  EXPECT_FALSE(member_unit->unit);
  // This must stop the test on a wrong size, because the next lines index the first member.
  ASSERT_EQ(member_unit->members.size(), 1U);
  EXPECT_EQ(member_unit->members[0].name, "float");
  EXPECT_EQ(member_unit->members[0].unit, "s");

  const auto own_unit = parse_annotation("!int:s|float");
  ASSERT_TRUE(own_unit);
  EXPECT_EQ(own_unit->unit, "s");
  EXPECT_FALSE(own_unit->members[0].unit);

  // Constraints bind to the nearest member too, so the leading type's list stays empty.
  const auto member_range = parse_annotation("!int|null[0,1]");
  ASSERT_TRUE(member_range);
  EXPECT_TRUE(member_range->constraints.empty());
  EXPECT_EQ(member_range->members[0].constraints, std::vector{range("0", "1")});

  EXPECT_EQ(read("!float|std/num/inf").members[0].name, "std/num/inf");
  EXPECT_EQ(read("!float:m/s").unit, "m/s");
  EXPECT_EQ(parse_annotation("!int[0,10]"), parse_annotation("!int([0,10])"));
  EXPECT_EQ(read("!int[1,]").constraints, std::vector{range("1", std::nullopt)});
  EXPECT_EQ(read("!int[,]").constraints, std::vector{range(std::nullopt, std::nullopt)});
  // Two commas in a row keep an empty text as a member.
  EXPECT_EQ(read("!str{a,,b}").constraints, std::vector{members({"a", "", "b"})});
  EXPECT_EQ(read("!text(..lex[de])").constraints, std::vector{ordering("..lex[de]")});
  EXPECT_EQ(read("!str#[1,253]").constraints,
            (std::vector{Item{Item::Length{Item::Range{"1", "253"}}}}));
  // Within parentheses the items may touch one another, and the result keeps their written order.
  EXPECT_EQ(read("!str(#{2,4}..num/x/[a,b]{c})").constraints,
            (std::vector{Item{Item::Length{Item::Enumeration{{"2", "4"}}}}, ordering("..num"), pattern("x"),
                         range("a", "b"), members({"c"})}));
  // Non-ASCII characters ride in unit runs and provenances.
  EXPECT_EQ(read("!float:\xC3\xA5r?qu\xC3\xA9").provenance, "qu\xC3\xA9");
}

TEST(Annotation, TenThousandMembersReadInOnePass) {
  std::string text = "!int";
  // The leading "int" is not counted among the members, so the 10000 appended ones give a size of
  // exactly 10000.
  for (int k = 0; k < 10000; ++k) text += "|t" + std::to_string(k) + "[0,1]";
  const auto many = parse_annotation(text);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->members.size(), 10000U);
  EXPECT_EQ(many->members.back().name, "t9999");
  EXPECT_EQ(many->members.back().constraints, std::vector{range("0", "1")});
  // A final bar promises a member that never comes, which refuses the whole text despite the good
  // members before it.
  text += "|";
  EXPECT_FALSE(parse_annotation(text));
}

TEST(ConstraintLine, Reads) {
  EXPECT_EQ(parse_constraint_line("/^-?[0-9]+$/ ..num"), (std::vector{pattern("^-?[0-9]+$"), ordering("..num")}));
  EXPECT_EQ(parse_constraint_line("/^-?[0-9]+$/ ..num [0,65535]"),
            (std::vector{pattern("^-?[0-9]+$"), ordering("..num"), range("0", "65535")}));
  EXPECT_EQ(parse_constraint_line("{true,false}"), std::vector{members({"true", "false"})});
  EXPECT_EQ(parse_constraint_line("/a/ #[1,253]"), (std::vector{pattern("a"), Item{Item::Length{Item::Range{"1", "253"}}}}));
  EXPECT_EQ(parse_constraint_line("..num"), std::vector{ordering("..num")});
  EXPECT_EQ(parse_constraint_line("re#a/b# &port"), (std::vector{pattern("a\\/b"), Item{Item::NamedType{"port"}}}));
  // An empty or blank line is a valid line with no constraints, so the result is present and
  // empty.
  EXPECT_EQ(parse_constraint_line(""), std::vector<Item>{});
  EXPECT_EQ(parse_constraint_line(" \t "), std::vector<Item>{});
  EXPECT_EQ(parse_constraint_line("/a/[0,1]"), (std::vector{pattern("a"), range("0", "1")}));

  const auto base = parse_constraint_line("!b64 #[0,16]");
  ASSERT_TRUE(base);
  ASSERT_EQ(base->size(), 2U);
  // get_if gives null when the first item is of another kind, which the next assertion catches
  // before the pointer is used.
  const auto* annotation = std::get_if<Item::BaseAnnotation>(&(*base)[0].item);
  ASSERT_NE(annotation, nullptr);
  EXPECT_EQ(annotation->annotation->type_name, "b64");
  // Inside parentheses a blank in a pattern does not end the base annotation.
  const auto grouped = parse_constraint_line("!str(/a b/[0,1]) ..lex");
  ASSERT_TRUE(grouped);
  ASSERT_EQ(grouped->size(), 2U);
  EXPECT_EQ(std::get<Item::BaseAnnotation>((*grouped)[0].item).annotation->constraints,
            (std::vector{pattern("a b"), range("0", "1")}));
}

// An "re" pattern must be set apart by a blank, so "/a/re#b#" is refused although "/a/[0,1]"
// reads. A base annotation may not carry a provenance here.
TEST(ConstraintLine, AbsentForms) {
  for (const char* line : {".", "rex", "x re#a#", "!b64 ?x", "!b64?x", "/a/re#b#", "re#a#/b/", "&", "& x", "#5",
                           "/a", "[1,2", "{}", "!", "!int re#a", "'"}) {
    EXPECT_FALSE(parse_constraint_line(line)) << line;
  }
}

TEST(ProvenanceInstant, TestsAndNormalizes) {
  // For text that is not an instant, the normal form equals the input.
  struct Case {
    const char* text;
    bool instant;
    const char* normal;
  };
  const Case cases[] = {
      {"2024-01-02T03:04:05Z", true, "2024-01-02T03:04:05Z"},
      {"20240102T030405Z", true, "2024-01-02T03:04:05Z"},
      {"99999999T999999Z", true, "9999-99-99T99:99:99Z"},  // digits are not range-tested
      {"2024-01-02T03:04:05", false, "2024-01-02T03:04:05"},
      {"20240102X030405Z", false, "20240102X030405Z"},  // 16 bytes, not an instant: unchanged
      {"2024010203040506", false, "2024010203040506"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_provenance_instant(c.text), c.instant) << c.text;
    EXPECT_EQ(normalize_provenance_instant(c.text), c.normal) << c.text;
  }
}

}  // namespace
}  // namespace nilvo
