#include "nilvo-base/src/files/files.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <array>
#include <cstring>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Pages go back a huge page at a time where the text has them, else 256 KiB at a
// time; never the last 64 KiB a reader passed.
constexpr std::uintptr_t give_back_huge_step = std::uintptr_t{2} << 20;
constexpr std::uintptr_t give_back_small_step = std::uintptr_t{256} << 10;
constexpr std::uintptr_t give_back_margin = std::uintptr_t{64} << 10;

// The line feeds in [first, last), 64 bytes a step.
std::uint64_t line_feeds_in(const char* first, const char* last) noexcept {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const auto feeds = [&](int at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + at)), feed);
  };
  while (last - first >= 64) {
    // Byte counters, four a step, summed before any can pass 255.
    __m128i counts = zero;
    for (int round = 0; round < 63 && last - first >= 64; ++round, first += 64)
      counts = _mm_sub_epi8(_mm_sub_epi8(_mm_sub_epi8(_mm_sub_epi8(counts, feeds(0)), feeds(16)), feeds(32)), feeds(48));
    const __m128i sums = _mm_sad_epu8(counts, zero);
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  }
#endif
  for (; first < last; ++first) count += *first == '\n';
  return count;
}

std::size_t page_rounded(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

HeldText::~HeldText() {
  if (map_ != nullptr) ::munmap(map_, mapped_);
}

void HeldText::swap(HeldText& other) noexcept {
  std::swap(map_, other.map_);
  std::swap(size_, other.size_);
  std::swap(mapped_, other.mapped_);
  owned_.swap(other.owned_);
  std::swap(next_, other.next_);
  std::swap(kept_, other.kept_);
  std::swap(step_, other.step_);
  std::swap(count_lines_, other.count_lines_);
  std::swap(given_back_lines_, other.given_back_lines_);
  std::swap(given_back_line_start_, other.given_back_line_start_);
}

void HeldText::give_back(const char* at) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(kept_);
  const auto end = reinterpret_cast<std::uintptr_t>(map_ + size_);
  auto upto = std::min(reinterpret_cast<std::uintptr_t>(at), end);
  upto = upto < give_back_margin ? 0 : (upto - give_back_margin) & ~(step_ - 1);
  if (map_ == nullptr || upto <= begin) {
    next_ = map_ == nullptr ? UINTPTR_MAX : begin + step_ + give_back_margin;
    return;
  }
  const char* first = kept_;
  const char* last = reinterpret_cast<const char*>(upto);
  if (count_lines_) {
    given_back_lines_ += line_feeds_in(first, last);
    if (const void* feed = ::memrchr(first, '\n', static_cast<std::size_t>(last - first)))
      given_back_line_start_ = static_cast<const char*>(feed) + 1;
  }
  // Advice on anonymous private pages: they read as zeros from now on.
  ::madvise(const_cast<char*>(first), upto - begin, MADV_DONTNEED);
  kept_ = last;
  next_ = upto + step_ + give_back_margin;
}

std::expected<HeldText, IoError> hold_file_text(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::from_errno(EINVAL));
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  struct stat info {};
  // Small files, and anything but a regular file, are read as a string.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(give_back_huge_step)) {
    auto bytes = read_all(fd);
    ::close(fd);
    if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
    return HeldText(std::move(*bytes));
  }
  HeldText held;
  // One byte past the declared size at least, zero, as a string's end would be.
  held.mapped_ = page_rounded(static_cast<std::size_t>(info.st_size) + 1);
  void* map = ::mmap(nullptr, held.mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    auto bytes = read_all(fd);
    ::close(fd);
    if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
    return HeldText(std::move(*bytes));
  }
  held.map_ = static_cast<char*>(map);
  advise_large_block(held.map_, held.mapped_);
  // A file that grows while read moves into a larger mapping, always a byte to spare.
  while (true) {
    if (held.size_ + 1 >= held.mapped_) {
      const std::size_t grown = page_rounded(2 * held.mapped_);
      void* moved = ::mremap(held.map_, held.mapped_, grown, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) {
        const int code = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(code));
      }
      held.map_ = static_cast<char*>(moved);
      held.mapped_ = grown;
    }
    const ssize_t got = ::read(fd, held.map_ + held.size_, held.mapped_ - 1 - held.size_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int code = errno;
      ::close(fd);
      return std::unexpected(IoError::from_errno(code));
    }
    if (got == 0) break;
    held.size_ += static_cast<std::size_t>(got);
  }
  ::close(fd);
  held.kept_ = held.map_;
  held.step_ = held.mapped_ >= std::size_t{32} << 20 ? give_back_huge_step : give_back_small_step;
  held.next_ = reinterpret_cast<std::uintptr_t>(held.map_) + held.step_ + give_back_margin;
  return held;
}

}  // namespace nilvo
