#include "nilvo-base/src/files/files.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/parallel/parallel.hpp"

#include <array>
#include <atomic>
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

namespace {

// Whether `target` (canonical) is `root` (canonical) or lies below it.
bool lies_within(std::string_view root, std::string_view target) noexcept {
  return target == root ||
         (target.starts_with(root) && (root.ends_with('/') || target[root.size()] == '/'));
}

}  // namespace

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
    if (!lies_within(root, *target)) return WalkEntry::outside;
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
// `known` is the descriptor's status when the caller has just taken it.
std::expected<std::string, int> read_up_to(int fd, std::uint64_t most, const struct stat* known = nullptr) {
  std::string out;
  struct stat info {};
  if (known != nullptr) info = *known;
  if ((known != nullptr || ::fstat(fd, &info) == 0) && S_ISREG(info.st_mode) && info.st_size > 0) {
    const std::uint64_t declared =
        std::min({static_cast<std::uint64_t>(info.st_size), most, in_place_bound});
    int failure = 0;
    out.resize_and_overwrite(static_cast<std::size_t>(declared), [fd, &failure](char* data, std::size_t size) {
      // Before the first byte lands: the pages of a large file fault in 2 MiB at a time,
      // and all are made in one call rather than a fault each as the read fills them.
      advise_large_block(data, size);
      populate_block(data, size);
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
  // Left unset: only what read() fills is used, and a small file's check for a tail
  // would otherwise clear 64 KiB each time.
  std::array<char, 65536> buffer;
  while (out.size() < most) {
    const std::uint64_t room = std::min<std::uint64_t>(buffer.size(), most - out.size());
    const ssize_t got = ::read(fd, buffer.data(), static_cast<std::size_t>(room));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    // Grown by doubling, but never past `most`: a read near its bound holds no more than it.
    const std::uint64_t needed = out.size() + static_cast<std::uint64_t>(got);
    if (needed > out.capacity()) out.reserve(static_cast<std::size_t>(std::min(most, std::max(needed, std::uint64_t{2} * out.capacity()))));
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

IoError over_bound_error(std::string_view holder, std::uint64_t bound) {
  return IoError(EFBIG, std::string(holder) + " holds more than " + std::to_string(bound) + " bytes");
}

}  // namespace

std::expected<std::string, IoError> read_stream_bytes(int fd, std::uint64_t bound) {
  // A file redirected in that declares more than the bound is refused before a byte is read.
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (known && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > bound)
    return std::unexpected(over_bound_error("the input", bound));
  auto bytes = read_up_to(fd, bound, known ? &info : nullptr);
  if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
  if (bytes->size() < bound) return std::move(*bytes);
  // At the bound: one byte more says the input is over it, its end says it is not.
  char probe = 0;
  ssize_t got = 0;
  do got = ::read(fd, &probe, 1);
  while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(IoError::from_errno(errno));
  if (got > 0) return std::unexpected(over_bound_error("the input", bound));
  return std::move(*bytes);
}

namespace {

// `open_regular_file` with extra open flags (O_NOFOLLOW for a contained read).
std::expected<int, IoError> open_regular_with(std::string_view path, int extra, struct stat& info) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::from_errno(EINVAL));
  // Without O_NONBLOCK the open of a named pipe waits for a writer.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(code));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
    return std::unexpected(IoError(0, std::string(not_regular_file_text)));
  }
  return fd;
}

// The bounded read of a file opened as `open_regular_with` opens it; the descriptor is closed.
std::expected<std::string, IoError> read_opened_regular(std::expected<int, IoError> fd, const struct stat& info,
                                                        std::uint64_t limit) {
  if (!fd) return std::unexpected(std::move(fd.error()));
  auto bytes = read_up_to(*fd, limit == UINT64_MAX ? limit : limit + 1, &info);
  ::close(*fd);
  if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
  return std::move(*bytes);
}

}  // namespace

std::expected<int, IoError> open_regular_file(std::string_view path, struct stat& info) {
  return open_regular_with(path, 0, info);
}

std::expected<std::string, IoError> read_regular_file(std::string_view path, std::uint64_t limit) {
  struct stat info {};
  auto fd = open_regular_with(path, 0, info);
  return read_opened_regular(std::move(fd), info, limit);
}

std::expected<int, IoError> open_regular_file_within(std::string_view directory, std::string_view name,
                                                     struct stat& info) {
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  if (!plain) return std::unexpected(IoError(0, std::string(outside_directory_text)));
  const auto root = contained_walk_root(directory);
  if (!root) return std::unexpected(IoError::from_errno(errno != 0 ? errno : ENOENT));
  std::string path = *root;
  if (!path.ends_with('/')) path += '/';
  path += name;
  const auto target = contained_walk_root(path);
  if (!target) return std::unexpected(IoError::from_errno(errno != 0 ? errno : ENOENT));
  if (!lies_within(*root, *target) || *target == *root)
    return std::unexpected(IoError(0, std::string(outside_directory_text)));
  // The file found is opened without following a link, so one swapped in since is refused.
  return open_regular_with(*target, O_NOFOLLOW, info);
}

std::expected<std::string, IoError> read_regular_file_within(std::string_view directory, std::string_view name,
                                                             std::uint64_t limit) {
  struct stat info {};
  auto fd = open_regular_file_within(directory, name, info);
  return read_opened_regular(std::move(fd), info, limit);
}

std::optional<std::string> read_optional_file(std::string_view path, std::uint64_t limit) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  if (!fd) return std::nullopt;
  // A declared size past the limit is passed over before a byte is read.
  std::optional<std::string> out;
  if (static_cast<std::uint64_t>(info.st_size) <= limit) {
    auto bytes = read_up_to(*fd, limit + 1, &info);
    if (bytes && bytes->size() <= limit) out = std::move(*bytes);
  }
  ::close(*fd);
  return out;
}

