// The GitHub source against a fake client that answers canned records in the
// service's documented shapes and logs every request: opening, the runner,
// escaping, paging, the tree, values, texts and links.

#include "nilvo-github/src/adapter/adapter.hpp"
#include "nilvo-github/src/runner/runner.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nilvo {
namespace {

const std::string kFake = std::string(NILVO_SOURCE_DIR) + "/nilvo-github/tests/fake_gh.py";

// Every test runs in its own scratch directory, which is also where the fake client finds its
// answers. answer() and fail() write a file for a request path, the code under test runs the
// client, and calls() reads back what was asked. Answers can be replaced in the middle of a test
// to show whether a record is fetched again or reused.
class GithubSource : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    // The base class comes first because dir_ is read on the next line.
    ScratchDirectoryTest::SetUp();
    ::setenv("FAKE_GH_DIR", dir_.c_str(), 1);
    ::setenv("NILVO_GH", kFake.c_str(), 1);
    // Both stores are emptied so that a test sees only the messages it causes itself.
    take_notices();
    take_source_error();
  }
  void TearDown() override {
    ::unsetenv("NILVO_GH");
    ScratchDirectoryTest::TearDown();
  }
  // The whole request path, slashes included, is escaped into a single file name. Writing the same
  // path again replaces the earlier answer.
  static void answer(const std::string& path, const std::string& json) {
    write(percent_encode_component(path) + ".json", json);
  }
  // The counterpart of answer(): the message is what the client reports when it fails on this
  // path.
  static void fail(const std::string& path, const std::string& message) {
    write(percent_encode_component(path) + ".err", message);
  }
  // Must match the query that list_paged appends to a plain path, character for character, or the
  // canned page is not found.
  static std::string page(const std::string& path, int n) {
    return path + "?per_page=100&page=" + std::to_string(n);
  }
  // The paths asked so far, in order.
  static std::vector<std::string> calls() {
    // Each log line is a JSON array of the client's arguments. Those with two elements, "api" and
    // the path, count, and the path is kept.
    std::vector<std::string> out;
    std::ifstream log("calls.log");
    for (std::string line; std::getline(log, line);) {
      auto args = read_json_document(line);
      if (args && args->is(DocumentKind::Array) && args->as_array().size() == 2)
        out.emplace_back(args->as_array()[1].as_string());
    }
    return out;
  }
  // A failure is recorded here but does not stop the test, so callers check the pointer with
  // ASSERT_TRUE before using it.
  static std::shared_ptr<const GithubAdapter> open(const std::string& target) {
    auto opened = GithubAdapter::open(target);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::vector<std::string> paths(const GithubAdapter& hub, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (const NodeId id : ids) out.push_back(hub.node_path(id));
    return out;
  }
  // Writes a link as its label and target path, such as "owner /octocat", so that a list can be
  // compared in order.
  static std::vector<std::string> link_texts(const GithubAdapter& hub, const std::vector<Link>& links) {
    std::vector<std::string> out;
    for (const Link& link : links) out.push_back(link.label + " " + hub.node_path(link.node));
    return out;
  }
  // `more` is pasted in just before the closing brace, so it must start with a comma. A key given
  // there a second time, such as "fork":true, relies on the reader letting the later value win.
  static std::string repo_record(const std::string& owner, const std::string& name, const std::string& more = "") {
    return R"({"id":1,"name":")" + name + R"(","full_name":")" + owner + "/" + name + R"(","owner":{"login":")" +
           owner + R"(","type":"User"},"fork":false,"stargazers_count":80,"created_at":"2011-01-26T19:01:12Z")" +
           more + "}";
  }
  // Sets up octocat with its repository Hello-World, fetched on its own.
  static void octocat() {
    // The odd values are there for the property checks: "followers" exceeds a signed integer,
    // "blog" is a date without a time, and "email" is null.
    answer("/users/octocat",
           R"({"login":"octocat","type":"User","name":"The Octocat","email":null,"public_repos":8,)"
           R"("followers":18446744073709551615,"created_at":"2011-01-25T18:44:36Z","blog":"2011-01-26","company":"Tea"})");
    answer("/repos/octocat/Hello-World", repo_record("octocat", "Hello-World", R"(,"subscribers_count":1)"));
  }
};

