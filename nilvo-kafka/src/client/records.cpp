#include "nilvo-kafka/src/client/records.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-kafka/src/client/wire.hpp"

#include <lz4frame.h>
#include <snappy-c.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <set>

namespace nilvo {

namespace {

#define NILVO_KAFKA_CODEC_FUNCTIONS(X) \
  X(LZ4F_createDecompressionContext) X(LZ4F_decompress) X(LZ4F_freeDecompressionContext) \
  X(LZ4F_getErrorName) X(LZ4F_isError) X(ZSTD_createDStream) X(ZSTD_decompressStream) X(ZSTD_freeDStream) \
  X(ZSTD_getErrorName) X(ZSTD_isError) X(snappy_uncompress) X(snappy_uncompressed_length) \
  X(snappy_validate_compressed_buffer)
NILVO_LIBRARY_TABLE(KafkaCodecFunctions, NILVO_KAFKA_CODEC_FUNCTIONS)

// liblz4, libsnappy and libzstd, loaded by the first compressed batch (decompress).
NILVO_LIBRARY_ACCESS(KafkaCodecFunctions, kafka_codecs, "compression", "compression")


KafkaClientError bad_batch(std::string why) { return KafkaClientError::invalid_response(std::move(why)); }

KafkaClientError too_large() {
  return bad_batch("decompressed batch exceeds " + std::to_string(kafka_max_batch_bytes) + " bytes");
}

KafkaResult<void> gunzip(std::string_view in, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return std::unexpected(bad_batch("Cannot read data: gzip set-up failed"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[65536];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&z);
      return std::unexpected(bad_batch("Cannot read data: gzip data is corrupt"));
    }
    out.append(buffer, sizeof buffer - z.avail_out);
    if (out.size() > kafka_max_batch_bytes) {
      inflateEnd(&z);
      return std::unexpected(too_large());
    }
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return std::unexpected(bad_batch("Cannot read data: gzip data is cut short"));
    }
  }
  inflateEnd(&z);
  return {};
}

KafkaResult<void> unzstd(std::string_view in, std::string& out) {
  ZSTD_DStream* z = kafka_codecs().ZSTD_createDStream();
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  char buffer[65536];
  std::size_t status = 1;
  while (input.pos < input.size || status != 0) {
    ZSTD_outBuffer output{buffer, sizeof buffer, 0};
    status = kafka_codecs().ZSTD_decompressStream(z, &output, &input);
    if (kafka_codecs().ZSTD_isError(status)) {
      kafka_codecs().ZSTD_freeDStream(z);
      return std::unexpected(
          bad_batch(std::string("Cannot read data: zstd: ") + kafka_codecs().ZSTD_getErrorName(status)));
    }
    out.append(buffer, output.pos);
    if (out.size() > kafka_max_batch_bytes) {
      kafka_codecs().ZSTD_freeDStream(z);
      return std::unexpected(too_large());
    }
    if (input.pos == input.size && output.pos == 0 && status != 0) {
      kafka_codecs().ZSTD_freeDStream(z);
      return std::unexpected(bad_batch("Cannot read data: zstd data is cut short"));
    }
  }
  kafka_codecs().ZSTD_freeDStream(z);
  return {};
}

KafkaResult<void> unlz4(std::string_view in, std::string& out) {
  LZ4F_dctx* z = nullptr;
  if (kafka_codecs().LZ4F_isError(kafka_codecs().LZ4F_createDecompressionContext(&z, LZ4F_VERSION)))
    return std::unexpected(bad_batch("Cannot read data: lz4 set-up failed"));
  char buffer[65536];
  std::size_t at = 0;
  std::size_t hint = 1;
  while (at < in.size() && hint != 0) {
    std::size_t out_size = sizeof buffer;
    std::size_t in_size = in.size() - at;
    hint = kafka_codecs().LZ4F_decompress(z, buffer, &out_size, in.data() + at, &in_size, nullptr);
    if (kafka_codecs().LZ4F_isError(hint)) {
      kafka_codecs().LZ4F_freeDecompressionContext(z);
      return std::unexpected(
          bad_batch(std::string("Cannot read data: lz4: ") + kafka_codecs().LZ4F_getErrorName(hint)));
    }
    at += in_size;
    out.append(buffer, out_size);
    if (out.size() > kafka_max_batch_bytes) {
      kafka_codecs().LZ4F_freeDecompressionContext(z);
      return std::unexpected(too_large());
    }
    if (in_size == 0 && out_size == 0) break;
  }
  kafka_codecs().LZ4F_freeDecompressionContext(z);
  if (hint != 0) return std::unexpected(bad_batch("Cannot read data: lz4 data is cut short"));
  return {};
}

