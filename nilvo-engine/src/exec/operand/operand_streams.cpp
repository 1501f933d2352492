/*
 * Builds value lists element by element from capsae, edges, captures, expressions and record rows.
 * Expressions go through eval_operand where an item may spread into several values, and through
 * eval_operand_to_value where each cell must give exactly one. capsae_values also reports the
 * nodes behind each value to the run frame as it goes, while the edge functions note no nodes
 * themselves.
 */
#include "nilvo-engine/src/exec/operand/operand_streams.hpp"

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/row_rules.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/projection.hpp"

namespace nilvo {

std::vector<Value> capsae_values(const Adapter& source, std::span<const Capsa> capsae,
                                 const std::optional<Projection>& projection) {
  std::vector<Value> values;
  values.reserve(capsae.size());
  for (const Capsa& capsa : capsae) {
    // Noted before the read, so provenance needs no second pass.
    if (projection) {
      note_sample_node(capsa.anchor);
      values.push_back(eval_projection(source, capsa.anchor, *projection));
      continue;
    }
    if (capsa.topic) {
      merge_node_sample(capsa.nodes.sample);
    } else {
      note_sample_node(capsa.anchor);
    }
    values.push_back(capsa_value(capsa, source));
  }
  return values;
}

Value edge_value(const Adapter& source, const PathEdge& edge, const std::optional<Projection>& projection) {
  // This test has to come first: past it, a property projection is known to have a key, which the
  // link_property call dereferences.
  if (!projection || (projection->kind == ProjectionKind::Property && !projection->key)) {
    return Value::text(edge.label);
  }
  if (projection->kind != ProjectionKind::Property) return Value();
  std::optional<Value> property = source.link_property(edge.from, edge.label, edge.to, *projection->key);
  return property ? std::move(*property) : Value();
}

std::vector<Value> edge_values(const Adapter& source, std::span<const PathEdge> edges,
                               const std::optional<Projection>& projection) {
  std::vector<Value> values;
  values.reserve(edges.size());
  for (const PathEdge& edge : edges) values.push_back(edge_value(source, edge, projection));
  return values;
}

Fields capture_record_fields(std::span<const std::pair<std::string, std::string>> named_captures) {
  Fields fields;
  fields.reserve(named_captures.size());
  for (const auto& [name, text] : named_captures) fields.push_back(Field{name, Value::text(text)});
  return fields;
}

List list_operand_values(const Adapter& source, NodeId current, std::span<const Expr> items, EvalEnv env) {
  List values;
  for (const Expr& item : items) {
    std::vector<Value> yielded = eval_operand(source, current, item, env);
    // Items that yield two, no and one value give a list of three, so positions in the result need
    // not match positions in `items`.
    for (Value& value : yielded) values.push_back(std::move(value));
  }
  return values;
}

std::vector<Value> table_cell_values(const Adapter& source, NodeId current, std::span<const Expr> cells,
                                     EvalEnv env) {
  std::vector<Value> values;
  values.reserve(cells.size());
  // A cell with no value still takes its place as Null, so value i belongs to cell i.
  for (const Expr& cell : cells) values.push_back(eval_operand_to_value(source, current, cell, env));
  return values;
}

std::vector<Value> named_cell_values(const Adapter& source, NodeId current, std::span<const NamedExpr> cells,
                                     EvalEnv env) {
  std::vector<Value> values;
  values.reserve(cells.size());
  for (const NamedExpr& cell : cells) values.push_back(eval_operand_to_value(source, current, cell.value, env));
  return values;
}

List record_list_rows(std::vector<Fields> rows, std::span<const std::string> columns) {
  List records;
  records.reserve(rows.size());
  for (Fields& row : rows) {
    records.push_back(Value::record(align_record_to_header(columns, row)));
    // The aligned record holds copies, so the row is no longer needed. Swapping it with a
    // temporary frees its storage at once, where clear() could keep the capacity until the whole
    // input goes.
    Fields().swap(row);
  }
  return records;
}

}  // namespace nilvo
