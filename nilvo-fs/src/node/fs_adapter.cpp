/*
 * Presents a directory tree, walked once into an arena, as nodes that can be asked for names,
 * traits, metadata, links and text. fs_walk builds the arena and moves it into a shared const
 * adapter; node ids index the arena's arrays, and 0 is the root. The tree's shape stays as it was
 * walked, but file status, link targets and text are read from disk at each call, through the path
 * the arena gives for the node. A file that has changed or gone since the walk therefore shows its
 * present state or an empty answer.
 */
#include "nilvo-fs/src/node/node.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace nilvo {

namespace {

// The views point at string literals, so they stay valid for the whole run.
struct KindRow {
  std::string_view extension;
  std::string_view kind;
  std::string_view language;  // empty: none
};

// Extensions are written in lower case and without the dot, because kind_of lowers its input
// before comparing. An upper-case row would never match.
constexpr KindRow kind_rows[] = {
    {"c", "code", "c"},        {"h", "code", "c"},           {"cc", "code", ""},       {"cpp", "code", ""},
    {"hpp", "code", ""},       {"rs", "code", "rust"},       {"py", "code", "python"}, {"js", "code", "javascript"},
    {"mjs", "code", "javascript"}, {"cjs", "code", "javascript"}, {"jsx", "code", "javascript"}, {"ts", "code", ""},
    {"go", "code", ""},        {"rb", "code", ""},           {"sh", "code", ""},       {"kt", "code", ""},
    {"pl", "code", ""},        {"ex", "code", ""},           {"hs", "code", ""},       {"php", "code", ""},
    {"lua", "code", ""},       {"clj", "code", ""},          {"java", "code", ""},     {"swift", "code", ""},
    {"scala", "code", ""},     {"md", "text", ""},           {"txt", "text", ""},      {"rst", "text", ""},
    {"org", "text", ""},       {"tex", "text", ""},          {"adoc", "text", ""},     {"pdf", "document", ""},
    {"doc", "document", ""},   {"docx", "document", ""},     {"odt", "document", ""},  {"rtf", "document", ""},
    {"epub", "document", ""},  {"ps", "document", ""},       {"png", "image", ""},     {"jpg", "image", ""},
    {"jpeg", "image", ""},     {"gif", "image", ""},         {"svg", "image", ""},     {"bmp", "image", ""},
    {"ico", "image", ""},      {"webp", "image", ""},        {"tiff", "image", ""},    {"mp3", "audio", ""},
    {"wav", "audio", ""},      {"ogg", "audio", ""},         {"m4a", "audio", ""},     {"aac", "audio", ""},
    {"flac", "audio", ""},     {"mp4", "video", ""},         {"mkv", "video", ""},     {"mov", "video", ""},
    {"avi", "video", ""},      {"webm", "video", ""},        {"zip", "archive", ""},   {"tar", "archive", ""},
    {"gz", "archive", ""},     {"xz", "archive", ""},        {"bz2", "archive", ""},   {"7z", "archive", ""},
    {"rar", "archive", ""},    {"zst", "archive", ""},       {"json", "data", ""},     {"yaml", "data", ""},
    {"yml", "data", ""},       {"toml", "data", ""},         {"xml", "data", ""},      {"csv", "data", ""},
    {"ini", "data", ""},
};

// Gives a pointer into the static table, or null when the extension is empty, not valid UTF-8 or
// not listed. "PNG" is lowered to "png" and finds the image row.
const KindRow* kind_of(std::string_view extension) {
  if (extension.empty() || utf8_valid_up_to(extension) != extension.size()) return nullptr;
  std::string lowered(extension);
  // Only ASCII letters are folded, so the result does not depend on the locale.
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const KindRow& row : kind_rows)
    if (row.extension == lowered) return &row;
  return nullptr;
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Octal text of the permission, setuid, setgid and sticky bits; the mask drops the file type. Mode
// 0100644 leaves 0644 and gives "644". Zero is answered apart, since the loop would leave it
// empty.
std::string permissions_text(unsigned mode) {
  const unsigned low = mode & 07777u;
  if (low == 0) return "0";
  std::string out;
  // The lowest digit comes off first, so each one is put in front of those before it.
  for (unsigned rest = low; rest != 0; rest >>= 3) out.insert(out.begin(), static_cast<char>('0' + (rest & 7u)));
  return out;
}

std::optional<Instant> status_instant(const struct stat& info) {
  return modification_instant(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

// Lets the step estimate walk the arena directly. It holds only a reference, so it must not
// outlive the adapter.
class ArenaWalk final : public CountWalkTree {
 public:
  explicit ArenaWalk(const FsAdapter& source) : source_(source) {}
  NodeId walk_root() const override { return 0; }
  // Adds to the list without clearing it. The id is not checked here, so it must be the root or
  // one handed out as a child.
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    const auto& list = source_.arena().children[static_cast<std::size_t>(node)];
    out.insert(out.end(), list.begin(), list.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override {
    if (node == 0) return false;
    const std::string_view raw = source_.arena().name(node);
    // Valid UTF-8 is compared without building a string. Other names are decoded first, so they
    // match the text that FsAdapter::name reports.
    if (utf8_valid_up_to(raw) == raw.size()) return raw == name;
    return decode_utf8_replacing(raw) == name;
  }

 private:
  const FsAdapter& source_;
};

}  // namespace

// Takes what follows the last dot: "a.tar.gz" gives "gz". A dot in first place starts a hidden
// name, so ".profile" has no extension, while "a." has an empty one. The view points into the
// caller's text.
std::optional<std::string_view> fs_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> fs_link_target(std::string_view path) {
  const std::string own(path);
  // A NUL inside the path would end it early in the system calls, and another file would be
  // examined.
  if (own.empty() || own.find('\0') != std::string::npos) return std::nullopt;
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and never report a link.
  if (::lstat(own.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  std::string target(PATH_MAX, '\0');
  // readlink adds no terminator and cuts long targets silently, so a completely filled buffer is
  // treated as a failure.
  const ssize_t got = ::readlink(own.c_str(), target.data(), target.size());
  if (got < 0 || static_cast<std::size_t>(got) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(got));
  // A relative target counts from the link's own directory, not the working directory: "../c" in
  // "/a/b/l" becomes "/a/b/../c", which realpath then resolves to "/a/c" if no links intervene.
  if (!target.starts_with('/')) {
    const std::size_t slash = own.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    target = own.substr(0, slash + 1) + target;
  }
  // realpath's ELOOP ends a cycle of links as none.
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(target.c_str(), nullptr), &std::free);
  // A dangling link also ends here, since realpath needs the target to exist.
  if (!canonical) return std::nullopt;
  return std::string(canonical.get());
}

FsAdapter::FsAdapter(FsArena arena) : arena_(std::move(arena)) {}

std::vector<NodeId> FsAdapter::children(NodeId node) const {
  if (!is_node(node)) return {};
  return arena_.children[static_cast<std::size_t>(node)];
}

// The span looks into the arena's own list, so the scratch vector stays unused and the span must
// not outlive the adapter.
std::span<const NodeId> FsAdapter::children_view(NodeId node, std::vector<NodeId>&) const {
  if (!is_node(node)) return {};
  return arena_.children[static_cast<std::size_t>(node)];
}

// The root has no name. Invalid bytes are replaced, so this text may not lead back to the file;
// use the arena's path for that.
std::optional<std::string> FsAdapter::name(NodeId node) const {
  if (node == 0 || !is_node(node)) return std::nullopt;
  return decode_utf8_replacing(arena_.name(node));
}

std::optional<NodeId> FsAdapter::parent(NodeId node) const {
  if (node == 0 || !is_node(node)) return std::nullopt;
  return arena_.parents[static_cast<std::size_t>(node)];
}

// The order is file type, kind, language, hidden: "main.rs" gives "file", "code", "rust". If lstat
// fails only the type is left out, because the rest comes from the name. A link is reported as
// "symlink", whatever it points to.
std::vector<std::string> FsAdapter::traits(NodeId node) const {
  std::vector<std::string> out;
  if (!is_node(node)) return out;
  const std::string path = arena_.path(node);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) out.emplace_back("dir");
    else if (S_ISREG(info.st_mode)) out.emplace_back("file");
    else if (S_ISLNK(info.st_mode)) out.emplace_back("symlink");
  }
  const std::string_view last = last_component(path);
  if (const auto extension = fs_extension(last))
    if (const KindRow* row = kind_of(*extension)) {
      out.emplace_back(row->kind);
      if (!row->language.empty()) out.emplace_back(row->language);
    }
  // The root is exempt, so walking a dot directory does not mark it hidden.
  if (node != 0 && last.starts_with('.') && utf8_valid_up_to(last) == last.size()) out.emplace_back("hidden");
  return out;
}

bool FsAdapter::walks_for_references() const { return false; }

bool FsAdapter::defines_references() const { return false; }

std::vector<AnchorLocation> FsAdapter::path_anchors() const {
  std::string text = normalize_url(decode_utf8_replacing(arena_.root_path));
  // The closing slash ends the anchor at a whole component: "/a/b/" is no prefix of "/a/bc/x".
  if (!text.ends_with('/')) text += '/';
  return {AnchorLocation{std::move(text), 0}};
}

// A childless link whose target lies in the arena is replaced by the target's node, so a link to a
// directory can show that directory's children. In all other cases the node stands for itself.
NodeId FsAdapter::child_host(NodeId node) const {
  if (!is_node(node) || !arena_.children[static_cast<std::size_t>(node)].empty()) return node;
  const auto target = fs_link_target(arena_.path(node));
  if (!target) return node;
  return arena_.node_of_path(*target).value_or(node);
}

std::optional<Value> FsAdapter::default_value(NodeId node) const {
  if (!is_node(node)) return std::nullopt;
  const std::string path = arena_.path(node);
  struct stat info {};
  // stat follows links, so a link to a regular file gives that file's text. Directories, pipes and
  // devices stop here, before any read.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > fs_text_limit) {
    note_notice("fs: " + decode_utf8_replacing(path) + " is larger than " + std::to_string(fs_text_limit) +
                " bytes; its text is not read");
    return std::nullopt;
  }
  // The limit is passed again because the file can grow between the stat and the read.
  auto bytes = read_optional_file(path, fs_text_limit);
  // Content is not repaired as names are: one invalid UTF-8 sequence means no text at all.
  if (!bytes || utf8_valid_up_to(*bytes) != bytes->size()) return std::nullopt;
  return Value::text(std::move(*bytes));
}

// Everything here needs stat to succeed, even the extension, so a dangling link has no metadata.
// As stat follows links, "is-dir" is true for a link to a directory, although its trait is
// "symlink".
std::optional<Value> FsAdapter::metadata(NodeId node, std::string_view name) const {
  if (!is_node(node)) return std::nullopt;
  const std::string path = arena_.path(node);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Keeps the type bits with the permissions: a plain 0644 file has "mode" 33188 (0100644) and
  // "permissions" "644".
  const unsigned mode = static_cast<unsigned>(info.st_mode) & 0xFFFFu;
  if (name == "size") return byte_size_value(static_cast<std::int64_t>(info.st_size));
  if (name == "modified") {
    const auto instant = status_instant(info);
    if (!instant) return std::nullopt;
    return Value::instant(*instant);
  }
  if (name == "extension") {
    const auto extension = fs_extension(last_component(path));
    if (!extension) return std::nullopt;
    return Value::text(decode_utf8_replacing(*extension));
  }
  if (name == "is-dir") return Value::boolean(S_ISDIR(info.st_mode));
  if (name == "is-file") return Value::boolean(S_ISREG(info.st_mode));
  if (name == "mode") return Value::integer(static_cast<std::int64_t>(mode));
  if (name == "permissions") return Value::text(permissions_text(mode));
  return std::nullopt;
}

// The list is the same for each node, so a listed name may still have no value, such as
// "extension" for "Makefile".
std::span<const std::string_view> FsAdapter::metadata_names(NodeId node) const {
  if (!is_node(node)) return {};
  return fs_metadata_names();
}

// Gives at most one link; a target outside the walked tree gives none.
std::vector<Link> FsAdapter::links(NodeId node) const {
  if (!is_node(node)) return {};
  const auto target = fs_link_target(arena_.path(node));
  if (!target) return {};
  const auto found = arena_.node_of_path(*target);
  if (!found) return {};
  return {Link{"target", *found}};
}

// No reverse index is kept: each call resolves every node of the arena on disk, so the cost grows
// with the tree. Canonical targets are compared with the arena's path as text.
std::vector<Link> FsAdapter::backlinks(NodeId node) const {
  std::vector<Link> out;
  if (!is_node(node)) return out;
  const std::string own = arena_.path(node);
  for (NodeId id = 0; id < arena_.size(); ++id) {
    const auto target = fs_link_target(arena_.path(id));
    if (target && *target == own) out.push_back(Link{"target", id});
  }
  return out;
}

std::optional<StepEstimate> FsAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(ArenaWalk(*this), path, step);
}

// The instant and its index are set together, and only when stat succeeds and the time converts;
// otherwise both keep their defaults.
OriginRecord FsAdapter::origin(NodeId node) const {
  OriginRecord record;
  if (!is_node(node)) return record;
  const std::string path = arena_.path(node);
  record.source = decode_utf8_replacing(path);
  record.path = "/";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    if (const auto instant = status_instant(info)) {
      record.instant = *instant;
      record.instant_from = 0;
    }
  return record;
}

bool FsAdapter::is_attached(NodeId node) const { return is_node(node); }

std::expected<std::shared_ptr<const FsAdapter>, IoError> fs_walk(std::string_view path, bool include_hidden,
                                                                 bool respect_ignore_files) {
  auto arena = walk_directory(path, include_hidden, respect_ignore_files);
  if (!arena) return std::unexpected(std::move(arena.error()));
  return std::make_shared<const FsAdapter>(std::move(*arena));
}

// Gives the path without replacing invalid bytes, unlike the source in origin. The id is not
// checked here.
std::string fs_node_path(const FsAdapter& source, NodeId node) { return source.arena().path(node); }

}  // namespace nilvo
