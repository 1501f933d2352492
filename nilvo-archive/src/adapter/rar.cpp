// A check of a RAR file's block chain before libarchive extracts it: the
// reader takes a file cut short for a finished archive and leaves the CRC32
// of stored members unchecked, so both are looked at here. RAR5: every
// header's CRC, every data area against the file's length, the end header's
// presence, and the data of stored members against their CRC32. RAR4: every
// block and data area against the file's length and stored data against its
// CRC32 (archives before RAR 3 may end without an end block).

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-base/src/files/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

namespace nilvo {

namespace {

constexpr std::string_view rar5_signature("Rar!\x1A\x07\x01\x00", 8);
constexpr std::string_view rar4_signature("Rar!\x1A\x07\x00", 7);
constexpr std::uint64_t rar5_header_limit = 2 * 1024 * 1024;

// A variable-length integer at `at`, moving `at` past it.
std::optional<std::uint64_t> rar_vint(std::string_view bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> data_crc(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string chunk;
  uLong crc = ::crc32(0, nullptr, 0);
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(65536, size - done));
    if (!pread_exact(fd, offset + done, count, chunk)) return std::nullopt;
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(count));
    done += count;
  }
  return static_cast<std::uint32_t>(crc);
}

std::optional<std::string> check_rar5_blocks(int fd, std::uint64_t length) {
  const std::string damaged = "damaged archive";
  std::uint64_t at = rar5_signature.size();
  std::string head, header;
  while (true) {
    if (at >= length) return "the archive ends before its end header";
    const std::size_t lead = static_cast<std::size_t>(std::min<std::uint64_t>(4 + 3, length - at));
    if (lead < 5 || !pread_exact(fd, at, lead, head)) return "truncated header";
    std::size_t pos = 4;
    const auto size = rar_vint(head, pos);
    if (!size || *size == 0 || *size > rar5_header_limit) return damaged + " (header size)";
    const std::uint64_t fields_at = at + pos;
    if (*size > length - fields_at) return "truncated header";
    if (!pread_exact(fd, at + 4, pos - 4 + static_cast<std::size_t>(*size), header)) return "truncated header";
    if (static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(header.data()),
                                           static_cast<uInt>(header.size()))) != static_cast<std::uint32_t>(read_le(head, 0, 4)))
      return "header CRC error";
    std::string_view fields = std::string_view(header).substr(pos - 4);
    std::size_t f = 0;
    const auto type = rar_vint(fields, f);
    const auto flags = rar_vint(fields, f);
    if (!type || !flags) return damaged;
    if (*flags & 0x1 && !rar_vint(fields, f)) return damaged;
    std::uint64_t data_size = 0;
    if (*flags & 0x2) {
      const auto declared = rar_vint(fields, f);
      if (!declared) return damaged;
      data_size = *declared;
    }
    const std::uint64_t data_at = fields_at + *size;
    if (data_size > length - data_at) return "truncated data";
    if (*type == 5) return std::nullopt;  // the end of the archive
    if (*type == 4) return std::nullopt;  // encrypted headers: the reader refuses them
    if (*type == 2) {
      const auto file_flags = rar_vint(fields, f);
      const auto unpacked = rar_vint(fields, f);
      const auto attributes = rar_vint(fields, f);
      if (!file_flags || !unpacked || !attributes) return damaged;
      if (*file_flags & 0x2) f += 4;
      std::optional<std::uint32_t> stored;
      if (*file_flags & 0x4) {
        if (f + 4 > fields.size()) return damaged;
        stored = static_cast<std::uint32_t>(read_le(fields, f, 4));
        f += 4;
      }
      const auto compression = rar_vint(fields, f);
      if (!compression) return damaged;
      const bool is_stored = ((*compression >> 7) & 0x7) == 0;
      if (stored && is_stored && !(*file_flags & 0x1) && data_size == *unpacked) {
        const auto crc = data_crc(fd, data_at, data_size);
        if (!crc) return "read error";
        if (*crc != *stored) return "checksum error in stored data";
      }
    }
    at = data_at + data_size;
  }
}

std::optional<std::string> check_rar4_blocks(int fd, std::uint64_t length) {
  std::uint64_t at = rar4_signature.size();
  std::string header;
  while (at < length) {
    if (length - at < 7 || !pread_exact(fd, at, 7, header)) return "truncated header";
    const auto type = static_cast<unsigned char>(header[2]);
    const auto flags = static_cast<std::uint16_t>(read_le(header, 3, 2));
    const std::uint64_t size = read_le(header, 5, 2);
    if (size < 7 || size > length - at) return "truncated header";
    if (!pread_exact(fd, at, static_cast<std::size_t>(size), header)) return "truncated header";
    std::uint64_t data_size = 0;
    if (flags & 0x8000) {
      if (size < 11) return "damaged archive (block size)";
      data_size = read_le(header, 7, 4);
    }
    const bool file = type == 0x74;
    if (file && size < 32) return "damaged archive (file header)";
    if (file && (flags & 0x100)) {
      if (size < 40) return "damaged archive (file header)";
      data_size |= read_le(header, 32, 4) << 32;
    }
    const std::uint64_t data_at = at + size;
    if (data_size > length - data_at) return "truncated data";
    if (type == 0x7B) return std::nullopt;  // the end of the archive
    // Stored, whole (not split across volumes), not encrypted, not a directory.
    if (file && static_cast<unsigned char>(header[25]) == 0x30 && !(flags & 0x07) && (flags & 0xE0) != 0xE0) {
      const auto crc = data_crc(fd, data_at, data_size);
      if (!crc) return "read error";
      if (*crc != static_cast<std::uint32_t>(read_le(header, 16, 4))) return "checksum error in stored data";
    }
    at = data_at + data_size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> rar_damage(std::string_view path) {
  const std::string name(path);
  struct stat info {};
  const auto opened = open_regular_file(name, info);
  if (!opened) return std::nullopt;  // the reader reports it
  const int fd = *opened;
  std::string signature;
  std::optional<std::string> answer;
  if (pread_exact(fd, 0, rar4_signature.size(), signature)) {
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (signature == rar4_signature) answer = check_rar4_blocks(fd, length);
    else if (pread_exact(fd, 0, rar5_signature.size(), signature) && signature == rar5_signature)
      answer = check_rar5_blocks(fd, length);
  }
  ::close(fd);
  return answer;
}

}  // namespace nilvo
