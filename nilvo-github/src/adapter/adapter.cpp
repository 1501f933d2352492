/*
 * Builds a tree of nodes from gh's answers as a caller walks it. open() checks the target with one
 * request and sets the roots; children() and children_named() then add nodes to the arena, either
 * from a listing or from a single record asked for by name. The maps for users, repositories and
 * items are searched before a request is made, which keeps each of these at one node. The methods
 * are const but grow mutable state, and adding a node can move the whole arena, so code that may
 * add nodes carries ids and copies across the call, not references.
 */
#include "nilvo-github/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-github/src/adapter/members.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace nilvo {

using github::decimal_step;
using github::integer_member;
using github::member;
using github::repo_path;
using github::string_member;

namespace {

// Indexed by the value of GithubSection, so the order must stay that of the enum.
constexpr std::string_view kSectionWords[] = {"files", "issues", "pulls", "releases"};

}  // namespace

// The root is pushed first and so takes id 0, which ensure_user relies on when it gives users the
// parent 0.
GithubAdapter::GithubAdapter(std::string program) : program_(std::move(program)) {
  nodes_.push_back(GithubNode{});
}

std::expected<std::shared_ptr<const GithubAdapter>, GithubError> GithubAdapter::open(std::string_view target) {
  constexpr std::string_view prefix = "github:";
  if (!target.starts_with(prefix)) return std::unexpected(GithubError::target(std::string(target)));
  std::string program = "gh";
  // A value that is not UTF-8 is passed over, and "gh" stays in use.
  if (const char* named = std::getenv("NILVO_GH"); named != nullptr && is_valid_utf8(named)) program = named;
  // The constructor is private, so make_shared cannot reach it. The pointer stays non-const until
  // the return because roots_ is not mutable and is set below.
  std::shared_ptr<GithubAdapter> made(new GithubAdapter(std::move(program)));
  const std::string rest(target.substr(prefix.size()));
  // gh answers a name the service does not hold with "Not Found (HTTP 404)"; any other
  // failure (signed out, no network) is passed on in gh's own words.
  const auto refused = [](const std::string& error, std::string missing) {
    return std::unexpected(GithubError::gh(error.find("HTTP 404") != std::string::npos ? std::move(missing) : error));
  };
  if (rest.find('/') != std::string::npos) {
    // The nodes are made before the request, with no record yet. For "github:o/r" the root is 0,
    // the user o is 1 and the repository is 2, and only 2 becomes a root. On refusal the whole
    // adapter is discarded.
    const NodeId id = made->ensure_repo(rest, nullptr);
    auto answer = made->request(repo_path(rest));
    if (!answer) return refused(answer.error(), "no such repository: " + rest);
    made->set_node_json(id, std::move(*answer));
    made->roots_ = {id};
  } else if (rest.empty()) {
    // With no name to look up, this request only shows that gh runs and gets an answer. roots_
    // stays empty, so the root lists nothing and logins are reached by name.
    if (auto checked = made->request("/rate_limit"); !checked)
      return std::unexpected(GithubError::gh(checked.error() + " (is `gh auth login` done?)"));
  } else {
    const NodeId id = made->ensure_user(rest, nullptr);
    auto answer = made->request("/users/" + percent_encode_segment(rest));
    if (!answer) return refused(answer.error(), "no such user: " + rest);
    made->set_node_json(id, std::move(*answer));
    made->roots_ = {id};
  }
  return std::shared_ptr<const GithubAdapter>(std::move(made));
}

// Failure is returned, not reported, because open() turns it into an error while the walking
// methods pass it through fetched().
std::expected<Document, std::string> GithubAdapter::request(const std::string& path) const {
  return run_gh(program_, path);
}

// A failed request is dropped by the caller; the run still says it once.
std::vector<SharedJson> GithubAdapter::listing(const std::string& path) const {
  return list_paged([this](const std::string& page) { return request(page); }, path, "github");
}

namespace {

constexpr auto made_node = &github::made_node<GithubNode, GithubNodeKind>;

SharedJson fetched(const std::string& path, std::expected<Document, std::string> answer) {
  return fetched_record("github", path, std::move(answer));
}

}  // namespace

// Null means either an id outside the arena or a node whose record has not been fetched, as with
// an owner made only to hold a repository.
SharedJson GithubAdapter::node_json(NodeId id) const { return id < nodes_.size() ? nodes_[id].json : nullptr; }

SharedJson GithubAdapter::set_node_json(NodeId id, Document json) const {
  if (id >= nodes_.size()) return nullptr;
  nodes_[id].json = std::make_shared<const Document>(std::move(json));
  return nodes_[id].json;
}

