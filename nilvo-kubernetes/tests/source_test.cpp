// The Kubernetes source against fake kubectl scripts that answer canned
// documents by path and log their arguments: targets, the runner's failures,
// discovery, the tree, values and references. The real kubectl against the
// fake API server is exercised end to end by the Python tests.

#include "nilvo-kubernetes/src/adapter/adapter.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nilvo {
namespace {

// Answers "get --raw PATH" from PATH's file under answers/ (slashes as "_"),
// fails with the ".err" file's text when there is one, and logs its arguments.
constexpr const char* kScript = R"(#!/bin/sh
printf '%s\n' "$*" >> "$FAKE_KUBECTL_DIR/args.log"
for last; do :; done
name=$(printf '%s' "$last" | tr '/' '_')
if [ -f "$FAKE_KUBECTL_DIR/answers/$name.err" ]; then cat "$FAKE_KUBECTL_DIR/answers/$name.err" >&2; exit 1; fi
if [ -f "$FAKE_KUBECTL_DIR/answers/$name" ]; then cat "$FAKE_KUBECTL_DIR/answers/$name"; exit 0; fi
echo 'Error from server (NotFound): the server could not find the requested resource' >&2
exit 1
)";

const char* kCore = R"({"groupVersion":"v1","resources":[
 {"name":"pods","namespaced":true,"kind":"Pod","verbs":["get","list"]},
 {"name":"pods/log","namespaced":true,"kind":"Pod","verbs":["get","list"]},
 {"name":"secrets","namespaced":true,"kind":"Secret","verbs":["List"]},
 {"name":"namespaces","namespaced":false,"kind":"Namespace","verbs":["list"]},
 {"name":"nodes","namespaced":false,"kind":"Node","verbs":["list"]},
 {"name":"events","namespaced":true,"kind":"Event","verbs":["list"]},
 {"name":"bad?x","namespaced":true,"kind":"Bad","verbs":["list"]}]})";
const char* kGroups = R"({"groups":[
 {"name":"events.k8s.io","preferredVersion":{"groupVersion":"events.k8s.io/v1"}},
 {"name":"apps","preferredVersion":{"groupVersion":"apps/v1"}},
 {"name":"evil","preferredVersion":{"groupVersion":"../../x"}},
 {"name":"none"}]})";
const char* kEvents = R"({"groupVersion":"events.k8s.io/v1","resources":[
 {"name":"events","namespaced":true,"kind":"Event","verbs":["list"]}]})";
const char* kApps = R"({"groupVersion":"apps/v1","resources":[
 {"name":"replicasets","namespaced":true,"kind":"ReplicaSet","verbs":["list"]}]})";
const char* kPods = R"({"items":[
 {"kind":"Pod","metadata":{"name":"web","namespace":"default","uid":"u1","creationTimestamp":"2024-01-02T03:04:05Z",
  "labels":{"app":"shop","name":"label-name","n":3},
  "ownerReferences":[{"kind":"ReplicaSet","name":"web-5d9"},{"kind":"Gadget","name":"g"},{"kind":7}]},
  "spec":{"nodeName":"n1","containers":[{"image":"a"},{"image":"b"}]},
  "status":{"phase":"Running","n":3,"f":2.5,"big":18446744073709551615,"day":"2024-01-02","word":"Tea",
            "empty":"","greek":"\u03b1\u03b2","none":null,"yes":true}},
 {"metadata":{"namespace":"x"}},
 {"kind":"Pod","metadata":{"name":"web","namespace":"other","creationTimestamp":"soonT"}}]})";

// Both absent, or of one tag and equal.
::testing::AssertionResult same(const std::optional<Value>& got, const std::optional<Value>& want) {
  if (!got && !want) return ::testing::AssertionSuccess();
  if (!got || !want) return ::testing::AssertionFailure() << (got ? "a value where none was expected" : "no value");
  if (got->tag() != want->tag() || !values_equal(*got, *want)) return ::testing::AssertionFailure() << "another value";
  return ::testing::AssertionSuccess();
}

