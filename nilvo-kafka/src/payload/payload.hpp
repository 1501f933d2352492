#pragma once

// A message's decoded value: a JSON document when the text begins (after
// white space) with "{" or "[" and reads whole, else the text itself; Null
// for no value or bytes that are not UTF-8. Value nodes hold a shared
// reference into their message's payload.

#include "nilvo-base/src/value/value.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

class KafkaJson {
 public:
  KafkaJson() = default;
  // The whole payload.
  explicit KafkaJson(std::shared_ptr<const Document> root) : root_(std::move(root)), at_(root_.get()) {}
  // A part of the same payload.
  KafkaJson part(const Document& inside) const {
    KafkaJson out;
    out.root_ = root_;
    out.at_ = &inside;
    return out;
  }
  const Document& document() const noexcept { return at_ != nullptr ? *at_ : null_document(); }
  bool is_object() const noexcept { return document().is(DocumentKind::Object); }
  bool is_array() const noexcept { return document().is(DocumentKind::Array); }

 private:
  static const Document& null_document();
  std::shared_ptr<const Document> root_;
  const Document* at_ = nullptr;
};

KafkaJson decode_payload(const std::optional<std::string>& value);
// The document as a payload (the JSON reader already keeps members in order,
// a repeated name in its first place with its last value).
KafkaJson payload_from_json(Document document);
// The scalar's value; none for an object or an array.
std::optional<Value> payload_value(const KafkaJson& payload);

}  // namespace nilvo
