#include "nilvo-engine/src/exec/operand/strip_closing_table.hpp"

#include <cstdint>
#include <variant>

namespace nilvo {

void strip_closing_table(PreparedQuery& prepared) {
  auto& pipeline = prepared.query.pipeline;
  if (pipeline.empty()) return;
  const Push& last = pipeline.back();
  if (last.kind() != PushKind::Agg) return;
  const Call* call = last.call();
  if (call == nullptr || (call->name != "table" && call->name != "pretty")) return;
  RenderRequest request;
  for (const CommandArg& arg : call->args) {
    const auto* literal = std::get_if<LiteralArg>(&arg.node);
    if (literal != nullptr && literal->value.is(ValueTag::Text)) request.arguments.push_back(literal->value.as_text());
  }
  pipeline.pop_back();
  if (prepared.query.splice_mark > pipeline.size()) prepared.query.splice_mark = pipeline.size();
  prepared.render_request = std::move(request);
}

}  // namespace nilvo
