#include "nilvo-kafka/src/client/sasl.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>

namespace nilvo {

namespace {

constexpr long scram_min_iterations = 4096;
constexpr long scram_max_iterations = 1000000;

const EVP_MD* digest_of(KafkaSaslMechanism m) {
  return m == KafkaSaslMechanism::ScramSha512 ? EVP_sha512() : EVP_sha256();
}

std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
       out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string hash(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

// "=" and "," of a SCRAM user name escaped.
std::string saslname(std::string_view user) {
  std::string out;
  for (const char c : user) {
    if (c == '=') out += "=3D";
    else if (c == ',') out += "=2C";
    else out += c;
  }
  return out;
}

// The value of "k=" in a SCRAM message, or none.
std::optional<std::string_view> attribute(std::string_view message, char key) {
  std::size_t at = 0;
  while (at <= message.size()) {
    const std::size_t comma = message.find(',', at);
    const std::string_view part = message.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    if (part.size() >= 2 && part[0] == key && part[1] == '=') return part.substr(2);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string sasl_plain_message(const KafkaSasl& sasl) {
  std::string out;
  out += '\0';
  out += sasl.user;
  out += '\0';
  out += sasl.password;
  return out;
}

std::string scram_nonce() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    for (auto& b : bytes) b = 0;
  }
  return base64_encode_with(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes), base64_url_alphabet, false);
}

ScramClient::ScramClient(const KafkaSasl& sasl, std::string nonce) : sasl_(sasl), nonce_(std::move(nonce)) {
  first_bare_ = "n=" + saslname(sasl_.user) + ",r=" + nonce_;
}

std::string ScramClient::client_first() const { return "n,," + first_bare_; }

std::expected<std::string, std::string> ScramClient::client_final(std::string_view server_first) {
  if (auto error = attribute(server_first, 'e')) return std::unexpected("the server refused: " + std::string(*error));
  const auto nonce = attribute(server_first, 'r');
  const auto salt_text = attribute(server_first, 's');
  const auto iterations_text = attribute(server_first, 'i');
  if (!nonce || !salt_text || !iterations_text) return std::unexpected(std::string("malformed server-first message"));
  if (nonce->size() <= nonce_.size() || nonce->substr(0, nonce_.size()) != nonce_)
    return std::unexpected(std::string("the server nonce does not extend the client nonce"));
  long iterations = 0;
  const auto parsed = std::from_chars(iterations_text->data(), iterations_text->data() + iterations_text->size(), iterations);
  if (parsed.ec != std::errc() || parsed.ptr != iterations_text->data() + iterations_text->size())
    return std::unexpected(std::string("malformed iteration count"));
  if (iterations < scram_min_iterations || iterations > scram_max_iterations)
    return std::unexpected("iteration count " + std::to_string(iterations) + " outside " +
                           std::to_string(scram_min_iterations) + " to " + std::to_string(scram_max_iterations));
  const auto salt = base64_decode(*salt_text);
  if (!salt || salt->empty()) return std::unexpected(std::string("malformed salt"));
  const EVP_MD* md = digest_of(sasl_.mechanism);
  const int size = EVP_MD_get_size(md);
  std::string salted(static_cast<std::size_t>(size), '\0');
  PKCS5_PBKDF2_HMAC(sasl_.password.data(), static_cast<int>(sasl_.password.size()),
                    reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                    static_cast<int>(iterations), md, size, reinterpret_cast<unsigned char*>(salted.data()));
  const std::string client_key = hmac(md, salted, "Client Key");
  const std::string stored_key = hash(md, client_key);
  const std::string without_proof = "c=biws,r=" + std::string(*nonce);
  const std::string auth_message = first_bare_ + "," + std::string(server_first) + "," + without_proof;
  std::string proof = hmac(md, stored_key, auth_message);
  for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ client_key[i]);
  server_signature_ = hmac(md, hmac(md, salted, "Server Key"), auth_message);
  return without_proof + ",p=" + base64_encode(proof);
}

std::string ScramClient::check_server_final(std::string_view server_final) const {
  if (auto error = attribute(server_final, 'e')) return "the server refused: " + std::string(*error);
  const auto verifier = attribute(server_final, 'v');
  if (!verifier) return "malformed server-final message";
  const auto signature = base64_decode(*verifier);
  if (!signature || server_signature_.empty() || *signature != server_signature_)
    return "the server signature does not match";
  return "";
}

}  // namespace nilvo
