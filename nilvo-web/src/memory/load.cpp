// The two routes into the in-memory store: a directory tree of saved pages and
// an archive of them.

#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-web/src/url/url.hpp"

#include "nilvo-compose/src/decode/decode.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace nilvo {

namespace {

// A file past the limit is EFBIG, as for the other single-file reads.
IoError read_failure(const DocumentFileRead& read) {
  if (read.status == DocumentFileStatus::too_large) return IoError::from_errno(EFBIG);
  return IoError::from_errno(read.error != 0 ? read.error : ENOENT);
}

// The directories open above one being walked: only these guard against a
// loop, so a directory reached by two paths (a link to it beside it) lists
// under both.
struct Ancestor {
  dev_t device = 0;
  ino_t inode = 0;
  std::shared_ptr<const Ancestor> parent;
};

bool among(const std::shared_ptr<const Ancestor>& chain, const struct stat& info) {
  for (const Ancestor* at = chain.get(); at != nullptr; at = at->parent.get())
    if (at->device == info.st_dev && at->inode == info.st_ino) return true;
  return false;
}

struct PendingDirectory {
  std::string path;      // full path
  std::string relative;  // below the root, "/"-joined
  std::shared_ptr<const Ancestor> ancestors;  // this one included
};

}  // namespace

std::expected<std::vector<PageEntry>, IoError> read_page_directory(std::string_view root,
                                                                   const DecodeOptions& options) {
  const std::optional<std::string> canonical = contained_walk_root(root);
  struct stat info {};
  if (!canonical || ::stat(canonical->c_str(), &info) != 0) return std::unexpected(IoError::from_errno(errno ? errno : ENOENT));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(IoError::from_errno(ENOTDIR));
  std::vector<PageEntry> pages;
  std::uint64_t looked_at = 0;
  std::vector<PendingDirectory> stack;
  stack.push_back({std::string(root), std::string(), std::make_shared<const Ancestor>(Ancestor{info.st_dev, info.st_ino, nullptr})});
  while (!stack.empty()) {
    PendingDirectory directory = std::move(stack.back());
    stack.pop_back();
    auto entries = read_directory_entries(directory.path);
    if (!entries) return std::unexpected(IoError(entries.error(), directory.path + ": " + IoError::from_errno(entries.error()).text()));
    for (const DirectoryEntry& entry : *entries) {
      if (entry.name.starts_with('.')) continue;
      if (++looked_at > contained_walk_entry_bound)
        return std::unexpected(IoError(0, std::string(root) + ": more than " + std::to_string(contained_walk_entry_bound) + " entries"));
      std::string path = directory.path + "/" + entry.name;
      std::string relative = directory.relative.empty() ? entry.name : directory.relative + "/" + entry.name;
      // Links are weighed by where they lead: one out of the folder is not
      // followed, nor one that dangles. An entry the listing calls a regular
      // file is no link, and a file's status is not needed.
      const WalkEntry kind = entry.type == DT_REG ? WalkEntry::file : classify_walk_entry(*canonical, path, info);
      if (kind == WalkEntry::directory) {
        if (among(directory.ancestors, info)) continue;
        stack.push_back({std::move(path), std::move(relative),
                         std::make_shared<const Ancestor>(Ancestor{info.st_dev, info.st_ino, directory.ancestors})});
        continue;
      }
      if (kind == WalkEntry::missing || kind == WalkEntry::outside || !has_html_extension(entry.name)) continue;
      // A pipe or a device would block the read or never end it.
      if (kind == WalkEntry::other) return std::unexpected(IoError(0, path + ": not a regular file"));
      DocumentFileRead read = read_document_file(path);
      if (read.status != DocumentFileStatus::read) {
        const IoError failure = read_failure(read);
        return std::unexpected(IoError(failure.code(), path + ": " + failure.text()));
      }
      auto decoded = decode_owned_text_bytes(options, relative, std::move(read.bytes));
      if (!decoded) return std::unexpected(IoError(0, path + ": " + decoded.error().message()));
      pages.push_back({std::move(relative), std::move(decoded->text)});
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
