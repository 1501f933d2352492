/*
 * Lists a tar, plain or compressed, as a tree of members whose bytes are held in memory. open_tar
 * picks a source (a descriptor or bytes already held), wraps it in the decoder for the
 * compression, and hands the resulting Stream to list_tar, which walks it block by block from
 * front to back. Xz takes another path: its stream is decoded whole first, because the sizes it
 * declares stand at its end. A compressed stream whose first block is no tar header is listed as
 * one lone file. Content is claimed from one DecompressionBudget along the way, so a refusal ends
 * the listing with an error.
 */
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/loading/loading.hpp"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace nilvo {

namespace {

// What a tar reading keeps in memory, for the budget's refusal.
constexpr std::string_view tar_held = "a tar or 7z archive";

// The codec functions this code calls through tar_codecs(). Gzip needs none of them, as it goes
// through GzipInflater.
#define NILVO_TAR_CODEC_FUNCTIONS(X) \
  X(BZ2_bzDecompress) X(BZ2_bzDecompressEnd) X(BZ2_bzDecompressInit) X(ZSTD_createDStream) \
  X(ZSTD_decompressStream) X(ZSTD_freeDStream) X(ZSTD_getErrorName) X(ZSTD_isError) X(lzma_code) \
  X(lzma_end) X(lzma_stream_decoder)
NILVO_LIBRARY_TABLE(TarCodecFunctions, NILVO_TAR_CODEC_FUNCTIONS)

// libbz2, liblzma and libzstd, loaded by the first compressed tar (open_tar_archive).
NILVO_LIBRARY_ACCESS(TarCodecFunctions, tar_codecs, "compression", "compression")

constexpr std::uint64_t extended_header_bound = 1048576;

using ReadResult = std::expected<std::size_t, IoError>;

// A byte stream the tar reader pulls from, through fixed buffers.
class Stream {
 public:
  // Streams are held and destroyed as unique_ptr<Stream>; without a virtual destructor the
  // descriptor and the decoder states below would not be released.
  virtual ~Stream() = default;
  // Up to `count` bytes; 0 at the end.
  virtual ReadResult read(char* out, std::size_t count) = 0;
};

// Owns the descriptor it is given: the destructor closes it, so whoever passes it in must not.
class FileStream : public Stream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { ::close(fd_); }
  // May return fewer bytes than asked before the end; read_exact and read_up_to loop for that
  // reason.
  ReadResult read(char* out, std::size_t count) override {
    const ssize_t got = ::read(fd_, out, count);
    if (got < 0) return std::unexpected(IoError::from_errno(errno));
    return static_cast<std::size_t>(got);
  }

 private:
  int fd_;
};

// Serves held bytes as a stream. at_ stays at or below bytes_.size(), so the subtraction in read
// cannot wrap: with 10 bytes and at_ 8, a read of 5 gives 2, and the next gives 0.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  ReadResult read(char* out, std::size_t count) override {
    const std::size_t n = std::min(count, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, out);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Code 0 stands where an errno would: the fault is in the data, not in a system call.
IoError decoder_error(std::string text) { return IoError(0, std::move(text)); }

// The shared member loop (nilvo-archive/src/zip) over the file's chunks.
class GzipStream : public Stream {
 public:
  explicit GzipStream(std::unique_ptr<Stream> file) : file_(std::move(file)) {}
  ReadResult read(char* out, std::size_t count) override {
    std::size_t produced = 0;
    // A return of 0 means the end to the caller, so the loop goes on while input, such as a
    // member's header, has yielded no output yet.
    while (produced == 0 && count > 0) {
      if (pending_.empty()) {
        auto got = file_->read(input_, sizeof input_);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) {
          // The file may end between gzip members but not inside one.
          if (!inflater_.at_member_end()) return std::unexpected(decoder_error("gzip: truncated stream"));
          break;
        }
        // pending_ looks into input_, so input_ is refilled only once pending_ is empty; reading
        // earlier would overwrite bytes not yet inflated.
        pending_ = std::string_view(input_, *got);
      }
      auto made = inflater_.step(pending_, out, count);
      if (!made) return std::unexpected(decoder_error(std::move(made.error().message)));
      produced = *made;
    }
    return produced;
  }

 private:
  std::unique_ptr<Stream> file_;
  GzipInflater inflater_;
  char input_[32768];
  std::string_view pending_;
};

