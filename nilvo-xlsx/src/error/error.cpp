/*
 * Builds the workbook error from a message, using a table whose rows follow the order of
 * `Variant`.
 */
#include "nilvo-xlsx/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow xlsx_variants[] = {
    {"Workbook", "xlsx: {}"},
};

}  // namespace

XlsxError XlsxError::workbook(std::string message) {
  return {xlsx_variants, Variant::Workbook, text_field(std::move(message))};
}

}  // namespace nilvo
