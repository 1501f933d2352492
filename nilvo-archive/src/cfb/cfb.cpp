/*
 * Reads a compound file held in memory: storages and streams kept in chains of sectors. open()
 * does the checking and the loading in a fixed order, the header, the FAT, the directory, then the
 * mini stream, and each step relies on the fields set by those before it. Afterwards find_stream
 * and find_path give the index of an entry, and read() returns its bytes from the regular sectors
 * or the mini stream. Both kinds are followed by chain(), which bounds the walk, so damaged links
 * end in an error text.
 */
#include "nilvo-archive/src/cfb/cfb.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <cstring>

namespace nilvo {

namespace {

constexpr std::string_view cfb_signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::uint32_t cfb_end_of_chain = 0xFFFFFFFEu;
// Sector numbers above this are markers and not places in the file.
constexpr std::uint32_t cfb_max_regular = 0xFFFFFFFAu;
// In a directory entry's links, this says that there is no sibling or child.
constexpr std::uint32_t cfb_no_stream = 0xFFFFFFFFu;
constexpr std::uint32_t cfb_mini_sector = 64;

// Little-endian, whatever the machine: bytes FE FF give 0xFFFE. The bounds are not checked, so
// callers make sure that the bytes are there. The casts keep bytes from 0x80 up from turning
// negative.
std::uint16_t cfb_u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t cfb_u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(cfb_u16(b, at)) | static_cast<std::uint32_t>(cfb_u16(b, at + 2)) << 16;
}
std::uint64_t cfb_u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(cfb_u32(b, at)) | static_cast<std::uint64_t>(cfb_u32(b, at + 4)) << 32;
}

// Ignores case for ASCII letters alone; bytes from 0x80 up must match exactly.
bool cfb_name_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && !(x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y))) return false;
  }
  return true;
}

}  // namespace

bool is_compound_file(std::string_view head) { return head.starts_with(cfb_signature); }

// Follows table from start to the end marker and returns the sectors in order; a start that is
// already the marker gives none. With limit 3 and links 0 to 1 to 0, it collects 0, 1, 0 and then
// reports a loop.
std::expected<std::vector<std::uint32_t>, std::string> CompoundFile::chain(std::uint32_t start,
                                                                           const std::vector<std::uint32_t>& table,
                                                                           std::uint64_t limit,
                                                                           std::string_view what) const {
  std::vector<std::uint32_t> sectors;
  std::uint32_t at = start;
  while (at != cfb_end_of_chain) {
    if (at > cfb_max_regular || at >= table.size() || at >= limit)
      return std::unexpected(std::string(what) + " chain runs past the file at sector " + std::to_string(at));
    // A chain longer than the sectors there are must come round again.
    if (sectors.size() >= limit) return std::unexpected(std::string(what) + " chain loops");
    sectors.push_back(at);
    at = table[at];
  }
  return sectors;
}

std::expected<std::string, std::string> CompoundFile::read_regular(std::uint32_t start, std::uint64_t size,
                                                                   std::string_view what) const {
  // An empty stream has no chain to follow.
  if (size == 0 && start == cfb_end_of_chain) return std::string();
  auto sectors = chain(start, fat_, sector_count_, what);
  if (!sectors) return std::unexpected(sectors.error());
  // Checked before the reserve, so a false size cannot ask for more memory than the chain's
  // sectors would hold.
  if (size > static_cast<std::uint64_t>(sectors->size()) * sector_size_)
    return std::unexpected(std::string(what) + " declares " + std::to_string(size) + " bytes, more than its chain holds");
  std::string out;
  out.reserve(size);
  for (std::uint32_t sector : *sectors) {
    if (out.size() >= size) break;
    // The header takes up the first sector's space, so with 512-byte sectors, sector 0 starts at
    // 512.
    const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + 1) * sector_size_;
    // The last sector gives just what is left: 700 bytes are 512 from the first and 188 from the
    // second. Only the bytes taken must lie in the file, so a last sector cut short after them
    // still reads.
    const std::uint64_t take = std::min<std::uint64_t>(sector_size_, size - out.size());
    if (offset + take > bytes_.size())
      return std::unexpected(std::string(what) + " chain runs past the file at sector " + std::to_string(sector));
    out.append(bytes_, offset, take);
  }
  return out;
}

