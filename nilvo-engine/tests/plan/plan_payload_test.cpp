/*
 * Compares the text written for a priced query plan, line by line where the layout matters. Most
 * plans come from parsing a query and pricing it against a stub source; the last test builds one
 * by hand to reach pushdown answers directly. A payload holds a fixed header, the query, one block
 * per step and, when steps were priced, a total. Integer fields are preceded by an "!int" line, so
 * a new or moved field changes the expected strings.
 */
#include "nilvo-engine/src/plan/plan.hpp"

#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

const std::string header =
    ".!tulm\n.!verbatim\n\n# nilvo/plan payload \u2014 engine-emitted.\n(/meta)\ncontract=nilvo/plan1\nversion=1\n";

// A query that does not parse gives an empty plan, so a mistyped test query shows up as a failed
// comparison and not as a dereferenced error.
PricedPlan plan_of(std::string_view text, const Adapter& source) {
  auto query = testing::parse_text(text);
  if (!query) return {};
  return price_plan(*query, source);
}

TEST(PlanPayload, StepsAndTotal) {
  testing::DriverSource source;
  StepEstimate estimate;
  // The open upper end has no number to print, so no nodes-max line is expected, while the closed
  // byte range prints both ends.
  estimate.nodes = {2, unbounded_count};
  estimate.bytes = CountRange{10, 20};
  estimate.requests = 3;
  estimate.cost = CostClass::local;
  estimate.exactness = Exactness::bound;
  source.estimate = estimate;
  const std::string payload = write_plan_payload(plan_of("/users/*", source), "/users/*");
  // The source gives the same estimate for both steps, so one string serves for each block.
  const std::string step_estimate =
      "!int\nnodes-min=2\n!int\nbytes-min=10\n!int\nbytes-max=20\n!int\nrequests=3\nlatency=local\nconfidence=bound\n";
  // In the total, bytes and requests add up over the two steps: 10 + 10 = 20, 20 + 20 = 40 and 3 +
  // 3 = 6. Nodes stay at 2. The wildcard step has no name line, and its scope is the path of the
  // step before it.
  EXPECT_EQ(payload, header + "query=/users/*\n()\n\n"
                                "[/plan/@steps]\nbranch=0\n!int\nstep=0\nanchored=true\naxis=child\nname=users\n"
                                "scope=/\n!int\nresidual=0\n" +
                         step_estimate +
                         "[/plan/@steps]\nbranch=0\n!int\nstep=1\nanchored=true\naxis=child\n"
                         "scope=/users\n!int\nresidual=0\n" +
                         step_estimate +
                         "[]\n\n"
                         "(/plan/estimate)\n!int\nnodes-min=2\n!int\nbytes-min=20\n!int\nbytes-max=40\n"
                         "!int\nrequests=6\nlatency=local\nconfidence=bound\n()\n");
}

TEST(PlanPayload, NoStepNoEstimate) {
  testing::DriverSource source;
  // Values from the query stay on their line: TAB, LF, CR and NUL are spaces.
  const std::string query("= 1\t+\n2\r\0x \"q\"=\u00e9", 17);
  // The query line comes from the second argument, not from the plan, so the two may differ here.
  // That string was built with an explicit length of 17 bytes, because reading it as a C string
  // would stop at the NUL.
  const std::string payload = write_plan_payload(plan_of("= 1", source), query);
  // Each control character becomes one space, so the CR and NUL in a row leave two spaces between
  // "2" and "x". Without steps, both the step blocks and the estimate section are left out.
  EXPECT_EQ(payload, header + "query== 1 + 2  x \"q\"=\u00e9\n()\n\n");
}

