/*
 * Connects a non-blocking TCP socket and moves bytes over it, plain or through TLS, under one
 * absolute deadline. Reads and writes try the operation first and turn to wait_for_socket when the
 * kernel or OpenSSL cannot go on, so a passed deadline becomes "timed out" in one place. OpenSSL
 * reaches the descriptor through the BIO callbacks, which mark a would-block as a retry so that
 * the same loops serve both cases. tls_handshake_refusal puts these parts together on a connection
 * of its own, to learn why a handshake fails.
 */
#include "nilvo-engine/src/source/socket/socket.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <netdb.h>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nilvo {

namespace {

// OpenSSL is called here through members of socket_tls(), so a new call needs its name in this
// list. Names that OpenSSL defines as macros cannot be listed: SNI goes through SSL_ctrl, and the
// retry flags through BIO_set_flags and BIO_clear_flags.
#define NILVO_SOCKET_TLS_FUNCTIONS(X) \
  X(SSL_get_error) X(SSL_read_ex) X(SSL_write_ex) \
  X(BIO_clear_flags) X(BIO_get_data) X(BIO_get_new_index) X(BIO_meth_new) X(BIO_meth_set_create) \
  X(BIO_meth_set_ctrl) X(BIO_meth_set_read) X(BIO_meth_set_write) X(BIO_set_flags) X(BIO_set_init) \
  X(ERR_clear_error) X(ERR_get_error) X(ERR_reason_error_string) \
  X(TLS_client_method) X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_load_verify_locations) X(SSL_set_verify) \
  X(SSL_new) X(SSL_free) X(SSL_set_bio) X(SSL_connect) X(SSL_get_verify_result) X(SSL_get0_param) X(SSL_set1_host) \
  X(SSL_ctrl) X(BIO_new) X(BIO_set_data) X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_verify_cert_error_string)
NILVO_LIBRARY_TABLE(SocketTlsFunctions, NILVO_SOCKET_TLS_FUNCTIONS)

// libssl, loaded with the client that made the connection (redis, kafka, memgraph).
NILVO_LIBRARY_ACCESS(SocketTlsFunctions, socket_tls, "tls", "TLS")

}  // namespace


namespace {

// Flags left from the call before are cleared first, else an old retry mark would make a real
// failure look like a would-block. MSG_NOSIGNAL turns a write to a closed peer into EPIPE.
int bio_write(BIO* bio, const char* data, int length) {
  socket_tls().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(socket_tls().BIO_get_data(bio)));
  const ssize_t n = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  // The retry flag is what makes SSL_get_error answer SSL_ERROR_WANT_WRITE instead of a fatal
  // error; an interrupted call is treated the same way.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    socket_tls().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(n);
}
int bio_read(BIO* bio, char* data, int length) {
  socket_tls().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(socket_tls().BIO_get_data(bio)));
  // A return of 0, the peer's end of stream, sets no retry flag, so OpenSSL does not take it for a
  // would-block.
  const ssize_t n = ::recv(fd, data, static_cast<std::size_t>(length), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    socket_tls().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(n);
}
// OpenSSL flushes its BIO during the handshake and fails when the flush does, so flush reports
// success though nothing is buffered here. Other commands answer 0, for not supported.
long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }
int bio_create(BIO* bio) {
  // OpenSSL refuses to read or write a BIO that is not marked initialised.
  socket_tls().BIO_set_init(bio, 1);
  return 1;
}

}  // namespace

// The time left is worked out again on each turn, so interrupted polls do not stretch the
// deadline. Ready also covers an error or hang-up on the socket, as poll reports those unasked;
// the caller's next read, write or SO_ERROR query brings out the reason.
std::string wait_for_socket(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  while (true) {
    int timeout = -1;
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Whole milliseconds are counted, so with less than one left the wait is over: 0.9 ms
      // becomes 0 and gives "timed out".
      if (left <= 0) return "timed out";
      // Caps the wait to fit poll's int. When a capped poll runs out early, it returns 0 and the
      // loop goes round with the time that remains.
      timeout = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return "";
    if (n < 0 && errno != EINTR) return std::strerror(errno);
  }
}

