#include "nilvo-serve/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow serve_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Io", .message = "serve: {}"},
    {"Protocol", "serve: {}"},
};

}  // namespace

ServeError ServeError::io(IoError error) { return {serve_variants, Variant::Io, error_field(std::move(error))}; }
ServeError ServeError::protocol(std::string message) {
  return {serve_variants, Variant::Protocol, text_field(std::move(message))};
}

}  // namespace nilvo
