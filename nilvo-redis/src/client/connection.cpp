#include "nilvo-redis/src/client/connection.hpp"

#include "nilvo-engine/src/source/socket/socket.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nilvo {

namespace {

#define NILVO_REDIS_TLS_FUNCTIONS(X) \
  X(SSL_CTX_ctrl) X(SSL_CTX_free) X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_options) \
  X(SSL_CTX_set_verify) X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param) X(SSL_get_error) \
  X(SSL_get_verify_result) X(SSL_new) X(SSL_set1_host) X(SSL_set_bio) X(TLS_client_method) \
  X(BIO_new) X(BIO_set_data) X(ERR_clear_error) X(ERR_peek_error) X(X509_VERIFY_PARAM_set1_ip_asc) \
  X(X509_verify_cert_error_string)
NILVO_LIBRARY_TABLE(RedisTlsFunctions, NILVO_REDIS_TLS_FUNCTIONS)

// libssl, loaded on first use: handshake loads it.
NILVO_LIBRARY_ACCESS(RedisTlsFunctions, redis_tls, "tls", "TLS")

}  // namespace


namespace {

constexpr std::size_t read_buffer_bytes = 64 * 1024;
using Clock = std::chrono::steady_clock;

std::string seconds_text(std::chrono::milliseconds ms) {
  const auto s = ms.count() / 1000;
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

}  // namespace

struct RedisConnection::State {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  std::string endpoint;
  bool broken = false;
  std::chrono::milliseconds read_timeout{0};
  std::string out;
  std::vector<char> in = std::vector<char>(read_buffer_bytes);
  std::size_t in_begin = 0;
  std::size_t in_end = 0;
  RedisReplyParser parser;
  // A server may quote the password back in an error reply ("invalid password 'S3cr3t'").
  CredentialMask mask;

  ~State() { close(); }
  void close() {
    if (ssl != nullptr) redis_tls().SSL_free(ssl);
    if (ctx != nullptr) redis_tls().SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
    ssl = nullptr;
    ctx = nullptr;
    fd = -1;
  }
  std::unexpected<std::string> fail(std::string why) {
    close();
    broken = true;
    return std::unexpected(std::move(why));
  }
  Clock::time_point read_deadline() const {
    return read_timeout.count() > 0 ? Clock::now() + read_timeout : Clock::time_point::max();
  }

  // Empty, or why the bytes could not be written.
  std::string write_all(std::string_view bytes) {
    const std::string failed = socket_write_all(fd, ssl, bytes, read_deadline());
    return failed == "timed out" ? "not writable within " + seconds_text(read_timeout) : failed;
  }

