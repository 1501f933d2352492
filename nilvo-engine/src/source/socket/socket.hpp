#pragma once

// What the network sources with a socket of their own share (the Redis and
// Kafka clients): connecting a non-blocking TCP socket, waiting on it until a
// deadline, reading and writing it plain or through TLS, an OpenSSL BIO over
// it whose writes never raise SIGPIPE (a server that closes must not end the
// host process), a SIGPIPE mask for libraries that write with write(),
// OpenSSL's reason for a failure, and the reason a TLS handshake is refused. Every failure is a text;
// "timed out" when the deadline passed first, for the caller to word.

#include <csignal>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

typedef struct bio_method_st BIO_METHOD;
typedef struct ssl_st SSL;

namespace nilvo {

// Empty once the socket is ready for `events` (poll's), else "timed out" or
// the system's error. A deadline of time_point::max() waits for ever.
std::string wait_for_socket(int fd, short events, std::chrono::steady_clock::time_point deadline);

// A connected non-blocking socket with TCP_NODELAY and keep-alive (the first
// address of the name that answers), or why not.
std::expected<int, std::string> connect_tcp(const std::string& host, const std::string& port, bool numeric_host,
                                            std::chrono::steady_clock::time_point deadline);

// Every byte written, through `ssl` when it is given; empty, or why not.
std::string socket_write_all(int fd, SSL* ssl, std::string_view bytes, std::chrono::steady_clock::time_point deadline);

// At least one byte read into `out`; their count, or why none ("the server
// closed the connection" when it did).
std::expected<std::size_t, std::string> socket_read_some(int fd, SSL* ssl, char* out, std::size_t capacity,
                                                         std::chrono::steady_clock::time_point deadline);

// The BIO method over a socket given by BIO_set_data(bio, (void*)(intptr_t)fd).
BIO_METHOD* socket_bio_method();

// SIGPIPE blocked for the calling thread while it lives, for a library that
// writes its sockets itself with write() (libldap), or for writes into a
// child process that may have stopped reading: a write into a closed
// connection then fails with EPIPE instead of ending the host process. A
// SIGPIPE raised meanwhile is taken before the old mask comes back.
class SigpipeMask {
 public:
  SigpipeMask();
  ~SigpipeMask();
  SigpipeMask(const SigpipeMask&) = delete;
  SigpipeMask& operator=(const SigpipeMask&) = delete;

 private:
  sigset_t previous_{};
  bool pending_before_ = false;
  bool masked_ = false;
};

// How long every network client waits for one reply, unless its settings say
// otherwise; a server that stops answering fails the call instead of holding it.
inline constexpr std::chrono::milliseconds reply_deadline{120000};
// A missed reply deadline: "no reply within 120 seconds" ("1 second"; one
// below a second in milliseconds).
std::string no_reply_text(std::chrono::milliseconds deadline);

// The reason of OpenSSL's earliest queued error (the queue cleared), or
// "the handshake failed" when none is queued.
std::string openssl_reason();

// Why a TLS handshake with HOST:PORT fails when the server's chain is checked
// against the roots of `ca_file` and its certificate against `host`
// ("certificate verification failed: …", or OpenSSL's reason); none when it
// succeeds or no connection can be made. For a library that keeps no reason
// of its own (libldap over GnuTLS says "(unknown error code)").
std::optional<std::string> tls_handshake_refusal(const std::string& host, const std::string& port, bool numeric_host,
                                                 const std::string& ca_file,
                                                 std::chrono::steady_clock::time_point deadline);

}  // namespace nilvo
