/*
 * Opens a blob store on disk and reads cells and pinakes from it, checking names, sizes and
 * digests on the way. A text becomes a CellName through check_name before it is used in a path.
 * read_cell reads the meta file first, then uses its size to bound the bytes and its SHA-256 to
 * check them. get_blob and cell_size start from a ContentHash, use its hexadecimal text as the
 * cell name, and translate each CellError into a BlobError. Failures come back as values in
 * std::expected.
 */
#include "bropelik/src/store/store.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

#include <cerrno>
#include <filesystem>
#include <utility>
#include <system_error>

namespace nilvo::bropelik {

namespace {

constexpr std::string_view integrity_text = "integrity error: stored digest does not match bytes";

constexpr VariantRow name_variants[] = {
    {"Empty", "name is empty"},
    {"TooLong", "name exceeds 255 octets"},
    {"ContainsSlash", "name contains '/'"},
    {"ContainsNul", "name contains NUL"},
    {"DotOrDotDot", "name is '.' or '..'"},
};

// The "{}" rows belong to the factories that wrap another error through error_field; the other
// rows have fixed text and take no_fields.
constexpr VariantRow cell_variants[] = {
    {"Name", "{}"},
    {"NotFound", "not found"},
    {"Integrity", integrity_text},
    {"MalformedMeta", "malformed meta file in cella"},
    {"Io", "{}"},
};

constexpr VariantRow pinax_variants[] = {
    {"Name", "{}"},
    {"NotFound", "not found"},
    {"Integrity", integrity_text},
    {"Io", "{}"},
};

// Mismatch serves two checks: the size or SHA-256 failure reported by read_cell, and the BLAKE3
// comparison in get_blob.
constexpr VariantRow blob_variants[] = {
    {"Name", "{}"},
    {"MalformedMeta", "malformed meta file in cella"},
    {"Io", "{}"},
    {"NotFound", "not found"},
    {"Mismatch", "integrity error: stored bytes do not match expected hash"},
};

// The error must wrap an E, so look at its variant first: on another type the reference cast
// throws std::bad_cast. The result refers into the error and must not outlive it.
template <class E>
const E& inner_as(const CatalogError& error) {
  return dynamic_cast<const E&>(*error.inner_error());
}

// One "KEY VALUE\n" line at `at`; the value is what lies between the blank and the line feed.
std::optional<std::string_view> meta_line(std::string_view text, std::size_t& at, std::string_view key) {
  // `at` may equal the text's size but not pass it, or substr throws. The key is compared first,
  // which keeps at + key.size() within the text for the second substr.
  if (text.substr(at, key.size()) != key || text.substr(at + key.size(), 1) != " ") return std::nullopt;
  const std::size_t from = at + key.size() + 1;
  const std::size_t end = text.find('\n', from);
  if (end == std::string_view::npos) return std::nullopt;
  // `at` moves only on success. For "size 12\n" at 0, the value starts at 5, the line feed is at
  // 7, "12" is returned and `at` becomes 8.
  at = end + 1;
  return text.substr(from, end - from);
}

std::optional<std::uint64_t> meta_size(std::string_view digits) {
  // "0" is accepted but "012" is not, so each size has one spelling. The limit of 19 digits also
  // keeps the multiplication below from overflowing.
  if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Nineteen digits fit 64 bits unsigned; the size must also fit them signed.
  if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return value;
}

bool is_not_found(const IoError& error) { return error.code() == ENOENT; }

// A name from check_name holds no slash and is neither "." nor "..", so the path stays inside that
// cell's own folder under deposita.
std::string cell_path(const BlobStore& store, const CellName& name, std::string_view file) {
  std::string path = store.root;
  path += "/deposita/";
  path += name.text();
  path += '/';
  path += file;
  return path;
}

}  // namespace

NameError NameError::of(Variant variant) { return {name_variants, variant, no_fields()}; }

std::expected<CellName, NameError> check_name(std::string_view text) {
  using V = NameError::Variant;
  if (text.empty()) return std::unexpected(NameError::of(V::Empty));
  // Counts bytes, not characters: 255 pass, 256 do not. The order of the tests picks the error, so
  // 300 slashes are reported as TooLong.
  if (text.size() >= 256) return std::unexpected(NameError::of(V::TooLong));
  if (text.find('/') != std::string_view::npos) return std::unexpected(NameError::of(V::ContainsSlash));
  // A NUL would end the path early once it is handed to the system as a C string, and another file
  // would be named.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(NameError::of(V::ContainsNul));
  if (text == "." || text == "..") return std::unexpected(NameError::of(V::DotOrDotDot));
  return CellName(std::string(text));
}

std::optional<CellMeta> parse_cell_meta(std::string_view text) {
  std::size_t at = 0;
  const auto size_text = meta_line(text, at, "size");
  if (!size_text) return std::nullopt;
  const auto size = meta_size(*size_text);
  if (!size) return std::nullopt;
  const auto digest_text = meta_line(text, at, "sha256");
  // The second line must end exactly at the end of the text: a further line, a blank line or a
  // missing last line feed makes the whole meta malformed.
  if (!digest_text || at != text.size()) return std::nullopt;
  // The hash text rule is the same: 64 lower-case hexadecimal digits.
  const auto digest = hash_from_hex(*digest_text);
  if (!digest) return std::nullopt;
  return CellMeta{*size, digest->bytes};
}

CellError CellError::name(NameError error) { return {cell_variants, Variant::Name, error_field(std::move(error))}; }
CellError CellError::not_found() { return {cell_variants, Variant::NotFound, no_fields()}; }
CellError CellError::integrity() { return {cell_variants, Variant::Integrity, no_fields()}; }
CellError CellError::malformed_meta() { return {cell_variants, Variant::MalformedMeta, no_fields()}; }
CellError CellError::io(IoError error) { return {cell_variants, Variant::Io, error_field(std::move(error))}; }

PinaxError PinaxError::name(NameError error) { return {pinax_variants, Variant::Name, error_field(std::move(error))}; }
PinaxError PinaxError::not_found() { return {pinax_variants, Variant::NotFound, no_fields()}; }
PinaxError PinaxError::integrity() { return {pinax_variants, Variant::Integrity, no_fields()}; }
PinaxError PinaxError::io(IoError error) { return {pinax_variants, Variant::Io, error_field(std::move(error))}; }

BlobError BlobError::name(NameError error) { return {blob_variants, Variant::Name, error_field(std::move(error))}; }
BlobError BlobError::malformed_meta() { return {blob_variants, Variant::MalformedMeta, no_fields()}; }
BlobError BlobError::io(IoError error) { return {blob_variants, Variant::Io, error_field(std::move(error))}; }
BlobError BlobError::not_found() { return {blob_variants, Variant::NotFound, no_fields()}; }
BlobError BlobError::mismatch() { return {blob_variants, Variant::Mismatch, no_fields()}; }

// Folders that already exist are no failure, so this both creates a store and reopens one. If one
// folder fails, those made before it stay. verify starts false; a caller who wants the BLAKE3
// check in get_blob sets it afterwards.
std::expected<BlobStore, IoError> open_store(std::string_view root) {
  for (std::string_view dir : {"deposita", "pinakes", "pinax-locks", "tmp"}) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(std::string(root)) / dir, failure);
    if (failure) return std::unexpected(IoError(failure.value(), failure.message()));
  }
  return BlobStore{std::string(root), false};
}

