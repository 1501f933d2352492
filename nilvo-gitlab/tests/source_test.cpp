// The GitLab source against a fake client that answers canned records in the
// service's documented shapes and logs every request: opening, escaping, the
// tree, values, texts and links.

#include "nilvo-gitlab/src/adapter/adapter.hpp"

#include "nilvo-github/src/adapter/adapter.hpp"
#include "nilvo-github/src/adapter/members.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace nilvo {
namespace {

// The script that plays the client; `SetUp` names it in NILVO_GLAB, so no test needs a real glab
// or a network.
const std::string kFake = std::string(NILVO_SOURCE_DIR) + "/nilvo-gitlab/tests/fake_glab.py";

// Each test writes canned replies as files, opens an adapter and compares what it reports, along
// with the requests it made. The log is opened by relative name, so the working directory has to
// be the scratch directory.
class GitlabSource : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    // The base runs first because `dir_` is read right after it.
    ScratchDirectoryTest::SetUp();
    ::setenv("FAKE_GLAB_DIR", dir_.c_str(), 1);
    ::setenv("NILVO_GLAB", kFake.c_str(), 1);
    // Notices and the source error outlive an adapter, so whatever an earlier test left is drained
    // here; otherwise it could show up in this test's expectations.
    take_notices();
    take_source_error();
  }
  void TearDown() override {
    ::unsetenv("NILVO_GLAB");
    // The base comes last, mirroring `SetUp`, so the variable is gone before the scratch directory
    // is given up.
    ScratchDirectoryTest::TearDown();
  }
  // The request path is encoded once more to make a flat file name, since it can hold "/" and "?".
  // It must match the adapter's request character for character, escapes included.
  static void answer(const std::string& path, const std::string& json) {
    write(percent_encode_component(path) + ".json", json);
  }
  // Makes the request fail with `message`. A test that later wants the same path to succeed
  // deletes the ".err" file itself.
  static void fail(const std::string& path, const std::string& message) {
    write(percent_encode_component(path) + ".err", message);
  }
  // Spells a listing's page as the adapter does: "&" if the path already has a query, else "?". So
  // "groups/g/subgroups?all_available=true" with 1 ends in
  // "?all_available=true&per_page=100&page=1".
  static std::string page(const std::string& path, int n) {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "per_page=100&page=" + std::to_string(n);
  }
  // Each log line is a JSON array of the client's arguments. Only lines with exactly two are kept,
  // and the second, the request path, is returned, in the order the requests were made.
  static std::vector<std::string> calls() {
    std::vector<std::string> out;
    std::ifstream log("calls.log");
    for (std::string line; std::getline(log, line);) {
      auto args = read_json_document(line);
      if (args && args->is(DocumentKind::Array) && args->as_array().size() == 2)
        out.emplace_back(args->as_array()[1].as_string());
    }
    return out;
  }
  // Starts a fresh count, so the next `calls` shows only what was asked after this point. A log
  // that doesn't exist yet is no error.
  static void forget_calls() { std::remove("calls.log"); }
  // On failure the error message is reported and null returned, which is why callers check the
  // pointer with ASSERT_TRUE before using it.
  static std::shared_ptr<const GitlabAdapter> open(const std::string& target) {
    auto opened = GitlabAdapter::open(target);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::vector<std::string> paths(const GitlabAdapter& lab, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (const NodeId id : ids) out.push_back(lab.node_path(id));
    return out;
  }
  // Writes each link as its label and target path, such as "member /m", keeping the order so that
  // tests can check it too.
  static std::vector<std::string> link_texts(const GitlabAdapter& lab, const std::vector<Link>& links) {
    std::vector<std::string> out;
    for (const Link& link : links) out.push_back(link.label + " " + lab.node_path(link.node));
    return out;
  }
  // A project record whose name is the part after the last "/". `more` is spliced in before the
  // closing brace, so it must begin with a comma. There is no "forks_count", which the property
  // test relies on.
  static std::string project(const std::string& full, const std::string& more = "") {
    const std::string name = full.substr(full.rfind('/') + 1);
    return R"({"id":7,"name":")" + name + R"(","path":")" + name + R"(","path_with_namespace":")" + full +
           R"(","namespace":{"kind":"group"},"star_count":12,"created_at":"2020-05-01T10:00:00Z")" + more + "}";
  }
  // The project g/p fetched on its own, with default branch "main".
  static std::shared_ptr<const GitlabAdapter> open_gp() {
    // The branch decides the `ref` of later file requests and "web_url" is what the "url" metadata
    // reads.
    answer("projects/g%2Fp", project("g/p", R"(,"default_branch":"main","web_url":"https://lab.example/g/p")"));
    return open("gitlab:g/p");
  }
  // Falls back to node 0 after the recorded failure, so the test goes on without reading an empty
  // vector.
  static NodeId section(const GitlabAdapter& lab, NodeId project_id, std::string_view word) {
    auto found = lab.children_named(project_id, word);
    EXPECT_EQ(found.size(), 1u) << word;
    return found.empty() ? 0 : found[0];
  }
  // A missing value and one of another type both give nullopt, so a comparison fails plainly
  // instead of reading the wrong type.
  static std::optional<std::int64_t> int_of(const std::optional<Value>& value) {
    if (!value || !value->is(ValueTag::Integer)) return std::nullopt;
    return value->as_int();
  }
  static std::string text_of(const std::optional<Value>& value) {
    return value && value->is(ValueTag::Text) ? std::string(value->as_text()) : "<none>";
  }
};

// "." and ".." are escaped because a URL path treats them as steps, yet a dot inside a longer text
// stays, as in "a.b-c_d~".
TEST(GitlabEscaping, EveryPathIsOneSegment) {
  const std::pair<std::string, std::string> rows[] = {
      {"a/b", "a%2Fb"}, {".", "%2E"}, {"..", "%2E%2E"}, {"a&b", "a%26b"}, {"x?y#z %", "x%3Fy%23z%20%25"}, {"a.b-c_d~", "a.b-c_d~"},
  };
  for (const auto& [in, out] : rows) {
    EXPECT_EQ(encode_path(in), out) << in;
    EXPECT_EQ(encode_query_value(in), out) << in;
  }
}

TEST_F(GitlabSource, OpeningByTargetKind) {
  // Without a path there is nothing to mount: opening asks just for the version, which shows that
  // the client answers, and the root has no children.
  answer("version", R"("glab 1.0")");
  auto bare = open("gitlab:");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->children(0).empty());
  EXPECT_EQ(calls(), std::vector<std::string>{"version"});
  forget_calls();

  auto gp = open_gp();
  ASSERT_TRUE(gp);
  // The group g exists as the project's parent, but only the mounted project is listed under the
  // root.
  EXPECT_EQ(paths(*gp, gp->children(0)), std::vector<std::string>{"/g/p"});
  // The mounted project is its label's step from the root, without a request.
  EXPECT_EQ(gp->children_named(0, "p"), gp->children(0));
  EXPECT_EQ(calls(), std::vector<std::string>{"projects/g%2Fp"});
  forget_calls();

  // No "/": no project request; the group is keyed by the service's full path.
  answer("groups/Gnome", R"({"id":3,"full_path":"gnome","name":"GNOME"})");
  auto group = open("gitlab:Gnome");
  ASSERT_TRUE(group);
  EXPECT_EQ(paths(*group, group->children(0)), std::vector<std::string>{"/gnome"});
  EXPECT_EQ(calls(), std::vector<std::string>{"groups/Gnome"});
  forget_calls();

  // "groups/ann" has no canned answer, so the name is tried as a user next. The order matters: a
  // group wins over a user of the same name.
  answer("users?username=ann", R"([{"id":5,"username":"ann","name":"Ann"}])");
  auto user = open("gitlab:ann");
  ASSERT_TRUE(user);
  EXPECT_EQ(paths(*user, user->children(0)), std::vector<std::string>{"/ann"});
  EXPECT_EQ(calls(), (std::vector<std::string>{"groups/ann", "users?username=ann"}));
  forget_calls();

  // An empty array is a successful search without a match, and it must still end in the "no such"
  // error.
  answer("users?username=x", "[]");
  const std::pair<std::string, std::string> failures[] = {
      {"gitlab:x", "glab: no such project, group, or user: x"},
      {"gitlab:a/missing", "glab: no such project, group, or user: a/missing"},
      {"github:x", "gitlab target: github:x (expected gitlab:[PATH])"},
      {"", "gitlab target:  (expected gitlab:[PATH])"},
  };
  // The first two rows fail after asking the client, the last two on the form of the target alone,
  // and each kind has its own message.
  for (const auto& [target, message] : failures) {
    auto opened = GitlabAdapter::open(target);
    ASSERT_FALSE(opened.has_value()) << target;
    EXPECT_EQ(opened.error().message(), message);
  }
  // The missing project's path asks no user.
  for (const std::string& call : calls()) EXPECT_NE(call, "users?username=a%2Fmissing");

  // The client's trailing newline must not reach the message, and the login hint follows the
  // error.
  fail("version", "not logged in\n");
  auto signed_out = GitlabAdapter::open("gitlab:");
  ASSERT_FALSE(signed_out.has_value());
  EXPECT_EQ(signed_out.error().message(), "glab: api version: not logged in (is `glab auth login` done?)");
}

