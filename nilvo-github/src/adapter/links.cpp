// Links of the GitHub source: whom a user follows, what it stars, the
// organisations it belongs to; a repository's owner, parent and contributors
// (with their counts); an item's author and assignees; and the mirrored
// referrers. Listed anew on every call; the nodes they reach are the one node
// of their user or repository.

#include "nilvo-github/src/adapter/adapter.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-github/src/adapter/members.hpp"

#include <algorithm>

namespace nilvo {

using github::integer_member;
using github::member;
using github::part_of;
using github::repo_path;
using github::string_member;

// A record without an "owner" object or its string login gives nullopt; part_of and string_member
// pass a null record along as nothing, so no check is needed here.
std::optional<NodeId> GithubAdapter::repo_owner(NodeId node) const {
  // Held by value, so the key does not depend on nodes_ while the calls below run.
  const std::string full = nodes_[node].key;
  SharedJson record = load_repo(node, full, false);
  SharedJson owner = part_of(record, "owner");
  auto login = string_member(owner.get(), "login");
  if (!login) return std::nullopt;
  // `owner` aliases the whole repository record, so handing it on keeps that record alive.
  return ensure_user(std::string(*login), owner);
}

std::optional<NodeId> GithubAdapter::repo_parent(NodeId node) const {
  const std::string full = nodes_[node].key;
  SharedJson record = load_repo(node, full, false);
  // A missing key asks for the full record, but only for a fork; a "parent" that is present and
  // null is taken as the answer. With "fork":false the record in hand settles it.
  if (record && member(record.get(), "parent") == nullptr) {
    const Document* fork = member(record.get(), "fork");
    if (fork != nullptr && fork->is(DocumentKind::Boolean) && fork->as_bool()) record = load_repo(node, full, true);
  }
  SharedJson parent = part_of(record, "parent");
  auto name = string_member(parent.get(), "full_name");
  if (!name) return std::nullopt;
  return ensure_repo(std::string(*name), parent);
}

// "user" when the record has that key (null included), else "author".
std::optional<NodeId> GithubAdapter::item_author(NodeId node) const {
  const SharedJson record = nodes_[node].json;
  // Presence decides, not usefulness: {"user":null,"author":{"login":"x"}} picks the null "user"
  // and gives no author. property("author") differs, since it goes on to "/author/login".
  SharedJson who = member(record.get(), "user") != nullptr ? part_of(record, "user") : part_of(record, "author");
  auto login = string_member(who.get(), "login");
  if (!login) return std::nullopt;
  return ensure_user(std::string(*login), who);
}

// Appends to `out`, so a caller can gather several listings in order. An entry without a string
// login is skipped.
void GithubAdapter::listed_users(const std::string& path, std::string_view label, std::vector<Link>& out) const {
  for (const SharedJson& entry : listing(path))
    if (auto login = string_member(entry.get(), "login"))
      out.push_back({std::string(label), ensure_user(std::string(*login), entry)});
}

std::vector<Link> GithubAdapter::links(NodeId node) const {
  std::vector<Link> out;
  // An id past the end has no links, which lets the code below index nodes_ freely.
  if (node >= nodes_.size()) return out;
  const std::string key = nodes_[node].key;
  switch (nodes_[node].kind) {
    case GithubNodeKind::User: {
      // The login is escaped as one segment, so a character in it cannot add a path step or a
      // query.
      const std::string base = "/users/" + percent_encode_segment(key);
      listed_users(base + "/following", "follows", out);
      for (const SharedJson& entry : listing(base + "/starred"))
        if (auto full = string_member(entry.get(), "full_name"))
          out.push_back({"starred", ensure_repo(std::string(*full), entry)});
      listed_users(base + "/orgs", "org", out);
      return out;
    }
    case GithubNodeKind::Repo: {
      if (auto owner = repo_owner(node)) out.push_back({"owner", *owner});
      if (auto parent = repo_parent(node)) out.push_back({"parent", *parent});
      for (const SharedJson& entry : listing(repo_path(key) + "/contributors")) {
        auto login = string_member(entry.get(), "login");
        if (!login) continue;
        // Listing the contributors also fills contributions_, which link_property reads. A new
        // listing replaces the old count; {"login":"octocat","contributions":32} on
        // octocat/Hello-World stores 32 under "octocat/Hello-World@octocat". An entry without an
        // integer count still gives a link.
        if (auto count = integer_member(entry.get(), "contributions"))
          contributions_.insert_or_assign(key + "@" + std::string(*login), *count);
        out.push_back({"contributor", ensure_user(std::string(*login), entry)});
      }
      return out;
    }
    case GithubNodeKind::Item: {
      if (auto author = item_author(node)) out.push_back({"author", *author});
      // This copy of the pointer keeps the record alive while its assignees are walked, and each
      // assignee handed to ensure_user shares that ownership.
      const SharedJson record = nodes_[node].json;
      const Document* assignees = member(record.get(), "assignees");
      if (assignees != nullptr && assignees->is(DocumentKind::Array))
        for (const Document& element : assignees->as_array())
          if (auto login = string_member(&element, "login"))
            out.push_back({"assignee", ensure_user(std::string(*login), SharedJson(record, &element))});
      return out;
    }
    default:
      return out;
  }
}

// Uses the labels of links() for the same relations seen from the far end: a follower is reported
// under "follows", a fork under "parent".
std::vector<Link> GithubAdapter::backlinks(NodeId node) const {
  std::vector<Link> out;
  if (node >= nodes_.size()) return out;
  const std::string key = nodes_[node].key;
  switch (nodes_[node].kind) {
    case GithubNodeKind::User: {
      listed_users("/users/" + percent_encode_segment(key) + "/followers", "follows", out);
      // traits() may load the user record to learn its type. The members are asked for only when
      // it says organization, so a plain user costs no request under /orgs.
      const std::vector<std::string> words = traits(node);
      if (std::find(words.begin(), words.end(), "organization") != words.end())
        listed_users("/orgs/" + percent_encode_segment(key) + "/members", "org", out);
      return out;
    }
    case GithubNodeKind::Repo: {
      listed_users(repo_path(key) + "/stargazers", "starred", out);
      for (const SharedJson& entry : listing(repo_path(key) + "/forks"))
        if (auto full = string_member(entry.get(), "full_name"))
          out.push_back({"parent", ensure_repo(std::string(*full), entry)});
      return out;
    }
    default:
      return out;
  }
}

// Answers the links that have one target without building the whole list. Assignees and
// contributors can be many, so they give nullopt here; the last argument is ignored.
std::optional<NodeId> GithubAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view>) const {
  if (node >= nodes_.size()) return std::nullopt;
  const GithubNodeKind kind = nodes_[node].kind;
  if (kind == GithubNodeKind::Repo && property == "owner") return repo_owner(node);
  if (kind == GithubNodeKind::Repo && property == "parent") return repo_parent(node);
  if (kind == GithubNodeKind::Item && property == "author") return item_author(node);
  return std::nullopt;
}

// Reads what links(from) stored and asks nothing itself, so before that call the answer is
// nullopt.
std::optional<Value> GithubAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                  std::string_view name) const {
  if (label != "contributor" || name != "contributions") return std::nullopt;
  if (from >= nodes_.size() || to >= nodes_.size()) return std::nullopt;
  if (nodes_[from].kind != GithubNodeKind::Repo || nodes_[to].kind != GithubNodeKind::User) return std::nullopt;
  // The key must be spelled as links() wrote it: repository key, "@", login.
  auto found = contributions_.find(nodes_[from].key + "@" + nodes_[to].key);
  if (found == contributions_.end()) return std::nullopt;
  return Value::integer(found->second);
}

}  // namespace nilvo
