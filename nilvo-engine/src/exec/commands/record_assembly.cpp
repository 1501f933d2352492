#include "nilvo-engine/src/exec/commands/record_assembly.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"

#include <utility>

namespace nilvo {

RecordAssembly command_value_stage(std::vector<RecordField> items) {
  RecordAssembly assembly;
  std::vector<NodePart> parts;
  assembly.fields.reserve(items.size());
  parts.reserve(items.size());
  for (RecordField& item : items) {
    assembly.fields.push_back(Field{item.name, std::move(item.value.value)});
    parts.emplace_back(std::move(item.name), std::move(item.value.nodes));
  }
  assembly.nodes = node_set_from_parts(std::move(parts));
  return assembly;
}

}  // namespace nilvo
