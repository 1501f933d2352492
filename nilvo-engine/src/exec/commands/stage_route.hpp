#pragma once

// Where the dispatcher sends a stage: one route per handler, by stage kind and,
// for "cmd" and "agg" stages, by command name.

#include <cstddef>
#include <cstdint>

namespace nilvo {

enum class StageRoute : std::uint8_t {
  // By stage kind.
  PushRegister,
  Subcontext,
  ExprStream,
  ExprPush,
  AggPush,
  AggRecord,
  AggRecall,
  Select,
  Filter,
  Recall,
  RecordWith,
  RecordPush,
  Spread,
  FieldsPush,
  Nav,
  Append,
  AppendList,
  Map,
  Repeat,
  // After "@|", by command name.
  EnvironmentContext,    // "prefix:command" over the whole context
  ContextShift,
  ContextWindow,
  ContextZscore,
  ContextOutline,        // "number" and "outline"
  ContextTimeline,
  Ungroup,
  ContextMeasure,        // a paired measure over the whole context
  KeyedCommands,
  SortCommands,
  Jaccard,               // the aggregate, its operands evaluated once
  AggregateCommand,
  // After "|", by command name.
  RenderXml,
  RenderDocument,        // "html", "gemsu", "conllu", "markdown"
  RenderJson,            // "json" and "jsonl"
  RenderLink,
  RenderTulm,
  EnvironmentCommand,    // "prefix:command" per capsa
  Shell,                 // still subject to the run's shell permission
  RecordCommand,         // "rec" and "record"
  DefaultCommand,
  KeyedPerCapsa,
  MeasurePerCapsa,
  TableReading,          // "#" over a context with a node capsa
  AggregatePerCapsa,     // a stage built-in over each capsa's own values
  BuiltinPerCapsa,       // `apply_builtin_per_capsa`
  RouteCount,               // the number of routes; no route
};

inline constexpr std::size_t stage_route_count = static_cast<std::size_t>(StageRoute::RouteCount);

}  // namespace nilvo
