/*
 * Computes SHA-256 digests and decrypts AES-128 blocks with OpenSSL functions reached through a
 * table that is loaded at run time. Both operations first ask crypto_lib for that table and return
 * its error text when it gives null, so no OpenSSL call is made without the library. The
 * hexadecimal form is built on the plain digest and passes its error on.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <openssl/evp.h>

#include <cstdint>

namespace nilvo {

namespace {

// Each function called through the table must be named in this list.
#define NILVO_CRYPTO_FUNCTIONS(X)                                                                           \
  X(EVP_Digest) X(EVP_sha256) X(EVP_aes_128_ecb) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free)              \
  X(EVP_DecryptInit_ex) X(EVP_CIPHER_CTX_set_padding) X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex)
NILVO_LIBRARY_TABLE(CryptoFunctions, NILVO_CRYPTO_FUNCTIONS)

// libcrypto, loaded on the first digest: few queries hash anything.
NILVO_LIBRARY_ACCESS(CryptoFunctions, crypto_lib, "crypto", "cryptography")

}  // namespace

std::expected<Sha256Digest, std::string> sha256_digest(std::string_view bytes) {
  std::string error;
  const CryptoFunctions* crypto = crypto_lib(error);
  if (crypto == nullptr) return std::unexpected(std::move(error));
  Sha256Digest digest{};
  unsigned int length = 0;
  // Signatures and cache keys depend on it: a partial digest must not escape.
  if (crypto->EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, crypto->EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    return std::unexpected(std::string("the SHA-256 digest could not be computed"));
  return digest;
}

std::expected<std::string, std::string> sha256_hex(std::string_view bytes) {
  auto digest = sha256_digest(bytes);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
}

std::expected<std::string, std::string> aes128_ecb_decrypt(std::string_view key, std::string_view data) {
  // The sizes are checked before the library is asked for, so bad arguments give the same error
  // whether or not it can be loaded.
  if (key.size() != 16) return std::unexpected(std::string("an AES-128 key is 16 bytes"));
  if (data.size() % 16 != 0) return std::unexpected(std::string("AES data is a whole number of 16-byte blocks"));
  // OpenSSL takes the length as an int, so this bound must hold before the cast below.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(std::string("AES data too large"));
  std::string error;
  const CryptoFunctions* crypto = crypto_lib(error);
  if (crypto == nullptr) return std::unexpected(std::move(error));
  EVP_CIPHER_CTX* context = crypto->EVP_CIPHER_CTX_new();
  if (context == nullptr) return std::unexpected(std::string("the AES decryption could not be set up"));
  // One block more than the input, the room OpenSSL asks for when decrypting.
  std::string plain(data.size() + 16, '\0');
  int written = 0, last = 0;
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  // The chain stops at the first call that fails. Padding is switched off before any data goes in;
  // otherwise the last block would be held back and checked as padding.
  const bool done =
      crypto->EVP_DecryptInit_ex(context, crypto->EVP_aes_128_ecb(), nullptr, key_bytes, nullptr) == 1 &&
      crypto->EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
      crypto->EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      crypto->EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last) == 1;
  // Freed before the result is looked at, so a failure does not leak the context.
  crypto->EVP_CIPHER_CTX_free(context);
  if (!done) return std::unexpected(std::string("the AES decryption failed"));
  // Cuts off the spare room: 32 bytes of data use a buffer of 48 and leave 32 bytes of text.
  plain.resize(static_cast<std::size_t>(written + last));
  return plain;
}

}  // namespace nilvo
