#include "nilvo-base/src/files/files.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <array>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace nilvo {

std::optional<std::string> contained_walk_root(std::string_view directory) {
  const std::string given(directory);
  if (given.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(given.c_str(), nullptr), &std::free);
  if (!canonical) return std::nullopt;
  return std::string(canonical.get());
}

WalkEntry classify_walk_entry(std::string_view root, const std::string& path, struct stat& info) {
  if (::lstat(path.c_str(), &info) != 0) return WalkEntry::missing;
  if (S_ISLNK(info.st_mode)) {
    const auto target = contained_walk_root(path);
    if (!target) return WalkEntry::missing;
    const bool inside = *target == root || (target->starts_with(root) &&
                                            (root.ends_with('/') || (*target)[root.size()] == '/'));
    if (!inside) return WalkEntry::outside;
    if (::stat(target->c_str(), &info) != 0) return WalkEntry::missing;
  }
  if (S_ISDIR(info.st_mode)) return WalkEntry::directory;
  if (S_ISREG(info.st_mode)) return WalkEntry::file;
  return WalkEntry::other;
}

std::expected<std::vector<DirectoryEntry>, int> read_directory_entries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(errno);
  std::vector<DirectoryEntry> out;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(DirectoryEntry{std::string(name), entry->d_type});
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

namespace {

// The most a declared size sets aside up front; past it the bytes come through the buffer.
constexpr std::uint64_t in_place_bound = std::uint64_t{1} << 28;

// Reads in pieces as the file yields them, to its end or to `most` bytes: a regular file's
// declared size only lets its bytes go straight into place (up to `most` and
// `in_place_bound`), and what follows (a file that grows meanwhile) comes through the buffer.
std::expected<std::string, int> read_up_to(int fd, std::uint64_t most) {
  std::string out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const std::uint64_t declared =
        std::min({static_cast<std::uint64_t>(info.st_size), most, in_place_bound});
    int failure = 0;
    out.resize_and_overwrite(static_cast<std::size_t>(declared), [fd, &failure](char* data, std::size_t size) {
      // Before the first byte lands: the pages of a large file fault in 2 MiB at a time.
      advise_large_block(data, size);
      std::size_t filled = 0;
      while (filled < size) {
        const ssize_t got = ::read(fd, data + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = errno;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
      }
      return filled;
    });
    if (failure != 0) return std::unexpected(failure);
  }
  std::array<char, 65536> buffer{};
  while (out.size() < most) {
    const std::uint64_t room = std::min<std::uint64_t>(buffer.size(), most - out.size());
    const ssize_t got = ::read(fd, buffer.data(), static_cast<std::size_t>(room));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

}  // namespace

std::expected<std::string, int> read_all(int fd) { return read_up_to(fd, UINT64_MAX); }

std::expected<std::string, IoError> read_file_bytes(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::from_errno(EINVAL));
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  auto bytes = read_all(fd);
  ::close(fd);
  if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
  return std::move(*bytes);
}

std::expected<std::string, IoError> read_regular_file(std::string_view path, std::uint64_t limit) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::from_errno(EINVAL));
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(code));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(IoError(0, std::string(not_regular_file_text)));
  }
  auto bytes = read_up_to(fd, limit == UINT64_MAX ? limit : limit + 1);
  ::close(fd);
  if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
  return std::move(*bytes);
}

}  // namespace nilvo
