/*
 * Lays out a compound file in memory from name and data pairs. Stream data, the mini stream, its
 * FAT and the directory are cut into sectors first, while a FAT grows beside them; only then can
 * the FAT and DIFAT be sized, since they must also cover themselves. The header comes last, when
 * the start sectors are known, and the pieces are joined in the order in which they were numbered.
 * Sector n begins at byte (n + 1) * 512, because the header takes the first 512.
 */
#pragma once

// Compound files for the tests, written sector by sector: version 3, 512-byte
// sectors, streams under 4096 bytes in the mini stream, the FAT in contiguous
// sectors at the end. A stream named "A/B/c" lies in storage B of storage A.
// The layout tells where things went, so a test can break them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo::testing {

struct CompoundLayout {
  std::string bytes;
  std::vector<std::uint32_t> starts;  // each stream's first sector (mini or regular)
  std::size_t fat_offset = 0;         // byte offset of FAT entry 0
  std::size_t directory_offset = 0;   // byte offset of directory entry 0 (the root)
};

// Overwrites two bytes in place, low byte first. The string must already reach past at + 1, as
// indexing does not grow it.
inline void put_u16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first: 0x00FFFFFF is stored as FF FF FF 00.
inline void put_u32(std::string& b, std::size_t at, std::uint32_t v) {
  put_u16(b, at, v & 0xFFFF);
  put_u16(b, at + 2, v >> 16);
}

