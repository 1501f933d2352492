#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Every name the context dispatcher answers; the others pass their values on.
constexpr std::string_view context_builtin_names[] = {
    "count", "sum", "product", "mean", "avg", "min", "max", "median", "percentile", "std", "stddev", "var",
    "variance", "entropy", "ttr", "jaccard", "yule_k", "mtld", "hapax", "ngrams", "bigrams", "trigrams",
    "skipgrams", "combinations", "pairs", "triples", "frequencies", "unique", "reverse", "first", "last",
    "sort", "join", "json", "jsonl", "tulm", "csv", "pretty", "table", "melt", "pivot", "#", "%", "@", "[]",
    "dim", "rows", "columns", "cell", "keys", "values", "types", "header", "flatten", "transpose",
    "row-to-header", "header-to-row",
};

std::vector<Value> dispatch_context_builtin(const Call& call, std::vector<Value> values, const Adapter&) {
  if (call.name == "count") {
    std::vector<Value> out;
    out.push_back(Value::integer(static_cast<std::int64_t>(values.size())));
    return out;
  }
  if (!is_one_of(call.name, context_builtin_names)) return values;
  record_source_error("not yet supported: built-in '" + call.name + "'");
  std::vector<Value> out(1);
  return out;
}

ContextBuiltinCaller installed_context_caller = &dispatch_context_builtin;

}  // namespace

std::vector<Value> call_context_builtin(const Call& call, std::vector<Value> values, const Adapter& source) {
  return installed_context_caller(call, std::move(values), source);
}

ContextBuiltinCaller replace_context_builtin_caller(ContextBuiltinCaller caller) noexcept {
  const ContextBuiltinCaller previous = installed_context_caller;
  installed_context_caller = caller != nullptr ? caller : &dispatch_context_builtin;
  return previous;
}

std::vector<Value> drop_null_values(std::vector<Value> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](const Value& value) { return value.is_null(); }),
               values.end());
  return values;
}

}  // namespace nilvo
