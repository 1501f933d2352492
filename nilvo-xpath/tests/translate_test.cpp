/*
 * Runs XPath expressions through `translate_xpath` and compares each outcome with exact expected
 * text. `translated` folds a result into one string, the query followed by its notes as short
 * marks, or the error line alone. `check` feeds tables of rows through it, while the range and
 * nesting tests build sources or expected texts in code. Spacing, note order and error offsets are
 * therefore all held fixed by these tests.
 */
#include "nilvo-xpath/src/lib/xpath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// The three note texts are matched whole against what the translator emits, so rewording a note
// there means changing it here too; otherwise the full text shows up where a mark is expected.
constexpr std::string_view text_note =
    "text(): Nilvo's bare :: is the concatenated descendant text; XPath text() selects immediate text nodes "
    "(equal on leaf elements)";
// Expected for attribute steps of a main path only: `/a/@id` carries it, while `/a[@id]`, where
// the attribute is just a condition, carries no note.
constexpr std::string_view attribute_note =
    "@name: Nilvo gives a null for each element without the attribute; XPath selects nothing (and count() counts "
    "none)";
// Depends on how the step was written, not on the query text: `//a[1]` gets it, but
// `/a/descendant::b[1]` does not, although its query `/a//b[1]` also holds a "//".
constexpr std::string_view position_note =
    "[n] on //: XPath's abbreviated // positions within each parent; Nilvo positions within the hop's whole "
    "result list (equal when all matches share one parent)";

// The query text, then one line per note ("T" for the text() note, "P" for the position
// note, "A" for the attribute note); or the error's display text.
std::string translated(std::string_view source) {
  auto result = translate_xpath(source);
  // A failed translation has neither query nor notes, so the row's expected text is the error line
  // and nothing else.
  if (!result) return result.error().display();
  std::string out = result->query;
  for (const std::string& note : result->notes) {
    out += " +";
    // A note that matches none of the three is appended in full, so an unexpected one fails the
    // row with its wording visible. Marks keep the order of the notes: "+P +T +P" means three
    // notes, the first and last equal.
    out += note == text_note ? "T" : note == position_note ? "P" : note == attribute_note ? "A" : note;
  }
  return out;
}

// Both members are views, which is enough for rows made of string literals; text built at run time
// needs an owner, as in the range test below.
struct Row {
  std::string_view source;
  std::string_view want;
};

void check(std::initializer_list<Row> rows) {
  // EXPECT_EQ does not stop the loop, so one run reports every failing row, each with its source
  // expression.
  for (const Row& row : rows) EXPECT_EQ(translated(row.source), row.want) << row.source;
}

// Shared by all inputs whose path does not begin with a slash. That includes the empty text,
// `Count(/a)` because function names are case-sensitive, and `count /a` because the name counts as
// a call only when "(" follows directly.
constexpr std::string_view relative =
    "unsupported XPath construct: relative paths (Nilvo queries are root-anchored; start with / or //)";

