// The Cloud Logging source against a fake gcloud that prints canned entries
// in the service's LogEntry shape and logs its argument lists: targets, the
// command, the run, entry conversion, the tree, texts and properties.

#include "nilvo-gcplogs/src/adapter/adapter.hpp"
#include "nilvo-gcplogs/src/command/command.hpp"
#include "nilvo-gcplogs/src/target/target.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-logs/tests/support/shown.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace nilvo {
namespace {

using testing::shown;

// Runs the source from target string to finished tree with a script standing in for gcloud. The
// fixture points NILVO_GCLOUD at the script and FAKE_GCLOUD_DIR at a scratch directory; a test
// writes the answer there, opens a target and checks the tree or the error text. The plain TEST
// cases need no process, as they call the target parser, the argument builder and the entry
// converter directly. Expected values are written in the form shown gives, a kind followed by the
// value, or none.
const std::string kFake = std::string(NILVO_SOURCE_DIR) + "/nilvo-gcplogs/tests/fake_gcloud.py";
// The tail that every refused target's message is expected to carry.
const std::string kUsage =
    " (expected gcl:PROJECT?since=1h&filter=…&limit=N; a mount must be bounded — give it since= and/or limit=)";

// Fixture for the tests that run the tool. Files in the scratch directory steer it: answer.json is
// what it prints, answer.err makes it fail with that text, and calls.log records its arguments.
class GclSource : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    // The base class goes first because dir_ is used on the next line.
    ScratchDirectoryTest::SetUp();
    ::setenv("FAKE_GCLOUD_DIR", dir_.c_str(), 1);
    ::setenv("NILVO_GCLOUD", kFake.c_str(), 1);
    // An empty array is a valid answer, so a test that only cares about the command can open a
    // target without writing one.
    write("answer.json", "[]");
  }
  void TearDown() override {
    ::unsetenv("NILVO_GCLOUD");
    ScratchDirectoryTest::TearDown();
  }
  // The argument lists the tool was given, in order.
  static std::vector<std::vector<std::string>> calls() {
    std::vector<std::vector<std::string>> out;
    // The path is relative, so this relies on the test running inside the scratch directory.
    std::ifstream log("calls.log");
    for (std::string line; std::getline(log, line);) {
      auto args = read_json_document(line);
      std::vector<std::string> call;
      // A line that is not a JSON array still adds an empty call, so the size of the result equals
      // the number of logged lines.
      if (args && args->is(DocumentKind::Array))
        for (const Document& arg : args->as_array()) call.emplace_back(arg.as_string());
      out.push_back(std::move(call));
    }
    return out;
  }
  // Returns the word "opened" on success, so one string comparison covers both outcomes.
  static std::string failure(const std::string& target) {
    auto opened = GclAdapter::open(target);
    return opened ? "opened" : opened.error().message();
  }
  static std::shared_ptr<const GclAdapter> open(const std::string& target) {
    auto opened = GclAdapter::open(target);
    // Records the error text but does not stop the test; callers check for null themselves before
    // using the tree.
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  // Node 0 is the root, so its children are the entries in tree order.
  static std::vector<std::string> texts(const GclAdapter& logs) {
    std::vector<std::string> out;
    for (const NodeId id : logs.children(0)) out.push_back(shown(logs.default_value(id)));
    return out;
  }
};