class KubernetesSource : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    ::mkdir("answers", 0700);
    write("kubectl", kScript);
    ::chmod("kubectl", 0700);
    ::setenv("FAKE_KUBECTL_DIR", dir_.c_str(), 1);
    ::setenv("NILVO_KUBECTL", (dir_ / "kubectl").c_str(), 1);
    answer("/api/v1", kCore);
    answer("/apis", kGroups);
    answer("/apis/events.k8s.io/v1", kEvents);
    answer("/apis/apps/v1", kApps);
    answer("/api/v1/pods", kPods);
    take_notices();
    take_source_error();
  }
  void TearDown() override {
    ::unsetenv("NILVO_KUBECTL");
    ScratchDirectoryTest::TearDown();
  }
  static std::string file_of(std::string path) {
    for (char& c : path)
      if (c == '/') c = '_';
    return "answers/" + path;
  }
  static void answer(const std::string& path, const std::string& json) { write(file_of(path), json); }
  static void fail(const std::string& path, const std::string& message) { write(file_of(path) + ".err", message); }
  static void heal(const std::string& path) { std::remove((file_of(path) + ".err").c_str()); }
  static std::vector<std::string> runs() {
    std::vector<std::string> out;
    std::ifstream log("args.log");
    for (std::string line; std::getline(log, line);) out.push_back(line);
    std::remove("args.log");
    return out;
  }
  static std::shared_ptr<const KubernetesAdapter> open(const std::string& target = "k8s:") {
    auto opened = KubernetesAdapter::open(target);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::string failure(const std::string& target) {
    auto opened = KubernetesAdapter::open(target);
    return opened ? "opened" : opened.error().message();
  }
  static std::optional<NodeId> child(const KubernetesAdapter& k, NodeId node, std::string_view label) {
    for (NodeId c : k.children(node))
      if (k.name(c) == label) return c;
    return std::nullopt;
  }
  static NodeId at(const KubernetesAdapter& k, std::initializer_list<std::string_view> labels) {
    NodeId node = 0;
    for (std::string_view label : labels) {
      auto found = child(k, node, label);
      EXPECT_TRUE(found.has_value()) << label;
      if (!found) return 0;
      node = *found;
    }
    return node;
  }
  static std::vector<std::string> labels(const KubernetesAdapter& k, NodeId node) {
    std::vector<std::string> out;
    for (NodeId c : k.children(node)) out.push_back(k.name(c).value_or("?"));
    return out;
  }
};

TEST_F(KubernetesSource, TargetsAndTheContext) {
  const std::string usage = " (expected k8s: or k8s:CONTEXT)";
  for (const std::string target : {"K8S:", "k8s", "k", "http://x", "", "k8s:-x", "kubernetes:-"})
    EXPECT_EQ(failure(target), "kubernetes target: " + target + usage) << target;
  ASSERT_NE(open("k8s:"), nullptr);
  EXPECT_EQ(runs().front(), "get --raw /api/v1");
  ASSERT_NE(open("kubernetes:"), nullptr);
  EXPECT_EQ(runs().front(), "get --raw /api/v1");
  auto k = open("k8s:dev");
  ASSERT_NE(k, nullptr);
  k->children(at(*k, {"pods"}));
  for (const std::string& run : runs()) EXPECT_TRUE(run.starts_with("--context dev get --raw /")) << run;
}

TEST_F(KubernetesSource, RunnerFailures) {
  ::setenv("NILVO_KUBECTL", "", 1);
  EXPECT_TRUE(failure("k8s:").starts_with("kubectl: running : ")) << failure("k8s:");
  ::setenv("NILVO_KUBECTL", (dir_ / "kubectl").c_str(), 1);
  fail("/api/v1", "  Unauthorized \n");
  EXPECT_EQ(failure("k8s:"), "kubectl: get --raw /api/v1: Unauthorized");
  heal("/api/v1");
  answer("/api/v1", "{} x");
  EXPECT_TRUE(failure("k8s:").starts_with("kubectl: decoding /api/v1: ")) << failure("k8s:");
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  answer("/api/v1", deep);
  EXPECT_TRUE(failure("k8s:").starts_with("kubectl: decoding /api/v1: ")) << failure("k8s:");
  answer("/api/v1", R"({"resources":[{"name":"pods","verbs":["get"]}]})");
  fail("/apis", "down");
  EXPECT_EQ(failure("k8s:"), "kubectl: discovery returned no listable resources");
}

