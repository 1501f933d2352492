/*
 * Loads type and unit libraries from text and checks both what they contain and the exact message
 * when they are refused. Loading builds on the lexer: faults in a line's form come back as lexer
 * codes with a line number, while duplicate names, missing definitions and bad aliases are
 * reported by the loaders in words. The parsers for dimension lines and decimal numbers are tested
 * first, since unit definitions consist of such lines. The size tests then hold both loaders to
 * shared limits on bytes and definitions.
 */
#include "tulm/src/library/library.hpp"
#include "tulm/src/unit/unit.hpp"

#include <string>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(DimensionLine, Reads) {
  // The factor is kept as text, not as a number, so a fraction such as "1/3" below survives
  // exactly as written.
  EXPECT_EQ(parse_dimension_line("m 201.168"), (DimensionLine{"m", "201.168", std::nullopt}));
  EXPECT_EQ(parse_dimension_line("  kg*m^2/s^2\t 1/3 "), (DimensionLine{"kg*m^2/s^2", "1/3", std::nullopt}));
  EXPECT_EQ(parse_dimension_line("m 2.5e-3"), (DimensionLine{"m", "2.5e-3", std::nullopt}));
  // "$" stands alone or with an "@" word and takes no factor; "$ 1000" is among the refused lines
  // below, and so is "m" without a factor.
  EXPECT_EQ(parse_dimension_line("$"), (DimensionLine{"$", std::nullopt, std::nullopt}));
  EXPECT_EQ(parse_dimension_line("$ @currency"), (DimensionLine{"$", std::nullopt, "currency"}));
  // The last four: factors that leave the finite positive doubles.
  for (const char* refused : {"", "m", "$ 1000", "m 1000 x", "m @x", "$ @", "m2 1", "m 1/", "m .5", "m 1/x", "m -1",
                              "m 1e400", "m 1/0", "m 0", "m 1e-400"})
    EXPECT_FALSE(parse_dimension_line(refused)) << refused;
  EXPECT_TRUE(parse_unit_definition("m 1"));
  EXPECT_FALSE(parse_unit_definition("m"));
}

TEST(DecimalNumber, Shapes) {
  // Digits are required on both sides of a point and after an exponent mark. A sign is allowed in
  // the exponent but not in front, so "1e+7" passes and "+1" fails.
  for (const char* good : {"1", "1.5", "2e3", "1e3", "2.5E-3", "0", "1e+7", "007"}) EXPECT_TRUE(is_decimal_number(good)) << good;
  for (const char* bad : {"", ".5", "1.", "-1", "-2", "+1", "1e", "1e+", "1.2.3", "inf", "1 ", "0x1"})
    EXPECT_FALSE(is_decimal_number(bad)) << bad;
}


// Reduces a load result to one string, with "loaded" for success, so that a table can list both
// outcomes. The template serves type and unit libraries alike.
template <typename Library>
std::string failure_of(const std::expected<Library, TulmError>& loaded) {
  return loaded ? "loaded" : loaded.error().display();
}

// Derived types, patterns, length bounds, enumerations and orderings.
constexpr std::string_view acme_types =
    ".!sulm 1 acme/types\n"
    "# identifiers\n"
    "/^[a-z]+$/ #[1,8]\n"
    "&slug=\n"
    "\n"
    "!int\n"
    "[0,100] ..num\n"
    "&percent=\n"
    "// a derived type\n"
    "!acme/types/slug\n"
    "{alpha,beta}\n"
    "&choice=first\n"
    "&text=\n";