TEST_F(GitlabSource, GroupListsSortedSubgroupsThenProjects) {
  answer("groups/a%2Fb%2Fc", R"({"full_path":"a/b/c"})");
  // The order is by bytes, so "Beta" comes before "alpha", and the record without a full path is
  // dropped.
  answer(page("groups/a%2Fb%2Fc/subgroups?all_available=true", 1),
         R"([{"full_path":"a/b/c/zeta"},{"full_path":"a/b/c/Beta"},{"name":"no path"},{"full_path":"a/b/c/alpha"}])");
  // "q" appears twice with different ids, to see which record its single node keeps.
  answer(page("groups/a%2Fb%2Fc/projects", 1),
         R"([{"path_with_namespace":"a/b/c/q","id":1},{"path_with_namespace":"a/b/c/p","id":2},{"path_with_namespace":"a/b/c/q","id":3}])");
  auto lab = open("gitlab:a/b/c");
  ASSERT_TRUE(lab);
  const NodeId c = lab->children(0)[0];
  EXPECT_EQ(lab->node_path(c), "/a/b/c");
  // The ancestors exist, without records, and parents stay lower.
  const NodeId ab = *lab->parent(c);
  EXPECT_EQ(lab->node_path(ab), "/a/b");
  // Opening a/b/c asks about that group alone, so a/b is known by its path and nothing more.
  EXPECT_EQ(lab->node_json(ab), nullptr);
  EXPECT_LT(ab, c);
  const auto kids = lab->children(c);
  EXPECT_EQ(paths(*lab, kids),
            (std::vector<std::string>{"/a/b/c/Beta", "/a/b/c/alpha", "/a/b/c/zeta", "/a/b/c/p", "/a/b/c/q", "/a/b/c/q"}));
  // One node per path; the first record made it.
  EXPECT_EQ(kids[4], kids[5]);
  // The id is 1 and not 3, so the second record for the path didn't replace the first.
  EXPECT_EQ(int_of(github_value_from_json(*github::member(lab->node_json(kids[4]).get(), "id"))), 1);
  // The listing gave no visibility, so the kind is the only trait.
  EXPECT_EQ(lab->traits(kids[0]), std::vector<std::string>{"group"});
  // A second listing asks nothing.
  const auto before = calls().size();
  lab->children(c);
  EXPECT_EQ(calls().size(), before);
}