SharedJson GithubAdapter::load_user(NodeId id, const std::string& login) const {
  // Only a full record has "created_at". A record without it, such as the short form inside a
  // listing, is replaced by a fetched one.
  if (SharedJson held = node_json(id); held && member(held.get(), "created_at") != nullptr) return held;
  const std::string path = "/users/" + percent_encode_segment(login);
  SharedJson loaded = fetched(path, request(path));
  // A failed fetch leaves the held record in place, though the caller gets null.
  if (loaded && id < nodes_.size()) nodes_[id].json = loaded;
  return loaded;
}

SharedJson GithubAdapter::load_repo(NodeId id, const std::string& full_name, bool need_full) const {
  // Any held record will do unless need_full is set; then it must have "subscribers_count", which
  // listing records lack.
  if (SharedJson held = node_json(id); held && (!need_full || member(held.get(), "subscribers_count") != nullptr))
    return held;
  const std::string path = repo_path(full_name);
  SharedJson loaded = fetched(path, request(path));
  if (loaded && id < nodes_.size()) nodes_[id].json = loaded;
  return loaded;
}

// The id is the index of the new node. References into nodes_ may dangle after this call, while
// ids stay good.
NodeId GithubAdapter::push_node(GithubNode made) const {
  nodes_.push_back(std::move(made));
  return static_cast<NodeId>(nodes_.size() - 1);
}

// The record is used only when the node is new: for a login already known, json is dropped and the
// node keeps what it has.
NodeId GithubAdapter::ensure_user(const std::string& login, SharedJson json) const {
  if (auto found = users_.find(login); found != users_.end()) return found->second;
  const NodeId id = push_node(made_node(GithubNodeKind::User, 0, login, login, std::move(json)));
  users_.emplace(login, id);
  return id;
}

NodeId GithubAdapter::ensure_repo(const std::string& full_name, SharedJson json) const {
  if (auto found = repos_.find(full_name); found != repos_.end()) return found->second;
  // "o/r" gives owner "o" and label "r", split at the first slash, while the key stays "o/r". The
  // owner's node is made without a request, and its record waits for load_user.
  const std::size_t slash = full_name.find('/');
  const std::string owner = slash == std::string::npos ? full_name : full_name.substr(0, slash);
  const std::string label = slash == std::string::npos ? full_name : full_name.substr(slash + 1);
  const NodeId parent = ensure_user(owner, nullptr);
  const NodeId id = push_node(made_node(GithubNodeKind::Repo, parent, label, full_name, std::move(json)));
  repos_.emplace(full_name, id);
  return id;
}

NodeId GithubAdapter::intern_item(const std::string& key, std::string label, NodeId parent, SharedJson json) const {
  if (auto found = items_.find(key); found != items_.end()) return found->second;
  const NodeId id = push_node(made_node(GithubNodeKind::Item, parent, std::move(label), "", std::move(json)));
  items_.emplace(key, id);
  return id;
}

// Entries are pushed without a map, so a second call would make second nodes. The stored list in
// children() is what keeps them single.
std::vector<NodeId> GithubAdapter::list_contents(NodeId parent, const std::string& full_name,
                                                 const std::string& path) const {
  const std::string request_path = repo_path(full_name) + "/contents/" + escaped_path(path);
  SharedJson answer = fetched(request_path, request(request_path));
  std::vector<NodeId> out;
  // The service answers with an array for a directory only, so any other shape yields no entries.
  if (!answer || !answer->is(DocumentKind::Array)) return out;
  for (const Document& entry : answer->as_array()) {
    auto name = string_member(&entry, "name");
    auto entry_path = string_member(&entry, "path");
    auto type = string_member(&entry, "type");
    if (!name || !entry_path || !type) continue;
    // Anything but "dir" becomes a File, links and submodules included. The record shares
    // ownership of the whole answer and points at one entry, so nothing is copied and the answer
    // lives as long as one of its nodes.
    GithubNode made = made_node(*type == "dir" ? GithubNodeKind::Dir : GithubNodeKind::File, parent,
                                std::string(*name), full_name, SharedJson(answer, &entry));
    made.path = std::string(*entry_path);
    out.push_back(push_node(std::move(made)));
  }
  return out;
}