// The lone root is written "^", and "." adds nothing to a path. self:: has no hop of its own, so
// `/a/self::b` becomes a condition on the element's name, while `self::*` and `self::node()`
// vanish. Predicates are not read after a parent:: hop, which leaves the "[" of `/a/parent::b[1]`
// as trailing input at offset 12. An attribute or text() step must be the last one, since a
// projection yields values rather than elements to step from.
TEST(XPathPaths, StepsAxesAndProjections) {
  check({
      {"/a/b", "/a/b"},
      {"//a", "//a"},
      {"/a//b/*", "/a//b/*"},
      {"/", "^"},
      {"/ | /a", "^ || /a"},
      {"//", "XPath syntax error at offset 0: '//' needs a step"},
      {"", relative},
      {"a/b", relative},
      {"name(/a)", relative},
      {"Count(/a)", relative},
      {"/a/@id", "/a::id +A"},
      {"/a/attribute::id", "/a::id +A"},
      {"/a/@xlink:href", "/a::'xlink:href' +A"},
      {"/a/text()", "/a:: +T"},
      {"/a//text()", "/a:: +T"},
      {"/@id", "::id +A"},
      {"//@id", "::id +A"},
      {"/a/.", "/a"},
      {"/a/./b", "/a/b"},
      {"/a/..", "/a\\*"},
      // The root stays the root; "//" before "." or ".." is refused rather than dropped.
      {"/.", "^"},
      {"/./.", "^"},
      {"//.", "unsupported XPath construct: '.' after '//' (no Nilvo equivalent)"},
      {"/a//..", "unsupported XPath construct: '..' after '//' (no Nilvo equivalent)"},
      {"/a/parent::b", "/a\\b"},
      {"/a/parent::*", "/a\\*"},
      {"/a/ancestor::b", "/a\\\\b"},
      {"/a/ancestor-or-self::*", "/a\\\\*"},
      {"/a/following-sibling::b", "/a>>b"},
      {"/a/preceding-sibling::*", "/a<<*"},
      {"/a/preceding-sibling::node()", "/a<<*"},
      {"/a/self::b", "/a[:::name = \"b\"]"},
      // Where the hop would drop a "//" before it, or stand on the root, the axis is refused.
      {"/a//parent::b", "unsupported XPath construct: the parent:: axis after '//' (no Nilvo equivalent)"},
      {"//following-sibling::*", "unsupported XPath construct: the following-sibling:: axis after '//' (no Nilvo "
                                 "equivalent)"},
      {"/a/descendant::x/self::b", "/a//x[:::name = \"b\"]"},
      {"/self::b", "unsupported XPath construct: self:: with a name test on the root (no Nilvo equivalent)"},
      {"/./self::*", "unsupported XPath construct: self:: with a name test on the root (no Nilvo equivalent)"},
      {"/self::node()", "^"},
      {"/parent::*", "\\*"},
      {"/a/self::*", "/a"},
      {"/a/self::node()", "/a"},
      {"/a/child::b", "/a/b"},
      {"/a/descendant::b", "/a//b"},
      {"/a/descendant-or-self::b", "/a//b"},
      {"/a/following::b", "unsupported XPath construct: the following:: axis (no Nilvo equivalent)"},
      {"/a/preceding::b", "unsupported XPath construct: the preceding:: axis (no Nilvo equivalent)"},
      {"/a/namespace::b", "unsupported XPath construct: the namespace:: axis (no Nilvo equivalent)"},
      {"/a/Child::b", "unsupported XPath construct: the Child:: axis (no Nilvo equivalent)"},
      {"/a/parent::text()", "XPath syntax error at offset 0: bad parent:: node test"},
      {"/a/ancestor-or-self::'x'", "XPath syntax error at offset 0: bad ancestor:: node test"},
      {"/a/self::", "XPath syntax error at offset 0: bad self:: node test"},
      {"/a/@*", "unsupported XPath construct: @* (Nilvo projects one named property at a time)"},
      {"/a/@", "XPath syntax error at offset 0: expected an attribute name"},
      {"/a/@f()", "XPath syntax error at offset 0: expected an attribute name"},
      {"/a/node()", "unsupported XPath construct: node() (Nilvo navigates elements only)"},
      {"/a/comment()", "unsupported XPath construct: the comment() node test"},
      {"/a/processing-instruction()", "unsupported XPath construct: the processing-instruction() node test"},
      {"/a/@id/b", "unsupported XPath construct: steps after an attribute or text() step"},
      {"/a/text()/b", "unsupported XPath construct: steps after an attribute or text() step"},
      {"/a/text(", "XPath syntax error at offset 0: expected ')'"},
      {"/a/parent::b[1]", "XPath syntax error at offset 12: unexpected trailing '['"},
      {"/a/", "XPath syntax error at offset 0: expected a step, found end"},
      {"/a/]", "XPath syntax error at offset 0: expected a step, found ]"},
      {"/a]", "XPath syntax error at offset 2: unexpected trailing ']'"},
      {"/a 'x'", "XPath syntax error at offset 3: unexpected trailing ''x''"},
      // Names the query lexer would read otherwise are quoted.
      {"/_/or/a..b/c-d.e", "/'_'/'or'/'a..b'/c-d.e"},
      {"/a[or = 1]", "/a[/'or':: = 1]"},
  });
}

