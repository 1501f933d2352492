#pragma once

// The git source: a local repository, read only by running git, as a tree
// of the groups branches, tags and commits (and HEAD), every ref and commit
// over the directories and files of its tree. Nodes live in an arena filled
// on first need (0 the root, 1-3 the groups); a node's children and each
// commit's record are kept for the source's life. Under commits a name step
// resolves any revision git knows (a short name, a branch, HEAD~1) to the one
// node of that commit. A listing git fails is empty for the source's life and
// is noted; a piece of a listing that is not UTF-8 is skipped alone and noted.
// A blob entry's text, and a tree when opened at the top of the work tree,
// come through long-lived cat-file children; a ref or commit answers its
// commit's record as properties ("author", "date", "changed", …) and
// attributes ("short", "tags", …); entries are "tree" or
// "blob", and "changed" when the owning commit touched them; commits refer to
// their parents under the name "parent", and list their children back.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-git/src/error/error.hpp"
#include "nilvo-git/src/objects/objects.hpp"
#include "nilvo-git/src/records/records.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nilvo {

enum class GitNodeKind : std::uint8_t { Root, Group, Ref, Commit, Entry };

struct GitNode {
  NodeId parent = 0;  // the root is its own parent in storage; `parent` answers none for it
  GitNodeKind kind = GitNodeKind::Root;
  std::string label;  // the group word, ref name, full object name or entry name; empty for the root
  std::string oid;    // a ref's target, a commit's or an entry's object name
  std::string type;   // an entry's type as ls-tree prints it ("blob", "tree", "commit")
  std::string mode;   // an entry's mode
  std::optional<std::vector<NodeId>> children;
};

class GitAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_git::GitAdapter";
  static constexpr NodeId branches_group = 1;
  static constexpr NodeId tags_group = 2;
  static constexpr NodeId commits_group = 3;

  // One git run ("rev-parse --git-dir") checks the directory.
  static std::expected<std::shared_ptr<const GitAdapter>, GitError> open(std::string_view dir,
                                                                        DecodeOptions decoding);

  std::vector<NodeId> children(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  std::optional<std::string> name(NodeId node) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  OriginRecord origin(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> link_properties(NodeId from, NodeId to) const override;
  bool links_depend_on_target() const override { return true; }
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                  std::optional<std::string_view> label) const override;

  // "/" and one label per ancestor, a commit shown by its first seven digits.
  std::string node_path(NodeId node) const;
  // A ref's target or a commit's object name.
  std::optional<std::string> oid_of(NodeId node) const;
  // The commit's record, read once (a failed read is asked again next time).
  // `known_commit`: the name is a commit's, not a tag's or another object's.
  std::optional<CommitRecord> commit_record(const std::string& oid, bool known_commit = false) const;
  const GitNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  std::size_t node_count() const noexcept { return nodes_.size(); }
  const std::string& dir() const noexcept { return dir_; }
  // The paths the commit changed, in git's order (one diff-tree per commit).
  std::vector<std::string> changed_paths(const std::string& oid) const;
  // The short names of the tags at the object, in git's order.
  std::vector<std::string> tags_at(const std::string& oid) const;
  // The commits whose parents hold the commit, in byte order.
  std::vector<std::string> child_commits(const std::string& oid) const;
  const ObjectReaders& readers() const noexcept { return readers_; }
  const DecodeOptions& decoding() const noexcept { return decoding_; }

 private:
  GitAdapter(std::string dir, DecodeOptions decoding);
  NodeId add_node(GitNode made) const;
  NodeId intern_commit(std::string_view oid) const;
  // A commit node, HEAD or a branch: its name is a commit's.
  bool names_a_commit(NodeId node) const;
  std::vector<NodeId> list_commits() const;
  // HEAD's commit name, its record kept on the way; none when that run fails.
  std::optional<std::string> head_with_record() const;
  std::vector<NodeId> list_refs(NodeId group, const std::string& prefix) const;
  // Each ref line's name and target; false when the listing failed.
  template <typename Take>
  bool for_each_ref(const std::string& prefix, Take&& take) const;
  struct ChangeList {
    std::vector<std::string> paths;
    std::unordered_set<std::string> covered;  // every path and each of its directory prefixes
  };
  const ChangeList& change_list(const std::string& oid) const;
  bool entry_changed(NodeId entry) const;
  std::vector<NodeId> tree_entries(NodeId node, const std::string& tree) const;
  std::vector<NodeId> store_children(NodeId node, std::vector<NodeId> children) const;

  std::string dir_;
  DecodeOptions decoding_;
  // A commit name seen (listed, resolved, or a ref's target whose record was
  // read): its node, once it has one, and its record's text, once read.
  struct CommitSlot {
    NodeId node = 0;  // 0 (the root) for none
    std::uint64_t text_at = 0;
    std::uint32_t text_size = 0;
    bool has_record = false;
  };
  // The slot of the name, made when new.
  CommitSlot& commit_slot(std::string_view oid) const;
  const CommitSlot* find_commit_slot(std::string_view oid) const;
  // Keeps a record's text (one that has the fields) as the name's record.
  void keep_record(std::string_view oid, std::string_view text) const;
  std::string_view record_text(const CommitSlot& slot) const {
    return std::string_view(record_text_).substr(slot.text_at, slot.text_size);
  }

  mutable std::vector<GitNode> nodes_;
  // Records stay as git printed them, one after another in one buffer, and
  // are parsed when asked: a listing of many commits makes few allocations.
  mutable NameTable commit_names_ = name_table_new();
  mutable std::vector<CommitSlot> commit_slots_;  // by the name's position
  mutable std::string record_text_;
  mutable std::unordered_map<std::string, ChangeList> changed_;
  mutable std::optional<std::unordered_map<std::string, std::vector<std::string>>> tag_index_;
  mutable std::optional<std::unordered_map<std::string, std::vector<std::string>>> child_index_;
  mutable ObjectReaders readers_;
  bool whole_trees_ = false;  // opened at the top of a work tree or in a git directory
  // The blob entry whose text, read next, keeps the order that asks for blobs ahead,
  // and how many were asked for last.
  mutable NodeId next_blob_ = 0;
  mutable std::size_t ahead_count_ = 0;
};

std::string git_node_path(const GitAdapter& source, NodeId node);

}  // namespace nilvo
