#pragma once

// A read-only content-addressed blob store: cells under "deposita" (the bytes and a meta
// file with their size and SHA-256 digest), named by the BLAKE3 digest of the bytes, and
// small named pinakes under "pinakes". Every read is checked: a cell against its meta, a
// blob fetched by hash also against its name when the store verifies. Invariants: names
// pass `check_name` before any join, so none leaves its directory; only regular files are
// read, opened without blocking; no read is sized by what a file claims (meta 256 bytes,
// a pinax 1 MiB, "bytes" its recorded size plus one byte); nothing here writes a file.

#include "bropelik/src/hash/hash.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo::bropelik {

class NameError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Empty, TooLong, ContainsSlash, ContainsNul, DotOrDotDot };

  static NameError of(Variant variant);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// A name used verbatim as one path component; only `check_name` makes one.
class CellName {
 public:
  const std::string& text() const noexcept { return text_; }

 private:
  explicit CellName(std::string text) : text_(std::move(text)) {}
  std::string text_;

  friend std::expected<CellName, NameError> check_name(std::string_view text);
};

// In this order: empty, 256 bytes or more, a "/", a NUL, "." or "..".
std::expected<CellName, NameError> check_name(std::string_view text);

struct CellMeta {
  std::uint64_t size = 0;
  Sha256Digest digest{};
};

// Exactly "size N\nsha256 HEX\n": N decimal without a leading zero (unless 0) and at
// most 2^63 - 1, HEX 64 lower-case digits; anything else gives none.
std::optional<CellMeta> parse_cell_meta(std::string_view text);

class CellError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Name, NotFound, Integrity, MalformedMeta, Io };

  static CellError name(NameError error);
  static CellError not_found();
  static CellError integrity();
  static CellError malformed_meta();
  static CellError io(IoError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

class PinaxError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Name, NotFound, Integrity, Io };

  static PinaxError name(NameError error);
  static PinaxError not_found();
  static PinaxError integrity();
  static PinaxError io(IoError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

class BlobError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Name, MalformedMeta, Io, NotFound, Mismatch };

  static BlobError name(NameError error);
  static BlobError malformed_meta();
  static BlobError io(IoError error);
  static BlobError not_found();
  static BlobError mismatch();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// The most bytes of a meta file and of a pinax that are read.
inline constexpr std::uint64_t meta_read_bound = 256;
inline constexpr std::uint64_t pinax_read_bound = 1 << 20;

struct BlobStore {
  // Used as the caller gave it.
  std::string root;
  // Re-hash blobs with BLAKE3 in `get_blob`.
  bool verify = false;
};

// Creates "deposita", "pinakes", "pinax-locks" and "tmp" under the root (with missing
// parents, mode 0777 before the umask), stopping at the first failure.
std::expected<BlobStore, IoError> open_store(std::string_view root);

std::expected<std::string, CellError> read_cell(const BlobStore& store, const CellName& name);

// The bytes of the pinax as they are; its content is the caller's to check.
std::expected<std::string, PinaxError> read_pinax(const BlobStore& store, const CellName& name);

std::expected<std::string, BlobError> get_blob(const BlobStore& store, const ContentHash& hash);

// The size a blob's meta records, read and checked without reading "bytes": what a reader
// weighs before it asks for the whole blob.
std::expected<std::uint64_t, BlobError> cell_size(const BlobStore& store, const ContentHash& hash);

}  // namespace nilvo::bropelik
