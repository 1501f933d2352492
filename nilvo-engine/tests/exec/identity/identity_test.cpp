// Where references that leave their document land: the run's name table, the
// source's anchors with the base worked out from the referring node's
// origins, "!" paths walked only when they merely navigate, and the notices
// for what cannot be found.

#include "nilvo-engine/src/exec/identity/identity.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/steps/reference_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::ReferenceSource;
using testing::RunFrameScope;
using testing::take_frame_error;

// The reference source with the answers resolution reads: origins per node,
// the anchors (counted) and addresses the source resolves itself.
class LocatedSource : public ReferenceSource {
 public:
  using ReferenceSource::ReferenceSource;
  OriginRecord origin(NodeId node) const override {
    auto it = origin_records.find(node);
    return it == origin_records.end() ? OriginRecord{} : it->second;
  }
  std::vector<AnchorLocation> path_anchors() const override {
    ++anchor_calls;
    return anchors;
  }
  std::optional<NodeId> resolve_address(std::string_view address) const override {
    auto it = addresses.find(std::string(address));
    if (it == addresses.end()) return std::nullopt;
    return it->second;
  }
  LocatedSource& at_path(NodeId node, std::string path) {
    origin_records[node].path = std::move(path);
    return *this;
  }

  std::map<NodeId, OriginRecord> origin_records;
  std::vector<AnchorLocation> anchors;
  std::map<std::string, NodeId> addresses;
  mutable int anchor_calls = 0;
};

std::string target_outcome_text(const TargetOutcome& outcome) {
  switch (outcome.kind) {
    case TargetOutcome::Kind::none:
      return "none";
    case TargetOutcome::Kind::node:
      return "node " + std::to_string(outcome.node);
    case TargetOutcome::Kind::notice:
      return "notice " + outcome.notice;
  }
  return "?";
}

// A mounted directory: "/data/" is node 10 > sub(11) > b.json(12); "/data/sub/"
// is node 1 > a.json(2) > item(3, the referring node), items(4) > 0(5);
// b.json(6) > a(7) with b = "X", c = "x".
struct MountedDirectory {
  LocatedSource source;
  MountedDirectory() {
    source.add(10, 0, "data").add(11, 10, "sub").add(12, 11, "b.json");
    source.add(1, 0, "sub").add(2, 1, "a.json").add(3, 2, "item");
    source.add(4, 1, "items").add(5, 4, "0");
    source.add(6, 1, "b.json").add(7, 6, "a");
    source.set(7, "b", Value::text("X")).set(7, "c", Value::text("x"));
    source.at_path(3, "/item").at_path(2, "/");
    source.anchors = {{"/data/", 10}, {"/data/sub/", 1}};
  }
  std::string from_item(std::string_view target) { return target_outcome_text(resolve_external_target(source, target, 3)); }
};

TEST(ExternalTarget, TheNameTableAndDocumentsWithoutABase) {
  RunSettings settings;
  settings.names.emplace("http://h.org/x.json", 42);
  RunFrameScope frame(std::move(settings));
  testing::TreeSource plain;
  plain.add(1, 0, "a");
  EXPECT_EQ(target_outcome_text(resolve_external_target(plain, "http://h.org/x.json", 1)), "node 42");
  EXPECT_EQ(target_outcome_text(resolve_external_target(plain, "http://Example.COM", 1)), "notice http://example.com/");
  EXPECT_EQ(target_outcome_text(resolve_external_target(plain, "other.json", 1)), "none");
  EXPECT_EQ(target_outcome_text(resolve_external_target(plain, "other.json!/a", 1)), "none");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ExternalTarget, AnchorsAndTheBaseOfTheReferringDocument) {
  RunFrameScope frame;
  MountedDirectory m;
  EXPECT_EQ(m.from_item("b.json"), "node 6");
  EXPECT_LE(m.source.anchor_calls, 2);
  EXPECT_EQ(m.from_item("./items/0"), "node 5");
  EXPECT_EQ(m.from_item("/data/sub/items//0"), "node 5");  // empty segments are skipped
  // An exact anchor answers without a walk, and a path goes on from it.
  EXPECT_EQ(m.from_item("/data/sub/"), "node 1");
  EXPECT_EQ(m.from_item("!/items/0"), "node 5");
  EXPECT_EQ(m.from_item("b.json!/nope"), "notice /data/sub/b.json!/nope");
  EXPECT_EQ(m.from_item("b.json!/a[::b = \"X\"]"), "node 7");
  // The source's own lookup comes before the anchors.
  m.source.addresses["/data/sub/b.json"] = 12;
  EXPECT_EQ(m.from_item("b.json"), "node 12");
  m.source.addresses.clear();

  // Only the longest anchor that begins the location is walked: "/data/"
  // would reach sub/b.json, but "/data/sub/" is taken and lacks it.
  const std::vector<NodeId> children = m.source.at(1).children;
  m.source.at(1).children = {2, 4};
  EXPECT_EQ(m.from_item("b.json"), "notice /data/sub/b.json");
  m.source.at(1).children = children;

  // A document whose origin names its file and no anchor on the way up.
  m.source.anchors.clear();
  m.source.origin_records[2].source = "/elsewhere/./a.json";
  EXPECT_EQ(m.from_item("b.json"), "notice /elsewhere/b.json");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ExternalTarget, PathsFromDataOnlyNavigate) {
  RunFrameScope frame;
  MountedDirectory m;
  // Would reach a if run (upper("x") is "X"); a pipeline is never run.
  for (const char* path : {"/a[::b = (::c | upper)]", "/a[::b = \"${::c | upper}\"]", "/a @| count", "/a[",
                           "/a::b"}) {
    EXPECT_EQ(m.from_item(std::string("b.json!") + path), std::string("notice /data/sub/b.json!") + path) << path;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ExternalTarget, URLAnchorsAndUpwardWalksThatCycle) {
  RunFrameScope frame;
  LocatedSource source;
  source.add(30, 0, "data").add(31, 30, "b.json").add(32, 0, "x");
  source.anchors = {{"http://h/data/", 30}};
  EXPECT_EQ(target_outcome_text(resolve_external_target(source, "http://h/data//b.json", 32)), "node 31");
  EXPECT_EQ(target_outcome_text(resolve_external_target(source, "http://h/data/c.json", 32)),
            "notice http://h/data/c.json");

  // 50 and 51 are each other's parent and lie deep in a document: both walks end.
  source.at(50).parent = 51;
  source.at(51).parent = 50;
  source.at_path(50, "/x").at_path(51, "/y");
  EXPECT_EQ(target_outcome_text(resolve_external_target(source, "b.json", 50)), "none");
}

TEST(ExternalTarget, ReferenceText) {
  EXPECT_EQ(external_reference_text(ExternalReference{"t", std::string()}), "t#");
  EXPECT_EQ(external_reference_text(ExternalReference{"t", std::nullopt}), "t");
  EXPECT_EQ(external_reference_text(ExternalReference{"a.json", "/x"}), "a.json#/x");
}

}  // namespace
}  // namespace nilvo
