#include "nilvo-compose/src/compose_relational/compose_relational.hpp"

#include "nilvo-relational/src/model/model.hpp"

namespace nilvo {

bool RelationalComposeTraits::steps_in_container(const RelationalAdapter& container, NodeId node) {
  // The root, a table or a row: told by the id alone, so asking reads nothing.
  const RelationalNode shape = classify_node(container.model(), node);
  return shape.kind == NodeClass::root || shape.is_table_or_row();
}

}  // namespace nilvo