// nested(2) gives "[[]]", so the depth of the document equals the argument.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(GithubSource, OpeningChecksTheTargetWithOneRequest) {
  octocat();
  // A bare "github:" names nothing to look up, so opening it asks for this path instead.
  answer("/rate_limit", R"({"resources":{}})");
  auto bare = open("github:");
  ASSERT_TRUE(bare);
  EXPECT_EQ(calls(), std::vector<std::string>{"/rate_limit"});
  // The root of a bare target lists no users, yet one can be reached by name.
  EXPECT_TRUE(bare->children(0).empty());
  EXPECT_EQ(paths(*bare, bare->children_named(0, "octocat")), std::vector<std::string>{"/octocat"});

  // The first two are asked for and not found; the last two are refused for their form.
  const std::pair<std::string, std::string> refused[] = {
      {"github:nobody", "gh: no such user: nobody"},
      {"github:o/r/more", "gh: no such repository: o/r/more"},
      {"gitlab:x", "github target: gitlab:x (expected github:[OWNER[/REPO]])"},
      {"", "github target:  (expected github:[OWNER[/REPO]])"},
  };
  for (const auto& [target, message] : refused) {
    auto failed = GithubAdapter::open(target);
    ASSERT_FALSE(failed) << target;
    EXPECT_EQ(failed.error().message(), message) << target;
  }
  // Only the first slash splits owner from name, so "r/more" is one escaped segment. This still
  // being the last request shows that the two malformed targets asked nothing.
  EXPECT_EQ(calls().back(), "/repos/o/r%2Fmore");
  // Signed out, or a token refused: gh's own words, not "no such user"; a token it
  // quotes from the environment hidden.
  ::setenv("GH_TOKEN", "ghp_S3cr3tTok", 1);
  // The trailing newline here is gone from the expected message, because the client's error text
  // is trimmed.
  fail("/users/signedout", "To get started with GitHub CLI, please run:  gh auth login\n");
  // The quoted token equals the value of GH_TOKEN set above, so it appears as *** in the message.
  fail("/repos/o/badtoken", "HTTP 401: Bad credentials (token ghp_S3cr3tTok)\n");
  auto signed_out = GithubAdapter::open("github:signedout");
  auto bad_token = GithubAdapter::open("github:o/badtoken");
  ::unsetenv("GH_TOKEN");
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().message(),
            "gh: api /users/signedout: To get started with GitHub CLI, please run:  gh auth login");
  ASSERT_FALSE(bad_token);
  EXPECT_EQ(bad_token.error().message(), "gh: api /repos/o/badtoken: HTTP 401: Bad credentials (token ***)");

  auto repo = open("github:octocat/Hello-World");
  ASSERT_TRUE(repo);
  // A repository target mounts just that repository under the root, with its owner still in the
  // path.
  EXPECT_EQ(paths(*repo, repo->children(0)), std::vector<std::string>{"/octocat/Hello-World"});
  // The mounted repository is reached by its label, asking nothing.
  const std::size_t asked = calls().size();
  EXPECT_EQ(repo->children_named(0, "Hello-World"), repo->children(0));
  EXPECT_EQ(calls().size(), asked);

  ::setenv("NILVO_GH", "/nonexistent/gh", 1);
  // The program cannot be started at all, so the message carries the system's error text and a
  // hint about signing in.
  auto missing = GithubAdapter::open("github:");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "gh: running /nonexistent/gh: No such file or directory (is `gh auth login` done?)");
}

