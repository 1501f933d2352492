#include "nilvo-text-ofd/src/error/ofd_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow text_ofd_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Zip", .message = "not an OFD package: {}"},
    {"Malformed", "not an OFD package: {}"},
};

}  // namespace

OfdError OfdError::zip(ClientError zip_error) {
  return {text_ofd_variants, Variant::Zip, error_field(std::move(zip_error))};
}
OfdError OfdError::malformed(std::string message) {
  return {text_ofd_variants, Variant::Malformed, text_field(std::move(message))};
}

}  // namespace nilvo
