/*
 * Inflates gzip data made of one or more members laid end to end. GzipInflater::step works
 * piecewise on input and output room that the caller supplies, while gunzip_members loops over
 * step to collect a whole buffer under limits on size and member count. The zlib state, members_
 * and at_member_end_ carry over between steps. Damage comes back as a GzipFailure, and want of
 * memory is thrown as std::bad_alloc.
 */
#include "nilvo-zip/src/zip/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace nilvo {

struct GzipInflater::State {
  z_stream z{};
  bool ready = false;
};

GzipInflater::GzipInflater() : state_(std::make_unique<State>()) {
  // 15 is the largest window, 32 KiB; the added 16 makes zlib expect a gzip header and trailer.
  const int status = inflateInit2(&state_->z, 15 + 16);
  // Short of memory is the system's refusal, for the reading's entry to name.
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  state_->ready = status == Z_OK;
}

GzipInflater::~GzipInflater() {
  if (state_->ready) inflateEnd(&state_->z);
}

std::expected<std::size_t, GzipFailure> GzipInflater::step(std::string_view& input, char* out, std::size_t room) {
  z_stream& z = state_->z;
  if (!state_->ready) return std::unexpected(GzipFailure{GzipFailure::Kind::damaged, "gzip: cannot start the decoder"});
  if (members_ == 0) members_ = 1;
  if (at_member_end_) {
    // Returning 0 with at_member_end_ still set is how gunzip_members tells a finished stream from
    // a truncated one.
    if (input.empty()) return 0;
    inflateReset(&z);  // a further member follows
    at_member_end_ = false;
    ++members_;
  }
  // zlib counts in 32 bits, so longer input is offered in part; only what zlib consumed is removed
  // from the caller's view.
  const std::size_t offered = std::min<std::size_t>(input.size(), UINT_MAX);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(offered);
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
  const uInt had_out = z.avail_out;
  const int status = inflate(&z, Z_NO_FLUSH);
  input.remove_prefix(offered - z.avail_in);
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  if (status == Z_STREAM_END) {
    at_member_end_ = true;
  } else if (status != Z_OK && status != Z_BUF_ERROR) {
    return std::unexpected(
        GzipFailure{GzipFailure::Kind::damaged, std::string("gzip: ") + (z.msg != nullptr ? z.msg : "damaged stream")});
  }
  return had_out - z.avail_out;
}

std::expected<std::string, GzipFailure> gunzip_members(std::string_view data, std::uint64_t bound,
                                                      std::uint64_t max_members) {
  std::string out;
  // The last member's ISIZE (its length modulo 2^32) as a hint only.
  if (data.size() >= 18) {
    const auto* tail = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
    const std::uint64_t hint = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (std::uint64_t{tail[3]} << 24);
    out.reserve(static_cast<std::size_t>(std::min(hint, bound)));
  }
  GzipInflater inflater;
  char buffer[65536];
  while (true) {
    auto made = inflater.step(data, buffer, sizeof buffer);
    if (!made) return std::unexpected(std::move(made.error()));
    if (inflater.members() > max_members) return std::unexpected(GzipFailure{GzipFailure::Kind::too_many_members, {}});
    if (out.size() + *made > bound) return std::unexpected(GzipFailure{GzipFailure::Kind::too_large, {}});
    out.append(buffer, *made);
    // A full buffer may mean zlib still holds output, so another round is made even when the input
    // is used up.
    if (data.empty() && *made < sizeof buffer) {
      if (inflater.at_member_end()) break;
      if (*made == 0) return std::unexpected(GzipFailure{GzipFailure::Kind::damaged, "gzip: truncated stream"});
    }
  }
  return out;
}

}  // namespace nilvo
