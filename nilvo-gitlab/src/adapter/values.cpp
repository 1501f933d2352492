// What one GitLab node tells: trait words, properties from its record
// (groups, projects and users fetch their record on need), "path" and "url",
// and the text of an item's description or a file's decoded contents.

#include "nilvo-gitlab/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-github/src/adapter/adapter.hpp"
#include "nilvo-github/src/adapter/members.hpp"

#include <array>
#include <utility>

namespace nilvo {

using github::is_true;
using github::member;
using github::pointer_of;
using github::Row;
using github::string_member;

namespace {

// Elements that aren't strings are passed over, so ["ci",1,"docs"] yields "ci" and "docs"; a
// missing or non-array value yields nothing.
template <typename Take>
void for_each_string(const Document* array, Take&& take) {
  if (array == nullptr || !array->is(DocumentKind::Array)) return;
  for (const Document& element : array->as_array())
    if (element.is(DocumentKind::String)) take(element.as_string());
}

// A missing field gives no value, while an empty array gives an empty list, so the two can be told
// apart.
std::optional<Value> string_list(const SharedJson& json, std::string_view name) {
  const Document* array = member(json.get(), name);
  if (array == nullptr || !array->is(DocumentKind::Array)) return std::nullopt;
  List items;
  for_each_string(array, [&](std::string_view word) { items.push_back(Value::text(std::string(word))); });
  return list_value(std::move(items));
}

// Each row pairs a property name with the JSON pointer that finds it in the record. Adding a
// property of plain value takes just a row here.
constexpr std::array<Row, 6> kGroupRows = {{
    {"name", "/name"}, {"path", "/path"}, {"created", "/created_at"},
    {"full-path", "/full_path"}, {"visibility", "/visibility"}, {"description", "/description"},
}};

// "parent" is the path as text; `resolve` gives the node for the same field. "topics" has no row
// because `property` builds it as a list.
constexpr std::array<Row, 12> kProjectRows = {{
    {"name", "/name"},
    {"path", "/path"},
    {"stars", "/star_count"},
    {"forks", "/forks_count"},
    {"parent", "/forked_from_project/path_with_namespace"},
    {"created", "/created_at"},
    {"activity", "/last_activity_at"},
    {"full-path", "/path_with_namespace"},
    {"visibility", "/visibility"},
    {"description", "/description"},
    {"open-issues", "/open_issues_count"},
    {"default-branch", "/default_branch"},
}};

constexpr std::array<Row, 3> kUserRows = {{{"name", "/name"}, {"state", "/state"}, {"username", "/username"}}};

// One table serves items, pipelines, jobs and files, whose records have different fields, so a row
// such as "source-branch" finds something only in the records that carry it.
constexpr std::array<Row, 24> kItemRows = {{
    {"iid", "/iid"},
    {"sha", "/sha"},
    {"tag", "/tag_name"},
    {"ref", "/ref"},
    {"name", "/name"},
    {"size", "/size"},
    {"title", "/title"},
    {"state", "/state"},
    {"author", "/author/username"},
    {"weight", "/weight"},
    {"closed", "/closed_at"},
    {"merged", "/merged_at"},
    {"status", "/status"},
    {"source", "/source"},
    {"upvotes", "/upvotes"},
    {"created", "/created_at"},
    {"updated", "/updated_at"},
    {"command", "/command"},
    {"comments", "/user_notes_count"},
    {"released", "/released_at"},
    {"duration", "/duration"},
    {"milestone", "/milestone/title"},
    {"source-branch", "/source_branch"},
    {"target-branch", "/target_branch"},
}};

constexpr std::string_view kMetadataNames[] = {"path", "url"};

}  // namespace

// Reads the record already held and sends no request, so a project known from a listing shows just
// the words that listing supports, and a later full load can add more.
std::vector<std::string> GitlabAdapter::traits(NodeId node) const {
  if (node >= nodes_.size()) return {};
  // A reference is enough here because nothing in this method adds a node.
  const GitlabNode& held = nodes_[node];
  const Document* record = held.json.get();
  std::vector<std::string> out;
  auto add_word = [&](std::string_view name) {
    if (auto word = string_member(record, name)) out.emplace_back(*word);
  };
  switch (held.kind) {
    case GitlabNodeKind::Root:
      return out;
    case GitlabNodeKind::Group:
      out.push_back("group");
      add_word("visibility");
      return out;
    case GitlabNodeKind::Project: {
      out = {"project", "repo"};
      add_word("visibility");
      if (is_true(record, "archived")) out.push_back("archived");
      // An explicit null counts as no fork, so the field being present is not enough.
      if (const Document* from = member(record, "forked_from_project"); from != nullptr && !from->is(DocumentKind::Null))
        out.push_back("fork");
      for_each_string(member(record, "topics"), [&](std::string_view w) { out.emplace_back(w); });
      return out;
    }
    case GitlabNodeKind::User:
      return {"user"};
    case GitlabNodeKind::Section:
      return {"section"};
    case GitlabNodeKind::Item:
      // Issues, merge requests and releases share one node kind and are told apart by their
      // fields: a tag name means a release, otherwise a source branch means a merge request, and
      // the rest are issues.
      out.push_back(member(record, "tag_name") != nullptr        ? "release"
                    : member(record, "source_branch") != nullptr ? "mr"
                                                                 : "issue");
      add_word("state");
      if (is_true(record, "draft")) out.push_back("draft");
      if (is_true(record, "confidential")) out.push_back("confidential");
      if (is_true(record, "upcoming_release")) out.push_back("upcoming");
      for_each_string(member(record, "labels"), [&](std::string_view w) { out.emplace_back(w); });
      return out;
    case GitlabNodeKind::Pipeline:
    case GitlabNodeKind::Job:
      out.push_back(held.kind == GitlabNodeKind::Pipeline ? "pipeline" : "job");
      add_word("status");
      return out;
    case GitlabNodeKind::Dir:
      return {"dir"};
    case GitlabNodeKind::File: {
      // A tree entry of type "commit" is a submodule. It has the same node kind as a file, so only
      // the trait shows the difference.
      auto type = string_member(record, "type");
      return {type && *type == "commit" ? "submodule" : "file"};
    }
  }
  return out;
}

// In each case the name is looked up before a record is loaded, so an unknown property of a group,
// project or user costs no request.
std::optional<Value> GitlabAdapter::property(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  const GitlabNodeKind kind = nodes_[node].kind;
  const std::string key = nodes_[node].key;
  switch (kind) {
    case GitlabNodeKind::Group: {
      auto pointer = pointer_of(kGroupRows, name);
      if (!pointer) return std::nullopt;
      SharedJson record = node_json(node);
      // A group created as an ancestor has no record yet. A successful fetch is stored for later
      // properties; a failed one stores nothing, so the next property asks again.
      if (!record) {
        record = fetch("groups/" + encode_path(key));
        if (record) set_node_json(node, record);
      }
      return github_value_at(record, *pointer);
    }
    case GitlabNodeKind::Project: {
      // These four ask `load_project` for the project's own record, because a listing entry may
      // lack them. The other names accept whatever record is held, so reading "name" from a listed
      // project needs no request.
      const bool full = name == "stars" || name == "forks" || name == "parent" || name == "open-issues";
      if (name == "topics") return string_list(load_project(node, key, false), "topics");
      auto pointer = pointer_of(kProjectRows, name);
      if (!pointer) return std::nullopt;
      return github_value_at(load_project(node, key, full), *pointer);
    }
    case GitlabNodeKind::User: {
      auto pointer = pointer_of(kUserRows, name);
      if (!pointer) return std::nullopt;
      return github_value_at(load_user(node, key), *pointer);
    }
    case GitlabNodeKind::Item:
    case GitlabNodeKind::Pipeline:
    case GitlabNodeKind::Job:
    case GitlabNodeKind::File: {
      // Nodes of these kinds answer from the record they were made with; nothing is fetched for
      // them here.
      const SharedJson record = nodes_[node].json;
      if (name == "labels") return string_list(record, "labels");
      auto pointer = pointer_of(kItemRows, name);
      if (!pointer) return std::nullopt;
      return github_value_at(record, *pointer);
    }
    case GitlabNodeKind::Root:
    case GitlabNodeKind::Section:
    case GitlabNodeKind::Dir:
      return std::nullopt;
  }
  return std::nullopt;
}

// "url" comes from the held record alone, so a group without a record, or a section, has none,
// while "path" is answered for each existing node.
std::optional<Value> GitlabAdapter::metadata(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (name == "path") return Value::text(node_path(node));
  if (name == "url")
    if (auto url = string_member(nodes_[node].json.get(), "web_url")) return Value::text(std::string(*url));
  return std::nullopt;
}

// The span points at a constant of static lifetime, so it stays valid after the call. The names
// are the same for every node, even one for which "url" gives no value.
std::span<const std::string_view> GitlabAdapter::metadata_names(NodeId) const { return kMetadataNames; }

std::optional<std::string> GitlabAdapter::file_text(NodeId node) const {
  const std::string project = nodes_[node].key;
  const std::string path = nodes_[node].path;
  // Files of different projects can share a path, so the cache key holds both, as in "g/p:lib".
  const std::string key = project + ":" + path;
  if (auto found = file_texts_.find(key); found != file_texts_.end()) return found->second;
  // The default branch is taken from the project record if one is held, and no request is made
  // just to learn it. Otherwise "HEAD" is asked for.
  std::string ref = "HEAD";
  if (auto found = projects_.find(project); found != projects_.end())
    if (auto branch = string_member(nodes_[found->second].json.get(), "default_branch")) ref = std::string(*branch);
  SharedJson answer = fetch("projects/" + encode_path(project) + "/repository/files/" + encode_path(path) +
                            "?ref=" + encode_query_value(ref));
  std::optional<std::string> text;
  // Content that isn't valid base64 or doesn't decode to UTF-8 leaves `text` empty, so a binary
  // file answers like one without text.
  if (auto content = string_member(answer.get(), "content"))
    if (auto bytes = base64_decode(*content); bytes && is_valid_utf8(*bytes)) text = std::move(*bytes);
  // The empty outcome is stored too, so a failed or binary file is not requested again by this
  // adapter.
  file_texts_.emplace(key, text);
  return text;
}

// An item's text is already in its record, but the first read of a file's text sends a request
// through `file_text`.
std::optional<Value> GitlabAdapter::default_value(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (nodes_[node].kind == GitlabNodeKind::Item) {
    if (auto text = string_member(nodes_[node].json.get(), "description")) return Value::text(std::string(*text));
    return std::nullopt;
  }
  if (nodes_[node].kind == GitlabNodeKind::File)
    if (auto text = file_text(node)) return Value::text(std::move(*text));
  return std::nullopt;
}

}  // namespace nilvo
