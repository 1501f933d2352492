/*
 * Evaluates operands built out of other operands: ranges, table and record literals, arithmetic,
 * field and register reads, conditionals, matches and interpolated text. An operand evaluator
 * returns a list of values, and a refusal becomes a recorded run error plus a single Null, so
 * evaluation goes on. Nodes read along the way gather in a shared sample that tells where a result
 * came from; a `ScratchHold` keeps out the reads that only steer a choice. The table and range
 * bound helpers report through `std::expected`, and the operand function calling them turns the
 * message into the refusal.
 */
#include "nilvo-engine/src/exec/operand/kinds.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/arith/arith.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// One Null in place of the failed operand, the message the run's error.
std::vector<Value> refused_operand(std::string message) {
  record_source_error(std::move(message));
  return {Value()};
}

// An absent operand reads as Null, so callers can pass a possibly null pointer straight from the
// syntax tree.
Value first_value_of(const Adapter& source, NodeId current, const Expr* operand, EvalEnv env) {
  return operand != nullptr ? eval_operand_first(source, current, *operand, env) : Value();
}

// Digits come out lowest first and are reversed at the end; zero has its own case because the loop
// would produce no digit. `std::to_string` takes no 128-bit number, and a range's count can pass
// 64 bits: from the lowest to the highest signed value by step 1 it is 2^64.
std::string unsigned_text(unsigned __int128 n) {
  if (n == 0) return "0";
  std::string digits;
  while (n > 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// A scalar or Null may stand in a table's cell.
bool is_flat_cell(const Value& v) {
  // The composite tags are the ones listed, so a tag added to `ValueTag` counts as flat until it
  // is named here.
  switch (v.tag()) {
    case ValueTag::List:
    case ValueTag::Record:
    case ValueTag::Table:
    case ValueTag::LibraryValue:
      return false;
    default:
      return true;
  }
}

std::string joined_header(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- ranges

std::expected<std::int64_t, std::string> range_bound_integer(const Adapter& source, NodeId current, const Expr& bound,
                                                             std::string_view name, EvalEnv env) {
  // A bound may be an integer or a text that reads as one, so "12" passes as 12. A text that reads
  // as another kind of number, or as none, falls through to the message, as does a value of any
  // other kind.
  const Value value = eval_operand_to_value(source, current, bound, env);
  if (value.is(ValueTag::Integer)) return value.as_int();
  if (value.is(ValueTag::Text)) {
    if (std::optional<Value> number = read_number(value.as_text(), DecimalConvention::Point);
        number && number->is(ValueTag::Integer)) {
      return number->as_int();
    }
  }
  return std::unexpected("a range's " + std::string(name) + " is an integer, not " + describe_value_shape(value));
}

// Values run from an anchor toward a limit; a negative step swaps the two and reverses the list at
// the end. So 1 to 10 by 3 gives 1, 4, 7, 10, while by -4 it is anchored at 10, collects 10, 6, 2
// and returns 2, 6, 10.
std::vector<Value> eval_range(const Adapter& source, NodeId current, const ExprRange& range, EvalEnv env) {
  if (!range.start || !range.end) return refused_operand("a range needs a start and an end");
  // Start, end and step are read in this order, and the first refusal returns at once, so the
  // range itself records at most one message.
  const auto start = range_bound_integer(source, current, *range.start, "start", env);
  if (!start) return refused_operand(start.error());
  const auto end = range_bound_integer(source, current, *range.end, "end", env);
  if (!end) return refused_operand(end.error());
  std::int64_t step = 1;
  if (range.step) {
    const auto read = range_bound_integer(source, current, *range.step, "step", env);
    if (!read) return refused_operand(read.error());
    step = *read;
  }
  // Zero has to be refused before the count is taken, which divides by the step's magnitude.
  if (step == 0) return refused_operand("a range's step is not zero");

  // The magnitude in unsigned 64 bits holds that of the most negative step.
  const std::uint64_t magnitude =
      step < 0 ? static_cast<std::uint64_t>(-(step + 1)) + 1 : static_cast<std::uint64_t>(step);
  const std::int64_t anchor = step > 0 ? *start : *end;
  const std::int64_t limit = step > 0 ? *end : *start;
  // The direction comes from the bounds and not from the step's sign: 5 to 1 with the default step
  // of 1 counts down 5, 4, 3, 2, 1.
  const bool ascending = anchor <= limit;
  // Every value lies between the anchor and the limit, so counting them first
  // is exact and no value can leave the signed range.
  const unsigned __int128 distance = ascending ? static_cast<unsigned __int128>(static_cast<__int128>(limit) - anchor)
                                               : static_cast<unsigned __int128>(static_cast<__int128>(anchor) - limit);
  // The anchor is itself a value, hence the plus one, and the division drops a partial last
  // stride: a distance of 9 with magnitude 4 gives 2 + 1 = 3 values. Equal bounds give one value.
  const unsigned __int128 count = distance / magnitude + 1;
  // Checked before the reserve below, so a refused range allocates no values.
  if (count > range_value_limit) {
    return refused_operand("a range yields at most " + std::to_string(range_value_limit) + " values, not " +
                           unsigned_text(count));
  }
  std::vector<Value> values;
  values.reserve(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    // The product is formed in 128 bits because a magnitude of 2^63, that of the most negative
    // step, does not fit a signed 64-bit integer.
    const __int128 offset = static_cast<__int128>(k) * static_cast<__int128>(magnitude);
    values.push_back(Value::integer(static_cast<std::int64_t>(ascending ? anchor + offset : anchor - offset)));
  }
  if (step < 0) std::reverse(values.begin(), values.end());
  return values;
}

// ---------------------------------------------------------------- table literals

namespace {

// The column count of a table literal, fixed by its header or its first row.
struct TableLayout {
  // None while the table is an array, whose columns are known by position only.
  std::optional<std::vector<std::string>> header;
  std::size_t columns = 0;
  // Once true, `columns` is final: shorter rows are padded to it and longer ones refused. A header
  // sets it before any row is placed, otherwise the first accepted row does.
  bool fixed = false;
  std::vector<std::vector<Value>> rows;
};

// Appends one row of evaluated cells. The first row of a table without a header sets the width. In
// a table of 3 columns, a row of 2 then gets one Null at its end, while a row of 4 is refused.
// `flat` turns on the check that refuses composite cells.
std::expected<void, std::string> finish_table_row(TableLayout& layout, std::uint64_t row, std::vector<Value> cells,
                                                  bool flat) {
  if (layout.fixed && cells.size() > layout.columns) {
    return std::unexpected("row " + std::to_string(row) + " has " + std::to_string(cells.size()) +
                           " values, the table " + std::to_string(layout.columns) + " columns");
  }
  if (!layout.fixed) layout.columns = cells.size();
  cells.resize(layout.columns);
  if (flat) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (!is_flat_cell(cells[c])) {
        return std::unexpected("row " + std::to_string(row) + ", column " + std::to_string(c + 1) +
                               ": a table is flat, its cell a scalar or null, not " + describe_value_shape(cells[c]));
      }
    }
  }
  layout.rows.push_back(std::move(cells));
  layout.fixed = true;
  return {};
}

// A record row under a header: positional entries fill the columns in order,
// named ones the first column of their name; a later entry replaces.
std::expected<void, std::string> place_record_row(TableLayout& layout, std::uint64_t row,
                                                  std::span<const NamedExpr> entries, const Adapter& source,
                                                  NodeId current, EvalEnv env) {
  // The header must be set before this is called. Cells start out Null, so a column that no entry
  // reaches stays Null.
  const std::vector<std::string>& header = *layout.header;
  std::vector<Value> cells(header.size());
  std::size_t positional = 0;
  for (const NamedExpr& entry : entries) {
    // Evaluation comes before the name or position is checked, so an entry that is then refused
    // has already been evaluated.
    Value cell = eval_operand_to_value(source, current, entry.value, env);
    if (!entry.name) {
      if (positional >= header.size()) {
        return std::unexpected("row " + std::to_string(row) + " has " + std::to_string(entries.size()) +
                               " values, the header " + std::to_string(header.size()) + " columns");
      }
      // Only positional entries advance the counter; named ones leave it alone. Under the header
      // a, b, the entries b: 1, then 2, then 3 put 1 in b, 2 in a, and finally 3 in b over the 1.
      cells[positional++] = std::move(cell);
      continue;
    }
    const auto column = std::find(header.begin(), header.end(), *entry.name);
    if (column == header.end()) {
      return std::unexpected("row " + std::to_string(row) + ": '" + *entry.name +
                             "' is not a column of the table (the header: " + joined_header(header) + ")");
    }
    cells[static_cast<std::size_t>(column - header.begin())] = std::move(cell);
  }
  return finish_table_row(layout, row, std::move(cells), true);
}

}  // namespace

// Rows are handled in order, and the first refusal ends the whole literal. A row holds either
// plain cells or entries that may carry names; the header, given or taken from the first row,
// decides how such entries are placed.
std::expected<TableData, std::string> eval_table_literal(std::optional<std::vector<std::string>> header,
                                                         std::span<const TableRow> rows, const Adapter& source,
                                                         NodeId current, EvalEnv env) {
  TableLayout layout;
  layout.header = std::move(header);
  if (layout.header) {
    layout.columns = layout.header->size();
    layout.fixed = true;
  }
  layout.rows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint64_t row = i + 1;
    std::expected<void, std::string> placed;
    if (const auto* plain = std::get_if<std::vector<Expr>>(&rows[i].cells)) {
      placed = finish_table_row(layout, row, eval_each_to_value(source, current, *plain, env), true);
    } else {
      const std::vector<NamedExpr>& entries = std::get<std::vector<NamedExpr>>(rows[i].cells);
      // The optional name serves as the truth value, so this finds the first entry that carries a
      // name, even an empty one.
      const auto named = std::find_if(entries.begin(), entries.end(), [](const NamedExpr& e) { return e.name; });
      // Only the first row may name the columns of a table without a header. The names collected
      // from it become the header, and the same row is then placed under that header by the branch
      // below. If the first row has no names the table stays an array, and a name in a later row
      // is refused.
      if (!layout.header && i == 0 && named != entries.end()) {
        auto names = collect_row_column_names(row, entries);
        if (!names) return std::unexpected(std::move(names.error()));
        layout.columns = names->size();
        layout.fixed = true;
        layout.header = std::move(*names);
      }
      if (layout.header) {
        placed = place_record_row(layout, row, entries, source, current, env);
      } else if (named != entries.end()) {
        return std::unexpected("row " + std::to_string(row) + ": '" + *named->name +
                               "' names no column of an array (its columns are positions); write the header first");
      } else {
        // An array's record rows are not held to flat cells: the typing
        // turns a composite cell into its column's text.
        placed = finish_table_row(layout, row, eval_each_to_value(source, current, entries, env), false);
      }
    }
    if (!placed) return std::unexpected(std::move(placed.error()));
  }
  // Typing comes last because it takes the finished rows, which by now share one width through the
  // padding in `finish_table_row`.
  return type_table_columns(std::move(layout.header), std::move(layout.rows));
}