std::expected<CompoundFile, std::string> CompoundFile::open(std::string bytes) {
  if (!is_compound_file(bytes)) return std::unexpected(std::string("not a compound file"));
  if (bytes.size() < 512) return std::unexpected(std::string("the compound file header is cut short"));
  CompoundFile file;
  const std::uint16_t major = cfb_u16(bytes, 0x1A);
  const std::uint16_t shift = cfb_u16(bytes, 0x1E);
  if (cfb_u16(bytes, 0x1C) != 0xFFFE) return std::unexpected(std::string("the compound file has a bad byte order mark"));
  // Two pairs are accepted: version 3 with 512-byte sectors and version 4 with 4096-byte ones.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
    return std::unexpected("the compound file has version " + std::to_string(major) + " with sector shift " +
                           std::to_string(shift));
  if (cfb_u16(bytes, 0x20) != 6) return std::unexpected(std::string("the compound file has a bad mini sector shift"));
  file.sector_size_ = std::uint32_t{1} << shift;
  if (bytes.size() < file.sector_size_) return std::unexpected(std::string("the compound file header is cut short"));
  // Rounds up, so a partial last sector counts: 1300 bytes with 512-byte sectors leave 788 after
  // the header, which make 2.
  file.sector_count_ = (bytes.size() - file.sector_size_ + file.sector_size_ - 1) / file.sector_size_;
  file.mini_cutoff_ = cfb_u32(bytes, 0x38);
  const std::uint32_t fat_sectors = cfb_u32(bytes, 0x2C);
  const std::uint32_t directory_start = cfb_u32(bytes, 0x30);
  const std::uint32_t mini_fat_start = cfb_u32(bytes, 0x3C);
  const std::uint32_t difat_start = cfb_u32(bytes, 0x44);
  // This bounds the lists built from the count below, and the reserve for the FAT.
  if (fat_sectors > file.sector_count_)
    return std::unexpected("the compound file declares " + std::to_string(fat_sectors) + " FAT sectors, more than it has");

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<std::uint32_t> fat_list;
  // The 109 numbers from 0x4C end exactly at 512, within the length checked above.
  for (std::uint32_t i = 0; i < 109 && fat_list.size() < fat_sectors; ++i) fat_list.push_back(cfb_u32(bytes, 0x4C + 4 * i));
  // The last number of a DIFAT sector links to the next one, so a 512-byte sector lists 127 FAT
  // sectors.
  const std::uint32_t per_difat = file.sector_size_ / 4 - 1;
  std::uint32_t difat = difat_start;
  std::uint64_t difat_seen = 0;
  while (fat_list.size() < fat_sectors) {
    if (difat > cfb_max_regular || difat >= file.sector_count_)
      return std::unexpected(std::string("DIFAT chain runs past the file at sector ") + std::to_string(difat));
    // This chain is not in the FAT, which is still being gathered, so chain() cannot follow it;
    // counting the sectors catches a loop instead.
    if (++difat_seen > file.sector_count_) return std::unexpected(std::string("DIFAT chain loops"));
    const std::uint64_t offset = (static_cast<std::uint64_t>(difat) + 1) * file.sector_size_;
    if (offset + file.sector_size_ > bytes.size())
      return std::unexpected(std::string("DIFAT chain runs past the file at sector ") + std::to_string(difat));
    for (std::uint32_t i = 0; i < per_difat && fat_list.size() < fat_sectors; ++i)
      fat_list.push_back(cfb_u32(bytes, offset + 4 * i));
    difat = cfb_u32(bytes, offset + 4 * per_difat);
  }
  file.fat_.reserve(static_cast<std::size_t>(fat_sectors) * (file.sector_size_ / 4));
  for (std::uint32_t sector : fat_list) {
    const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + 1) * file.sector_size_;
    if (sector > cfb_max_regular || offset + file.sector_size_ > bytes.size())
      return std::unexpected("FAT sector " + std::to_string(sector) + " lies past the file");
    // Appending in list order makes fat_[n] the sector that follows sector n.
    for (std::uint32_t i = 0; i < file.sector_size_ / 4; ++i) file.fat_.push_back(cfb_u32(bytes, offset + 4 * i));
  }
  // Moved once the header and FAT are read from the local bytes, and before read_regular, which
  // reads from bytes_.
  file.bytes_ = std::move(bytes);

  // The directory, then who holds whom from the root down.
  auto directory_sectors = file.chain(directory_start, file.fat_, file.sector_count_, "directory");
  if (!directory_sectors) return std::unexpected(directory_sectors.error());
  // The directory is read to the end of its chain, so its size is the number of its sectors times
  // their size.
  auto directory_bytes =
      file.read_regular(directory_start, static_cast<std::uint64_t>(directory_sectors->size()) * file.sector_size_,
                        "directory");
  if (!directory_bytes) return std::unexpected(directory_bytes.error());
  const std::string_view dir = *directory_bytes;
  for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
    CompoundEntry entry;
    entry.type = static_cast<std::uint8_t>(dir[at + 0x42]);
    // The length is in bytes and includes the two of the closing null: "Root Entry" has 22, of
    // which 20 are decoded. It is capped at the field's 64 bytes, and a length below 2 gives an
    // empty name.
    const std::uint16_t name_bytes = std::min<std::uint16_t>(cfb_u16(dir, at + 0x40), 64);
    std::string_view name = dir.substr(at, name_bytes >= 2 ? name_bytes - 2 : 0);
    entry.name = decode_with_encoding(name, Encoding::Utf16Le, DetectedBy::Declared).text;
    entry.start = cfb_u32(dir, at + 0x74);
    entry.size = cfb_u64(dir, at + 0x78);
    // Version 3 files may leave the upper half unset.
    if (major == 3) entry.size &= 0xFFFFFFFFu;
    file.entries_.push_back(std::move(entry));
  }
  // Entry 0 must be the root: the walk below starts from it, and parent 0 means the root
  // elsewhere.
  if (file.entries_.empty() || file.entries_[0].type != 5)
    return std::unexpected(std::string("the compound file has no root entry"));
  // The walk keeps its own stack, so a deep or lopsided tree does not deepen the call stack.
  std::vector<bool> seen(file.entries_.size(), false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // entry, its storage
  seen[0] = true;
  stack.emplace_back(cfb_u32(dir, 0x4C), 0);
  while (!stack.empty()) {
    const auto [index, storage] = stack.back();
    stack.pop_back();
    if (index == cfb_no_stream) continue;
    if (index >= file.entries_.size()) return std::unexpected("the directory names entry " + std::to_string(index) + ", past its end");
    // An entry reached twice, by a loop or from two places, is refused; this is also what ends the
    // walk.
    if (seen[index]) return std::unexpected(std::string("the directory tree loops"));
    seen[index] = true;
    file.entries_[index].parent = storage;
    const std::size_t at = static_cast<std::size_t>(index) * 128;
    // The links at 0x44 and 0x48 lead to siblings, which lie in the same storage. The one at 0x4C
    // leads to the children, whose storage is this entry, and is followed for storages (type 1)
    // alone.
    stack.emplace_back(cfb_u32(dir, at + 0x44), storage);
    stack.emplace_back(cfb_u32(dir, at + 0x48), storage);
    if (file.entries_[index].type == 1) stack.emplace_back(cfb_u32(dir, at + 0x4C), index);
  }

  // The mini stream is the root's stream; its FAT has a chain of its own.
  const CompoundEntry& root = file.entries_[0];
  // Without a mini stream both mini fields stay empty, and reading a small stream that is not
  // empty fails in chain().
  if (root.size > 0) {
    auto mini = file.read_regular(root.start, root.size, "mini stream");
    if (!mini) return std::unexpected(mini.error());
    file.mini_stream_ = std::move(*mini);
    auto mini_fat_sectors = file.chain(mini_fat_start, file.fat_, file.sector_count_, "mini FAT");
    if (!mini_fat_sectors) return std::unexpected(mini_fat_sectors.error());
    auto mini_fat = file.read_regular(
        mini_fat_start, static_cast<std::uint64_t>(mini_fat_sectors->size()) * file.sector_size_, "mini FAT");
    if (!mini_fat) return std::unexpected(mini_fat.error());
    file.mini_fat_.reserve(mini_fat->size() / 4);
    for (std::size_t i = 0; i + 4 <= mini_fat->size(); i += 4) file.mini_fat_.push_back(cfb_u32(*mini_fat, i));
  }
  return file;
}