// Decodes bzip2 streams laid end to end as one. When a stream ends and more input follows, the
// decoder is started afresh on the rest.
class Bzip2Stream : public Stream {
 public:
  explicit Bzip2Stream(std::unique_ptr<Stream> file) : file_(std::move(file)) {
    // z_ is zeroed by its initializer before this runs, and the null allocator fields make libbz2
    // use its default allocator.
    tar_codecs().BZ2_bzDecompressInit(&z_, 0, 0);
  }
  ~Bzip2Stream() override { tar_codecs().BZ2_bzDecompressEnd(&z_); }
  ReadResult read(char* out, std::size_t count) override {
    z_.next_out = out;
    z_.avail_out = static_cast<unsigned>(count);
    // avail_out still equal to count means that nothing was written yet; returning then would look
    // like the end of the data.
    while (z_.avail_out == count) {
      if (z_.avail_in == 0) {
        auto got = file_->read(input_, sizeof input_);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) {
          // ended_ starts false, so an empty file counts as truncated here, unlike in ZstdStream.
          if (!ended_) return std::unexpected(decoder_error("bzip2: truncated stream"));
          break;
        }
        z_.next_in = input_;
        z_.avail_in = static_cast<unsigned>(*got);
      }
      // Reached only with input at hand, so the end of the last stream does not start a decoder
      // that has nothing to read.
      if (ended_) {
        tar_codecs().BZ2_bzDecompressEnd(&z_);
        // Resetting z_ clears its pointers, so the unread input is saved first and put back after
        // the new start. The output goes back to its full range, which loses nothing, as this call
        // has written nothing yet.
        const char* next = z_.next_in;
        const unsigned left = z_.avail_in;
        z_ = bz_stream{};
        tar_codecs().BZ2_bzDecompressInit(&z_, 0, 0);
        z_.next_in = const_cast<char*>(next);
        z_.avail_in = left;
        z_.next_out = out;
        z_.avail_out = static_cast<unsigned>(count);
        ended_ = false;
      }
      const int status = tar_codecs().BZ2_bzDecompress(&z_);
      if (status == BZ_STREAM_END) ended_ = true;
      else if (status != BZ_OK) return std::unexpected(decoder_error("bzip2: damaged stream"));
    }
    return count - z_.avail_out;
  }

 private:
  std::unique_ptr<Stream> file_;
  bz_stream z_{};
  char input_[8192];
  bool ended_ = false;
};

class ZstdStream : public Stream {
 public:
  explicit ZstdStream(std::unique_ptr<Stream> file) : file_(std::move(file)), z_(tar_codecs().ZSTD_createDStream()) {}
  ~ZstdStream() override { tar_codecs().ZSTD_freeDStream(z_); }
  ReadResult read(char* out, std::size_t count) override {
    ZSTD_outBuffer buffer{out, count, 0};
    // A call to the decoder may take input without giving output, so the loop runs until there is
    // a byte to return.
    while (buffer.pos == 0) {
      if (in_.pos == in_.size) {
        auto got = file_->read(input_, sizeof input_);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) {
          if (!frame_done_) return std::unexpected(decoder_error("zstd: truncated stream"));
          break;
        }
        // in_ points into input_ and keeps its position between calls; the buffer is refilled once
        // in_ is used up.
        in_ = ZSTD_inBuffer{input_, *got, 0};
      }
      const std::size_t status = tar_codecs().ZSTD_decompressStream(z_, &buffer, &in_);
      if (tar_codecs().ZSTD_isError(status))
        return std::unexpected(decoder_error(std::string("zstd: ") + tar_codecs().ZSTD_getErrorName(status)));
      // The decoder returns 0 when a frame is decoded and flushed in full, and the end of the file
      // is accepted in that state alone. Further input simply begins the next frame.
      frame_done_ = status == 0;
    }
    return buffer.pos;
  }

 private:
  std::unique_ptr<Stream> file_;
  ZSTD_DStream* z_;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  char input_[32768];
  // Starts true, so an empty file reads as a clean end with no bytes.
  bool frame_done_ = true;
};

