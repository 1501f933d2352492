/*
 * Builds the CBOR decode error from a row that puts `cbor: ` before the given message.
 */
#include "nilvo-cbor/src/error/cbor_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Decode", "cbor: {}"},
};

using V = CborError::Variant;

}  // namespace

CborError CborError::decode(std::string message) { return {variants, V::Decode, text_field(std::move(message))}; }

}  // namespace nilvo
