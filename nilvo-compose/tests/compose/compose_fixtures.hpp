#pragma once

// What the composing source's tests share: a container that counts the three
// questions grafting asks of it, and a scratch directory of real files.

#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-compose/src/compose/compose.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-fs/src/node/node.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::compose_tests {

namespace fs = std::filesystem;

// A small tree whose nodes have a name, children and maybe a text; a node
// may record a source error instead of giving its text.
class CountingContainer final : public Adapter {
 public:
  struct Entry {
    std::optional<std::string> name;
    std::optional<NodeId> parent;
    std::vector<NodeId> children;
    std::optional<std::string> text;
    bool text_fails = false;
  };

  CountingContainer() { entries.push_back(Entry{}); }

  NodeId add(NodeId parent, std::string name, std::optional<std::string> text = std::nullopt) {
    const NodeId id = entries.size();
    entries.push_back(Entry{std::move(name), parent, {}, std::move(text)});
    entries[parent].children.push_back(id);
    return id;
  }

  std::vector<NodeId> children(NodeId node) const override {
    ++children_calls;
    return node < entries.size() ? entries[node].children : std::vector<NodeId>{};
  }
  std::optional<std::string> name(NodeId node) const override {
    ++name_calls;
    return node < entries.size() ? entries[node].name : std::nullopt;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    return node < entries.size() ? entries[node].parent : std::nullopt;
  }
  std::optional<Value> default_value(NodeId node) const override {
    ++text_calls;
    if (node >= entries.size()) return std::nullopt;
    if (entries[node].text_fails) {
      record_source_error("counting: reading failed");
      return std::nullopt;
    }
    if (!entries[node].text) return std::nullopt;
    return Value::text(*entries[node].text);
  }

  std::vector<Entry> entries;
  mutable int children_calls = 0;
  mutable int name_calls = 0;
  mutable int text_calls = 0;
};

// "/" and the names from the root down.
inline std::string compose_container_path(const CountingContainer& container, NodeId node) {
  std::string out;
  for (std::optional<NodeId> at = node; at && *at != 0 && *at < container.entries.size();
       at = container.entries[*at].parent)
    out.insert(0, "/" + container.entries[*at].name.value_or(""));
  return out.empty() ? "/" : out;
}

using CountedCompose = ComposeAdapter<CountingContainer>;

inline std::shared_ptr<CountingContainer> counting_container() { return std::make_shared<CountingContainer>(); }

// The child of `node` named so, through the composition.
inline std::optional<NodeId> child_named(const Adapter& source, NodeId node, std::string_view name) {
  for (NodeId kid : source.children(node))
    if (source.name(kid) == name) return kid;
  return std::nullopt;
}

// A scratch directory per test, removed after it.
class ComposeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nilvo-compose-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The directory walked and composed with its file hook; file reads counted.
  std::shared_ptr<ComposeAdapter<FsAdapter>> compose_dir() {
    auto tree = fs_walk(dir_.string(), false, false);
    EXPECT_TRUE(tree.has_value());
    auto composed = compose_fs_tree(*tree);
    composed->set_decode_options(*text_decode_options(std::nullopt));
    composed->set_file_reader([this](std::string_view path) {
      ++file_reads_;
      return read_document_file(path);
    });
    return composed;
  }

  // The node of the walked tree at the path relative to the directory.
  static NodeId fs_node(const ComposeAdapter<FsAdapter>& composed, const std::string& relative) {
    NodeId at = composed.inner().root();
    std::string rest = relative;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string part = rest.substr(0, slash);
      rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
      bool found = false;
      for (NodeId kid : composed.inner().children(at))
        if (composed.inner().name(kid) == part) {
          at = kid;
          found = true;
          break;
        }
      EXPECT_TRUE(found) << relative;
    }
    return at;
  }

  fs::path dir_;
  int file_reads_ = 0;
};

}  // namespace nilvo::compose_tests
