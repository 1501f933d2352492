/*
 * Makes TasvuError values from a constant table of names and message templates, a variant and the
 * fields moved in by the caller. The gemsu row marks its inner error transparent, the Io row marks
 * it as the cause.
 */
#include "nilvo-text-tasvu/src/error/tasvu_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Gemsu", .message = "{}", .inner = InnerRole::Transparent},
    {"NotADocument", "input is an gemsu dialektos definition, not a document"},
    {.name = "Io", .message = "{}", .inner = InnerRole::Cause},
    {.name = "UnknownFormat",
     .message = "unknown tasvu format {} — known: md, html, rst, org, djot, tei, docbook, jats, usx, "
                "osis, gvx",
     .quoted = quoted_field(0)},
};

using V = TasvuError::Variant;

}  // namespace

TasvuError TasvuError::gemsu(gemsu::Error error) { return {variants, V::Gemsu, error_field(std::move(error))}; }
TasvuError TasvuError::not_a_document() { return {variants, V::NotADocument, no_fields()}; }
TasvuError TasvuError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }
// The known formats are fixed text in the row; a new format has to be added there too.
TasvuError TasvuError::unknown_format(std::string format) {
  return {variants, V::UnknownFormat, text_field(std::move(format))};
}

}  // namespace nilvo
