#pragma once

// Zip files the tests write byte by byte (local headers, then the central
// directory) and the raw deflate streams they store; used by every package
// whose tests read zips.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::zip_tests {

inline void put_le(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct ZipMember {
  std::string name;
  std::string data;  // stored as is
  std::uint64_t declared = UINT64_MAX;  // the uncompressed size the directory states; the data's length by default
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  int shares_local_of = -1;  // an earlier member whose local header and data the directory entry points at
  std::optional<std::uint32_t> stated_crc = std::nullopt;  // the CRC-32 both headers state; the data's by default
};

// The raw deflate stream inflated, or the bytes themselves when they are no
// such stream (a damaged member's CRC-32 is then that of its bytes).
inline std::string raw_inflate_or(const std::string& data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return data;
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? out : data;
}

// A zip written byte by byte: local headers, then the central directory.
inline std::string zip_bytes(const std::vector<ZipMember>& members) {
  std::string out;
  std::string directory;
  std::vector<std::uint64_t> offsets;
  for (const ZipMember& m : members) {
    const std::uint64_t offset = m.shares_local_of >= 0 ? offsets.at(static_cast<std::size_t>(m.shares_local_of)) : out.size();
    offsets.push_back(offset);
    const std::uint64_t declared = m.declared == UINT64_MAX ? m.data.size() : m.declared;
    const std::string plain = m.method == 8 ? raw_inflate_or(m.data) : m.data;
    const auto crc = m.stated_crc ? *m.stated_crc
                                  : static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(plain.data()),
                                                                       static_cast<uInt>(plain.size())));
    if (m.shares_local_of < 0) {
      put_le(out, 0x04034b50, 4);
      put_le(out, 20, 2);
      put_le(out, m.flags, 2);
      put_le(out, m.method, 2);
      put_le(out, 0, 4);
      put_le(out, crc, 4);
      put_le(out, m.data.size(), 4);
      put_le(out, declared, 4);
      put_le(out, m.name.size(), 2);
      put_le(out, 0, 2);
      out += m.name;
      out += m.data;
    }
    put_le(directory, 0x02014b50, 4);
    put_le(directory, 20, 2);
    put_le(directory, 20, 2);
    put_le(directory, m.flags, 2);
    put_le(directory, m.method, 2);
    put_le(directory, 0, 4);
    put_le(directory, crc, 4);
    put_le(directory, m.data.size(), 4);
    put_le(directory, declared, 4);
    put_le(directory, m.name.size(), 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 4);
    put_le(directory, offset, 4);
    directory += m.name;
  }
  const std::uint64_t cd_offset = out.size();
  out += directory;
  put_le(out, 0x06054b50, 4);
  put_le(out, 0, 4);
  put_le(out, members.size(), 2);
  put_le(out, members.size(), 2);
  put_le(out, directory.size(), 4);
  put_le(out, cd_offset, 4);
  put_le(out, 0, 2);
  return out;
}

// Deflate with zlib's window bits: 15 + 16 a gzip member, -15 a raw stream.
inline std::string deflate_bytes(const std::string& data, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string raw_deflate(const std::string& data) { return deflate_bytes(data, -15); }

}  // namespace nilvo::zip_tests
