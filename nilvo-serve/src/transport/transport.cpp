#include "nilvo-serve/src/transport/transport.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-serve/src/frames/frames.hpp"
#include "nilvo-serve/src/values/values.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

std::unexpected<ServeError> stream_closed() { return std::unexpected(ServeError::protocol("server closed the stream")); }

bool is_utf8_line(std::string_view line) { return utf8_valid_up_to(line) == line.size(); }

}  // namespace

std::expected<Document, ServeError> ServeTransport::read_json_reply() {
  while (true) {
    auto line = process_.read_line();
    if (!line) return std::unexpected(std::move(line.error()));
    if (line->kind == ServeProcess::Line::Kind::end) return stream_closed();
    if (line->kind == ServeProcess::Line::Kind::too_long) return std::unexpected(reply_too_long_error(process_.reply_bound()));
    if (!is_utf8_line(line->text)) return std::unexpected(ServeError::protocol("stream did not contain valid UTF-8"));
    const std::string_view text = trim_white_space(line->text);
    if (text.empty()) continue;
    auto reply = read_json_document_reporting(text);
    if (!reply) return std::unexpected(ServeError::protocol("bad message: " + reply.error()));
    return std::move(*reply);
  }
}

std::expected<Document, ServeError> ServeTransport::read_frame_reply() {
  std::string frame;
  // A frame past the bound is still read to its end, so the next reply
  // starts where it should.
  bool too_long = false;
  while (true) {
    auto line = process_.read_line();
    if (!line) return std::unexpected(std::move(line.error()));
    const bool ends = line->kind == ServeProcess::Line::Kind::end ||
                      (line->kind == ServeProcess::Line::Kind::text && trim_white_space(line->text).empty());
    if (ends) {
      if (too_long) return std::unexpected(reply_too_long_error(process_.reply_bound()));
      if (!frame.empty()) break;
      if (line->kind == ServeProcess::Line::Kind::end) return stream_closed();
      continue;
    }
    if (line->kind == ServeProcess::Line::Kind::too_long || frame.size() + line->text.size() > process_.reply_bound()) {
      too_long = true;
      std::string().swap(frame);
    }
    if (!too_long) frame += line->text;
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
  ++exchanges_;
  if (auto written = process_.write(wire); !written) return std::unexpected(std::move(written.error()));
  auto reply = dulm_framing_ ? read_frame_reply() : read_json_reply();
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (const Document* error = reply_member(*reply, "error"); error != nullptr && error->is(DocumentKind::String))
    return std::unexpected(ServeError::protocol(std::string(error->as_string())));
  auto shared = std::make_shared<const Document>(std::move(*reply));
  reply_cache_.insert_or_assign(std::move(key), shared);
  return shared;
}

}  // namespace nilvo
