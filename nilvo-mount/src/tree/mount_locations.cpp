// Where the mounts' nodes are addressed from and where they came from: the two
// answers of the tree that read the file system.

#include "nilvo-mount/src/tree/mount_tree.hpp"

#include "nilvo-mount/src/tree/retag.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace nilvo {

namespace {

// What is at the text, following links; an embedded NUL names nothing.
std::filesystem::file_status entry_status(std::string_view text) {
  // File system calls read a path up to its first NUL, so such a text would be checked under a
  // shorter name. The default status returned here counts as not existing.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::filesystem::file_status{};
  std::error_code error;
  // The overload with an error code reports failure through the status instead of throwing.
  return std::filesystem::status(std::filesystem::path(text), error);
}

bool names_entry(std::string_view text) { return std::filesystem::exists(entry_status(text)); }

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// "word:" before an existing entry's path: the path. Anything else: the text itself.
std::string_view anchor_candidate(std::string_view text) {
  // With an existing /data/a.json, "json:/data/a.json" yields "/data/a.json".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return text;
  for (std::size_t i = 0; i < colon; ++i) {
    // A character such as "/" before the colon means the colon belongs to a path, as in "dir/a:b".
    if (!is_scheme_char(text[i])) return text;
  }
  std::string_view after = text.substr(colon + 1);
  // What follows must exist by itself; otherwise the colon may be part of a file name, and the
  // text is kept whole.
  if (after.starts_with("//") || !names_entry(after)) return text;
  return after;
}

// URLs are settled first and never looked up on disk. A path that names no entry comes back
// trimmed but otherwise as written.
std::string anchor_text(std::string_view path) {
  const std::string_view target = trim_white_space(path);
  if (is_absolute_url(target)) return absolutize_location(target);
  const std::string_view candidate = anchor_candidate(target);
  const std::filesystem::file_status status = entry_status(candidate);
  if (!std::filesystem::exists(status)) return std::string(target);
  std::string text = absolutize_location(candidate);
  // The closing slash marks a directory, so that a relative reference resolves inside it and not
  // beside it.
  if (std::filesystem::is_directory(status) && !text.ends_with('/')) text += '/';
  return text;
}

// The modification time of a regular file at the raw path.
std::optional<Instant> file_instant(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  struct stat info {};
  // stat follows links, so a link to a regular file gives the time of that file; directories and
  // devices give none.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return modification_instant(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

}  // namespace

std::vector<AnchorLocation> MountTree::path_anchors() const {
  std::vector<AnchorLocation> out;
  for (std::size_t i = 0; i < mounts_.size(); ++i) {
    const Mount& mount = mounts_[i];
    // A mount without a source has no root to ask for, and mount_root_id would dereference null.
    if (!mount.source) continue;
    if (mount.path && !trim_white_space(*mount.path).empty()) {
      // The mount's own location comes before the anchors its source reports, and credentials in
      // it are masked.
      out.push_back(AnchorLocation{redact_target(anchor_text(*mount.path)), mount_root_id(mount, i)});
    }
    std::vector<AnchorLocation> own = mount.source->path_anchors();
    // The source names nodes by its own ids, so they get the mount's byte before they join the
    // list.
    Retag(mount, mount_tag(i)).list(own, [](AnchorLocation& anchor) -> NodeId& { return anchor.node; });
    out.insert(out.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  return out;
}

// The inner id is the source's own, without the mount's byte. A bad index or a mount without a
// source gives an empty record.
OriginRecord mount_origin_record(const MountTree& tree, std::size_t i, NodeId inner) {
  std::span<const Mount> mounts = tree.mounts();
  if (i >= mounts.size() || !mounts[i].source) return OriginRecord{};
  const Mount& mount = mounts[i];
  OriginRecord record;
  record.source = mount.path ? redact_target(*mount.path) : mount.name;
  record.path = node_path_text(*mount.source, inner);
  if (mount.path) {
    // Just a regular file supplies a time, so a mount on a URL or a directory leaves the instant
    // unset.
    if (std::optional<Instant> at = file_instant(*mount.path)) {
      record.instant = at;
      record.instant_from = 1;
    }
  }
  return record;
}

std::string mount_tree_locator(const MountTree& tree, NodeId node) {
  std::string path = node_path_text(tree, node, NamePathRoot::named);
  NodeId top = node;
  std::unordered_set<NodeId> passed{node};
  // Climbs to the topmost ancestor to learn whether the node hangs from the tree at all.
  while (std::optional<NodeId> up = tree.parent(top)) {
    if (!passed.insert(*up).second) break;  // a source whose parents go round
    top = *up;
  }
  // The top byte is the mount's position plus one; zero is the tree's own level and must be ruled
  // out before one is subtracted.
  const std::size_t byte = static_cast<std::size_t>(top >> mount_byte_shift);
  if (top == tree.root() || byte == 0 || byte > tree.mounts().size()) return path;
  const Mount& mount = tree.mounts()[byte - 1];
  if (top == mount_root_id(mount, byte - 1)) return path;
  // A node outside its source's tree has a path that lacks the mount, so the name is put in front:
  // "/x" in mount "m" becomes "/m/x", and a bare "/" becomes "/m".
  return "/" + mount.name + (path == "/" ? "" : path);
}

}  // namespace nilvo
