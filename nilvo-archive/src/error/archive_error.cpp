/*
 * Pairs each archive failure with one row of a fixed message table and with the values for that
 * row's placeholders. A factory passes the table, a Variant and its fields to the constructor
 * taken over from CatalogError. Afterwards variant() casts variant_index() back to the enum, so
 * the enumerators and the rows have to be kept in step.
 */
#include "nilvo-archive/src/error/archive_error.hpp"

namespace nilvo {

namespace {

// The rows stand in the order of ArchiveError::Variant, from Io to Name; a new variant takes the
// same position in both lists. A factory passes one field per {} of its row, and no_fields() where
// the row has none.
constexpr VariantRow archive_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Io", .message = "archive: {}"},
    {.name = "Zip", .message = "archive: {}"},
    {"Format",
     "archive: unrecognized format (expected zip, 7z, rar, chm, mhtml, or tar plain / gzip / xz / bzip2 / zstd)"},
    {.name = "TooLarge",
     .message = "archive: {}: the members read so far exceed {} bytes decompressed; this reading holds {} in memory",
     .field_names = {"name", "limit", "holds"}},
    {"SevenZ", "archive: 7z: {}"},
    {"Chm", "archive: chm: {}"},
    {"Rar", "archive: rar: {}"},
    {"RarUnavailable",
     "archive: a RAR archive needs the `rar` feature (the unrar library, rarlab's licence); this build reads zip, "
     "7z, tar, chm and mhtml"},
    {"Undecoded", "archive: {} is not valid UTF-8 and declares no encoding; say it with ?encoding=LABEL"},
    {"Name", "archive: entry name {}"},
};

}  // namespace

ArchiveError ArchiveError::io(IoError error) { return {archive_variants, Variant::Io, error_field(std::move(error))}; }
ArchiveError ArchiveError::zip(ClientError zip_error) {
  return {archive_variants, Variant::Zip, error_field(std::move(zip_error))};
}
ArchiveError ArchiveError::format() { return {archive_variants, Variant::Format, no_fields()}; }
ArchiveError ArchiveError::too_large(std::string name, std::uint64_t limit, std::string_view holds) {
  // The fields follow the row's placeholders and its field_names: name, limit, holds. Swapping two
  // of them would still compile but put the values in the wrong places.
  return {archive_variants, Variant::TooLarge,
          make_fields(ErrorField::of_text(std::move(name)), ErrorField::of_number(limit),
                      ErrorField::of_text(std::string(holds)))};
}
// The row already supplies "archive: 7z: ", so `message` holds only what comes after it.
ArchiveError ArchiveError::seven_z(std::string message) {
  return {archive_variants, Variant::SevenZ, text_field(std::move(message))};
}
ArchiveError ArchiveError::chm(std::string message) {
  return {archive_variants, Variant::Chm, text_field(std::move(message))};
}
ArchiveError ArchiveError::rar(std::string message) {
  return {archive_variants, Variant::Rar, text_field(std::move(message))};
}
ArchiveError ArchiveError::rar_unavailable() { return {archive_variants, Variant::RarUnavailable, no_fields()}; }
ArchiveError ArchiveError::undecoded(std::string name) {
  return {archive_variants, Variant::Undecoded, text_field(std::move(name))};
}
ArchiveError ArchiveError::name(TextDecodeError error) {
  // The decode error is passed on as an error field, not flattened to text first.
  return {archive_variants, Variant::Name, make_fields(ErrorField::of_error(TextDecodeErrorValue(std::move(error))))};
}

}  // namespace nilvo