TEST(GclTargets, ProjectsWindowsAndRefusals) {
  // Slashes after the scheme are dropped whatever their number, and gcplogs is accepted as a
  // second scheme name.
  for (const char* target : {"gcl:p?limit=9", "gcl://p?limit=9", "gcl:////p?limit=9", "gcplogs://p?limit=1"}) {
    auto parsed = parse_gcl_target(target);
    ASSERT_TRUE(parsed.has_value()) << target;
    EXPECT_EQ(parsed->project, "p") << target;
  }
  // An until alone does not bound the mount, as it leaves the start open. Unlike since, until
  // takes no duration. With both since and limit malformed, the since error is the one reported.
  const std::pair<const char*, std::string> refused[] = {
      {"gcl:", "gcl:"},
      {"gcl:?limit=1", "gcl:?limit=1"},
      {"gcl:-x?limit=1", "gcl:-x?limit=1"},
      {"gcl:p", "gcl:p: unbounded — a busy project holds more logs than you want to snapshot"},
      {"gcl:p?until=2024-01-01", "gcl:p?until=2024-01-01: unbounded — a busy project holds more logs than you want to snapshot"},
      {"gcl:p?since=2x", "since=2x: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"gcl:p?since=1H", "since=1H: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"gcl:p?since=abc&limit=xyz", "since=abc: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"gcl:p?until=1h", "until=1h: not an ISO instant"},
      {"gcl:p?limit=-1", "limit=-1: not a number"},
  };
  for (const auto& [target, text] : refused) {
    auto parsed = parse_gcl_target(target);
    ASSERT_FALSE(parsed.has_value()) << target;
    EXPECT_EQ(parsed.error().message(), "gcplogs target: " + text + kUsage) << target;
  }
  // The value of order is matched by exact case: DESC is accepted without an error but leaves the
  // order ascending.
  EXPECT_TRUE(parse_gcl_target("gcl:p?order=desc&limit=1")->descending);
  EXPECT_FALSE(parse_gcl_target("gcl:p?order=DESC&limit=1")->descending);
}

TEST(GclTargets, FilterClausesAndArguments) {
  // An instant in since becomes a timestamp clause in the filter, while a duration becomes
  // --freshness. A user filter is put in parentheses before the clauses are joined with AND, and
  // one made only of blanks counts as none. In a filter %26 decodes to &, but a plus sign stays a
  // plus. A limit of +5 is written as 5, and 0 is passed on as given.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"gcl:my-proj?since=2024-05-01T00:00:00Z&until=2024-05-02T00:00:00Z&filter=severity%3E%3DERROR&limit=100",
       {"logging", "read",
        "(severity>=ERROR) AND timestamp>=\"2024-05-01T00:00:00Z\" AND timestamp<=\"2024-05-02T00:00:00Z\"",
        "--project", "my-proj", "--format=json", "--limit=100"}},
      {"gcl:my-proj?since=1h", {"logging", "read", "", "--project", "my-proj", "--format=json", "--freshness=1h"}},
      {"gcl:p?limit=+5&filter=%20%20&order=desc",
       {"logging", "read", "", "--project", "p", "--format=json", "--limit=5"}},
      {"gcl:p?since=2024-05-01&filter=a%26b&account=me%40x.org&limit=0",
       {"logging", "read", "(a&b) AND timestamp>=\"2024-05-01\"", "--project", "p", "--format=json", "--limit=0",
        "--account=me@x.org"}},
      {"gcl:p?since=30m&filter=logName%3Aapp+x",
       {"logging", "read", "(logName:app+x)", "--project", "p", "--format=json", "--freshness=30m"}},
  };
  for (const auto& [target, want] : cases) {
    auto parsed = parse_gcl_target(target);
    ASSERT_TRUE(parsed.has_value()) << target;
    EXPECT_EQ(gcloud_arguments(*parsed), want) << target;
  }
}

TEST_F(GclSource, TheToolRunsOnceWithTheArguments) {
  // No answer is written here, so the empty array from SetUp is what gets parsed. The order=desc
  // part must not show up among the arguments, since ordering happens in the tree.
  ASSERT_NE(open("gcl:my-proj?since=1h&order=desc&account=a"), nullptr);
  const auto logged = calls();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], (std::vector<std::string>{"logging", "read", "", "--project", "my-proj", "--format=json",
                                                 "--freshness=1h", "--account=a"}));
  // A refused target runs nothing.
  EXPECT_EQ(failure("gcl:p"), "gcplogs target: gcl:p: unbounded — a busy project holds more logs than you want to "
                              "snapshot" + kUsage);
  // Still one call: the refusal comes from parsing the target, before any process is started.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(GclSource, ToolFailuresAreWorded) {
  ::setenv("NILVO_GCLOUD", "/nonexistent/gcloud", 1);
  // A tool that cannot be started is reported with its path and the system's error text.
  EXPECT_EQ(failure("gcl:p?limit=1"), "gcloud: running /nonexistent/gcloud: No such file or directory");
  ::setenv("NILVO_GCLOUD", kFake.c_str(), 1);
  // The blanks and the newline around the tool's error text are trimmed from the message.
  write("answer.err", "  PERMISSION_DENIED \n");
  EXPECT_EQ(failure("gcl:p?limit=1"), "gcloud: PERMISSION_DENIED");
  write("answer.err", "");
  // A failing tool that says nothing still yields an error, with just the prefix.
  write("exit.txt", "3");
  EXPECT_EQ(failure("gcl:p?limit=1"), "gcloud: ");
  // Without answer.err the script prints answer.json again. exit.txt stays in place, and the cases
  // below still reach the parser.
  std::filesystem::remove("answer.err");
  // The first output holds a complete array followed by a stray x, which is the fifth character,
  // hence column 5. The second is valid JSON of the wrong shape.
  const std::pair<const char*, std::string> outputs[] = {
      {"[1] x", "gcloud: parsing gcloud output: trailing characters at line 1 column 5"},
      {"{}", "gcloud: parsing gcloud output: the output is not a JSON array"},
  };
  for (const auto& [output, want] : outputs) {
    write("answer.json", output);
    EXPECT_EQ(failure("gcl:p?limit=1"), want) << output;
  }
  write("answer.json", "");
  // Only the prefix is checked, because the rest is the JSON reader's own wording.
  EXPECT_TRUE(failure("gcl:p?limit=1").starts_with("gcloud: parsing gcloud output: ")) << failure("gcl:p?limit=1");
  // 128 levels read, 129 do not.
  write("answer.json", "[" + std::string(127, '[') + std::string(128, ']'));
  // One bracket plus 127 more makes 128 levels. The inner array is no entry and is dropped, so the
  // source opens with nothing in it.
  EXPECT_EQ(failure("gcl:p?limit=1"), "opened");
  write("answer.json", "[" + std::string(128, '[') + std::string(129, ']'));
  EXPECT_TRUE(failure("gcl:p?limit=1").starts_with("gcloud: parsing gcloud output: ")) << failure("gcl:p?limit=1");
}

