/*
 * Reads a whole regular file into memory, up to fs_text_limit bytes, and decodes it to text.
 * read_document_file reports each outcome as a status with an errno value, and read_text_file
 * turns all but a full read into an IoError. The file is read before the label is looked at, so a
 * read failure is reported ahead of a label error.
 */
#include "nilvo-compose/src/decode/decode.hpp"

#include "nilvo-fs/src/node/node.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {

namespace {

DocumentFileRead document_read_outcome(DocumentFileStatus status, int error) {
  DocumentFileRead out;
  out.status = status;
  out.error = error;
  return out;
}

// Errors that say the path holds no readable file: lasting, unlike the rest.
bool document_path_is_absent(int error) { return error == ENOENT || error == EISDIR || error == ENOTDIR; }

}  // namespace

DocumentFileRead read_document_file(std::string_view path) {
  // c_str() would end at the NUL and open a different, shorter path.
  if (path.find('\0') != std::string_view::npos) return document_read_outcome(DocumentFileStatus::absent, ENOENT);
  // Non-blocking, so a FIFO in the tree cannot hold the open.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    return document_read_outcome(
        document_path_is_absent(error) ? DocumentFileStatus::absent : DocumentFileStatus::failed, error);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return document_read_outcome(DocumentFileStatus::failed, error);
  }
  // Opening a directory read-only succeeds, so it is caught here and not by the open.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return document_read_outcome(DocumentFileStatus::absent, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // No call failed, so there is no errno to give; read_text_file puts EINVAL in place of the 0.
    return document_read_outcome(DocumentFileStatus::absent, 0);
  }
  // Checked before the reserve, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(info.st_size) > fs_text_limit) {
    ::close(fd);
    return document_read_outcome(DocumentFileStatus::too_large, EFBIG);
  }
  DocumentFileRead out;
  out.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  // At exactly the limit the loop reads once more: 0 bytes means the file ends there and is
  // accepted, more means it is too large. The overshoot is at most one buffer, 65536 bytes.
  while (out.bytes.size() <= fs_text_limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return document_read_outcome(
          document_path_is_absent(error) ? DocumentFileStatus::absent : DocumentFileStatus::failed, error);
    }
    if (got == 0) break;
    out.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // The file grew past the limit after its size was taken.
  if (out.bytes.size() > fs_text_limit) return document_read_outcome(DocumentFileStatus::too_large, EFBIG);
  out.status = DocumentFileStatus::read;
  return out;
}

std::string ReadTextFileError::message() const {
  if (const auto* io = std::get_if<IoError>(&variant)) return io->text();
  return std::get<TextDecodeError>(variant).message();
}

std::expected<DecodedFile, ReadTextFileError> read_text_file(std::string_view path,
                                                             std::optional<std::string_view> label) {
  DocumentFileRead read = read_document_file(path);
  if (read.status != DocumentFileStatus::read) {
    const int error = read.error != 0 ? read.error : EINVAL;
    return std::unexpected(ReadTextFileError{IoError::from_errno(error)});
  }
  auto options = text_decode_options(label);
  if (!options) return std::unexpected(ReadTextFileError{std::move(options.error())});
  // The sniffer reads the extension of the path's last component.
  auto decoded = decode_text_bytes(*options, path, read.bytes);
  if (!decoded) return std::unexpected(ReadTextFileError{std::move(decoded.error())});
  return DecodedFile{std::move(decoded->text), DecodeReport{std::move(decoded->encoding), decoded->replacements}};
}

}  // namespace nilvo
