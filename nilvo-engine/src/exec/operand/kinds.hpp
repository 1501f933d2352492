#pragma once

// Inside the operand folder: the readers of single operand kinds. Operands read
// as nodes (path, outer and context operands), the operands put together from a
// sequence, the layout rules of table and record literals, ranges and table
// literals, the kinds computed from other operands or read off the scope, and
// a nested query's result folded into one value.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- nodes

// Operands read as nodes rather than values: what a path, outer or context
// operand stands for.

// The distinct nodes the path reaches, in first-reached order over all its
// start nodes (`path_operand_nodes`). While it walks, the scope's topic lies
// on top of the frame's topic stack, for the topic operands met on the way
// whose own scope has none; without a topic the stack is not touched.
std::vector<NodeId> walk_operand_path(const Adapter& source, NodeId current, std::span<const Step> steps,
                                      const Anchor& anchor, EvalEnv env);

// What a `context` operand ("$$N", "$*", with optional steps) starts from and
// reaches. The bound nodes are the call's, else the scope's; "$$0" reads as
// "$$1". A position past the list, a negative one among them, gives no nodes;
// an unset entry gives no nodes and sets `unset_entry`. Without steps the
// start node alone, which the source is not asked about.
struct ContextOperandNodes {
  bool unset_entry = false;
  std::vector<NodeId> nodes;
};
ContextOperandNodes context_operand_nodes(const Adapter& source, NodeId current, const ExprContext& context,
                                          EvalEnv env);

