#pragma once

// The options of one run, copied into every frame pushed for it. A copy
// duplicates texts, lists and the name table (with its hash keys) and shares
// the libraries and the sentence splitter.

#include "nilvo-engine/src/exec/commands/library.hpp"
#include "nilvo-engine/src/exec/run/keyed_hash.hpp"
#include "nilvo-engine/src/exec/run/sentence_splitter.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

// An environment mounted for the run: "name=exec:DIR" or "name=shell:".
struct EnvironmentEntry {
  std::string name;
  std::string definition;  // what the name was mounted to
  bool shell = false;      // permits the sh command

  friend bool operator==(const EnvironmentEntry&, const EnvironmentEntry&) = default;
};

using RunNameMap = std::unordered_map<std::string, std::uint64_t, KeyedTextHash, std::equal_to<>>;

struct RunSettings {
  std::optional<SecondsNanos> now;                // the run's fixed current time
  std::optional<std::uint64_t> quantifier_bound;  // unset: each consumer takes the source's hint
  std::optional<Budget> budget;
  std::vector<EnvironmentEntry> environments;
  std::vector<RunLibraryHandle> libraries;
  std::optional<std::string> locale;  // collation locale of the sort commands
  RunNameMap names;                   // fresh keys for every new table
  SentenceSplitterHandle sentence_splitter;  // null: the built-in's own splitter
  bool allow_shell = false;
  bool clear_origin_times = false;
  bool price_without_budget = false;
  // Off: no source is asked for its own answer to a step (the step answer,
  // the pushed-down predicate, its indexes) and no query is answered by
  // counting; the general walk answers everything. Both ways give one answer.
  bool fast_paths = true;
};

}  // namespace nilvo
