#pragma once

// Command calls checked against the built-in table as they become pipeline
// stages, and the argument shapes of the built-ins that have one. Every
// refusal comes without a position: the parser's entry adds it.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// The call after "@|" as an "agg" stage. Environment commands ("env:tool")
// pass unchecked; a name that is no stage is not yet supported.
std::expected<Push, QueryError> build_aggregate_stage(Call call);

// The call after "|" as a "cmd" stage. Environment commands pass unchecked;
// retired names and context commands without the per-capsa flag are refused.
std::expected<Push, QueryError> build_command_stage(Call call);

// The retirement message of "chars", "record" and "rec"; none for any other name.
std::optional<std::string> retired_command_message(std::string_view name);

// A keyed built-in on the plain pipe needs an earlier "@| group" or "@| window"
// in the same pipeline. Joined queries are checked too, each from a clear start.
std::expected<void, QueryError> check_keyed_after_group(const Query& query);

// Count-or-range built-ins on the aggregation pipe.
std::expected<void, QueryError> check_counted_arguments(const Call& call);
// Key-list built-ins: sort, the keyed aggregates and group.
std::expected<void, QueryError> check_key_list_arguments(const Call& call);
// Every other call on the plain pipe and in expressions: decode and the record.
std::expected<void, QueryError> check_call_arguments(const Call& call);

// The fields of a record or the keys of a group: each needs a name, and no
// name twice. `word` ("group" or "record") is shown in the messages.
std::expected<void, QueryError> check_field_name_pairs(std::span<const CommandArg> args, std::string_view word);

}  // namespace nilvo
