/*
 * Counts the trait questions a source is asked, so a test can run a filter, read the counters, and
 * call reset_counts() before the next check.
 */
#pragma once

// The step-test tree source with trait lookups counted too, and small builders
// of plain steps for the filter and walk tests.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo::testing {

class CountingSource : public TreeSource {
 public:
  using TreeSource::TreeSource;

  std::vector<std::string> traits(NodeId node) const override {
    ++traits_calls;
    return TreeSource::traits(node);
  }
  bool has_trait(NodeId node, std::string_view word) const override {
    ++has_trait_calls;
    // The qualified call skips the counting override above: one has_trait() adds 1 to
    // trait_lookups(), not 2.
    const std::vector<std::string> words = TreeSource::traits(node);
    return std::find(words.begin(), words.end(), word) != words.end();
  }

  int trait_lookups() const { return traits_calls + has_trait_calls; }
  // Clears the inherited counters along with the two declared here.
  void reset_counts() const { children_calls = name_calls = name_is_calls = traits_calls = has_trait_calls = 0; }

  mutable int traits_calls = 0;
  mutable int has_trait_calls = 0;
};

inline NameTest any_name() { return NameTest{NameTestAny{}}; }
inline NameTest literal_name(std::string name) { return NameTest{NameTestName{std::move(name)}}; }

// Each group in traits must pass through at least one of its words: {{"a"}, {"b"}} needs both,
// {{"a", "b"}} either; the default {} refuses no node.
inline PlainStep plain_step(NameTest test, TraitFilter traits = {}, bool leaf = false) {
  PlainStep step;
  step.test = std::move(test);
  step.traits = std::move(traits);
  step.leaf = leaf;
  return step;
}

}  // namespace nilvo::testing
