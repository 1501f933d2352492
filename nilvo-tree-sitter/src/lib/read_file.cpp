/*
 * Reads a file through one descriptor, its text growing block by block, and hands back the
 * system's error number on failure. The size from fstat only sizes the buffer; the limit is
 * enforced on the bytes actually read.
 */
#include "nilvo-tree-sitter/src/lib/read_file.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {

std::expected<std::string, int> read_whole_file(std::string_view path, std::uint64_t limit) {
  // c_str() ends at the first NUL, so such a path would open a shorter name.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::unexpected(EISDIR);
  }
  std::string bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) <= limit) {
    bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    advise_large_block(bytes.data(), bytes.capacity());
  }
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, since close may overwrite errno.
      const int failure = errno;
      ::close(fd);
      return std::unexpected(failure);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Tested after each append, so the string passes the limit by one buffer at most.
    if (bytes.size() > limit) {
      ::close(fd);
      return std::unexpected(EFBIG);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace nilvo