// Looks at streams (type 2) directly under the root, and gives the first whose name matches apart
// from ASCII case.
std::optional<std::size_t> CompoundFile::find_stream(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == 2 && entries_[i].parent == 0 && cfb_name_equal(entries_[i].name, name)) return i;
  return std::nullopt;
}

// Climbs the parents to the root, so the names come innermost first and are joined in reverse: "b"
// in storage "a" gives "/a/b". None for an index past the entries.
std::optional<std::string> CompoundFile::path(std::size_t index) const {
  if (index >= entries_.size()) return std::nullopt;
  if (index == 0) return std::string("/");
  std::vector<std::string_view> names;
  // The tree was checked for loops at open; the count bounds the walk all the same.
  for (std::size_t at = index; at != 0; at = entries_[at].parent) {
    if (at >= entries_.size() || names.size() >= entries_.size()) return std::nullopt;
    names.push_back(entries_[at].name);
  }
  std::string out;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    out.push_back('/');
    out.append(*name);
  }
  return out;
}

// Compares whole paths exactly, case included, unlike find_stream. Storages match too, and "/"
// gives the root.
std::optional<std::size_t> CompoundFile::find_path(std::string_view wanted) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (const auto at = path(i); at && *at == wanted) return i;
  return std::nullopt;
}

