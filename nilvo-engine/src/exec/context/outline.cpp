/*
 * Gives each capsa its number or its indented outline line. A first pass reads a level and a title
 * from every capsa; the stage then checks how far the levels spread, has them numbered together,
 * and writes the lines in a last pass. The context stays unchanged until then, because a number
 * depends on the other capsae's levels as well as its own.
 */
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

std::optional<std::int64_t> level_of(const Value& value) {
  // A value that reads as no number gives no level, which differs from level 0; 2.9 gives 2 and
  // -2.9 gives -2.
  const std::optional<double> number = value_as_f64(value);
  if (!number) return std::nullopt;
  return saturating_f64_to_i64(*number);  // truncated toward zero; NaN is 0
}

}  // namespace

std::vector<OutlineEntry> outline_entries(const Context& context, std::span<const Expr* const> expressions,
                                          bool is_outline, const StageEnv& env) {
  std::vector<OutlineEntry> entries;
  entries.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    const Capsa& capsa = context[i];
    OutlineEntry entry;
    // The level before the title, capsa by capsa: their errors come in that order.
    if (!expressions.empty()) entry.level = level_of(capsa_expression_value(capsa, i, *expressions[0], env));
    else if (is_outline) entry.level = level_of(capsa_record_field(capsa, *env.source, "depth"));
    else entry.level = level_of(capsa_value(capsa, *env.source));
    // Stays Null for "number" without a second expression; finish_outline does not read the title
    // there.
    Value title;
    if (expressions.size() >= 2) title = capsa_expression_value(capsa, i, *expressions[1], env);
    else if (is_outline) title = capsa_record_field(capsa, *env.source, "title");
    // Null is kept away from display_text, so a missing title leaves the text empty.
    if (!title.is_null()) entry.title = display_text(title);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Context finish_outline(Context context, std::vector<OutlineEntry> entries, std::vector<OutlineNumber> numbers,
                       bool is_outline, bool numbered) {
  check_result_count(context.size(), entries.size(), is_outline ? "outline" : "number");
  check_result_count(context.size(), numbers.size(), is_outline ? "outline" : "number");
  for (std::size_t i = 0; i < context.size(); ++i) {
    std::string line;
    if (!is_outline) {
      line = std::move(numbers[i].number);
    } else {
      // Depth 1, number "1.1" and title "Scope" give two spaces followed by "1.1 Scope"; without
      // numbering, two spaces followed by "Scope".
      line.assign(2 * numbers[i].depth, ' ');
      if (numbered) {
        line += numbers[i].number;
        line.push_back(' ');
      }
      line += entries[i].title;
    }
    write_context_result(context[i], Value::text(std::move(line)));
  }
  return context;
}

Context number_outline_command(const Call& call, Context context, const StageEnv& env) {
  const bool outline = call.name == "outline";
  const std::vector<const Expr*> operands = operand_arguments(call.args);
  // The parser admits one literal only, the numbering style.
  const bool styled = std::any_of(call.args.begin(), call.args.end(), [](const CommandArg& arg) {
    return std::holds_alternative<LiteralArg>(arg.node);
  });
  std::vector<OutlineEntry> entries = outline_entries(context, operands, outline, env);

  std::optional<std::int64_t> shallowest;
  std::optional<std::int64_t> deepest;
  std::vector<std::optional<std::int64_t>> levels;
  levels.reserve(entries.size());
  for (const OutlineEntry& entry : entries) {
    // Copied into a list of their own, so the final call can move the entries and number the
    // levels whatever order its arguments are evaluated in. Capsae without a level keep their
    // place in it.
    levels.push_back(entry.level);
    if (!entry.level) continue;
    if (!shallowest || *entry.level < *shallowest) shallowest = entry.level;
    if (!deepest || *entry.level > *deepest) deepest = entry.level;
  }
  // The shallowest and deepest levels are set together, so testing one covers both; when no capsa
  // has a level there is no spread to check.
  if (shallowest) {
    std::int64_t spread = 0;
    // The deepest is never below the shallowest, so an overflow can only be upward and the maximum
    // stands for it.
    if (__builtin_sub_overflow(*deepest, *shallowest, &spread)) spread = std::numeric_limits<std::int64_t>::max();
    // With a shallowest level of 3, level 67 is 64 below and passes; level 68 refuses the whole
    // stage.
    if (spread > outline_depth_limit) {
      record_source_error(call.name + ": level " + std::to_string(*deepest) + " is more than " +
                          std::to_string(outline_depth_limit) + " levels below the shallowest (" +
                          std::to_string(*shallowest) + ")");
      return {};
    }
  }
  return finish_outline(std::move(context), std::move(entries), outline_numbers(levels), outline, !outline || styled);
}

}  // namespace nilvo
