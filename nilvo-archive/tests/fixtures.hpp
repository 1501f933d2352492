#pragma once

// Archives the tests write byte by byte, and the lookups they check them with.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-zip/tests/zip_bytes.hpp"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::archive_tests {

namespace fs = std::filesystem;

// The zip writer is the zip reader's own (nilvo-zip).
using zip_tests::deflate_bytes;
using zip_tests::put_le;
using zip_tests::raw_deflate;
using zip_tests::zip_bytes;
using zip_tests::ZipMember;

class ArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nilvo-archive-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

struct TarMember {
  std::string name;
  std::string data;
  char type = '0';
  std::uint64_t declared = UINT64_MAX;  // the header's size; the data's length by default
};

inline std::string tar_header(const std::string& name, std::uint64_t size, char type) {
  std::string block(512, '\0');
  block.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
  std::snprintf(block.data() + 100, 8, "%07o", 0644);
  std::snprintf(block.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  block[156] = type;
  block.replace(257, 6, std::string("ustar\0", 6));
  block.replace(263, 2, "00");
  block.replace(148, 8, "        ");
  unsigned sum = 0;
  for (char c : block) sum += static_cast<unsigned char>(c);
  std::snprintf(block.data() + 148, 8, "%06o", sum);
  return block;
}

inline std::string tar_bytes(const std::vector<TarMember>& members) {
  std::string out;
  for (const TarMember& m : members) {
    out += tar_header(m.name, m.declared == UINT64_MAX ? m.data.size() : m.declared, m.type);
    out += m.data;
    out.append((512 - m.data.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  return out;
}

inline std::string gzip_bytes(const std::string& data) { return deflate_bytes(data, 15 + 16); }

inline std::string xz_bytes(const std::string& data) {
  std::string out(data.size() + 1024, '\0');
  std::size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                          data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  return out;
}

inline std::string bzip2_bytes(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 700, '\0');
  auto length = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()),
                           9, 0, 0);
  out.resize(length);
  return out;
}

inline std::string zstd_bytes(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

inline void put_vint(std::string& out, std::uint64_t value) {
  do {
    auto byte = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    if (value) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value);
}

struct RarMember {
  std::string name;
  std::string data;
  bool directory = false;
  bool damaged_header = false;  // the header's CRC32 off by one bit
};

// One RAR5 header block: its CRC32, its size and the fields from the type on.
inline std::string rar5_block(const std::string& fields, bool damaged = false) {
  std::string sized;
  put_vint(sized, fields.size());
  sized += fields;
  std::string out;
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(sized.data()), static_cast<uInt>(sized.size())));
  put_le(out, damaged ? crc ^ 1 : crc, 4);
  return out + sized;
}

// A RAR5 archive of stored members, written from the published format: the
// signature, the main header, one file header per member, the end header.
inline std::string rar5_bytes(const std::vector<RarMember>& members) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  std::string main;
  put_vint(main, 1);  // main archive header
  put_vint(main, 0);
  put_vint(main, 0);
  out += rar5_block(main);
  for (const RarMember& m : members) {
    std::string fields;
    put_vint(fields, 2);                        // file header
    put_vint(fields, 0x2);  // a data area follows (a directory's is empty)
    put_vint(fields, m.data.size());
    put_vint(fields, m.directory ? 0x1 : 0x4);  // directory, or a data CRC32 present
    put_vint(fields, m.data.size());            // unpacked size
    put_vint(fields, m.directory ? 0x10 : 0x20);
    if (!m.directory) {
      auto crc = static_cast<std::uint32_t>(
          ::crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
      put_le(fields, crc, 4);
    }
    put_vint(fields, 0);  // stored
    put_vint(fields, 0);  // written on Windows
    put_vint(fields, m.name.size());
    fields += m.name;
    out += rar5_block(fields, m.damaged_header);
    out += m.data;
  }
  std::string end;
  put_vint(end, 5);
  put_vint(end, 0);
  put_vint(end, 0);
  return out + rar5_block(end);
}

// A RAR4 block: the low 16 bits of the CRC32 of everything after the CRC.
inline std::string rar4_block(std::uint8_t type, std::uint16_t flags, const std::string& rest) {
  std::string body;
  body += static_cast<char>(type);
  put_le(body, flags, 2);
  put_le(body, 2 + 1 + 2 + 2 + rest.size(), 2);
  body += rest;
  std::string out;
  put_le(out, ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())) & 0xFFFF, 2);
  return out + body;
}

// A RAR4 archive of stored members: the marker, the archive header, one file
// header (method "store") per member, the end block.
inline std::string rar4_bytes(const std::vector<RarMember>& members) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += rar4_block(0x73, 0, std::string(6, '\0'));
  for (const RarMember& m : members) {
    std::string rest;
    put_le(rest, m.data.size(), 4);  // packed
    put_le(rest, m.data.size(), 4);  // unpacked
    rest += '\x02';                  // written on Windows
    put_le(rest, ::crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())), 4);
    put_le(rest, 0x00210000, 4);      // a DOS date and time
    rest += '\x14';                  // version 2.0 to unpack
    rest += '\x30';                  // stored
    put_le(rest, m.name.size(), 2);
    put_le(rest, m.directory ? 0x10 : 0x20, 4);
    rest += m.name;
    out += rar4_block(0x74, static_cast<std::uint16_t>(0x8000 | (m.directory ? 0xE0 : 0)), rest);
    out += m.data;
  }
  return out + rar4_block(0x7B, 0x4000, "");
}

inline std::vector<std::string> child_names(const ArchiveAdapter& a, NodeId node) {
  std::vector<std::string> out;
  for (NodeId kid : a.children(node)) out.push_back(a.name(kid).value_or("<none>"));
  return out;
}

inline std::optional<NodeId> find_path(const ArchiveAdapter& a, std::string_view path) {
  for (NodeId id = 0; id < a.nodes().size(); ++id)
    if (archive_node_path(a, id) == path) return id;
  return std::nullopt;
}

}  // namespace nilvo::archive_tests