// The message of a refused literal becomes the run's error here; a table that was built is
// returned as one value.
std::vector<Value> eval_table_operand(const Adapter& source, NodeId current, const ExprTable& table, EvalEnv env) {
  std::expected<TableData, std::string> built = eval_table_literal(table.columns, table.rows, source, current, env);
  if (!built) return refused_operand(std::move(built.error()));
  return {table_value(std::move(*built))};
}

// Unlike a table row, a record may name a column the header lacks: the name joins the end of
// `columns`, while positional values are still matched against the header alone. With the header
// a, b, a record of 1 and c: 2 holds a and c, and the columns become a, b, c.
std::vector<Value> eval_record_list_operand(const Adapter& source, NodeId current, const ExprRecordList& list,
                                            EvalEnv env) {
  std::vector<std::string> columns = list.names;
  std::vector<Fields> rows;
  rows.reserve(list.records.size());
  for (std::size_t r = 0; r < list.records.size(); ++r) {
    Fields record;
    std::size_t positional = 0;
    for (const NamedExpr& cell : list.records[r]) {
      Value value = eval_operand_to_value(source, current, cell.value, env);
      std::string name;
      if (!cell.name) {
        if (positional >= list.names.size()) {
          return refused_operand("row " + std::to_string(r + 1) +
                                 " has more positional values than the header has names (" +
                                 std::to_string(list.names.size()) + "); name the rest");
        }
        name = list.names[positional++];
      } else {
        name = *cell.name;
        if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
      }
      // A name met twice in one record keeps its first place and takes the later value, so field
      // names stay unique within a record.
      const auto same = std::find_if(record.begin(), record.end(), [&](const Field& f) { return f.name == name; });
      if (same != record.end()) {
        same->value = std::move(value);
      } else {
        record.push_back(Field{std::move(name), std::move(value)});
      }
    }
    rows.push_back(std::move(record));
  }
  // Any record may have added a column, so `columns` is complete only after the last one.
  return {list_value(record_list_rows(std::move(rows), columns))};
}

