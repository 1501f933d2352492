/*
 * Checks, language by language, which code nodes short snippets lower to and which signature,
 * callee and doc these nodes carry. The NodesOfSnippets tests compare complete lists of node
 * summaries through expect_rows, while the property tests use expect_properties, which looks at
 * just the first node of a construct. Two further tests build a model themselves, one to see which
 * functions a call links to and one to see how long a chain of C declarators is followed.
 */
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-code/src/lower/c/c.hpp"
#include "nilvo-code/tests/lowered.hpp"
#include "nilvo-code/tests/values.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using code_tests::model_of;
using code_tests::nodes_of;
using code_tests::summaries;
using code_tests::text_of;

// A snippet and the summaries expected for it, in the order the nodes open in the source. A
// summary gives construct, name, parameter count, traits and parent. An unnamed node repeats its
// construct in place of a name, as in "call call", and "n=-" stands for an absent count, which is
// not the same as n=0.
struct Row {
  std::string_view text;
  std::vector<std::string> nodes;
};

// Whole lists are compared, so a missing node, an extra node or a changed order fails the row.
// Later rows still run after a failure, and the printed snippet tells which row it was.
void expect_rows(std::string_view extension, const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(summaries(row.text, extension), row.nodes) << row.text;
}

// A property of the first node of the construct, "<none>" when absent.
std::string first_property(std::string_view text, std::string_view extension, std::string_view construct,
                           std::string_view property) {
  const CodeModel model = model_of(text, extension);
  const std::vector<NodeId> ids = nodes_of(model, construct);
  // An answer such as "<no call>" keeps a snippet that lacks the construct apart from one whose
  // node lacks the property.
  if (ids.empty()) return "<no " + std::string(construct) + ">";
  return text_of(model.property(ids.front(), property));
}

// Only the first node of the construct is read, so a snippet must place the node it is about
// before others of that construct.
struct PropertyRow {
  std::string_view text;
  std::string_view construct;
  std::string_view property;
  std::string expected;
};

void expect_properties(std::string_view extension, const std::vector<PropertyRow>& rows) {
  for (const PropertyRow& row : rows)
    EXPECT_EQ(first_property(row.text, extension, row.construct, row.property), row.expected)
        << row.property << " of " << row.text;
}

// Paths tell functions of the same name apart, where names alone would show "new" twice.
std::vector<std::string> link_paths(const CodeModel& model, const std::vector<Link>& links) {
  std::vector<std::string> out;
  for (const Link& link : links) out.push_back(model.node_path(link.node));
  return out;
}

// A closure bound by let is a function, and one passed to map is a lambda. In "v.iter().map(...)"
// the inner call is part of the outer call's callee, so its parent is that call. A call in the
// condition of a while has the while as its parent. The trait method need has no body and is
// absent from the list, while have is present.
TEST(RustLowering, NodesOfSnippets) {
  expect_rows("rs", {
      {"impl<T: Clone> Stack<T> { pub fn new() -> Self { Stack { items: Vec::new() } } }",
       {"impl Stack n=- traits= parent=<root>", "function new n=0 traits=function, parent=Stack",
        "call call n=- traits=call, parent=new"}},
      {"fn main() { let double = |x| x * 2; }",
       {"function main n=0 traits=function, parent=<root>", "function double n=1 traits=function, parent=main"}},
      {"fn g(v: Vec<i32>) { v.iter().map(|x| x + 1); }",
       {"function g n=1 traits=function, parent=<root>", "call call n=- traits=call, parent=g",
        "call call n=- traits=call, parent=call", "lambda lambda n=1 traits=function, parent=call"}},
      {"fn h() { println!(\"x\"); }",
       {"function h n=0 traits=function, parent=<root>", "call call n=- traits=call, parent=h"}},
      {"impl S { fn f(&self, a: i32) {} }",
       {"impl S n=- traits= parent=<root>", "function f n=2 traits=function, parent=S"}},
      {"fn l(it: I) { loop { } while let Some(x) = it.next() { } for i in 0..3 { } }",
       {"function l n=1 traits=function, parent=<root>", "loop loop n=- traits=loop, parent=l",
        "while while n=- traits=loop, parent=l", "call call n=- traits=call, parent=while",
        "for for n=- traits=loop, parent=l"}},
      {"fn m(x: i32) { if x > 0 { } else { } match x { _ => {} } }",
       {"function m n=1 traits=function, parent=<root>", "if if n=- traits=conditional, parent=m",
        "else else n=- traits= parent=if", "switch switch n=- traits=conditional, parent=m"}},
      {"use std::fmt;\nmod inner { pub struct Unit; const MAX: u8 = 1; static NAME: &str = \"n\"; }\n"
       "enum E { A, B(i32) }\nstruct P { x: i32 }\ntrait T { fn need(&self); fn have(&self) {} }\ntype Alias = u8;",
       {"import import n=- traits=import, parent=<root>", "module inner n=- traits=module, parent=<root>",
        "type Unit n=- traits=type, parent=inner", "constant MAX n=- traits= parent=inner",
        "constant NAME n=- traits= parent=inner", "type E n=- traits=type, parent=<root>",
        "field A n=- traits= parent=E", "field B n=- traits= parent=E", "type P n=- traits=type, parent=<root>",
        "field x n=- traits= parent=P", "type T n=- traits=type, parent=<root>",
        "function have n=1 traits=function, parent=T", "type Alias n=- traits=type, parent=<root>"}},
  });
}

