/*
 * Evaluates a projection by asking the source for a property, core metadata or its own metadata,
 * according to the projection's kind. An absent answer becomes a null value, so callers get a
 * value in each case.
 */
#include "nilvo-engine/src/exec/steps/projection.hpp"

#include "nilvo-engine/src/exec/steps/core_metadata.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace nilvo {

namespace {

Value or_null(std::optional<Value> answer) { return answer ? std::move(*answer) : Value(); }

Value property_value(const Adapter& source, NodeId node, std::string_view key) {
  // Presence decides, not content: a property that exists with a null value is returned and the
  // metadata is not tried.
  if (std::optional<Value> value = source.property(node, key)) return std::move(*value);
  // Asked only now, so a lookup the property answers costs one operation.
  const std::span<const std::string_view> names = source.metadata_names(node);
  if (std::find(names.begin(), names.end(), key) == names.end()) return Value();
  return or_null(source.metadata(node, key));
}

}  // namespace

Value eval_projection(const Adapter& source, NodeId node, const Projection& projection) {
  switch (projection.kind) {
    case ProjectionKind::Property:
      // Without a key the node's default value is read; the two metadata kinds have no such
      // default and give null.
      if (!projection.key) return or_null(source.default_value(node));
      return property_value(source, node, *projection.key);
    case ProjectionKind::Core:
      if (!projection.key) return Value();
      return or_null(core_metadata(source, node, *projection.key));
    case ProjectionKind::Adapter:
      if (!projection.key) return Value();
      return or_null(source.metadata(node, *projection.key));
  }
  return Value();
}

}  // namespace nilvo
