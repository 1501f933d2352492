#pragma once

// The GitHub source: users and organisations, their repositories, and under
// each repository the sections files, issues, pulls and releases, read only
// through the gh client (`run_gh`, one request per "api PATH"). Nodes live in
// an arena filled on first need (0 the root); each user, repository and item
// is one node however often it is reached, a node's children are listed once,
// and a user's or repository's full record is fetched only when its listing
// record lacks the marker key. Name steps reach any login from the root, any
// repository from its owner and any issue or pull by number without a listing.
// Records answer traits, properties (T-strings as instants), "path" and "url";
// an issue's body and a file's decoded contents are the text; users and
// repositories link to whom they follow, star, belong to, fork and draw on.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-github/src/error/error.hpp"
#include "nilvo-github/src/runner/runner.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

enum class GithubNodeKind : std::uint8_t { Root, User, Repo, Section, Item, Dir, File };

enum class GithubSection : std::uint8_t { Files = 0, Issues = 1, Pulls = 2, Releases = 3 };

struct GithubNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  GithubNodeKind kind = GithubNodeKind::Root;
  std::string key;   // a login, a full name; empty for the root and items
  std::string path;  // a contents entry's path in the repository
  GithubSection section = GithubSection::Files;
  std::optional<std::vector<NodeId>> children;
  SharedJson json;
};

// Exact byte keys under a keyed hash with fresh keys per map.
using GithubIndex = std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>>;

// A JSON value as a property: booleans, integers (above the signed range a
// Float), floats, T-strings read as instants, other strings as text.
std::optional<Value> github_value_from_json(const Document& json);
// The same for the value at a JSON pointer of the record; none when it leads nowhere.
std::optional<Value> github_value_at(const SharedJson& json, std::string_view pointer);

class GithubAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_github::GithubAdapter";

  static std::expected<std::shared_ptr<const GithubAdapter>, GithubError> open(std::string_view target);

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
  const GithubNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  std::size_t node_count() const noexcept { return nodes_.size(); }
  const std::string& program() const noexcept { return program_; }

  SharedJson node_json(NodeId id) const;
  SharedJson set_node_json(NodeId id, Document json) const;
  SharedJson load_user(NodeId id, const std::string& login) const;
  SharedJson load_repo(NodeId id, const std::string& full_name, bool need_full) const;

 private:
  explicit GithubAdapter(std::string program);
  std::expected<Document, std::string> request(const std::string& path) const;
  std::vector<SharedJson> listing(const std::string& path) const;
  NodeId push_node(GithubNode made) const;
  NodeId ensure_user(const std::string& login, SharedJson json) const;
  NodeId ensure_repo(const std::string& full_name, SharedJson json) const;
  NodeId intern_item(const std::string& key, std::string label, NodeId parent, SharedJson json) const;
  std::vector<NodeId> list_contents(NodeId parent, const std::string& full_name, const std::string& path) const;
  std::vector<NodeId> compute_children(NodeId node) const;
  std::optional<NodeId> numbered_item(NodeId section, std::string_view name) const;
  std::optional<std::string> file_text(NodeId node) const;
  std::optional<NodeId> repo_owner(NodeId node) const;
  std::optional<NodeId> repo_parent(NodeId node) const;
  std::optional<NodeId> item_author(NodeId node) const;
  // ("label", user) for each entry of the listing with a string "login".
  void listed_users(const std::string& path, std::string_view label, std::vector<Link>& out) const;

  std::string program_;
  std::vector<NodeId> roots_;
  mutable std::vector<GithubNode> nodes_;
  mutable GithubIndex users_;
  mutable GithubIndex repos_;
  mutable GithubIndex items_;
  mutable std::unordered_map<std::string, std::int64_t, KeyedTextHash, std::equal_to<>> contributions_;
  mutable std::unordered_map<std::string, std::optional<std::string>, KeyedTextHash, std::equal_to<>> file_texts_;
};

std::string github_node_path(const GithubAdapter& source, NodeId node);

}  // namespace nilvo
