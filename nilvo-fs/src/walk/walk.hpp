#pragma once

// The directory walk: a directory read once, depth first, each directory's
// entries in ascending name-byte order, into an arena of names and parent ids
// (a full path is built on demand). Hidden entries ("." first) and the entries
// that ignore files (gitignore syntax) exclude are left out with everything
// below them; links are never followed, so the walk cannot loop, and a path
// longer than the platform takes ends the descent there (the directory stays a
// childless node), which bounds the depth.
// Invariants: node 0 is the walk root, its path canonical; every other node's
// parent has a smaller id and lists it once; a walk that cannot read its root
// fails instead of yielding an arena without node 0.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- ignore rules

// One file's rules, matched against paths relative to the file's directory.
// Matching is linear in pattern and path (a two-row table, no backtracking); a
// line that is no valid pattern (an open "[", a lone final backslash) is skipped.
class IgnoreRules {
 public:
  IgnoreRules() = default;
  explicit IgnoreRules(std::string_view text);

  // True: ignored; false: re-included by a "!" line; none: no line matches.
  // The last matching line decides.
  std::optional<bool> decide(std::string_view relative_path, bool is_dir) const;
  bool empty() const noexcept { return patterns_.empty(); }

  enum class Token : std::uint8_t { literal, any_one, star, any_run, dirs, set };
  struct Piece {
    Token token = Token::literal;
    unsigned char byte = 0;
    bool set_negated = false;
    std::string set;  // pairs of bytes, low and high, for Token::set
  };
  struct Pattern {
    std::vector<Piece> pieces;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;  // holds a "/" before its end: matched against the whole relative path
  };

 private:
  std::vector<Pattern> patterns_;
};

// Whether the gitignore glob (no "!" and no trailing "/") matches the whole text.
bool ignore_glob_matches(std::string_view glob, std::string_view text);

// Where git's global excludes file is: core.excludesFile of
// $XDG_CONFIG_HOME/git/config or ~/.gitconfig, else $XDG_CONFIG_HOME/git/ignore
// (~/.config/git/ignore). No git process is run; none without a home.
std::optional<std::string> global_excludes_path();

// ---------------------------------------------------------------- the arena

inline constexpr NodeId fs_no_parent = ~NodeId{0};

class FsArena {
 public:
  std::string root_path;  // canonical, as the platform's bytes
  std::string names;                     // every name, one after the other
  std::vector<std::uint64_t> name_ends;  // node k's name ends at name_ends[k]; the root's is empty
  std::vector<NodeId> parents;           // fs_no_parent for the root
  std::vector<std::vector<NodeId>> children;

  std::uint64_t size() const noexcept { return parents.size(); }
  std::string_view name(NodeId node) const noexcept;
  // The node's full path: the root's path joined with the names down to it.
  std::string path(NodeId node) const;
  // The node of a canonical path, through the index of (parent, name): one lookup
  // per component; none outside the arena.
  std::optional<NodeId> node_of_path(std::string_view path) const;

  // Used by the walk: appends a node, keeping the index.
  NodeId add(NodeId parent, std::string_view name);

 private:
  std::optional<NodeId> child_named(NodeId parent, std::string_view name) const;
  std::uint64_t slot_hash(NodeId parent, std::string_view name) const noexcept;
  void grow();

  std::vector<NodeId> slots_;  // open addressing over node ids; fs_no_parent is empty
  HashKeys keys_ = fresh_hash_keys();
};

// The walk of one directory. The error is the platform's for the path (its
// canonical form cannot be had, or the root cannot be read), or the count limit.
std::expected<FsArena, IoError> walk_directory(std::string_view path, bool include_hidden,
                                                       bool respect_ignore_files);

// The most entries one walk keeps.
inline constexpr std::uint64_t fs_walk_entry_limit = 100'000'000;

}  // namespace nilvo