TEST_F(GitlabSource, UsersAndNamespaces) {
  answer("users?username=ann", R"([{"id":5.0,"username":"ann"}])");
  auto lab = open("gitlab:ann");
  ASSERT_TRUE(lab);
  const NodeId ann = lab->children(0)[0];
  // A float id lists nothing; no "users/…/projects" is asked.
  EXPECT_TRUE(lab->children(ann).empty());
  for (const std::string& call : calls()) EXPECT_FALSE(call.starts_with("users/")) << call;
  // A user whose record cannot be had has no children, and is asked again.
  const NodeId bob = lab->ensure_user("bob", nullptr);
  fail("users?username=bob", "down");
  EXPECT_TRUE(lab->children(bob).empty());
  std::remove((percent_encode_component("users?username=bob") + ".err").c_str());
  answer("users?username=bob", R"([{"id":9,"username":"bob"}])");
  // The id 9 found by the user search goes into the project request, and the projects come out
  // sorted although the reply has "z" first.
  answer(page("users/9/projects", 1), R"([{"path_with_namespace":"bob/z"},{"path_with_namespace":"bob/a"}])");
  EXPECT_EQ(paths(*lab, lab->children(bob)), (std::vector<std::string>{"/bob/a", "/bob/z"}));
  int asked = 0;

  // The namespace kind "user" is what places the project under the existing user node; the path
  // ann/tool alone could as well name a group.
  answer("projects/ann%2Ftool", R"({"path_with_namespace":"ann/tool","namespace":{"kind":"user"}})");
  auto found = lab->children_named(ann, "tool");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(lab->node_path(found[0]), "/ann/tool");
  EXPECT_EQ(*lab->parent(found[0]), ann);
  // A name the service does not know leaves no node and is asked again.
  const std::size_t count = lab->node_count();
  // The lookup is made twice on purpose: a miss is not remembered, so the name works as soon as
  // the service knows it.
  EXPECT_TRUE(lab->children_named(0, "ghost").empty());
  EXPECT_TRUE(lab->children_named(0, "ghost").empty());
  EXPECT_EQ(lab->node_count(), count);
  asked = 0;
  for (const std::string& call : calls()) asked += call == "users?username=ghost";
  EXPECT_EQ(asked, 2);
}

