// The help file's layout read and checked before chmlib sees the file: the
// headers, every directory chunk, the listing chain, the index tree, the LZX
// control data and the reset table. chmlib trusts all of these (a zero it
// divides by, a window it cannot set up, a chunk chain that names itself), so
// a file is handed to it only when each lies inside the file and agrees with
// the others; the listing comes from this walk, never from chmlib's.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {

namespace {

// An entry whose name differs from one of these three just in ASCII case still counts as that
// object, because the later search compares with ascii_fold_equal.
constexpr std::string_view chm_content_name = "::DataSpace/Storage/MSCompressed/Content";
constexpr std::string_view chm_control_name = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr std::string_view chm_reset_name =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

// The chunks start straight after this many bytes. The directory's own length field must equal it,
// so chunk offsets can be computed from the constant.
constexpr std::size_t chm_itsp_length = 0x54;
constexpr std::size_t chm_pmgl_header = 0x14;
constexpr std::size_t chm_pmgi_header = 0x08;
// This is both the unit in which version 2 control data counts its sizes and the one block length
// accepted from the reset table.
constexpr std::uint64_t chm_lzx_block = 0x8000;
// Past these a file is refused rather than walked.
constexpr std::uint64_t chm_directory_bound = 64u << 20;
constexpr std::uint64_t chm_chunk_bound = 1u << 20;
// chmlib keeps a path in 512 bytes and a NUL.
constexpr std::uint64_t chm_path_bound = 512;

// Owns the descriptor, so every early return below closes it. A copy would close the same
// descriptor twice.
struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// An ENCINT: seven bits a byte, most significant first; none when it runs
// past `end` or past 64 bits.
std::optional<std::uint64_t> read_encint(std::string_view bytes, std::size_t& at, std::size_t end) {
  std::uint64_t value = 0;
  // Nine bytes carry at most 63 bits, so the shift cannot lose any, and a number that continues
  // into a tenth byte is refused. The bytes 0x81 0x02 give 1 * 128 + 2 = 130. On success `at` is
  // left on the byte after the number.
  for (int used = 0; used < 9; ++used) {
    if (at >= end) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

std::string chunk_fault(std::size_t chunk, std::string_view what) {
  return "directory chunk " + std::to_string(chunk) + " " + std::string(what);
}

}  // namespace

// Returns at the first check that fails, with its message as the error. The order matters: later
// steps divide, subtract and index with values that earlier ones have bounded.
std::expected<ChmLayout, std::string> read_chm_layout(std::string_view path) {
  struct stat info {};
  const auto opened = open_regular_file(path, info);
  if (!opened) return std::unexpected("cannot open the help file");
  FileCloser file{*opened};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // Subtracting from the size cannot wrap, as adding two numbers from the file could. With a size
  // of 100, offset 90 and length 20 fail because 20 is more than the 10 bytes left.
  auto inside = [&](std::uint64_t offset, std::uint64_t length) { return offset <= size && length <= size - offset; };

  std::string header;
  // A file shorter than 0x60 bytes is read as far as 0x58, enough for version 2. Version 3 also
  // needs the eight bytes at 0x58, so the header size is tested again once the version is known.
  if (!pread_exact(file.fd, 0, 0x60 <= size ? 0x60 : 0x58, header) || !header.starts_with("ITSF"))
    return std::unexpected("not a help file header");
  const auto version = read_le(header, 4, 4);
  const auto header_length = read_le(header, 8, 4);
  if ((version != 2 && version != 3) || header.size() < (version == 3 ? 0x60u : 0x58u) ||
      header_length < (version == 3 ? 0x60u : 0x58u) || !inside(0, header_length))
    return std::unexpected("unsupported help file header (version " + std::to_string(version) + ")");
  const std::uint64_t directory_offset = read_le(header, 0x48, 8);
  const std::uint64_t directory_length = read_le(header, 0x50, 8);
  // The bound is applied before the whole directory is read into memory.
  if (!inside(directory_offset, directory_length) || directory_length < chm_itsp_length ||
      directory_length > chm_directory_bound)
    return std::unexpected("directory outside the file");
  ChmLayout layout;
  // Version 2 has no field for the content offset, so content begins where the directory ends.
  // Entry offsets in section 0 count from here.
  layout.data_offset = version == 3 ? read_le(header, 0x58, 8) : directory_offset + directory_length;
  if (layout.data_offset > size) return std::unexpected("content offset outside the file");

  std::string directory;
  if (!pread_exact(file.fd, directory_offset, static_cast<std::size_t>(directory_length), directory))
    return std::unexpected("cannot read the directory");
  if (!directory.starts_with("ITSP") || read_le(directory, 8, 4) != chm_itsp_length)
    return std::unexpected("not a directory header");
  const std::uint64_t chunk_length = read_le(directory, 16, 4);
  // Read as signed, so that 0xFFFFFFFF becomes -1, which means there is no index.
  const auto index_root = static_cast<std::int32_t>(read_le(directory, 28, 4));
  const auto index_head = static_cast<std::int32_t>(read_le(directory, 32, 4));
  const std::uint64_t chunk_count = read_le(directory, 44, 4);
  // Room for the longer header and one more byte keeps the division below from dividing by zero
  // and the header subtraction in the chunk loop from wrapping.
  if (chunk_length < chm_pmgl_header + 1 || chunk_length > chm_chunk_bound)
    return std::unexpected("directory chunk length " + std::to_string(chunk_length) + " out of range");
  // The division rounds down, so a partial chunk at the end does not count: 8292 bytes after the
  // header with chunks of 4096 allow two.
  if (chunk_count == 0 || chunk_count > (directory_length - chm_itsp_length) / chunk_length)
    return std::unexpected("directory chunk count " + std::to_string(chunk_count) + " past the directory");
  auto valid_chunk = [&](std::int64_t index) { return index >= 0 && static_cast<std::uint64_t>(index) < chunk_count; };
  // Unlike the index root, the first listing chunk may not be -1.
  if (!valid_chunk(index_head)) return std::unexpected("first listing chunk " + std::to_string(index_head) + " out of range");
  if (index_root != -1 && !valid_chunk(index_root))
    return std::unexpected("index root chunk " + std::to_string(index_root) + " out of range");

  // Every chunk is parsed whole, whether or not a walk reaches it: chmlib's
  // own lookups may.
  struct Chunk {
    bool listing = false;
    // Stays -1 for an index chunk; in a listing chunk -1 ends the chain.
    std::int64_t next = -1;
    std::vector<std::uint64_t> children;
    std::vector<ChmEntry> entries;
  };
  std::vector<Chunk> chunks(static_cast<std::size_t>(chunk_count));
  // Counts entries over every chunk, so those in listing chunks outside the chain use up the bound
  // too.
  std::uint64_t entry_total = 0;
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    const std::size_t start = chm_itsp_length + index * static_cast<std::size_t>(chunk_length);
    const std::string_view chunk(directory.data() + start, static_cast<std::size_t>(chunk_length));
    Chunk& parsed = chunks[index];
    parsed.listing = chunk.starts_with("PMGL");
    if (!parsed.listing && !chunk.starts_with("PMGI")) return std::unexpected(chunk_fault(index, "is neither a listing nor an index"));
    const std::size_t head = parsed.listing ? chm_pmgl_header : chm_pmgi_header;
    if (chunk.size() < head) return std::unexpected(chunk_fault(index, "too short"));
    const std::uint64_t free_space = read_le(chunk, 4, 4);
    if (free_space > chunk.size() - head) return std::unexpected(chunk_fault(index, "declares more free space than it holds"));
    // Free space lies at the tail and is not parsed. A listing chunk of 4096 bytes with 1000 free
    // holds entries from byte 20 up to byte 3096.
    const std::size_t end = chunk.size() - static_cast<std::size_t>(free_space);
    if (parsed.listing) {
      parsed.next = static_cast<std::int32_t>(read_le(chunk, 16, 4));
      // Just the range is checked here. Whether the next chunk is a listing, or one already
      // visited, is settled when the chain is walked.
      if (parsed.next != -1 && !valid_chunk(parsed.next)) return std::unexpected(chunk_fault(index, "names a next chunk out of range"));
    }
    for (std::size_t at = head; at < end;) {
      // read_encint never moves `at` past `end`, so `end - at` cannot wrap and gives the bytes
      // left after the length itself.
      const auto name_length = read_encint(chunk, at, end);
      if (!name_length || *name_length == 0 || *name_length > chm_path_bound || *name_length > end - at)
        return std::unexpected(chunk_fault(index, "holds an entry name past its end"));
      std::string name(chunk.substr(at, static_cast<std::size_t>(*name_length)));
      at += static_cast<std::size_t>(*name_length);
      // Code that reads the name as a C string would stop at the NUL and see another name than
      // this one.
      if (name.find('\0') != std::string::npos) return std::unexpected(chunk_fault(index, "holds an entry name with a NUL"));
      // An index entry is a name and a child chunk number. Just the number is kept, since the
      // cycle check needs no names.
      if (!parsed.listing) {
        const auto child = read_encint(chunk, at, end);
        if (!child || *child >= chunk_count) return std::unexpected(chunk_fault(index, "names a child chunk out of range"));
        parsed.children.push_back(*child);
        continue;
      }
      const auto space = read_encint(chunk, at, end);
      // A number that fails leaves the following ones empty, so testing the length alone covers
      // all three.
      const auto offset = space ? read_encint(chunk, at, end) : std::nullopt;
      const auto length = offset ? read_encint(chunk, at, end) : std::nullopt;
      if (!length) return std::unexpected(chunk_fault(index, "holds an entry that runs past its end"));
      if (*space > 1) return std::unexpected("entry " + name + " in unknown section " + std::to_string(*space));
      // With a size of 1000 and content at 400, an entry at 500 may be at most 100 long. Entries
      // in section 1 are positions in decompressed data, so they wait for the length in the reset
      // table.
      if (*space == 0 && (*offset > size - layout.data_offset || *length > size - layout.data_offset - *offset))
        return std::unexpected("entry " + name + " lies outside the file");
      if (++entry_total > chm_entry_bound)
        return std::unexpected("more than " + std::to_string(chm_entry_bound) + " directory entries");
      parsed.entries.push_back(ChmEntry{std::move(name), static_cast<int>(*space), *offset, *length});
    }
  }

  // The index tree: chmlib descends it from the root to a listing chunk, so a
  // cycle in it would be a lookup that never ends.
  if (index_root != -1) {
    // An open chunk is on the path from the root to the current one; a done chunk has had its
    // whole subtree walked.
    enum class Mark : std::uint8_t { none, open, done };
    std::vector<Mark> marks(chunks.size(), Mark::none);
    // Each item is a chunk and the position of its next child. The stack is explicit because a
    // chain of small chunks could go millions deep, too far for recursion.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{static_cast<std::size_t>(index_root), 0}};
    marks[static_cast<std::size_t>(index_root)] = Mark::open;
    while (!stack.empty()) {
      // These names refer into the stack, and emplace_back below may move its storage. The child
      // is therefore copied out and the position advanced first, and neither name is used after
      // the push.
      auto& [chunk, next_child] = stack.back();
      if (next_child == chunks[chunk].children.size()) {
        marks[chunk] = Mark::done;
        stack.pop_back();
        continue;
      }
      const auto child = static_cast<std::size_t>(chunks[chunk].children[next_child++]);
      // If chunk 2 names 5 and 5 names 2, chunk 2 is still open when 5 is walked. A chunk shared
      // by two parents is already done the second time and is skipped, not refused.
      if (marks[child] == Mark::open) return std::unexpected(chunk_fault(child, "is its own ancestor in the index"));
      if (marks[child] == Mark::none) {
        marks[child] = Mark::open;
        stack.emplace_back(child, 0);
      }
    }
  }

  // The listing chain, each chunk once.
  std::vector<bool> listed(chunks.size(), false);
  for (std::int64_t at = index_head; at != -1; at = chunks[static_cast<std::size_t>(at)].next) {
    const auto index = static_cast<std::size_t>(at);
    if (!chunks[index].listing) return std::unexpected(chunk_fault(index, "in the listing chain is an index chunk"));
    if (listed[index]) return std::unexpected(chunk_fault(index, "appears twice in the listing chain"));
    listed[index] = true;
    // Chain order becomes the order of the listing. The names move out of the chunks here, so the
    // search below must look in layout.entries as well.
    for (ChmEntry& entry : chunks[index].entries) layout.entries.push_back(std::move(entry));
  }

  // The compressed section: its three objects once each in every chunk, so
  // the one chmlib finds is the one checked here.
  const ChmEntry* named[3] = {nullptr, nullptr, nullptr};
  const std::string_view names[3] = {chm_content_name, chm_control_name, chm_reset_name};
  std::vector<const ChmEntry*> all;
  // Chunks outside the chain are searched too, so a second copy of an object hidden in one is
  // found.
  for (const Chunk& chunk : chunks)
    for (const ChmEntry& entry : chunk.entries) all.push_back(&entry);
  for (const ChmEntry& entry : layout.entries) all.push_back(&entry);
  for (const ChmEntry* entry : all)
    for (int which = 0; which < 3; ++which)
      if (ascii_fold_equal(entry->path, names[which])) {
        if (named[which] != nullptr && named[which] != entry)
          return std::unexpected(std::string(names[which]) + " listed twice");
        // The control data and reset table are read straight from the file at the content offset
        // plus their start, which holds just for section 0.
        if (entry->space != 0) return std::unexpected(std::string(names[which]) + " is not in the plain section");
        named[which] = entry;
      }
  std::uint64_t compressed_end = 0;
  // The furthest end is kept for comparison with the section's uncompressed length, known once the
  // reset table is read.
  for (const ChmEntry& entry : layout.entries)
    if (entry.space == 1) compressed_end = std::max(compressed_end, saturating_add(entry.start, entry.length));
  const bool any_compressed = std::any_of(layout.entries.begin(), layout.entries.end(), [](const ChmEntry& e) { return e.space == 1; });
  // A file with plain entries alone needs no LZX checks. A content object by itself does not make
  // the section compressed.
  if (named[1] == nullptr && named[2] == nullptr && !any_compressed) return layout;
  if (named[0] == nullptr || named[1] == nullptr || named[2] == nullptr)
    return std::unexpected("compressed section without its content, control data or reset table");

  std::string control;
  // The length is tested before the read, and 24 bytes cover the last field used, four bytes at
  // 20.
  if (named[1]->length < 24 || named[1]->length > 4096 ||
      !pread_exact(file.fd, layout.data_offset + named[1]->start, static_cast<std::size_t>(named[1]->length), control) ||
      control.substr(4, 4) != "LZXC")
    return std::unexpected("LZX control data damaged");
  const std::uint64_t lzx_version = read_le(control, 8, 4);
  // Version 2 counts in blocks, so a stored window of 2 means 65536 bytes; version 1 counts in
  // bytes. Other versions are refused before the scaled values are used.
  const std::uint64_t scale = lzx_version == 2 ? chm_lzx_block : 1;
  const std::uint64_t reset_interval = read_le(control, 12, 4) * scale;
  const std::uint64_t window = read_le(control, 16, 4) * scale;
  const std::uint64_t windows_per_reset = read_le(control, 20, 4);
  if (lzx_version != 1 && lzx_version != 2) return std::unexpected("LZX control data version " + std::to_string(lzx_version));
  // A power of two shares no bit with the number below it: 65536 passes, while 98304 leaves 65536.
  // The lower limit also keeps the divisions by half the window from dividing by zero.
  if (window < (1u << 15) || window > (1u << 21) || (window & (window - 1)) != 0)
    return std::unexpected("LZX window size " + std::to_string(window) + " out of range");
  if (reset_interval == 0 || reset_interval % (window / 2) != 0)
    return std::unexpected("LZX reset interval " + std::to_string(reset_interval) + " not a multiple of half the window");
  // A reset interval of 65536 with a window of 65536 holds two half windows, which are multiplied
  // by the windows per reset. That factor is bounded first, so the product fits in 64 bits.
  if (windows_per_reset == 0 || windows_per_reset > (1u << 16) ||
      reset_interval / (window / 2) * windows_per_reset > (1u << 24))
    return std::unexpected("LZX windows per reset " + std::to_string(windows_per_reset) + " out of range");

  std::string reset;
  // The fixed fields end at byte 40, after the block length at 32.
  if (named[2]->length < 40 || named[2]->length > chm_directory_bound ||
      !pread_exact(file.fd, layout.data_offset + named[2]->start, static_cast<std::size_t>(named[2]->length), reset))
    return std::unexpected("LZX reset table damaged");
  const std::uint64_t block_count = read_le(reset, 4, 4);
  const std::uint64_t table_offset = read_le(reset, 12, 4);
  const std::uint64_t uncompressed = read_le(reset, 16, 8);
  const std::uint64_t compressed = read_le(reset, 24, 8);
  const std::uint64_t block_length = read_le(reset, 32, 8);
  if (block_length != chm_lzx_block) return std::unexpected("LZX block length " + std::to_string(block_length));
  // Each offset takes eight bytes, so an object of 120 bytes with its table at 40 holds at most
  // ten.
  if (table_offset > reset.size() || block_count > (reset.size() - table_offset) / 8)
    return std::unexpected("LZX reset table runs past its object");
  if (compressed > named[0]->length) return std::unexpected("LZX stream longer than its content object");
  if (compressed_end > uncompressed) return std::unexpected("entry past the end of the compressed section");
  if (block_count < (uncompressed + block_length - 1) / block_length)
    return std::unexpected("LZX reset table holds fewer blocks than the section");
  std::uint64_t previous = 0;
  for (std::uint64_t block = 0; block < block_count; ++block) {
    const std::uint64_t offset = read_le(reset, static_cast<std::size_t>(table_offset + block * 8), 8);
    // A block ends where the next begins, and the last ends with the stream: offsets 0 and 9000 in
    // a stream of 15000 give blocks of 9000 and 6000 bytes.
    const std::uint64_t end = block + 1 < block_count ? read_le(reset, static_cast<std::size_t>(table_offset + block * 8 + 8), 8) : compressed;
    // The first block must start at 0 and each later one past the one before, so no two share a
    // start. The tests on `end` also cover the last block, which has no successor to be compared
    // with.
    if ((block == 0 && offset != 0) || (block > 0 && offset <= previous) || end < offset || end > compressed)
      return std::unexpected("LZX block offsets not increasing inside the stream");
    // chmlib reads a block into a buffer of the block length and 6144 more.
    if (end - offset > block_length + 6144) return std::unexpected("LZX block " + std::to_string(block) + " too long");
    previous = offset;
  }
  // Nothing from the control data or reset table is handed on; they were read just to be checked.
  return layout;
}

}  // namespace nilvo