// Positions from the end are negative and start at -1, so last()-n becomes -(n+1): `last()-1`
// gives [-2]. Strict comparisons move the bound by one: `position()<3` gives [..2] and
// `position()>3` gives [4..]. `position()<0` stays at [..0], because a bound of -1 would look like
// a position from the end. A plain number is carried as written ([007]), while one compared with
// position() is converted first and comes out as 7.
TEST(XPathPaths, PositionsAndTheirNotes) {
  check({
      {"/a[1]", "/a[1]"},
      {"//a[1]", "//a[1] +P"},
      {"//a/b[1]", "//a/b[1]"},
      {"/a/descendant::b[1]", "/a//b[1]"},
      {"//*[2]", "//*[2] +P"},
      // Equal notes in a row collapse; separated ones stay.
      {"//a[1]//b[2]", "//a[1]//b[2] +P"},
      {"//a[1]/text() | //b[1]", "//a[1]:: || //b[1] +P +T +P"},
      {"/a[last()]", "/a[-1]"},
      {"/a[last()-1]", "/a[-2]"},
      {"/a[last() - 2]", "/a[-3]"},
      {"//a[last()]", "//a[-1] +P"},
      {"/a[last()-x]", "XPath syntax error at offset 0: expected a number after last() -"},
      {"/a[last()-1.5]", "unsupported XPath construct: last() - 1.5 (non-integer)"},
      {"/a[last()-9223372036854775806]", "/a[-9223372036854775807]"},
      {"/a[last() = 1]", "XPath syntax error at offset 10: expected ']' to close the predicate"},
      {"/a[position()<3]", "/a[..2]"},
      {"/a[position()<=3]", "/a[..3]"},
      {"/a[position()>3]", "/a[4..]"},
      {"/a[position()>=3]", "/a[3..]"},
      {"/a[position()=3]", "/a[3]"},
      {"/a[position()<0]", "/a[..0]"},
      {"//a[position()<3]", "//a[..2] +P"},
      {"/a[position()>9223372036854775806]", "/a[9223372036854775807..]"},
      {"/a[position()<=9223372036854775807]", "/a[..9223372036854775807]"},
      {"/a[position()!=3]", "unsupported XPath construct: position() != 3"},
      {"/a[position()!=03]", "unsupported XPath construct: position() != 3"},
      {"/a[1.5]", "unsupported XPath construct: the non-integer position [1.5]"},
      {"/a[position()=2.5]", "unsupported XPath construct: position() = 2.5 (non-integer)"},
      {"/a[007]", "/a[007]"},
      {"/a[position()=007]", "/a[7]"},
      {"/a[position()]", "XPath syntax error at offset 0: expected a comparison after position()"},
      {"/a[position()='1']", "XPath syntax error at offset 0: expected a number after position() comparison"},
      {"/a[position(]", "XPath syntax error at offset 12: expected ')'"},
      {"/a[1][@x]", "/a[1][::x]"},
      {"/a[1", "XPath syntax error at offset 0: expected ']' to close the predicate"},
  });
}

// Positions the query parser cannot hold are refused here rather than written past its range.
TEST(XPathPaths, PositionsPastTheQueryRange) {
  // The limit is the largest signed 64-bit value, 2^63 - 1; refusals for range end with this
  // suffix, which tells them apart from refusals of the construct itself.
  constexpr std::string_view end = " (Nilvo positions end at 9223372036854775807)";
  const auto refused = [&](std::string_view construct) {
    return "unsupported XPath construct: " + std::string(construct) + std::string(end);
  };
  // The expected text is an owning string here, not a `Row` view, because `refused` returns
  // temporaries that would be gone before the loop reads them. The rows sit on both sides of the
  // limit. `position() > 9223372036854775807` is refused because the start would be one higher,
  // and 18446744073709551615 is the value where adding one wraps an unsigned 64-bit number to 0.
  // `last()-9223372036854775807` still fits, as the lowest signed value. For !=, the range refusal
  // comes before the operator's own.
  const std::pair<std::string_view, std::string> rows[] = {
      {"/a[9223372036854775807]", "/a[9223372036854775807]"},
      {"/a[00009223372036854775807]", "/a[00009223372036854775807]"},
      {"/a[9223372036854775808]", refused("the position [9223372036854775808]")},
      {"/r/a[99999999999999999999]", refused("the position [99999999999999999999]")},
      {"/a[position() > 9223372036854775807]", refused("position() > 9223372036854775807")},
      {"/a[position()>18446744073709551615]", refused("position() > 18446744073709551615")},
      {"/a[position() >= 9223372036854775808]", refused("position() >= 9223372036854775808")},
      {"/a[position() = 9223372036854775808]", refused("position() = 9223372036854775808")},
      {"/a[position() < 99999999999999999999]", refused("position() < 99999999999999999999")},
      {"/a[position() != 99999999999999999999]", refused("position() != 99999999999999999999")},
      {"/a[last()-9223372036854775807]", "/a[-9223372036854775808]"},
      {"/a[last()-9223372036854775808]", refused("last() - 9223372036854775808")},
  };
  for (const auto& [source, want] : rows) EXPECT_EQ(translated(source), want) << source;
}