inline CompoundLayout compound_file(const std::vector<std::pair<std::string, std::string>>& streams) {
  constexpr std::uint32_t sector = 512, end = 0xFFFFFFFE, none = 0xFFFFFFFF;
  std::vector<std::string> sectors;
  std::vector<std::uint32_t> fat;
  // Appends data as consecutive sectors, the last padded with zeros, and returns the first
  // sector's number, or the end mark for empty data. Both vectors grow together, so fat[i]
  // describes sectors[i]. Ten sectors from 0 give the entries 1, 2 and so on to 9, then the end
  // mark.
  auto add_chain = [&](const std::string& data, std::size_t unit) {
    const auto first = static_cast<std::uint32_t>(sectors.size());
    const std::size_t count = (data.size() + unit - 1) / unit;
    for (std::size_t i = 0; i < count; ++i) {
      std::string s = data.substr(i * unit, unit);
      s.resize(unit, '\0');
      sectors.push_back(s);
      fat.push_back(i + 1 < count ? first + static_cast<std::uint32_t>(i) + 1 : end);
    }
    return count ? first : end;
  };
  CompoundLayout layout;
  std::string mini;
  std::vector<std::uint32_t> mini_fat;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> placed;
  for (const auto& [name, data] : streams) {
    // The same cutoff as the header field at 0x38: 4095 bytes go to the mini stream, 4096 to
    // regular sectors. The two must agree, or a reader would follow the wrong FAT.
    if (data.size() >= 4096) {
      placed.emplace_back(add_chain(data, sector), data.size());
    } else {
      // Mini sectors are numbered within the mini stream, apart from regular ones. 100 bytes make
      // two of them, with entries first + 1 and the end mark.
      const auto first = static_cast<std::uint32_t>(mini_fat.size());
      const std::size_t count = (data.size() + 63) / 64;
      for (std::size_t i = 0; i < count; ++i) {
        std::string s = data.substr(i * 64, 64);
        s.resize(64, '\0');
        mini += s;
        mini_fat.push_back(i + 1 < count ? first + static_cast<std::uint32_t>(i) + 1 : end);
      }
      placed.emplace_back(count ? first : end, data.size());
    }
    layout.starts.push_back(placed.back().first);
  }
  // The mini stream is itself a regular chain, so it can be placed only after the loop has
  // collected the small streams.
  const std::uint32_t mini_start = add_chain(mini, sector);
  std::string mini_fat_bytes(mini_fat.size() * 4, '\0');
  for (std::size_t i = 0; i < mini_fat.size(); ++i) put_u32(mini_fat_bytes, 4 * i, mini_fat[i]);
  const std::uint32_t mini_fat_start = add_chain(mini_fat_bytes, sector);

  // Directory entries: the root, then each storage when first named and each
  // stream, in order; siblings chained to the right, the first child below.
  struct Node {
    std::string name;
    std::uint8_t type;
    std::int64_t stream;  // index into `streams`, -1 for a storage
    std::vector<std::uint32_t> kids;
  };
  std::vector<Node> nodes{{"Root Entry", 5, -1, {}}};
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::uint32_t parent = 0;
    std::string_view rest = streams[i].first;
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
      const std::string_view storage = rest.substr(0, slash);
      // 0 can stand for "not found" because node 0 is the root, which is nobody's child.
      std::uint32_t found = 0;
      for (std::uint32_t kid : nodes[parent].kids)
        if (nodes[kid].type == 1 && nodes[kid].name == storage) found = kid;
      if (found == 0) {
        found = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back({std::string(storage), 1, -1, {}});
        nodes[parent].kids.push_back(found);
      }
      parent = found;
    }
    // The size before the push is the index the new node is about to get.
    nodes[parent].kids.push_back(static_cast<std::uint32_t>(nodes.size()));
    nodes.push_back({std::string(rest), 2, static_cast<std::int64_t>(i), {}});
  }
  std::string directory(nodes.size() * 128, '\0');
  auto entry = [&](std::size_t i, const std::string& name, std::uint8_t type, std::uint32_t start, std::uint64_t size,
                   std::uint32_t right, std::uint32_t child) {
    const std::size_t at = i * 128;
    // Names are UTF-16LE: each character goes into the low byte and the high byte stays zero,
    // which suits ASCII names.
    for (std::size_t k = 0; k < name.size() && k < 31; ++k) directory[at + 2 * k] = name[k];
    // The length is in bytes and counts the terminating null: "Small" gives 12.
    put_u16(directory, at + 0x40, static_cast<std::uint32_t>(2 * (name.size() + 1)));
    directory[at + 0x42] = static_cast<char>(type);
    directory[at + 0x43] = 1;
    // No entry has a left sibling, so the tree is a plain list and is not sorted by name.
    put_u32(directory, at + 0x44, none);
    put_u32(directory, at + 0x48, right);
    put_u32(directory, at + 0x4C, child);
    put_u32(directory, at + 0x74, start);
    put_u32(directory, at + 0x78, static_cast<std::uint32_t>(size));
  };
  std::vector<std::uint32_t> right(nodes.size(), none);
  // Children 1, 2 and 5 give right[1] = 2 and right[2] = 5, while 5 keeps the none mark.
  for (const Node& node : nodes)
    for (std::size_t k = 0; k + 1 < node.kids.size(); ++k) right[node.kids[k]] = node.kids[k + 1];
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    const std::uint32_t child = node.kids.empty() ? none : node.kids.front();
    if (i == 0) {
      // The root's start and size describe the mini stream, not data of its own.
      entry(0, node.name, 5, mini.empty() ? end : mini_start, mini.size(), none, child);
    } else if (node.type == 1) {
      entry(i, node.name, 1, 0, 0, right[i], child);
    } else {
      const auto& [start, size] = placed[static_cast<std::size_t>(node.stream)];
      entry(i, node.name, 2, start, size, right[i], none);
    }
  }
  const std::uint32_t directory_start = add_chain(directory, sector);

  // The FAT's own sectors come last, then the DIFAT's for those past the
  // header's 109, each marked as such.
  std::uint32_t fat_sectors = 1, difat_sectors = 0;
  // Adding a FAT sector adds entries but also a sector to cover, and perhaps a DIFAT sector, so
  // the count grows until it fits. 13 data sectors need one FAT sector: 128 >= 14.
  while (true) {
    // A DIFAT sector lists 127 FAT sectors and keeps its last slot for the next one's number: 110
    // FAT sectors need one, 237 need two.
    difat_sectors = fat_sectors > 109 ? (fat_sectors - 109 + 126) / 127 : 0;
    if (fat_sectors * (sector / 4) >= sectors.size() + fat_sectors + difat_sectors) break;
    ++fat_sectors;
  }
  const auto fat_first = static_cast<std::uint32_t>(sectors.size());
  const std::uint32_t difat_first = fat_first + fat_sectors;
  for (std::uint32_t i = 0; i < fat_sectors; ++i) fat.push_back(0xFFFFFFFD);
  for (std::uint32_t i = 0; i < difat_sectors; ++i) fat.push_back(0xFFFFFFFC);
  fat.resize(fat_sectors * (sector / 4), none);
  // Filling with FF makes the unused slots read as the none mark.
  std::string difat(static_cast<std::size_t>(difat_sectors) * sector, '\xFF');
  for (std::uint32_t i = 109; i < fat_sectors; ++i) {
    // FAT sector 109 lands in slot 0 of the first DIFAT sector, and 236 in slot 0 of the second.
    const std::uint32_t k = i - 109;
    put_u32(difat, (k / 127) * sector + 4 * (k % 127), fat_first + i);
  }
  for (std::uint32_t d = 0; d < difat_sectors; ++d)
    put_u32(difat, d * sector + 4 * 127, d + 1 < difat_sectors ? difat_first + d + 1 : end);

  std::string header(sector, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put_u16(header, 0x18, 0x3E);
  put_u16(header, 0x1A, 3);
  put_u16(header, 0x1C, 0xFFFE);
  // Sector sizes are stored as powers of two: 2^9 = 512 here, and 2^6 = 64 for mini sectors below.
  put_u16(header, 0x1E, 9);
  put_u16(header, 0x20, 6);
  put_u32(header, 0x2C, fat_sectors);
  put_u32(header, 0x30, directory_start);
  put_u32(header, 0x38, 4096);
  put_u32(header, 0x3C, mini_fat.empty() ? end : mini_fat_start);
  put_u32(header, 0x40, static_cast<std::uint32_t>((mini_fat_bytes.size() + sector - 1) / sector));
  put_u32(header, 0x44, difat_sectors ? difat_first : end);
  put_u32(header, 0x48, difat_sectors);
  for (std::uint32_t i = 0; i < 109; ++i) put_u32(header, 0x4C + 4 * i, i < fat_sectors ? fat_first + i : none);

  // This order must match the numbering above: data sectors, then the FAT from fat_first, then the
  // DIFAT from difat_first.
  layout.bytes = header;
  for (const std::string& s : sectors) layout.bytes += s;
  layout.fat_offset = layout.bytes.size();
  std::string fat_bytes(fat.size() * 4, '\0');
  for (std::size_t i = 0; i < fat.size(); ++i) put_u32(fat_bytes, 4 * i, fat[i]);
  layout.bytes += fat_bytes;
  layout.bytes += difat;
  // The directory's sectors are consecutive, so entry i is at this offset plus i * 128, even past
  // the first sector.
  layout.directory_offset = (static_cast<std::size_t>(directory_start) + 1) * sector;
  return layout;
}

}  // namespace nilvo::testing