TEST_F(GitlabSource, SectionsItemsAndPipelines) {
  auto lab = open_gp();
  ASSERT_TRUE(lab);
  const NodeId p = lab->children(0)[0];
  // The sections are fixed and follow the order of `GitlabSection`; no reply has been prepared for
  // them.
  EXPECT_EQ(paths(*lab, lab->children(p)), (std::vector<std::string>{"/g/p/files", "/g/p/issues", "/g/p/mrs",
                                                                    "/g/p/releases", "/g/p/pipelines"}));
  // Only 7 is an integer; 1.5 and "x" can't number an item, so those entries are dropped.
  answer(page("projects/g%2Fp/issues?state=opened", 1), R"([{"iid":7,"title":"Tea"},{"iid":1.5},{"iid":"x"}])");
  const NodeId issues = section(*lab, p, "issues");
  const auto listed = lab->children(issues);
  EXPECT_EQ(paths(*lab, listed), std::vector<std::string>{"/g/p/issues/7"});
  forget_calls();
  // A step is read as a number, not compared as text, so leading zeros and a plus sign reach the
  // same node, out of the listing already held.
  for (const std::string_view step : {"007", "+7", "7"}) EXPECT_EQ(lab->children_named(issues, step), listed) << step;
  // Trailing letters, a lone sign, an empty step and a number too large for 64 bits are refused
  // before any request is made.
  for (const std::string_view step : {"7a", "+", "", "99999999999999999999"}) EXPECT_TRUE(lab->children_named(issues, step).empty()) << step;
  EXPECT_TRUE(calls().empty());
  // Merge requests have their own numbers.
  answer("projects/g%2Fp/merge_requests/7", R"({"iid":7,"source_branch":"ui","state":"opened","draft":true,"labels":["ui",3]})");
  // The number 7 is free to mean an issue and a merge request at once, so each section must give
  // its own node. The label 3 is not a string and is left out of the traits.
  const auto mr = lab->children_named(section(*lab, p, "mrs"), "7");
  ASSERT_EQ(mr.size(), 1u);
  EXPECT_NE(mr[0], listed[0]);
  EXPECT_EQ(lab->traits(mr[0]), (std::vector<std::string>{"mr", "opened", "draft", "ui"}));
  // A closed issue is reached by number.
  answer("projects/g%2Fp/issues/-3", R"({"iid":-3,"state":"closed"})");
  // The listing holds opened issues only, so this one is asked for by itself, with its sign kept
  // in the request and in the path.
  EXPECT_EQ(paths(*lab, lab->children_named(issues, "-3")), std::vector<std::string>{"/g/p/issues/-3"});

  const NodeId pipelines = section(*lab, p, "pipelines");
  answer("projects/g%2Fp/pipelines/9001", R"({"id":9001,"status":"success"})");
  // The job without a name is dropped, as the name is its step in the path.
  answer(page("projects/g%2Fp/pipelines/9001/jobs", 1), R"([{"name":"build","status":"failed"},{"id":2}])");
  const auto first = lab->children_named(pipelines, "9001");
  const auto second = lab->children_named(pipelines, "9001");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0], second[0]);  // each lookup by number makes its own node
  EXPECT_EQ(lab->traits(first[0]), (std::vector<std::string>{"pipeline", "success"}));
  const auto jobs = lab->children(first[0]);
  EXPECT_EQ(paths(*lab, jobs), std::vector<std::string>{"/g/p/pipelines/9001/build"});
  EXPECT_EQ(lab->traits(jobs[0]), (std::vector<std::string>{"job", "failed"}));

  // Tree: a submodule is a file; a directory's pages use "&".
  answer(page("projects/g%2Fp/repository/tree", 1),
         R"([{"name":"src","path":"src","type":"tree"},{"name":"lib","path":"lib","type":"commit"},{"name":"bad"}])");
  answer(page("projects/g%2Fp/repository/tree?path=src", 1), R"([{"name":"x?y#z","path":"src/x?y#z","type":"blob"}])");
  // The entry with only a name has no path or type and makes no node.
  const auto files = lab->children(section(*lab, p, "files"));
  EXPECT_EQ(paths(*lab, files), (std::vector<std::string>{"/g/p/files/src", "/g/p/files/lib"}));
  EXPECT_EQ(lab->traits(files[0]), std::vector<std::string>{"dir"});
  EXPECT_EQ(lab->traits(files[1]), std::vector<std::string>{"submodule"});
  const auto inner = lab->children(files[0]);
  ASSERT_EQ(inner.size(), 1u);
  // The text is asked at the default branch, the path one segment.
  answer("projects/g%2Fp/repository/files/src%2Fx%3Fy%23z?ref=main", R"({"content":"aGVs\nbG8="})");
  // The encoded content has a line break in the middle, which decoding must skip.
  EXPECT_EQ(text_of(lab->default_value(inner[0])), "hello");
  answer("projects/g%2Fp/repository/files/lib?ref=main", R"({"content":"/w=="})");
  forget_calls();
  EXPECT_FALSE(lab->default_value(files[1]));  // not UTF-8
  EXPECT_FALSE(lab->default_value(files[1]));
  // Two reads made one request, so a file without usable text is remembered as such.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(GitlabSource, FileRefIsHeadWithoutProjectRecord) {
  answer("groups/g", R"({"full_path":"g"})");
  answer(page("groups/g/subgroups?all_available=true", 1), "[]");
  answer(page("groups/g/projects", 1), "[]");
  auto lab = open("gitlab:g");
  ASSERT_TRUE(lab);
  // The record has no "default_branch", so `file_text` finds the project but keeps "HEAD".
  answer("projects/g%2Fp", R"({"path_with_namespace":"g/p"})");
  const auto p = lab->children_named(lab->children(0)[0], "p");
  ASSERT_EQ(p.size(), 1u);
  answer(page("projects/g%2Fp/repository/tree", 1), R"([{"name":"a","path":"a","type":"blob"}])");
  const auto files = lab->children(section(*lab, p[0], "files"));
  answer("projects/g%2Fp/repository/files/a?ref=HEAD", R"({"content":"b2s="})");
  EXPECT_EQ(text_of(lab->default_value(files.at(0))), "ok");
}