TEST(TypeLibrary, Loads) {
  const auto library = load_type_library(acme_types);
  // Stops the test before the library is dereferenced. The message calls error() only when the
  // check fails, which matters because a loaded result holds no error.
  ASSERT_TRUE(library) << library.error().display();
  EXPECT_EQ(library->name, "acme/types");
  std::vector<std::string> names;
  for (const auto& [name, definition] : library->definitions) names.push_back(name);
  // Definitions come out in name order, not in the order of the text, which starts with slug.
  EXPECT_EQ(names, (std::vector<std::string>{"choice", "percent", "slug", "text"}));
  const auto& slug = library->definitions.at("slug").constraints;
  ASSERT_EQ(slug.size(), 2U);
  // The body is stored without the enclosing slashes.
  EXPECT_EQ(std::get<ConstraintItem::Pattern>(slug[0].item).body, "^[a-z]+$");
  EXPECT_TRUE(std::holds_alternative<ConstraintItem::Length>(slug[1].item));
  // Items of both lines of a block, in order.
  const auto& percent = library->definitions.at("percent").constraints;
  // "!int" gives one item and "[0,100] ..num" two, so constraint lines pile up until the
  // "&percent=" below them takes them all.
  ASSERT_EQ(percent.size(), 3U);
  EXPECT_EQ(std::get<ConstraintItem::BaseAnnotation>(percent[0].item).annotation->type_name, "int");
  EXPECT_EQ(std::get<ConstraintItem::Range>(percent[1].item), (ConstraintItem::Range{"0", "100"}));
  EXPECT_EQ(std::get<ConstraintItem::Ordering>(percent[2].item).word, "..num");
  const TypeDefinition& choice = library->definitions.at("choice");
  // A derived type keeps the full name of its base, library included, even though slug is defined
  // in the same library.
  EXPECT_EQ(std::get<ConstraintItem::BaseAnnotation>(choice.constraints[0].item).annotation->type_name,
            "acme/types/slug");
  EXPECT_EQ(choice.value, "first");
  // Nothing stands between "&choice=first" and "&text=", so text must equal an empty definition:
  // constraints are used up by the name that follows them and do not carry over.
  EXPECT_EQ(library->definitions.at("text"), TypeDefinition{});
}

TEST(TypeLibrary, NamesAndFailures) {
  // The last header that has a name wins: "a" then "b" gives "b", but a bare ".!sulm" leaves "a"
  // in place. A header with just a version counts as unnamed. The unclosed "{a" never reaches the
  // loader's own checks, which is why its outcome is a lexer code with a line.
  const struct {
    std::string_view text;
    std::string_view outcome;  // the library's name, or the failure's display
  } cases[] = {
      {"", "FORMAT_KIND_ERROR (line 1)"},
      {"# only\n\n# comments\n", "FORMAT_KIND_ERROR (line 1)"},
      {".!sulm 1\n&t=\n", "FORMAT_KIND_ERROR (line 1)"},
      {".!fulm std/core\n&t=\n", "FORMAT_KIND_ERROR (line 1)"},
      {".!sulm std/core\n&text=\n", "std/core"},
      {".!sulm 1 std/core\n&text=\n", "std/core"},
      {".!sulm   1.0.0\tstd/core  \n&text=\n", "std/core"},
      {".!sulm a\n.!sulm b\n", "b"},
      {".!sulm a\n.!sulm\n", "a"},
      {".!sulm x\n{a}\n&t=\n{b}\n&t=\n", "duplicate type definition in .sulm: &t"},
      {".!sulm x\n&t=\n{a}\n", "trailing constraint line(s) in .sulm with no &name= definition"},
      {".!sulm x\n?x\n&t=\n", "bad constraint line in .sulm: ?x"},
      {".!sulm x\na=1\n", "unexpected .sulm content line: a"},
      {".!sulm x\n[/a/@t]\n&t=\n", "unsupported .sulm line: SectionOpen(\"/a/@t\")"},
      {".!sulm x\n[]\n", "unsupported .sulm line: SectionClose"},
      {".!sulm x\n&t=", "MISSING_FINAL_EOL_ERROR"},
      {".!sulm x\n{a\n&t=\n", "INVALID_CONSTRAINT_ERROR (line 2)"},
  };
  for (const auto& c : cases) {
    const auto library = load_type_library(c.text);
    EXPECT_EQ(library ? library->name : library.error().display(), c.outcome) << c.text;
  }
  const auto unnamed = load_type_library("");
  ASSERT_FALSE(unnamed);
  // Compares the error itself, so the display text and the underlying lexer error are both fixed.
  EXPECT_EQ(unnamed.error(), TulmError::lex({LexError::FormatKind, 1}));
}