TEST_F(GithubSource, TheRunnerWordsFailuresAndReadsStrictJson) {
  // The script prints `out`, unless a file `err` exists; then it copies that to standard error and
  // exits with 3. Writing these two files steers the cases below.
  write("tool", "#!/bin/sh\nif [ -f err ]; then cat err >&2; exit 3; fi\ncat out\n");
  ::chmod("tool", 0755);
  const std::string tool = (dir_ / "tool").string();
  write("out", "[1] 2");
  // The "2" after the closed array is the fifth character, hence column 5.
  EXPECT_EQ(run_gh(tool, "/x").error(), "decoding /x: trailing characters at line 1 column 5");
  write("out", "{\"a\":\n  tru}");
  // Only the start of the message and the line number are compared, so the parser's exact wording
  // for a bad literal stays free.
  EXPECT_EQ(run_gh(tool, "/x").error().substr(0, 11), "decoding /x");
  EXPECT_NE(run_gh(tool, "/x").error().find("at line 2 column"), std::string::npos);
  // 128 levels are accepted and 129 are not; the error points at the 129th bracket.
  write("out", nested(128));
  EXPECT_TRUE(run_gh(tool, "/x").has_value());
  write("out", nested(129));
  EXPECT_EQ(run_gh(tool, "/x").error(), "decoding /x: recursion limit exceeded at line 1 column 129");
  // Covers a number beyond the signed range, a negative one, and a repeated key: four members in
  // the text become three, with "a" holding 2.
  write("out", R"({"n":18446744073709551615,"m":-1,"a":1,"a":2})");
  auto numbers = run_gh(tool, "/x");
  ASSERT_TRUE(numbers);
  EXPECT_TRUE(numbers->as_object()[0].value.is(DocumentKind::Unsigned));
  EXPECT_TRUE(numbers->as_object()[1].value.is(DocumentKind::Integer));
  ASSERT_EQ(numbers->as_object().size(), 3u);
  EXPECT_EQ(numbers->as_object()[2].value.as_int(), 2);  // first place, later value
  // From here on `err` exists and the script fails. The invalid byte becomes a replacement
  // character, which is not white space, so the blank and newline before it survive the trimming.
  write("err", "  rate limited \n\xff");
  EXPECT_EQ(run_gh(tool, "/x").error(), "api /x: rate limited \n\xEF\xBF\xBD");
  write("err", "  rate limited \n");
  EXPECT_EQ(run_gh(tool, "/x").error(), "api /x: rate limited");
}

TEST(GithubEscaping, SegmentsNameOnlyThemselves) {
  // "." and ".." are escaped because as path segments they would mean a step; "..." has no such
  // meaning and stays. A slash within a segment is escaped too.
  const std::pair<std::string, std::string> segments[] = {
      {"a b", "a%20b"}, {"?#%", "%3F%23%25"}, {".", "%2E"}, {"..", "%2E%2E"},
      {"Hello-World_1.~", "Hello-World_1.~"}, {"-x", "-x"}, {"a/b", "a%2Fb"}, {"...", "..."},
  };
  for (const auto& [raw, escaped] : segments) EXPECT_EQ(percent_encode_segment(raw), escaped) << raw;
  // Here the slashes separate segments and are kept, unlike in "a/b" above.
  EXPECT_EQ(escaped_path("src/a b/c"), "src/a%20b/c");
  EXPECT_EQ(escaped_path("../x"), "%2E%2E/x");
  EXPECT_EQ(escaped_path(""), "");
}

TEST_F(GithubSource, PagesRunUntilAShortPageAndKeepWhatWasRead) {
  // entries(2) gives [{"i":0},{"i":1}], so a page of any length can be made.
  auto entries = [](int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? ",{\"i\":" : "{\"i\":") + std::to_string(i) + "}";
    return out + "]";
  };
  // Uses the real run_gh with the fake client, so the messages below carry its "api PATH:" prefix.
  const GhRun run = [](const std::string& path) { return run_gh(kFake, path); };
  answer(page("/users/a/repos", 1), entries(100));
  // The first page is full, so a second one must be asked for even though it turns out empty.
  answer(page("/users/a/repos", 2), "[]");
  EXPECT_EQ(list_paged(run, "/users/a/repos", "github").size(), 100u);
  EXPECT_EQ(calls().size(), 2u);

  answer(page("/users/o/repos", 1), entries(100));
  answer(page("/users/o/repos", 2), entries(100));
  // The 200 entries already read are kept, and the failure is recorded as a source error naming
  // page 3.
  fail(page("/users/o/repos", 3), "HTTP 502");
  EXPECT_EQ(list_paged(run, "/users/o/repos", "github").size(), 200u);
  EXPECT_EQ(take_source_error(),
            "github: listing /users/o/repos truncated at page 3: api /users/o/repos?per_page=100&page=3: HTTP 502");

  answer(page("/x?state=all", 1), "{}");
  EXPECT_TRUE(list_paged(run, "/x?state=all", "github").empty());
  // The path already has a query, so the paging parameters are joined with "&".
  EXPECT_EQ(calls().back(), "/x?state=all&per_page=100&page=1");

  // Drops earlier notices, so that the comparison below sees just the one from the next listing.
  take_notices();
  // A failure on the first page leaves a notice and no source error, as nothing was cut short.
  EXPECT_TRUE(list_paged(run, "/users/none/repos", "github").empty());
  EXPECT_EQ(take_source_error(), std::nullopt);
  EXPECT_EQ(take_notices(), std::vector<std::string>{
                                "github: /users/none/repos: api /users/none/repos?per_page=100&page=1: gh: Not "
                                "Found (HTTP 404)"});
}

