#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/dsl/dsl.hpp"
#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/files/files.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace nilvo {

namespace {

TasvuError dictionary_io(std::string_view path, std::string message, int code = 0) {
  return TasvuError::io(IoError(code, std::string(path) + ": " + std::move(message)));
}

bool dictionary_extension_is_dz(std::string_view path) {
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 3) return false;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(name[dot + 1]) == 'd' && lower(name[dot + 2]) == 'z';
}

// A plain file name of the dictionary's own directory.
bool is_plain_include_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

}  // namespace

std::expected<std::string, TasvuError> read_maybe_gzipped(std::string_view path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(dictionary_io(path, bytes.error().text(), bytes.error().code()));
  const bool magic = bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0x1F &&
                     static_cast<unsigned char>((*bytes)[1]) == 0x8B;
  if (!dictionary_extension_is_dz(path) && !magic) return std::move(*bytes);
  // A decompression bomb stops at the member bound or at 1000 times the
  // compressed size, whichever is smaller.
  const std::uint64_t ratio_bound = static_cast<std::uint64_t>(bytes->size()) * dictionary_gzip_ratio;
  const std::uint64_t bound = std::min(zip_member_bound, ratio_bound);
  auto decoded = gunzip_members(*bytes, bound, dictionary_gzip_members);
  std::string().swap(*bytes);
  if (decoded) return std::move(*decoded);
  switch (decoded.error().kind) {
    case GzipFailure::Kind::too_large:
      return std::unexpected(dictionary_io(path, "decompressed dictionary larger than " + std::to_string(bound) +
                                                     " bytes"));
    case GzipFailure::Kind::too_many_members:
      return std::unexpected(
          dictionary_io(path, "more than " + std::to_string(dictionary_gzip_members) + " gzip members"));
    case GzipFailure::Kind::damaged:
      break;
  }
  return std::unexpected(dictionary_io(path, std::move(decoded.error().message)));
}

std::expected<TextModel, TasvuError> read_dsl_dictionary(std::string_view path) {
  auto bytes = read_maybe_gzipped(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto include = gemsu::dsl_include_name(*bytes);
  if (!include) return std::unexpected(TasvuError::gemsu(std::move(include.error())));
  std::optional<std::string> included;
  if (*include) {
    const std::string& name = **include;
    if (!is_plain_include_name(name) || std::filesystem::path(name).is_absolute())
      return std::unexpected(TasvuError::io(IoError(
          0, std::string(path) + ": #INCLUDE names a file outside the dictionary's directory: \"" + name + "\"")));
    // Beside the dictionary: a path without a directory names it alone.
    const std::string parent = std::filesystem::path(std::string(path)).parent_path().string();
    auto read = read_maybe_gzipped(parent.empty() ? name : (std::filesystem::path(parent) / name).string());
    if (!read) return std::unexpected(std::move(read.error()));
    included = std::move(*read);
  }
  auto document = gemsu::import_dsl_with_include(
      *bytes, included ? std::optional<std::string_view>(*included) : std::nullopt);
  std::string().swap(*bytes);
  included.reset();
  if (!document) return std::unexpected(TasvuError::gemsu(std::move(document.error())));
  return read_gemsu_document(std::move(*document), false);
}

}  // namespace nilvo
