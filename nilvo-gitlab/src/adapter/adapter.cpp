/*
 * Presents GitLab projects, groups and users as a tree of nodes that is filled in as it is walked,
 * by running a command-line program for each request. open settles the mounted root, after which
 * children lists a node and children_named resolves one step, often with a single lookup in place
 * of a listing. Both reach the service through fetch or listing and append what they find to
 * nodes_, whose index is the NodeId. The maps groups_, users_, projects_ and items_ lead a known
 * path back to its existing node. The const methods change this shared state, so const does not
 * mean read-only here.
 */
#include "nilvo-gitlab/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-github/src/adapter/members.hpp"

#include <algorithm>
#include <cstdlib>

namespace nilvo {

using github::decimal_step;
using github::integer_member;
using github::member;
using github::string_member;

namespace {

// Labels of the children each project gets. compute_children casts the index to GitlabSection, so
// this order has to match that enum, and its loop bound of 5 has to match the length.
constexpr std::string_view kSectionWords[] = {"files", "issues", "mrs", "releases", "pipelines"};

constexpr auto made_node = &github::made_node<GitlabNode, GitlabNodeKind>;

// Entries with a string `key`, stably sorted by it as bytes.
std::vector<std::pair<std::string, SharedJson>> sorted_by(const std::vector<SharedJson>& entries, std::string_view key) {
  // The key text is copied beside its entry, so callers get the path and the record together and
  // need not read the member again.
  std::vector<std::pair<std::string, SharedJson>> out;
  for (const SharedJson& entry : entries)
    if (auto text = string_member(entry.get(), key)) out.emplace_back(std::string(*text), entry);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// The result points at element 0 but shares ownership of the whole answer, so the element stays
// alive as long as the caller holds it and nothing is copied. A null answer, a non-array and an
// empty array all give nullopt.
std::optional<SharedJson> first_of_array(SharedJson answer) {
  if (!answer || !answer->is(DocumentKind::Array) || answer->as_array().size() == 0) return std::nullopt;
  return SharedJson(answer, &answer->as_array()[0]);
}

}  // namespace

// The default node pushed here takes id 0, the tree's root. The ensure methods rely on that when
// they use parent 0 for a path without a slash.
GitlabAdapter::GitlabAdapter(std::string program) : program_(std::move(program)) { nodes_.push_back(GitlabNode{}); }

std::expected<std::shared_ptr<const GitlabAdapter>, GitlabError> GitlabAdapter::open(std::string_view target) {
  constexpr std::string_view prefix = "gitlab:";
  if (!target.starts_with(prefix)) return std::unexpected(GitlabError::target(std::string(target)));
  std::string program = "glab";
  // A value that is not valid UTF-8 is ignored, and the default program name stays in place.
  if (const char* named = std::getenv("NILVO_GLAB"); named != nullptr && is_valid_utf8(named)) program = named;
  std::shared_ptr<GitlabAdapter> made(new GitlabAdapter(std::move(program)));
  const std::string path(target.substr(prefix.size()));
  if (path.empty()) {
    // With nothing after the prefix there is no node to look up, so a version request shows
    // whether the program answers at all. It uses request instead of fetch because the error text
    // goes into the message. roots_ is not set on this path; names under the root are then
    // resolved by children_named.
    if (auto checked = made->request("version"); !checked)
      return std::unexpected(GitlabError::glab(checked.error() + " (is `glab auth login` done?)"));
    return std::shared_ptr<const GitlabAdapter>(std::move(made));
  }
  // The order decides what a path means: project, then group, then user. For "gitlab:grp/app" the
  // path is "grp/app", tried as a project and then as a group. A path without a slash, such as
  // "ann", is never requested as a project and may end up as a user.
  std::optional<NodeId> found = made->try_project(path);
  if (!found) found = made->try_group(path);
  if (!found && path.find('/') == std::string::npos) {
    // The node has to exist before load_user runs, since the fetched record is stored under its
    // id. If the user is not found, the whole adapter is dropped along with the node.
    const NodeId id = made->ensure_user(path, nullptr);
    if (made->load_user(id, path)) found = id;
  }
  if (!found) return std::unexpected(GitlabError::glab("no such project, group, or user: " + path));
  made->roots_ = {*found};
  return std::shared_ptr<const GitlabAdapter>(std::move(made));
}

std::expected<Document, std::string> GitlabAdapter::request(const std::string& path) const {
  return run_glab(program_, path);
}

// Callers treat a null result as "not found" and do not see the error that request reported.
SharedJson GitlabAdapter::fetch(const std::string& path) const { return fetched_record("gitlab", path, request(path)); }

std::vector<SharedJson> GitlabAdapter::listing(const std::string& path) const {
  return list_paged([this](const std::string& page) { return request(page); }, path, "gitlab");
}

SharedJson GitlabAdapter::node_json(NodeId id) const { return id < nodes_.size() ? nodes_[id].json : nullptr; }

// Replaces whatever record the node held and returns the stored one, or null for an id out of
// range.
SharedJson GitlabAdapter::set_node_json(NodeId id, SharedJson json) const {
  if (id >= nodes_.size()) return nullptr;
  nodes_[id].json = std::move(json);
  return nodes_[id].json;
}

// The id is the index in nodes_. Nothing in this code removes or reorders nodes, which is what
// keeps handed-out ids and parent links valid.
NodeId GitlabAdapter::push_node(GitlabNode made) const {
  nodes_.push_back(std::move(made));
  return static_cast<NodeId>(nodes_.size() - 1);
}

// Returns the one node for this group path, creating missing ancestors with null records. If the
// group is already known, json is ignored, so callers with a newer record follow up with
// set_node_json.
NodeId GitlabAdapter::ensure_group(const std::string& full_path, SharedJson json) const {
  if (auto found = groups_.find(full_path); found != groups_.end()) return found->second;
  // The missing ancestors, outermost first: a loop bounded by the "/" count.
  std::vector<std::size_t> cuts;
  // For "a/b/c" with nothing known, the slashes are found at 3 and then 1, giving cuts {3, 1}. The
  // walk stops at the first known ancestor, because a known group already has its own ancestors in
  // place.
  for (std::size_t at = full_path.size(); at != std::string::npos && at > 0;) {
    const std::size_t slash = full_path.rfind('/', at - 1);
    if (slash == std::string::npos) break;
    if (groups_.contains(std::string_view(full_path).substr(0, slash))) break;
    cuts.push_back(slash);
    at = slash;
  }
  auto make = [&](std::string_view path, SharedJson record) {
    const std::size_t slash = path.rfind('/');
    NodeId parent = 0;
    // The find is dereferenced unchecked: the parent must already be in groups_, which holds
    // because ancestors are made before their descendants.
    if (slash != std::string_view::npos) parent = groups_.find(path.substr(0, slash))->second;
    const std::string label(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const NodeId id = push_node(made_node(GitlabNodeKind::Group, parent, label, std::string(path), std::move(record)));
    groups_.emplace(std::string(path), id);
    return id;
  };
  // The cuts were gathered innermost first, so they are walked backwards: "a", then "a/b", and
  // finally the full path with the caller's record.
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) make(std::string_view(full_path).substr(0, *it), nullptr);
  return make(full_path, std::move(json));
}

NodeId GitlabAdapter::ensure_user(const std::string& username, SharedJson json) const {
  if (auto found = users_.find(username); found != users_.end()) return found->second;
  const NodeId id = push_node(made_node(GitlabNodeKind::User, 0, username, username, std::move(json)));
  users_.emplace(username, id);
  return id;
}

// Like ensure_group, this keeps the existing node and ignores json when the path is known, so an
// entry from a listing does not overwrite a fuller record.
NodeId GitlabAdapter::ensure_project(const std::string& full_path, SharedJson json) const {
  if (auto found = projects_.find(full_path); found != projects_.end()) return found->second;
  const std::size_t slash = full_path.rfind('/');
  const std::string ns = slash == std::string::npos ? "" : full_path.substr(0, slash);
  const std::string label = slash == std::string::npos ? full_path : full_path.substr(slash + 1);
  NodeId parent = 0;
  if (!ns.empty()) {
    const Document* kind = json ? document_at_pointer(*json, "/namespace/kind") : nullptr;
    const bool user = kind != nullptr && kind->is(DocumentKind::String) && kind->as_string() == "user";
    // A namespace counts as a user only if the record says so and it has no slash. "ann/tool" with
    // kind "user" goes under user "ann"; "grp/sub/tool" goes under group "grp/sub". Without a
    // record the namespace is taken to be a group. This reads json, so it has to come before the
    // move below.
    parent = user && ns.find('/') == std::string::npos ? ensure_user(ns, nullptr) : ensure_group(ns, nullptr);
  }
  const NodeId id = push_node(made_node(GitlabNodeKind::Project, parent, label, full_path, std::move(json)));
  projects_.emplace(full_path, id);
  return id;
}

std::optional<NodeId> GitlabAdapter::try_group(const std::string& path) const {
  SharedJson answer = fetch("groups/" + encode_path(path));
  // The node is filed under the path the service reports, not the one asked for, so both map to
  // one entry in groups_.
  auto full = string_member(answer.get(), "full_path");
  if (!full) return std::nullopt;
  const NodeId id = ensure_group(std::string(*full), answer);
  // Needed when the group was already known, perhaps as an ancestor with a null record, because
  // ensure_group drops the new record then.
  set_node_json(id, answer);
  return id;
}

std::optional<NodeId> GitlabAdapter::try_project(const std::string& path) const {
  // A project path has a namespace in front, so a single word cannot name one and the request is
  // spared.
  if (path.find('/') == std::string::npos) return std::nullopt;
  SharedJson answer = fetch("projects/" + encode_path(path));
  auto full = string_member(answer.get(), "path_with_namespace");
  if (!full) return std::nullopt;
  const std::string key(*full);
  const NodeId id = ensure_project(key, answer);
  set_node_json(id, answer);
  // Marks the record as coming from the project's own endpoint and not from a listing;
  // load_project checks this mark.
  full_projects_.insert(key);
  return id;
}

// With need_full false any held record will do, even a listing entry. With need_full true a
// listing entry is replaced once by the project's own record. A failed fetch returns null and
// leaves the node's old record untouched.
SharedJson GitlabAdapter::load_project(NodeId id, const std::string& full_path, bool need_full) const {
  if (SharedJson held = node_json(id); held && (!need_full || full_projects_.contains(full_path))) return held;
  SharedJson loaded = fetch("projects/" + encode_path(full_path));
  if (!loaded) return nullptr;
  full_projects_.insert(full_path);
  return set_node_json(id, std::move(loaded));
}

SharedJson GitlabAdapter::load_user(NodeId id, const std::string& username) const {
  // A held record counts only if it has an "id", since children needs that number to list the
  // user's projects. Users made from a project's namespace start with a null record and are
  // fetched here.
  if (SharedJson held = node_json(id); held && member(held.get(), "id") != nullptr) return held;
  auto first = first_of_array(fetch("users?username=" + encode_query_value(username)));
  if (!first) return nullptr;
  return set_node_json(id, *first);
}

// Gives releases, issues and merge requests one node per key, so a listing and a lookup by number
// lead to the same id. On a repeat, the first label, parent and record stay.
NodeId GitlabAdapter::intern_item(const std::string& key, std::string label, NodeId parent, SharedJson json) const {
  if (auto found = items_.find(key); found != items_.end()) return found->second;
  const NodeId id = push_node(made_node(GitlabNodeKind::Item, parent, std::move(label), "", std::move(json)));
  items_.emplace(key, id);
  return id;
}

std::vector<NodeId> GitlabAdapter::list_tree(NodeId parent, const std::string& project, const std::string& path) const {
  std::string request_path = "projects/" + encode_path(project) + "/repository/tree";
  // The query is added only below the top level; an empty path lists the repository's root.
  if (!path.empty()) request_path += "?path=" + encode_path(path);
  std::vector<NodeId> out;
  for (const SharedJson& entry : listing(request_path)) {
    auto name = string_member(entry.get(), "name");
    auto entry_path = string_member(entry.get(), "path");
    auto type = string_member(entry.get(), "type");
    if (!name || !entry_path || !type) continue;
    // Any type other than "tree" becomes a File. The node's key is the project and its path is the
    // place inside the repository, and compute_children needs both to list a Dir.
    GitlabNode made = made_node(*type == "tree" ? GitlabNodeKind::Dir : GitlabNodeKind::File, parent,
                                std::string(*name), project, entry);
    made.path = std::string(*entry_path);
    out.push_back(push_node(std::move(made)));
  }
  return out;
}

// Builds the child list without caching it; children stores the result and has already checked
// that node is in range.
std::vector<NodeId> GitlabAdapter::compute_children(NodeId node) const {
  const GitlabNodeKind kind = nodes_[node].kind;
  // Copied, not referenced, because the cases below append to nodes_ while they still use the key.
  const std::string key = nodes_[node].key;
  std::vector<NodeId> out;
  switch (kind) {
    case GitlabNodeKind::Root:
      return roots_;
    case GitlabNodeKind::Group: {
      const std::string base = "groups/" + encode_path(key);
      for (auto& [full, entry] : sorted_by(listing(base + "/subgroups?all_available=true"), "full_path")) {
        const NodeId id = ensure_group(full, entry);
        // Brings a group that was already known, or made only as an ancestor, up to the listed
        // record.
        set_node_json(id, entry);
        out.push_back(id);
      }
      for (auto& [full, entry] : sorted_by(listing(base + "/projects"), "path_with_namespace"))
        out.push_back(ensure_project(full, entry));
      return out;
    }
    case GitlabNodeKind::User:
      // Handled by `children`: without the user's id nothing is stored.
      return out;
    case GitlabNodeKind::Project:
      for (std::uint8_t s = 0; s < 5; ++s) {
        GitlabNode made = made_node(GitlabNodeKind::Section, node, std::string(kSectionWords[s]), key, nullptr);
        made.section = static_cast<GitlabSection>(s);
        out.push_back(push_node(std::move(made)));
      }
      return out;
    case GitlabNodeKind::Section: {
      const GitlabSection section = nodes_[node].section;
      if (section == GitlabSection::Files) return list_tree(node, key, "");
      const std::string base = "projects/" + encode_path(key);
      if (section == GitlabSection::Releases) {
        // Release keys join project, marker and tag: tag "v1" in "g/p" becomes "g/p!r!v1". The
        // markers !r!, !i! and !m! keep issue 7 and merge request 7 of one project apart in
        // items_.
        for (const SharedJson& entry : listing(base + "/releases"))
          if (auto tag = string_member(entry.get(), "tag_name"))
            out.push_back(intern_item(key + "!r!" + std::string(*tag), std::string(*tag), node, entry));
        return out;
      }
      if (section == GitlabSection::Pipelines) {
        for (const SharedJson& entry : listing(base + "/pipelines"))
          if (auto id = integer_member(entry.get(), "id")) {
            GitlabNode made = made_node(GitlabNodeKind::Pipeline, node, std::to_string(*id), key, entry);
            made.pipeline = *id;
            out.push_back(push_node(std::move(made)));
          }
        return out;
      }
      const bool issues = section == GitlabSection::Issues;
      // Only open issues and merge requests are listed. A closed one can still be reached by its
      // number through numbered, which does not filter by state.
      for (const SharedJson& entry : listing(base + (issues ? "/issues?state=opened" : "/merge_requests?state=opened")))
        if (auto iid = integer_member(entry.get(), "iid"))
          out.push_back(intern_item(key + (issues ? "!i!" : "!m!") + std::to_string(*iid), std::to_string(*iid), node, entry));
      return out;
    }
    case GitlabNodeKind::Pipeline:
      // The range expression is evaluated once, before the first push_node in the loop, so the
      // pipeline number is read before nodes_ grows.
      for (const SharedJson& entry :
           listing("projects/" + encode_path(key) + "/pipelines/" + std::to_string(nodes_[node].pipeline) + "/jobs"))
        if (auto name = string_member(entry.get(), "name"))
          out.push_back(push_node(made_node(GitlabNodeKind::Job, node, std::string(*name), "", entry)));
      return out;
    case GitlabNodeKind::Dir: {
      const std::string path = nodes_[node].path;
      return list_tree(node, key, path);
    }
    case GitlabNodeKind::Item:
    case GitlabNodeKind::Job:
    case GitlabNodeKind::File:
      return out;
  }
  return out;
}

// The first computed list is cached on the node, even when empty, and later calls return a copy of
// it. This also keeps ids steady for files, sections, pipelines and jobs, which would get new
// nodes if computed again.
std::vector<NodeId> GitlabAdapter::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  if (nodes_[node].children) return *nodes_[node].children;
  if (nodes_[node].kind == GitlabNodeKind::User) {
    const std::string username = nodes_[node].key;
    SharedJson record = load_user(node, username);
    auto id = integer_member(record.get(), "id");
    // Returns before the cache is written, so a failed user lookup does not leave the user with a
    // permanently empty list.
    if (!id) return {};  // asked again next time
    std::vector<NodeId> out;
    for (auto& [full, entry] : sorted_by(listing("users/" + std::to_string(*id) + "/projects"), "path_with_namespace"))
      out.push_back(ensure_project(full, entry));
    nodes_[node].children = out;
    return out;
  }
  // Held in a local first, so that nodes_[node] is looked up for the assignment only after the
  // computation has appended its nodes.
  std::vector<NodeId> computed = compute_children(node);
  nodes_[node].children = std::move(computed);
  return *nodes_[node].children;
}

// Resolves a number under the issues, merge requests or pipelines section with one request instead
// of a full listing. Text that decimal_step does not accept gives nullopt without a request.
std::optional<NodeId> GitlabAdapter::numbered(NodeId section, std::string_view name) const {
  const std::optional<std::int64_t> number = decimal_step(name);
  if (!number) return std::nullopt;
  const std::string project = nodes_[section].key;
  const std::string base = "projects/" + encode_path(project);
  const std::string digits = std::to_string(*number);
  if (nodes_[section].section == GitlabSection::Pipelines) {
    // Each lookup by number makes a node of its own.
    SharedJson answer = fetch(base + "/pipelines/" + digits);
    if (!answer) return std::nullopt;
    GitlabNode made = made_node(GitlabNodeKind::Pipeline, section, digits, project, std::move(answer));
    made.pipeline = *number;
    return push_node(std::move(made));
  }
  const bool issues = nodes_[section].section == GitlabSection::Issues;
  const std::string key = project + (issues ? "!i!" : "!m!") + digits;
  // For issue 7 of "g/p" the key is "g/p!i!7", the same one the listing uses, so an item already
  // seen costs no request.
  if (auto found = items_.find(key); found != items_.end()) return found->second;
  SharedJson answer = fetch(base + (issues ? "/issues/" : "/merge_requests/") + digits);
  if (!answer) return std::nullopt;
  return intern_item(key, digits, section, std::move(answer));
}

// Returns the children with this name, using direct lookups where the service can answer for a
// single path and filtering the full listing elsewhere.
std::vector<NodeId> GitlabAdapter::children_named(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return {};
  // This reference is read only before the lookups that may append to nodes_; what is needed
  // afterwards is copied into locals such as full and group.
  const GitlabNode& at = nodes_[node];
  const std::string text(name);
  switch (at.kind) {
    case GitlabNodeKind::Root: {
      // The mounted node is found by its own label before any service lookup.
      for (const NodeId root : roots_)
        if (name_is(root, name)) return {root};
      // Known groups and users are tried before any request. After that a group wins over a user,
      // and text with a slash is not asked for as a user.
      if (auto found = groups_.find(text); found != groups_.end()) return {found->second};
      if (auto found = users_.find(text); found != users_.end()) return {found->second};
      if (auto group = try_group(text)) return {*group};
      if (text.find('/') != std::string::npos) return {};
      auto first = first_of_array(fetch("users?username=" + encode_query_value(text)));
      if (!first) return {};
      return {ensure_user(text, *first)};
    }
    case GitlabNodeKind::Group:
    case GitlabNodeKind::User: {
      const bool group = at.kind == GitlabNodeKind::Group;
      const std::string full = at.key + "/" + text;
      // Both maps are checked before the service is asked, so a subgroup that is already known is
      // returned without first trying its path as a project. A user has no subgroups, so the group
      // steps are skipped there.
      if (auto found = projects_.find(full); found != projects_.end()) return {found->second};
      if (group)
        if (auto found = groups_.find(full); found != groups_.end()) return {found->second};
      if (auto project = try_project(full)) return {*project};
      if (group)
        if (auto sub = try_group(full)) return {*sub};
      return {};
    }
    case GitlabNodeKind::Section:
      if (at.section == GitlabSection::Issues || at.section == GitlabSection::Mrs ||
          at.section == GitlabSection::Pipelines) {
        if (auto found = numbered(node, name)) return {*found};
        return {};
      }
      break;
    default:
      break;
  }
  // Reached by projects, pipelines, directories and the files and releases sections. It loads and
  // caches the complete child list if that has not been done yet.
  return retain_children_named(*this, children(node), name);
}

// This and the three methods below pass nodes_ to helpers shared with the GitHub adapter; they
// send no request and add no node.
std::optional<std::string> GitlabAdapter::name(NodeId node) const { return github::label_at(nodes_, node); }

bool GitlabAdapter::name_is(NodeId node, std::string_view text) const { return github::label_is(nodes_, node, text); }

std::optional<NodeId> GitlabAdapter::parent(NodeId node) const { return github::parent_at(nodes_, node); }

std::string GitlabAdapter::node_path(NodeId node) const { return github::labelled_path(nodes_, node); }

std::string gitlab_node_path(const GitlabAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