// An index past the entries makes at() throw std::out_of_range; other failures come back as text.
std::expected<std::string, std::string> CompoundFile::read(std::size_t index) const {
  const CompoundEntry& entry = entries_.at(index);
  const std::string what = "stream '" + entry.name + "'";
  // The header's cutoff decides where the bytes lie: at 4096, a stream of 4096 bytes is in regular
  // sectors and one of 4095 in the mini stream.
  if (entry.size >= mini_cutoff_) return read_regular(entry.start, entry.size, what);
  if (entry.size == 0) return std::string();
  // Rounds up, so that a mini stream of 100 bytes has 2 mini sectors.
  const std::uint64_t mini_count = (mini_stream_.size() + cfb_mini_sector - 1) / cfb_mini_sector;
  auto sectors = chain(entry.start, mini_fat_, mini_count, what);
  if (!sectors) return std::unexpected(sectors.error());
  if (entry.size > static_cast<std::uint64_t>(sectors->size()) * cfb_mini_sector)
    return std::unexpected(what + " declares " + std::to_string(entry.size) + " bytes, more than its chain holds");
  std::string out;
  out.reserve(entry.size);
  for (std::uint32_t sector : *sectors) {
    if (out.size() >= entry.size) break;
    // The mini stream has no header before its sectors, so sector 2 starts at 128, without the one
    // added in read_regular.
    const std::uint64_t offset = static_cast<std::uint64_t>(sector) * cfb_mini_sector;
    const std::uint64_t take = std::min<std::uint64_t>(cfb_mini_sector, entry.size - out.size());
    if (offset + take > mini_stream_.size())
      return std::unexpected(what + " chain runs past the mini stream at sector " + std::to_string(sector));
    out.append(mini_stream_, offset, take);
  }
  return out;
}

}  // namespace nilvo
