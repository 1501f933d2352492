/*
 * Reads a whole file in 64 KiB pieces, checks it as UTF-8 and maps either kind of failure to a
 * Python exception.
 */
#include "nilvo-python/src/document/file_text.hpp"

#include "nilvo-pyvalue/src/bind/errors.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nilvo::py {

std::expected<std::string, FileTextError> read_file_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(FileTextError{errno, 0});
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int error_number = errno;
      ::close(fd);
      return std::unexpected(FileTextError{error_number, 0});
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Checked on the whole text, since a multi-byte character can be split between two reads.
  const std::size_t valid = utf8_valid_up_to(text);
  if (valid != text.size()) return std::unexpected(FileTextError{0, valid});
  return text;
}

void raise_file_text_error(const FileTextError& error) {
  // Zero means the file was read but its bytes were not UTF-8; a failed open or read stores a
  // non-zero errno.
  if (error.error_number != 0) {
    raise_io_error(error.error_number);
  } else {
    raise_not_utf8(error.invalid_utf8_offset);
  }
}

}  // namespace nilvo::py
