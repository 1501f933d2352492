/*
 * Builds an FsArena from a directory on disk and answers name, path and lookup questions on it.
 * walk_directory makes the path canonical and hands it to a Walker, whose loop takes entries from
 * a stack of open directories, drops hidden and ignored ones and gives the rest to FsArena::add.
 * That method keeps the name bytes, parent ids, child lists and hash index in step, so nodes enter
 * only through it. The ignore rules stand in two lists: inner_ grows and shrinks with the stack,
 * while outer_ is filled once before the first entry is judged.
 */
#include "nilvo-fs/src/walk/walk.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace nilvo {

// ---------------------------------------------------------------- the arena

std::string_view FsArena::name(NodeId node) const noexcept {
  if (node == 0 || node >= size()) return {};
  // Names lie end to end, so a name starts where the one before it ends; the root's end is 0. With
  // children "B" and "_x", name_ends is 0, 1, 3 and node 2 is the two bytes from 1. The view
  // points into `names`, so a later add may leave it dangling.
  const std::uint64_t start = name_ends[static_cast<std::size_t>(node - 1)];
  const std::uint64_t end = name_ends[static_cast<std::size_t>(node)];
  return std::string_view(names).substr(start, end - start);
}

std::string FsArena::path(NodeId node) const {
  if (node >= size()) return {};
  std::vector<NodeId> chain;
  std::size_t length = root_path.size();
  for (NodeId at = node; at != 0; at = parents[static_cast<std::size_t>(at)]) {
    chain.push_back(at);
    length += 1 + name(at).size();
  }
  std::string out;
  out.reserve(length);
  out = root_path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Only the root "/" already ends in a slash; without the test its children would come out as
    // "//name".
    if (!out.ends_with('/')) out += '/';
    out += name(*it);
  }
  return out;
}

std::uint64_t FsArena::slot_hash(NodeId parent, std::string_view name) const noexcept {
  SipHash13 hash(keys_);
  hash.write_u64(parent);
  hash.write(name);
  return hash.finish();
}

std::optional<NodeId> FsArena::child_named(NodeId parent, std::string_view child) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = slot_hash(parent, child) & mask;; at = (at + 1) & mask) {
    const NodeId id = slots_[at];
    if (id == fs_no_parent) return std::nullopt;
    if (parents[static_cast<std::size_t>(id)] == parent && name(id) == child) return id;
  }
}

void FsArena::grow() {
  std::vector<NodeId> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, fs_no_parent);
  const std::size_t mask = slots_.size() - 1;
  // A slot holds just the id; its place is hashed anew from `parents` and `names`, which add has
  // to fill before it calls this.
  for (const NodeId id : old) {
    if (id == fs_no_parent) continue;
    std::size_t at = slot_hash(parents[static_cast<std::size_t>(id)], name(id)) & mask;
    while (slots_[at] != fs_no_parent) at = (at + 1) & mask;
    slots_[at] = id;
  }
}

NodeId FsArena::add(NodeId parent, std::string_view child) {
  const NodeId id = size();
  names.append(child);
  name_ends.push_back(names.size());
  parents.push_back(parent);
  children.emplace_back();
  // The root has no parent list to join and stays out of the index; node_of_path finds it by
  // comparing the whole path.
  if (parent == fs_no_parent) return id;
  children[static_cast<std::size_t>(parent)].push_back(id);
  // At most half full, so a probe ends at an empty slot.
  if ((id + 1) * 2 > slots_.size()) grow();
  // Taken after grow, which may have changed the table size. The first growth is at id 1, the next
  // at id 32, where 33 * 2 exceeds 64.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = slot_hash(parent, child) & mask;
  while (slots_[at] != fs_no_parent) at = (at + 1) & mask;
  slots_[at] = id;
  return id;
}

std::optional<NodeId> FsArena::node_of_path(std::string_view path) const {
  if (size() == 0) return std::nullopt;
  if (path == root_path) return NodeId{0};
  std::string_view rest;
  if (root_path == "/") {
    if (!path.starts_with('/')) return std::nullopt;
    rest = path.substr(1);
  } else {
    // The root must be followed by a slash and at least one byte: for the root "/a/b", "/a/bcd/e"
    // shares the prefix but is outside, since byte 4 is "c".
    if (!path.starts_with(root_path) || path.size() <= root_path.size() + 1 || path[root_path.size()] != '/')
      return std::nullopt;
    rest = path.substr(root_path.size() + 1);
  }
  NodeId at = 0;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty()) return std::nullopt;
    const auto child = child_named(at, part);
    if (!child) return std::nullopt;
    at = *child;
    if (slash == std::string_view::npos) return at;
    rest.remove_prefix(slash + 1);
  }
}

