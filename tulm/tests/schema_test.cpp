/*
 * Checks how a value is matched to a type and held to that type's constraints. Annotations and
 * constraint lines are read by the real parsers, names are resolved through a Resolver into flat
 * constraint lists, and a list is checked under the ordering it contains. UnionChecker joins these
 * steps and answers with the index of the accepting candidate or an error. The fixture at the end
 * writes libraries that derive from one another, to test long and circular derivations.
 */
#include "tulm/src/schema/schema.hpp"
#include "tulm/src/stream/stream.hpp"
#include "tulm/src/unit/unit.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

namespace fs = std::filesystem;
using Item = ConstraintItem;

// A failed parse is recorded and an empty annotation returned, so the caller can go on without
// touching a missing result.
Annotation annotation_of(std::string_view text) {
  auto read = parse_annotation(text);
  EXPECT_TRUE(read) << text;
  return read ? *read : Annotation{};
}

std::vector<Item> items_of(std::string_view line) {
  auto read = parse_constraint_line(line);
  EXPECT_TRUE(read) << line;
  return read ? *read : std::vector<Item>{};
}

// Which candidate a value chooses: its name, or the error's display.
std::string chosen(UnionChecker& checker, std::string_view annotation, std::string_view value) {
  const Annotation a = annotation_of(annotation);
  auto index = checker.choose(a, value);
  if (!index) return index.error().display();
  // Index 0 stands for the annotation's own type and the members follow from 1, so index 2 means
  // members[1].
  return *index == 0 ? a.type_name : a.members[*index - 1].name;
}

TEST(Unions, FirstAcceptingMember) {
  Resolver context;
  UnionChecker checker(context);
  EXPECT_EQ(chosen(checker, "!float|std/num/inf", "inf"), "std/num/inf");
  EXPECT_EQ(chosen(checker, "!float|std/num/inf", "-inf"), "std/num/inf");
  EXPECT_EQ(chosen(checker, "!float|std/num/inf", "1.5"), "float");
  EXPECT_EQ(chosen(checker, "!float|std/num/inf", "abc"), "TypeMismatchError");
  EXPECT_EQ(chosen(checker, "!int|text", "abc"), "text");
  // The value 1 would suit int, but a name that can't be resolved fails the whole choice instead
  // of being skipped.
  EXPECT_EQ(chosen(checker, "!nosuch|int", "1"), "unresolvable type in schema: !nosuch");
  // As x is no int, the second member decides, and its failed lookup is reported rather than a
  // mismatch.
  EXPECT_EQ(chosen(checker, "!int|std/net/nosuch", "x"), "SchemaResolutionError");
  EXPECT_EQ(chosen(checker, "!int|acme/x/y", "x"), "SchemaResolutionError");
}

TEST(Unions, StandardTypes) {
  Resolver context;
  UnionChecker checker(context);
  struct Case {
    std::string_view type, value;
    bool accepted;
  };
  // No label is longer than 63 characters, so the total length alone can cause the refusal: 63 +
  // 63 + 63 + 62 and three dots make 254. Dropping the first character gives 253, which passes.
  const std::string long_name = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                std::string(62, 'd');  // 254 characters
  // Pattern and range work together for the port: -1 fits the pattern, which allows a minus, and
  // is stopped by the range, while 080 passes both as the number 80. The std/enc/json rows test
  // the encoded shape, in which three characters can end a value and one can't.
  const Case cases[] = {
      {"bool", "true", true},          {"bool", "True", false},         {"null", "", true},
      {"null", "0", false},            {"int", "-0", true},             {"float", "1.", false},
      {"std/net/port", "65535", true}, {"std/net/port", "0", true},     {"std/net/port", "65536", false},
      {"std/net/port", "-1", false},   {"std/net/port", "080", true},   {"std/net/hostname", "a.b", true},
      {"std/net/hostname", "-a", false}, {"std/enc/json", "e30", true}, {"std/enc/json", "e", false},
      {"std/time/datetime", "2026-07-03T21:00:00Z", true},
      {"std/time/localdatetime", "2026-07-03T21:00:00Z", false},
      {"std/num/nan", "nan", true},    {"text", "anything |:| at all", true},
  };
  for (const Case& c : cases) {
    const std::string annotation = "!" + std::string(c.type);
    EXPECT_EQ(chosen(checker, annotation, c.value) == c.type, c.accepted) << c.type << " " << c.value;
  }
  EXPECT_EQ(long_name.size(), 254U);
  EXPECT_EQ(chosen(checker, "!std/net/hostname", long_name), "TypeMismatchError");
  EXPECT_EQ(chosen(checker, "!std/net/hostname", long_name.substr(1)), "std/net/hostname");
}

