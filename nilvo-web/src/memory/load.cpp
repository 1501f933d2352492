// The two routes into the in-memory store: a directory tree of saved pages and
// an archive of them.

#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-web/src/url/url.hpp"

#include "nilvo-compose/src/decode/decode.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace nilvo {

namespace {

struct DirectoryEntry {
  std::string name;
  std::string path;      // full path
  std::string relative;  // below the root, "/"-joined
};

std::expected<std::vector<DirectoryEntry>, IoError> list_directory(const std::string& path,
                                                                   const std::string& relative) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::unexpected(IoError::from_errno(errno));
  std::vector<DirectoryEntry> out;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({name, path + "/" + name, relative.empty() ? name : relative + "/" + name});
    errno = 0;
  }
  const int failure = errno;
  ::closedir(dir);
  if (failure != 0) return std::unexpected(IoError::from_errno(failure));
  std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

// A file past the limit is EFBIG, as for the other single-file reads.
IoError read_failure(const DocumentFileRead& read) {
  if (read.status == DocumentFileStatus::too_large) return IoError::from_errno(EFBIG);
  return IoError::from_errno(read.error != 0 ? read.error : ENOENT);
}

}  // namespace

std::expected<std::vector<PageEntry>, IoError> read_page_directory(std::string_view root,
                                                                   const DecodeOptions& options) {
  std::vector<PageEntry> pages;
  std::set<std::pair<dev_t, ino_t>> entered;  // a link back to a directory seen is not walked again
  std::vector<std::pair<std::string, std::string>> stack{{std::string(root), std::string()}};
  while (!stack.empty()) {
    auto [path, relative] = std::move(stack.back());
    stack.pop_back();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(IoError::from_errno(errno));
    if (!entered.emplace(info.st_dev, info.st_ino).second) continue;
    auto entries = list_directory(path, relative);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (DirectoryEntry& entry : *entries) {
      if (entry.name.starts_with('.')) continue;
      struct stat kind {};
      const bool is_directory = ::stat(entry.path.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode);
      if (is_directory) {
        stack.emplace_back(std::move(entry.path), std::move(entry.relative));
        continue;
      }
      if (!has_html_extension(entry.name)) continue;
      DocumentFileRead read = read_document_file(entry.path);
      if (read.status != DocumentFileStatus::read)
        return std::unexpected(read_failure(read));
      auto decoded = decode_owned_text_bytes(options, entry.relative, std::move(read.bytes));
      if (!decoded) return std::unexpected(IoError(0, entry.path + ": " + decoded.error().message()));
      pages.push_back({std::move(entry.relative), std::move(decoded->text)});
    }
  }
  return pages;
}

std::expected<MemoryStore, IoError> load_page_directory(std::string_view root, std::string_view base_url,
                                                        const DecodeOptions& options) {
  auto pages = read_page_directory(root, options);
  if (!pages) return std::unexpected(std::move(pages.error()));
  std::optional<std::string> snapshot;
  if (struct stat info {}; ::stat(std::string(root).c_str(), &info) == 0 && info.st_mtim.tv_sec >= 0)
    snapshot = std::to_string(info.st_mtim.tv_sec);
  return parse_wiki_page(base_url, std::move(snapshot), std::move(*pages));
}

MemoryStore store_from_archive_members(const ArchiveAdapter& archive, std::string_view base_url) {
  std::vector<PageEntry> members;
  for (auto& [path, text] : archive_member_texts(archive)) members.push_back({std::move(path), std::move(text)});
  return parse_wiki_page(base_url, std::nullopt, std::move(members));
}

std::expected<MemoryStore, ArchiveError> load_page_archive(std::string_view path, std::string_view base_url,
                                                           const DecodeOptions& options, std::uint64_t bound) {
  auto archive = open_archive_bounded(path, options, bound);
  if (!archive) return std::unexpected(std::move(archive.error()));
  // A member refused for its size records why; the open shows that instead
  // of calling the member undecodable.
  std::optional<std::string> earlier = take_source_error();
  std::vector<std::string> unreadable = archive_unreadable_members(**archive);
  std::optional<std::string> refusal = take_source_error();
  if (earlier) record_source_error(std::move(*earlier));
  if (auto page = first_html_name(std::move(unreadable))) {
    constexpr std::string_view kPrefix = "archive: ";
    if (refusal && refusal->starts_with(std::string(kPrefix) + *page + ": "))
      return std::unexpected(ArchiveError::io(IoError(0, refusal->substr(kPrefix.size()))));
    return std::unexpected(ArchiveError::undecoded(std::move(*page)));
  }
  return store_from_archive_members(**archive, base_url);
}

}  // namespace nilvo