TEST_F(GitlabSource, ValuesAndTraits) {
  auto lab = open_gp();
  ASSERT_TRUE(lab);
  const NodeId p = lab->children(0)[0];
  answer(page("projects/g%2Fp/issues?state=opened", 1),
         R"([{"iid":1,"title":"Tea","created_at":"2021-03-04T05:06:07Z","closed_at":"2021-03-04","weight":null,)"
         R"("upvotes":18446744073709551615,"description":"body","labels":["bug"],"confidential":true,"state":"opened"}])");
  const NodeId issue = lab->children(section(*lab, p, "issues")).at(0);
  // A full timestamp becomes an instant, while the bare date in "closed_at" stays text.
  EXPECT_TRUE(lab->property(issue, "created")->is(ValueTag::Instant));
  EXPECT_EQ(text_of(lab->property(issue, "closed")), "2021-03-04");
  EXPECT_EQ(text_of(lab->property(issue, "title")), "Tea");
  // A null field reads as no property, not as a null value.
  EXPECT_FALSE(lab->property(issue, "weight"));
  // 18446744073709551615 is above the largest signed 64-bit integer, 9223372036854775807, so the
  // value falls back to a float.
  EXPECT_TRUE(lab->property(issue, "upvotes")->is(ValueTag::Float));
  EXPECT_EQ(text_of(lab->default_value(issue)), "body");
  // The order is fixed: the kind, the state, the flags, then the labels.
  EXPECT_EQ(lab->traits(issue), (std::vector<std::string>{"issue", "opened", "confidential", "bug"}));
  EXPECT_EQ(text_of(lab->metadata(p, "url")), "https://lab.example/g/p");
  // A section is made by the adapter and has no record to take a URL from.
  EXPECT_FALSE(lab->metadata(section(*lab, p, "issues"), "url"));
  EXPECT_EQ(text_of(lab->metadata(0, "path")), "/");

  // A listed project: "name" from the listing, "stars" one fetch of its own.
  answer("groups/h", R"({"full_path":"h"})");
  answer(page("groups/h/subgroups?all_available=true", 1), "[]");
  // The entry carries the archived flag, the fork parent and the topics, so all traits below come
  // from the listing; the topic 1 is not a string and is skipped.
  answer(page("groups/h/projects", 1),
         R"([{"path_with_namespace":"h/f","name":"f","visibility":"private","archived":true,)"
         R"("forked_from_project":{"path_with_namespace":"g/p"},"topics":["ci",1,"docs"]}])");
  answer("projects/h%2Ff", project("h/f", R"(,"forked_from_project":{"path_with_namespace":"g/p"})"));
  // A group other than the mounted one is reached by name from the root.
  const NodeId h = lab->children_named(0, "h").at(0);
  const NodeId f = lab->children(h).at(0);
  EXPECT_EQ(lab->traits(f), (std::vector<std::string>{"project", "repo", "private", "archived", "fork", "ci", "docs"}));
  forget_calls();
  EXPECT_EQ(text_of(lab->property(f, "name")), "f");
  EXPECT_TRUE(calls().empty());
  // "stars" needs the project's own record and loads it. "forks" then finds that record present
  // but without the field, so it gives nothing and asks nothing more.
  EXPECT_EQ(int_of(lab->property(f, "stars")), 12);
  EXPECT_FALSE(lab->property(f, "forks"));
  EXPECT_EQ(calls(), std::vector<std::string>{"projects/h%2Ff"});

  // A group without a record fetches it for a property and asks again after a failure.
  const NodeId g = *lab->parent(p);
  fail("groups/g", "boom");
  // The failure must not be stored in the node, or the second read would find no name either.
  EXPECT_FALSE(lab->property(g, "name"));
  answer("groups/g", R"({"full_path":"g","name":"Gee"})");
  std::remove((percent_encode_component("groups/g") + ".err").c_str());
  EXPECT_EQ(text_of(lab->property(g, "name")), "Gee");
}

