/*
 * Sends messages to the served program and turns its replies into shared documents or node id
 * lists, in JSON lines or in frames. A request is looked up in the caches under its compact JSON,
 * then written, read back against one deadline, parsed and kept. Failures come in two kinds: one
 * that leaves the stream unusable goes through `fail`, which stops the process and blocks later
 * sends, while a reply read whole but refused is returned as an error with the process left
 * running. Text read from the process is a view into its line buffer, so it must be used before
 * the next read or release.
 */
#include "nilvo-serve/src/transport/transport.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-serve/src/frames/frames.hpp"
#include "nilvo-serve/src/values/values.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

bool is_utf8_line(std::string_view line) { return utf8_valid_up_to(line) == line.size(); }

ServeError reply_nodes_error(std::size_t most) {
  return ServeError::protocol("reply lists more than " + std::to_string(most) + " nodes");
}

}  // namespace

// Gives the error for a line that carries no text, or nothing for one that does. Callers pass the
// error to `fail`: after an overlong line or a missed deadline, bytes of the old reply may still
// arrive and would be taken for the answer to the next request.
std::optional<ServeError> ServeTransport::stream_failure(const ServeProcess::Line& line) const {
  switch (line.kind) {
    case ServeProcess::Line::Kind::text:
      return std::nullopt;
    case ServeProcess::Line::Kind::end:
      return ServeError::protocol("server closed the stream");
    case ServeProcess::Line::Kind::too_long:
      return reply_too_long_error(process_.reply_bound());
    case ServeProcess::Line::Kind::timed_out:
      return reply_deadline_error(process_.reply_deadline());
  }
  return std::nullopt;
}

// Keeps a copy of the error before moving it out, so every later `send` returns the same one
// without writing. Replies cached earlier are still served, since the lookups come before `send`.
std::unexpected<ServeError> ServeTransport::fail(ServeError error) {
  failure_ = error;
  process_.stop();
  return std::unexpected(std::move(error));
}

std::expected<std::string_view, ServeError> ServeTransport::read_json_line(
    std::chrono::steady_clock::time_point deadline) {
  // Blank lines before the reply count toward the bound with it.
  std::size_t skipped = 0;
  while (true) {
    auto line = process_.read_line(deadline);
    if (!line) return fail(std::move(line.error()));
    if (auto failed = stream_failure(*line)) return fail(std::move(*failed));
    // Returned without `fail`: the line has been consumed whole, so the next read starts at the
    // line after it.
    if (!is_utf8_line(line->text)) return std::unexpected(ServeError::protocol("stream did not contain valid UTF-8"));
    const std::string_view text = trim_white_space(line->text);
    if (!text.empty()) return text;
    skipped += line->text.size();
    if (skipped > process_.reply_bound()) return fail(reply_too_long_error(process_.reply_bound()));
  }
}

std::expected<Document, ServeError> ServeTransport::read_json_reply(std::chrono::steady_clock::time_point deadline) {
  auto text = read_json_line(deadline);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_json_reply(*text);
}

std::expected<Document, ServeError> ServeTransport::parse_json_reply(std::string_view text) {
  // Counted on the text, before a document is built: with a bound of 1000, 1000 values pass and
  // 1001 are refused. The flag stays set until the next request clears it.
  over_value_bound_ = json_value_count(text) > most_values_;
  if (over_value_bound_) {
    process_.release_line();
    return std::unexpected(ServeError::protocol("reply makes more than " + std::to_string(most_values_) + " values"));
  }
  // Read where it stands: a long reply is then held once as its line and
  // once as its document, and the line goes when it is read.
  std::string line = process_.take_line_part(text);
  auto reply = read_json_document_reporting_in_place(line);
  if (!reply) return std::unexpected(ServeError::protocol("bad message: " + reply.error()));
  return std::move(*reply);
}

// Gathers lines until a blank one, or the end of the stream, closes the frame. Blank lines ahead
// of the first text line are skipped, and an end met before any text is a failure.
std::expected<Document, ServeError> ServeTransport::read_frame_reply(std::chrono::steady_clock::time_point deadline) {
  std::string frame;
  std::size_t skipped = 0;
  while (true) {
    auto line = process_.read_line(deadline);
    if (!line) return fail(std::move(line.error()));
    if (line->kind == ServeProcess::Line::Kind::end && !frame.empty()) break;
    if (auto failed = stream_failure(*line)) return fail(std::move(*failed));
    if (trim_white_space(line->text).empty()) {
      if (!frame.empty()) break;
      skipped += line->text.size();
      if (skipped > process_.reply_bound()) return fail(reply_too_long_error(process_.reply_bound()));
      continue;
    }
    // Each line is already within the bound alone; this holds their sum to it. With a bound of
    // 100, 60 bytes gathered and a line of 41 make 101 and fail.
    if (frame.size() + line->text.size() > process_.reply_bound()) return fail(reply_too_long_error(process_.reply_bound()));
    frame += line->text;
  }
  process_.release_line();
  return decode_serve_frame(frame);
}