// count() accepts a union but sum() takes a single path, so the "|" in `sum(/a | /b)` stands where
// ")" is required, at offset 7. sum() needs values: it adds "::" to a path that does not project,
// as in `/a/b::`, and leaves `/a::n` alone. In `sum(/a) + 1` the "+" already fails in the lexer,
// before any parsing.
TEST(XPathPaths, UnionsCountAndSum) {
  check({
      {"/a | /b", "/a || /b"},
      {"/a/@x | /b", "/a::x || /b +A"},
      {"/a | b", relative},
      {"count(//a)", "//a @| count"},
      {"count(/a | /b)", "/a || /b @| count"},
      {"sum(/a/b)", "/a/b:: @| sum"},
      {"sum(/a/@n)", "/a::n @| sum +A"},
      {"sum(/a/text())", "/a:: @| sum +T"},
      {"sum(/a | /b)", "XPath syntax error at offset 7: expected ')' to close sum"},
      {"count(/a", "XPath syntax error at offset 0: expected ')' to close count"},
      {"count /a", relative},
      {"count[/a]", relative},
      {"count(/)", "XPath syntax error at offset 0: expected a step, found )"},
      {"count(/a) | /b", "XPath syntax error at offset 10: unexpected trailing '|'"},
      {"sum(/a) + 1", "XPath syntax error at offset 8: unexpected '+'"},
  });
}

// A path used as a value gets "::", so `b='x'` compares `/b::`, while a bare `[b]` tests existence
// and stays `/b`. "and" binds tighter than "or" in the output too, so only groups present in the
// source appear. starts-with() becomes an anchored regular expression with the prefix escaped:
// 'x.y' gives `/^x\.y/`. last() and position() are read only at the start of a predicate, hence
// the refusal of `1 = last()`.
TEST(XPathPredicates, ExpressionsAndRefusals) {
  check({
      {"/a[b='x']", "/a[/b:: = \"x\"]"},
      {"/a[@id='x']", "/a[::id = \"x\"]"},
      {"/a[.='x']", "/a[:: = \"x\"]"},
      {"/a[text()='x']", "/a[:: = \"x\"]"},
      {"/a[b/c > 3]", "/a[/b/c:: > 3]"},
      {"/a[.//b != 3]", "/a[//b:: != 3]"},
      {"/a[./b]", "/a[/b]"},
      {"/a[b]", "/a[/b]"},
      {"/a[*]", "/a[/*]"},
      {"/a[b//*]", "/a[/b//*]"},
      {"/a[@id]", "/a[::id]"},
      {"/a[b/@id = 1]", "/a[/b::id = 1]"},
      {"/a[b/text() = 1]", "/a[/b:: = 1]"},
      {"/a[@x and @y or b]", "/a[::x && ::y || /b]"},
      {"/a[@x or @y and b]", "/a[::x || ::y && /b]"},
      {"/a[(@x or @y) and b]", "/a[(::x || ::y) && /b]"},
      {"/a[not(@x)]", "/a[!(::x)]"},
      // A group whose text starts with "/", "(" or a digit keeps it apart from the "(".
      {"/a[not(b = 1)]", "/a[!( /b:: = 1)]"},
      {"/a[(b) and starts-with(c, 'x')]", "/a[( /b) && /c:: == (/^x/)]"},
      {"/a[((not(@x)))]", "/a[( (!(::x)))]"},
      {"/a[(1) = (0)]", "/a[( 1) = ( 0)]"},
      {"/a[('x')]", "/a[(\"x\")]"},
      {"/a[contains(., 'x')]", "/a[:: *= \"x\"]"},
      {"/a[contains(b, c)]", "/a[/b:: *= /c::]"},
      {"/a[starts-with(b, 'x.y')]", "/a[/b:: == (/^x\\.y/)]"},
      {"/a[starts-with(@id, 'a/b')]", "/a[::id == (/^a/b/)]"},
      {"/a[starts-with(b, c)]", "unsupported XPath construct: starts-with with a non-literal prefix"},
      {"/a[starts-with(b, 'f(x')]", "unsupported XPath construct: starts-with prefix containing parentheses"},
      {"/a[starts-with(b, \"it's\")]", "unsupported XPath construct: a literal containing quote characters"},
      {"/a[starts-with(b 'x')]", "XPath syntax error at offset 17: expected ',' between starts-with arguments"},
      {"/a[starts-with(b, 'x']", "XPath syntax error at offset 21: expected ')' to close starts-with"},
      {"/a[contains(b]", "XPath syntax error at offset 13: expected ',' between contains arguments"},
      {"/a[contains b]", "XPath syntax error at offset 12: expected ']' to close the predicate"},
      {"/a[not @x]", "XPath syntax error at offset 7: expected ']' to close the predicate"},
      {"/a[b = \"say 'hi'\"]", "/a[/b:: = \"say 'hi'\"]"},
      {"/a[b = 'say \"hi\"']", "/a[/b:: = 'say \"hi\"']"},
      {"/a[b = concat('x')]", "unsupported XPath construct: the concat() function in a predicate"},
      {"/a[name() = 'x']", "unsupported XPath construct: the name() function in a predicate"},
      {"/a[1 = last()]", "unsupported XPath construct: the last() function in a predicate"},
      {"/a[/b]", "unsupported XPath construct: absolute paths inside predicates (Nilvo predicate paths are relative "
                 "to the candidate node)"},
      {"/a[../b]", "unsupported XPath construct: upward navigation inside predicates (Nilvo predicate paths descend "
                   "from the candidate node)"},
      {"/a[child::b]", "unsupported XPath construct: upward navigation inside predicates (Nilvo predicate paths "
                       "descend from the candidate node)"},
      {"/a[]", "XPath syntax error at offset 0: expected a predicate operand, found ]"},
      {"/a[", "XPath syntax error at offset 0: expected a predicate operand, found end"},
      {"/a[b/]", "XPath syntax error at offset 0: expected a predicate operand, found ]"},
      {"/a[@*]", "XPath syntax error at offset 0: expected an attribute name"},
      {"/a[b = c = d]", "XPath syntax error at offset 9: expected ']' to close the predicate"},
      {"/a[b[1]]", "XPath syntax error at offset 4: expected ']' to close the predicate"},
      {"/a[(b]", "XPath syntax error at offset 5: expected ')' to close the group"},
      {"/a[1 = 1]", "/a[1 = 1]"},
      // A function's truth value used as a value would chain two operators.
      {"/a[contains(b, 'x') = c]", "unsupported XPath construct: the contains() result as a value (Nilvo compares "
                                   "paths and literals)"},
      {"/a[1 = not(b)]", "unsupported XPath construct: the not() result as a value (Nilvo compares paths and "
                         "literals)"},
      {"/a[(@x) = 'y']", "/a[(::x) = \"y\"]"},
      {"/a['x']", "/a[\"x\"]"},
      {"/a[.]", "/a[::]"},
      {"/a[b > .5]", "/a[/b:: > 0.5]"},
  });
}

