/*
 * Opens a zip archive from a file descriptor or from bytes in memory, and decompresses single
 * entries on request. Both ways of opening run read_directory, which checks the central directory
 * and fills entries_ and by_name_ before the caller gets an archive; later reads rely on the
 * offsets and sizes it checked. Reading and checking a member share read_entry: read_at supplies
 * compressed chunks, the decoder for the entry's method consumes them, and a BoundedSink keeps or
 * only counts the output. Budget, size and CRC-32 are judged once the decoder has stopped.
 */
#include "nilvo-zip/src/zip/zip.hpp"

#include "nilvo-zip/src/bytes/bytes.hpp"
#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace nilvo {

namespace {

// The library functions called through zip_codecs() below are named here; zlib is called directly
// and needs no place in the list.
#define NILVO_ZIP_CODEC_FUNCTIONS(X) \
  X(BZ2_bzDecompress) X(BZ2_bzDecompressEnd) X(BZ2_bzDecompressInit) X(ZSTD_createDStream) \
  X(ZSTD_decompressStream) X(ZSTD_freeDStream) X(ZSTD_isError) X(lzma_code) X(lzma_end) X(lzma_raw_decoder) \
  X(lzma_stream_decoder)
NILVO_LIBRARY_TABLE(ZipCodecFunctions, NILVO_ZIP_CODEC_FUNCTIONS)

// libbz2, liblzma and libzstd, loaded by the first entry that needs one (read_entry).
NILVO_LIBRARY_ACCESS(ZipCodecFunctions, zip_codecs, "compression", "compression")

constexpr std::size_t chunk_size = 65536;

}  // namespace

// An archive opened from bytes has -1 here and nothing to close.
ZipArchive::~ZipArchive() {
  if (fd_ >= 0) ::close(fd_);
}

bool ZipArchive::read_at(std::uint64_t offset, std::size_t count, std::string& out) const {
  if (fd_ >= 0) return pread_exact(fd_, offset, count, out);
  // Comparing count with what remains after offset avoids the sum offset + count, which could
  // wrap.
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  out.assign(bytes_.substr(static_cast<std::size_t>(offset), count));
  return true;
}

// Takes over the descriptor: it is closed here when fstat fails, and afterwards by the archive's
// destructor, also when the directory is refused.
std::expected<std::shared_ptr<ZipArchive>, std::string> ZipArchive::open(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return std::unexpected(std::string("zip: cannot read the file's length"));
  }
  std::shared_ptr<ZipArchive> zip(new ZipArchive(fd, {}, static_cast<std::uint64_t>(info.st_size)));
  if (auto read = zip->read_directory(); !read) return std::unexpected(std::move(read.error()));
  return zip;
}

std::expected<std::shared_ptr<ZipArchive>, std::string> ZipArchive::open_bytes(std::string_view bytes) {
  // The descriptor -1 makes read_at serve from bytes_.
  std::shared_ptr<ZipArchive> zip(new ZipArchive(-1, bytes, bytes.size()));
  if (auto read = zip->read_directory(); !read) return std::unexpected(std::move(read.error()));
  return zip;
}