namespace {

std::expected<CellMeta, CellError> read_meta(const BlobStore& store, const CellName& name) {
  auto meta_text = read_regular_file(cell_path(store, name, "meta"), meta_read_bound);
  if (!meta_text) {
    // A missing meta file means that there is no such cell; other read failures keep their system
    // error as Io.
    if (is_not_found(meta_text.error())) return std::unexpected(CellError::not_found());
    return std::unexpected(CellError::io(std::move(meta_text.error())));
  }
  // Longer than any valid meta file can be: refused unread past the bound.
  if (meta_text->size() > meta_read_bound) return std::unexpected(CellError::malformed_meta());
  // Reported as Io with code 0, because no system call failed. MalformedMeta is for text that is
  // too long or has the wrong shape.
  if (!is_valid_utf8(*meta_text)) return std::unexpected(CellError::io(IoError(0, "meta file is not valid UTF-8")));
  const auto meta = parse_cell_meta(*meta_text);
  if (!meta) return std::unexpected(CellError::malformed_meta());
  return *meta;
}

BlobError blob_error_of(const CellError& error) {
  switch (error.variant()) {
    case CellError::Variant::Name: return BlobError::name(inner_as<NameError>(error));
    case CellError::Variant::NotFound: return BlobError::not_found();
    case CellError::Variant::Integrity: return BlobError::mismatch();
    case CellError::Variant::MalformedMeta: return BlobError::malformed_meta();
    case CellError::Variant::Io: return BlobError::io(inner_as<IoError>(error));
  }
  // All five variants return above. A new CellError variant needs its own case, since reaching
  // this point is undefined behaviour.
  std::unreachable();
}

}  // namespace

