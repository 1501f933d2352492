#pragma once

// Pipelines: the stages after "|", "@|", "$|" and "+|", quantified stages and
// the scalar mode carried from stage to stage; the one-stage rule every pipe
// calls; the aggregation heads after "@|"; the map-pipe stage; and the pipes
// inside an expression (stages.hpp declares `parse_expression_pipes`, which
// lives with these rules).
//
// Every rule reads at the parser's position and leaves it after what it read;
// errors are parse errors without a position (the door adds it).

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stages.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <optional>
#include <vector>

namespace nilvo {

// Scalar mode after `stage`, given the mode before it: whether the topic is a
// live value that a navigation would drop. The union rule runs it over the
// stages a spliced fragment brought before its pipeline starts.
bool scalar_mode_after(const Push& stage, bool before) noexcept;

// Stages at the position, appended to `pipeline`, until a token starts none.
// `scalar` is the scalar mode on entry.
std::expected<void, QueryError> parse_pipeline(QueryParser& parser, std::vector<Push>& pipeline, bool scalar);

// One stage, the position on its first token (after the pipe).
std::expected<Push, QueryError> parse_pipeline_stage(QueryParser& parser, bool scalar_mode);

// An optional start ("^", "*//", a mark or node-id anchor) and the path after
// it, as a branch (the union member's ordinary branch reads it too).
std::expected<Branch, QueryError> parse_navigation_path(QueryParser& parser);

// The heads after "@|" that have a grammar of their own; none (position
// unchanged) when the token starts none and the caller reads a command.
std::expected<std::optional<Push>, QueryError> parse_aggregate_stage(QueryParser& parser);

// One stage after "@|" inside an expression pipe or a hole's tail, the
// position on the token after "@|".
std::expected<Push, QueryError> parse_expression_aggregate_stage(QueryParser& parser);

// The stage after "$|" (the position on the token after it), without the
// "map" wrapper.
std::expected<Push, QueryError> parse_map_stage(QueryParser& parser);

}  // namespace nilvo