// Reads exactly `count` bytes; false at a clean end before any byte.
std::expected<bool, IoError> read_exact(Stream& stream, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    auto got = stream.read(out + done, count - done);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) {
      // Only an end on the first read is clean; after some bytes the same end means that the block
      // was cut.
      if (done == 0) return false;
      return std::unexpected(IoError(0, "tar: truncated archive"));
    }
    done += *got;
  }
  return true;
}

// Rounds up to whole 512-byte blocks: 0 stays 0, 1 becomes 512, 513 becomes 1024. A size too near
// the top to round gives UINT64_MAX rather than wrapping to a small number, so reading it runs
// into the end of the stream and fails.
std::uint64_t padded(std::uint64_t size) { return size > UINT64_MAX - 511 ? UINT64_MAX : (size + 511) / 512 * 512; }

// Reads the member's content, then skips its padding; `keep` null drops it.
std::expected<void, IoError> read_content(Stream& stream, std::uint64_t size, std::string* keep) {
  char buffer[8192];
  const std::uint64_t total = padded(size);
  for (std::uint64_t done = 0; done < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, total - done));
    auto got = read_exact(stream, buffer, n);
    if (!got) return std::unexpected(std::move(got.error()));
    // An end between two chunks is clean to read_exact, but the header promised more bytes, so
    // here it is a truncation.
    if (!*got) return std::unexpected(IoError(0, "tar: truncated archive"));
    // Padding is read but not kept. For a size of 9000 the total is 9216: the first pass keeps
    // 8192 bytes, the second reads 1024 and keeps 808.
    if (keep && done < size) keep->append(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, size - done)));
    done += n;
  }
  return {};
}

// Reads a number field in either of its two forms: binary, big-endian, when the top bit of the
// first byte is set, or else octal digits after optional spaces. "0000644 " gives 420. None means
// that the number is too large.
std::optional<std::uint64_t> header_number(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80)) {
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < field.size(); ++i) {
      // With a bit set in the top byte, the next shift by 8 would drop it.
      if (value >> 56) return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool any = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Stops at 2^60, before the multiplication by 8 could overflow.
    if (value >> 60) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  // A field with no digits, such as one of spaces or zero bytes, counts as 0 and not as damage.
  if (!any) return std::uint64_t{0};
  return value;
}

// Sums the 512 header bytes as unsigned values and compares the sum with the stored one. The block
// must have all 512 bytes.
bool checksum_holds(const char* block) {
  auto stored = header_number(std::string_view(block + 148, 8));
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The eight bytes of the checksum field count as spaces, since the sum is made before it is
  // written there. A block of zeros thus sums to 256 while its field reads 0, and fails.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  return sum == *stored;
}

// A field that fills its width has no terminator, so the width ends the scan too.
std::string c_field(const char* at, std::size_t width) {
  std::size_t n = 0;
  while (n < width && at[n] != '\0') ++n;
  return std::string(at, n);
}