std::expected<std::string, CellError> read_cell(const BlobStore& store, const CellName& name) {
  const auto meta = read_meta(store, name);
  if (!meta) return std::unexpected(meta.error());
  // One byte past the recorded size is enough to know the file is longer.
  auto bytes = read_regular_file(cell_path(store, name, "bytes"), meta->size);
  // With its meta present the cell counts as existing, so a missing bytes file is an Io error
  // here, not NotFound.
  if (!bytes) return std::unexpected(CellError::io(std::move(bytes.error())));
  // Catches shorter and longer files alike, before any time is spent on hashing.
  if (bytes->size() != meta->size) return std::unexpected(CellError::integrity());
  const auto digest = sha256_digest(*bytes);
  if (!digest) return std::unexpected(CellError::io(IoError(0, digest.error())));
  if (*digest != meta->digest) return std::unexpected(CellError::integrity());
  // The move is needed: returning *bytes as it stands would copy the whole blob into the result.
  return std::move(*bytes);
}

// Returns the file's bytes as they are, with a final line feed if there is one, and compares them
// with no digest.
std::expected<std::string, PinaxError> read_pinax(const BlobStore& store, const CellName& name) {
  auto bytes = read_regular_file(store.root + "/pinakes/" + name.text(), pinax_read_bound);
  if (!bytes) {
    if (is_not_found(bytes.error())) return std::unexpected(PinaxError::not_found());
    return std::unexpected(PinaxError::io(std::move(bytes.error())));
  }
  // A file of exactly the bound is accepted; a longer one is refused as a whole instead of being
  // returned cut short.
  if (bytes->size() > pinax_read_bound)
    return std::unexpected(PinaxError::io(IoError(0, "pinax exceeds " + std::to_string(pinax_read_bound) + " bytes")));
  return std::move(*bytes);
}

std::expected<std::string, BlobError> get_blob(const BlobStore& store, const ContentHash& hash) {
  const auto name = check_name(hash_to_hex(hash));
  if (!name) return std::unexpected(BlobError::name(name.error()));
  auto bytes = read_cell(store, *name);
  if (!bytes) return std::unexpected(blob_error_of(bytes.error()));
  // read_cell has only shown that the bytes agree with their own meta file. This comparison ties
  // them to the hash asked for, at the cost of a second pass over the blob.
  if (store.verify && blake3_digest(*bytes) != hash) return std::unexpected(BlobError::mismatch());
  return std::move(*bytes);
}

// Reads the meta file alone, so the cost does not depend on the blob's size. The answer is the
// recorded size; whether the bytes file exists or matches it shows only in get_blob.
std::expected<std::uint64_t, BlobError> cell_size(const BlobStore& store, const ContentHash& hash) {
  const auto name = check_name(hash_to_hex(hash));
  if (!name) return std::unexpected(BlobError::name(name.error()));
  const auto meta = read_meta(store, *name);
  if (!meta) return std::unexpected(blob_error_of(meta.error()));
  return meta->size;
}

}  // namespace nilvo::bropelik
