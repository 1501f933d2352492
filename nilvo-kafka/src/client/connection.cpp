/*
 * Opens a broker connection and exchanges one framed request at a time over it. Opening runs in a
 * fixed order: TCP, optional TLS, the version table, then optional SASL, since the later steps
 * send ordinary requests and SASL checks its versions against that table. Socket helpers report
 * trouble as text, with an empty string for success, and request turns that text into client
 * errors. One deadline field is shared by all socket waits, set once for connecting and again for
 * each request. A request that fails after its deadline starts marks the connection broken, and
 * later requests are then refused.
 */
#include "nilvo-kafka/src/client/connection.hpp"

#include "nilvo-engine/src/source/socket/socket.hpp"

#include "nilvo-kafka/src/client/sasl.hpp"
#include "nilvo-kafka/src/client/wire.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nilvo {

namespace {

// The OpenSSL functions this code calls through kafka_ssl(). A new call made that way needs its
// name added here.
#define NILVO_KAFKA_SSL_FUNCTIONS(X) \
  X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param) X(SSL_get_error) X(SSL_get_verify_result) \
  X(SSL_new) X(SSL_set1_host) X(SSL_set_bio) \
  X(BIO_new) X(BIO_set_data) X(ERR_clear_error) X(ERR_peek_error) X(X509_VERIFY_PARAM_set1_ip_asc) \
  X(X509_verify_cert_error_string)
NILVO_LIBRARY_TABLE(KafkaSslFunctions, NILVO_KAFKA_SSL_FUNCTIONS)

// libssl, loaded by make_kafka_tls, which made the connection's context.
NILVO_LIBRARY_ACCESS(KafkaSslFunctions, kafka_ssl, "tls", "TLS")

}  // namespace


namespace {

using Clock = std::chrono::steady_clock;
// Sent as the client id when the settings hold none.
constexpr std::string_view default_client_id = "nilvo";

// Cuts at the last colon, so the colons inside an IPv6 address stay in the host: "[::1]:9092"
// gives host "::1" and port "9092". An empty host or port is refused. The outputs may already be
// written when this returns false.
bool split_broker(const std::string& broker, std::string& host, std::string& port) {
  const std::size_t colon = broker.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == broker.size()) return false;
  host = broker.substr(0, colon);
  port = broker.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int value = 0;
  const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole text must be digits of a number from 1 to 65535, so "90a", "0" and "65536" all fail.
  return parsed.ec == std::errc() && parsed.ptr == port.data() + port.size() && value > 0 && value < 65536;
}