TEST_F(GclSource, OutputPastTheBoundFails) {
  // Two brackets and 200 blanks make 202 bytes, which is over the bound of 100 used first and
  // under the 300 used last.
  write("answer.json", "[" + std::string(200, ' ') + "]");
  auto ran = run_gcloud(kFake, {"logging", "read", "", "--format=json"}, 100);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message(),
            "gcloud: gcloud output exceeds 268435456 bytes; narrow the mount with since=, filter= or limit=");
  EXPECT_TRUE(run_gcloud(kFake, {"logging", "read", "", "--format=json"}, 300).has_value());
}

TEST(GclEntries, ConversionRules) {
  // Reads one JSON element and converts it as if it came from project p, the project whose prefix
  // is cut from names below.
  auto element = [](const std::string& json) {
    auto doc = read_json_strict(json);
    EXPECT_TRUE(doc.has_value()) << json;
    return convert_entry(*doc, "p");
  };
  // An element is dropped unless it is an object with a timestamp string that parses. A missing,
  // malformed or numeric timestamp and a bare string all fail.
  EXPECT_FALSE(element(R"({"severity":"ERROR"})"));
  EXPECT_FALSE(element(R"({"timestamp":"yesterday"})"));
  EXPECT_FALSE(element(R"({"timestamp":12})"));
  EXPECT_FALSE(element(R"("2024-05-01T10:00:00Z")"));

  auto plain = element(R"({"timestamp":"2024-05-01T10:00:00Z"})");
  ASSERT_TRUE(plain);
  // A missing severity reads as DEFAULT with rank 0.
  EXPECT_EQ(plain->severity, "DEFAULT");
  EXPECT_EQ(plain->severity_rank, 0);
  // Words are matched by exact case; Warning and the empty word get 0, the same rank as DEFAULT.
  const std::pair<const char*, std::int64_t> ranks[] = {
      {"DEBUG", 100}, {"INFO", 200}, {"NOTICE", 300}, {"WARNING", 400}, {"ERROR", 500},
      {"CRITICAL", 600}, {"ALERT", 700}, {"EMERGENCY", 800}, {"Warning", 0}, {"", 0},
  };
  for (const auto& [word, rank] : ranks) EXPECT_EQ(severity_rank(word), rank) << word;

  // Carries jsonPayload and protoPayload together to show that jsonPayload wins, even as plain
  // text. It also mixes label types, of which only the strings survive.
  auto full = element(
      R"({"timestamp":"2024-05-01T10:00:00.5Z","severity":"WARNING",)"
      R"("logName":"projects/p/logs/cloudaudit.googleapis.com%2Factivity","trace":"projects/p/traces/abc",)"
      R"("receiveTimestamp":"2024-05-01T10:00:01Z","insertId":"i1","spanId":"s1",)"
      R"("jsonPayload":"just text","protoPayload":{"x":1},)"
      R"("labels":{"env":"prod","n":3,"o":{},"zone":"b"},"resource":{"type":"gce","labels":{"id":"7"}}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->severity_rank, 400);
  EXPECT_EQ(full->log_name, "projects/p/logs/cloudaudit.googleapis.com%2Factivity");
  // The id drops the projects/p/logs/ prefix and decodes %2F to a slash, while log_name keeps the
  // raw form.
  EXPECT_EQ(full->log_id, "cloudaudit.googleapis.com/activity");
  EXPECT_EQ(full->trace, "abc");
  // The fraction .5 is half a second, 500000000 nanoseconds.
  EXPECT_EQ(full->timestamp.nanos, 500000000u);
  ASSERT_TRUE(full->received);
  ASSERT_TRUE(full->payload);
  EXPECT_EQ(shown(log_value_scalar(*full->payload)), "Text just text");
  EXPECT_EQ(full->labels, (GclLabels{{"env", "prod"}, {"zone", "b"}}));
  EXPECT_EQ(full->resource_type, "gce");
  EXPECT_EQ(full->resource_labels, (GclLabels{{"id", "7"}}));

  // An entry of project q read under project p keeps its full log and trace names, though %2F is
  // still decoded in the log id.
  auto other = element(R"({"timestamp":"2024-05-01T10:00:00Z","logName":"projects/q/logs/a%2Fb",)"
                       R"("trace":"projects/q/traces/t","protoPayload":{"x":1}})");
  EXPECT_EQ(other->log_id, "projects/q/logs/a/b");
  EXPECT_EQ(other->trace, "projects/q/traces/t");
  EXPECT_TRUE(other->payload->is_object());
}

TEST_F(GclSource, EntriesSortByTimeThenInsertId) {
  // The +02:00 entry is 08:00 UTC and so comes first, and the one a nanosecond later comes last.
  // At the shared instant, entries without an insertId precede a, ab and b, and the two without
  // one keep their input order. The entry with the unreadable timestamp vanishes.
  write("answer.json", R"([
    {"timestamp":"2024-05-01T10:00:00Z","insertId":"b","textPayload":"b"},
    {"timestamp":"2024-05-01T10:00:00+02:00","textPayload":"early"},
    {"timestamp":"2024-05-01T10:00:00Z","insertId":"ab","textPayload":"ab"},
    {"timestamp":"2024-05-01T10:00:00Z","textPayload":"none-1"},
    {"timestamp":"nope","textPayload":"dropped"},
    {"timestamp":"2024-05-01T10:00:00Z","insertId":"a","textPayload":"a"},
    {"timestamp":"2024-05-01T10:00:00Z","textPayload":"none-2"},
    {"timestamp":"2024-05-01T10:00:00.000000001Z","textPayload":"late"}
  ])");
  auto ascending = open("gcl:p?limit=10");
  ASSERT_NE(ascending, nullptr);
  EXPECT_EQ(texts(*ascending), (std::vector<std::string>{"Text early", "Text none-1", "Text none-2", "Text a",
                                                         "Text ab", "Text b", "Text late"}));
  auto descending = open("gcl:p?limit=10&order=desc");
  // An exact mirror, so none-2 now comes before none-1.
  EXPECT_EQ(texts(*descending), (std::vector<std::string>{"Text late", "Text b", "Text ab", "Text a", "Text none-2",
                                                          "Text none-1", "Text early"}));
  // Entry nodes are numbered from 1, right after the root.
  EXPECT_EQ(descending->traits(1), (std::vector<std::string>{"entry", "DEFAULT"}));
}

