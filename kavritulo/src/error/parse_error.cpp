/*
 * Hands the line number and message to the catalogue base, in the order in which `line()` and
 * `text()` read them back.
 */
#include "kavritulo/src/error/parse_error.hpp"

namespace nilvo::kavritulo {

namespace {

constexpr VariantRow shape[] = {
    {"ParseError", "line {}: {}", {"line", "message"}},
};

}  // namespace

ParseError::ParseError(std::uint64_t line, std::string message)
    : CatalogError(shape, Variant::ParseError,
                   make_fields(ErrorField::of_number(line), ErrorField::of_text(std::move(message)))) {}

}  // namespace nilvo::kavritulo