TEST_F(KubernetesSource, Discovery) {
  auto k = open();
  ASSERT_NE(k, nullptr);
  // 2 + one per preferred group version; a group version outside the API's names is never asked.
  EXPECT_EQ(runs(), (std::vector<std::string>{"get --raw /api/v1", "get --raw /apis", "get --raw /apis/events.k8s.io/v1",
                                              "get --raw /apis/apps/v1"}));
  EXPECT_EQ(labels(*k, 0), (std::vector<std::string>{"events", "events.events.k8s.io", "namespaces", "nodes", "pods",
                                                     "replicasets"}));
  const auto& r = k->resources();
  EXPECT_EQ(r[0].group, "");
  EXPECT_EQ(r[0].version, "v1");
  EXPECT_EQ(r[1].group, "events.k8s.io");
  EXPECT_EQ(k->resource_of_kind("Event"), 0u);
  EXPECT_EQ(k->resource_of_kind("Bad"), std::nullopt);
  // "/apis" failing: the core alone, said once.
  fail("/apis", "forbidden");
  take_notices();
  auto core = open();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(labels(*core, 0), (std::vector<std::string>{"events", "namespaces", "nodes", "pods"}));
  const auto notices = take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "kubernetes: reading /apis: kubectl: get --raw /apis: forbidden");
}

