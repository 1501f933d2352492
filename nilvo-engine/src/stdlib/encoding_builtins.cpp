// The encoding built-ins: the topic's text hashed or encoded, and decode/dec,
// which reads it back under a byte scheme (the bytes must then be UTF-8) or a
// document scheme (through the readers the process installs). Nothing here
// refuses but a scheme operand that is not text, and sha256 when the
// cryptography library cannot be loaded; every bad input is Null.

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

namespace {

std::atomic<const DocumentValueReaders*> installed_document_readers{nullptr};

enum class Encoder : std::uint8_t { Sha256, Base64, Base64Url, Base32, Crockford32, Hex };

std::vector<Value> encode_topic(const BuiltinCall& call, Encoder encoder) {
  const std::string_view bytes = call.topic_text;
  switch (encoder) {
    case Encoder::Sha256: {
      auto digest = sha256_hex(bytes);
      if (digest) return one(Value::text(std::move(*digest)));
      record_source_error(call.call.name + ": " + digest.error());
      return one(Value::null());
    }
    case Encoder::Base64: return one(Value::text(base64_encode_with(bytes, base64_standard_alphabet, true)));
    case Encoder::Base64Url: return one(Value::text(base64_encode_with(bytes, base64_url_alphabet, false)));
    case Encoder::Base32: return one(Value::text(base32_encode(bytes)));
    case Encoder::Crockford32: return one(Value::text(crockford_base32(bytes)));
    case Encoder::Hex: break;
  }
  return one(Value::text(hex_encode(bytes)));
}

// The reader of a document scheme word; none for another word or before the
// readers are installed.
DocumentValueReader document_reader(std::string_view scheme) {
  const DocumentValueReaders* readers = installed_document_readers.load(std::memory_order_acquire);
  if (readers == nullptr) return nullptr;
  if (scheme == "json") return readers->json;
  if (scheme == "yaml") return readers->yaml;
  if (scheme == "toml") return readers->toml;
  if (scheme == "xml") return readers->xml;
  return nullptr;
}

std::vector<Value> decode_topic(const BuiltinCall& call) {
  const std::string scheme = text_argument(call.call, 0, "");
  const std::string& text = call.topic_text;
  if (scheme == "json" || scheme == "yaml" || scheme == "toml" || scheme == "xml") {
    const DocumentValueReader reader = document_reader(scheme);
    std::optional<Value> read = reader == nullptr ? std::nullopt : reader(text);
    return one(read ? std::move(*read) : Value::null());
  }
  std::optional<std::string> bytes = decode_by_scheme(scheme, text);
  if (!bytes || utf8_valid_up_to(*bytes) != bytes->size()) return one(Value::null());
  return one(Value::text(std::move(*bytes)));
}

using H = BuiltinHandler;

constexpr BuiltinBinding encoding_binding_rows[] = {
    {H::Sha256, false, [](const BuiltinCall& call) { return encode_topic(call, Encoder::Sha256); }},
    {H::Base64, false, [](const BuiltinCall& call) { return encode_topic(call, Encoder::Base64); }},
    {H::Base64Url, false, [](const BuiltinCall& call) { return encode_topic(call, Encoder::Base64Url); }},
    {H::Base32, false, [](const BuiltinCall& call) { return encode_topic(call, Encoder::Base32); }},
    {H::Crockford32, false, [](const BuiltinCall& call) { return encode_topic(call, Encoder::Crockford32); }},
    {H::Hex, false, [](const BuiltinCall& call) { return encode_topic(call, Encoder::Hex); }},
    {H::Decode, false, &decode_topic},
};

}  // namespace

void install_document_value_readers(const DocumentValueReaders* readers) noexcept {
  installed_document_readers.store(readers, std::memory_order_release);
}

std::span<const BuiltinBinding> encoding_bindings() noexcept { return encoding_binding_rows; }

}  // namespace nilvo