// Groups and functions nest as deep as the query parser reads (64); the next level is refused
// at the token that opens it.
TEST(XPathPredicates, NestingIsBounded) {
  // Each `open` must contain exactly one "(", since one ")" per level is added after the innermost
  // `b`.
  const auto nested = [](std::size_t levels, std::string_view open) {
    std::string text = "/a[";
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += "b";
    text += std::string(levels, ')');
    return text + "]";
  };
  auto deepest = translate_xpath(nested(64, "("));
  // Stops the test before the result is dereferenced below; the error text is evaluated only on
  // failure.
  ASSERT_TRUE(deepest) << deepest.error().display();
  std::string spaced;
  // Every level gets a space after its "(", because the text inside begins with "/" at the
  // innermost level and with "(" at all others.
  for (int i = 0; i < 64; ++i) spaced += "( ";
  EXPECT_EQ(deepest->query, "/a[" + spaced + "/b" + std::string(64, ')') + "]");
  // Three characters precede the first group, so the 65th "(" stands at 3 + 64 = 67.
  EXPECT_EQ(translated(nested(65, "(")), "XPath syntax error at offset 67: expression nested deeper than 64 levels");
  // The offset is that of the function name, four characters per level: 3 + 64 * 4 = 259.
  EXPECT_EQ(translated(nested(65, "not(")),
            "XPath syntax error at offset 259: expression nested deeper than 64 levels");
  // The functions that read operands nest too.
  std::string contains = "/a[";
  // Left unclosed on purpose: the nesting error at 3 + 64 * 9 = 579 must come before any complaint
  // about missing arguments or parentheses.
  for (int i = 0; i < 300; ++i) contains += "contains(";
  EXPECT_EQ(translated(contains), "XPath syntax error at offset 579: expression nested deeper than 64 levels");
  // A function result stays barred as a value when it is an argument of another function, not only
  // beside a comparison operator.
  EXPECT_EQ(translated("/a[contains(starts-with(b, 'x'), (c))]"),
            "unsupported XPath construct: the starts-with() result as a value (Nilvo compares paths and literals)");
  // A million levels costs no stack: the bound is met long before.
  EXPECT_EQ(translated(nested(1000000, "(")),
            "XPath syntax error at offset 67: expression nested deeper than 64 levels");
}

}  // namespace
}  // namespace nilvo
