#pragma once

// Plans and budgets: the static price of a query against one source, checked
// against what the caller lets the query cost before anything is read, and the
// priced plan written as a payload.
//
// Pricing walks every path step by step, asks the source what each step it
// can place may reach (a `StepEstimate`, the one record a source answers with
// and the total is folded into), and never fails: what cannot be priced stays
// without an estimate, and a path with an unpriced step that is not a plain
// child step makes the total unknown. Sums saturate instead of wrapping. Nothing
// is read from the data. A budget comes from a short text such as
// "nodes=1M,bytes=2GiB,strict"; only a strict budget refuses a plan of unknown
// or unbounded cost, since an open upper end is no evidence that a cap is
// passed.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/steps/plan_extracts.hpp"

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class Adapter;
struct Query;

// A source's estimate of one path step.

// The high end of a range that has no bound.
inline constexpr std::uint64_t unbounded_count = std::numeric_limits<std::uint64_t>::max();

struct CountRange {
  std::uint64_t low = 0;
  std::uint64_t high = 0;  // `unbounded_count` when there is no bound

  friend bool operator==(const CountRange&, const CountRange&) = default;
};

// Where the data lives; the order is the order of cost.
enum class CostClass : std::uint8_t { memory = 0, local = 1, remote = 2 };

// How sure the estimate is, from least to most.
enum class Exactness : std::uint8_t { guess = 0, bound = 1, exact = 2 };

// What one path step yields, read by plan pricing before anything is read.
struct StepEstimate {
  std::optional<CountRange> bytes;        // bytes the step may read
  std::optional<std::uint32_t> requests;  // requests the step may make
  CountRange nodes;                       // result nodes
  CostClass cost = CostClass::memory;
  Exactness exactness = Exactness::guess;

  friend bool operator==(const StepEstimate&, const StepEstimate&) = default;
};

// The priced plan.

// A source's answer and the total share one record.
using CostEstimate = StepEstimate;

enum class PlanAxis : std::uint8_t { child = 0, descendant = 1, walk = 2 };

struct StepPlan {
  std::optional<CostEstimate> estimate;  // absent: not priced, or the source gave none
  std::vector<Conjunct> conjuncts;       // zero or one: the first predicate's, when pushable
  std::vector<std::string> traits;       // the plain trait words; empty if any test is not plain
  std::optional<std::string> name;       // the literal name
  std::optional<std::vector<std::string>> scope;  // names from the root; absent when unknown
  std::optional<std::vector<bool>> pushdown;      // per conjunct, true when the source applies it
  std::uint64_t predicates = 0;
  PlanAxis axis = PlanAxis::walk;
};

struct PathPlan {
  bool anchored = false;
  std::vector<StepPlan> steps;
};

struct PlanBranch {
  std::vector<PlanBranch> branches;  // the joined queries, in order
  std::vector<PathPlan> paths;
};

using PricedPlan = PlanBranch;

// The budget's node and byte caps, handed to every estimate.
struct PlanCaps {
  std::optional<std::uint64_t> nodes;
  std::optional<std::uint64_t> bytes;
};

// Never fails: what cannot be priced stays without an estimate.
PricedPlan price_plan(const Query& query, const Adapter& source, PlanCaps caps = {});

// The whole plan's estimate, or none when it is unknown.
std::optional<CostEstimate> total_estimate(const PricedPlan& plan);

// Budgets.

// What a caller lets a query cost before anything is read.
struct Budget {
  std::optional<std::uint64_t> nodes;     // most nodes the plan may reach
  std::optional<std::uint64_t> bytes;     // most bytes the plan may read
  std::optional<std::uint32_t> requests;  // most requests to remote services
  bool strict = false;                    // refuse plans of unknown or unbounded cost

  friend bool operator==(const Budget&, const Budget&) = default;
};

// The budget the text writes, or the message of its first fault. Text that is
// empty or only commas and blanks gives the default budget.
std::expected<Budget, std::string> parse_budget(std::string_view text);

// One count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; `key` names the
// field in messages.
std::expected<std::uint64_t, std::string> read_budget_count(std::string_view key, std::string_view value);

// As parse_budget, but text that gives no piece at all means no budget, so the
// caller can skip pricing: "" behaves as an absent argument.
std::expected<std::optional<Budget>, std::string> parse_budget_text(std::string_view text);

// None when the plan passes, else the refusal sentence: the unknown total
// (only when strict), then nodes, then bytes, then requests.
std::optional<std::string> check_budget(const Budget& budget, const PricedPlan& plan);

// The same over a total already folded (none: unknown).
std::optional<std::string> check_budget_total(const Budget& budget, const std::optional<CostEstimate>& total);

// The plan payload.

// A priced plan written as a tulm payload under the contract "nilvo/plan1":
// one record per step, then the plan's total. Written as text directly.
std::string write_plan_payload(const PricedPlan& plan, std::string_view query_text);

// TAB, LF, CR and NUL each become one space, so a value stays on its line.
std::string sanitize_payload_value(std::string_view text);

}  // namespace nilvo