TEST_F(GithubSource, TheTreeListsOnceAndReachesByName) {
  octocat();
  // The second repository names its owner as "Octocat", which gives it another path, and the third
  // entry has no name and is dropped.
  answer(page("/users/octocat/repos", 1),
         "[" + repo_record("octocat", "Hello-World") + "," + repo_record("Octocat", "x") + R"(,{"id":3}])");
  auto hub = open("github:octocat");
  ASSERT_TRUE(hub);
  const NodeId user = hub->children(0).at(0);
  EXPECT_EQ(paths(*hub, hub->children(user)), (std::vector<std::string>{"/octocat/Hello-World", "/Octocat/x"}));
  const std::size_t asked = calls().size();
  // Listing the same node again is answered from memory, as the unchanged call count shows.
  hub->children(user);
  EXPECT_EQ(calls().size(), asked);

  const NodeId repo = hub->children(user).at(0);
  // The order is fixed and used by index below: files, issues, pulls, releases.
  const std::vector<NodeId> sections = hub->children(repo);
  EXPECT_EQ(paths(*hub, sections), (std::vector<std::string>{"/octocat/Hello-World/files",
                                                             "/octocat/Hello-World/issues",
                                                             "/octocat/Hello-World/pulls",
                                                             "/octocat/Hello-World/releases"}));
  // Only 1347 is an issue to list: 1348 carries "pull_request", 1.5 is no integer, and "9" is a
  // string.
  answer(page("/repos/octocat/Hello-World/issues", 1),
         R"([{"number":1347,"title":"Found a bug","state":"open"},)"
         R"({"number":1348,"title":"A pull","pull_request":{"url":"u"}},{"number":1.5},{"number":"9"}])");
  EXPECT_EQ(paths(*hub, hub->children(sections[1])),
            std::vector<std::string>{"/octocat/Hello-World/issues/1347"});

  answer("/repos/octocat/Hello-World/issues/7", R"({"number":7,"title":"Seven"})");
  // A negative number is still a well-formed decimal, so it is asked for like any other.
  answer("/repos/octocat/Hello-World/issues/-7", R"({"number":-7})");
  const std::size_t before = calls().size();
  // Leading zeros are dropped: "007" is read as 7, and that number is used for the request and the
  // node's name.
  const auto seven = hub->children_named(sections[1], "007");
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(hub->name(seven[0]), "7");
  // "+7" reads as 7 too and finds the node already made, without a request.
  EXPECT_EQ(hub->children_named(sections[1], "+7"), seven);
  EXPECT_EQ(hub->children_named(sections[1], "-7").size(), 1u);
  // A stray letter, a lone sign and a number beyond 64 bits are turned away before any request.
  EXPECT_TRUE(hub->children_named(sections[1], "7a").empty());
  EXPECT_TRUE(hub->children_named(sections[1], "+").empty());
  EXPECT_TRUE(hub->children_named(sections[1], "99999999999999999999").empty());
  const std::vector<std::string> asked_now = calls();
  // Six lookups led to two requests: one for 7, one for -7.
  EXPECT_EQ(std::vector<std::string>(asked_now.begin() + static_cast<std::ptrdiff_t>(before), asked_now.end()),
            (std::vector<std::string>{"/repos/octocat/Hello-World/issues/7", "/repos/octocat/Hello-World/issues/-7"}));

  const std::size_t nodes = hub->node_count();
  // A name that is not found leaves no node behind and is not remembered, so the second lookup
  // asks again.
  EXPECT_TRUE(hub->children_named(0, "-x").empty());
  EXPECT_TRUE(hub->children_named(0, "-x").empty());
  EXPECT_EQ(hub->node_count(), nodes);
  EXPECT_EQ(calls().back(), "/users/-x");
  EXPECT_EQ(calls()[calls().size() - 2], "/users/-x");
  EXPECT_TRUE(hub->children_named(user, "a b?").empty());
  // The blank and the question mark are escaped, so the name cannot start a query.
  EXPECT_EQ(calls().back(), "/repos/octocat/a%20b%3F");

  // The root directory is listed with an empty path, hence the trailing slash. The fifth entry has
  // no "path" and is dropped, leaving four.
  answer("/repos/octocat/Hello-World/contents/",
         R"([{"name":"README","path":"README","type":"file","size":13},{"name":"src","path":"src","type":"dir"},)"
         R"({"name":"link","path":"link","type":"symlink"},{"name":"mod","path":"mod","type":"submodule"},)"
         R"({"name":"bad","type":"file"}])");
  answer("/repos/octocat/Hello-World/contents/src", R"([{"name":"a b.c","path":"src/a b.c","type":"file"}])");
  const std::vector<NodeId> files = hub->children(sections[0]);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(hub->traits(files[1]), std::vector<std::string>{"dir"});
  EXPECT_EQ(hub->traits(files[2]), std::vector<std::string>{"symlink"});
  // A symlink is listed as an entry but is not followed.
  EXPECT_TRUE(hub->children(files[2]).empty());
  // The submodule is held as a File node, as it cannot be listed like a directory.
  EXPECT_EQ(hub->node(files[3])->kind, GithubNodeKind::File);
  EXPECT_EQ(paths(*hub, hub->children(files[1])), std::vector<std::string>{"/octocat/Hello-World/files/src/a b.c"});
  EXPECT_EQ(hub->node_path(0), "/");

  // Two user nodes: the listed repository sits under its own owner.
  const NodeId other = hub->children(user).at(1);
  EXPECT_NE(hub->parent(other), user);
  EXPECT_EQ(hub->name(*hub->parent(other)), "Octocat");
}