// Parses the text without any name lookup. The buffer has 16 bytes because an IPv6 address needs
// that many, and the parsed address itself is discarded.
bool is_ip(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::string_view kafka_api_name(std::int16_t api_key) {
  switch (api_key) {
    case kafka_api::fetch: return "Fetch";
    case kafka_api::list_offsets: return "ListOffsets";
    case kafka_api::metadata: return "Metadata";
    case kafka_api::sasl_handshake: return "SaslHandshake";
    case kafka_api::api_versions: return "ApiVersions";
    case kafka_api::sasl_authenticate: return "SaslAuthenticate";
    default: return "Unknown";
  }
}

// The TLS object goes first because its BIO carries the descriptor number. SSL_free also releases
// that BIO once SSL_set_bio has handed it over. Both checks matter when open fails halfway and a
// member still has its initial value.
KafkaConnection::~KafkaConnection() {
  if (ssl_ != nullptr) kafka_ssl().SSL_free(ssl_);
  if (fd_ >= 0) ::close(fd_);
}

std::string KafkaConnection::wait(short events) { return wait_for_socket(fd_, events, deadline_); }

std::string KafkaConnection::write_all(std::string_view bytes) { return socket_write_all(fd_, ssl_, bytes, deadline_); }

// A read may return less than asked, so this continues at the next free byte until `want` bytes
// have arrived. The shared deadline is not extended between reads.
std::string KafkaConnection::read_exact(char* out, std::size_t want) {
  for (std::size_t done = 0; done < want;) {
    auto got = socket_read_some(fd_, ssl_, out + done, want - done, deadline_);
    if (!got) return got.error();
    done += *got;
  }
  return "";
}

KafkaResult<std::string> KafkaConnection::request(std::int16_t api_key, std::int16_t version, std::string_view body) {
  // After a failure the stream may still hold part of a frame or a late answer, so nothing more
  // may be sent on it.
  if (broken_) return std::unexpected(KafkaClientError::request("Connection is poisoned: an earlier request failed"));
  if (settings_->hooks && settings_->hooks->on_request) settings_->hooks->on_request(api_key, broker_);
  // Incremented before use, so the first request on a connection carries 1.
  const std::int32_t correlation = ++correlation_;
  KafkaWriter out;
  // Four bytes are reserved for the frame length, which is known only once the header and body are
  // written.
  out.i32(0);
  out.i16(api_key);
  out.i16(version);
  out.i32(correlation);
  out.nullable_string(settings_->client_id ? std::string_view(*settings_->client_id) : default_client_id);
  out.raw(body);
  std::string frame = out.take();
  KafkaWriter length;
  // The length does not count its own four bytes. With client id "nilvo" and an empty body the
  // header is 2 + 2 + 4 + 2 + 5 = 15 bytes, so the frame has 19 bytes and the field says 15.
  length.i32(static_cast<std::int32_t>(frame.size() - 4));
  frame.replace(0, 4, length.data());
  // One deadline covers the write and both reads together, so a slow write leaves less time for
  // the answer.
  deadline_ = Clock::now() + settings_->request_timeout;
  // Every error from here on goes through this helper, so that the connection is marked broken
  // before the caller sees it.
  const auto fail = [this](KafkaClientError error) {
    broken_ = true;
    return std::unexpected(std::move(error));
  };
  if (std::string failed = write_all(frame); !failed.empty()) {
    if (failed == "timed out") return fail(KafkaClientError::timeout());
    return fail(KafkaClientError::request("Cannot write data: " + failed));
  }
  char head[4];
  if (std::string failed = read_exact(head, 4); !failed.empty()) {
    if (failed == "timed out") return fail(KafkaClientError::timeout());
    return fail(KafkaClientError::request("Cannot read framed message: " + failed));
  }
  // The announced size is checked against the configured maximum before a buffer of that size is
  // allocated.
  auto size = kafka_frame_length(std::string_view(head, 4), settings_->max_response_bytes);
  if (!size) return fail(size.error());
  // The correlation id takes four bytes, so a shorter frame cannot be an answer. This check is
  // also what lets the id be dereferenced below without testing it.
  if (*size < 4) return fail(KafkaClientError::invalid_response("Cannot read framed message: frame of " + std::to_string(*size) + " bytes"));
  std::string response(*size, '\0');
  if (std::string failed = read_exact(response.data(), response.size()); !failed.empty()) {
    if (failed == "timed out") return fail(KafkaClientError::timeout());
    return fail(KafkaClientError::request("Cannot read framed message: " + failed));
  }
  KafkaReader reader(response);
  const std::int32_t answered = *reader.i32();
  // Requests are not pipelined, so the next frame must carry the id just sent. Any other id means
  // the stream is out of step.
  if (answered != correlation)
    return fail(KafkaClientError::invalid_response("correlation id " + std::to_string(answered) + " answers none of " +
                                                   std::to_string(correlation)));
  // Callers parse from the first field of the API's own response.
  response.erase(0, 4);
  return response;
}

// Both ends of the range are accepted: {4, 12} admits 4 and 12, while the {1, 0} of an API that
// was not offered admits nothing. Keys outside the table get the same error, which is not
// retriable. Nothing is sent and the connection is not marked broken.
KafkaResult<void> KafkaConnection::require_version(std::int16_t api_key, std::int16_t version) const {
  if (api_key >= 0 && api_key < static_cast<int>(versions_.size())) {
    const auto [low, high] = versions_[api_key];
    if (low <= version && version <= high) return {};
  }
  return std::unexpected(KafkaClientError::request(
      "Cannot find matching version for: " + std::string(kafka_api_name(api_key)) + " v" + std::to_string(version),
      false));
}

KafkaResult<void> KafkaConnection::read_versions() {
  // The array starts out as {0, 0} pairs, which would accept version 0 of every API, so each entry
  // is first set to an empty range.
  for (auto& v : versions_) v = {1, 0};
  auto body = request(kafka_api::api_versions, 0, {});
  // A failed request keeps its own kind and retriable flag, whereas an unreadable or refusing
  // answer becomes a connection error that is not retried.
  if (!body) return std::unexpected(body.error());
  KafkaReader in(*body);
  const auto invalid = [](const KafkaClientError& e) {
    return std::unexpected(KafkaClientError::connection("cannot sync versions: " + e.display(), false));
  };
  auto code = in.i16();
  if (!code) return invalid(code.error());
  if (*code != 0)
    return std::unexpected(KafkaClientError::connection("cannot sync versions: broker answered " + kafka_error_name(*code), false));
  // An entry is three 16-bit fields, 6 bytes in all.
  auto count = in.array_count(6);
  if (!count) return invalid(count.error());
  for (std::int32_t i = 0; i < *count; ++i) {
    const auto key = in.i16();
    const auto low = in.i16();
    const auto high = in.i16();
    if (!key || !low || !high) return invalid(KafkaClientError::invalid_response("short ApiVersions entry"));
    // Brokers may list keys that do not fit the table, and those are skipped. If a key is
    // repeated, the last entry wins.
    if (*key >= 0 && *key < static_cast<int>(versions_.size())) versions_[*key] = {*low, *high};
  }
  return {};
}

// Needs settings_->sasl to be set and the version table to be filled. PLAIN takes one round after
// the handshake, SCRAM takes two. Text passed to `failed` goes through the mask, and the resulting
// error is not retriable.
KafkaResult<void> KafkaConnection::authenticate() {
  const KafkaSasl& sasl = *settings_->sasl;
  // The broker's SaslAuthenticate message is its own text, and may quote the password.
  CredentialMask mask;
  mask.add(sasl.password);
  const auto failed = [&mask](std::string why) {
    return std::unexpected(KafkaClientError::connection("Sasl handshake failed: " + mask.apply(why), false));
  };
  const std::string_view mechanism = sasl.mechanism == KafkaSaslMechanism::Plain         ? "PLAIN"
                                     : sasl.mechanism == KafkaSaslMechanism::ScramSha256 ? "SCRAM-SHA-256"
                                                                                         : "SCRAM-SHA-512";
  // Both versions are checked before the handshake is sent, so an unsupported broker is reported
  // without starting an exchange.
  for (auto [key, version] : {std::pair{kafka_api::sasl_handshake, std::int16_t{1}}, std::pair{kafka_api::sasl_authenticate, std::int16_t{0}}})
    if (auto ok = require_version(key, version); !ok) return failed(ok.error().display());
  KafkaWriter hello;
  hello.string(mechanism);
  auto answer = request(kafka_api::sasl_handshake, 1, hello.data());
  // A transport failure here is passed on unchanged and may be retriable. Inside `round` such a
  // failure is reduced to text and ends as a handshake failure that is not retried.
  if (!answer) return std::unexpected(answer.error());
  {
    KafkaReader in(*answer);
    auto code = in.i16();
    if (!code) return failed(code.error().display());
    if (*code != 0) return failed("the broker does not accept " + std::string(mechanism) + " (" + kafka_error_name(*code) + ")");
  }
  // One SaslAuthenticate round: the server's bytes, or why it refused.
  const auto round = [&](std::string_view bytes) -> std::expected<std::string, std::string> {
    KafkaWriter out;
    out.bytes(bytes);
    auto body = request(kafka_api::sasl_authenticate, 0, out.data());
    if (!body) return std::unexpected(body.error().display());
    KafkaReader in(*body);
    auto code = in.i16();
    // The fields are read in wire order before any of them is tested. The message may be null,
    // hence the second test when it is quoted below.
    auto message = in.nullable_string();
    auto reply = in.nullable_bytes();
    if (!code || !message || !reply) return std::unexpected(std::string("malformed SaslAuthenticate response"));
    if (*code != 0)
      return std::unexpected(kafka_error_name(*code) + (*message && !(*message)->empty() ? ": " + std::string(**message) : ""));
    // Copied because the response body is destroyed on return. Null bytes become an empty reply.
    return std::string(reply->value_or(""));
  };
  if (sasl.mechanism == KafkaSaslMechanism::Plain) {
    auto done = round(sasl_plain_message(sasl));
    if (!done) return failed(done.error());
    return {};
  }
  // A nonce hook in the settings replaces the generated nonce.
  const bool seam = settings_->hooks && settings_->hooks->nonce;
  std::expected<std::string, std::string> nonce = seam ? settings_->hooks->nonce() : scram_nonce();
  if (!nonce) return failed(nonce.error());
  // The steps depend on each other: the final message is built from the server's first reply, and
  // the server's last reply is checked against the same client state.
  ScramClient scram(sasl, std::move(*nonce));
  auto server_first = round(scram.client_first());
  if (!server_first) return failed(server_first.error());
  auto final_message = scram.client_final(*server_first);
  if (!final_message) return failed(final_message.error());
  auto server_final = round(*final_message);
  if (!server_final) return failed(server_final.error());
  // An accepting error code is not enough for SCRAM: the server's final message must pass its own
  // check too.
  if (std::string why = scram.check_server_final(*server_final); !why.empty()) return failed(why);
  return {};
}

KafkaResult<std::unique_ptr<KafkaConnection>> KafkaConnection::open(const std::string& broker,
                                                                    const KafkaClientSettings& settings) {
  // The constructor is private, so std::make_unique cannot be used.
  std::unique_ptr<KafkaConnection> c(new KafkaConnection());
  // Kept as a pointer, so the settings must outlive the connection.
  c->settings_ = &settings;
  c->broker_ = broker;
  const auto failed = [&broker](std::string why, bool retriable = true) {
    return std::unexpected(
        KafkaClientError::connection("error connecting to broker \"" + broker + "\": " + why, retriable));
  };
  std::string port;
  if (!split_broker(broker, c->host_, port)) return failed("not HOST:PORT", false);
  // Covers the TCP connect and the TLS handshake together. The requests that follow replace it
  // with their own timeout.
  c->deadline_ = Clock::now() + settings.connect_timeout;
  auto fd = connect_tcp(c->host_, port, is_ip(c->host_), c->deadline_);
  if (!fd)
    return failed(fd.error() == "timed out"
                      ? "no answer within " + std::to_string(settings.connect_timeout.count() / 1000) + " s"
                      : fd.error());
  // Stored at once so that the destructor closes the socket on every later failure.
  c->fd_ = *fd;
  if (settings.tls) {
    // Old entries in the thread's error queue would mislead the ERR_peek_error test after a failed
    // handshake.
    kafka_ssl().ERR_clear_error();
    c->ssl_ = kafka_ssl().SSL_new(settings.tls->context());
    if (c->ssl_ == nullptr) return failed(openssl_reason());
    // An address is matched against the certificate's IP entries. A name is matched as a host name
    // and is also sent as SNI, which does not carry IP addresses.
    if (is_ip(c->host_)) {
      if (kafka_ssl().X509_VERIFY_PARAM_set1_ip_asc(kafka_ssl().SSL_get0_param(c->ssl_), c->host_.c_str()) != 1)
        return failed(openssl_reason());
    } else if (kafka_ssl().SSL_ctrl(c->ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(c->host_.c_str())) != 1 || kafka_ssl().SSL_set1_host(c->ssl_, c->host_.c_str()) != 1) {
      return failed(openssl_reason());
    }
    BIO* bio = kafka_ssl().BIO_new(socket_bio_method());
    if (bio == nullptr) return failed(openssl_reason());
    kafka_ssl().BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(c->fd_)));
    // The TLS object now owns the BIO. Passing the same one for reading and writing hands over a
    // single reference.
    kafka_ssl().SSL_set_bio(c->ssl_, bio, bio);
    while (true) {
      const int done = kafka_ssl().SSL_connect(c->ssl_);
      if (done == 1) break;
      const int error = kafka_ssl().SSL_get_error(c->ssl_, done);
      // The handshake asks for readability or writability, waits for it and calls SSL_connect
      // again, all under the connect deadline.
      short events = 0;
      if (error == SSL_ERROR_WANT_READ) events = POLLIN;
      else if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
      else {
        // Checked first so that a rejected certificate is named as such. It is not retriable,
        // since another attempt would normally meet the same certificate.
        if (const long verified = kafka_ssl().SSL_get_verify_result(c->ssl_); verified != X509_V_OK)
          return failed(
              std::string("certificate verification failed: ") + kafka_ssl().X509_verify_cert_error_string(verified),
              false);
        // With an empty error queue the cause is the socket itself: errno gives the reason, and
        // zero is reported as the broker closing the connection.
        if (error == SSL_ERROR_SYSCALL && kafka_ssl().ERR_peek_error() == 0)
          return failed(errno != 0 ? std::strerror(errno) : "the broker closed the connection");
        return failed("TLS: " + openssl_reason());
      }
      if (std::string waited = c->wait(events); !waited.empty()) return failed("TLS: " + waited);
    }
  }
  if (auto ok = c->read_versions(); !ok) return std::unexpected(ok.error());
  if (settings.sasl) {
    if (auto ok = c->authenticate(); !ok) return std::unexpected(ok.error());
  }
  return c;
}

}  // namespace nilvo
