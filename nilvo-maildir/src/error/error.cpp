#include "nilvo-maildir/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow maildir_variants[] = {
    // The system text is the whole message: a chain text must not repeat it.
    {.name = "Io", .message = "maildir: {}"},
    {"Format", "maildir: {} is neither a Maildir (cur/ + new/) nor an mbox file"},
    {"Source", "maildir: {}: {}"},
};

}  // namespace

MaildirError MaildirError::io(IoError error) { return {maildir_variants, Variant::Io, error_field(std::move(error))}; }
MaildirError MaildirError::format(std::string path) {
  return {maildir_variants, Variant::Format, text_field(std::move(path))};
}
MaildirError MaildirError::source(std::string path, TextDecodeError error) {
  return {maildir_variants, Variant::Source,
          make_fields(ErrorField::of_text(std::move(path)),
                      ErrorField::of_error(TextDecodeErrorValue(std::move(error))))};
}

}  // namespace nilvo