// The "path" record of a pax header, if any.
std::optional<std::string> pax_path(std::string_view records) {
  std::optional<std::string> path;
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    if (space == std::string_view::npos) break;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < space; ++i) {
      // Stopping once length passes the bytes left also keeps the multiplication by 10 from
      // overflowing on a long run of digits.
      if (records[i] < '0' || records[i] > '9' || length > records.size()) return path;
      length = length * 10 + static_cast<std::uint64_t>(records[i] - '0');
    }
    // A length that does not reach past the space would wrap the subtraction below, and a length
    // of 0 would leave the loop in place.
    if (length <= space || length > records.size()) break;
    std::string_view record = records.substr(space + 1, static_cast<std::size_t>(length) - space - 1);
    if (record.ends_with('\n')) record.remove_suffix(1);
    if (record.starts_with("path=")) path = std::string(record.substr(5));
    records.remove_prefix(static_cast<std::size_t>(length));
  }
  return path;
}

// Up to `count` bytes, fewer only at the end of the stream.
ReadResult read_up_to(Stream& stream, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    auto got = stream.read(out + done, count - done);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

// A compressed stream that holds no tar: its one file, under the name the
// compressed file's has without its compression's extension.
ArchiveResult list_lone_file(Stream& stream, std::string head, std::string_view name, DecodeOptions options,
                             DecompressionBudget& budget) {
  // head holds the bytes already taken from the stream to look for a tar header. They cannot be
  // read again, so they are claimed and become the start of the content.
  std::string inner = lone_inner_name(name);
  if (auto refused = budget.claim(inner, head.size(), tar_held)) return std::unexpected(std::move(*refused));
  // The file is held whole: past the reading's memory budget it is refused
  // as it grows, not once the archives' budget is spent.
  const std::uint64_t held_bound = document_memory_bound();
  std::string content = std::move(head);
  char buffer[65536];
  while (true) {
    auto got = stream.read(buffer, sizeof buffer);
    if (!got) return std::unexpected(ArchiveError::io(std::move(got.error())));
    if (*got == 0) break;
    // Tested before the append, so the held content does not grow past the bound by a chunk.
    if (content.size() + *got > held_bound)
      return std::unexpected(ArchiveError::io(IoError(0, inner + ": " + document_memory_message(held_bound))));
    // The full size is not known ahead, so the budget is claimed chunk by chunk.
    if (auto refused = budget.claim(inner, *got, tar_held)) return std::unexpected(std::move(*refused));
    content.append(buffer, *got);
  }
  MemberTreeBuilder tree = new_tree();
  MemberTexts members;
  // Taken before the content is moved into the members.
  const std::uint64_t size = content.size();
  const std::uint64_t slot = members.add_member(options, inner, std::move(content));
  add_file(tree, inner, slot, size, std::nullopt);
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(members));
}