// The distinct nodes of a `path`, `outer` or `context` operand; every other
// kind gives none. An `outer` without an outer scope gives none; with one, its
// inner operand is read at the outer scope's node when that scope has one.
std::vector<NodeId> eval_operand_nodes(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// ---------------------------------------------------------------- direct reads

// The operands a condition reads without a list or a walk while the fast paths
// are on: a literal, and a bare "::name" (no anchor, no step, outside a stage
// whose capsae would be its starts), below the nesting bound. Either gives
// exactly the one value `eval_operand` gives.
bool is_direct_operand(const Expr& operand, EvalEnv env);

// How `direct_operand_values` may read: through `eval_operand` alone, or
// directly with the node noted as read, or directly without noting it (for a
// caller whose collector would drop it).
enum class DirectRead : std::uint8_t { general, noted, unnoted };

// The operand's values: a direct operand's in place (a literal's own value, a
// bare "::name" read into `single`), any other's in `several`. The span lives
// as long as the operand and both holders.
std::span<const Value> direct_operand_values(const Adapter& source, NodeId current, const Expr& operand,
                                             EvalEnv env, DirectRead read, Value& single,
                                             std::vector<Value>& several);

// ---------------------------------------------------------------- streams

// The operands whose value is put together from a sequence: the capsae of the
// context ("@*"), the edges a capsa was reached by ("@-"), the named captures,
// the items of a list ("@(…)"), the cells of a table row and the rows of a
// record list. Each maps its input one element at a time, in input order, and
// never fails: what a source does not have reads as Null.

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
List splice_operand_values(const Adapter& source, NodeId current, std::span<const Expr> items, EvalEnv env);

// One value per cell, in cell order, as `eval_operand_to_value` gives it: Null
// for no value, the value for one, a List for several.
std::vector<Value> eval_each_to_value(const Adapter& source, NodeId current, std::span<const Expr> cells,
                                     EvalEnv env);

// The same over cells that may carry names; the names are not read here (the
// table builder places named cells itself).
std::vector<Value> eval_each_to_value(const Adapter& source, NodeId current, std::span<const NamedExpr> cells,
                                     EvalEnv env);

// Every row laid over the columns (`align_record_to_header`), rows in order,
// each as one Record; the rows are consumed.
List record_list_rows(std::vector<Fields> rows, std::span<const std::string> columns);

// ---------------------------------------------------------------- rows

// How table and record literals are laid out: the column names a first row
// gives its table, and a record laid over a header of names.

// The items' names in item order. A row names all of its items or none: the
// first unnamed item fails the row (`row_number` is 1-based, for the message).
// Repeated names are left to the caller.
std::expected<std::vector<std::string>, std::string> collect_row_column_names(std::uint64_t row_number,
                                                                              std::span<const NamedExpr> items);

// One field per header name, in header order: a copy of the record's first
// field of that name (bytes compared), else Null. Fields the header does not
// name are dropped; a name twice in the header gives two fields.
Fields align_record_to_header(std::span<const std::string> header, const Fields& record);

// ---------------------------------------------------------------- ranges and tables

// A range's bound: an Integer, or a Text that reads as one ("7"); anything
// else is refused, "a range's <name> is an integer, not <shape>".
std::expected<std::int64_t, std::string> range_bound_integer(const Adapter& source, NodeId current,
                                                             const Expr& bound, std::string_view name,
                                                             EvalEnv env);

// The integers from the start towards the end: a positive step starts at
// the start, a negative one ends at the end, and the walk never leaves the
// 64-bit range. A bad bound, a zero step or more than `range_value_limit`
// values record their message and give one Null; the count is known before
// anything is allocated.
std::vector<Value> eval_range(const Adapter& source, NodeId current, const ExprRange& range, EvalEnv env);

inline constexpr std::uint64_t range_value_limit = 16777216;

// The rows of a table literal placed over its columns: the header given, or
// named by the first row, or none (an array whose first row fixes the column
// count). Each cell is evaluated once, in order, before it is placed; the
// first misfit refuses the whole literal with its message.
std::expected<TableData, std::string> eval_table_literal(std::optional<std::vector<std::string>> header,
                                                         std::span<const TableRow> rows, const Adapter& source,
                                                         NodeId current, EvalEnv env);

// ---------------------------------------------------------------- composite operands

// The kinds put together from other operands or read off the scope, each the
// branch of `eval_operand` for its kind (see operand.hpp for the results).
std::vector<Value> eval_arith_operand(const Adapter& source, NodeId current, const ExprArith& arith, EvalEnv env);
std::vector<Value> eval_neg_operand(const Adapter& source, NodeId current, const ExprNeg& neg, EvalEnv env);
std::vector<Value> eval_field_operand(const Adapter& source, NodeId current, const ExprField& field, EvalEnv env);
std::vector<Value> eval_value_meta_operand(const Adapter& source, NodeId current, const ExprValueMeta& meta,
                                           EvalEnv env);
std::vector<Value> eval_peer_register_operand(const Adapter& source, NodeId current, const ExprPeerReg& peer,
                                              EvalEnv env);
std::vector<Value> eval_table_operand(const Adapter& source, NodeId current, const ExprTable& table, EvalEnv env);
std::vector<Value> eval_record_list_operand(const Adapter& source, NodeId current, const ExprRecordList& list,
                                            EvalEnv env);
std::vector<Value> eval_index_operand(const Adapter& source, NodeId current, const ExprIndex& index, EvalEnv env);
std::vector<Value> eval_capture_operand(const ExprCapture& capture, EvalEnv env);
std::vector<Value> eval_edge_operand(const Adapter& source, const ExprEdge& edge, EvalEnv env);
std::vector<Value> eval_cond_operand(const Adapter& source, NodeId current, const ExprCond& cond, EvalEnv env);
std::vector<Value> eval_coalesce_operand(const Adapter& source, NodeId current, const ExprCoalesce& coalesce,
                                         EvalEnv env);
std::vector<Value> eval_match_operand(const Adapter& source, NodeId current, const ExprMatch& match, EvalEnv env);
std::vector<Value> eval_interp_operand(const Adapter& source, NodeId current, const ExprInterp& interp,
                                       EvalEnv env);

// ---------------------------------------------------------------- folding

// Values: none gives Null with an empty node set; one gives that capsa's
// value with its node set as it is (its parts list the same handle); more give
// a List of the values, with the union of their samples and one part per item
// named by its 0-based position. Nodes: the Integer count of the capsae, with
// a sample of their nodes at the frame's current stage ordinal.
SampledValue fold_query_result(EvalResult result);

// ---------------------------------------------------------------- pipelines

// A pipeline inside an operand: its head becomes a context (a path's nodes,
// the stage's capsae for "$_" and the seed, else the head's values), the
// stages run over it through the dispatcher, and each final capsa gives its
// value, or true for a node. A pipeline over values keeps yielding values: a
// capsa that lost its value gives Null. The final capsae's node samples go
// into the innermost collector.
std::vector<Value> eval_piped(const Adapter& source, NodeId current, const ExprPiped& piped, EvalEnv env);

}  // namespace nilvo