namespace {

IoError file_over_bound_error() { return over_bound_error("the file", whole_file_bound); }

}  // namespace

std::expected<std::string, IoError> read_file_bytes(std::string_view path) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  if (!fd) return std::unexpected(std::move(fd.error()));
  // A declared size past the bound is refused before a byte is read.
  std::expected<std::string, int> bytes = std::unexpected(EFBIG);
  if (static_cast<std::uint64_t>(info.st_size) <= whole_file_bound) bytes = read_up_to(*fd, whole_file_bound + 1, &info);
  ::close(*fd);
  if (!bytes && bytes.error() != EFBIG) return std::unexpected(IoError::from_errno(bytes.error()));
  if (!bytes || bytes->size() > whole_file_bound) return std::unexpected(file_over_bound_error());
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
  if (fd_ >= 0) ::close(fd_);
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
  std::swap(fd_, other.fd_);
  std::swap(read_step_, other.read_step_);
  std::swap(declared_, other.declared_);
  std::swap(free_, other.free_);
  std::swap(moves_pages_, other.moves_pages_);
  std::swap(check_utf8_, other.check_utf8_);
  std::swap(utf8_checked_, other.utf8_checked_);
  std::swap(utf8_fault_, other.utf8_fault_);
  std::swap(failure_, other.failure_);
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
  // While more is to be read, the pages wait to take it (`fill`); else advice on
  // anonymous private pages: they read as zeros from now on.
  if (fd_ >= 0) {
    if (free_ == nullptr) free_ = const_cast<char*>(first);
  } else {
    ::madvise(const_cast<char*>(first), upto - begin, MADV_DONTNEED);
  }
  kept_ = last;
  next_ = upto + step_ + give_back_margin;
}

void HeldText::check_utf8() noexcept {
  if (!check_utf8_ || utf8_fault_) return;
  const std::string_view rest(map_ + utf8_checked_, size_ - utf8_checked_);
  const std::size_t valid = utf8_valid_up_to(rest);
  // A sequence cut by the read end may be finished by the next read.
  if (valid == rest.size() || (fd_ >= 0 && rest.size() - valid < 4)) {
    utf8_checked_ += valid;
    return;
  }
  utf8_fault_ = utf8_checked_ + valid;
}

void HeldText::finish_reading() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (free_ != nullptr) ::madvise(free_, static_cast<std::size_t>(kept_ - free_), MADV_DONTNEED);
  free_ = nullptr;
  check_utf8();
}

