#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

struct OutlineRow {
  std::optional<std::int64_t> level;
  std::string text;
};

std::optional<std::int64_t> level_of(const Value& value) {
  const std::optional<double> number = value_as_f64(value);
  if (!number) return std::nullopt;
  return saturating_f64_to_i64(*number);  // truncated toward zero; NaN is 0
}

}  // namespace

Context number_outline_command(const Call& call, Context context, const StageEnv& env) {
  const bool outline = call.name == "outline";
  const std::vector<const Expr*> operands = operand_arguments(call.args);
  const bool styled = std::any_of(call.args.begin(), call.args.end(), [](const CommandArg& arg) {
    return std::holds_alternative<LiteralArg>(arg.node);
  });
  const bool numbered = !outline || styled;

  std::vector<OutlineRow> rows;
  rows.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    const Capsa& capsa = context[i];
    OutlineRow row;
    if (!operands.empty()) row.level = level_of(capsa_expression_value(capsa, i, *operands[0], env));
    else if (outline) row.level = level_of(capsa_record_field(capsa, *env.source, "depth"));
    else row.level = level_of(capsa_value(capsa, *env.source));
    Value text;
    if (operands.size() >= 2) text = capsa_expression_value(capsa, i, *operands[1], env);
    else if (outline) text = capsa_record_field(capsa, *env.source, "title");
    if (!text.is_null()) row.text = display_text(text);
    rows.push_back(std::move(row));
  }

  std::optional<std::int64_t> shallowest;
  std::optional<std::int64_t> deepest;
  std::vector<std::optional<std::int64_t>> levels;
  levels.reserve(rows.size());
  for (const OutlineRow& row : rows) {
    levels.push_back(row.level);
    if (!row.level) continue;
    if (!shallowest || *row.level < *shallowest) shallowest = row.level;
    if (!deepest || *row.level > *deepest) deepest = row.level;
  }
  if (shallowest) {
    std::int64_t spread = 0;
    if (__builtin_sub_overflow(*deepest, *shallowest, &spread)) spread = std::numeric_limits<std::int64_t>::max();
    if (spread > outline_depth_limit) {
      record_source_error(call.name + ": level " + std::to_string(*deepest) + " is more than " +
                          std::to_string(outline_depth_limit) + " levels below the shallowest (" +
                          std::to_string(*shallowest) + ")");
      return {};
    }
  }

  std::vector<OutlineNumber> numbers = outline_numbers(levels);
  const std::uint32_t ordinal = current_stage_ordinal();
  for (std::size_t i = 0; i < context.size(); ++i) {
    Capsa& capsa = context[i];
    if (!capsa.topic) capsa.nodes = node_set_of_node(capsa.anchor, ordinal);
    std::string line;
    if (!outline) {
      line = std::move(numbers[i].number);
    } else {
      line.assign(2 * numbers[i].depth, ' ');
      if (numbered) {
        line += numbers[i].number;
        line.push_back(' ');
      }
      line += rows[i].text;
    }
    capsa.topic = Value::text(std::move(line));
    capsa.piped.clear();
  }
  return context;
}

}  // namespace nilvo
