#pragma once

// Walks over a parsed query. One walk visits every node of a tree in field order, a visitor
// deciding per node whether to enter its children, skip them or stop; a mutable form lets
// the fragment splices substitute parameters in place. The read-only analyses the engine
// asks of a query (context reads, join references and join conditions, absent joined nodes,
// topic properties, peer registers) are visitors on it, with the bound-node type the join
// analyses take.
// Invariants: the walk keeps its own work stack, so no tree is too deep for it and nothing
// below a depth limit is hidden from it; the analyses never change the tree and never fail.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- bound nodes
// One position of a join's assignment. Kept apart from the capsa so that the
// query analyses can take a join tuple without the run headers.

// `$$N` reads entry N-1; an entry without a node is a joined expression that
// has none in this tuple.
struct BoundNode {
  bool present = false;
  std::uint64_t node = 0;  // a NodeId; meaningless when not present

  friend bool operator==(const BoundNode&, const BoundNode&) = default;
};

// ---------------------------------------------------------------- the walk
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

// ---------------------------------------------------------------- analyses
// Read-only questions about a parsed query, each answered on the common walk
// (above). They never change the tree and never fail.

// Whether the tree reads the evaluation context around it: a register
// recall, the topic, the captures, the ordinal, a capture reference, the
// served node (an "outer" expression), or a path that starts at a mark.
// A bound node ("$$N") alone is not such a read.
bool refers_to_context(const Step& step);
bool refers_to_context(const Predicate& condition);
bool refers_to_context(const StepFilter& predicate);
bool refers_to_context(const Expr& expr);

// The largest N of a "$$N" reference in the tree; 0 when there is none.
std::uint64_t max_join_reference(const Step& step);
std::uint64_t max_join_reference(const Predicate& condition);
std::uint64_t max_join_reference(const StepFilter& predicate);
std::uint64_t max_join_reference(const Push& stage);
std::uint64_t max_join_reference(const Expr& expr);

// Whether the filter moves out of its step as a join condition: a
// non-positional filter that reads the context or a bound node ("$$N").
bool is_join_condition(const StepFilter& filter);

// Whether the condition reads a joined node that the tuple lacks: a "$$N"
// whose entry N-1 (0 read as 1) lies inside the tuple and is empty. A chain
// of piped expressions is judged by its innermost input alone, and the
// nested queries of sub-query steps are not looked into.
bool refers_to_absent_join(const Predicate& condition, std::span<const BoundNode> tuple);

// The keys of the bare property reads ("::name") of the stage, distinct byte
// for byte, in first-seen order. Sub-query stages, wherever they stand, are
// left out: they read other nodes.
std::vector<std::string> topic_property_names(const Push& stage);

// Whether the stage reads other capsae: "@*" or a peer register (":name"
// after a node path). Sub-query stages and sub-query steps are left out.
bool uses_peer_registers(const Push& stage);

// Whether the stage reads the edges its capsae were reached by ("@-"),
// anywhere inside it, sub-query stages and steps included.
bool reads_arrivals(const Push& stage);

}  // namespace nilvo
