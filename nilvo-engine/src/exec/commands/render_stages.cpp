#include "nilvo-engine/src/exec/commands/render_stages.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include <optional>
#include <stdexcept>
#include <utility>

namespace nilvo {

Context document_render_stage(const Call& call, Context context, const StageEnv& env) {
  const std::optional<RenderKind> kind = parse_render_kind(call.name);
  // Only the four document names are routed here.
  if (!kind) throw std::logic_error("command names are valid render names");
  for (Capsa& capsa : context) {
    std::string text = render_capsa_text(*env.source, capsa, *kind);
    capsa.nodes = copy_node_list(context_entry_of_capsa(capsa));
    capsa.topic = Value::text(std::move(text));
  }
  return context;
}

}  // namespace nilvo