TEST(PlanPayload, UnpricedStepsAndConjuncts) {
  testing::DriverSource source;  // answers no estimate
  const std::string payload =
      write_plan_payload(plan_of("/a[::age >= 18][2]//b<x><!y>/c[::name = \"a b\"]", source), "q");
  // The first step has two predicates and nothing is known to be pushed down, so its residual is 2
  // even though only one predicate is listed as a conjunct. From the descendant step on, no scope
  // line is written.
  EXPECT_EQ(payload, header + "query=q\n()\n\n"
                              "[/plan/@steps]\nbranch=0\n!int\nstep=0\nanchored=true\naxis=child\nname=a\nscope=/\n"
                              "conjunct=::age >= 18 (unknown)\n!int\nresidual=2\n"
                              "[/plan/@steps]\nbranch=0\n!int\nstep=1\nanchored=true\naxis=descendant\nname=b\n"
                              "!int\nresidual=0\n"
                              "[/plan/@steps]\nbranch=0\n!int\nstep=2\nanchored=true\naxis=child\nname=c\n"
                              "conjunct=::name = \"a b\" (unknown)\n!int\nresidual=1\n"
                              "[]\n\n");
}

TEST(PlanPayload, OnlyASimpleFirstComparisonIsAConjunct) {
  struct Case {
    const char* query;
    std::size_t conjuncts;
  };
  // A conjunct is a comparison of a property of the node itself with a single plain value,
  // standing alone in the first predicate. Null, a list, a nested path, a pattern match or a
  // joined condition yields none.
  const Case cases[] = {
      {"/a[::n != 1]", 1},
      {"/a[::n *= \"x\"]", 1},
      {"/a[::n < 1.5]", 1},
      {"/a[1][::n = 1]", 0},        // only the first predicate counts
      {"/a[::n = null]", 0},
      {"/a[::n = @(1; 2)]", 0},
      {"/a[/b::n = 1]", 0},         // a path, not a property of the node
      {"/a[::n == \"x\"]", 0},      // no pattern match
      {"/a[::n]", 0},
      {"/a[::n = 1 && ::m = 2]", 0},
  };
  testing::DriverSource source;
  for (const auto& c : cases) {
    const PricedPlan plan = plan_of(c.query, source);
    // This also stops on a query that failed to parse, since its empty plan has no path to index.
    ASSERT_EQ(plan.paths.size(), 1U) << c.query;
    ASSERT_EQ(plan.paths[0].steps.size(), 1U) << c.query;
    EXPECT_EQ(plan.paths[0].steps[0].conjuncts.size(), c.conjuncts) << c.query;
  }
}

TEST(PlanPayload, PushdownStatesAndResiduals) {
  PricedPlan plan;
  PathPlan path;
  path.anchored = false;
  StepPlan step;
  step.axis = PlanAxis::child;
  step.predicates = 2;
  step.traits = {"x", "y"};
  step.conjuncts.push_back(Conjunct{"n", 6, Value::text("z")});
  // The same step is added three times and only this answer changes: pushed, not pushed, and an
  // empty list.
  step.pushdown = std::vector<bool>{true};
  path.steps.push_back(step);
  step.pushdown = std::vector<bool>{false};
  path.steps.push_back(step);
  step.pushdown = std::vector<bool>{};
  path.steps.push_back(step);
  PlanBranch joined;
  joined.paths.push_back(path);
  plan.branches.push_back(joined);
  plan.branches.push_back(joined);
  // The second branch now has a path of its own and a nested branch with a path, which gives the
  // labels 1.0 and 1.0.0 checked below.
  plan.branches[1].branches.push_back(joined);
  const std::string payload = write_plan_payload(plan, "q");
  // One of the two predicates was pushed, which leaves a residual of 1; when the answer is false,
  // both remain.
  EXPECT_NE(payload.find("branch=0.0\n!int\nstep=0\nanchored=false\naxis=child\ntrait=x\ntrait=y\n"
                         "conjunct=::n *= \"z\" (pushed)\n!int\nresidual=1\n"),
            std::string::npos)
      << payload;
  EXPECT_NE(payload.find("conjunct=::n *= \"z\" (residual)\n!int\nresidual=2\n"), std::string::npos);
  EXPECT_NE(payload.find("conjunct=::n *= \"z\" (unknown)\n!int\nresidual=1\n"), std::string::npos);
  EXPECT_NE(payload.find("branch=1.0.0\n"), std::string::npos);
  // The line end in the pattern matters: without it, "branch=1.0" would also match the longer
  // label "branch=1.0.0".
  EXPECT_NE(payload.find("branch=1.0\n"), std::string::npos);
  EXPECT_EQ(payload.find("(/plan/estimate)"), std::string::npos);  // nothing was priced
}

}  // namespace
}  // namespace nilvo