TEST_F(GithubSource, RecordsAnswerTraitsAndProperties) {
  octocat();
  answer("/users/github", R"({"login":"github","type":"Organization","created_at":"2008-05-11T04:37:31Z"})");
  answer("/users/bot", R"({"login":"bot","type":"Bot","created_at":"2008-05-11T04:37:31Z"})");
  // This record has no "type", which makes traits() fall back to "user".
  answer("/users/Ghost", R"({"login":"Ghost","created_at":"2008-05-11T04:37:31Z"})");
  answer("/users/ÉTÉ", R"({"login":"ÉTÉ","type":"ÉTÉ","created_at":"2008-05-11T04:37:31Z"})");
  answer("/rate_limit", "{}");
  auto hub = open("github:");
  ASSERT_TRUE(hub);
  // at(0) throws when the login is not found, so a missing user fails the test at once.
  auto user = [&](const std::string& login) { return hub->children_named(0, login).at(0); };
  const NodeId octo = user("octocat");
  const std::pair<std::string, std::vector<std::string>> typed[] = {
      {"github", {"organization", "org", "group"}}, {"bot", {"bot"}}, {"Ghost", {"user"}}, {"octocat", {"user"}}};
  for (const auto& [login, words] : typed) EXPECT_EQ(hub->traits(user(login)), words) << login;

  // A full timestamp becomes an instant, while the bare date in "blog" stays text.
  EXPECT_TRUE(hub->property(octo, "created")->is(ValueTag::Instant));
  EXPECT_EQ(hub->property(octo, "blog")->as_text(), "2011-01-26");
  EXPECT_EQ(hub->property(octo, "company")->as_text(), "Tea");
  // The count is beyond the signed range and so arrives as a real number.
  EXPECT_TRUE(hub->property(octo, "followers")->is(ValueTag::Float));
  EXPECT_EQ(hub->property(octo, "repos")->as_int(), 8);
  // A null field and an unknown name both answer nothing.
  EXPECT_FALSE(hub->property(octo, "email"));
  EXPECT_FALSE(hub->property(octo, "nothing"));
  EXPECT_EQ(hub->metadata(octo, "path")->as_text(), "/octocat");
  // The root has no record and therefore no "url".
  EXPECT_FALSE(hub->metadata(0, "url"));

  // A listing record: "license" asks for the full record once.
  answer(page("/users/octocat/repos", 1),
         "[" + repo_record("octocat", "Hello-World", R"(,"topics":["api",3,"cli"],"archived":true)") + "]");
  const NodeId repo = hub->children(octo).at(0);
  // The number among the topics is skipped, and the topics follow the flags.
  EXPECT_EQ(hub->traits(repo), (std::vector<std::string>{"repo", "archived", "api", "cli"}));
  EXPECT_EQ(hub->property(repo, "stars")->as_int(), 80);
  EXPECT_EQ(hub->property(repo, "owner")->as_text(), "octocat");
  // Counted before the answer is replaced, so the next two reads can be shown to share one fetch.
  const std::size_t before = calls().size();
  answer("/repos/octocat/Hello-World",
         repo_record("octocat", "Hello-World", R"(,"subscribers_count":1,"license":{"spdx_id":"MIT"})"));
  EXPECT_EQ(hub->property(repo, "license")->as_text(), "MIT");
  // Reads the full record that "license" has just loaded, which is why the count rises by one in
  // all.
  EXPECT_EQ(hub->property(repo, "watchers")->as_int(), 1);
  EXPECT_EQ(calls().size(), before + 1);
  // "fork" is false, so no parent is looked for.
  EXPECT_FALSE(hub->property(repo, "parent"));
  const NodeId section = hub->children(repo).at(2);
  EXPECT_FALSE(hub->metadata(section, "url"));
  EXPECT_FALSE(hub->property(section, "name"));

  // A fork without "parent" answers it after one fetch.
  answer("/repos/octocat/Spoon", repo_record("octocat", "Spoon", R"(,"fork":true)"));
  // The node is made while the answer still lacks "parent". The answer is then replaced, so the
  // name can only come from a second fetch.
  const NodeId spoon = hub->children_named(octo, "Spoon").at(0);
  answer("/repos/octocat/Spoon", repo_record("octocat", "Spoon",
                                             R"(,"fork":true,"subscribers_count":2,"parent":{"full_name":"up/Spoon"})"));
  EXPECT_EQ(hub->property(spoon, "parent")->as_text(), "up/Spoon");
  EXPECT_EQ(hub->traits(spoon), (std::vector<std::string>{"repo", "fork"}));

  // The first pull has a null "user" beside an "author", and a label without a name. The second
  // has a merge time.
  answer(page("/repos/octocat/Hello-World/pulls", 1),
         R"([{"number":3,"state":"open","draft":true,"head":{"ref":"f"},"labels":[{"name":"ui"},{"x":1},{"name":"docs"}],)"
         R"("html_url":"https://example.test/3","user":null,"author":{"login":"x"}},)"
         R"({"number":4,"state":"closed","merged_at":"2011-01-26T19:01:12Z","head":{"ref":"g"},"user":{"login":"octocat"}}])");
  const std::vector<NodeId> pulls = hub->children(section);
  ASSERT_EQ(pulls.size(), 2u);
  EXPECT_EQ(hub->traits(pulls[0]), (std::vector<std::string>{"pull", "open", "draft", "ui", "docs"}));
  EXPECT_EQ(hub->traits(pulls[1]), (std::vector<std::string>{"pull", "closed", "merged"}));
  // The property passes over the null "user" and takes the login from "author".
  EXPECT_EQ(hub->property(pulls[0], "author")->as_text(), "x");
  // Of three labels, the one without a "name" is left out.
  EXPECT_EQ(hub->property(pulls[0], "labels")->as_list().size(), 2u);
  EXPECT_EQ(hub->metadata(pulls[0], "url")->as_text(), "https://example.test/3");
  EXPECT_TRUE(hub->property(pulls[1], "merged")->is(ValueTag::Instant));

  // The entry without "tag_name" is dropped, since a release is named by its tag.
  answer(page("/repos/octocat/Hello-World/releases", 1),
         R"([{"tag_name":"v1.0","name":"First","prerelease":true,"author":{"login":"hubot"},)"
         R"("published_at":"2013-02-27T19:35:32Z","body":"Notes"},{"name":"no tag"},{"tag_name":"v0.9","state":"x"}])");
  const std::vector<NodeId> releases = hub->children(hub->children(repo).at(3));
  EXPECT_EQ(paths(*hub, releases), (std::vector<std::string>{"/octocat/Hello-World/releases/v1.0",
                                                             "/octocat/Hello-World/releases/v0.9"}));
  EXPECT_EQ(hub->traits(releases[0]), (std::vector<std::string>{"release", "prerelease"}));
  // The state is passed through as it stands, whatever its word.
  EXPECT_EQ(hub->traits(releases[1]), (std::vector<std::string>{"release", "x"}));
  EXPECT_EQ(hub->property(releases[0], "author")->as_text(), "hubot");
  EXPECT_EQ(hub->property(releases[0], "tag")->as_text(), "v1.0");
  EXPECT_EQ(hub->default_value(releases[0])->as_text(), "Notes");

  // A listed user whose record lacks "type" and cannot be fetched is a user.
  answer(page("/users/octocat/following", 1), R"([{"login":"nobody"}])");
  answer(page("/users/octocat/starred", 1), "[]");
  answer(page("/users/octocat/orgs", 1), "[]");
  const std::vector<Link> follows = hub->links(octo);
  ASSERT_EQ(follows.size(), 1u);
  // No answer is set up for /users/nobody, so the fetch fails and the default applies.
  EXPECT_EQ(hub->traits(follows[0].node), std::vector<std::string>{"user"});
  // Shows that the record was asked for before the default was used.
  EXPECT_EQ(calls().back(), "/users/nobody");
}