TEST(Resolution, Texts) {
  Resolver context;
  EXPECT_EQ(resolve_union_member("std/net/port", {}, context), "std/net/port(/^-?[0-9]+$/ ..num [0,65535])");
  EXPECT_EQ(resolve_union_member("text", {}, context), "text");
  EXPECT_EQ(resolve_union_member("str", items_of("#[1,3]"), context), "str(#[1,3])");
  // Inherited items first, then the member's own; lists by kind.
  EXPECT_EQ(resolve_union_member("int", items_of("[1,] ..ver /x/"), context), "int(/^-?[0-9]+$/ /x/ ..num ..ver [1,])");
  // Lengths of a b64 type count bytes; a bound that is no number is dropped.
  EXPECT_EQ(resolve_union_member("std/enc/bin", items_of("#[3,4] #{1,x,+2}"), context),
            "std/enc/bin(/^([A-Za-z0-9_-]{4})*([A-Za-z0-9_-]{2,3})?$/ #[4,6] #{2,x,3})");
  // Lengths are turned from bytes into encoded characters, about four for three. The bound -1 is
  // no length, and the other is the largest 64-bit number, whose encoded length would not fit in
  // 64 bits. Both are dropped and the item stays as an open range.
  EXPECT_EQ(resolve_union_member("b64", items_of("#[-1,18446744073709551615]"), context),
            "b64(/^([A-Za-z0-9_-]{4})*([A-Za-z0-9_-]{2,3})?$/ #[,])");

  // A missing bound and an empty enumeration value leave their place empty but keep the comma, and
  // a pattern body is written back with its escapes as they were.
  const std::vector<std::pair<Item, std::string_view>> texts = {
      {Item{Item::Pattern{"^a\\/b$"}}, "/^a\\/b$/"},
      {Item{Item::Range{"1", std::nullopt}}, "[1,]"},
      {Item{Item::Range{std::nullopt, std::nullopt}}, "[,]"},
      {Item{Item::Enumeration{{"a", "", "b"}}}, "{a,,b}"},
      {Item{Item::Length{Item::Range{"1", "3"}}}, "#[1,3]"},
      {Item{Item::Length{Item::Enumeration{{"2", "4"}}}}, "#{2,4}"},
      {Item{Item::Ordering{"..lex[de]"}}, "..lex[de]"},
      {Item{Item::NamedType{"x"}}, ""},
  };
  for (const auto& [item, text] : texts) EXPECT_EQ(constraint_text(item), text);
}

