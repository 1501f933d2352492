#pragma once

// A zip directory reader of our own: it gives the raw name bytes of every
// entry, checks every local header when the archive is opened and reads one
// entry by index (stored, deflate, Deflate64, bzip2, LZMA, zstd and xz) into
// memory.
// Invariants: no buffer is sized from a declared count or size; every offset
// and size is checked against the file's length; an entry's stream may never
// yield more than its declared size.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct BoundedSink;

// Hands out the next chunk of compressed bytes; false on a read failure, an
// empty chunk at the end.
using ChunkSource = std::function<bool(std::string&)>;

// Inflates a Deflate64 stream into the sink; false when the stream is damaged,
// ends early or would pass the sink's bound.
bool inflate64(const ChunkSource& pull, BoundedSink& sink);

struct ZipEntry {
  std::string name;  // raw bytes
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t header_offset = 0;
  std::uint64_t data_offset = 0;  // found from the local header at open
};

class ZipArchive {
 public:
  // Reads the central directory and checks every local header; the error is
  // the reader's message.
  static std::expected<std::shared_ptr<ZipArchive>, std::string> open(int fd);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
  // The whole entry; none when it is encrypted, of a method not read here,
  // damaged, or when its stream proves longer or shorter than declared.
  std::optional<std::string> read(std::uint64_t index) const;

 private:
  explicit ZipArchive(int fd, std::uint64_t length) : fd_(fd), length_(length) {}
  bool read_at(std::uint64_t offset, std::size_t count, std::string& out) const;

  int fd_;
  std::uint64_t length_;
  std::vector<ZipEntry> entries_;
};

}  // namespace nilvo