// ---------------------------------------------------------------- values

std::vector<Value> eval_arith_operand(const Adapter& source, NodeId current, const ExprArith& arith, EvalEnv env) {
  const literal_parser units(source);
  // Both sides are evaluated whatever the left gives, and a Null is passed on, so the meaning of
  // Null is left to `apply_arithmetic`.
  Value left = first_value_of(source, current, arith.left.get(), env);
  Value right = first_value_of(source, current, arith.right.get(), env);
  // Only a text written in the query reads as a time or a quantity here.
  if (arith.left) left = coerce_text_literal(*arith.left, std::move(left), units);
  if (arith.right) right = coerce_text_literal(*arith.right, std::move(right), units);
  std::expected<Value, std::string> result = apply_arithmetic(arith.op, left, right, units);
  if (!result) return refused_operand(std::move(result.error()));
  return {std::move(*result)};
}

// A text that reads as a number is negated as that number, so "5" gives -5. Other kinds, and texts
// that do not read as a number, give Null without recording an error.
std::vector<Value> eval_neg_operand(const Adapter& source, NodeId current, const ExprNeg& neg, EvalEnv env) {
  Value value = first_value_of(source, current, neg.operand.get(), env);
  if (value.is(ValueTag::Text)) value = read_number(value.as_text(), DecimalConvention::Point).value_or(Value());
  if (value.is(ValueTag::Integer)) {
    const std::int64_t n = value.as_int();
    // The lowest integer has no positive counterpart in 64 bits and negating it would overflow, so
    // the answer is 2^63 as a real.
    if (n == std::numeric_limits<std::int64_t>::min()) return {Value::real(9223372036854775808.0)};
    return {Value::integer(-n)};
  }
  if (value.is(ValueTag::Float)) return {Value::real(-value.as_float())};
  return {Value()};
}

