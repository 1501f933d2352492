#pragma once

// One conversation with a served program: a request written whole, the next
// reply read, strictly one after the other and matched only by order. Messages
// travel as compact JSON lines, or as dulm frames (src/frames) once the program
// has agreed to them. Every successful reply is kept under the compact JSON
// text of its request for the life of the conversation, so a distinct request
// reaches the program once; a failed one (a write or read failure, a reply that
// does not read, a reply {"error": TEXT}) is not kept and is written again next
// time. A failure of the conversation itself (the write, a read, the end of
// the stream, a reply past the line bound or the reply deadline, blank lines
// counted) leaves the stream out of step: the program is killed and reaped,
// and every later request that the cache cannot answer fails at once with
// that same failure. A JSON reply that would make more values than its bound
// fails its request undecoded (the stream stays in step).

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-serve/src/error/error.hpp"
#include "nilvo-serve/src/process/process.hpp"
#include "nilvo-serve/src/values/values.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

// A reply as the cache keeps it: shared, never changed.
using ServeReply = std::shared_ptr<const Document>;
// A reply's node list, kept the same way.
using ServeNodes = std::shared_ptr<const std::vector<NodeId>>;

class ServeTransport {
 public:
  // A JSON reply that makes more than `most_values` values is refused undecoded.
  explicit ServeTransport(ServeProcess process, std::size_t most_values = max_serve_reply_values)
      : process_(std::move(process)), most_values_(most_values) {}

  std::expected<ServeReply, ServeError> request(const Document& message);
  // The request's reply read as a node list (its "nodes" ids): a JSON line of
  // the plain form goes straight into the ids, any other reply through its
  // document. More than `most` ids fail the request and set `too_many`.
  std::expected<ServeNodes, ServeError> request_nodes(const Document& message, std::size_t most, bool& too_many);

  bool dulm_framing() const noexcept { return dulm_framing_; }
  void use_dulm_framing() noexcept { dulm_framing_ = true; }

  // Requests written to the program so far (cache hits write none).
  std::uint64_t exchanges() const noexcept { return exchanges_; }

  // The failure that ended the conversation, if one has.
  const std::optional<ServeError>& failure() const noexcept { return failure_; }
  // Whether the last request's reply was refused for the values it would make.
  bool over_value_bound() const noexcept { return over_value_bound_; }

 private:
  // The line kinds that end the conversation as the failure they mean;
  // none for a text line.
  std::optional<ServeError> stream_failure(const ServeProcess::Line& line) const;
  std::unexpected<ServeError> fail(ServeError error);
  // The next line that holds more than white space, trimmed; valid until the next read.
  std::expected<std::string_view, ServeError> read_json_line(std::chrono::steady_clock::time_point deadline);
  std::expected<Document, ServeError> read_json_reply(std::chrono::steady_clock::time_point deadline);
  // The reply on the line just read (`text` a view into it), the line given up.
  std::expected<Document, ServeError> parse_json_reply(std::string_view text);
  // Writes the request; the failure ends the conversation.
  std::expected<void, ServeError> send(const Document& message, const std::string& key);
  // An error reply fails; any other is cached under `key`.
  std::expected<ServeReply, ServeError> keep(std::string key, Document reply);
  std::expected<Document, ServeError> read_frame_reply(std::chrono::steady_clock::time_point deadline);

  ServeProcess process_;
  std::size_t most_values_;
  bool over_value_bound_ = false;
  std::optional<ServeError> failure_;
  bool dulm_framing_ = false;
  std::uint64_t exchanges_ = 0;
  std::unordered_map<std::string, ServeReply, KeyedTextHash, std::equal_to<>> reply_cache_;
  std::unordered_map<std::string, ServeNodes, KeyedTextHash, std::equal_to<>> node_cache_;
};

}  // namespace nilvo
