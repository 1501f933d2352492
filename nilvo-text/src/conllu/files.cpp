/*
 * Walks a directory tree and gathers the decoded text of its CoNLL-U files. One walker object
 * carries the root, the entry count and the set of visited directories through the recursion, and
 * appends each file to the caller's list. An optional string that is returned holds an error
 * message, and the first one ends the whole walk.
 */
#include "nilvo-text/src/conllu/conllu.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>

namespace nilvo {

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// Decoding and encoding again gives a form fit for display; for bytes that are not valid UTF-8 it
// differs from the input.
std::string as_text(std::string_view bytes) { return to_utf8(to_code_points(bytes)); }

bool is_valid_utf8(std::string_view bytes) { return as_text(bytes) == bytes; }

// Only what follows the last dot counts, in either case: "a.CoNLLU" passes, "a.conllu.gz" and a
// bare "conllu" do not.
bool is_conllu_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot + 1);
  return is_valid_utf8(ext) && (ascii_fold_equal(ext, "conllu") || ascii_fold_equal(ext, "conllup"));
}

class Walk {
 public:
  // Keeps a reference to `out`, which must outlive the walker.
  Walk(std::optional<std::string_view> label, Files& out) : out_(out) {
    if (label) options_.label = std::string(*label);
  }

  // `relative` is the path from the walked root, empty for the root itself.
  std::optional<std::string> directory(const fs::path& path, const std::string& relative) {
    // Set by the outermost call only; the recursive calls find it filled and are held to the same
    // root.
    if (root_.empty()) {
      auto root = contained_walk_root(path.string());
      if (!root) return "reading " + path.string() + ": " + std::strerror(errno);
      root_ = std::move(*root);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "reading " + path.string() + ": " + std::strerror(errno);
    // Each directory is walked once: a link back up ends there instead of
    // looping, and a second way into one directory adds nothing.
    if (!walked_.insert({info.st_dev, info.st_ino}).second) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return "reading " + path.string() + ": " + ec.message();
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : it) {
      // The count runs over the whole tree and includes hidden entries and files of other kinds,
      // since it is raised before any name is looked at.
      if (++looked_at_ > contained_walk_entry_bound)
        return "reading " + root_ + ": more than " + std::to_string(contained_walk_entry_bound) + " entries";
      std::string name = entry.path().filename().string();
      // A name that begins with a dot but is not valid UTF-8 is not treated as hidden.
      if (name.starts_with('.') && is_valid_utf8(name)) continue;
      names.push_back(std::move(name));
    }
    // The iterator gives entries in no set order; sorting by bytes makes the result the same from
    // run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const fs::path child = path / name;
      // The path that is opened keeps the raw name; only the reported one is re-encoded.
      const std::string shown = relative.empty() ? as_text(name) : relative + "/" + as_text(name);
      // Links are followed only to what lies inside the walked root.
      const WalkEntry kind = classify_walk_entry(root_, child.string(), info);
      if (kind == WalkEntry::directory) {
        // Descends at the directory's place in the order, so the files in "a" come before
        // "b.conllu".
        if (auto error = directory(child, shown)) return error;
        continue;
      }
      if (kind != WalkEntry::file || !is_conllu_name(name)) continue;
      if (auto error = file(child, shown)) return error;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> file(const fs::path& path, const std::string& shown) {
    auto bytes = read_file_bytes(path.string());
    if (!bytes) return "reading " + path.string() + ": " + bytes.error().message();
    auto decoded = decode_text_bytes(options_, path.string(), *bytes);
    if (!decoded) return "reading " + path.string() + ": " + decoded.error().message();
    std::string text = std::move(decoded->text);
    // A byte order mark left in place would hide a '#' at the start of the first line from the
    // parser.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    out_.emplace_back(shown, std::move(text));
    return std::nullopt;
  }

  DecodeOptions options_;
  Files& out_;
  std::string root_;
  std::uint64_t looked_at_ = 0;
  // Device and inode together identify a directory whatever path led to it.
  std::set<std::pair<dev_t, ino_t>> walked_;
};

}  // namespace

std::expected<Files, std::string> find_conllu_files(std::string_view directory, std::optional<std::string_view> label) {
  Files files;
  Walk walk(label, files);
  if (auto error = walk.directory(fs::path(std::string(directory)), std::string())) return std::unexpected(*error);
  // An empty result is an error, so a caller that gets a list has at least one file.
  if (files.empty()) return std::unexpected(std::string(directory) + " holds no .conllu file");
  return files;
}

}  // namespace nilvo
