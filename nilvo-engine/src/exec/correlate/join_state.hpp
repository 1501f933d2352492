#pragma once

// The state one evaluation carries through its recursion. A run makes a fresh
// one, so no run sees another's joins or reuses its hash keys.

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

// The result nodes of one joined expression, never changed once made. Every
// evaluation nested in the one that made them copies the handle, not the list.
class JoinedNodes {
 public:
  JoinedNodes() = default;
  JoinedNodes(std::vector<std::uint64_t> nodes);  // NOLINT: implicit, so a node list is a result
  JoinedNodes(std::initializer_list<std::uint64_t> nodes);

  const std::vector<std::uint64_t>& nodes() const noexcept;
  operator const std::vector<std::uint64_t>&() const noexcept { return nodes(); }  // NOLINT: reads as the list
  std::size_t size() const noexcept { return nodes().size(); }
  bool empty() const noexcept { return nodes().empty(); }
  std::uint64_t operator[](std::size_t i) const noexcept { return nodes()[i]; }

 private:
  std::shared_ptr<const std::vector<std::uint64_t>> nodes_;  // null reads as the empty list
};

struct JoinState {
  std::vector<std::uint8_t> outer_flags;
  std::vector<JoinedNodes> joined_results;
  // Default-made hashers draw their own keys, so each map is keyed apart.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>, KeyedWordHash> first_bindings;
  std::unordered_map<std::string, std::vector<std::uint64_t>, KeyedTextHash, std::equal_to<>> groups_cache;
};

// The state of an evaluation nested in one under `incoming`: its flags and
// result handles, with both maps empty and keyed afresh.
JoinState inherited_join_state(const JoinState& incoming);

}  // namespace nilvo