// ---------------------------------------------------------------- the walk

namespace {

using Entry = DirectoryEntry;

// The entries of a directory, sorted by name bytes; none when it cannot be read.
std::optional<std::vector<Entry>> read_directory(const std::string& path, int& failure) {
  auto entries = read_directory_entries(path);
  if (!entries) {
    failure = entries.error();
    return std::nullopt;
  }
  return std::move(*entries);
}

// An ignore file's text; none when it is missing, unreadable or no regular file.
// Larger than this is no ignore file anyone wrote, and is skipped.
constexpr std::uint64_t ignore_file_limit = std::uint64_t{16} << 20;

std::optional<std::string> read_rules_file(const std::string& path) {
  return read_optional_file(path, ignore_file_limit);
}

std::string joined(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.ends_with('/')) out += '/';
  out += name;
  return out;
}

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The parent of "/" is "/" again, so a loop going upwards has to stop there itself.
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// The rules of one directory's files, or of the repository's and the global
// file, in the order they are asked: the first with an answer decides.
struct RuleLayer {
  std::string base;  // the directory the paths are taken relative to
  std::vector<IgnoreRules> files;
};

void add_rules(RuleLayer& layer, const std::string& path) {
  if (auto text = read_rules_file(path)) {
    IgnoreRules rules(*text);
    if (!rules.empty()) layer.files.push_back(std::move(rules));
  }
}

RuleLayer directory_layer(const std::string& dir, bool has_ignore, bool has_gitignore) {
  RuleLayer layer{dir, {}};
  // Asked before .gitignore, so on a conflict within one directory .ignore decides.
  if (has_ignore) add_rules(layer, joined(dir, ".ignore"));
  if (has_gitignore) add_rules(layer, joined(dir, ".gitignore"));
  return layer;
}

