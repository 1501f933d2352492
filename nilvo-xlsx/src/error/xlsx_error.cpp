/*
 * Pairs the caller's message with the "xlsx: {}" row, which must stand at the index of
 * `V::Workbook`.
 */
#include "nilvo-xlsx/src/error/xlsx_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Workbook", "xlsx: {}"},
};

using V = XlsxError::Variant;

}  // namespace

XlsxError XlsxError::workbook(std::string message) { return {variants, V::Workbook, text_field(std::move(message))}; }

}  // namespace nilvo