TEST_F(GitlabSource, LinksAndMemberRoles) {
  auto lab = open_gp();
  ASSERT_TRUE(lab);
  const NodeId p = lab->children(0)[0];
  const NodeId g = *lab->parent(p);
  // The four entries cover a known level, no level, one below the lowest named step, and a member
  // without a username, who gets no link.
  answer(page("projects/g%2Fp/members", 1),
         R"([{"username":"m","access_level":40},{"username":"n"},{"username":"o","access_level":5},{"id":1}])");
  // The member list hasn't been read yet, so there is no level, even though both nodes exist.
  EXPECT_FALSE(lab->link_property(p, "member", lab->ensure_user("m", nullptr), "access"));
  EXPECT_EQ(link_texts(*lab, lab->links(p)), (std::vector<std::string>{"member /m", "member /n", "member /o"}));
  // This returns the user node that the links above reached, so the edge can be asked about by its
  // id.
  const NodeId m = lab->ensure_user("m", nullptr);
  EXPECT_EQ(int_of(lab->link_property(p, "member", m, "access")), 40);
  EXPECT_EQ(text_of(lab->link_property(p, "member", m, "role")), "maintainer");
  EXPECT_FALSE(lab->link_property(p, "parent", m, "role"));
  // The level belongs to the project's edge; the parent group has no such member recorded.
  EXPECT_FALSE(lab->link_property(g, "member", m, "role"));
  // The link to n exists, but its entry had no level, so no role is made up for it.
  EXPECT_FALSE(lab->link_property(p, "member", lab->ensure_user("n", nullptr), "role"));
  EXPECT_EQ(text_of(lab->link_property(p, "member", lab->ensure_user("o", nullptr), "role")), "minimal");
  // Values between and beyond the steps matter here: 15, 25 and 49 fall to the step below, and 60
  // still counts as "owner".
  const std::pair<std::int64_t, std::string_view> levels[] = {
      {5, "minimal"}, {10, "guest"}, {15, "guest"}, {25, "reporter"}, {30, "developer"}, {49, "maintainer"}, {60, "owner"}};
  for (const auto& [level, word] : levels) EXPECT_EQ(role_word(level), word) << level;

  // A fork known from a listing: parent first; the parent is loaded once.
  answer(page("projects/g%2Fp/forks", 1), R"([{"path_with_namespace":"u/f","namespace":{"kind":"user"}}])");
  // The reply's entry is enough to make the fork's node, so "projects/u%2Ff" needs no answer yet.
  const auto forks = lab->backlinks(p);
  EXPECT_EQ(link_texts(*lab, forks), std::vector<std::string>{"parent /u/f"});
  answer("projects/u%2Ff", project("u/f", R"(,"forked_from_project":{"path_with_namespace":"k/base"})"));
  answer(page("projects/u%2Ff/members", 1), "[]");
  forget_calls();
  // The listing entry didn't name the fork's parent, so this call loads the project's own record
  // to find it.
  EXPECT_EQ(link_texts(*lab, lab->links(forks[0].node)), std::vector<std::string>{"parent /k/base"});
  EXPECT_EQ(lab->node_path(*lab->resolve(forks[0].node, "parent", std::nullopt)), "/k/base");
  int loads = 0;
  for (const std::string& call : calls()) loads += call == "projects/u%2Ff";
  // `links` and `resolve` both needed the full record, and the second found it already loaded.
  EXPECT_EQ(loads, 1);

  answer("projects/g%2Fp/merge_requests/2",
         R"({"iid":2,"source_branch":"x","author":{"username":"a"},"assignees":[{"username":"b"},{"username":"c"}],)"
         R"("reviewers":[{"username":"d"},{"name":"none"}]})");
  const NodeId mr = lab->children_named(section(*lab, p, "mrs"), "2").at(0);
  // The groups keep this order, and the reviewer without a username is left out.
  EXPECT_EQ(link_texts(*lab, lab->links(mr)),
            (std::vector<std::string>{"author /a", "assignee /b", "assignee /c", "reviewer /d"}));
  EXPECT_EQ(lab->node_path(*lab->resolve(mr, "author", std::nullopt)), "/a");
}