// Reads on until `want` bytes are held or the file ends. The pages the reader has
// passed move to where the bytes go (the old place then reads zero), so reading on
// costs no fresh zeroed pages; where the kernel refuses the move, they go back.
void HeldText::fill(std::size_t want) {
  if (fd_ < 0) return;
  // The room is fixed once reading starts: the text cannot move, and `size_bound` holds.
  want = std::min(want, mapped_ - 1);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Where the pages that no move fills begin.
  std::size_t unmoved = size_;
  if (free_ != nullptr) {
    char* const target = map_ + page_rounded(size_);
    char* const target_end = map_ + want / page * page;
    std::size_t length = 0;
    if (target_end > target) length = std::min(static_cast<std::size_t>(target_end - target), static_cast<std::size_t>(kept_ - free_));
    if (moves_pages_ && length > 0) {
      if (::mremap(free_, length, length, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, target) == MAP_FAILED) {
        moves_pages_ = false;
      } else {
        free_ += length;
        unmoved = static_cast<std::size_t>(target + length - map_);
      }
    }
    if (free_ < kept_) ::madvise(free_, static_cast<std::size_t>(kept_ - free_), MADV_DONTNEED);
    free_ = nullptr;
  }
  // The pages no move filled are made in one call, not a fault each as the read fills them.
  if (want > unmoved) populate_block(map_ + unmoved, want - unmoved);
  while (size_ < want) {
    const ssize_t got = ::read(fd_, map_ + size_, want - size_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure_ = IoError::from_errno(errno);
      break;
    }
    if (got == 0) break;
    size_ += static_cast<std::size_t>(got);
  }
  // The byte after the text reads zero, as a string's end would (a moved page may hold old bytes).
  map_[size_] = '\0';
  if (size_ < want || failure_) {
    finish_reading();
  } else if (size_ + 1 >= mapped_) {
    // The room is full: one more byte tells whether the file goes on.
    char probe = 0;
    ssize_t got;
    while ((got = ::read(fd_, &probe, 1)) < 0 && errno == EINTR) {
    }
    if (got != 0) failure_ = IoError::from_errno(got < 0 ? errno : EFBIG);
    finish_reading();
  } else {
    check_utf8();
  }
}

bool HeldText::read_more(const char* from) {
  if (fd_ < 0) return false;
  const std::size_t before = size_;
  const std::size_t needed = static_cast<std::size_t>(map_ + size_ - std::max<const char*>(from, map_));
  const std::size_t want = (size_ + std::max(read_step_, needed) + read_step_ - 1) & ~(read_step_ - 1);
  fill(want);
  return size_ > before;
}

void HeldText::read_rest() {
  do passed(map_ + size_);
  while (read_more(map_ + size_));
}

namespace {

// The first `size` bytes of the file into `into`, in pieces of whole huge pages over a
// few threads; false (what was read to be read again, in order) when a piece came short
// or failed: a file that shrank or a failing read answers as one reader would see it.
bool read_whole_in_pieces(int fd, char* into, std::size_t size) noexcept {
  constexpr std::size_t piece_bytes = std::size_t{8} << 20;
  const std::size_t workers = workers_for(size, piece_bytes);
  if (workers == 1) return false;
  const std::size_t step = (size / (workers * 2) + give_back_huge_step - 1) & ~(give_back_huge_step - 1);
  const std::size_t pieces = (size + step - 1) / step;
  std::atomic<bool> whole{true};
  run_tasks(pieces, workers, [&](std::size_t k) {
    std::size_t at = k * step;
    const std::size_t end = std::min(size, at + step);
    while (at < end && whole.load(std::memory_order_relaxed)) {
      const ssize_t got = ::pread(fd, into + at, end - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole.store(false, std::memory_order_relaxed);
        return;
      }
      at += static_cast<std::size_t>(got);
    }
  });
  if (whole.load()) return true;
  // What the pieces wrote reads as zeros again, as the bytes past a text must.
  ::madvise(into, size, MADV_DONTNEED);
  return false;
}

}  // namespace