TEST_F(KubernetesSource, TreeValuesAndAttributes) {
  auto k = open();
  ASSERT_NE(k, nullptr);
  runs();
  const auto first = k->children(0);
  const std::size_t count = k->node_count();
  EXPECT_EQ(k->children(0), first);
  EXPECT_EQ(k->node_count(), count);
  const NodeId pods = at(*k, {"pods"});
  EXPECT_EQ(labels(*k, pods), (std::vector<std::string>{"web", "web"}));
  const NodeId pod = k->children(pods)[0];
  EXPECT_EQ(k->traits(pod), std::vector<std::string>{"Pod"});
  EXPECT_EQ(k->traits(0), std::vector<std::string>{});
  EXPECT_EQ(k->traits(pods), std::vector<std::string>{"resource"});
  EXPECT_TRUE(same(k->property(pod, "owner"), Value::text("ReplicaSet/web-5d9")));
  EXPECT_TRUE(same(k->property(pod, "app"), Value::text("shop")));
  EXPECT_TRUE(same(k->property(pod, "name"), Value::text("web")));
  EXPECT_TRUE(same(k->property(pod, "n"), std::nullopt));
  EXPECT_TRUE(same(k->property(pod, "phase"), Value::text("Running")));
  ASSERT_TRUE(k->property(pod, "created").has_value());
  EXPECT_EQ(k->property(pod, "created")->tag(), ValueTag::Instant);
  EXPECT_TRUE(same(k->property(k->children(pods)[1], "created"), std::nullopt));
  EXPECT_TRUE(same(k->metadata(pod, "n-fields"), Value::integer(4)));
  const NodeId status = at(*k, {"pods", "web", "status"});
  struct Row {
    const char* member;
    std::string trait;
    std::optional<Value> value;
  };
  const Row rows[] = {
      {"n", "number", Value::integer(3)},
      {"f", "number", Value::real(2.5)},
      {"big", "number", Value::real(18446744073709551615.0)},
      {"day", "string", Value::text("2024-01-02")},
      {"word", "string", Value::text("Tea")},
      {"empty", "string", Value::text("")},
      {"none", "null", Value::null()},
      {"yes", "boolean", Value::boolean(true)},
  };
  for (const Row& row : rows) {
    auto node = child(*k, status, row.member);
    ASSERT_TRUE(node.has_value()) << row.member;
    EXPECT_EQ(k->traits(*node), std::vector<std::string>{row.trait}) << row.member;
    EXPECT_TRUE(same(k->default_value(*node), row.value)) << row.member;
  }
  const NodeId created = at(*k, {"pods", "web", "metadata", "creationTimestamp"});
  EXPECT_EQ(k->traits(created), std::vector<std::string>{"instant"});
  EXPECT_TRUE(same(k->metadata(*child(*k, status, "greek"), "length"), Value::integer(2)));
  EXPECT_TRUE(same(k->metadata(status, "length"), Value::integer(10)));
  EXPECT_TRUE(same(k->default_value(status), std::nullopt));
  const NodeId containers = at(*k, {"pods", "web", "spec", "containers"});
  EXPECT_EQ(labels(*k, containers), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(same(k->metadata(k->children(containers)[1], "path"), Value::text("/pods/web/spec/containers/1")));
  EXPECT_TRUE(same(k->metadata(0, "path"), Value::text("/")));
  // Ids out of range answer nothing.
  EXPECT_EQ(k->children(1'000'000), std::vector<NodeId>{});
  EXPECT_TRUE(same(k->metadata(1'000'000, "path"), std::nullopt));
}

TEST_F(KubernetesSource, NamesThatArePathsAndAFailedListing) {
  // A name holding "/" would reach /api/v1/namespaces/a/b/pods once kubectl decodes "%2F":
  // the listing is refused before kubectl runs, the others still read.
  answer("/api/v1/namespaces",
         R"({"items":[{"kind":"Namespace","metadata":{"name":"a/b"}},{"kind":"Namespace","metadata":{"name":"ok"}}]})");
  answer("/api/v1/namespaces/ok/pods", R"({"items":[{"metadata":{"name":"p","namespace":"ok"}}]})");
  fail("/api/v1/nodes", "Unauthorized");
  auto k = open();
  ASSERT_NE(k, nullptr);
  runs();
  take_notices();
  const NodeId ns = at(*k, {"namespaces", "a/b"});
  EXPECT_EQ(labels(*k, ns), (std::vector<std::string>{"kind", "metadata", "events", "events.events.k8s.io", "pods",
                                                      "replicasets"}));
  take_source_error();
  runs();
  EXPECT_EQ(labels(*k, at(*k, {"namespaces", "a/b", "pods"})), std::vector<std::string>{});
  EXPECT_EQ(take_source_error().value_or(""),
            "kubernetes: metadata.name of a Namespace \"a/b\" is not a Kubernetes name (one holds no \"/\" and is not "
            "empty, \".\" or \"..\")");
  EXPECT_EQ(runs(), std::vector<std::string>{});
  EXPECT_EQ(labels(*k, at(*k, {"namespaces", "ok", "pods"})), std::vector<std::string>{"p"});
  EXPECT_EQ(runs().back(), "get --raw /api/v1/namespaces/ok/pods");
  EXPECT_EQ(take_source_error(), std::nullopt);
  const NodeId nodes = at(*k, {"nodes"});
  EXPECT_EQ(k->children(nodes), std::vector<NodeId>{});
  EXPECT_EQ(take_notices(),
            std::vector<std::string>{"kubernetes: reading /api/v1/nodes: kubectl: get --raw /api/v1/nodes: Unauthorized"});
  heal("/api/v1/nodes");
  answer("/api/v1/nodes", R"({"items":[{"metadata":{"name":"n1"}}]})");
  EXPECT_EQ(k->children(nodes), std::vector<NodeId>{});
}

TEST_F(KubernetesSource, ReferencesThroughNamesThatArePathsAreRefused) {
  answer("/api/v1/pods", R"({"items":[
 {"kind":"Pod","metadata":{"name":"node","namespace":"default"},"spec":{"nodeName":"../secrets/x"}},
 {"kind":"Pod","metadata":{"name":"owner","namespace":"default",
  "ownerReferences":[{"kind":"ReplicaSet","name":"../../../api/v1/secrets"}]}},
 {"kind":"Pod","metadata":{"name":"dots","namespace":".."}},
 {"kind":"Pod","metadata":{"name":"dot","namespace":"default"},"spec":{"nodeName":"."}},
 {"kind":"Pod","metadata":{"name":"slashed","namespace":"a/b","ownerReferences":[{"kind":"ReplicaSet","name":"rs"}]}}]})");
  auto k = open();
  ASSERT_NE(k, nullptr);
  const std::string tail = "\" is not a Kubernetes name (one holds no \"/\" and is not empty, \".\" or \"..\")";
  struct Row {
    const char* pod;
    const char* property;
    std::string error;
  };
  const Row rows[] = {
      {"node", "node", "kubernetes: spec.nodeName \"../secrets/x" + tail},
      {"owner", "owner", "kubernetes: metadata.ownerReferences.name \"../../../api/v1/secrets" + tail},
      {"dots", "namespace", "kubernetes: metadata.namespace \".." + tail},
      {"dot", "node", "kubernetes: spec.nodeName \"." + tail},
      {"slashed", "owner", "kubernetes: metadata.namespace \"a/b" + tail},
  };
  for (const Row& row : rows) {
    const NodeId pod = at(*k, {"pods", row.pod});
    runs();
    take_source_error();
    EXPECT_EQ(k->resolve(pod, row.property, std::nullopt), std::nullopt) << row.pod;
    EXPECT_EQ(take_source_error().value_or(""), row.error) << row.pod;
    EXPECT_EQ(k->links(pod), std::vector<Link>{}) << row.pod;
    EXPECT_EQ(take_source_error().value_or(""), row.property == std::string("namespace") ? "" : row.error) << row.pod;
    EXPECT_EQ(runs(), std::vector<std::string>{}) << row.pod;
  }
}

