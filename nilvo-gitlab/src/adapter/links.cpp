// Links of the GitLab source: a group's or project's members (keeping each
// member's access level for the edge), a fork's parent, an item's author,
// assignees and reviewers, and a project's forks as referrers. Listed anew on
// every call; the nodes they reach are the one node of their user or project.

#include "nilvo-gitlab/src/adapter/adapter.hpp"

#include "nilvo-github/src/adapter/members.hpp"

namespace nilvo {

using github::integer_member;
using github::member;
using github::part_of;
using github::string_member;

// The thresholds are lower bounds tested from the highest down, so a level between two steps takes
// the lower word: 49 gives "maintainer", 15 gives "guest" and 5 gives "minimal".
std::string_view role_word(std::int64_t level) {
  if (level >= 50) return "owner";
  if (level >= 40) return "maintainer";
  if (level >= 30) return "developer";
  if (level >= 20) return "reporter";
  if (level >= 10) return "guest";
  return "minimal";
}

// `word` is the collection in the request, "groups" or "projects". Links are appended to `out`, so
// whatever the caller put there first stays first.
void GitlabAdapter::member_links(std::string_view word, const std::string& full_path, std::vector<Link>& out) const {
  for (const SharedJson& entry : listing(std::string(word) + "/" + encode_path(full_path) + "/members")) {
    auto username = string_member(entry.get(), "username");
    if (!username) continue;
    const std::string user(*username);
    // The key joins both ends of the edge, as in "g/p@m", and a later listing overwrites the
    // level. An entry without a level still becomes a link.
    if (auto level = integer_member(entry.get(), "access_level"))
      access_levels_.insert_or_assign(full_path + "@" + user, *level);
    out.push_back({"member", ensure_user(user, entry)});
  }
}

std::vector<Link> GitlabAdapter::links(NodeId node) const {
  std::vector<Link> out;
  if (node >= nodes_.size()) return out;
  // Copied, not referenced: making user or project nodes below can grow `nodes_` and move its
  // elements.
  const std::string key = nodes_[node].key;
  switch (nodes_[node].kind) {
    case GitlabNodeKind::Group:
      member_links("groups", key, out);
      return out;
    case GitlabNodeKind::Project:
      if (auto parent = resolve(node, "parent", std::nullopt)) out.push_back({"parent", *parent});
      member_links("projects", key, out);
      return out;
    case GitlabNodeKind::Item: {
      // This handle keeps the record alive while the loops below walk its arrays and add nodes.
      const SharedJson record = nodes_[node].json;
      if (auto author = resolve(node, "author", std::nullopt)) out.push_back({"author", *author});
      for (const auto& [array, label] : {std::pair{"assignees", "assignee"}, std::pair{"reviewers", "reviewer"}}) {
        const Document* people = member(record.get(), array);
        if (people == nullptr || !people->is(DocumentKind::Array)) continue;
        // Each user's record is a pointer to the element that shares ownership of the whole item
        // record, so nothing is copied and the element can't outlive its document.
        for (const Document& element : people->as_array())
          if (auto username = string_member(&element, "username"))
            out.push_back({label, ensure_user(std::string(*username), SharedJson(record, &element))});
      }
      return out;
    }
    default:
      return out;
  }
}

std::vector<Link> GitlabAdapter::backlinks(NodeId node) const {
  std::vector<Link> out;
  if (node >= nodes_.size() || nodes_[node].kind != GitlabNodeKind::Project) return out;
  const std::string key = nodes_[node].key;
  // The label is "parent" because the edge is named from the fork's side, the same edge `links`
  // reports for that fork.
  for (const SharedJson& entry : listing("projects/" + encode_path(key) + "/forks"))
    if (auto full = string_member(entry.get(), "path_with_namespace"))
      out.push_back({"parent", ensure_project(std::string(*full), entry)});
  return out;
}

std::optional<NodeId> GitlabAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view>) const {
  if (node >= nodes_.size()) return std::nullopt;
  const GitlabNodeKind kind = nodes_[node].kind;
  if (kind == GitlabNodeKind::Project && property == "parent") {
    const std::string key = nodes_[node].key;
    // The full record is required here, since a project known from a listing may hold an entry
    // that doesn't name its fork parent.
    SharedJson from = part_of(load_project(node, key, true), "forked_from_project");
    auto full = string_member(from.get(), "path_with_namespace");
    if (!full) return std::nullopt;
    return ensure_project(std::string(*full), from);
  }
  if (kind == GitlabNodeKind::Item && property == "author") {
    SharedJson who = part_of(nodes_[node].json, "author");
    auto username = string_member(who.get(), "username");
    if (!username) return std::nullopt;
    return ensure_user(std::string(*username), who);
  }
  return std::nullopt;
}

// Answers from the levels `member_links` has stored and sends no request, so a membership has no
// role until `links` has been called on that group or project.
std::optional<Value> GitlabAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                  std::string_view name) const {
  if (label != "member" || (name != "role" && name != "access")) return std::nullopt;
  if (from >= nodes_.size() || to >= nodes_.size() || nodes_[to].kind != GitlabNodeKind::User) return std::nullopt;
  // Keys are not unique across kinds: a section carries its project's path as key, so without this
  // test it would answer with the project's levels.
  if (nodes_[from].kind != GitlabNodeKind::Group && nodes_[from].kind != GitlabNodeKind::Project) return std::nullopt;
  auto found = access_levels_.find(nodes_[from].key + "@" + nodes_[to].key);
  if (found == access_levels_.end()) return std::nullopt;
  // For a stored 40, "access" gives the integer 40 and "role" the text "maintainer".
  if (name == "access") return Value::integer(found->second);
  return Value::text(std::string(role_word(found->second)));
}

}  // namespace nilvo
