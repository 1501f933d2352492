/*
 * Builds the bridge's two errors over one constant table: each factory pairs that table with a
 * variant and with either no fields or the moved-in library error.
 */
#include "nilvo-gemsu/src/error/error.hpp"

namespace nilvo {

namespace {

// Rows stand in Variant's order.
constexpr VariantRow gemsu_variants[] = {
    {"NotADocument", "input is an gemsu dialektos definition, not a document"},
    {.name = "Gemsu", .message = "{}", .inner = InnerRole::Transparent},
};

}  // namespace

GemsuBridgeError GemsuBridgeError::not_a_document() { return {gemsu_variants, Variant::NotADocument, no_fields()}; }
GemsuBridgeError GemsuBridgeError::gemsu(gemsu::GemsuError error) {
  return {gemsu_variants, Variant::Gemsu, error_field(std::move(error))};
}

}  // namespace nilvo