TEST(Orderings, Table) {
  struct Case {
    std::string_view ordering, a, b;
    // True means a <= b. A pair given in both directions says more: true twice means equal, as
    // with -0 and 0, and false twice means not comparable, as with abc and 1.
    bool not_greater;
  };
  // In ..num, 1e400 overflows and fails on either side, even against inf, while 1e-400 still
  // counts as less than 1. In ..ver, parts are compared as numbers, so 1.9 comes before 1.10, and
  // 1 comes before the longer 1.0. In ..time, the offset is applied first: 21:00 at +02:00 equals
  // 19:00Z in both directions.
  const Case cases[] = {
      {"..num", "007", "7", true},      {"..num", "7", "007", true},      {"..num", "-0", "0", true},
      {"..num", "0", "-0", true},       {"..num", "-5", "-12", false},    {"..num", "-12", "-5", true},
      {"..num", "99999999999999999999999", "100000000000000000000000", true},
      {"..num", "1e3", "2000", true},   {"..num", "2000", "1e3", false},  {"..num", "abc", "1", false},
      {"..num", "1", "abc", false},     {"..num", "nan", "nan", false},   {"..num", "1.5", "inf", true},
      {"..num", "-INF", "-1", true},    {"..num", "1e400", "inf", false}, {"..num", "0", "1e400", false},
      {"..num", "1e-400", "1", true},   {"..num", "+2.5", "2.5", true},   {"..num", ".", "1", false},
      {"..ver", "1.9", "1.10", true},   {"..ver", "1.10", "1.9", false},  {"..ver", "1", "1.0", true},
      {"..ver", "1.0", "1", false},     {"..ver", "1.a", "1.b", true},    {"..ver", "1.+2", "1.2", true},
      {"..ver", "1..2", "1.0.2", true},
      {"..time", "2026-07-03T21:00:00+02:00", "2026-07-03T19:00:00Z", true},
      {"..time", "2026-07-03T19:00:00Z", "2026-07-03T21:00:00+02:00", true},
      {"..time", "2026-07-03T19:00:00.5Z", "2026-07-03 19:00:00.25z", false},
      {"..time", "1969-12-31", "1970-01-01T00:00:00-00:01", true},
      {"..time", "23:59:60", "00:00:00", false},
      {"..time", "2026-01-01", "not-a-date", true},  // bytes: '2' < 'n'
      {"..time", "not-a-date", "2026-01-01", false},
      {"..time", "2026-13-01", "2026-02-01", false},  // no date: bytes
      {"..lex", "b", "ab", false},      {"..lex", "ab", "abc", true},     {"..other", "b", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(not_greater_under(c.ordering, c.a, c.b), c.not_greater) << c.ordering << " " << c.a << " <= " << c.b;
}

TEST(Checks, RangesLengthsAndOrderings) {
  // As bytes, 007 would sort before 7 and miss the lower bound; as a number it meets both.
  EXPECT_TRUE(check_constraint_list(items_of("..num [7,7]"), "007"));
  EXPECT_TRUE(check_constraint_list(items_of("..num [0,2000]"), "1e3"));
  EXPECT_FALSE(check_constraint_list(items_of("..num [0,]"), "abc")) << "no numeric range holds a non-number";
  EXPECT_FALSE(check_constraint_list(items_of("..num [,10]"), "abc"));
  EXPECT_FALSE(check_constraint_list(items_of("..num [0,]"), "1e400")) << "an overflow is no infinity";
  EXPECT_TRUE(check_constraint_list(items_of("..num [0,]"), "inf"));
  EXPECT_TRUE(check_constraint_list(items_of("[2026-01-01,]"), "not-a-date"));
  EXPECT_TRUE(check_constraint_list(items_of("..time [2026-01-01,]"), "not-a-date")) << "bytes";
  // The double negative demands that the check passes. With its offset of -01:00 the value is
  // 00:59:59 UTC on 2026-01-01, past the bound, although its text begins with 2025.
  EXPECT_FALSE(check_constraint_list(items_of("..time [2026-01-01,]"), "2025-12-31T23:59:59-01:00") == false);
  EXPECT_TRUE(check_constraint_list(items_of("#[1,3]"), "hé"));
  EXPECT_FALSE(check_constraint_list(items_of("#[1,3]"), "héllo"));
  EXPECT_FALSE(check_constraint_list(items_of("#[1,3]"), ""));
  EXPECT_TRUE(check_constraint_list(items_of("#{0,2}"), ""));
  EXPECT_FALSE(check_constraint_list(items_of("/^a/ {ab,ac}"), "ba"));
  EXPECT_FALSE(check_constraint_list(items_of("/[/"), "["));  // a body that does not compile never passes
  // The enumeration does contain x, yet the unsupported ordering is reported instead of a pass.
  EXPECT_EQ(check_constraint(Item{Item::Enumeration{{"x"}}}, "..lex[de]", "x"), ConstraintCheck::CollationUnsupported);
  EXPECT_EQ(check_constraint(Item{Item::Range{"b", std::nullopt}}, "..lex", "a"), ConstraintCheck::Violation);

  Resolver context;
  UnionChecker checker(context);
  // An unsupported collation counts as a refusal by that member and doesn't end the choice, so int
  // gets its turn. With no other member left, the next line yields a plain mismatch.
  EXPECT_EQ(chosen(checker, "!str(..lex[de])|int", "7"), "int");
  EXPECT_EQ(chosen(checker, "!str(..lex[de])", ""), "TypeMismatchError");
  // The base's ..num comes first, so the member's ..ver does not decide.
  EXPECT_EQ(chosen(checker, "!int(..ver[0,10])", "9"), "int");
  EXPECT_EQ(chosen(checker, "!int(..ver[0,10])", "11"), "TypeMismatchError");
  // Encoded lengths of a b64-derived type.
  EXPECT_EQ(chosen(checker, "!std/enc/bin(#[3,3])", "AAAA"), "std/enc/bin");
  // Three bytes are encoded as four characters, so AAAA fits and AAA, which holds two bytes,
  // doesn't. Four bytes need six characters.
  EXPECT_EQ(chosen(checker, "!std/enc/bin(#[3,3])", "AAA"), "TypeMismatchError");
  EXPECT_EQ(chosen(checker, "!std/enc/bin(#[4,4])", "AAAAAA"), "std/enc/bin");
}

TEST(Checks, EncodedLengthsAgreeWithPython) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/tulm/tests/data/b64_lengths.txt");
  ASSERT_TRUE(in);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('#')) continue;
    const auto blank = line.find(' ');
    // The text before the first blank is the length in bytes, and the rest of the row is the
    // expected encoded length.
    EXPECT_EQ(b64_length_texts({line.substr(0, blank)}), std::vector<std::string>{line.substr(blank + 1)}) << line;
    ++rows;
  }
  // The fixed count catches an empty or shortened data file, with which the loop would pass after
  // checking too little. It has to change when rows are added.
  EXPECT_EQ(rows, 65);
}

class SchemaLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tulm-schema-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "acme");
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& name, std::string_view text) { std::ofstream(root_ / name, std::ios::binary) << text; }
  // The base "." is the project folder itself, so acme/a is read from root_/acme/a.sulm. A new
  // Resolver starts without cached libraries.
  Resolver context() { return Resolver(TulmConfig{root_.string(), std::nullopt, {{"default", "."}}}); }
  fs::path root_;
};

TEST_F(SchemaLibraries, DerivationsAndTheirBound) {
  write("acme/a.sulm", ".!sulm acme/a\n!acme/b/y\n&x=\n");
  write("acme/b.sulm", ".!sulm acme/b\n!acme/a/x\n&y=\n");
  // The lines above a name's own line are its constraints: self is based on itself, and short
  // takes the pattern and ordering of word and adds a length.
  write("acme/c.sulm", ".!sulm acme/c\n&self\n&self=\n/^[a-z]+$/ ..lex\n&word=\n&word #[1,4]\n&short=\n");
  std::string chain = ".!sulm acme/chain\n";
  // This makes t0 derive from t1 and so on up to t16 from t17, which carries the pattern that ends
  // the chain.
  for (int i = 0; i < 17; ++i) chain += "!acme/chain/t" + std::to_string(i + 1) + "\n&t" + std::to_string(i) + "=\n";
  chain += "/^[0-9]$/\n&t17=\n";
  write("acme/chain.sulm", chain);
  Resolver resolver = context();
  const std::string too_deep = "type-definition recursion too deep (cycle?)";
  // A circle is stopped by the same depth bound as a long straight chain and gives the same text.
  EXPECT_EQ(resolve_union_member("acme/a/x", {}, resolver).error().display(), too_deep);
  EXPECT_EQ(resolve_union_member("acme/c/self", {}, resolver).error().display(), too_deep);
  EXPECT_EQ(resolve_union_member("acme/c/short", {}, resolver), "acme/c/short(/^[a-z]+$/ ..lex #[1,4])");
  // Each step into a base costs two levels here (the base, then its items).
  EXPECT_EQ(resolve_union_member("acme/chain/t2", {}, resolver), "acme/chain/t2(/^[0-9]$/)");
  // From t2 there are 15 steps to t17, or 30 levels, which is within the bound. From t1 there are
  // 16 steps, or 32 levels, which is too deep.
  EXPECT_EQ(resolve_union_member("acme/chain/t1", {}, resolver).error().display(), too_deep);
  EXPECT_EQ(resolve_union_member("acme/c/nope", {}, resolver).error().display(), "SchemaResolutionError");
  // Built by hand, so the bad unit reaches the resolving step without the annotation parser seeing
  // it first.
  Annotation with_unit;
  with_unit.type_name = "float";
  with_unit.unit = "m^^2";
  ResolvedType resolved;
  EXPECT_EQ(resolve_annotation_type(with_unit, resolver, resolved, 0).error().display(),
            "invalid unit expression: m^^2");
  with_unit.unit = "km/h";
  ASSERT_TRUE(resolve_annotation_type(with_unit, resolver, resolved, 0));
  EXPECT_EQ(resolved.unit, normalize_unit_expression("km/h"));
}

}  // namespace
}  // namespace nilvo
