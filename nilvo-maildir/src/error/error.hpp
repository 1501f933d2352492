#pragma once

// Failures of the mailbox source (Maildir or mbox): a directory or file that
// cannot be read, a path that is neither, a message that does not decode.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class MaildirError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Io, Format, Source };

  static MaildirError io(IoError error);
  static MaildirError format(std::string path);
  static MaildirError source(std::string path, TextDecodeError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
