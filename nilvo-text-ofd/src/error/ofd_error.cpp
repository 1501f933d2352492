#include "nilvo-text-ofd/src/error/ofd_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Zip", .message = "not an OFD package: {}", .inner = InnerRole::Cause},
    {"Malformed", "not an OFD package: {}"},
};

using V = OfdError::Variant;

}  // namespace

OfdError OfdError::zip(ClientError zip_error) { return {variants, V::Zip, error_field(std::move(zip_error))}; }
OfdError OfdError::malformed(std::string message) { return {variants, V::Malformed, text_field(std::move(message))}; }

}  // namespace nilvo