// A field of a recalled register is looked up in the register itself: a table gives its column, a
// record its first field of that name, any other kind Null. Any other base is evaluated as an
// operand, and `project_field` then works on the resulting values in place.
std::vector<Value> eval_field_operand(const Adapter& source, NodeId current, const ExprField& field, EvalEnv env) {
  if (!field.base) return {Value()};
  if (const auto* recall = std::get_if<ExprRecall>(&field.base->node)) {
    if (env.scope == nullptr) return {Value()};
    const std::span<const Register> registers = env.scope->registers;
    // The field's own part of the register's nodes, when it has one.
    merge_node_sample(recall_register_part(registers, recall->ref, field.name).sample);
    const Value value = recall_register_value(registers, recall->ref);
    if (value.is(ValueTag::Table)) return {table_column_value(value.as_table(), field.name).value_or(Value())};
    if (value.is(ValueTag::Record)) {
      for (const Field& f : value.as_record()) {
        if (f.name == field.name) return {f.value};
      }
    }
    // The register's nodes were merged above, so they count even though the field was not found.
    return {Value()};
  }
  std::vector<Value> values = eval_operand(source, current, *field.base, env);
  project_field(values, field.name);
  return values;
}

std::vector<Value> eval_value_meta_operand(const Adapter& source, NodeId current, const ExprValueMeta& meta,
                                           EvalEnv env) {
  // The subject is evaluated under a hold of its own, because its metadata must be drawn from the
  // subject's nodes and not from those the enclosing operand has gathered so far.
  std::vector<Value> values;
  NodeSample sample;
  {
    ScratchHold scratch;
    if (meta.base) values = eval_operand(source, current, *meta.base, env);
    // The sample is taken while the hold is still alive; the merge below waits until it has ended,
    // so that the nodes reach the enclosing operand.
    sample = scratch.take();
  }
  // The subject's nodes still count for the enclosing operand.
  merge_node_sample(sample);
  // A table's own shape answers only when the subject is exactly one table. Other subjects, and
  // other keys, are answered from the nodes gathered.
  if (meta.key == "shape" && values.size() == 1 && values.front().is(ValueTag::Table)) {
    return {table_shape_value(values.front().as_table())};
  }
  return {collect_provenance(source, sample, meta.key).value_or(Value())};
}