std::expected<HeldText, IoError> hold_file_text(std::string_view path, const HeldReading& reading) {
  struct stat info {};
  auto opened = open_regular_file(path, info);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const int fd = *opened;
  if (static_cast<std::uint64_t>(info.st_size) > whole_file_bound) {
    ::close(fd);
    return std::unexpected(file_over_bound_error());
  }
  // Small files are read as a string.
  const std::size_t smallest = reading.stepwise ? 2 * reading.step : give_back_huge_step;
  if (info.st_size < static_cast<off_t>(smallest)) {
    auto bytes = read_up_to(fd, whole_file_bound + 1, &info);
    ::close(fd);
    if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
    if (bytes->size() > whole_file_bound) return std::unexpected(file_over_bound_error());
    HeldText held(std::move(*bytes));
    if (reading.check_utf8) {
      const std::size_t valid = utf8_valid_up_to(held.owned_);
      if (valid != held.owned_.size()) held.utf8_fault_ = valid;
    }
    return held;
  }
  HeldText held;
  // One byte past the declared size at least, zero, as a string's end would be; read
  // stepwise, room for a file that grows meanwhile, as the text cannot move then.
  const auto declared = static_cast<std::size_t>(info.st_size);
  held.mapped_ = page_rounded(reading.stepwise ? declared + declared / 4 + reading.step + 1 : declared + 1);
  const int unreserved = reading.stepwise ? MAP_NORESERVE : 0;
  void* map = ::mmap(nullptr, held.mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | unreserved, -1, 0);
  if (map == MAP_FAILED) {
    auto bytes = read_up_to(fd, whole_file_bound + 1, &info);
    ::close(fd);
    if (!bytes) return std::unexpected(IoError::from_errno(bytes.error()));
    if (bytes->size() > whole_file_bound) return std::unexpected(file_over_bound_error());
    return HeldText(std::move(*bytes));
  }
  held.map_ = static_cast<char*>(map);
  held.declared_ = declared;
  // Read stepwise, the pages are few and reused: huge ones would only be split as they move.
  if (!reading.stepwise) advise_large_block(held.map_, held.mapped_);
  held.kept_ = held.map_;
  held.step_ = held.mapped_ >= std::size_t{32} << 20 ? give_back_huge_step : give_back_small_step;
  if (reading.stepwise) {
    held.fd_ = fd;
    held.read_step_ = std::max<std::size_t>(reading.step, 64);
    held.step_ = std::max<std::uintptr_t>(page_rounded(1), std::min<std::uintptr_t>(held.step_, held.read_step_));
    held.check_utf8_ = reading.check_utf8;
    held.next_ = reinterpret_cast<std::uintptr_t>(held.map_) + held.step_ + give_back_margin;
    held.fill(2 * held.read_step_);
    if (held.failure_) return std::unexpected(std::move(*held.failure_));
    return held;
  }
  // A large file is read in pieces over a few threads (the pages' zeroing and the copy
  // shared out); then on, from where they stopped, as one reader would. Read by one, the
  // declared bytes' pages are made in one call, not a fault each.
  if (read_whole_in_pieces(fd, held.map_, declared)) held.size_ = declared;
  else populate_block(held.map_, declared);
  // A file that grows while read moves into a larger mapping, always a byte to spare.
  while (true) {
    if (held.size_ + 1 >= held.mapped_) {
      if (held.size_ > whole_file_bound) {
        ::close(fd);
        return std::unexpected(file_over_bound_error());
      }
      const std::size_t grown = page_rounded(2 * held.mapped_);
      void* moved = ::mremap(held.map_, held.mapped_, grown, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) {
        const int code = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(code));
      }
      held.map_ = static_cast<char*>(moved);
      held.kept_ = held.map_;
      held.mapped_ = grown;
    }
    const ssize_t got = ::pread(fd, held.map_ + held.size_, held.mapped_ - 1 - held.size_,
                                static_cast<off_t>(held.size_));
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
  if (reading.check_utf8) {
    const std::size_t valid = utf8_valid_up_to(held.text());
    if (valid != held.size_) held.utf8_fault_ = valid;
  }
  held.step_ = held.mapped_ >= std::size_t{32} << 20 ? give_back_huge_step : give_back_small_step;
  held.next_ = reinterpret_cast<std::uintptr_t>(held.map_) + held.step_ + give_back_margin;
  return held;
}

}  // namespace nilvo
