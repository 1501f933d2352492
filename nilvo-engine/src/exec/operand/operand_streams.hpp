#pragma once

// The operands whose value is put together from a sequence: the capsae of the
// context ("@*"), the edges a capsa was reached by ("@-"), the named captures,
// the items of a list ("@(…)"), the cells of a table row and the rows of a
// record list. Each maps its input one element at a time, in input order, and
// never fails: what a source does not have reads as Null.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// One value per capsa. With a projection, the capsa's anchor read through it,
// a topic notwithstanding, and the anchor noted as read. Without one, the
// capsa's value: a value capsa's topic (its node sample merged into the
// innermost collector), else the anchor's name as Text or Null (the anchor
// noted).
std::vector<Value> capsae_values(const Adapter& source, std::span<const Capsa> capsae,
                                 const std::optional<Projection>& projection);

// What an operand reads of one edge: its label without a projection or with a
// property projection without a key; with a key, the source's property of that
// edge or Null; Null for core and adapter projections.
Value edge_value(const Adapter& source, const PathEdge& edge, const std::optional<Projection>& projection);

// `edge_value` of every edge, in walk order.
std::vector<Value> edge_values(const Adapter& source, std::span<const PathEdge> edges,
                               const std::optional<Projection>& projection);

// One Text field per named capture, in match order, names as they are
// (repeats kept).
Fields capture_record_fields(std::span<const std::pair<std::string, std::string>> named_captures);

// Every value of every item, items in order, each item evaluated at the same
// node in the same environment only once the previous item's values are taken:
// an item without values adds nothing, one with several adds them all (a list
// item yields one List, so it stays one element).
List list_operand_values(const Adapter& source, NodeId current, std::span<const Expr> items, EvalEnv env);

// One value per cell, in cell order, as `eval_operand_to_value` gives it: Null
// for no value, the value for one, a List for several.
std::vector<Value> table_cell_values(const Adapter& source, NodeId current, std::span<const Expr> cells,
                                     EvalEnv env);

// The same over cells that may carry names; the names are not read here (the
// table builder places named cells itself).
std::vector<Value> named_cell_values(const Adapter& source, NodeId current, std::span<const NamedExpr> cells,
                                     EvalEnv env);

// Every row laid over the columns (`align_record_to_header`), rows in order,
// each as one Record; the rows are consumed.
List record_list_rows(std::vector<Fields> rows, std::span<const std::string> columns);

}  // namespace nilvo
