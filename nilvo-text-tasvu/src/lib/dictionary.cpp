#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/dsl/dsl.hpp"
#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/files/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A dictionary past the memory budget of the reading: its text alone would pass it.
TasvuError dictionary_over_budget() {
  return TasvuError::gemsu(gemsu::GemsuError(
      gemsu::GemsuErrorKind::other(document_memory_message(gemsu::document_memory_bound()))));
}

// The bytes of a dictionary file as read, inflated when they are gzip.
std::expected<std::string, TasvuError> inflate_dictionary(std::string_view path, std::string bytes) {
  const bool magic = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
                     static_cast<unsigned char>(bytes[1]) == 0x8B;
  if (!dictionary_extension_is_dz(path) && !magic) return bytes;
  // A decompression bomb stops at the member bound or at 1000 times the
  // compressed size, whichever is smaller.
  // The memory budget stops it as well: the inflated text is held whole.
  const std::uint64_t ratio_bound = static_cast<std::uint64_t>(bytes.size()) * dictionary_gzip_ratio;
  const std::uint64_t bound = std::min(zip_member_bound, ratio_bound);
  const std::uint64_t budget = gemsu::document_memory_bound();
  auto decoded = gunzip_members(bytes, std::min(bound, budget), dictionary_gzip_members);
  std::string().swap(bytes);
  if (decoded) return std::move(*decoded);
  switch (decoded.error().kind) {
    case GzipFailure::Kind::too_large:
      if (budget < bound) return std::unexpected(dictionary_over_budget());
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

TasvuError dictionary_too_large(std::string_view path) {
  return dictionary_io(path, "larger than " + std::to_string(gemsu::dsl_max_source_bytes) + " bytes");
}

// A dictionary file opened (the descriptor is closed here): refused by the
// size it declares before a byte is read, else read to its end under the
// bound, a file that grows past it refused as the byte past it comes.
std::expected<std::string, TasvuError> read_dictionary_file(std::string_view path, std::expected<int, IoError> fd,
                                                            const struct stat& info) {
  if (!fd) return std::unexpected(dictionary_io(path, fd.error().text(), fd.error().code()));
  if (static_cast<std::uint64_t>(info.st_size) > gemsu::dsl_max_source_bytes) {
    ::close(*fd);
    return std::unexpected(dictionary_too_large(path));
  }
  // Refused unread past the memory budget, as any document's file is.
  if (static_cast<std::uint64_t>(info.st_size) > gemsu::document_memory_bound()) {
    ::close(*fd);
    return std::unexpected(dictionary_over_budget());
  }
  auto read = read_stream_bytes(*fd, gemsu::dsl_max_source_bytes);
  ::close(*fd);
  if (!read && read.error().code() == EFBIG) return std::unexpected(dictionary_too_large(path));
  if (!read) return std::unexpected(dictionary_io(path, read.error().text(), read.error().code()));
  return std::move(*read);
}

// What a name that is not a regular file is, for the refusal of an "#INCLUDE".
std::string_view non_file_word(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "something";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISDIR(info.st_mode)) return "a directory";
  return "something";
}

// The file an "#INCLUDE" names: only a regular file inside the dictionary's
// directory, read under the source bound.
std::expected<std::string, TasvuError> read_dictionary_include(std::string_view path, const std::string& name) {
  const auto outside = [&] {
    return std::unexpected(TasvuError::io(IoError(
        0, std::string(path) + ": #INCLUDE names a file outside the dictionary's directory: \"" + name + "\"")));
  };
  if (!is_plain_include_name(name) || std::filesystem::path(name).is_absolute()) return outside();
  // Beside the dictionary: a path without a directory names it alone.
  const std::string parent = std::filesystem::path(std::string(path)).parent_path().string();
  const std::string directory = parent.empty() ? "." : parent;
  const std::string shown = parent.empty() ? name : (std::filesystem::path(parent) / name).string();
  struct stat info {};
  auto fd = open_regular_file_within(directory, name, info);
  if (!fd && fd.error().code() == 0 && fd.error().text() == outside_directory_text) return outside();
  if (!fd && (fd.error().code() == 0 || fd.error().code() == EISDIR))
    return std::unexpected(TasvuError::io(IoError(0, std::string(path) + ": #INCLUDE names " +
                                                         std::string(non_file_word(shown)) + ", not a file: \"" +
                                                         name + "\"")));
  auto bytes = read_dictionary_file(shown, std::move(fd), info);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return inflate_dictionary(shown, std::move(*bytes));
}

}  // namespace

std::expected<std::string, TasvuError> read_maybe_gzipped(std::string_view path) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  auto bytes = read_dictionary_file(path, std::move(fd), info);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return inflate_dictionary(path, std::move(*bytes));
}

std::expected<TextModel, TasvuError> read_dsl_dictionary(std::string_view path) {
  auto bytes = read_maybe_gzipped(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Decoded once, the bytes let go before the import: only the text is held
  // beside the tree.
  auto text = gemsu::decode_dsl_bytes(*bytes);
  std::string().swap(*bytes);
  if (!text) return std::unexpected(TasvuError::gemsu(std::move(text.error())));
  std::optional<std::string> included;
  if (const std::optional<std::string> include = gemsu::dsl_include_name_of_text(*text)) {
    auto read = read_dictionary_include(path, *include);
    if (!read) return std::unexpected(std::move(read.error()));
    auto decoded = gemsu::decode_dsl_bytes(*read);
    if (!decoded) return std::unexpected(TasvuError::gemsu(std::move(decoded.error())));
    included = std::move(*decoded);
  }
  // Entries that canonicalize alone are read as they are imported, each
  // freed once converted: the dictionary's tree is never held whole. Else
  // the import's tree takes the common road.
  std::optional<StreamedGemsuReading> streamed;
  gemsu::GemsuDocument document{"brudenswak", {}, std::nullopt};
  std::optional<TasvuError> failed;
  std::expected<TextModel, TasvuError> model = std::unexpected(TasvuError::not_a_document());
  {
    const gemsu::MemoryBudget budget(gemsu::document_memory_bound());
    std::optional<gemsu::MemoryCharge> input(std::in_place, text->size() + (included ? included->size() : 0));
    const auto plan = [&](const gemsu::DslImportPlan& planned) {
      if (planned.entries_alone) {
        streamed.emplace("brudenswak", planned.entries + planned.lines, false);
        streamed->expect_top_blocks(planned.entries);
      } else {
        gemsu::reserve_final(document.blocks, planned.entries + 3);
      }
    };
    const auto sink = [&](gemsu::GemsuBlock block) -> gemsu::Result<void> {
      if (!streamed) {
        document.blocks.push_back(std::move(block));
        return {};
      }
      return streamed->take(std::move(block));
    };
    auto done = gemsu::import_dsl_text_each(*text, included ? std::optional<std::string_view>(*included) : std::nullopt,
                                            plan, sink);
    if (streamed && streamed->failure()) failed = *streamed->failure();
    if (!done && !failed) failed = TasvuError::gemsu(std::move(done.error()));
    if (!failed)
      if (auto spent = gemsu::check_memory_budget(); !spent) failed = TasvuError::gemsu(std::move(spent.error()));
    if (failed) {
      streamed.reset();
      return std::unexpected(std::move(*failed));
    }
    // The cards are read: their text goes before the model is finished.
    std::string().swap(*text);
    included.reset();
    input.reset();
    if (streamed) model = std::move(*streamed).finish();
  }
  if (streamed) return model;
  return read_gemsu_document(std::move(document), false);
}

}  // namespace nilvo