TEST_F(KubernetesSource, References) {
  answer("/apis/apps/v1/namespaces/default/replicasets/web-5d9",
         R"({"kind":"ReplicaSet","metadata":{"name":"web-5d9","namespace":"default"}})");
  answer("/api/v1/namespaces/default", R"({"kind":"Namespace","metadata":{"name":"default"}})");
  fail("/api/v1/nodes/n1", "boom");
  auto k = open();
  ASSERT_NE(k, nullptr);
  const NodeId pod = at(*k, {"pods", "web"});
  runs();
  take_source_error();
  const auto links = k->links(pod);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].label, "owner");
  EXPECT_EQ(k->node_path(links[0].node), "/replicasets/web-5d9");
  EXPECT_EQ(runs(), (std::vector<std::string>{"get --raw /apis/apps/v1/namespaces/default/replicasets/web-5d9",
                                              "get --raw /api/v1/nodes/n1"}));
  EXPECT_EQ(take_source_error().value_or(""),
            "kubernetes: reading /api/v1/nodes/n1: kubectl: get --raw /api/v1/nodes/n1: boom");
  EXPECT_EQ(k->resolve(pod, "owner", std::nullopt), links[0].node);
  EXPECT_EQ(runs(), std::vector<std::string>{});
  // Not listed yet: the listing node the root made is its parent.
  auto ns = k->resolve(pod, "namespace", std::nullopt);
  ASSERT_TRUE(ns.has_value());
  EXPECT_EQ(k->node_path(*ns), "/namespaces/default");
  EXPECT_EQ(k->traits(*ns), std::vector<std::string>{"Namespace"});
  // Fetched before any listing node exists: no parent, its path its name.
  auto fresh = open();
  ASSERT_NE(fresh, nullptr);
  auto alone = fresh->fetch_object(*fresh->resource_of_kind("Namespace"), std::nullopt, "default");
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(fresh->parent(*alone), std::nullopt);
  EXPECT_EQ(fresh->node_path(*alone), "/default");
  EXPECT_EQ(k->resolve(pod, "other", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace nilvo
