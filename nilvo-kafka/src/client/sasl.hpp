#pragma once

// The client side of SASL PLAIN and SCRAM-SHA-256/512 (RFC 5802, RFC 7677),
// the server's signature checked too. Texts of failures never hold the
// password.

#include "nilvo-kafka/src/client/settings.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// The PLAIN message: "\0user\0password".
std::string sasl_plain_message(const KafkaSasl& sasl);

class ScramClient {
 public:
  // `nonce`: the client nonce (printable, without ",").
  ScramClient(const KafkaSasl& sasl, std::string nonce);

  // "n,,n=user,r=nonce".
  std::string client_first() const;
  // The client-final message for the server-first one, or why not.
  std::expected<std::string, std::string> client_final(std::string_view server_first);
  // Empty when the server-final message proves the server knows the
  // password, else why not.
  std::string check_server_final(std::string_view server_final) const;

 private:
  KafkaSasl sasl_;
  std::string nonce_;
  std::string first_bare_;
  std::string server_signature_;
};

// A fresh random client nonce, or why there is none.
std::expected<std::string, std::string> scram_nonce();

}  // namespace nilvo
