// The small candidate collectors of steps and marks, and the address entries
// that may begin a node's address.

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::any_name;
using testing::CountingSource;
using testing::literal_name;
using testing::plain_step;

TEST(Collectors, MarksNamed) {
  const std::vector<Mark> marks = {{"x", 1}, {"y", 2}, {std::nullopt, 3}, {"x", 4}, {"xx", 5}, {"", 6}};
  EXPECT_EQ(marks_named(marks, "x"), (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(marks_named(marks, ""), (std::vector<std::uint64_t>{6}));  // unnamed marks never match
  EXPECT_TRUE(marks_named(marks, "z").empty());
  EXPECT_TRUE(marks_named({}, "x").empty());
}

TEST(Collectors, SingleStepCandidate) {
  CountingSource source;
  source.add(1, 0, "p").add(2, 1, "q");
  source.at(1).traits = {"dir"};

  EXPECT_TRUE(single_step_candidate(source, std::nullopt, plain_step(any_name())).empty());  // from the root
  EXPECT_EQ(single_step_candidate(source, 1, plain_step(literal_name("p"), {{"dir"}})), (std::vector<NodeId>{1}));
  EXPECT_TRUE(single_step_candidate(source, 1, plain_step(literal_name("q"))).empty());
  EXPECT_TRUE(single_step_candidate(source, 1, plain_step(any_name(), {}, true)).empty());  // it has a child
  // A node without traits: "*" refuses it, "!*" lets it through.
  EXPECT_TRUE(single_step_candidate(source, 2, plain_step(any_name(), {{"*"}})).empty());
  EXPECT_EQ(single_step_candidate(source, 2, plain_step(any_name(), {{"!*"}}, true)), (std::vector<NodeId>{2}));
}

StepFilter predicate_part(std::int64_t marker) {
  return StepFilter{StepFilterExpr{Predicate{PredicateTruth{Expr{ExprLiteral{Value::integer(marker)}}}}}};
}

std::int64_t marker_of(const Predicate* predicate) {
  const auto& truth = std::get<PredicateTruth>(predicate->node);
  return std::get<ExprLiteral>(truth.expr.node).value.as_int();
}

TEST(Collectors, StepPredicatePartsLeavePositionsOut) {
  std::vector<StepFilter> parts;
  parts.push_back(StepFilter{StepFilterIndex{1}});
  parts.push_back(predicate_part(10));
  parts.push_back(StepFilter{StepFilterRange{2, 4}});
  parts.push_back(predicate_part(20));
  const std::vector<const Predicate*> predicates = step_predicate_parts(parts);
  ASSERT_EQ(predicates.size(), 2u);
  EXPECT_EQ(predicates[0], &std::get<StepFilterExpr>(parts[1].node).predicate);  // references, not copies
  EXPECT_EQ(marker_of(predicates[0]), 10);
  EXPECT_EQ(marker_of(predicates[1]), 20);

  std::vector<StepFilter> positions;
  positions.push_back(StepFilter{StepFilterIndex{-1}});
  positions.push_back(StepFilter{StepFilterRange{std::nullopt, 3}});
  EXPECT_TRUE(step_predicate_parts(positions).empty());
}

TEST(Collectors, ReferencesMatchingName) {
  const std::vector<Link> references = {{"href", 1}, {"", 2}, {"src", 3}, {"href", 4}};
  EXPECT_EQ(references_matching_name(references, plain_step(any_name())), references);  // the empty label too
  EXPECT_EQ(references_matching_name(references, plain_step(literal_name("href"))),
            (std::vector<Link>{{"href", 1}, {"href", 4}}));
  EXPECT_EQ(references_matching_name(references, plain_step(NameTest{NameTestGlob{*compile_glob("s*")}})),
            (std::vector<Link>{{"src", 3}}));
  EXPECT_TRUE(references_matching_name(references, plain_step(literal_name("rel"))).empty());
}

std::vector<AnchorLocation> prefixes_of(std::vector<AnchorLocation> entries, std::string_view address) {
  address_prefix_candidates(entries, address);
  return entries;
}

TEST(AddressPrefixes, OnlyEntriesEndingInASeparatorThatBeginTheAddress) {
  const std::vector<AnchorLocation> entries = {
      {"/docs/a/", 1},
      {"/docs/a", 2},         // ends in a letter, though it begins the address
      {"", 3},
      {"/docs/x/", 4},        // not a prefix
      {"/docs/./a//", 5},     // normalized to "/docs/a/"
      {"/", 6},
      {"/docs/a/b", 7},       // the address itself, but ending in a letter
  };
  EXPECT_EQ(prefixes_of(entries, "/docs/a/b"),
            (std::vector<AnchorLocation>{{"/docs/a/", 1}, {"/docs/a/", 5}, {"/", 6}}));

  // Letters and digits of any script end no prefix; other signs do.
  struct Case {
    std::string entry;
    std::string address;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"/docs/caf\u00e9", "/docs/caf\u00e9/x", false},     // é
      {"/docs/a\u00b7", "/docs/a\u00b7b", true},           // middle dot
      {"/v\u0663", "/v\u0663/x", false},                   // Arabic-Indic three (Nd)
      {"/v\u2163", "/v\u2163/x", false},                   // Roman numeral four (Nl)
      {"/v\u00b2", "/v\u00b2/x", false},                   // superscript two (No)
      {"/docs#", "/docs#part", true},
      {"/docs:", "/docs:x", true},
      {"/x/\xC3", "/x/\xC3", true},                        // a broken sequence is no letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefixes_of({{c.entry, 1}}, c.address).size(), c.kept ? 1u : 0u) << c.entry;
  }
  EXPECT_TRUE(prefixes_of({}, "/docs/a/b").empty());
}

TEST(AddressPrefixes, UrlsAreComparedInCanonicalForm) {
  const std::vector<AnchorLocation> entries = {{"HTTPS://Example.ORG/docs/", 1}, {"https://example.org/other/", 2}};
  EXPECT_EQ(prefixes_of(entries, "https://example.org/docs/page"),
            (std::vector<AnchorLocation>{{"https://example.org/docs/", 1}}));
}

}  // namespace
}  // namespace nilvo