TEST_F(GithubSource, BodiesAndFileContentsAreTheText) {
  octocat();
  auto hub = open("github:octocat/Hello-World");
  ASSERT_TRUE(hub);
  const NodeId repo = hub->children(0).at(0);
  const std::vector<NodeId> sections = hub->children(repo);
  answer("/repos/octocat/Hello-World/issues/1", R"({"number":1,"body":"It breaks."})");
  // The body comes from the issue's own record, so no further request is needed.
  EXPECT_EQ(hub->default_value(hub->children_named(sections[1], "1").at(0))->as_text(), "It breaks.");

  answer("/repos/octocat/Hello-World/contents/",
         R"([{"name":"README","path":"README","type":"file"},{"name":"bad","path":"bad","type":"file"},)"
         R"({"name":"latin","path":"latin","type":"file"},{"name":"big","path":"big","type":"file"},)"
         R"({"name":"tab","path":"tab","type":"file"}])");
  // The encoded text is broken by newlines, as a JSON string may carry them, and the decoder must
  // pass over these.
  answer("/repos/octocat/Hello-World/contents/README", R"({"encoding":"base64","content":"SGVs\nbG8g\nV29y\nbGQ=\n"})");
  // The next three give no text, each for its own reason: "*" is not a base64 character, the
  // decoded bytes are not valid UTF-8, and the encoding is named as something other than base64.
  answer("/repos/octocat/Hello-World/contents/bad", R"({"encoding":"base64","content":"SGVs*bG8="})");
  answer("/repos/octocat/Hello-World/contents/latin", R"({"encoding":"base64","content":"/w=="})");
  answer("/repos/octocat/Hello-World/contents/big", R"({"encoding":"none","content":"SGVsbG8="})");
  // No "encoding" at all is treated as base64, so this one is read.
  answer("/repos/octocat/Hello-World/contents/tab", R"({"content":"SGVs\tbG8="})");
  const std::vector<NodeId> files = hub->children(sections[0]);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(hub->default_value(files[0])->as_text(), "Hello World");
  EXPECT_FALSE(hub->default_value(files[1]));
  EXPECT_FALSE(hub->default_value(files[2]));
  EXPECT_FALSE(hub->default_value(files[3]));
  EXPECT_EQ(hub->default_value(files[4])->as_text(), "Hello");  // the shared decoder skips a tab
  const std::size_t before = calls().size();
  // The second reading of a good file and of a bad one both come from the cache, so the count
  // stays the same.
  hub->default_value(files[0]);
  hub->default_value(files[1]);
  EXPECT_EQ(calls().size(), before);
}