std::vector<NodeId> GithubAdapter::compute_children(NodeId node) const {
  // Kind and key are copied out because the cases below push nodes, which can move the one being
  // read.
  const GithubNodeKind kind = nodes_[node].kind;
  const std::string key = nodes_[node].key;
  std::vector<NodeId> out;
  switch (kind) {
    case GithubNodeKind::Root:
      return roots_;
    case GithubNodeKind::User:
      for (const SharedJson& entry : listing("/users/" + percent_encode_segment(key) + "/repos"))
        if (auto full = string_member(entry.get(), "full_name")) out.push_back(ensure_repo(std::string(*full), entry));
      return out;
    case GithubNodeKind::Repo:
      for (std::uint8_t s = 0; s < 4; ++s) {
        // A section takes the repository's full name as its key, so it can form request paths
        // without looking up its parent.
        GithubNode made = made_node(GithubNodeKind::Section, node, std::string(kSectionWords[s]), key, nullptr);
        made.section = static_cast<GithubSection>(s);
        out.push_back(push_node(std::move(made)));
      }
      return out;
    case GithubNodeKind::Section: {
      const GithubSection section = nodes_[node].section;
      if (section == GithubSection::Files) return list_contents(node, key, "");
      const std::string base = repo_path(key);
      if (section == GithubSection::Releases) {
        for (const SharedJson& entry : listing(base + "/releases"))
          if (auto tag = string_member(entry.get(), "tag_name"))
            out.push_back(intern_item(key + "@" + std::string(*tag), std::string(*tag), node, entry));
        return out;
      }
      const bool issues = section == GithubSection::Issues;
      for (const SharedJson& entry : listing(base + (issues ? "/issues" : "/pulls"))) {
        // GitHub lists pulls among the issues and marks them with "pull_request". They are skipped
        // here and appear under pulls.
        if (issues && member(entry.get(), "pull_request") != nullptr) continue;
        if (auto number = integer_member(entry.get(), "number"))
          out.push_back(intern_item(key + "#" + std::to_string(*number), std::to_string(*number), node, entry));
      }
      return out;
    }
    case GithubNodeKind::Dir: {
      const std::string path = nodes_[node].path;
      return list_contents(node, key, path);
    }
    case GithubNodeKind::Item:
    case GithubNodeKind::File:
      return out;
  }
  return out;
}

std::vector<NodeId> GithubAdapter::children(NodeId node) const {
  if (node >= nodes_.size()) return {};
  if (!nodes_[node].children) {
    // The list is finished before the node is indexed again, since computing it can move the
    // arena. An empty list is stored too, so the next call makes no new request.
    std::vector<NodeId> computed = compute_children(node);
    nodes_[node].children = std::move(computed);
  }
  return *nodes_[node].children;
}

// Reaches an issue or pull without listing its section. In repository o/r the step "12" gives the
// key "o/r#12"; if that is unknown, one request to /issues/12 or /pulls/12 follows. A name that is
// not a number costs no request.
std::optional<NodeId> GithubAdapter::numbered_item(NodeId section, std::string_view name) const {
  const std::optional<std::int64_t> number = decimal_step(name);
  if (!number) return std::nullopt;
  const std::string full = nodes_[section].key;
  const std::string key = full + "#" + std::to_string(*number);
  if (auto found = items_.find(key); found != items_.end()) return found->second;
  const bool issues = nodes_[section].section == GithubSection::Issues;
  const std::string path =
      repo_path(full) + (issues ? "/issues/" : "/pulls/") + std::to_string(*number);
  SharedJson answer = fetched(path, request(path));
  if (!answer) return std::nullopt;
  return intern_item(key, std::to_string(*number), section, std::move(answer));
}

std::vector<NodeId> GithubAdapter::children_named(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return {};
  const GithubNodeKind kind = nodes_[node].kind;
  if (kind == GithubNodeKind::Root) {
    // The mounted repository is found by its own label before any login.
    for (const NodeId root : roots_)
      if (name_is(root, name)) return {root};
    const std::string login(name);
    // This also finds an owner made by ensure_repo that has no record yet, so no request is made
    // for it here.
    if (auto found = users_.find(login); found != users_.end()) return {found->second};
    const std::string path = "/users/" + percent_encode_segment(login);
    SharedJson answer = fetched(path, request(path));
    if (!answer) return {};
    return {ensure_user(login, std::move(answer))};
  }
  if (kind == GithubNodeKind::User) {
    // The user's key and the step form the full name, so "o" and "r" look up "o/r" without listing
    // the user's repositories.
    const std::string full = nodes_[node].key + "/" + std::string(name);
    if (auto found = repos_.find(full); found != repos_.end()) return {found->second};
    const std::string path = repo_path(full);
    SharedJson answer = fetched(path, request(path));
    if (!answer) return {};
    return {ensure_repo(full, std::move(answer))};
  }
  // Files and releases have no numbers to ask for, so they go on to the listing at the end, as do
  // repositories and directories.
  if (kind == GithubNodeKind::Section && nodes_[node].section != GithubSection::Files &&
      nodes_[node].section != GithubSection::Releases) {
    auto item = numbered_item(node, name);
    if (!item) return {};
    return {*item};
  }
  // Uses the stored children, so looking up several names in one directory costs one listing.
  return retain_children_named(*this, children(node), name);
}

std::optional<std::string> GithubAdapter::name(NodeId node) const { return github::label_at(nodes_, node); }

bool GithubAdapter::name_is(NodeId node, std::string_view text) const { return github::label_is(nodes_, node, text); }

std::optional<NodeId> GithubAdapter::parent(NodeId node) const { return github::parent_at(nodes_, node); }

std::string GithubAdapter::node_path(NodeId node) const { return github::labelled_path(nodes_, node); }

std::string github_node_path(const GithubAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
