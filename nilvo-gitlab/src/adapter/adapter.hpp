#pragma once

// The GitLab source: groups with their subgroups and projects, users with
// their projects, and under each project the sections files, issues, mrs,
// releases and pipelines, read only through the glab client (`run_glab`, one
// request per "api PATH"). Nodes live in an arena filled on first need (0 the
// root; a parent always has a lower id); each group, project, user and item
// is one node however often it is reached, a node's children are listed
// once, and a project's own record is fetched at most once. Name steps reach
// any group or user from the root, any project or subgroup from its
// namespace and any issue, merge request or pipeline by number. Records
// answer traits, properties, "path" and "url"; an item's description and a
// file's decoded contents are the text; groups and projects link to their
// members (with access levels), forks to their parent, items to people.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-gitlab/src/error/error.hpp"
#include "nilvo-gitlab/src/runner/runner.hpp"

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

enum class GitlabNodeKind : std::uint8_t { Root, Group, Project, User, Section, Item, Pipeline, Job, Dir, File };

enum class GitlabSection : std::uint8_t { Files = 0, Issues = 1, Mrs = 2, Releases = 3, Pipelines = 4 };

struct GitlabNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  GitlabNodeKind kind = GitlabNodeKind::Root;
  std::string key;   // a full path, a username, a section's or entry's project path
  std::string path;  // a tree entry's path in the repository
  GitlabSection section = GitlabSection::Files;
  std::int64_t pipeline = 0;
  std::optional<std::vector<NodeId>> children;
  SharedJson json;
};

using GitlabIndex = std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>>;

std::string_view role_word(std::int64_t level);

class GitlabAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_gitlab::GitlabAdapter";

  static std::expected<std::shared_ptr<const GitlabAdapter>, GitlabError> open(std::string_view target);

  std::vector<NodeId> children(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  std::optional<std::string> name(NodeId node) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view name) const override;

  std::string node_path(NodeId node) const;
  const GitlabNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  std::size_t node_count() const noexcept { return nodes_.size(); }

  SharedJson node_json(NodeId id) const;
  SharedJson set_node_json(NodeId id, SharedJson json) const;
  NodeId ensure_group(const std::string& full_path, SharedJson json) const;
  NodeId ensure_project(const std::string& full_path, SharedJson json) const;
  NodeId ensure_user(const std::string& username, SharedJson json) const;
  std::optional<NodeId> try_group(const std::string& path) const;
  std::optional<NodeId> try_project(const std::string& path) const;
  SharedJson load_project(NodeId id, const std::string& full_path, bool need_full) const;
  SharedJson load_user(NodeId id, const std::string& username) const;

 private:
  explicit GitlabAdapter(std::string program);
  std::expected<Document, std::string> request(const std::string& path) const;
  // A request whose failure is dropped, noted once for the run.
  SharedJson fetch(const std::string& path) const;
  std::vector<SharedJson> listing(const std::string& path) const;
  NodeId push_node(GitlabNode made) const;
  NodeId intern_item(const std::string& key, std::string label, NodeId parent, SharedJson json) const;
  std::vector<NodeId> list_tree(NodeId parent, const std::string& project, const std::string& path) const;
  std::vector<NodeId> compute_children(NodeId node) const;
  std::optional<NodeId> numbered(NodeId section, std::string_view name) const;
  std::optional<std::string> file_text(NodeId node) const;
  void member_links(std::string_view word, const std::string& full_path, std::vector<Link>& out) const;

  std::string program_;
  std::vector<NodeId> roots_;
  mutable std::vector<GitlabNode> nodes_;
  mutable GitlabIndex groups_;
  mutable GitlabIndex projects_;
  mutable GitlabIndex users_;
  mutable GitlabIndex items_;
  mutable std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> full_projects_;
  mutable std::unordered_map<std::string, std::int64_t, KeyedTextHash, std::equal_to<>> access_levels_;
  mutable std::unordered_map<std::string, std::optional<std::string>, KeyedTextHash, std::equal_to<>> file_texts_;
};

std::string gitlab_node_path(const GitlabAdapter& source, NodeId node);

}  // namespace nilvo