TEST_F(GithubSource, LinksReachTheOneNodeOfEachUserAndRepository) {
  octocat();
  answer("/rate_limit", "{}");
  auto hub = open("github:");
  ASSERT_TRUE(hub);
  const NodeId octo = hub->children_named(0, "octocat").at(0);
  const NodeId repo = hub->children_named(octo, "Hello-World").at(0);
  // The second entry has no count and the third no login: one gives a link without a number, the
  // other no link.
  answer(page("/repos/octocat/Hello-World/contributors", 1),
         R"([{"login":"octocat","contributions":32},{"login":"hubot"},{"id":5}])");
  // Nothing has been listed yet, so the count is unknown even though an answer for it is ready.
  EXPECT_FALSE(hub->link_property(repo, "contributor", octo, "contributions"));
  EXPECT_EQ(link_texts(*hub, hub->links(repo)),
            (std::vector<std::string>{"owner /octocat", "contributor /octocat", "contributor /hubot"}));
  // links() has run by now and stored the 32.
  EXPECT_EQ(hub->link_property(repo, "contributor", octo, "contributions")->as_int(), 32);
  // The count belongs to one label and one property name; a change in either gives nothing.
  EXPECT_FALSE(hub->link_property(repo, "owner", octo, "contributions"));
  EXPECT_FALSE(hub->link_property(repo, "contributor", octo, "count"));
  const NodeId hubot = hub->children_named(0, "hubot").at(0);
  // The link to hubot exists, but its entry carried no count.
  EXPECT_FALSE(hub->link_property(repo, "contributor", hubot, "contributions"));

  answer("/repos/octocat/Spoon", repo_record("octocat", "Spoon",
                                             R"(,"fork":true,"subscribers_count":2,"parent":{"full_name":"up/Spoon"})"));
  const NodeId spoon = hub->children_named(octo, "Spoon").at(0);
  // The record already holds "parent", and the contributors have no canned answer, so two links
  // remain.
  EXPECT_EQ(link_texts(*hub, hub->links(spoon)), (std::vector<std::string>{"owner /octocat", "parent /up/Spoon"}));
  // Gives the same target as the "parent" link, without listing the others.
  const auto parent = hub->resolve(spoon, "parent", std::nullopt);
  ASSERT_TRUE(parent);
  EXPECT_EQ(hub->node_path(*parent), "/up/Spoon");
  EXPECT_EQ(hub->node_path(*hub->resolve(spoon, "owner", std::nullopt)), "/octocat");

  answer("/users/github", R"({"login":"github","type":"Organization","created_at":"2008-05-11T04:37:31Z"})");
  answer(page("/users/github/followers", 1), R"([{"login":"octocat"}])");
  answer(page("/orgs/github/members", 1), R"([{"login":"hubot"}])");
  answer(page("/users/octocat/followers", 1), R"([{"login":"hubot"}])");
  const NodeId org = hub->children_named(0, "github").at(0);
  // An organization has two kinds of backlinks, its followers and then its members.
  EXPECT_EQ(link_texts(*hub, hub->backlinks(org)), (std::vector<std::string>{"follows /octocat", "org /hubot"}));
  EXPECT_EQ(link_texts(*hub, hub->backlinks(octo)), std::vector<std::string>{"follows /hubot"});
  // rfind with position 0 tests for a prefix: octocat is a plain user, so nothing under
  // /orgs/octocat may have been asked.
  for (const std::string& asked : calls()) EXPECT_NE(asked.rfind("/orgs/octocat", 0), 0u) << asked;

  answer(page("/users/octocat/following", 1), R"([{"login":"github"}])");
  answer(page("/users/octocat/starred", 1), "[" + repo_record("github", "docs") + "]");
  // One failing listing must not cost the links of the other two.
  fail(page("/users/octocat/orgs", 1), "HTTP 500");
  EXPECT_EQ(link_texts(*hub, hub->links(octo)),
            (std::vector<std::string>{"follows /github", "starred /github/docs"}));

  // "user" is present but null, so the "author" beside it is not used for the link; the assignee
  // without a login is dropped.
  answer("/repos/octocat/Hello-World/issues/2",
         R"({"number":2,"user":null,"author":{"login":"x"},"assignees":[{"login":"hubot"},{"id":1}]})");
  answer("/repos/octocat/Hello-World/issues/3", R"({"number":3,"user":{"login":"octocat"}})");
  const NodeId issues = hub->children(repo).at(1);
  const NodeId two = hub->children_named(issues, "2").at(0);
  EXPECT_EQ(link_texts(*hub, hub->links(two)), std::vector<std::string>{"assignee /hubot"});
  // resolve() follows the same rule as links() and finds no author either.
  EXPECT_FALSE(hub->resolve(two, "author", std::nullopt));
  const NodeId three = hub->children_named(issues, "3").at(0);
  // Compares ids, not names: the author is the very node first reached from the root.
  EXPECT_EQ(hub->resolve(three, "author", std::nullopt), octo);
}

}  // namespace
}  // namespace nilvo