// Signatures keep the single spaces that line breaks turn into, hence "f( x: i32, )". The doc rows
// pin down where the search above a node ends: a plain comment cuts off "/// Dropped.", a blank
// line loses "/// Far.", and an attribute is passed over. Inner "//!" comments and plain ones do
// not document the function below them.
TEST(RustLowering, SignaturesCalleesAndDocs) {
  expect_properties("rs", {
      {"impl<T: Clone> Stack<T> { pub fn new() -> Self { todo!() } }", "function", "signature", "pub fn new() -> Self"},
      {"impl<T: Clone> Stack<T> { }", "impl", "signature", "impl<T: Clone> Stack<T>"},
      {"pub fn f(\n    x: i32,\n) -> i32 {\n    x\n}", "function", "signature", "pub fn f( x: i32, ) -> i32"},
      {"struct Unit;", "type", "signature", "<none>"},
      {"fn h() { println!(\"x\"); }", "call", "callee", "println"},
      {"fn h() { Stack::new(); }", "call", "callee", "Stack::new"},
      {"/// One.\n/// Two.\n#[derive(Debug)]\nstruct S { a: i32 }", "type", "doc", "One.\nTwo."},
      {"/// Dropped.\n// plain\n/// Kept.\nfn f() {}", "function", "doc", "Kept."},
      {"/** Block doc. */\nfn f() {}", "function", "doc", "Block doc."},
      {"//! Inner.\nfn f() {}", "function", "doc", "<none>"},
      {"// Plain.\nfn f() {}", "function", "doc", "<none>"},
      {"/// Far.\n\nfn f() {}", "function", "doc", "<none>"},
      {"struct S {\n    /// The width.\n    w: u32,\n}", "field", "doc", "The width."},
  });
}

// "Stack::new" finds an impl block named Stack and links only to the new inside it. No impl is
// named Other, so "Other::new" keeps both candidates.
TEST(RustResolution, QualifiedCallsNarrowToTheirImplBlock) {
  const CodeModel model = model_of(
      "struct Stack; struct Queue;\n"
      "impl Stack { fn new() -> Self { Stack } }\n"
      "impl Queue { fn new() -> Self { Queue } }\n"
      "fn main() { Stack::new(); Other::new(); }\n",
      "rs");
  const std::vector<NodeId> calls = nodes_of(model, "call");
  // The test has to stop here on a wrong count, because both entries are indexed next.
  ASSERT_EQ(calls.size(), 2u);
  // The struct is the first node named Stack and the impl block the second, hence "[2]" in the
  // path.
  EXPECT_EQ(link_paths(model, model.links(calls[0])), (std::vector<std::string>{"/Stack[2]/new"}));
  EXPECT_EQ(link_paths(model, model.links(calls[1])), (std::vector<std::string>{"/Stack[2]/new", "/Queue[2]/new"}));
  // Referrers are never narrowed: Queue's new is named by both calls' key.
  const std::vector<NodeId> functions = nodes_of(model, "function");
  // In source order Stack's new is 0, Queue's new is 1 and main is 2, so index 1 below is Queue's.
  ASSERT_EQ(functions.size(), 3u);
  EXPECT_EQ(link_paths(model, model.backlinks(functions[1])), (std::vector<std::string>{"/main/call[1]", "/main/call[2]"}));
}