KafkaResult<void> unsnappy_raw(std::string_view in, std::string& out) {
  std::size_t size = 0;
  if (kafka_codecs().snappy_uncompressed_length(in.data(), in.size(), &size) != SNAPPY_OK)
    return std::unexpected(bad_batch("Cannot read data: snappy data is corrupt"));
  if (out.size() + size > kafka_max_batch_bytes) return std::unexpected(too_large());
  // The declared size is the sender's word: the block is checked to decode to it
  // before that much is allocated.
  if (kafka_codecs().snappy_validate_compressed_buffer(in.data(), in.size()) != SNAPPY_OK)
    return std::unexpected(bad_batch("Cannot read data: snappy data is corrupt"));
  const std::size_t before = out.size();
  out.resize(before + size);
  std::size_t written = size;
  if (kafka_codecs().snappy_uncompress(in.data(), in.size(), out.data() + before, &written) != SNAPPY_OK ||
      written != size)
    return std::unexpected(bad_batch("Cannot read data: snappy data is corrupt"));
  return {};
}

// Raw Snappy, or the framed form Java producers write: a 16-byte header
// ("\x82SNAPPY\0", two versions), then chunks each with a 4-byte length.
KafkaResult<void> unsnappy(std::string_view in, std::string& out) {
  constexpr std::string_view magic("\x82SNAPPY\0", 8);
  if (!in.starts_with(magic)) return unsnappy_raw(in, out);
  KafkaReader r(in.substr(std::min<std::size_t>(16, in.size())));
  if (in.size() < 16) return std::unexpected(bad_batch("Cannot read data: framed snappy header cut short"));
  while (r.left() > 0) {
    NILVO_KAFKA_TRY(length, r.i32());
    if (*length < 0) return std::unexpected(bad_batch("Cannot read data: negative snappy chunk length"));
    NILVO_KAFKA_TRY(chunk, r.raw(static_cast<std::size_t>(*length)));
    if (auto ok = unsnappy_raw(*chunk, out); !ok) return ok;
  }
  return {};
}

KafkaResult<void> decompress(int codec, std::string_view in, std::string& out) {
  if (codec >= 2 && codec <= 4)
    if (std::string error; kafka_codecs(error) == nullptr)
      return std::unexpected(bad_batch("Cannot read data: " + error));
  out.clear();
  switch (codec) {
    case 1: return gunzip(in, out);
    case 2: return unsnappy(in, out);
    case 3: return unlz4(in, out);
    case 4: return unzstd(in, out);
    default: return std::unexpected(bad_batch("Cannot read data: unknown compression " + std::to_string(codec)));
  }
}

KafkaResult<std::optional<std::string_view>> varint_bytes(KafkaReader& r) {
  NILVO_KAFKA_TRY(n, r.varint());
  if (*n == -1) return std::optional<std::string_view>{};
  if (*n < 0) return std::unexpected(bad_batch("Cannot read data: negative length " + std::to_string(*n)));
  NILVO_KAFKA_TRY(b, r.raw(static_cast<std::size_t>(*n)));
  return std::optional<std::string_view>(*b);
}

// The batch's records into `sink`.
KafkaResult<void> read_records(std::string_view data, std::int32_t count, std::int64_t base_offset,
                               std::int64_t first_timestamp, std::int64_t from_offset, KafkaBatchScan& scan,
                               const std::function<bool(KafkaRecord&&)>& sink) {
  // The smallest record is 7 bytes (length, attributes and six varints of one byte).
  if (static_cast<std::uint64_t>(count) * 7 > data.size())
    return std::unexpected(bad_batch("Cannot read data: " + std::to_string(count) + " records in " +
                                   std::to_string(data.size()) + " bytes"));
  KafkaReader r(data);
  for (std::int32_t i = 0; i < count; ++i) {
    NILVO_KAFKA_TRY(length, r.varint());
    if (*length < 0) return std::unexpected(bad_batch("Cannot read data: negative record length"));
    NILVO_KAFKA_TRY(body, r.raw(static_cast<std::size_t>(*length)));
    KafkaReader rec(*body);
    NILVO_KAFKA_TRY(attributes, rec.i8());
    NILVO_KAFKA_TRY(ts_delta, rec.varlong());
    NILVO_KAFKA_TRY(offset_delta, rec.varint());
    NILVO_KAFKA_TRY(key, varint_bytes(rec));
    NILVO_KAFKA_TRY(value, varint_bytes(rec));
    NILVO_KAFKA_TRY(header_count, rec.varint());
    if (*header_count < 0 || static_cast<std::uint64_t>(*header_count) * 2 > rec.left())
      return std::unexpected(bad_batch("Cannot read data: " + std::to_string(*header_count) + " headers in " +
                                     std::to_string(rec.left()) + " bytes"));
    KafkaRecord out;
    if (__builtin_add_overflow(base_offset, static_cast<std::int64_t>(*offset_delta), &out.offset))
      return std::unexpected(bad_batch("Cannot read data: offset overflow"));
    if (__builtin_add_overflow(first_timestamp, *ts_delta, &out.timestamp_ms))
      return std::unexpected(bad_batch("Timestamp overflow (first_timestamp=" + std::to_string(first_timestamp) +
                                     ", delta=" + std::to_string(*ts_delta) + ")"));
    for (std::int32_t h = 0; h < *header_count; ++h) {
      NILVO_KAFKA_TRY(name, varint_bytes(rec));
      NILVO_KAFKA_TRY(header_value, varint_bytes(rec));
      if (!*name) return std::unexpected(bad_batch("Cannot read data: a header without a name"));
      std::string text = utf8_valid_up_to(**name) == (*name)->size() ? std::string(**name) : decode_utf8_replacing(**name);
      out.headers.insert_or_assign(std::move(text), std::string(header_value->value_or("")));
    }
    scan.next = std::max(scan.next.value_or(out.offset + 1), out.offset + 1);
    if (out.offset < from_offset) continue;
    if (*key) out.key = std::string(**key);
    if (*value) out.value = std::string(**value);
    ++scan.records;
    if (!sink(std::move(out))) return std::unexpected(bad_batch("stopped"));
  }
  return {};
}

}  // namespace