// Tries the addresses in the order getaddrinfo gives them, all against the same deadline. The
// caller owns the returned descriptor and must close it; those of failed attempts are closed here.
std::expected<int, std::string> connect_tcp(const std::string& host, const std::string& port, bool numeric_host,
                                            std::chrono::steady_clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (numeric_host ? AI_NUMERICHOST : 0);
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0)
    return std::unexpected(std::string(::gai_strerror(error)));
  std::string last = "no address";
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Non-blocking from the start, so that connect returns EINPROGRESS and the wait can obey the
    // deadline. SOCK_CLOEXEC keeps the descriptor out of programs the host process executes.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      const std::string waited = wait_for_socket(fd, POLLOUT, deadline);
      if (!waited.empty()) {
        ::close(fd);
        last = waited;
        // The deadline is shared, so a further address would have no time left; another wait error
        // still lets the next one be tried.
        if (waited == "timed out") break;
        continue;
      }
      socklen_t size = sizeof error;
      // Writability says only that the attempt has ended. SO_ERROR tells how: 0 for connected,
      // else the error that the branch below reports.
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    if (error != 0) {
      ::close(fd);
      last = std::strerror(error);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::freeaddrinfo(found);
    return fd;
  }
  ::freeaddrinfo(found);
  // The reason is that of the last address tried, not of the first.
  return std::unexpected(last);
}

// Empty input succeeds without touching the socket. After a failure part of the bytes may already
// be sent, so the stream cannot be taken up again from the start of `bytes`.
std::string socket_write_all(int fd, SSL* ssl, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    short wait = POLLOUT;
    if (ssl != nullptr) {
      std::size_t n = 0;
      // On a retry `done` is unchanged, so OpenSSL gets the same pointer and length again, as it
      // demands after a want-read or want-write.
      if (socket_tls().SSL_write_ex(ssl, bytes.data() + done, bytes.size() - done, &n) == 1) {
        done += n;
        continue;
      }
      const int error = socket_tls().SSL_get_error(ssl, 0);
      // TLS may have to receive protocol data before it can send, so a write can wait for input;
      // the read below has the opposite case.
      if (error == SSL_ERROR_WANT_READ) wait = POLLIN;
      else if (error != SSL_ERROR_WANT_WRITE)
        return error == SSL_ERROR_SYSCALL && errno != 0 ? std::strerror(errno) : openssl_reason();
    } else {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return std::strerror(errno);
    }
    if (std::string waited = wait_for_socket(fd, wait, deadline); !waited.empty()) return waited;
  }
  return "";
}

// Reads before it polls: OpenSSL may already hold decrypted bytes that poll cannot see, and
// waiting first could then hang. `capacity` must be above 0, as a plain recv of zero bytes returns
// 0, which means closed here.
std::expected<std::size_t, std::string> socket_read_some(int fd, SSL* ssl, char* out, std::size_t capacity,
                                                         std::chrono::steady_clock::time_point deadline) {
  constexpr std::string_view closed = "the server closed the connection";
  while (true) {
    short wait = POLLIN;
    if (ssl != nullptr) {
      std::size_t n = 0;
      if (socket_tls().SSL_read_ex(ssl, out, capacity, &n) == 1) return n;
      const int error = socket_tls().SSL_get_error(ssl, 0);
      // The peer ended the TLS session in order, with a close notification.
      if (error == SSL_ERROR_ZERO_RETURN) return std::unexpected(std::string(closed));
      if (error == SSL_ERROR_WANT_WRITE) wait = POLLOUT;
      else if (error != SSL_ERROR_WANT_READ) {
        // With errno at 0 there is no system error to name, and the failure is reported as a
        // closed connection.
        if (error == SSL_ERROR_SYSCALL) return std::unexpected(errno != 0 ? std::string(std::strerror(errno)) : std::string(closed));
        return std::unexpected(openssl_reason());
      }
    } else {
      const ssize_t n = ::recv(fd, out, capacity, 0);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) return std::unexpected(std::string(closed));
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    if (std::string waited = wait_for_socket(fd, wait, deadline); !waited.empty()) return std::unexpected(waited);
  }
}

// Pending signals are looked up before the block, to tell an earlier SIGPIPE from one raised
// during this object's life. The mask belongs to a thread, so the object must be destroyed on the
// thread that made it.
SigpipeMask::SigpipeMask() {
  sigset_t pending;
  sigemptyset(&pending);
  pending_before_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  masked_ = ::pthread_sigmask(SIG_BLOCK, &block, &previous_) == 0;
}

