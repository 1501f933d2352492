#pragma once

// The Redis protocol client: one connection to a server named by a Redis URL,
// plain TCP ("redis://") or TLS ("rediss://", the chain checked against the
// system's roots and the host name checked), commands sent one at a time as
// RESP2 arrays of byte strings, each reply read whole into a `RedisReply`,
// and the conversions the sources need of those replies. Shared by the Redis
// source and the FalkorDB source.
//
// Time-outs: connect and the TLS handshake within 30 seconds, each wait for
// reply bytes 120 seconds (`RedisOptions`); TCP keepalive on. Writes never
// raise SIGPIPE.
//
// Failures are plain texts that never hold the URL, its user information or
// its password: connection failures name "host:port" only, a server's error
// reply is passed on as the server wrote it (the connection stays in step).
// After a failure that leaves it out of step (a protocol error, bytes past a
// reply, a bound exceeded, a time-out, a broken read or write) the connection
// is closed and every later command fails with "connection closed after an
// earlier failure", so a reply is never matched to the wrong command.
//
// Bounds on what a server sends: a bulk string up to 536,870,912 bytes, a
// reply up to 1,073,741,824 bytes in all, each element's slot counted with
// the bytes read ("reply exceeds {n} bytes"), arrays nested up to 64 levels
// ("reply nested deeper than 64 levels"); a malformed length or count is
// "protocol error: {what}". Nothing is reserved from a declared size beyond
// 1024 array slots; the parser keeps its own stack.
//
//   auto connection = connect_redis("redis://:secret@127.0.0.1:6379/2");
//   if (!connection) return connection.error();
//   auto reply = connection->command("HGETALL", {key});
//   if (!reply) return reply.error();            // the server's "WRONGTYPE …", a read failure
//   auto pairs = reply_to_text_pairs(std::move(*reply));

#include "nilvo-redis/src/client/connection.hpp"
#include "nilvo-redis/src/client/convert.hpp"
#include "nilvo-redis/src/client/reply.hpp"
#include "nilvo-redis/src/client/url.hpp"