KafkaResult<KafkaBatchScan> read_kafka_batches(std::string_view data, std::int64_t from_offset,
                                               std::vector<KafkaAbortedTransaction> aborted,
                                               const std::function<bool(KafkaRecord&&)>& sink,
                                               std::string& scratch) {
  std::sort(aborted.begin(), aborted.end(),
            [](const auto& a, const auto& b) { return a.first_offset < b.first_offset; });
  std::size_t next_aborted = 0;
  std::set<std::int64_t> open_aborted;  // producers inside an aborted transaction
  KafkaBatchScan scan;
  KafkaReader r(data);
  bool first = true;
  while (r.left() > 0) {
    if (r.left() < 12) {
      if (first) return std::unexpected(bad_batch("Cannot read data: a batch header cut short"));
      break;
    }
    NILVO_KAFKA_TRY(base_offset, r.i64());
    NILVO_KAFKA_TRY(length, r.i32());
    if (*length < 49 - 12) return std::unexpected(bad_batch("Cannot read data: batch length " + std::to_string(*length)));
    if (static_cast<std::size_t>(*length) > r.left()) {
      if (first)
        return std::unexpected(bad_batch("Cannot read data: a batch of " + std::to_string(*length) + " bytes in " +
                                       std::to_string(r.left()) + " bytes"));
      break;  // cut by the broker's byte limit: the next fetch reads it
    }
    first = false;
    NILVO_KAFKA_TRY(body, r.raw(static_cast<std::size_t>(*length)));
    KafkaReader b(*body);
    NILVO_KAFKA_TRY(leader_epoch, b.i32());
    NILVO_KAFKA_TRY(magic, b.i8());
    if (*magic != 2)
      return std::unexpected(bad_batch("message format v" + std::to_string(*magic) + " is not supported"));
    NILVO_KAFKA_TRY(crc, b.u32());
    const std::string_view covered = body->substr(b.position());
    if (crc32c(covered) != *crc) return std::unexpected(bad_batch("Cannot read data: batch at offset " + std::to_string(*base_offset) + " fails its CRC-32C check"));
    NILVO_KAFKA_TRY(attributes, b.i16());
    NILVO_KAFKA_TRY(last_delta, b.i32());
    NILVO_KAFKA_TRY(first_timestamp, b.i64());
    NILVO_KAFKA_TRY(max_timestamp, b.i64());
    NILVO_KAFKA_TRY(producer_id, b.i64());
    NILVO_KAFKA_TRY(producer_epoch, b.i16());
    NILVO_KAFKA_TRY(base_sequence, b.i32());
    NILVO_KAFKA_TRY(count, b.i32());
    if (*count < 0) return std::unexpected(bad_batch("Cannot read data: negative record count"));
    const bool transactional = (*attributes & 0x10) != 0;
    const bool control = (*attributes & 0x20) != 0;
    std::int64_t last_offset = 0;
    if (__builtin_add_overflow(*base_offset, static_cast<std::int64_t>(*last_delta), &last_offset))
      return std::unexpected(bad_batch("Cannot read data: offset overflow"));
    while (next_aborted < aborted.size() && aborted[next_aborted].first_offset <= last_offset)
      open_aborted.insert(aborted[next_aborted++].producer_id);
    const std::int64_t past = last_offset + 1;
    if (control) {
      // A marker ends the producer's transaction; its first record says which (0 abort, 1 commit).
      open_aborted.erase(*producer_id);
      scan.next = std::max(scan.next.value_or(past), past);
      continue;
    }
    if (transactional && open_aborted.contains(*producer_id)) {
      scan.next = std::max(scan.next.value_or(past), past);
      continue;
    }
    if (last_offset < from_offset) {
      scan.next = std::max(scan.next.value_or(past), past);
      continue;
    }
    std::string_view records = body->substr(b.position());
    const int codec = *attributes & 0x07;
    if (codec != 0) {
      if (auto ok = decompress(codec, records, scratch); !ok) return std::unexpected(ok.error());
      records = scratch;
    }
    if (auto ok = read_records(records, *count, *base_offset, *first_timestamp, from_offset, scan, sink); !ok)
      return std::unexpected(ok.error());
  }
  return scan;
}

}  // namespace nilvo