SigpipeMask::~SigpipeMask() {
  // Without a successful block, previous_ holds no mask to restore.
  if (!masked_) return;
  sigset_t pending;
  sigemptyset(&pending);
  // Only a signal raised while masked is taken: one pending before was not ours.
  if (!pending_before_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    const timespec zero{0, 0};
    // The zero timeout makes this a poll that never blocks. It has to run before the mask is
    // restored, else the pending SIGPIPE would be delivered at that moment. Only an interrupted
    // call is repeated.
    while (::sigtimedwait(&only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

BIO_METHOD* socket_bio_method() {
  // Built once, on first use, and shared by later connections; it is not freed, since a BIO keeps
  // pointing to its method.
  static BIO_METHOD* method = [] {
    const SocketTlsFunctions& tls = socket_tls();
    BIO_METHOD* m = tls.BIO_meth_new(tls.BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "nilvo socket");
    tls.BIO_meth_set_write(m, bio_write);
    tls.BIO_meth_set_read(m, bio_read);
    tls.BIO_meth_set_ctrl(m, bio_ctrl);
    tls.BIO_meth_set_create(m, bio_create);
    return m;
  }();
  return method;
}

// None also stands for "nothing learned": no TLS library, no connection, or a deadline that passed
// with no certificate error.
std::optional<std::string> tls_handshake_refusal(const std::string& host, const std::string& port, bool numeric_host,
                                                 const std::string& ca_file,
                                                 std::chrono::steady_clock::time_point deadline) {
  if (std::string error; socket_tls(error) == nullptr) return std::nullopt;
  auto fd = connect_tcp(host, port, numeric_host, deadline);
  if (!fd) return std::nullopt;
  const SocketTlsFunctions& tls = socket_tls();
  tls.ERR_clear_error();
  SSL_CTX* context = tls.SSL_CTX_new(tls.TLS_client_method());
  SSL* ssl = context != nullptr ? tls.SSL_new(context) : nullptr;
  std::optional<std::string> refusal;
  if (ssl != nullptr) {
    // A roots file that cannot be read leaves none: the check then fails as the library's did.
    (void)tls.SSL_CTX_load_verify_locations(context, ca_file.c_str(), nullptr);
    // Drops what a failed load of the roots queued, so that openssl_reason reports the handshake
    // and not the file.
    tls.ERR_clear_error();
    tls.SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    // An address is matched against the certificate's IP entries and sends no SNI, which carries
    // host names only. A name is both sent as SNI and checked.
    const bool named = numeric_host
                           ? tls.X509_VERIFY_PARAM_set1_ip_asc(tls.SSL_get0_param(ssl), host.c_str()) == 1
                           : tls.SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                          const_cast<char*>(host.c_str())) == 1 &&
                                 tls.SSL_set1_host(ssl, host.c_str()) == 1;
    BIO* bio = named ? tls.BIO_new(socket_bio_method()) : nullptr;
    if (bio != nullptr) {
      tls.BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(*fd)));
      // Passing one BIO for both directions hands over a single reference, which SSL_free
      // releases. The BIO has no destroy callback, so the descriptor is closed separately below.
      tls.SSL_set_bio(ssl, bio, bio);
      while (true) {
        const int done = tls.SSL_connect(ssl);
        if (done == 1) break;
        const int error = tls.SSL_get_error(ssl, done);
        // 0 marks an error that no waiting can cure.
        const short wait = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (wait != 0 && wait_for_socket(*fd, wait, deadline).empty()) continue;
        // The verification result comes first, as it names the cause more closely than OpenSSL's
        // general handshake error.
        if (const long verified = tls.SSL_get_verify_result(ssl); verified != X509_V_OK)
          refusal = std::string("certificate verification failed: ") + tls.X509_verify_cert_error_string(verified);
        else if (wait == 0)
          refusal = openssl_reason();
        break;
      }
    }
  }
  if (ssl != nullptr) tls.SSL_free(ssl);
  if (context != nullptr) tls.SSL_CTX_free(context);
  tls.ERR_clear_error();
  ::close(*fd);
  return refusal;
}

std::string openssl_reason() {
  const unsigned long code = socket_tls().ERR_get_error();
  socket_tls().ERR_clear_error();
  // A code without a reason text gives null and falls back to the same default as an empty queue.
  const char* reason = code != 0 ? socket_tls().ERR_reason_error_string(code) : nullptr;
  return reason != nullptr ? reason : "the handshake failed";
}

std::string no_reply_text(std::chrono::milliseconds deadline) {
  const auto ms = deadline.count();
  if (ms < 1000) return "no reply within " + std::to_string(ms) + " ms";
  // Cut down to whole seconds: 1999 ms reads "1 second", 999 ms stays "999 ms".
  const auto seconds = ms / 1000;
  return "no reply within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace nilvo
