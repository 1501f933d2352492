#include "nilvo-serve/src/error/serve_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Io", .message = "serve: {}", .inner = InnerRole::Cause},
    {"Protocol", "serve: {}"},
};

using V = ServeError::Variant;

}  // namespace

ServeError ServeError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }
ServeError ServeError::protocol(std::string message) { return {variants, V::Protocol, text_field(std::move(message))}; }

}  // namespace nilvo