std::vector<Value> eval_peer_register_operand(const Adapter& source, NodeId current, const ExprPeerReg& peer,
                                              EvalEnv env) {
  // Reads a register as other capsae of the snapshot hold it. One value comes out per capsa found
  // at the base's nodes, in node order: a node with two capsae adds two values and a node with
  // none adds nothing, so the list can be empty.
  if (env.scope == nullptr || env.scope->peers == nullptr) return {Value()};
  std::vector<NodeId> nodes;
  if (peer.base) {
    // The base only locates the peers, so its nodes are held back; those of the recalled registers
    // are merged below instead.
    const ScratchHold scratch;
    nodes = eval_operand_nodes(source, current, *peer.base, env);
  }
  const ContextSnapshot& peers = *env.scope->peers;
  std::vector<Value> values;
  for (NodeId node : nodes) {
    // Nothing is evaluated while the positions are read, so the index the
    // snapshot owns stays as it is.
    for (std::size_t position : capsae_at_node(peers, node)) {
      const std::span<const Register> registers = peers.capsae[position].registers;
      merge_node_sample(recall_register_nodes(registers, peer.ref).sample);
      values.push_back(recall_register_value(registers, peer.ref));
    }
  }
  return values;
}

// ---------------------------------------------------------------- scope and control

std::vector<Value> eval_index_operand(const Adapter& source, NodeId current, const ExprIndex& index, EvalEnv env) {
  // An absent target is indexed as Null, and what that means is left to `index_table_or_list`,
  // whose refusal becomes the run's error.
  const Value subject = index.target ? eval_operand_to_value(source, current, *index.target, env) : Value();
  std::optional<IndexSpec> second;
  if (index.second) second = *index.second;
  std::expected<Value, std::string> picked = index_table_or_list(subject, index.selector, second);
  if (!picked) return refused_operand(std::move(picked.error()));
  return {std::move(*picked)};
}

std::vector<Value> eval_capture_operand(const ExprCapture& capture, EvalEnv env) {
  if (env.scope == nullptr) return {Value()};
  const std::span<const std::string> groups = env.scope->numbered_captures;
  // The group number is unsigned: compared with the count as it is.
  if (capture.group < 1 || capture.group > groups.size()) return {Value()};
  // Groups count from 1 and the list from 0: with two captures, group 2 reads index 1, while
  // groups 0 and 3 were answered Null above.
  return {Value::text(groups[static_cast<std::size_t>(capture.group - 1)])};
}

std::vector<Value> eval_edge_operand(const Adapter& source, const ExprEdge& edge, EvalEnv env) {
  // An edge asked for where the scope has none is Null and records no error.
  if (env.scope == nullptr || env.scope->edge_label == nullptr) return {Value()};
  return {edge_value(source, *env.scope->edge_label, edge.projection)};
}

std::vector<Value> eval_cond_operand(const Adapter& source, NodeId current, const ExprCond& cond, EvalEnv env) {
  // An absent condition counts as false. Only the chosen branch is evaluated, so the other one can
  // neither record an error nor add nodes.
  bool holds = false;
  {
    // The nodes the condition reads say nothing of where the result came from.
    const ScratchHold scratch;
    holds = cond.condition && eval_predicate(source, current, *cond.condition, env);
  }
  // The hold has ended by now, so the nodes read by the branch do count toward the result.
  const Expr* branch = holds ? cond.then_expr.get() : cond.else_expr.get();
  if (branch == nullptr) return {Value()};
  return eval_operand(source, current, *branch, env);
}