// `lone_name` set: a compressed stream, which may hold one file instead of a tar.
ArchiveResult list_tar(Stream& stream, DecodeOptions options, DecompressionBudget& budget,
                       std::optional<std::string_view> lone_name = std::nullopt) {
  MemberTreeBuilder tree = new_tree();
  MemberTexts members;
  // The name from an 'L' or 'x' header, kept for the member that follows it.
  std::optional<std::string> long_name;
  char block[512];
  auto io = [](IoError error) { return std::unexpected(ArchiveError::io(std::move(error))); };
  bool first = true;
  while (true) {
    if (first && lone_name) {
      // The first block tells a tar from a lone file.
      first = false;
      auto got = read_up_to(stream, block, sizeof block);
      if (!got) return io(std::move(got.error()));
      // A short stream or a block that is no header means a lone file. Without lone_name the same
      // block goes to the checks below, and a bad one is an error.
      if (*got < sizeof block || !tar_header_holds(std::string_view(block, sizeof block)))
        return list_lone_file(stream, std::string(block, *got), *lone_name, std::move(options), budget);
    } else {
      auto got = read_exact(stream, block, sizeof block);
      if (!got) return io(std::move(got.error()));
      // An archive that stops at a block boundary without a closing zero block is accepted as
      // ended.
      if (!*got) break;
    }
    // The first zero block ends the listing. This test must precede the checksum, which such a
    // block fails.
    if (std::all_of(block, block + 512, [](char c) { return c == 0; })) break;
    if (!checksum_holds(block)) return io(IoError(0, "tar: damaged header"));
    auto size = header_number(std::string_view(block + 124, 12));
    if (!size) return io(IoError(0, "tar: damaged header"));
    const char type = block[156];
    // These headers describe other members and are not members themselves: 'L' and 'K' carry a
    // long name and link name, 'x' and 'g' pax records. All are read to reach the next header, but
    // only 'L' and 'x' can set a name.
    if (type == 'L' || type == 'x' || type == 'K' || type == 'g') {
      // Their content is held in memory and not claimed from the budget, so its size is bounded
      // before it is read.
      if (*size > extended_header_bound)
        return io(IoError(0, "tar: extended header of " + std::to_string(*size) + " bytes exceeds 1048576"));
      std::string content;
      if (auto read = read_content(stream, *size, &content); !read) return io(std::move(read.error()));
      if (type == 'L') long_name = c_field(content.data(), content.size());
      if (type == 'x')
        if (auto path = pax_path(content)) long_name = std::move(*path);
      continue;
    }
    std::string raw;
    // The kept name goes to the next member header of whatever type, even one skipped below, so it
    // cannot pass on to a later member.
    if (long_name) {
      raw = std::move(*long_name);
      long_name.reset();
    } else {
      raw = c_field(block, 100);
      // A ustar header splits a long path: prefix "a/b" and name "c.txt" make "a/b/c.txt".
      if (std::string_view(block + 257, 5) == "ustar") {
        const std::string prefix = c_field(block + 345, 155);
        if (!prefix.empty()) raw = prefix + "/" + raw;
      }
    }
    // Older tars mark a regular file with a zero byte instead of '0'.
    const bool regular = type == '0' || type == '\0';
    const bool directory = type == '5';
    if (!regular && !directory) {
      // Links, devices and the like are not listed, but any content they declare must be passed
      // over, or the next read would not start on a header.
      if (auto skip = read_content(stream, *size, nullptr); !skip) return io(std::move(skip.error()));
      continue;
    }
    auto name = decode_text_bytes(options, "", raw);
    if (!name) return std::unexpected(ArchiveError::name(std::move(name.error())));
    if (directory) {
      ensure_dir(tree, name->text);
      if (auto skip = read_content(stream, *size, nullptr); !skip) return io(std::move(skip.error()));
      continue;
    }
    // Claimed from the header's size before the content is read, so a huge declared size is
    // refused without holding any of it.
    if (auto refused = budget.claim(name->text, *size, tar_held)) return std::unexpected(std::move(*refused));
    std::string content;
    if (auto read = read_content(stream, *size, &content); !read) return io(std::move(read.error()));
    // Taken before the content is moved away in the next statement.
    const std::uint64_t size_read = content.size();
    const std::uint64_t slot = members.add_member(options, name->text, std::move(content));
    add_file(tree, name->text, slot, size_read, std::nullopt);
  }
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(members));
}

// A variable-length integer at `at`, moving `at` past it; none past `end` or past 9 bytes.
std::optional<std::uint64_t> xz_varint(std::string_view bytes, std::size_t& at, std::size_t end) {
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= end) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= std::uint64_t(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

}  // namespace

// Tells whether a tar starts here. The length test comes first because checksum_holds reads 512
// bytes unasked.
bool tar_header_holds(std::string_view block) {
  if (block.size() < 512) return false;
  if (std::all_of(block.begin(), block.begin() + 512, [](char c) { return c == 0; })) return false;
  return checksum_holds(block.data());
}

// Drops the folders, then one compression extension in any letter case: "dir/notes.txt.GZ" gives
// "notes.txt" and "x.tgz" gives "x". Other extensions stay, and so does a name whose only dot
// comes first, such as ".gz".
std::string lone_inner_name(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return base;
  std::string extension = base.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "gz" || extension == "xz" || extension == "bz2" || extension == "zst" || extension == "tgz" ||
      extension == "txz" || extension == "tbz2" || extension == "tzst" || extension == "z")
    return base.substr(0, dot);
  return base;
}

