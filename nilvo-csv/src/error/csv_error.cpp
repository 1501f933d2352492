/*
 * Each factory here pairs the shared table of names and message templates with a Variant and the
 * fields that fill that template's placeholders.
 */
#include "nilvo-csv/src/error/csv_error.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of the Variant enumerators, so a new failure needs its row and its
// enumerator at the same position.
constexpr VariantRow variants[] = {
    {"Csv", "{}"},
    {.name = "Delimiter",
     .message = "the header has no {} but {} throughout; say the delimiter with ?delimiter={}",
     .field_names = {"decided", "found", "name"},
     .quoted = quoted_field(0) | quoted_field(1)},
    {.name = "DelimiterLabel",
     .message = "unknown delimiter {} (a character, or comma, semicolon, tab, pipe)",
     .quoted = quoted_field(0)},
    {.name = "DecimalLabel", .message = "unknown decimal convention {} (point or comma)", .quoted = quoted_field(0)},
};

using V = CsvError::Variant;

}  // namespace

CsvError CsvError::csv(ClientError reader_error) { return {variants, V::Csv, error_field(std::move(reader_error))}; }
// Argument order is placeholder order: a comma decided for a header written with semicolons passes
// ',', ';' and "semicolon", a word parse_delimiter_option accepts.
CsvError CsvError::delimiter(char32_t decided, char32_t found, std::string name) {
  return {variants, V::Delimiter,
          make_fields(ErrorField::of_character(decided),
                      ErrorField::of_character(found),
                      ErrorField::of_text(std::move(name)))};
}
CsvError CsvError::delimiter_label(std::string label) {
  return {variants, V::DelimiterLabel, text_field(std::move(label))};
}
CsvError CsvError::decimal_label(std::string label) {
  return {variants, V::DecimalLabel, text_field(std::move(label))};
}

}  // namespace nilvo