  // More bytes into the read buffer; empty, or why none came.
  std::string read_some() {
    in_begin = in_end = 0;
    auto got = socket_read_some(fd, ssl, in.data(), in.size(), read_deadline());
    if (!got) return got.error() == "timed out" ? "no reply within " + seconds_text(read_timeout) : got.error();
    in_end = *got;
    return "";
  }
};

RedisConnection::RedisConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
RedisConnection::RedisConnection(RedisConnection&&) noexcept = default;
RedisConnection& RedisConnection::operator=(RedisConnection&&) noexcept = default;
RedisConnection::~RedisConnection() = default;

bool RedisConnection::open() const noexcept { return state_ != nullptr && !state_->broken; }
const std::string& RedisConnection::endpoint() const noexcept { return state_->endpoint; }

std::expected<RedisReply, std::string> RedisConnection::command(std::string_view name,
                                                                std::span<const std::string_view> arguments) {
  State& s = *state_;
  if (s.broken) return std::unexpected(std::string("connection closed after an earlier failure"));
  s.out.clear();
  const auto bulk = [&s](std::string_view bytes) {
    s.out += '$';
    s.out += std::to_string(bytes.size());
    s.out += "\r\n";
    s.out += bytes;
    s.out += "\r\n";
  };
  s.out += '*';
  s.out += std::to_string(arguments.size() + 1);
  s.out += "\r\n";
  bulk(name);
  for (const std::string_view argument : arguments) bulk(argument);
  if (std::string failed = s.write_all(s.out); !failed.empty())
    return s.fail("writing to " + s.endpoint + ": " + failed);
  while (true) {
    if (s.in_begin < s.in_end) {
      std::size_t used = 0;
      auto parsed = s.parser.feed(std::string_view(s.in.data() + s.in_begin, s.in_end - s.in_begin), used);
      s.in_begin += used;
      if (!parsed) return s.fail(std::move(parsed.error()));
      if (*parsed) {
        // One command is in flight at a time: bytes past its reply answer
        // nothing asked, and would be read as the next command's reply.
        if (s.in_begin < s.in_end) return s.fail("protocol error: bytes after the reply");
        if ((*parsed)->kind == RedisReply::Kind::Error) return std::unexpected(s.mask.apply((*parsed)->text));
        return std::move(**parsed);
      }
    }
    if (std::string failed = s.read_some(); !failed.empty())
      return s.fail("reading from " + s.endpoint + ": " + failed);
  }
}

namespace {

// A connected non-blocking socket, or the failure after "connecting to …: ".
std::expected<int, std::string> connect_socket(const RedisUrl& url, Clock::time_point deadline,
                                               std::chrono::milliseconds timeout) {
  auto fd = connect_tcp(url.host, std::to_string(url.port), url.host_is_ip, deadline);
  if (!fd && fd.error() == "timed out") return std::unexpected("no answer within " + seconds_text(timeout));
  return fd;
}

// Empty, or the failure after "TLS with …: ".
std::string handshake(RedisConnection::State& s, const RedisUrl& url, Clock::time_point deadline,
                      std::chrono::milliseconds timeout) {
  if (std::string error; redis_tls(error) == nullptr) return error;
  redis_tls().ERR_clear_error();
  s.ctx = redis_tls().SSL_CTX_new(redis_tls().TLS_client_method());
  if (s.ctx == nullptr) return openssl_reason();
  redis_tls().SSL_CTX_ctrl(s.ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  redis_tls().SSL_CTX_set_options(s.ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // The system's roots; SSL_CERT_FILE and SSL_CERT_DIR name others.
  if (redis_tls().SSL_CTX_set_default_verify_paths(s.ctx) != 1) return openssl_reason();
  redis_tls().SSL_CTX_set_verify(s.ctx, SSL_VERIFY_PEER, nullptr);
  s.ssl = redis_tls().SSL_new(s.ctx);
  if (s.ssl == nullptr) return openssl_reason();
  if (url.host_is_ip) {
    if (redis_tls().X509_VERIFY_PARAM_set1_ip_asc(redis_tls().SSL_get0_param(s.ssl), url.host.c_str()) != 1)
      return openssl_reason();
  } else if (redis_tls().SSL_ctrl(s.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(url.host.c_str())) != 1 || redis_tls().SSL_set1_host(s.ssl, url.host.c_str()) != 1) {
    return openssl_reason();
  }
  BIO* bio = redis_tls().BIO_new(socket_bio_method());
  if (bio == nullptr) return openssl_reason();
  redis_tls().BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(s.fd)));
  redis_tls().SSL_set_bio(s.ssl, bio, bio);
  while (true) {
    const int done = redis_tls().SSL_connect(s.ssl);
    if (done == 1) return "";
    const int error = redis_tls().SSL_get_error(s.ssl, done);
    short wait = 0;
    if (error == SSL_ERROR_WANT_READ) wait = POLLIN;
    else if (error == SSL_ERROR_WANT_WRITE) wait = POLLOUT;
    else {
      if (const long verified = redis_tls().SSL_get_verify_result(s.ssl); verified != X509_V_OK)
        return std::string("certificate verification failed: ") + redis_tls().X509_verify_cert_error_string(verified);
      if (error == SSL_ERROR_SYSCALL && redis_tls().ERR_peek_error() == 0)
        return errno != 0 ? std::strerror(errno) : "the server closed the connection";
      return openssl_reason();
    }
    if (std::string waited = wait_for_socket(s.fd, wait, deadline); !waited.empty())
      return waited == "timed out" ? "no handshake within " + seconds_text(timeout) : waited;
  }
}

}  // namespace

std::expected<RedisConnection, std::string> connect_redis(const RedisUrl& url, const RedisOptions& options) {
  auto state = std::make_unique<RedisConnection::State>();
  state->endpoint = url.endpoint();
  state->read_timeout = options.read_timeout;
  state->mask.add(url.password);
  const auto deadline = Clock::now() + options.connect_timeout;
  auto fd = connect_socket(url, deadline, options.connect_timeout);
  if (!fd) return std::unexpected("connecting to " + state->endpoint + ": " + fd.error());
  state->fd = *fd;
  if (url.tls) {
    if (std::string failed = handshake(*state, url, deadline, options.connect_timeout); !failed.empty())
      return std::unexpected("TLS with " + state->endpoint + ": " + failed);
  }
  RedisConnection connection(std::move(state));
  if (!url.password.empty()) {
    auto authed = url.user.empty() ? connection.command("AUTH", {url.password})
                                   : connection.command("AUTH", {url.user, url.password});
    if (!authed) return std::unexpected(std::move(authed.error()));
  }
  if (url.database != 0) {
    const std::string db = std::to_string(url.database);
    auto selected = connection.command("SELECT", {db});
    if (!selected) return std::unexpected(std::move(selected.error()));
  }
  return connection;
}

std::expected<RedisConnection, std::string> connect_redis(std::string_view url, const RedisOptions& options) {
  auto parsed = parse_redis_url(url);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return connect_redis(*parsed, options);
}

}  // namespace nilvo