// Adds up the uncompressed sizes that the xz indexes declare, without decoding. It walks from the
// end, as each stream's footer leads to its index and the index to the stream's start. The flag is
// false when a step does not fit, and the total is then partial.
std::pair<bool, std::uint64_t> xz_declared_size(std::string_view bytes) {
  std::uint64_t total = 0;
  std::uint64_t streams = 0;
  std::size_t end = bytes.size();
  while (end > 11) {
    // Padding of zero bytes, in groups of four, may follow a stream.
    while (end >= 4 && bytes.substr(end - 4, 4) == std::string_view("\0\0\0\0", 4)) {
      if (end - 4 < 12) return {streams > 0, total};
      end -= 4;
    }
    if (bytes[end - 2] != 'Y' || bytes[end - 1] != 'Z') return {false, total};
    // The footer stores the index size in units of four bytes, less one: a stored 1 means 8 bytes.
    const std::uint64_t index_size = (read_le(bytes, end - 8, 4) + 1) * 4;
    const std::size_t footer = end - 12;
    if (index_size > footer) return {false, total};
    const std::size_t index = footer - static_cast<std::size_t>(index_size);
    if (bytes[index] != 0) return {false, total};
    std::size_t at = index + 1;
    auto records = xz_varint(bytes, at, footer);
    if (!records) return {false, total};
    std::uint64_t blocks = 0;
    // A false record count cannot keep this running: each record takes at least two bytes, and
    // xz_varint fails at the footer.
    for (std::uint64_t r = 0; r < *records; ++r) {
      auto unpadded = xz_varint(bytes, at, footer);
      auto uncompressed = xz_varint(bytes, at, footer);
      if (!unpadded || !uncompressed) return {false, total};
      if (*unpadded > UINT64_MAX - 3) return {false, total};
      // Blocks are padded to four bytes in the file, but the index gives their size without the
      // padding: 41 takes up 44.
      const std::uint64_t rounded = (*unpadded + 3) / 4 * 4;
      if (total > UINT64_MAX - *uncompressed || blocks > UINT64_MAX - rounded) return {false, total};
      total += *uncompressed;
      blocks += rounded;
    }
    // The blocks and the 12-byte stream header must fit before the index. In a 76-byte stream with
    // an 8-byte index at 56 and a block of 44, exactly 12 are left, and end becomes 0.
    if (blocks > index || index - blocks < 12) return {false, total};
    ++streams;
    end = index - static_cast<std::size_t>(blocks) - 12;
  }
  return {streams > 0, total};
}