bool is_directory_at(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link to a directory is no directory here.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class Walker {
 public:
  Walker(bool include_hidden, bool respect) : include_hidden_(include_hidden), respect_(respect) {}

  std::expected<FsArena, IoError> run(const std::string& root) {
    arena_.root_path = root;
    arena_.add(fs_no_parent, {});
    int failure = 0;
    auto entries = read_directory(root, failure);
    if (!entries) return std::unexpected(IoError::from_errno(failure));
    if (respect_) outer_layers(root);
    push(0, root, std::move(*entries));
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.entries.size()) {
        // A layer leaves together with its directory, which keeps inner_ to the directories now
        // open.
        if (top.has_layer) inner_.pop_back();
        stack_.pop_back();
        continue;
      }
      // The entry, the parent id and the path are taken out of the frame first: the push below can
      // move the stack's storage and leave `top` dangling.
      Entry entry = std::move(top.entries[top.next++]);
      const NodeId parent = top.node;
      if (!include_hidden_ && entry.name.starts_with('.')) continue;
      std::string path = joined(top.path, entry.name);
      // Some file systems leave the type unknown, and only then is an lstat spent. A link has its
      // own type, so it becomes a node that is never entered.
      const bool dir = entry.type == DT_DIR || (entry.type == DT_UNKNOWN && is_directory_at(path));
      // An ignored directory is not entered, so no rule can bring back something below it.
      if (respect_ && ignored(path, dir)) continue;
      // The root counts as well: with 100,000,000 nodes held, the next entry to be kept fails the
      // walk. Entries left out above do not count.
      if (arena_.size() >= fs_walk_entry_limit)
        return std::unexpected(IoError(0, "fs: " + decode_utf8_replacing(root) + " holds more than " +
                                              std::to_string(fs_walk_entry_limit) + " entries"));
      const NodeId id = arena_.add(parent, entry.name);
      if (!dir) continue;
      // A directory that cannot be read (or whose path is too long to name) stays childless.
      auto inside = read_directory(path, failure);
      if (inside && !inside->empty()) push(id, std::move(path), std::move(*inside));
    }
    return std::move(arena_);
  }

 private:
  struct Frame {
    NodeId node = 0;
    std::string path;
    std::vector<Entry> entries;
    std::size_t next = 0;
    bool has_layer = false;
  };

  void push(NodeId node, std::string path, std::vector<Entry> entries) {
    Frame frame{node, std::move(path), std::move(entries), 0, false};
    if (respect_) {
      bool has_ignore = false;
      bool has_gitignore = false;
      // This looks at the unfiltered entries, so ignore files work though they are hidden
      // themselves, and directories without one cost no attempt to open it.
      for (const Entry& entry : frame.entries) {
        has_ignore = has_ignore || entry.name == ".ignore";
        has_gitignore = has_gitignore || entry.name == ".gitignore";
      }
      if (has_ignore || has_gitignore) {
        RuleLayer layer = directory_layer(frame.path, has_ignore, has_gitignore);
        if (!layer.files.empty()) {
          inner_.push_back(std::move(layer));
          frame.has_layer = true;
        }
      }
    }
    stack_.push_back(std::move(frame));
  }

  // The files of the directories above the root, nearest first, then the
  // repository's info/exclude and the global excludes, relative to the
  // repository's top (the walk root outside one).
  void outer_layers(const std::string& root) {
    std::string top;
    for (std::string_view dir = parent_of(root); !dir.empty(); dir = dir == "/" ? std::string_view{} : parent_of(dir)) {
      const std::string own(dir);
      outer_.push_back(directory_layer(own, true, true));
      if (outer_.back().files.empty()) outer_.pop_back();
    }
    for (std::string_view dir = root; !dir.empty(); dir = dir == "/" ? std::string_view{} : parent_of(dir)) {
      if (is_directory_at(joined(dir, ".git"))) {
        top = std::string(dir);
        break;
      }
    }
    RuleLayer repository{top.empty() ? root : top, {}};
    if (!top.empty()) add_rules(repository, joined(top, ".git/info/exclude"));
    if (auto global = global_excludes_path()) add_rules(repository, *global);
    if (!repository.files.empty()) outer_.push_back(std::move(repository));
  }

  static std::optional<std::string_view> relative(std::string_view path, std::string_view base) {
    if (base == "/") return path.substr(1);
    // The byte after the base must be a slash: "/a/b/c" under "/a/b" gives "c", "/a/bc" gives
    // none.
    if (path.size() <= base.size() || !path.starts_with(base) || path[base.size()] != '/') return std::nullopt;
    return path.substr(base.size() + 1);
  }

  static std::optional<bool> decide(const RuleLayer& layer, std::string_view path, bool dir) {
    const auto rel = relative(path, layer.base);
    if (!rel) return std::nullopt;
    for (const IgnoreRules& rules : layer.files)
      if (auto answer = rules.decide(*rel, dir)) return answer;
    return std::nullopt;
  }

  bool ignored(std::string_view path, bool dir) const {
    // From the deepest directory up, then outwards. A "!" line is an answer too and ends the
    // search, so a nearer file overrules a farther one either way.
    for (auto it = inner_.rbegin(); it != inner_.rend(); ++it)
      if (auto answer = decide(*it, path, dir)) return *answer;
    for (const RuleLayer& layer : outer_)
      if (auto answer = decide(layer, path, dir)) return *answer;
    return false;
  }

  bool include_hidden_;
  bool respect_;
  FsArena arena_;
  std::vector<Frame> stack_;
  std::vector<RuleLayer> inner_;  // the walked directories' own, root first
  std::vector<RuleLayer> outer_;
};

}  // namespace

std::expected<FsArena, IoError> walk_directory(std::string_view path, bool include_hidden, bool respect_ignore_files) {
  // A C string would end at the null byte and name another path, so such input is refused.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::from_errno(EINVAL));
  const std::string given(path.empty() ? std::string_view(".") : path);
  // With a null buffer realpath allocates the result, which free has to release. A canonical path
  // has no trailing slash except for "/", which the path arithmetic above relies on.
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(given.c_str(), nullptr), &std::free);
  if (!canonical) return std::unexpected(IoError::from_errno(errno));
  return Walker(include_hidden, respect_ignore_files).run(canonical.get());
}

}  // namespace nilvo