std::vector<Value> eval_coalesce_operand(const Adapter& source, NodeId current, const ExprCoalesce& coalesce,
                                         EvalEnv env) {
  // The left is reduced to one value and tested for Null; the right is evaluated only after that
  // test fails and may give several values. Unlike a condition, the left is evaluated without a
  // hold.
  Value left = coalesce.left ? eval_operand_to_value(source, current, *coalesce.left, env) : Value();
  if (!left.is_null()) return {std::move(left)};
  if (!coalesce.right) return {Value()};
  return eval_operand(source, current, *coalesce.right, env);
}

namespace {

// A regex arm: the key's display text found in the subject's. A Null on
// either side, or a key the regex engine refuses, does not match; keys are
// often data, so a refusal is not the run's error.
bool regex_arm_matches(const Value& subject, const Value& key) {
  if (subject.is_null() || key.is_null()) return false;
  const RegexHandle regex = cached_regex(display_text(key));
  if (!regex) return false;
  // A partial match may begin anywhere: the key "b+" matches "abbc". A key meant for the whole
  // text has to carry its own anchors.
  return RE2::PartialMatch(display_text(subject), *regex);
}

}  // namespace

std::vector<Value> eval_match_operand(const Adapter& source, NodeId current, const ExprMatch& match, EvalEnv env) {
  const literal_parser units(source);
  Value subject;
  {
    const ScratchHold scratch;
    subject = first_value_of(source, current, match.subject.get(), env);
  }
  // Arms are tried in the order written and the first match wins, so patterns after it are not
  // evaluated. The subject was evaluated once, before the loop.
  for (const MatchArm& arm : match.arms) {
    bool matched = false;
    {
      const ScratchHold scratch;
      const Value key = eval_operand_first(source, current, arm.pattern, env);
      matched = arm.regex ? regex_arm_matches(subject, key) : loose_values_equal(subject, key, units);
    }
    // The result is evaluated outside both holds, so its nodes count while those read for the
    // subject and the patterns do not.
    if (matched) return eval_operand(source, current, arm.result, env);
  }
  if (!match.fallback) return {Value()};
  return eval_operand(source, current, *match.fallback, env);
}

std::vector<Value> eval_interp_operand(const Adapter& source, NodeId current, const ExprInterp& interp, EvalEnv env) {
  // The parts are joined in order, and the answer is exactly one text, empty when there are no
  // parts.
  std::string text;
  for (const InterpSegment& segment : interp.parts) {
    switch (segment.kind()) {
      case InterpSegmentKind::Literal:
        text += std::get<InterpLiteral>(segment.node).text;
        break;
      case InterpSegmentKind::Expr:
        // Only the expression's first value enters the text; further values are not shown.
        display_value(eval_operand_first(source, current, std::get<InterpExpr>(segment.node).expr, env), text);
        break;
      case InterpSegmentKind::Default: {
        const auto& part = std::get<InterpDefault>(segment.node);
        Value value = eval_operand_first(source, current, part.expr, env);
        // The fallback is evaluated only when the part is Null. An empty text is not Null and
        // keeps its place, and a fallback that is Null as well is displayed like any other value,
        // with no error recorded.
        if (value.is_null()) value = eval_operand_first(source, current, part.fallback, env);
        display_value(value, text);
        break;
      }
      case InterpSegmentKind::Strict: {
        const auto& part = std::get<InterpStrict>(segment.node);
        const Value value = eval_operand_first(source, current, part.expr, env);
        // Only Null fails a strict part; an empty text passes.
        if (!value.is_null()) {
          display_value(value, text);
        } else {
          // The text goes on without the part; the run ends with the message.
          record_source_error(part.message
                                  ? *part.message
                                  : "the strict expansion '${" + unparse_expr(part.expr) + ":?}' produced nothing");
        }
        break;
      }
    }
  }
  return {Value::text(std::move(text))};
}

}  // namespace nilvo
