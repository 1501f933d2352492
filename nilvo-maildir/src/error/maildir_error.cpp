/*
 * Builds the three mailbox errors, each from a row of one message table and the fields that fill
 * its placeholders.
 */
#include "nilvo-maildir/src/error/maildir_error.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of MaildirError::Variant. Source has two placeholders, so its fields
// come path first, then decoding error.
constexpr VariantRow variants[] = {
    {.name = "Io", .message = "maildir: {}", .inner = InnerRole::Cause},
    {"Format", "maildir: {} is neither a Maildir (cur/ + new/) nor an mbox file"},
    {"Source", "maildir: {}: {}"},
};

using V = MaildirError::Variant;

}  // namespace

MaildirError MaildirError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }
MaildirError MaildirError::format(std::string path) { return {variants, V::Format, text_field(std::move(path))}; }
MaildirError MaildirError::source(std::string path, TextDecodeError error) {
  return {variants, V::Source,
          make_fields(ErrorField::of_text(std::move(path)),
                      ErrorField::of_error(TextDecodeErrorValue(std::move(error))))};
}

}  // namespace nilvo
