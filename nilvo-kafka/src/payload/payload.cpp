#include "nilvo-kafka/src/payload/payload.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

const Document& KafkaJson::null_document() {
  static const Document null;
  return null;
}

KafkaJson payload_from_json(Document document) {
  return KafkaJson(std::make_shared<const Document>(std::move(document)));
}

KafkaJson decode_payload(const std::optional<std::string>& value) {
  if (!value || utf8_valid_up_to(*value) != value->size()) return payload_from_json(Document::null());
  const std::string_view text = trim_white_space_start(*value);
  if (text.starts_with('{') || text.starts_with('[')) {
    if (auto document = read_json_strict(*value)) return payload_from_json(std::move(*document));
  }
  return payload_from_json(Document::string(*value));
}

std::optional<Value> payload_value(const KafkaJson& payload) {
  const Document& d = payload.document();
  if (d.is(DocumentKind::Object) || d.is(DocumentKind::Array)) return std::nullopt;
  return document_to_value(d, false);
}

}  // namespace nilvo
