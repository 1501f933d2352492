#pragma once

// How a query turns a reached node into a value: a property ("::name", the
// node's text for a bare "::"), core metadata (":::key") or the source's own
// metadata ("::::key").

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// Never fails: whatever the source does not answer is Null. A property wins
// over metadata of the same name; the metadata is asked only when the
// property gives nothing and the source lists the name in `metadata_names`.
Value eval_projection(const Adapter& source, NodeId node, const Projection& projection);

}  // namespace nilvo