// The bound name wins over a function's own, so "handler = function named() {}" is called handler,
// but a member target such as obj.run gives no name. The bare parameter of "x => x" stands in no
// parameter list, so its count is absent and not 1. A do loop is lowered as "while", and "new
// Map()" as a call.
TEST(JavaScriptLowering, NodesOfSnippets) {
  expect_rows("js", {
      {"class Shape { area() { return 1; } }",
       {"type Shape n=- traits=type, parent=<root>", "function area n=0 traits=function, parent=Shape"}},
      {"const Point = class { };", {"type Point n=- traits=type, parent=<root>"}},
      {"const add = (a, b) => a + b;", {"function add n=2 traits=function, parent=<root>"}},
      {"x => x;", {"lambda lambda n=- traits=function, parent=<root>"}},
      {"[1, 2].map(function (v) { return v; });",
       {"call call n=- traits=call, parent=<root>", "lambda lambda n=1 traits=function, parent=call"}},
      {"handler = function named() {};", {"function handler n=0 traits=function, parent=<root>"}},
      {"obj.run = () => {};", {"lambda lambda n=0 traits=function, parent=<root>"}},
      {"new Map();", {"call call n=- traits=call, parent=<root>"}},
      {"for (const k in obj) {} for (const v of list) {} for (;;) {} while (a) {} do {} while (b);",
       {"for for n=- traits=loop, parent=<root>", "for for n=- traits=loop, parent=<root>",
        "for for n=- traits=loop, parent=<root>", "while while n=- traits=loop, parent=<root>",
        "while while n=- traits=loop, parent=<root>"}},
      {"import fs from 'fs';\nif (a) {} else {}\nswitch (a) {}\nfunction* gen(a) {}\nclass C { size = 1; }",
       {"import import n=- traits=import, parent=<root>", "if if n=- traits=conditional, parent=<root>",
        "else else n=- traits= parent=if", "switch switch n=- traits=conditional, parent=<root>",
        "function gen n=1 traits=function, parent=<root>", "type C n=- traits=type, parent=<root>",
        "field size n=- traits= parent=C"}},
  });
}

// An arrow function's signature starts at its parameters, as the name lies outside the node. For
// the same reason the comment above "const f" does not reach the function: it is a sibling of the
// declaration. A decorator is stepped over like a Rust attribute, whereas a plain comment between
// doc and function ends the search.
TEST(JavaScriptLowering, SignaturesCalleesAndDocs) {
  expect_properties("js", {
      {"const add = (a, b) => a + b;", "function", "signature", "(a, b) =>"},
      {"function sum(a,\n    b) { return a + b; }", "function", "signature", "function sum(a, b)"},
      {"new Map();", "call", "callee", "Map"},
      {"console.log(1);", "call", "callee", "console.log"},
      {"/**\n * Adds two numbers.\n *\n * Returns the sum.\n */\nfunction add(a, b) {}", "function", "doc",
       "Adds two numbers.\n\nReturns the sum."},
      {"/** Doc. */\n// plain\nfunction f() {}", "function", "doc", "<none>"},
      {"/* plain block */\nfunction f() {}", "function", "doc", "<none>"},
      {"class A {\n  /** Area. */\n  @dec\n  area() {}\n}", "function", "doc", "Area."},
      {"/** Not for lambdas. */\nconst f = () => 1;", "function", "doc", "<none>"},
  });
}

