/*
 * Makes bridge errors from a constant row table: a refused definition carries no fields, while a
 * library error is moved in as the one field.
 */
#include "nilvo-gemsu/src/error/gemsu_bridge_error.hpp"

namespace nilvo {

namespace {

// Rows follow the enumerators' order.
constexpr VariantRow variants[] = {
    {"NotADocument", "input is an gemsu dialektos definition, not a document"},
    {.name = "Gemsu", .message = "{}", .inner = InnerRole::Transparent},
};

using V = GemsuBridgeError::Variant;

}  // namespace

GemsuBridgeError GemsuBridgeError::not_a_document() { return {variants, V::NotADocument, no_fields()}; }
GemsuBridgeError GemsuBridgeError::gemsu(gemsu::Error error) {
  return {variants, V::Gemsu, error_field(std::move(error))};
}

}  // namespace nilvo
