#include "nilvo-kafka/src/client/sasl.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/loading/loading.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>

namespace nilvo {

namespace {

constexpr long scram_min_iterations = 4096;
constexpr long scram_max_iterations = 1000000;

#define NILVO_SCRAM_FUNCTIONS(X) \
  X(EVP_Digest) X(EVP_MD_get_size) X(EVP_sha256) X(EVP_sha512) X(HMAC) X(PKCS5_PBKDF2_HMAC) X(RAND_bytes)
NILVO_LIBRARY_TABLE(ScramFunctions, NILVO_SCRAM_FUNCTIONS)

// libcrypto, loaded on the first SCRAM exchange (or nonce).
NILVO_LIBRARY_ACCESS(ScramFunctions, scram_crypto, "crypto", "cryptography")

// A failed step gives an empty text, which no digest is.
std::string hmac(const ScramFunctions& crypto, const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (crypto.HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
                  data.size(), out, &n) == nullptr)
    return {};
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string hash(const ScramFunctions& crypto, const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (crypto.EVP_Digest(data.data(), data.size(), out, &n, md, nullptr) != 1) return {};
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

std::expected<std::string, std::string> scram_nonce() {
  std::string error;
  const ScramFunctions* crypto = scram_crypto(error);
  if (crypto == nullptr) return std::unexpected(std::move(error));
  unsigned char bytes[24];
  // A guessable nonce would let a recorded exchange be replayed.
  if (crypto->RAND_bytes(bytes, sizeof bytes) != 1)
    return std::unexpected(std::string("no random bytes for the SCRAM nonce"));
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
  std::string error;
  const ScramFunctions* crypto = scram_crypto(error);
  if (crypto == nullptr) return std::unexpected(std::move(error));
  const EVP_MD* md = sasl_.mechanism == KafkaSaslMechanism::ScramSha512 ? crypto->EVP_sha512() : crypto->EVP_sha256();
  const int size = crypto->EVP_MD_get_size(md);
  const auto refused = [] { return std::unexpected(std::string("the SCRAM proof could not be computed")); };
  if (size <= 0) return refused();
  std::string salted(static_cast<std::size_t>(size), '\0');
  if (crypto->PKCS5_PBKDF2_HMAC(sasl_.password.data(), static_cast<int>(sasl_.password.size()),
                                reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                                static_cast<int>(iterations), md, size,
                                reinterpret_cast<unsigned char*>(salted.data())) != 1)
    return refused();
  const std::string client_key = hmac(*crypto, md, salted, "Client Key");
  const std::string stored_key = hash(*crypto, md, client_key);
  const std::string without_proof = "c=biws,r=" + std::string(*nonce);
  const std::string auth_message = first_bare_ + "," + std::string(server_first) + "," + without_proof;
  std::string proof = hmac(*crypto, md, stored_key, auth_message);
  const std::string server_key = hmac(*crypto, md, salted, "Server Key");
  std::string server_signature = hmac(*crypto, md, server_key, auth_message);
  if (client_key.empty() || stored_key.empty() || proof.size() != client_key.size() || server_key.empty() ||
      server_signature.empty())
    return refused();
  for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ client_key[i]);
  server_signature_ = std::move(server_signature);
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