TEST_F(GclSource, ChildrenTextsPropertiesAndPaths) {
  // Each entry isolates one step of the text lookup, from an empty textPayload that hides a
  // message down to an entry with nothing but a timestamp. The second one also carries the fields
  // that the child, property and metadata checks use.
  write("answer.json", R"([
    {"timestamp":"2024-05-01T10:00:00Z","severity":"ERROR","textPayload":"","jsonPayload":{"message":"hidden"}},
    {"timestamp":"2024-05-01T10:00:01Z","jsonPayload":{"message":7,"tags":["x",{"k":"v"}],"trace":"member"},
     "resource":{"type":"gce","labels":{"zone":"z1","instance_id":"9"}},
     "labels":{"env":"prod","at":"2024-05-01T10:00:00Z","day":"2024-05-01"},
     "httpRequest":{"requestMethod":"GET","requestUrl":"/y","status":404,"latency":"1s"},
     "receiveTimestamp":"2024-05-01T10:00:02Z","logName":"projects/p/logs/app%2Fweb"},
    {"timestamp":"2024-05-01T10:00:02Z","jsonPayload":{"message":{"o":1},"method":"GET","resource":"/x","status":500}},
    {"timestamp":"2024-05-01T10:00:03Z","jsonPayload":{"logMessage":"lm","method":"GET","resource":"/x"}},
    {"timestamp":"2024-05-01T10:00:04Z","jsonPayload":{"method":"GET","resource":"/a"}},
    {"timestamp":"2024-05-01T10:00:05Z","httpRequest":{"requestMethod":"POST","requestUrl":"/z","status":201}},
    {"timestamp":"2024-05-01T10:00:06Z","labels":{"only":"l"}},
    {"timestamp":"2024-05-01T10:00:07Z"}
  ])");
  auto logs = open("gcl:p?limit=10");
  ASSERT_NE(logs, nullptr);
  // The number 7 stays an Int. In the third entry message is an object, so the request line is
  // used; in the fourth logMessage beats method and resource.
  EXPECT_EQ(texts(*logs), (std::vector<std::string>{"Text ", "Int 7", "Text GET /x 500", "Text lm", "Text GET /a",
                                                    "Text POST /z 201", "none", "none"}));
  const NodeId second = logs->children(0)[1];
  const auto kids = logs->children(second);
  std::vector<std::string> names;
  for (const NodeId id : kids) names.push_back(logs->name(id).value_or("-"));
  // Payload members come first in their JSON order, then resource, labels and httpRequest.
  EXPECT_EQ(names, (std::vector<std::string>{"message", "tags", "trace", "resource", "labels", "httpRequest"}));
  // Asking again must give the same ids and not push a second set of nodes.
  EXPECT_EQ(logs->children(second), kids);
  std::vector<std::string> resource;
  for (const NodeId id : logs->children(kids[3])) resource.push_back(*logs->name(id) + "=" + shown(logs->default_value(id)));
  EXPECT_EQ(resource, (std::vector<std::string>{"type=Text gce", "zone=Text z1", "instance_id=Text 9"}));
  // Entries are counted from 1 in paths, so index 1 is entry[2].
  EXPECT_EQ(logs->node_path(logs->children(kids[4])[0]), "/entry[2]/labels/env");
  // Array elements have an empty name, which leaves the path ending in a slash.
  EXPECT_EQ(logs->node_path(logs->children(kids[1])[0]), "/entry[2]/tags/");
  EXPECT_EQ(shown(logs->default_value(kids[1])), "none");
  // This node is the object {"k":"v"} inside tags, so its property comes from the arena and not
  // from an entry.
  EXPECT_EQ(shown(logs->property(logs->children(kids[1])[1], "k")), "Text v");
  EXPECT_EQ(logs->children(logs->children(0)[6]).size(), 1u);
  EXPECT_TRUE(logs->children(logs->children(0)[7]).empty());

  // The entry has no trace field, so its payload member answers. A label with a full timestamp
  // turns into an Instant while a bare date stays Text. tags is an array and has no scalar, and
  // receiveTimestamp is reachable only as the metadata received.
  const std::pair<const char*, std::string> props[] = {
      {"timestamp", "Instant 2024-05-01T10:00:01Z"},
      {"severity", "Text DEFAULT"},
      {"logName", "Text app/web"},
      {"trace", "Text member"},
      {"env", "Text prod"},
      {"at", "Instant 2024-05-01T10:00:00Z"},
      {"day", "Text 2024-05-01"},
      {"zone", "Text z1"},
      {"latency", "Text 1s"},
      {"status", "Int 404"},
      {"tags", "none"},
      {"textPayload", "none"},
      {"receiveTimestamp", "none"},
  };
  for (const auto& [name, want] : props) EXPECT_EQ(shown(logs->property(second, name)), want) << name;
  EXPECT_EQ(shown(logs->metadata(second, "log")), "Text projects/p/logs/app%2Fweb");
  EXPECT_EQ(shown(logs->metadata(second, "project")), "Text p");
  EXPECT_EQ(shown(logs->metadata(second, "severity")), "Int 0");
  EXPECT_EQ(shown(logs->metadata(logs->children(0)[0], "severity")), "Int 500");
  EXPECT_EQ(shown(logs->metadata(second, "received")), "Instant 2024-05-01T10:00:02Z");
  EXPECT_EQ(shown(logs->metadata(logs->children(0)[0], "received")), "none");
  EXPECT_EQ(logs->traits(logs->children(0)[0]), (std::vector<std::string>{"entry", "ERROR"}));
  EXPECT_TRUE(logs->traits(0).empty());
  EXPECT_EQ(logs->node_path(0), "/");
  // An unknown id gets a marker path and otherwise empty answers, never an error.
  EXPECT_EQ(logs->node_path(1000), "/?");
  EXPECT_TRUE(logs->children(1000).empty());
  EXPECT_EQ(shown(logs->property(1000, "x")), "none");
}

}  // namespace
}  // namespace nilvo
