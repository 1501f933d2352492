/*
 * Collects output under a size bound and a memory budget, and reads little-endian integers and
 * exact byte ranges of a file.
 */
#include "nilvo-zip/src/bytes/bytes.hpp"

#include <unistd.h>
#include <zlib.h>

namespace nilvo {

std::expected<void, IoError> BoundedSink::write_all(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Testing the size first keeps the subtraction from going below zero. With bound 10 and 8
  // written, 3 more bytes fail as 8 <= 7.
  if (bytes.size() <= bound && written <= bound - bytes.size()) {
    if (keep) {
      const std::size_t room = buffer.capacity();
      buffer.append(bytes);
      // The charge follows capacity, so it is settled only when the buffer has grown.
      if (buffer.capacity() != room && !settle_charge()) return std::unexpected(IoError(0, "past the memory budget"));
    }
    if (track_crc)
      crc = static_cast<std::uint32_t>(
          ::crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    written += bytes.size();
    return {};
  }
  exceeded = true;
  return std::unexpected(IoError(0, "decompressed stream exceeds the bound"));
}

bool BoundedSink::settle_charge() {
  charge.settle(buffer.capacity());
  if (!memory_budget_passed()) return true;
  over_budget = exceeded = true;
  return false;
}

std::uint64_t read_le(std::string_view bytes, std::size_t at, std::size_t width) noexcept {
  std::uint64_t value = 0;
  // Needs at + width within `bytes` and width at most 8; bytes 34 12 (hex) give 0x1234.
  for (std::size_t i = 0; i < width; ++i)
    value |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

bool pread_exact(int fd, std::uint64_t offset, std::size_t count, std::string& out) {
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
    // End of file counts as failure too, and `out` keeps its full size.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace nilvo
