/*
 * Decompresses a gzip file, which may be several members in a row, into one string with zlib.
 * Input is fed in chunks and output passes through a fixed buffer, checked against the bound
 * before it is appended. One decoder serves all members and is reset between them; each way out
 * after its start ends it. Empty input fails as a truncated stream.
 */
#include "nilvo-archive/src/zip/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace nilvo {

namespace {

std::unexpected<GzipFailure> gzip_damaged(const z_stream& z, std::string_view fallback) {
  return std::unexpected(GzipFailure{GzipFailure::Kind::damaged,
                                     "gzip: " + std::string(z.msg != nullptr ? z.msg : fallback)});
}

}  // namespace

std::expected<std::string, GzipFailure> gunzip_members(std::string_view data, std::uint64_t bound,
                                                      std::uint64_t max_members) {
  std::string out;
  // The last member's ISIZE (its length modulo 2^32) as a hint only.
  if (data.size() >= 18) {
    const auto* tail = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
    // The last byte is widened before its shift, as a set top bit would not fit a signed int.
    // Bytes 0, 1, 0, 0 give 256.
    const std::uint64_t hint = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (std::uint64_t{tail[3]} << 24);
    // Capped by the bound, since the file can claim any length.
    out.reserve(static_cast<std::size_t>(std::min(hint, bound)));
  }
  z_stream z{};
  // 15 is the largest window and the added 16 makes zlib accept the gzip wrapper only.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return gzip_damaged(z, "cannot start the decoder");
  std::size_t at = 0;
  std::uint64_t members = 0;
  char buffer[65536];
  while (true) {
    // Counted before decoding, so exactly max_members pass and a limit of 0 refuses at once.
    if (++members > max_members) {
      inflateEnd(&z);
      return std::unexpected(GzipFailure{GzipFailure::Kind::too_many_members, {}});
    }
    int status = Z_OK;
    do {
      if (z.avail_in == 0) {
        // avail_in is a uInt, so longer input has to go in by pieces of at most UINT_MAX bytes.
        const std::size_t chunk = std::min<std::size_t>(data.size() - at, UINT_MAX);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(chunk);
        at += chunk;
      }
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        // Z_BUF_ERROR means no progress was possible; with all input used up, the member ends too
        // early.
        if (status == Z_BUF_ERROR && z.avail_in == 0 && at == data.size()) {
          inflateEnd(&z);
          return std::unexpected(GzipFailure{GzipFailure::Kind::damaged, "gzip: truncated stream"});
        }
        if (status != Z_BUF_ERROR) {
          auto failed = gzip_damaged(z, "damaged stream");
          inflateEnd(&z);
          return failed;
        }
      }
      const std::size_t made = sizeof buffer - z.avail_out;
      // Output of exactly `bound` bytes still passes, and `out` never grows beyond it.
      if (out.size() + made > bound) {
        inflateEnd(&z);
        return std::unexpected(GzipFailure{GzipFailure::Kind::too_large, {}});
      }
      out.append(buffer, made);
      if (status == Z_BUF_ERROR && made == 0 && z.avail_in == 0 && at == data.size()) {
        inflateEnd(&z);
        return std::unexpected(GzipFailure{GzipFailure::Kind::damaged, "gzip: truncated stream"});
      }
    } while (status != Z_STREAM_END);
    // Another member follows when input is left.
    if (z.avail_in == 0 && at == data.size()) break;
    // Keeps the unread input, so decoding goes on at the next member's header. Left-over bytes
    // that form no gzip member therefore fail as damaged.
    inflateReset(&z);
  }
  inflateEnd(&z);
  return out;
}

}  // namespace nilvo