std::expected<void, ServeError> ServeTransport::send(const Document& message, const std::string& key) {
  if (failure_) return std::unexpected(*failure_);
  std::string wire = dulm_framing_ ? encode_serve_frame(message) : key;
  // Ends the JSON line; after a frame, whose last line already has its line feed, it makes the
  // blank line that closes the frame.
  wire += '\n';
  ++exchanges_;
  if (auto written = process_.write(wire); !written) return fail(std::move(written.error()));
  return {};
}

std::expected<ServeReply, ServeError> ServeTransport::keep(std::string key, Document reply) {
  // A reply with a string under "error" is returned as a failure and not cached, so the same
  // message is sent again next time. An "error" of another type is kept as an ordinary reply.
  if (const Document* error = reply_member(reply, "error"); error != nullptr && error->is(DocumentKind::String))
    return std::unexpected(ServeError::protocol(std::string(error->as_string())));
  auto shared = std::make_shared<const Document>(std::move(reply));
  reply_cache_.insert_or_assign(std::move(key), shared);
  return shared;
}

std::expected<ServeReply, ServeError> ServeTransport::request(const Document& message) {
  over_value_bound_ = false;
  std::string key = document_compact_json(message);
  if (const auto cached = reply_cache_.find(key); cached != reply_cache_.end()) return cached->second;
  if (auto sent = send(message, key); !sent) return std::unexpected(std::move(sent.error()));
  // Taken once after the write, so all lines of the reply share it, blank ones included.
  const auto deadline = process_.reply_deadline_from_now();
  auto reply = dulm_framing_ ? read_frame_reply(deadline) : read_json_reply(deadline);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return keep(std::move(key), std::move(*reply));
}

std::expected<ServeNodes, ServeError> ServeTransport::request_nodes(const Document& message, std::size_t most,
                                                                    bool& too_many) {
  too_many = false;
  over_value_bound_ = false;
  // Turns a whole reply into node ids: no "nodes" member gives an empty list, and an array longer
  // than `most` sets `too_many` before any id is read.
  auto listed = [&](const Document& reply) -> std::expected<ServeNodes, ServeError> {
    const Document* member = reply_member(reply, "nodes");
    if (member == nullptr) return std::make_shared<const std::vector<NodeId>>();
    if (member->is(DocumentKind::Array) && member->as_array().size() > most) {
      too_many = true;
      return std::unexpected(reply_nodes_error(most));
    }
    return std::make_shared<const std::vector<NodeId>>(reply_node_ids(*member));
  };
  std::string key = document_compact_json(message);
  if (const auto cached = node_cache_.find(key); cached != node_cache_.end()) return cached->second;
  if (const auto cached = reply_cache_.find(key); cached != reply_cache_.end()) return listed(*cached->second);
  if (dulm_framing_) {
    auto reply = request(message);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return listed(**reply);
  }
  if (auto sent = send(message, key); !sent) return std::unexpected(std::move(sent.error()));
  auto text = read_json_line(process_.reply_deadline_from_now());
  if (!text) return std::unexpected(std::move(text.error()));
  // Tries to read the ids straight from the text, without building a document. The line is
  // released only afterwards, as `text` points into it.
  if (auto ids = read_plain_node_list(*text, most, too_many)) {
    process_.release_line();
    auto shared = std::make_shared<const std::vector<NodeId>>(std::move(*ids));
    node_cache_.insert_or_assign(std::move(key), shared);
    return shared;
  }
  // Nothing is cached here, so the same message asked again with a larger `most` goes to the
  // program again.
  if (too_many) {
    process_.release_line();
    return std::unexpected(reply_nodes_error(most));
  }
  // Any other shape is parsed in full from the line still held, with no second exchange, and kept
  // as a document for `request` to find too.
  auto reply = parse_json_reply(*text);
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto kept = keep(std::move(key), std::move(*reply));
  if (!kept) return std::unexpected(std::move(kept.error()));
  return listed(**kept);
}

}  // namespace nilvo
