/*
 * Builds the errors of the tasvu route. A constant table gives each variant its name and message
 * template, and the factories join that table with a variant and the fields it carries, moved in
 * from the caller.
 */
#include "nilvo-text-tasvu/src/error/error.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of TasvuError::Variant, from Gemsu at 0 to Bound at 4; keep the two in
// step when adding one.
constexpr VariantRow text_tasvu_variants[] = {
    {.name = "Gemsu", .message = "{}", .inner = InnerRole::Transparent},
    {"NotADocument", "input is an gemsu dialektos definition, not a document"},
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Io", .message = "{}"},
    {.name = "UnknownFormat",
     .message = "unknown tasvu format {} — known: md, html, rst, org, djot, tei, docbook, jats, usx, "
                "osis, gvx",
     .quoted = quoted_field(0)},
    {.name = "Bound", .message = "{}"},
};

}  // namespace

TasvuError TasvuError::gemsu(gemsu::GemsuError error) {
  return {text_tasvu_variants, Variant::Gemsu, error_field(std::move(error))};
}
TasvuError TasvuError::not_a_document() { return {text_tasvu_variants, Variant::NotADocument, no_fields()}; }
TasvuError TasvuError::io(IoError error) { return {text_tasvu_variants, Variant::Io, error_field(std::move(error))}; }
TasvuError TasvuError::unknown_format(std::string format) {
  return {text_tasvu_variants, Variant::UnknownFormat, text_field(std::move(format))};
}

// The row's template is a bare "{}", so the caller's text is the whole message.
TasvuError TasvuError::bound(std::string message) {
  return {text_tasvu_variants, Variant::Bound, text_field(std::move(message))};
}

}  // namespace nilvo
