#include "nilvo-serve/src/transport/transport.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-serve/src/frames/frames.hpp"
#include "nilvo-serve/src/values/values.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

bool is_utf8_line(std::string_view line) { return utf8_valid_up_to(line) == line.size(); }

}  // namespace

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

std::unexpected<ServeError> ServeTransport::fail(ServeError error) {
  failure_ = error;
  process_.stop();
  return std::unexpected(std::move(error));
}

std::expected<Document, ServeError> ServeTransport::read_json_reply(std::chrono::steady_clock::time_point deadline) {
  // Blank lines before the reply count toward the bound with it.
  std::size_t skipped = 0;
  while (true) {
    auto line = process_.read_line(deadline);
    if (!line) return fail(std::move(line.error()));
    if (auto failed = stream_failure(*line)) return fail(std::move(*failed));
    if (!is_utf8_line(line->text)) return std::unexpected(ServeError::protocol("stream did not contain valid UTF-8"));
    const std::string_view text = trim_white_space(line->text);
    if (text.empty()) {
      skipped += line->text.size();
      if (skipped > process_.reply_bound()) return fail(reply_too_long_error(process_.reply_bound()));
      continue;
    }
    auto reply = read_json_document_reporting(text);
    if (!reply) return std::unexpected(ServeError::protocol("bad message: " + reply.error()));
    return std::move(*reply);
  }
}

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
    if (frame.size() + line->text.size() > process_.reply_bound()) return fail(reply_too_long_error(process_.reply_bound()));
    frame += line->text;
  }
  return decode_serve_frame(frame);
}

std::expected<ServeReply, ServeError> ServeTransport::request(const Document& message) {
  std::string key = document_compact_json(message);
  if (const auto cached = reply_cache_.find(key); cached != reply_cache_.end()) return cached->second;
  std::string wire;
  if (dulm_framing_) {
    wire = encode_serve_frame(message);
    wire += '\n';
  } else {
    wire = key;
    wire += '\n';
  }
  if (failure_) return std::unexpected(*failure_);
  ++exchanges_;
  if (auto written = process_.write(wire); !written) return fail(std::move(written.error()));
  const auto deadline = process_.reply_deadline_from_now();
  auto reply = dulm_framing_ ? read_frame_reply(deadline) : read_json_reply(deadline);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (const Document* error = reply_member(*reply, "error"); error != nullptr && error->is(DocumentKind::String))
    return std::unexpected(ServeError::protocol(std::string(error->as_string())));
  auto shared = std::make_shared<const Document>(std::move(*reply));
  reply_cache_.insert_or_assign(std::move(key), shared);
  return shared;
}

}  // namespace nilvo
