#pragma once

// The one walk over a parsed query that the read-only analyses share (and,
// in its mutable form, the parameter substitution of fragment splices). It
// visits a node, then its children in field order: a query's correlated
// queries, branches and pipeline; a branch's node-id start and steps; a
// step's predicates (and the scope steps of "<--" and "=>"), a group's
// alternatives and predicates, a pushed stage's expression or query; every
// stage's arguments, expressions, predicate, branch or inner stage; every
// expression's operands, pipeline stages and interpolation parts.
//
// The walk keeps its own work stack: no tree is too deep for it and nothing
// below a depth limit is hidden from it.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/definitions.hpp"

#include <cstdint>
#include <variant>

namespace nilvo {

using TreeNodePtr = std::variant<const Query*, const Branch*, const Step*, const StepFilter*, const Predicate*,
                                 const Push*, const CommandArg*, const Expr*>;
using MutableTreeNodePtr =
    std::variant<Query*, Branch*, Step*, StepFilter*, Predicate*, Push*, CommandArg*, Expr*>;

struct TreeNode {
  TreeNodePtr node;
  // Below an interpolated text's holes.
  bool in_hole = false;
};

struct MutableTreeNode {
  MutableTreeNodePtr node;
  bool in_hole = false;
};

enum class WalkStep : std::uint8_t {
  Enter,  // go on into the node's children
  Skip,   // leave the node's children out
  Stop,   // the answer is known: end the walk
};

class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  virtual WalkStep visit(const TreeNode& node) = 0;
};

// A visitor may change the node it is given (the children are read after
// `visit` returns); it must not change any other node.
class MutableTreeVisitor {
 public:
  virtual ~MutableTreeVisitor() = default;
  virtual WalkStep visit(const MutableTreeNode& node) = 0;
};

void walk_tree(TreeNode root, TreeVisitor& visitor);
void walk_tree(MutableTreeNode root, MutableTreeVisitor& visitor);

// A definition's body as the walk's roots in turn: a fragment's query, its
// stages or its predicates; a macro's body query. A visitor's Stop ends the
// whole walk.
void walk_tree(const Definition& definition, TreeVisitor& visitor);

}  // namespace nilvo