namespace {

// A tar read from its file (`bytes` none) or from bytes held in memory; one
// reading for both, so a member archive opens as the same file alone would.
ArchiveResult open_tar(std::string_view path, std::optional<std::string> bytes, TarCompression compression,
                       DecodeOptions options, DecompressionBudget& budget) {
  // The whole xz stream is held while its members are listed: what is left of
  // the budget bounds it, and its members are claimed again as they are read.
  const std::uint64_t bound = budget.remaining();
  std::unique_ptr<Stream> file;
  if (!bytes) {
    const std::string name(path);
    struct stat info {};
    auto fd = open_regular_file(name, info);
    if (!fd) return std::unexpected(ArchiveError::io(std::move(fd.error())));
    file = std::make_unique<FileStream>(*fd);
  } else if (compression != TarCompression::xz) {
    file = std::make_unique<MemoryStream>(std::move(*bytes));
  }
  // Loaded before any decoder is built, since their constructors call the library and have no way
  // to report that it is absent.
  if (compression != TarCompression::plain && compression != TarCompression::gzip)
    if (std::string error; tar_codecs(error) == nullptr) return std::unexpected(ArchiveError::io(IoError(0, error)));
  std::unique_ptr<Stream> stream;
  switch (compression) {
    case TarCompression::plain:
      stream = std::move(file);
      break;
    case TarCompression::gzip:
      stream = std::make_unique<GzipStream>(std::move(file));
      break;
    case TarCompression::bzip2:
      stream = std::make_unique<Bzip2Stream>(std::move(file));
      break;
    case TarCompression::zstd:
      stream = std::make_unique<ZstdStream>(std::move(file));
      break;
    case TarCompression::xz: {
      std::string compressed;
      if (bytes) {
        compressed = std::move(*bytes);
      } else {
        // One byte past the bound is enough to tell a file that is too large from one that just
        // fits. At UINT64_MAX the addition would wrap to 0.
        auto read = read_file_prefix(path, bound == UINT64_MAX ? bound : bound + 1);
        if (!read) return std::unexpected(ArchiveError::io(std::move(read.error())));
        compressed = std::move(*read);
      }
      char buffer[65536];
      const auto [ok, declared] = xz_declared_size(compressed);
      // The size is tested before the missing index: a prefix cut at the bound usually lacks its
      // footer and would otherwise be reported as truncated.
      if (compressed.size() > bound || (ok && declared > bound))
        return std::unexpected(ArchiveError::too_large("(xz stream)", bound, tar_held));
      // No index at the end: the stream was cut (or its end damaged), not too large.
      if (!ok) return std::unexpected(ArchiveError::io(IoError(0, "xz: truncated stream")));
      BoundedSink sink(bound);
      lzma_stream z = LZMA_STREAM_INIT;
      // The flag makes the decoder go on through streams laid end to end, which xz_declared_size
      // adds up as well.
      if (tar_codecs().lzma_stream_decoder(&z, xz_memory_limit, LZMA_CONCATENATED) != LZMA_OK)
        return std::unexpected(ArchiveError::io(IoError(0, "xz: cannot start the decoder")));
      z.next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
      z.avail_in = compressed.size();
      lzma_ret status = LZMA_OK;
      while (status == LZMA_OK) {
        z.next_out = reinterpret_cast<std::uint8_t*>(buffer);
        z.avail_out = sizeof buffer;
        // All the input is already there, so LZMA_FINISH is passed from the first call; with
        // concatenated streams the decoder needs it to report the end.
        status = tar_codecs().lzma_code(&z, LZMA_FINISH);
        if ((status == LZMA_OK || status == LZMA_STREAM_END) &&
            !sink.write_all(std::string_view(buffer, sizeof buffer - z.avail_out)))
          break;
      }
      // Comes before the returns below, so the decoder is freed on each of them.
      tar_codecs().lzma_end(&z);
      // Asked before the status: when the sink refuses bytes the loop may stop at LZMA_OK, which
      // would read as damage.
      if (sink.exceeded) return std::unexpected(ArchiveError::too_large("(xz stream)", bound, tar_held));
      if (status != LZMA_STREAM_END) {
        std::string text = status == LZMA_MEMLIMIT_ERROR ? "xz: memory limit reached" : "xz: damaged stream";
        return std::unexpected(ArchiveError::io(IoError(0, std::move(text))));
      }
      stream = std::make_unique<MemoryStream>(std::move(sink.buffer));
      break;
    }
  }
  // A plain tar gets no lone name, so a bad first header in it is an error and not a file to list.
  std::optional<std::string_view> lone;
  if (compression != TarCompression::plain) lone = path;
  return list_tar(*stream, std::move(options), budget, lone);
}

}  // namespace

ArchiveResult open_tar_archive(std::string_view path, TarCompression compression, DecodeOptions options,
                               DecompressionBudget& budget) {
  return open_tar(path, std::nullopt, compression, std::move(options), budget);
}

// With the bytes given, the name opens nothing; it serves to name the file of a compressed stream
// that holds no tar.
ArchiveResult open_tar_bytes(std::string_view name, std::string bytes, TarCompression compression,
                             DecodeOptions options, DecompressionBudget& budget) {
  return open_tar(name, std::move(bytes), compression, std::move(options), budget);
}

}  // namespace nilvo