// A small unit library: a currency, factors, a fraction, a chain and aliases.
constexpr std::string_view acme_units =
    ".!fulm 1 acme/units\n"
    "$ @currency\n"
    "&~EUR=\n"
    "$\n"
    "&Ω=\n"
    "m 201.168\n"
    "&furlong=\n"
    "furlong 8\n"
    "&mile=\n"
    "s 1/3\n"
    "&third=\n"
    "&fur=furlong\n"
    "&stadium=fur\n";

TEST(UnitLibrary, Loads) {
  const auto library = load_unit_library(acme_units);
  ASSERT_TRUE(library) << library.error().display();
  EXPECT_EQ(library->name, "acme/units");
  const UnitTable& units = library->units;
  EXPECT_EQ(units.size(), 7U);
  // The four parts are dimension, factor, the word after "@" and the alias target. The factor is
  // absent for "$" units.
  EXPECT_EQ(units.at("~EUR"), (UnitDefinition{"$", std::nullopt, "currency", std::nullopt}));
  EXPECT_EQ(units.at("Ω"), (UnitDefinition{"$", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(units.at("furlong"), (UnitDefinition{"m", "201.168", std::nullopt, std::nullopt}));
  // An alias carries its target's dimension and factor as well as the target's name, so it can be
  // read without following the link.
  EXPECT_EQ(units.at("fur"), (UnitDefinition{"m", "201.168", std::nullopt, "furlong"}));
  // The recorded target is the direct one, "fur", while dimension and factor have come down the
  // chain from furlong.
  EXPECT_EQ(units.at("stadium"), (UnitDefinition{"m", "201.168", std::nullopt, "fur"}));
  // "fur" sorts before "furlong" as its prefix, and "~" and the bytes of "Ω" come after the ASCII
  // letters.
  EXPECT_EQ(units.begin()->first, "fur");  // byte order

  // The loaded table feeds conversion.
  const auto furlong = si_unit_of("furlong", units);
  ASSERT_TRUE(furlong);
  EXPECT_DOUBLE_EQ(furlong->first, 201.168);
  EXPECT_EQ(furlong->second, "m");
  const auto speed = si_unit_of("mile/third", units);
  ASSERT_TRUE(speed);
  // A mile is 8 furlongs, 8 × 201.168 = 1609.344 m, and third is 1/3 s. Dividing by 1/3 multiplies
  // by 3, giving 4828.032 m/s.
  EXPECT_DOUBLE_EQ(speed->first, 201.168 * 8 * 3);
  EXPECT_EQ(speed->second, "m/s");
  const auto stadium = si_unit_of("stadium", units);
  ASSERT_TRUE(stadium);
  EXPECT_DOUBLE_EQ(stadium->first, 201.168);
}

TEST(UnitLibrary, Failures) {
  // A definition uses up the dimension line above it, so "&kilometre=" right after "&km=" has
  // none. An alias takes no dimension line and must name a unit defined earlier; a forward or self
  // reference has no target. A dimension may use known units and "~XYZ" without a definition, but
  // not "furlong" when it is undefined.
  const struct {
    std::string_view lines;  // after ".!fulm u\n"
    std::string_view outcome;
  } cases[] = {
      {"m 1000\n&km=\n&kilometre=\n", "definition &kilometre= has no dimension line above it"},
      {"&km=\n", "definition &km= has no dimension line above it"},
      {"m 1000\nm 10\n&dam=\n", "loaded"},
      {"$\n&~EUR=\n$\n&Ω=\n", "loaded"},
      {"$\n&k2=\n", "invalid unit name in .fulm: &k2 (unit-name is letters only)"},
      {"$\n&=\n", "invalid unit name in .fulm: & (unit-name is letters only)"},
      {"$\n&~eur=\n", "INVALID_KEY_ERROR (line 3)"},
      {"$\n&~EURO=\n", "INVALID_KEY_ERROR (line 3)"},
      {"&fur=furlong\nm 201.168\n&furlong=\n", "alias &fur=furlong has no target"},
      {"&a=a\n", "alias &a=a has no target"},
      {"m 1\n&a=\nm 2\n&b=a\n", "alias &b=a is preceded by a dimension line that defines nothing"},
      {"m 1\n&a=\nm 2\n&a=\n", "duplicate unit definition in .fulm: &a"},
      {"m 1\n&a=\n&a=a\n", "duplicate unit definition in .fulm: &a"},
      {"m\n&a=\n", "bad definition line in .fulm: m"},
      {"$ 1000\n&a=\n", "bad definition line in .fulm: $ 1000"},
      {"m 1000 x\n&a=\n", "bad definition line in .fulm: m 1000 x"},
      {"m 1e400\n&a=\n", "bad definition line in .fulm: m 1e400"},
      {"m 1000\n&a=\n", "loaded"},
      {"m 1/3\n&a=\nm 2.5e-3\n&b=\n", "loaded"},
      {"furlong 8\n&mile=\n", "unknown unit in .fulm dimension: furlong"},
      {"m/s^2*~XYZ 2\n&a=\n", "loaded"},
      {"m 1\n", "trailing dimension line in .fulm with no &name= definition"},
      {"a=1\n", "unexpected .fulm content line: a"},
      {"[/a/@t]\n", "unsupported .fulm line: SectionOpen(\"/a/@t\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of(load_unit_library(".!fulm u\n" + std::string(c.lines))), c.outcome) << c.lines;
  // The table shows that two dimension lines in a row load; this shows which one counts. The later
  // factor, 10, replaces 1000.
  const auto two = load_unit_library(".!fulm u\nm 1000\nm 10\n&dam=\n");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->units.at("dam").factor, "10");
  EXPECT_EQ(failure_of(load_unit_library("$\n&a=\n")), "FORMAT_KIND_ERROR (line 1)");
  EXPECT_EQ(failure_of(load_unit_library(".!fulm 1\n")), "FORMAT_KIND_ERROR (line 1)");
}

TEST(Libraries, Bounds) {
  std::string big = ".!sulm x\n";
  // One byte over the limit, filled with newlines after the 9-byte header, so there is little to
  // parse and size is what gets refused.
  big.resize(max_library_bytes + 1, '\n');
  EXPECT_EQ(failure_of(load_type_library(big)), "type library larger than 16777216 bytes");
  // The new header is also 9 bytes, which keeps the text exactly one byte over the limit.
  big.replace(0, 9, ".!fulm x\n");
  EXPECT_EQ(failure_of(load_unit_library(big)), "unit library larger than 16777216 bytes");

  // Puts the block before each numbered name: with "m 2\n" and a count of 2 it appends "m 2",
  // "&t0=", "m 2", "&t1=". Types pass an empty block because they need no constraints.
  const auto definitions = [](std::string head, std::string_view block, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) head += std::string(block) + "&t" + std::to_string(k) + "=\n";
    return head;
  };
  // Exactly the maximum must load; the check below adds one more definition and is refused.
  const auto at_bound = load_type_library(definitions(".!sulm x\n", "", max_library_definitions));
  ASSERT_TRUE(at_bound);
  EXPECT_EQ(at_bound->definitions.size(), max_library_definitions);
  EXPECT_EQ(failure_of(load_type_library(definitions(".!sulm x\n", "", max_library_definitions + 1))),
            "type library larger than 100000 definitions");
  // Names like "&t0" are not letters only and would be refused as unit names, so this outcome
  // requires the count to be checked before the names.
  EXPECT_EQ(failure_of(load_unit_library(definitions(".!fulm x\n", "m 2\n", max_library_definitions + 1))),
            "unit library larger than 100000 definitions");
}

TEST(StdTypeLibrary, UnknownNames) {
  // An unknown name gives a null pointer, not an error, and a caller has to test for it. Neither a
  // bare "std" nor a name with an extra segment finds a library.
  for (const char* name : {"std/other", "std/core/x", "", "std"}) EXPECT_EQ(find_std_type_library(name), nullptr);
}

}  // namespace
}  // namespace nilvo