// Works in a fixed order: find the end record, take wider values from a zip64 record, correct for
// a leading stub, read each directory header with its local header, then check for overlaps and
// index the names. A failure may leave entries_ partly filled, so both callers drop the archive on
// error.
std::expected<void, std::string> ZipArchive::read_directory() {
  ZipArchive* zip = this;
  const std::uint64_t length = zip->length_;
  if (length < 22) return std::unexpected(std::string("zip: not a zip archive (no end of central directory)"));
  // The end record is 22 bytes plus a comment of at most 65535, so it must start within this tail.
  const std::uint64_t tail_size = std::min<std::uint64_t>(length, 22 + 65535);
  std::string tail;
  if (!zip->read_at(length - tail_size, static_cast<std::size_t>(tail_size), tail))
    return std::unexpected(std::string("zip: read error"));
  std::size_t end = std::string::npos;
  // Searches backwards, so the last signature in the file wins. The start is the last place where
  // 22 bytes still fit: a tail of exactly 22 bytes is tested at 0 only.
  for (std::size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (read_le(tail, at, 4) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return std::unexpected(std::string("zip: not a zip archive (no end of central directory)"));
  std::uint64_t count = read_le(tail, end + 10, 2);
  std::uint64_t cd_size = read_le(tail, end + 12, 4);
  std::uint64_t cd_offset = read_le(tail, end + 16, 4);
  // The record's place in the file: with length 100000 the tail is 65557 bytes, and a record at
  // 65535 in it lies at 99978.
  const std::uint64_t end_offset = length - tail_size + end;
  // Without a zip64 record the 16-bit count may have wrapped (writers that
  // skip zip64 store the count modulo 65536): the entries that follow it in
  // the directory are read too, in steps of 65536.
  bool count_may_wrap = true;
  // A field of all ones says that the real value is in the zip64 record. The 20-byte locator just
  // before the end record points to it; without a locator the values stand as read.
  if ((count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && end_offset >= 20) {
    std::string locator;
    if (zip->read_at(end_offset - 20, 20, locator) && read_le(locator, 0, 4) == 0x07064b50) {
      const std::uint64_t record_at = read_le(locator, 8, 8);
      std::string record;
      // The order matters: record_at is known to be within length before it is subtracted.
      if (record_at > length || length - record_at < 56 || !zip->read_at(record_at, 56, record) ||
          read_le(record, 0, 4) != 0x06064b50)
        return std::unexpected(std::string("zip: damaged zip64 end of central directory"));
      count = read_le(record, 32, 8);
      // The zip64 count has 64 bits and is taken as exact.
      count_may_wrap = false;
      cd_size = read_le(record, 40, 8);
      cd_offset = read_le(record, 48, 8);
    }
  }
  // A zip after a stub (a self-extractor's) whose offsets count from the
  // zip's own start: its directory ends where its end record begins, so the
  // stub's length is what every offset is short by.
  std::uint64_t shift = 0;
  // With a zip64 record this step is skipped, since that record and its locator fill the gap
  // between directory and end record. Otherwise a gap hints at a stub: cd_offset 500, cd_size 100
  // and end_offset 1600 give a shift of 1000.
  if (count_may_wrap && cd_offset <= end_offset && cd_size <= end_offset - cd_offset &&
      cd_offset + cd_size < end_offset) {
    std::string signature;
    // A header at the stated offset means that the offsets are right as they are. The shift is
    // taken only if a header is found at the moved place.
    if (!zip->read_at(cd_offset, 4, signature) || read_le(signature, 0, 4) != 0x02014b50) {
      const std::uint64_t moved = end_offset - cd_size - cd_offset;
      if (zip->read_at(cd_offset + moved, 4, signature) && read_le(signature, 0, 4) == 0x02014b50) shift = moved;
    }
  }
  cd_offset += shift;
  if (cd_offset > length || cd_size > length - cd_offset)
    return std::unexpected(std::string("zip: the central directory lies outside the file"));
  // A directory header takes at least 46 bytes, so a larger count is refused before the directory
  // is read into memory.
  if (count > cd_size / 46) return std::unexpected(std::string("zip: the central directory claims more entries than it holds"));
  std::string directory;
  if (!zip->read_at(cd_offset, static_cast<std::size_t>(cd_size), directory))
    return std::unexpected(std::string("zip: read error"));
  std::size_t at = 0;
  // Up to count a header must follow, and a missing one is damage. Beyond it, reading goes on only
  // while the count may have wrapped and another header signature is there.
  auto more = [&](std::uint64_t i) {
    return i < count || (count_may_wrap && directory.size() - at >= 46 && read_le(directory, at, 4) == 0x02014b50);
  };
  std::uint64_t i = 0;
  for (; more(i); ++i) {
    if (directory.size() - at < 46 || read_le(directory, at, 4) != 0x02014b50)
      return std::unexpected(std::string("zip: damaged central directory"));
    ZipEntry entry;
    entry.flags = static_cast<std::uint16_t>(read_le(directory, at + 8, 2));
    entry.method = static_cast<std::uint16_t>(read_le(directory, at + 10, 2));
    entry.crc32 = static_cast<std::uint32_t>(read_le(directory, at + 16, 4));
    entry.compressed = read_le(directory, at + 20, 4);
    entry.uncompressed = read_le(directory, at + 24, 4);
    const std::size_t name_length = read_le(directory, at + 28, 2);
    const std::size_t extra_length = read_le(directory, at + 30, 2);
    const std::size_t comment_length = read_le(directory, at + 32, 2);
    entry.header_offset = read_le(directory, at + 42, 4);
    // The check at the top of the loop makes sure that at least 46 bytes remain, so this
    // subtraction cannot wrap.
    if (directory.size() - at - 46 < name_length + extra_length + comment_length)
      return std::unexpected(std::string("zip: damaged central directory"));
    entry.name = directory.substr(at + 46, name_length);
    // The zip64 extra field holds, in order, the sizes and offset that are all ones above.
    std::string_view extra = std::string_view(directory).substr(at + 46 + name_length, extra_length);
    while (extra.size() >= 4) {
      const std::size_t id = read_le(extra, 0, 2);
      const std::size_t size = read_le(extra, 2, 2);
      // A field that claims more than is left ends the scan of the extra data without refusing the
      // entry.
      if (size > extra.size() - 4) break;
      if (id == 0x0001) {
        std::string_view field = extra.substr(4, size);
        // Uses up 8 bytes only for a value that is all ones, so the three calls must keep this
        // order. If only the header offset is all ones, the first 8 bytes go to it.
        auto take = [&](std::uint64_t& value) {
          if (value != 0xFFFFFFFF || field.size() < 8) return;
          value = read_le(field, 0, 8);
          field.remove_prefix(8);
        };
        take(entry.uncompressed);
        take(entry.compressed);
        take(entry.header_offset);
      }
      extra.remove_prefix(4 + size);
    }
    at += 46 + name_length + extra_length + comment_length;
    if (entry.header_offset > UINT64_MAX - shift) return std::unexpected(std::string("zip: damaged central directory"));
    entry.header_offset += shift;
    std::string local;
    if (entry.header_offset > length || length - entry.header_offset < 30 ||
        !zip->read_at(entry.header_offset, 30, local) || read_le(local, 0, 4) != 0x04034b50)
      return std::unexpected(std::string("zip: damaged local header of entry ") + std::to_string(i));
    // The name and extra lengths come from the local header because its extra field may differ in
    // length from the directory's. A name of 8 bytes and no extra put the data 38 bytes after the
    // header.
    entry.data_offset = entry.header_offset + 30 + read_le(local, 26, 2) + read_le(local, 28, 2);
    // Later reads of the compressed data depend on this range check, which also keeps the sums in
    // the overlap check from wrapping.
    if (entry.data_offset > length || entry.compressed > length - entry.data_offset)
      return std::unexpected(std::string("zip: the data of entry ") + std::to_string(i) + " lies outside the file");
    zip->entries_.push_back(std::move(entry));
  }
  // For 70000 entries a wrapped count reads 4464, and the loop runs 65536 past it, which passes.
  // With an exact count the loop stops at count, so the difference is 0.
  if ((i - count) % 65536 != 0)
    return std::unexpected(std::string("zip: the central directory's entry count does not match its entries"));
  // Each entry's local header and data are its own: entries that share bytes
  // would let a small file decompress one stream many times over.
  std::vector<std::size_t> by_offset(zip->entries_.size());
  // Sorts indexes instead of the entries, which keep their directory order because callers address
  // them by index.
  for (std::size_t k = 0; k < by_offset.size(); ++k) by_offset[k] = k;
  std::sort(by_offset.begin(), by_offset.end(), [&](std::size_t a, std::size_t b) {
    return zip->entries_[a].header_offset < zip->entries_[b].header_offset;
  });
  // Once sorted by offset, comparing neighbours is enough to find an overlap anywhere. An entry
  // may begin exactly where the one before it ends.
  for (std::size_t k = 1; k < by_offset.size(); ++k) {
    const ZipEntry& before = zip->entries_[by_offset[k - 1]];
    const ZipEntry& after = zip->entries_[by_offset[k]];
    if (before.data_offset + before.compressed > after.header_offset)
      return std::unexpected("zip: entries " + std::to_string(std::min(by_offset[k - 1], by_offset[k])) + " and " +
                             std::to_string(std::max(by_offset[k - 1], by_offset[k])) + " overlap");
  }
  // Done after entries_ has stopped growing, since a reallocation could leave views of short names
  // dangling. try_emplace keeps the first of several entries with the same name.
  by_name_.reserve(entries_.size());
  for (std::uint64_t index = 0; index < entries_.size(); ++index)
    by_name_.try_emplace(std::string_view(entries_[static_cast<std::size_t>(index)].name), index);
  return {};
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  const auto found = by_name_.find(name);
  // An entry that readable refuses counts as absent, so callers need no separate check.
  if (found == by_name_.end() || !readable(found->second)) return std::nullopt;
  return found->second;
}

namespace {

// Ends a decoder's stream on every way out: the sink's growth may throw
// when the system has no more memory to give.
template <class End>
struct AtExit {
  explicit AtExit(End end) : end_(std::move(end)) {}
  // A copy would end the same stream twice.
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;
  ~AtExit() { end_(); }
  End end_;
};

// One decompressor step: consumes input, appends output into the sink; false
// on failure. A decoder short of memory throws std::bad_alloc, as the sink does.
using Feed = bool (*)(void* state, std::string_view input, bool last, BoundedSink& sink, bool& ended);

// Runs one chunk through zlib, emptying a stack buffer into the sink after each call. The stream
// keeps its state between chunks.
bool feed_inflate(void* state, std::string_view input, bool, BoundedSink& sink, bool& ended) {
  auto* stream = static_cast<z_stream*>(state);
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream->avail_in = static_cast<uInt>(input.size());
  char out[chunk_size];
  while (!ended) {
    stream->next_out = reinterpret_cast<Bytef*>(out);
    stream->avail_out = sizeof out;
    const int status = ::inflate(stream, Z_NO_FLUSH);
    // No progress was possible, for instance when the last output filled the buffer exactly as the
    // input ran out. It is not damage.
    if (status == Z_BUF_ERROR) break;  // wants more input
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK && status != Z_STREAM_END) return false;
    if (!sink.write_all(std::string_view(out, sizeof out - stream->avail_out))) return false;
    // Used-up input with room left in the buffer means that nothing is held back; a full buffer
    // calls for another round.
    if (status == Z_STREAM_END) ended = true;
    else if (stream->avail_in == 0 && stream->avail_out != 0) break;
  }
  return true;
}

bool feed_bzip2(void* state, std::string_view input, bool, BoundedSink& sink, bool& ended) {
  auto* stream = static_cast<bz_stream*>(state);
  stream->next_in = const_cast<char*>(input.data());
  stream->avail_in = static_cast<unsigned>(input.size());
  char out[chunk_size];
  while (!ended) {
    stream->next_out = out;
    stream->avail_out = sizeof out;
    const int status = zip_codecs().BZ2_bzDecompress(stream);
    if (status == BZ_MEM_ERROR) throw std::bad_alloc();
    if (status != BZ_OK && status != BZ_STREAM_END) return false;
    if (!sink.write_all(std::string_view(out, sizeof out - stream->avail_out))) return false;
    if (status == BZ_STREAM_END) ended = true;
    // Stops once the chunk is used up and the buffer was not filled. After an exactly full buffer,
    // one more call picks up any output still held.
    if (stream->avail_in == 0 && stream->avail_out != 0) break;
  }
  return true;
}

bool feed_zstd(void* state, std::string_view input, bool, BoundedSink& sink, bool& ended) {
  auto* stream = static_cast<ZSTD_DStream*>(state);
  ZSTD_inBuffer in{input.data(), input.size(), 0};
  char out[chunk_size];
  // Does not stop at ended: 0 from the decoder marks the end of one frame, and another may follow
  // in the same chunk.
  while (true) {
    ZSTD_outBuffer buffer{out, sizeof out, 0};
    const std::size_t status = zip_codecs().ZSTD_decompressStream(stream, &buffer, &in);
    if (zip_codecs().ZSTD_isError(status)) return false;
    if (!sink.write_all(std::string_view(out, buffer.pos))) return false;
    if (status == 0) ended = true;
    // Room left in the buffer shows that the decoder has flushed all it can from this input.
    if (in.pos == in.size && buffer.pos < buffer.size) break;
  }
  return true;
}

// Bytes after the stream's end are a stream longer than its entry says.
bool feed_xz(void* state, std::string_view input, bool last, BoundedSink& sink, bool& ended) {
  if (ended) return input.empty();
  auto* stream = static_cast<lzma_stream*>(state);
  stream->next_in = reinterpret_cast<const std::uint8_t*>(input.data());
  stream->avail_in = input.size();
  char out[chunk_size];
  while (!ended) {
    stream->next_out = reinterpret_cast<std::uint8_t*>(out);
    stream->avail_out = sizeof out;
    // LZMA_FINISH tells the decoder that no input follows this chunk.
    const lzma_ret status = zip_codecs().lzma_code(stream, last ? LZMA_FINISH : LZMA_RUN);
    if (status == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (status != LZMA_OK && status != LZMA_STREAM_END) return false;
    if (!sink.write_all(std::string_view(out, sizeof out - stream->avail_out))) return false;
    if (status == LZMA_STREAM_END) ended = true;
    // On the last chunk the loop goes on without input until the stream ends or fails. A truncated
    // stream does not spin, because liblzma returns LZMA_BUF_ERROR once repeated calls make no
    // progress.
    if (stream->avail_in == 0 && stream->avail_out != 0 && !last) break;
  }
  // Input left over in this chunk is refused here; later chunks are refused by the test at the
  // top.
  return stream->avail_in == 0;
}

}  // namespace

bool ZipArchive::readable(std::uint64_t index) const noexcept {
  if (index >= entries_.size()) return false;
  const ZipEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (entry.flags & 1) return false;  // encrypted
  switch (entry.method) {
    // Must match the cases of the switch in read_entry: a method listed only here would be
    // reported there as damaged data.
    case 0: case 8: case 9: case 12: case 14: case 93: case 95:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> ZipArchive::read(std::uint64_t index) const {
  // With no bound from the caller, the declared size and the memory budget still limit the result.
  // The reason for a failure is dropped.
  auto bytes = read_member(index, UINT64_MAX);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<std::string, std::string> ZipArchive::read_member(std::uint64_t index, std::uint64_t bound,
                                                                bool check_crc) const {
  return read_entry(index, bound, true, check_crc);
}

// Decompresses the whole entry to verify its size and CRC-32, without asking for a result to be
// kept.
std::expected<void, std::string> ZipArchive::check_member(std::uint64_t index, std::uint64_t bound) const {
  auto read = read_entry(index, bound, false, true);
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

// Refuses what can be judged from the directory first, then asks the memory budget, decompresses,
// and last compares size and checksum. ok says that no step failed, and ended that the decoder saw
// the end of its stream; both are needed for success.
std::expected<std::string, std::string> ZipArchive::read_entry(std::uint64_t index, std::uint64_t bound, bool keep,
                                                               bool check_crc) const {
  if (index >= entries_.size()) return std::unexpected(std::string("zip: no entry ") + std::to_string(index));
  const ZipEntry& entry = entries_[static_cast<std::size_t>(index)];
  // Tested before readable, which also refuses encrypted entries, so that the message names the
  // real cause.
  if (entry.flags & 1) return std::unexpected(std::string("zip: the entry is encrypted"));
  if (!readable(index))
    return std::unexpected("zip: compression method " + std::to_string(entry.method) + " is not read here");
  if (entry.uncompressed > bound)
    return std::unexpected("zip: the entry's " + std::to_string(entry.uncompressed) +
                           " bytes decompressed exceed the bound of " + std::to_string(bound) + " bytes");
  // What is kept is asked of the reading open on this thread (or of a budget of
  // its own, where none is) before it is inflated, and charged as it grows.
  std::optional<MemoryBudget> reading;
  if (keep) reading.emplace();
  if (const auto passed = keep ? memory_budget_passed(entry.uncompressed) : std::nullopt)
    return std::unexpected(document_memory_message(*passed));
  const auto damaged = [] { return std::unexpected(std::string("zip: the entry's compressed data is damaged")); };
  // The sink's bound is the declared size, so a stream that inflates to more is stopped at that
  // point.
  BoundedSink sink(entry.uncompressed);
  // Deflate64 reads its back-references from what it wrote.
  sink.keep = keep || entry.method == 9;
  // inflate64 appends to the buffer directly and keeps no running checksum, so the CRC-32 of
  // method 9 is computed from the buffer at the end.
  sink.track_crc = check_crc && entry.method != 9;
  std::string chunk;
  // Feeds the compressed bytes in pieces of at most chunk_size: 150000 bytes go as 65536, 65536
  // and 18928, the third marked as last. With no compressed bytes consume is never called, so
  // ended stays false for the methods that rely on it.
  auto each_chunk = [&](auto&& consume) {
    for (std::uint64_t done = 0; done < entry.compressed;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, entry.compressed - done));
      if (!read_at(entry.data_offset + done, count, chunk)) return false;
      done += count;
      if (!consume(std::string_view(chunk), done == entry.compressed)) return false;
    }
    return true;
  };
  // Stored, Deflate and Deflate64 entries can be read without the libraries loaded on demand.
  if (entry.method != 0 && entry.method != 8 && entry.method != 9)
    if (std::string error; zip_codecs(error) == nullptr) return std::unexpected("zip: " + error);
  bool ended = false;
  bool ok = false;
  switch (entry.method) {
    case 0:
      ok = each_chunk([&](std::string_view bytes, bool) { return sink.write_all(bytes).has_value(); });
      // Stored data has no end marker; the size check below decides whether it is complete.
      ended = true;
      break;
    case 8: {
      z_stream stream{};
      // The negative window size selects raw Deflate, since zip entries carry no zlib header or
      // trailer.
      if (const int status = inflateInit2(&stream, -15); status != Z_OK) {
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        return damaged();
      }
      // Declared after the stream, so it runs while the stream still exists, also when the sink
      // throws.
      const AtExit end([&] { ::inflateEnd(&stream); });
      ok = each_chunk([&](std::string_view bytes, bool last) { return feed_inflate(&stream, bytes, last, sink, ended); });
      break;
    }
    case 9: {
      std::uint64_t done = 0;
      ok = inflate64(
          [&](std::string& out) {
            // Once everything has been handed out count is 0, and the empty chunk tells BitReader
            // that the input has ended.
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, entry.compressed - done));
            if (!read_at(entry.data_offset + done, count, out)) return false;
            done += count;
            return true;
          },
          sink);
      ended = ok;
      break;
    }
    case 12: {
      bz_stream stream{};
      if (const int status = zip_codecs().BZ2_bzDecompressInit(&stream, 0, 0); status != BZ_OK) {
        if (status == BZ_MEM_ERROR) throw std::bad_alloc();
        return damaged();
      }
      const AtExit end([&] { zip_codecs().BZ2_bzDecompressEnd(&stream); });
      ok = each_chunk([&](std::string_view bytes, bool last) { return feed_bzip2(&stream, bytes, last, sink, ended); });
      break;
    }
    case 14: {
      // A 4-byte version and properties length, the 5 properties of LZMA1,
      // then the raw stream, with or without its end marker.
      lzma_stream stream = LZMA_STREAM_INIT;
      const AtExit end([&] { zip_codecs().lzma_end(&stream); });
      std::string head;
      bool started = false;
      ok = each_chunk([&](std::string_view bytes, bool last) {
        if (started) return feed_xz(&stream, bytes, last, sink, ended);
        // Collects input until the 9 bytes of header are there; an entry that ends sooner fails.
        head.append(bytes);
        if (head.size() < 9) return !last;
        if (read_le(head, 2, 2) != 5) return false;
        lzma_options_lzma options{};
        const auto properties = static_cast<unsigned char>(head[4]);
        // One byte packs three numbers as (pb * 5 + lp) * 9 + lc. 93 gives lc 3, lp 0 and pb 2; a
        // value of 225 or more would put pb above 4.
        if (properties >= 9 * 5 * 5) return false;
        options.lc = properties % 9;
        options.lp = properties / 9 % 5;
        options.pb = properties / 45;
        // The decoder never looks further back than what it has written, so
        // the window need not pass the declared size.
        const std::uint64_t dictionary = read_le(head, 5, 4);
        // A stated dictionary of 64 MiB for an entry of 1 MiB becomes 1 MiB, while a tiny entry
        // still gets the library's minimum.
        options.dict_size = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min(dictionary, entry.uncompressed)));
        if (options.dict_size > xz_memory_limit) return false;
        // The size passed below lets the decoder stop without an end marker; this flag also
        // permits one.
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = static_cast<std::uint32_t>(entry.uncompressed);
        options.ext_size_high = static_cast<std::uint32_t>(entry.uncompressed >> 32);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (const lzma_ret status = zip_codecs().lzma_raw_decoder(&stream, filters); status != LZMA_OK) {
          if (status == LZMA_MEM_ERROR) throw std::bad_alloc();
          return false;
        }
        started = true;
        // The bytes after the header are already stream data, and last is passed on because the
        // whole entry may fit in one chunk.
        return feed_xz(&stream, std::string_view(head).substr(9), last, sink, ended);
      });
      break;
    }
    case 93: {
      // The decoder's state is all it allocates here: none is no memory.
      ZSTD_DStream* stream = zip_codecs().ZSTD_createDStream();
      if (stream == nullptr) throw std::bad_alloc();
      const AtExit end([&] { zip_codecs().ZSTD_freeDStream(stream); });
      ok = each_chunk([&](std::string_view bytes, bool last) { return feed_zstd(stream, bytes, last, sink, ended); });
      break;
    }
    case 95: {
      lzma_stream stream = LZMA_STREAM_INIT;
      // The flags of 0 ask for a single stream, so a second one after it is left as unused input,
      // which feed_xz refuses. A stream that needs more than the memory limit fails in lzma_code.
      if (const lzma_ret status = zip_codecs().lzma_stream_decoder(&stream, xz_memory_limit, 0); status != LZMA_OK) {
        if (status == LZMA_MEM_ERROR) throw std::bad_alloc();
        return damaged();
      }
      const AtExit end([&] { zip_codecs().lzma_end(&stream); });
      ok = each_chunk([&](std::string_view bytes, bool last) { return feed_xz(&stream, bytes, last, sink, ended); });
      break;
    }
    default:
      return damaged();  // not reached: `readable` said
  }
  // Checked first, since a write refused by the budget also leaves ok false and would otherwise be
  // reported as damage.
  if (sink.over_budget)
    if (const auto bound = memory_budget_refused()) return std::unexpected(document_memory_message(*bound));
  // Too few bytes count as a wrong size only when the decoder finished properly; a stream that
  // broke off is reported as damaged.
  if (sink.exceeded || (ok && ended && sink.written != entry.uncompressed))
    return std::unexpected("zip: the entry's data is longer or shorter than the " +
                           std::to_string(entry.uncompressed) + " bytes declared");
  if (!ok || !ended) return damaged();
  if (check_crc) {
    const std::uint32_t crc =
        entry.method == 9 ? static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(sink.buffer.data()),
                                                               sink.buffer.size()))
                          : sink.crc;
    if (crc != entry.crc32) return std::unexpected(std::string("zip: the entry's CRC-32 does not match its data"));
  }
  // Method 9 fills the buffer even when only checking, so it is emptied to give callers the same
  // empty result for all methods.
  if (!keep) sink.buffer.clear();
  return std::move(sink.buffer);
}

}  // namespace nilvo
