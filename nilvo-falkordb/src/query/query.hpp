#pragma once

// One statement on one graph, its reply compact: GRAPH.RO_QUERY, and when the server does not
// know that command, GRAPH.QUERY once, whose failure alone is then reported
// (the client's text). Any other failure of the read-only command is the
// answer: GRAPH.QUERY would make a graph that does not exist. Every
// statement the source builds is a MATCH or a CALL with quoted names and
// literal values, so the second command never writes either.

#include "nilvo-falkordb/src/error/error.hpp"
#include "nilvo-redis/src/client/connection.hpp"

#include <expected>
#include <string_view>
#include <vector>

namespace nilvo {

std::expected<std::vector<RedisReply>, FalkordbError> falkor_query(RedisConnection& connection, std::string_view graph,
                                                                   std::string_view statement);

}  // namespace nilvo
