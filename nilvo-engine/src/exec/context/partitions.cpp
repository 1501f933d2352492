/*
 * Groups the positions of a context by key value, numbering partitions by first appearance. A
 * placement pairs a partition's index with the rank inside it, so keys a, b, a give partitions {0,
 * 2} and {1} with placements (0, 0), (1, 0) and (0, 1).
 */
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <unordered_map>
#include <utility>

namespace nilvo {

ContextPartitions partition_context(const Context& context, const Expr* key, const StageEnv& env) {
  ContextPartitions out;
  out.placements.reserve(context.size());
  // Without a key there is exactly one partition, even for an empty context.
  if (key == nullptr) {
    out.partitions.emplace_back();
    out.partitions.front().reserve(context.size());
    for (std::size_t i = 0; i < context.size(); ++i) {
      out.partitions.front().push_back(i);
      out.placements.emplace_back(0, i);
    }
    return out;
  }
  const literal_parser units(*env.source);
  // Keys come from the input: a keyed map, never iterated.
  std::unordered_map<SortKey, std::size_t, SortKeyListHash, SortKeyListEqual> seen;
  seen.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    const Capsa& capsa = context[i];
    const Value value = capsa_expression_value(capsa, i, *key, env);
    if (!value.is_null()) {
      // A fresh key stores the index that the push at the end of this pass fills, so no partition
      // may be added in between.
      const auto [at, fresh] = seen.try_emplace(value_sort_key(value, units), out.partitions.size());
      if (!fresh) {
        std::vector<std::size_t>& partition = out.partitions[at->second];
        out.placements.emplace_back(at->second, partition.size());
        partition.push_back(i);
        continue;
      }
    }
    // A Null key never matches another one.
    out.placements.emplace_back(out.partitions.size(), 0);
    out.partitions.push_back({i});
  }
  return out;
}

}  // namespace nilvo
