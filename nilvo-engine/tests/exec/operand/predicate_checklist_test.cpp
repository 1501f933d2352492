// Conditions as a step, the filter stage and a join ask them: the connectives,
// the operators over several values, name patterns, patterns that do not
// compile, and truth tests, each with the error the run is left with.

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/library_handle.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_operand;
using testing::RunFrameScope;
using testing::SqliteHandle;
using testing::take_frame_error;
using testing::ValueSource;
using test::literal_expr;
using tree::both;
using tree::cmp;
using tree::either;
using tree::negate;
using tree::str;
using tree::truth;

// Reads v from each child of the named holder, so the operand gives one value per child. The clone
// outlives the temporary parse result it is taken from.
Expr values_of(const char* name) { return parse_operand(std::string("/") + name + "/*::v").operand().clone(); }

// A glob comparison: the operator byte is the flag, 0 for a match, 1 for none.
Predicate glob_compare(Expr left, std::uint8_t flag, std::vector<std::optional<std::string>> segments) {
  return cmp(std::move(left), static_cast<CompareOp>(flag), Expr(ExprPattern{std::move(segments)}));
}
// An absent segment is a star and a text segment is literal. Without a star at the end the text
// must end there, so "*ab" accepts "xab" but not "xabc".
const std::vector<std::optional<std::string>> star_ab_star = {std::nullopt, "ab", std::nullopt};
const std::vector<std::optional<std::string>> star_ab = {std::nullopt, "ab"};

// The condition written in a step, "/x[…]", taken from the parser.
struct ParsedCondition {
  // The query owns the tree that predicate() refers into, so the reference is good only while this
  // object lives.
  std::optional<Query> query;
  const Predicate& predicate() const {
    // Expects one plain step whose first predicate is a filter expression; std::get throws for any
    // other shape.
    const auto& step = std::get<PlainStep>(query->branches.front().steps.front().node);
    return std::get<StepFilterExpr>(step.predicates.front().node).predicate;
  }
};
Predicate parsed_predicate(const std::string& condition) {
  ParsedCondition held{testing::parse_text("/x[" + condition + "]")};
  if (!held.query) return truth(literal_expr(Value()));
  // Cloned because held, and the tree with it, is destroyed on return.
  return held.predicate().clone();
}

const std::string library_message = "a predicate: sqlite is a library value; '| @' exports its rows, '| %' its columns";

class PredicateChecklist : public ::testing::Test {
 protected:
  PredicateChecklist() {
    values("ONE_TWO", {Value::integer(1), Value::integer(2)});
    // A holder without children makes the path yield no values at all. NULL below is a different
    // case: one child, whose value is Null.
    values("NONE", {});
    values("GLOBBED", {Value::text("xaby"), Value::text("q")});
    values("AB", {Value::text("ab")});
    values("XAB", {Value::text("xab")});
    values("XABC", {Value::text("xabc")});
    values("NULL", {Value()});
    values("AAB", {Value::text("aab")});
    values("EMPTY_TEXT", {Value::text("")});
    values("FIVE", {Value::integer(5)});
    values("ZERO_EMPTY", {Value::integer(0), Value::text("")});
    values("ZERO_X", {Value::integer(0), Value::text("x")});
    values("NAN", {Value::real(std::nan(""))});
    values("LIB", {Value::library(std::make_shared<SqliteHandle>())});
  }

  // A node of that name under the root, with one child per value holding it as "v".
  void values(const std::string& name, const std::vector<Value>& items) {
    // Ids run on from 1 because 0 is the root. ONE_TWO takes 1 with children 2 and 3, so NONE
    // takes 4.
    const NodeId holder = next_id_++;
    source.add(holder, 0, name);
    for (const Value& item : items) {
      const NodeId child = next_id_++;
      source.add(child, holder, "i");
      source.set_property(child, "v", item);
    }
  }

  RunFrameScope frame;
  ValueSource source;
  OperandScope scope;

 private:
  // Declared last but still initialised before the constructor body runs, which is where values()
  // first uses it.
  NodeId next_id_ = 1;
};

