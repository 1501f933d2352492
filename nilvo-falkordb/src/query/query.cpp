#include "nilvo-falkordb/src/query/query.hpp"

#include "nilvo-falkordb/src/reply/reply.hpp"

namespace nilvo {

std::expected<std::vector<RedisReply>, FalkordbError> falkor_query(RedisConnection& connection, std::string_view graph,
                                                                   std::string_view statement) {
  // The compact reply carries each value's type; the verbose one writes every value as text.
  auto reply = connection.command("GRAPH.RO_QUERY", {graph, statement, "--compact"});
  // Only a server without the read-only command is asked again: GRAPH.QUERY
  // on a graph that does not exist would make it.
  if (!reply && reply.error().starts_with("ERR unknown command"))
    reply = connection.command("GRAPH.QUERY", {graph, statement, "--compact"});
  if (!reply) return std::unexpected(FalkordbError::api(std::move(reply.error())));
  return graph_rows(std::move(*reply));
}

}  // namespace nilvo
