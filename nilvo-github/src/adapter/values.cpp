// What one GitHub node tells: trait words, properties from its record (users
// and repositories load their full record on need), "path" and "url", and the
// text of an item's body or a file's decoded contents.

#include "nilvo-github/src/adapter/adapter.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-github/src/adapter/members.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <climits>
#include <utility>

namespace nilvo {

using github::is_true;
using github::member;
using github::pointer_of;
using github::Row;
using github::repo_path;
using github::string_member;

namespace {

// The string elements of an array, or each object element's string `name`.
template <typename Take>
bool for_each_word(const Document* array, bool named, Take&& take) {
  // False means there was no array at all, which word_list tells apart from an empty one.
  if (array == nullptr || !array->is(DocumentKind::Array)) return false;
  for (const Document& element : array->as_array()) {
    // Elements of the wrong shape are passed over: ["api",3,"cli"] gives api and cli, and a label
    // object without a string "name" gives nothing.
    if (named) {
      if (auto word = string_member(&element, "name")) take(*word);
    } else if (element.is(DocumentKind::String)) {
      take(element.as_string());
    }
  }
  return true;
}

// A missing or non-array value gives nullopt, while [] gives an empty list.
std::optional<Value> word_list(const Document* array, bool named) {
  List items;
  if (!for_each_word(array, named, [&](std::string_view word) { items.push_back(Value::text(std::string(word))); }))
    return std::nullopt;
  return list_value(std::move(items));
}

// Rows pair a property name with the JSON pointer to read, and pointer_of takes the first match.
// The array size is written out: a new row needs a new count, since too many rows do not compile
// and too few leave rows with empty names.
constexpr std::array<Row, 14> kUserRows = {{
    {"bio", "/bio"},           {"name", "/name"},         {"blog", "/blog"},
    {"type", "/type"},         {"login", "/login"},       {"email", "/email"},
    {"repos", "/public_repos"}, {"gists", "/public_gists"}, {"company", "/company"},
    {"created", "/created_at"}, {"updated", "/updated_at"}, {"location", "/location"},
    {"followers", "/followers"}, {"following", "/following"},
}};

// "topics", "parent" and "watchers" are not here because property() handles them before it looks
// at this table. "license" is here, but property() asks for the full record when reading it.
constexpr std::array<Row, 15> kRepoRows = {{
    {"name", "/name"},
    {"size", "/size"},
    {"owner", "/owner/login"},
    {"stars", "/stargazers_count"},
    {"forks", "/forks_count"},
    {"pushed", "/pushed_at"},
    {"created", "/created_at"},
    {"updated", "/updated_at"},
    {"language", "/language"},
    {"homepage", "/homepage"},
    {"full-name", "/full_name"},
    {"description", "/description"},
    {"open-issues", "/open_issues_count"},
    {"default-branch", "/default_branch"},
    {"license", "/license/spdx_id"},
}};

// One table serves issues, pulls and releases; a name that a record has no field for, such as
// "tag" on an issue, simply finds nothing.
constexpr std::array<Row, 14> kItemRows = {{
    {"tag", "/tag_name"},
    {"base", "/base/ref"},
    {"head", "/head/ref"},
    {"name", "/name"},
    {"title", "/title"},
    {"state", "/state"},
    {"number", "/number"},
    {"closed", "/closed_at"},
    {"merged", "/merged_at"},
    {"created", "/created_at"},
    {"updated", "/updated_at"},
    {"comments", "/comments"},
    {"milestone", "/milestone/title"},
    {"published", "/published_at"},
}};

constexpr std::string_view kMetadataNames[] = {"path", "url"};

}  // namespace

// Only scalars become values. Null, arrays and objects give nullopt, so a null "email" looks the
// same as a missing one.
std::optional<Value> github_value_from_json(const Document& json) {
  switch (json.kind()) {
    case DocumentKind::Boolean:
      return Value::boolean(json.as_bool());
    case DocumentKind::Integer:
      return Value::integer(json.as_int());
    case DocumentKind::Unsigned:
      // Above 9223372036854775807 the number no longer fits a signed integer and becomes a real,
      // which may round: 18446744073709551615 turns into 18446744073709551616.0.
      if (json.as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
        return Value::integer(static_cast<std::int64_t>(json.as_uint()));
      return Value::real(static_cast<double>(json.as_uint()));
    case DocumentKind::Float:
      return Value::real(json.as_float());
    case DocumentKind::String: {
      // A string that reads as an instant, such as "2011-01-25T18:44:36Z", becomes one; otherwise
      // the text is kept as it is, as with the bare date "2011-01-26".
      auto read = instant_or_text(json.as_string());
      if (const Instant* instant = std::get_if<Instant>(&read)) return Value::instant(*instant);
      return Value::text(std::string(json.as_string()));
    }
    default:
      return std::nullopt;
  }
}

std::optional<Value> github_value_at(const SharedJson& json, std::string_view pointer) {
  if (!json) return std::nullopt;
  const Document* found = document_at_pointer(*json, pointer);
  if (found == nullptr) return std::nullopt;
  return github_value_from_json(*found);
}

std::vector<std::string> GithubAdapter::traits(NodeId node) const {
  if (node >= nodes_.size()) return {};
  const GithubNode& held = nodes_[node];
  // Sharing the record here keeps the string views taken from it valid until the words are copied
  // out.
  const SharedJson json = held.json;
  std::vector<std::string> out;
  switch (held.kind) {
    case GithubNodeKind::Root:
      return out;
    case GithubNodeKind::User: {
      // The type comes from the record in hand, then from a loaded one, and at last defaults to
      // "User", so a user whose record cannot be fetched still gets a trait.
      std::optional<std::string> type;
      if (auto own = string_member(json.get(), "type")) type = std::string(*own);
      if (!type) {
        // Copied before load_user runs, so the argument does not rest on a reference into nodes_.
        const std::string login = held.key;
        if (auto loaded = load_user(node, login); auto fetched = string_member(loaded.get(), "type"))
          type = std::string(*fetched);
      }
      if (!type) type = "User";
      // An organization gets three fixed words; any other type is lower-cased, so "Bot" gives
      // "bot".
      if (*type == "Organization") return {"organization", "org", "group"};
      return {lowercase_text(*type)};
    }
    case GithubNodeKind::Repo:
      // Repository traits come from the record in hand and load nothing, so a node without one is
      // just "repo".
      out.push_back("repo");
      if (is_true(json.get(), "fork")) out.push_back("fork");
      if (is_true(json.get(), "archived")) out.push_back("archived");
      if (is_true(json.get(), "private")) out.push_back("private");
      if (is_true(json.get(), "is_template")) out.push_back("template");
      for_each_word(member(json.get(), "topics"), false, [&](std::string_view w) { out.emplace_back(w); });
      return out;
    case GithubNodeKind::Section:
      return {"section"};
    case GithubNodeKind::Item: {
      const Document* record = json.get();
      // The order matters: "tag_name" marks a release first, then "head" or "pull_request" marks a
      // pull, and what remains is an issue. Presence is enough, even when the value is null.
      if (member(record, "tag_name") != nullptr)
        out.push_back("release");
      else if (member(record, "head") != nullptr || member(record, "pull_request") != nullptr)
        out.push_back("pull");
      else
        out.push_back("issue");
      if (auto state = string_member(record, "state")) out.emplace_back(*state);
      // An unmerged pull may carry "merged_at" as null, so here the value must be checked and not
      // just the key.
      if (const Document* merged = member(record, "merged_at"); merged != nullptr && !merged->is(DocumentKind::Null))
        out.push_back("merged");
      if (is_true(record, "draft")) out.push_back("draft");
      if (is_true(record, "prerelease")) out.push_back("prerelease");
      for_each_word(member(record, "labels"), true, [&](std::string_view w) { out.emplace_back(w); });
      return out;
    }
    case GithubNodeKind::Dir:
      return {"dir"};
    case GithubNodeKind::File:
      // The record's own type is passed through, so a symlink or submodule held as a File node
      // keeps its word.
      if (auto type = string_member(json.get(), "type")) return {std::string(*type)};
      return {"file"};
  }
  return out;
}

std::optional<Value> GithubAdapter::property(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  const GithubNodeKind kind = nodes_[node].kind;
  // Held by value, so the key stays valid while load_user or load_repo runs.
  const std::string key = nodes_[node].key;
  switch (kind) {
    case GithubNodeKind::User: {
      // The name is looked up before load_user is called, so an unknown property costs no request.
      auto pointer = pointer_of(kUserRows, name);
      if (!pointer) return std::nullopt;
      return github_value_at(load_user(node, key), *pointer);
    }
    case GithubNodeKind::Repo: {
      if (name == "topics") {
        SharedJson record = load_repo(node, key, false);
        return word_list(member(record.get(), "topics"), false);
      }
      if (name == "parent") {
        SharedJson record = load_repo(node, key, false);
        // Same rule as repo_parent: the full record is loaded only for a fork that lacks the key.
        // A repository that is no fork answers nullopt from the record in hand.
        if (record && member(record.get(), "parent") == nullptr) {
          if (!is_true(record.get(), "fork")) return std::nullopt;
          record = load_repo(node, key, true);
        }
        return github_value_at(record, "/parent/full_name");
      }
      // The count is read from the full record, hence the `true`.
      if (name == "watchers") return github_value_at(load_repo(node, key, true), "/subscribers_count");
      auto pointer = pointer_of(kRepoRows, name);
      if (!pointer) return std::nullopt;
      return github_value_at(load_repo(node, key, name == "license"), *pointer);
    }
    case GithubNodeKind::Item: {
      const SharedJson record = nodes_[node].json;
      if (name == "labels") return record ? word_list(member(record.get(), "labels"), true) : std::nullopt;
      if (name == "author") {
        // Goes on to "author" whenever "user" yields no login, a null "user" included.
        if (auto login = github_value_at(record, "/user/login")) return login;
        return github_value_at(record, "/author/login");
      }
      auto pointer = pointer_of(kItemRows, name);
      if (!pointer) return std::nullopt;
      return github_value_at(record, *pointer);
    }
    case GithubNodeKind::Dir:
    case GithubNodeKind::File:
      if (name == "size") return github_value_at(nodes_[node].json, "/size");
      if (name == "type") return github_value_at(nodes_[node].json, "/type");
      return std::nullopt;
    case GithubNodeKind::Root:
    case GithubNodeKind::Section:
      return std::nullopt;
  }
  return std::nullopt;
}

// "path" is answered for every node in range, "url" only where the record has a string "html_url".
std::optional<Value> GithubAdapter::metadata(NodeId node, std::string_view name) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (name == "path") return Value::text(node_path(node));
  if (name == "url") {
    if (auto url = string_member(nodes_[node].json.get(), "html_url")) return Value::text(std::string(*url));
  }
  return std::nullopt;
}

// The names are the same for each node, even one whose "url" has no value. The span points at a
// constant array and so does not expire.
std::span<const std::string_view> GithubAdapter::metadata_names(NodeId) const { return kMetadataNames; }

// The node must be in range, which default_value checks before it calls this. Text is given only
// for content that decodes as base64 and is valid UTF-8.
std::optional<std::string> GithubAdapter::file_text(NodeId node) const {
  const std::string full = nodes_[node].key;
  const std::string path = nodes_[node].path;
  const std::string key = full + ":" + path;
  // A stored nullopt counts as found, so a file that failed once is not asked for again.
  if (auto found = file_texts_.find(key); found != file_texts_.end()) return found->second;
  const std::string request_path = repo_path(full) + "/contents/" + escaped_path(path);
  std::optional<std::string> text;
  if (auto answer = request(request_path)) {
    const Document* record = &*answer;
    auto encoding = string_member(record, "encoding");
    // Large files come without inline content, marked by another encoding.
    if (auto content = string_member(record, "content"); content && (!encoding || *encoding == "base64"))
      if (auto bytes = base64_decode(*content); bytes && is_valid_utf8(*bytes)) text = std::move(*bytes);
  } else {
    // Only a failed request leaves a notice; content that cannot be decoded is just no text.
    note_notice("github: " + request_path + ": " + answer.error());
  }
  // Stores failures as well as texts, which is what keeps a repeated read from asking twice.
  file_texts_.emplace(key, text);
  return text;
}

// Only items and files have a default value: the body from the record in hand, or the contents
// fetched by file_text.
std::optional<Value> GithubAdapter::default_value(NodeId node) const {
  if (node >= nodes_.size()) return std::nullopt;
  if (nodes_[node].kind == GithubNodeKind::Item) {
    if (auto body = string_member(nodes_[node].json.get(), "body")) return Value::text(std::string(*body));
    return std::nullopt;
  }
  if (nodes_[node].kind == GithubNodeKind::File) {
    if (auto text = file_text(node)) return Value::text(std::move(*text));
  }
  return std::nullopt;
}

}  // namespace nilvo