TEST_F(PredicateChecklist, OneTable) {
  // A case without an error claims that the run is left with none, so each row checks both the
  // result and the error.
  struct Case {
    std::string what;
    Predicate predicate;
    bool holds;
    std::optional<std::string> error = std::nullopt;
  };
  std::vector<Case> cases;
  auto add = [&](std::string what, Predicate predicate, bool holds, std::optional<std::string> error = {}) {
    cases.push_back(Case{std::move(what), std::move(predicate), holds, std::move(error)});
  };

  // Every operator is existential over the pairs.
  add("1, 2 = 2", cmp(values_of("ONE_TWO"), CompareOp::Eq, literal_expr(Value::integer(2))), true);
  // Holds through 1 even though "= 2" holds through 2 on the same values, so over several values
  // "!=" is not the negation of "=".
  add("1, 2 != 2", cmp(values_of("ONE_TWO"), CompareOp::Ne, literal_expr(Value::integer(2))), true);
  add("1, 2 < 2", cmp(values_of("ONE_TWO"), CompareOp::Lt, literal_expr(Value::integer(2))), true);
  add("1, 2 > 2", cmp(values_of("ONE_TWO"), CompareOp::Gt, literal_expr(Value::integer(2))), false);

  // No values on either side: nothing holds, so "not" of it does.
  const std::vector<CompareOp> operators = {CompareOp::Eq,    CompareOp::Ne, CompareOp::Lt,
                                            CompareOp::Le,    CompareOp::Gt, CompareOp::Ge,
                                            CompareOp::Match, CompareOp::NotMatch, CompareOp::Contains};
  // The negative operators are in this list as well: with no pair to try, "!=" and "!==" are false
  // just like their positive forms.
  for (CompareOp op : operators) {
    const std::string written(compare_op_text(op));
    add("nothing " + written + " a", cmp(values_of("NONE"), op, str("a")), false);
    add("a " + written + " nothing", cmp(str("a"), op, values_of("NONE")), false);
    add("not (nothing " + written + " a)", negate(cmp(values_of("NONE"), op, str("a"))), true);
  }
  // Negation works on the finished result, so negating twice gives back the original answer,
  // whether true or false.
  add("not not (1, 2 = 2)", negate(negate(cmp(values_of("ONE_TWO"), CompareOp::Eq, literal_expr(Value::integer(2))))),
      true);
  add("not not (1, 2 > 2)", negate(negate(cmp(values_of("ONE_TWO"), CompareOp::Gt, literal_expr(Value::integer(2))))),
      false);
  add("not (1, 2 > 2)", negate(cmp(values_of("ONE_TWO"), CompareOp::Gt, literal_expr(Value::integer(2)))), true);

  // A decided left side leaves the right side unevaluated, and its error unrecorded.
  add("true or library", either(truth(values_of("ONE_TWO")), truth(values_of("LIB"))), true);
  add("false or library", either(truth(values_of("NONE")), truth(values_of("LIB"))), false, library_message);
  add("false and library", both(truth(values_of("NONE")), truth(values_of("LIB"))), false);
  add("true and library", both(truth(values_of("ONE_TWO")), truth(values_of("LIB"))), false, library_message);

  // Glob comparisons: the whole text is matched; Null never matches.
  add("xaby, q: *ab* flag 0", glob_compare(values_of("GLOBBED"), 0, star_ab_star), true);
  add("xaby, q: *ab* flag 1", glob_compare(values_of("GLOBBED"), 1, star_ab_star), true);
  add("ab: *ab* flag 0", glob_compare(values_of("AB"), 0, star_ab_star), true);
  add("ab: *ab* flag 1", glob_compare(values_of("AB"), 1, star_ab_star), false);
  add("xab: *ab", glob_compare(values_of("XAB"), 0, star_ab), true);
  add("xabc: *ab", glob_compare(values_of("XABC"), 0, star_ab), false);
  add("Null: *ab* flag 0", glob_compare(values_of("NULL"), 0, star_ab_star), false);
  // A Null is still a value that fails to match, so the non-match holds. With no values, as in the
  // next row, there is nothing to hold it.
  add("Null: *ab* flag 1", glob_compare(values_of("NULL"), 1, star_ab_star), true);
  add("nothing: *ab* flag 1", glob_compare(values_of("NONE"), 1, star_ab_star), false);
  // These two take the segments and the operator from the parser instead of building them by hand,
  // tying the written form to the comparisons above.
  add("written == *\"ab\"*", parsed_predicate("/GLOBBED/*::v == *\"ab\"*"), true);
  add("written !== *\"ab\"* over ab", parsed_predicate("/AB/*::v !== *\"ab\"*"), false);

  // "==" searches unanchored; a pattern that does not compile, or compiles too
  // large, decides neither way and is the run's error, which says why.
  add("aab == a.b", cmp(values_of("AAB"), CompareOp::Match, str("a.b")), true);
  add("aab !== a.b", cmp(values_of("AAB"), CompareOp::NotMatch, str("a.b")), false);
  // The text does contain a b, but not at its start, so an anchor written in the pattern is still
  // respected.
  add("aab !== ^b", cmp(values_of("AAB"), CompareOp::NotMatch, str("^b")), true);
  // Each pair is a pattern and the reason expected after the common prefix. For the first one the
  // whole message reads "bad regex '(': missing ): (".
  const std::pair<const char*, const char*> refused[] = {
      {"(", "missing ): ("},
      {"(a)\\1", "back-references ('\\1') are not supported"},
      {"a(?=b)", "look-ahead ('(?=') is not supported"},
      {"a(?!c)", "look-ahead ('(?!') is not supported"},
      {"(?<=a)b", "look-behind ('(?<=') is not supported"},
      {"(?<x>a)", "invalid perl operator: (?<"},
      {"(?>a)", "atomic groups ('(?>') are not supported"},
      {"a++", "possessive quantifiers ('++') are not supported"},
      {"\\pL{1000}", "pattern too large - compile failed"},
      {"a{1001}", "invalid repetition size: {1001}"},
  };
  for (const auto& [pattern, why] : refused) {
    const std::string message = "bad regex '" + std::string(pattern) + "': " + why;
    // Both operators are expected to be false with the same message, so "!==" must not be computed
    // by simply inverting "==" when the pattern is refused.
    add(std::string("aab == ") + pattern, cmp(values_of("AAB"), CompareOp::Match, str(pattern)), false, message);
    add(std::string("aab !== ") + pattern, cmp(values_of("AAB"), CompareOp::NotMatch, str(pattern)), false,
        message);
  }

  // "*=" with an empty right text: in every text, never in Null.
  add("ab *= \"\"", cmp(values_of("AB"), CompareOp::Contains, str("")), true);
  add("\"\" *= \"\"", cmp(values_of("EMPTY_TEXT"), CompareOp::Contains, str("")), true);
  // The integer is compared through its text, so a number also contains the empty text.
  add("5 *= \"\"", cmp(values_of("FIVE"), CompareOp::Contains, str("")), true);
  add("Null *= \"\"", cmp(values_of("NULL"), CompareOp::Contains, str("")), false);

  // Truth tests.
  add("test 0, \"\"", truth(values_of("ZERO_EMPTY")), false);
  add("test 0, x", truth(values_of("ZERO_X")), true);
  // NaN counts as true, unlike zero.
  add("test NaN", truth(values_of("NAN")), true);
  add("test library", truth(values_of("LIB")), false, library_message);
  // The failed test is false, so its negation is true, yet the error stays recorded. The result
  // alone does not tell a caller that the condition went wrong.
  add("not test library", negate(truth(values_of("LIB"))), true, library_message);

  for (const Case& c : cases) {
    // Evaluation comes first, then the error it left is taken. Taking it for each case keeps a
    // message from showing up in the next one, such as "false and library", which expects none
    // right after a case that records one.
    EXPECT_EQ(eval_predicate(source, 0, c.predicate, EvalEnv{nullptr, {}, &scope}), c.holds) << c.what;
    EXPECT_EQ(take_frame_error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace nilvo