// Only a struct with a body gives a type node, so the declaration and the pointer before it add
// nothing. The typedef row gives two types, point_t and the struct point inside it. Names are
// found through pointers and parentheses, as for handler and pick, and macros with or without
// parameters are constants.
TEST(CLowering, NodesOfSnippets) {
  expect_rows("c", {
      {"int main(void) { return puts(\"x\"); }",
       {"function main n=0 traits=function, parent=<root>", "call call n=- traits=call, parent=main"}},
      {"static char *dup(const char *s) { return 0; }", {"function dup n=1 traits=function, parent=<root>"}},
      {"int add(int a, int b) { return a + b; }", {"function add n=2 traits=function, parent=<root>"}},
      {"struct node;\nstruct node *next;\nstruct node { int v; struct node *next; int (*handler)(int); };",
       {"type node n=- traits=type, parent=<root>", "field v n=- traits= parent=node",
        "field next n=- traits= parent=node", "field handler n=- traits= parent=node"}},
      {"typedef struct point { int x; } point_t;",
       {"type point_t n=- traits=type, parent=<root>", "type point n=- traits=type, parent=point_t",
        "field x n=- traits= parent=point"}},
      {"#include <stdio.h>\n#define MAX 3\n#define SQ(x) ((x) * (x))\nenum color { RED, GREEN };",
       {"import import n=- traits=import, parent=<root>", "constant MAX n=- traits= parent=<root>",
        "constant SQ n=- traits= parent=<root>", "type color n=- traits=type, parent=<root>",
        "field RED n=- traits= parent=color", "field GREEN n=- traits= parent=color"}},
      {"void f(int x) { if (x) {} else {} switch (x) {} for (;;) {} while (x) {} do {} while (x); }",
       {"function f n=1 traits=function, parent=<root>", "if if n=- traits=conditional, parent=f",
        "else else n=- traits= parent=if", "switch switch n=- traits=conditional, parent=f",
        "for for n=- traits=loop, parent=f", "while while n=- traits=loop, parent=f",
        "while while n=- traits=loop, parent=f"}},
      {"int (*pick(int k))(int) { return 0; }", {"function pick n=1 traits=function, parent=<root>"}},
  });
}

// Any comment form documents in C, and a block and a line comment in a row are joined. The last
// row records that a comment trailing the code on the line above is taken as the function's doc,
// since only the line distance counts.
TEST(CLowering, SignaturesCalleesAndDocs) {
  expect_properties("c", {
      {"int main(void) { return 0; }", "function", "signature", "int main(void)"},
      {"void f(void) { printf(\"x\"); }", "call", "callee", "printf"},
      {"/* Block. */\n// Line.\nint f(void) { return 0; }", "function", "doc", "Block.\nLine."},
      {"// Far.\n\nint f(void) { return 0; }", "function", "doc", "<none>"},
      {"/* Point. */\nstruct point { int x; };", "type", "doc", "Point."},
      {"int x; // trailing\nint f(void) { return 0; }", "function", "doc", "trailing"},
  });
}

TEST(CLowering, DeepDeclaratorChainsStayUnnamed) {
  // 300 pointer links exceed the bound: the function is kept, unnamed, and
  // its parameters go uncounted; 200 links are still followed.
  for (const auto& [depth, name] : {std::pair{300, "<none>"}, {200, "deep"}}) {
    // Each star wraps the declarator once more, so the name lies depth links down.
    const std::string text = "int " + std::string(depth, '*') + "deep(int a) { return 0; }";
    const CodeModel model = model_of(text, "c");
    const std::vector<NodeId> functions = nodes_of(model, "function");
    // A function must be present at both depths before its entry is read; the printed depth tells
    // which run failed.
    ASSERT_EQ(functions.size(), 1u) << depth;
    EXPECT_EQ(model.nodes()[functions[0]].name.value_or("<none>"), name) << depth;
    // True for 200 and false for 300; has_value separates a count that was not taken from a count
    // of zero.
    EXPECT_EQ(model.nodes()[functions[0]].n_params.has_value(), depth < 256) << depth;
  }
}

}  // namespace
}  // namespace nilvo