TEST_F(GitlabSource, ReleasesAndGroupMembers) {
  auto lab = open_gp();
  ASSERT_TRUE(lab);
  const NodeId p = lab->children(0)[0];
  // A release is known by its tag, so the one without a tag is dropped.
  answer(page("projects/g%2Fp/releases", 1),
         R"([{"tag_name":"v2","upcoming_release":true,"description":"next"},{"name":"untagged"},{"tag_name":"v1"}])");
  const auto releases = lab->children(section(*lab, p, "releases"));
  EXPECT_EQ(paths(*lab, releases), (std::vector<std::string>{"/g/p/releases/v2", "/g/p/releases/v1"}));
  // A release here has no "state", so the flag follows the kind directly.
  EXPECT_EQ(lab->traits(releases[0]), (std::vector<std::string>{"release", "upcoming"}));
  EXPECT_EQ(text_of(lab->property(releases[0], "tag")), "v2");
  EXPECT_EQ(text_of(lab->default_value(releases[0])), "next");
  // A group's members carry their levels on the group's own edges.
  const NodeId g = *lab->parent(p);
  answer(page("groups/g/members", 1), R"([{"username":"own","access_level":50}])");
  const auto members = lab->links(g);
  EXPECT_EQ(link_texts(*lab, members), std::vector<std::string>{"member /own"});
  EXPECT_EQ(text_of(lab->link_property(g, "member", members[0].node, "role")), "owner");
  // Levels are stored under "g@own", and the project would look for "g/p@own", so a group's member
  // has no role on the project's edge.
  EXPECT_FALSE(lab->link_property(p, "member", members[0].node, "role"));
}

