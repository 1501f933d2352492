/*
 * Each function wraps a node in the layers the syntax tree needs, so a test can write a whole tree
 * as one nested call. Arguments are taken by value and moved inward, and boxed children are owned
 * by their parent. The shape is kept exactly as nested: nothing is validated, reordered or
 * flattened, so grouping is decided by the caller.
 */
#pragma once

// Small builders for hand-made syntax trees, for the unparser tests and the
// tests that decide conditions built by hand.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::tree {

// Node is deduced from the argument, so one template serves each expression kind that ExprNode can
// hold.
template <class Node>
Expr ex(Node node) {
  return Expr(ExprNode(std::move(node)));
}
inline std::unique_ptr<Expr> box(Expr e) { return make_expr(std::move(e)); }
inline std::unique_ptr<Predicate> box(Predicate p) { return make_predicate(std::move(p)); }

// A negative number is one literal, not a negation: num(-42) is written "-42", while
// neg(neg(num(1))) is written "- - 1".
inline Expr num(std::int64_t n) { return ex(ExprLiteral{Value::integer(n)}); }
inline Expr str(std::string s) { return ex(ExprLiteral{Value::text(std::move(s))}); }
// "$name"
inline Expr var(std::string name) { return ex(ExprParam{std::move(name)}); }
inline Expr topic() { return ex(ExprTopic{}); }

// Parameters follow the written order, left, operator, right; the node itself stores the operator
// last.
inline Expr arith(Expr l, ArithOp op, Expr r) { return ex(ExprArith{box(std::move(l)), box(std::move(r)), op}); }
inline Expr neg(Expr e) { return ex(ExprNeg{box(std::move(e))}); }
// Chains nest through the base: field(field(topic(), "a"), "b") is ":a:b".
inline Expr field(Expr base, std::string name) { return ex(ExprField{std::move(name), box(std::move(base))}); }
inline Expr coalesce(Expr l, Expr r) { return ex(ExprCoalesce{box(std::move(l)), box(std::move(r))}); }

inline Projection property(std::optional<std::string> key) { return Projection{ProjectionKind::Property, std::move(key)}; }

// "::key" as an operand: a path of no steps with a property projection.
inline Expr prop(std::string key) {
  ExprPath path;
  path.branch.projection = property(std::move(key));
  return ex(std::move(path));
}

// An empty segment stands for "*", a filled one for literal text: {"a", nullopt} is written "a"*.
inline Expr pattern(std::initializer_list<std::optional<std::string>> segments) {
  return ex(ExprPattern{std::vector<std::optional<std::string>>(segments)});
}

inline Predicate truth(Expr e) { return Predicate(PredicateNode(PredicateTruth{std::move(e)})); }
inline Predicate cmp(Expr l, CompareOp op, Expr r) {
  return Predicate(PredicateNode(PredicateCompare{std::move(l), std::move(r), op}));
}
// Takes two sides, so longer chains are nested by hand, and the side that is nested decides where
// parentheses appear.
inline Predicate either(Predicate l, Predicate r) {
  return Predicate(PredicateNode(PredicateOr{box(std::move(l)), box(std::move(r))}));
}
inline Predicate both(Predicate l, Predicate r) {
  return Predicate(PredicateNode(PredicateAnd{box(std::move(l)), box(std::move(r))}));
}
inline Predicate negate(Predicate p) { return Predicate(PredicateNode(PredicateNot{box(std::move(p))})); }
inline Predicate truth_of(std::string name) { return truth(var(std::move(name))); }

inline NameTest name(std::string n) { return NameTest{NameTestName{std::move(n)}}; }
inline NameTest any() { return NameTest{NameTestAny{}}; }
inline NameTest dot() { return NameTest{NameTestDot{}}; }

inline PlainStep plain(AxisKind axis, NameTest test, Reach reach = Reach::None) {
  PlainStep s;
  s.axis = Axis(axis, reach);
  s.test = std::move(test);
  return s;
}
inline Step step(AxisKind axis, NameTest test, Reach reach = Reach::None) {
  return Step{plain(axis, std::move(test), reach)};
}
inline Step child(std::string n) { return step(AxisKind::Children, name(std::move(n))); }


// An initializer list would copy the steps, since its elements are const. The comma fold moves
// temporaries in, from left to right.
template <class... S>
std::vector<Step> seq(S&&... s) {
  std::vector<Step> out;
  (out.push_back(std::forward<S>(s)), ...);
  return out;
}

// The bounds are stored as given; min is not compared with max.
inline GroupStep group_of(std::vector<std::vector<Step>> alternatives, std::int64_t min,
                          std::optional<std::int64_t> max) {
  GroupStep g;
  g.alternatives = std::move(alternatives);
  g.min = min;
  g.max = max;
  return g;
}

inline Branch branch_at(Anchor anchor, std::vector<Step> steps, std::optional<Projection> projection = std::nullopt) {
  Branch b;
  b.anchor = std::move(anchor);
  b.steps = std::move(steps);
  b.projection = std::move(projection);
  return b;
}

inline Expr path_expr(Branch b) { return ex(ExprPath{std::move(b)}); }

}  // namespace nilvo::tree