TEST_F(GitlabSource, ListingFailuresAreNoted) {
  auto lab = open_gp();
  ASSERT_TRUE(lab);
  const NodeId p = lab->children(0)[0];
  std::string full = "[";
  // A page is 100 records, so exactly 100 look like a full page and force a request for the
  // second, which is set to fail.
  for (int i = 1; i <= 100; ++i) full += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
  full += "]";
  answer(page("projects/g%2Fp/pipelines", 1), full);
  fail(page("projects/g%2Fp/pipelines", 2), "timeout");
  // The first page's records are kept although the listing broke off, and the loss is reported as
  // the source error.
  EXPECT_EQ(lab->children(section(*lab, p, "pipelines")).size(), 100u);
  EXPECT_EQ(take_source_error().value_or(""),
            "gitlab: listing projects/g%2Fp/pipelines truncated at page 2: api projects/g%2Fp/pipelines?per_page=100&page=2: timeout");
  // A failed first page: nothing, and a notice naming the path.
  fail(page("projects/g%2Fp/releases", 1), "signed out");
  EXPECT_TRUE(lab->children(section(*lab, p, "releases")).empty());
  // Taking the error above cleared it, so this shows that a failed first page leaves a notice and
  // no source error.
  EXPECT_EQ(take_source_error(), std::nullopt);
  const auto notices = take_notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("gitlab: projects/g%2Fp/releases: "), std::string::npos) << notices.back();
}

}  // namespace
}  // namespace nilvo
