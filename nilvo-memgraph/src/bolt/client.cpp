/*
 * Runs statements over Bolt: the client borrows an idle connection or opens one, and keeps it
 * afterwards only if it is still usable. Opening goes through TCP, optional TLS, version handshake
 * and login in that order, since each step talks through the one before it. Requests are packed by
 * PackWriter, cut into chunks and sent; replies are joined from their chunks and decoded by
 * read_packstream. An error that leaves the byte stream in doubt sets broken_, which nothing
 * clears, so that the connection is dropped instead of pooled.
 */
#include "nilvo-memgraph/src/bolt/client.hpp"

#include "nilvo-engine/src/source/socket/socket.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace nilvo {

namespace {

// An OpenSSL function has to be listed here before it can be called through bolt_tls(). Header
// macros are not symbols a library exports, which is why SSL_ctrl stands here for the call that
// sets the TLS host name.
#define NILVO_BOLT_TLS_FUNCTIONS(X) \
  X(SSL_CTX_free) X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_verify) X(SSL_connect) \
  X(SSL_ctrl) X(SSL_free) X(SSL_get_verify_result) X(SSL_new) X(SSL_read) X(SSL_set1_host) X(SSL_set_bio) \
  X(SSL_write) X(TLS_client_method) \
  X(BIO_new) X(BIO_set_data) X(ERR_error_string_n) X(ERR_get_error) X(X509_verify_cert_error_string)
NILVO_LIBRARY_TABLE(BoltTlsFunctions, NILVO_BOLT_TLS_FUNCTIONS)

// libssl, loaded on first use: start_tls loads it.
NILVO_LIBRARY_ACCESS(BoltTlsFunctions, bolt_tls, "tls", "TLS")

}  // namespace


namespace {

// These tags are the signature byte of each message's outer structure, for requests and replies
// alike.
constexpr std::uint8_t msg_hello = 0x01;
constexpr std::uint8_t msg_logon = 0x6A;
constexpr std::uint8_t msg_run = 0x10;
constexpr std::uint8_t msg_pull = 0x3F;
constexpr std::uint8_t msg_reset = 0x0F;
constexpr std::uint8_t msg_goodbye = 0x02;
constexpr std::uint8_t msg_success = 0x70;
constexpr std::uint8_t msg_record = 0x71;
constexpr std::uint8_t msg_ignored = 0x7E;
constexpr std::uint8_t msg_failure = 0x7F;

std::string io_error(std::string_view cause) { return "an IO error occurred: " + std::string(cause); }

// Both texts come from the map in the reply's first field. An entry that is absent or not a string
// leaves its part empty, so a reply without fields still gives a well-formed text.
std::string failure_text(const BoltValue& message) {
  std::string code;
  std::string text;
  if (!message.items.empty()) {
    if (const BoltValue* c = message.items[0].field("code"); c && c->kind == BoltValue::Kind::String) code = c->text;
    if (const BoltValue* m = message.items[0].field("message"); m && m->kind == BoltValue::Kind::String) text = m->text;
  }
  return "Neo4j error `" + code + "`: " + text;
}

// ERR_get_error removes the oldest queued error and returns 0 when the queue is empty, hence the
// fixed text.
std::string tls_error_text() {
  const unsigned long code = bolt_tls().ERR_get_error();
  if (code == 0) return "TLS handshake failed";
  char buffer[256];
  bolt_tls().ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

// The bound holds for a single send or receive call, not for a whole message, so a slow peer that
// keeps delivering bytes does not run into it. 1500 ms becomes 1 second and 500000 microseconds. A
// bound of 0 would switch the socket's time-outs off.
void set_timeout(int fd, std::chrono::milliseconds bound) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(bound.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((bound.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A TCP connection to one of the host's addresses within the bound.
std::expected<int, std::string> connect_tcp(const std::string& host, const std::string& port,
                                            std::chrono::milliseconds bound) {
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are wanted; the loop below tries them in the resolver's order.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
    return std::unexpected("Invalid DNS name: " + host);
  std::string last = "no address";
  // The first address that connects wins. Each one gets the full bound anew: with 30000 ms and two
  // silent addresses, failure comes after about 60 seconds.
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    // Non-blocking, so that connect returns at once with EINPROGRESS and poll can limit the wait.
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    // An address family the machine lacks is passed over, and `last` keeps the text it had.
    if (fd < 0) continue;
    int result = ::connect(fd, at->ai_addr, at->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(bound.count()));
      int error = 0;
      socklen_t length = sizeof error;
      // POLLOUT is also raised when a connect fails, so SO_ERROR decides whether the connection
      // really stands.
      if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        result = 0;
      } else {
        // poll returning 0 sets no errno; ETIMEDOUT is put there so that the strerror below names
        // the time-out.
        errno = ready == 0 ? ETIMEDOUT : error;
      }
    }
    // The socket goes back to blocking, because later reads and writes wait in the call itself and
    // rely on the socket time-outs to end.
    if (result == 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
      ::freeaddrinfo(found);
      return fd;
    }
    // The text is taken before close, which may change errno.
    last = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return std::unexpected("connection error: " + last);
}

}  // namespace

// One socket with its optional TLS layer, carrying one statement at a time. `run` needs an `open`
// that succeeded. Copying is deleted because the destructor releases the handles.
class BoltConnection {
 public:
  BoltConnection() = default;
  ~BoltConnection() {
    // A broken stream may have stopped in the middle of a message, so no goodbye is tried on it.
    // Otherwise the outcome is ignored, as the socket closes next either way.
    if (fd_ >= 0 && !broken_) {
      PackWriter goodbye;
      goodbye.structure(msg_goodbye, 0);
      (void)send_message(goodbye.take());
    }
    // The goodbye above may still need the TLS session, and the session uses the socket, so the
    // descriptor is closed last.
    if (ssl_ != nullptr) bolt_tls().SSL_free(ssl_);
    if (ctx_ != nullptr) bolt_tls().SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
  }
  BoltConnection(const BoltConnection&) = delete;
  BoltConnection& operator=(const BoltConnection&) = delete;

  std::expected<void, std::string> open(const BoltOptions& options) {
    // The last colon splits host from port, which keeps IPv6 addresses whole: "[::1]:7687" gives
    // "[::1]" and "7687", and the brackets are then stripped, since name lookup takes the bare
    // address.
    const std::size_t colon = options.address.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::unexpected("Invalid URI: " + options.address);
    std::string host = options.address.substr(0, colon);
    const std::string port = options.address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto fd = connect_tcp(host, port, options.connect_timeout);
    if (!fd) return std::unexpected(std::move(fd.error()));
    fd_ = *fd;
    // Set before TLS starts, so that the reads and writes of the TLS handshake, the Bolt handshake
    // and the login are bounded too.
    set_timeout(fd_, options.connect_timeout);
    if (options.tls) {
      if (auto made = start_tls(host); !made) return made;
    }
    if (auto shook = handshake(); !shook) return shook;
    if (auto logged = login(options); !logged) return logged;
    // A server that stops answering fails the statement instead of holding it.
    set_timeout(fd_, options.reply_timeout);
    timed_out_ = no_reply_text(options.reply_timeout);
    return {};
  }

  bool broken() const noexcept { return broken_; }

  // One statement's records, every batch pulled; a server failure resets the connection.
  std::expected<BoltResult, std::string> run(const BoltOptions& options, std::string_view statement) {
    PackWriter run;
    // The three fields are the statement, its parameters (an empty map) and a map of extras, which
    // holds "db" only when a database is configured.
    run.structure(msg_run, 3);
    run.text(statement);
    run.map_header(0);
    run.map_header(options.database.empty() ? 0 : 1);
    if (!options.database.empty()) {
      run.text("db");
      run.text(options.database);
    }
    if (auto sent = send_message(run.take()); !sent) return std::unexpected(sent.error());
    // The first pull goes out before the answer to the statement is read, which saves a round
    // trip. If the statement fails, the pull still gets its own answer, and fail_reset has to read
    // past it.
    if (auto sent = send_pull(options.pull_size); !sent) return std::unexpected(sent.error());
    auto header = read_message();
    if (!header) return std::unexpected(header.error());
    if (header->tag != msg_success) return fail_reset(*header);
    BoltResult result;
    if (!header->items.empty()) {
      // Without a "fields" list the columns stay empty, but the rows are still collected.
      if (const BoltValue* fields = header->items[0].field("fields"); fields && fields->kind == BoltValue::Kind::List)
        for (const BoltValue& field : fields->items)
          if (field.kind == BoltValue::Kind::String) result.columns.push_back(field.text);
    }
    // Every record of the statement together, encoded and decoded: a slot per value.
    std::uint64_t budget = bolt_max_record;
    // Each pull is answered by its records and then a success. With a pull size of 200, 450
    // records take three pulls of 200, 200 and 50; the first two successes say has_more, the third
    // ends the loop.
    while (true) {
      auto message = read_message(&budget);
      if (!message) return std::unexpected(message.error());
      if (message->tag == msg_record) {
        if (message->items.empty() || message->items[0].kind != BoltValue::Kind::List) {
          // The remaining records are still on their way, so the connection cannot serve another
          // statement.
          broken_ = true;
          return std::unexpected("conversion error");
        }
        result.rows.push_back(std::move(message->items[0].items));
        continue;
      }
      // A failure between batches discards the rows gathered so far; the caller gets the error
      // alone.
      if (message->tag != msg_success) return fail_reset(*message);
      const BoltValue* more = message->items.empty() ? nullptr : message->items[0].field("has_more");
      // A has_more that is absent or not a boolean counts as the end.
      if (more == nullptr || more->kind != BoltValue::Kind::Boolean || !more->boolean) return result;
      if (auto sent = send_pull(options.pull_size); !sent) return std::unexpected(sent.error());
    }
  }

 private:
  std::expected<void, std::string> start_tls(const std::string& host) {
    // This form of the call loads the library and reports why it could not; it has to come before
    // the other bolt_tls() uses.
    if (std::string error; bolt_tls(error) == nullptr) return std::unexpected(std::move(error));
    ctx_ = bolt_tls().SSL_CTX_new(bolt_tls().TLS_client_method());
    if (ctx_ == nullptr) return std::unexpected("invalid config");
    // The default paths take SSL_CERT_FILE and SSL_CERT_DIR when set.
    bolt_tls().SSL_CTX_set_default_verify_paths(ctx_);
    // With peer verification on, SSL_connect itself fails when the certificate chain is not
    // accepted.
    bolt_tls().SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = bolt_tls().SSL_new(ctx_);
    if (ssl_ == nullptr) return std::unexpected("invalid config");
    // This names the host to the server, so that it can choose its certificate; the next call
    // makes that name part of the certificate check.
    bolt_tls().SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str()));
    bolt_tls().SSL_set1_host(ssl_, host.c_str());
    // OpenSSL's own socket BIO writes with write(), which raises SIGPIPE
    // when the server has closed: this one sends with MSG_NOSIGNAL.
    BIO* bio = bolt_tls().BIO_new(socket_bio_method());
    if (bio == nullptr) return std::unexpected("invalid config");
    // The descriptor's number itself is stored in the pointer, not the address of a variable.
    bolt_tls().BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd_)));
    // One BIO serves both directions and now belongs to ssl_, so SSL_free releases it.
    bolt_tls().SSL_set_bio(ssl_, bio, bio);
    if (bolt_tls().SSL_connect(ssl_) != 1) {
      broken_ = true;
      // The verify result separates a rejected certificate, which gets its own text, from other
      // handshake failures.
      const long verified = bolt_tls().SSL_get_verify_result(ssl_);
      if (verified != X509_V_OK) return std::unexpected(io_error(bolt_tls().X509_verify_cert_error_string(verified)));
      return std::unexpected(io_error(tls_error_text()));
    }
    return {};
  }

  std::expected<void, std::string> handshake() {
    static constexpr unsigned char hello[20] = {0x60, 0x60, 0xB0, 0x17, 0, 2, 2, 5, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    if (auto sent = send_bytes(std::string_view(reinterpret_cast<const char*>(hello), sizeof hello)); !sent)
      return std::unexpected("connection error: " + sent.error());
    std::string chosen;
    if (auto got = receive_bytes(4, chosen); !got) return std::unexpected("connection error: " + got.error());
    // The answer ends with minor, then major: 0 0 2 5 means 5.2. A server that accepts no proposal
    // answers with zeros, which the check below refuses. That check and the proposals in `hello`
    // have to change together.
    major_ = static_cast<unsigned char>(chosen[3]);
    minor_ = static_cast<unsigned char>(chosen[2]);
    if (!(major_ == 5 && minor_ <= 2) && !(major_ == 4 && minor_ == 4)) {
      broken_ = true;
      return std::unexpected("connection error: the server offers no Bolt version this client speaks");
    }
    return {};
  }

  // Writes entries only. The caller's map header must already count them: one without credentials,
  // three with.
  void auth_entries(PackWriter& out, const BoltOptions& options) {
    const bool none = options.user.empty() && options.password.empty();
    out.text("scheme");
    out.text(none ? "none" : "basic");
    if (none) return;
    out.text("principal");
    out.text(options.user);
    out.text("credentials");
    out.text(options.password);
  }

  std::expected<void, std::string> login(const BoltOptions& options) {
    // From 5.1 on, the credentials travel in a logon message of their own; 5.0 and 4.4 expect them
    // in the hello.
    const bool separate = major_ == 5 && minor_ >= 1;
    const bool none = options.user.empty() && options.password.empty();
    PackWriter hello;
    hello.structure(msg_hello, 1);
    // user_agent is one entry; unless logon is separate, the one or three entries of auth_entries
    // are added, giving 2 or 4. A wrong count would make the server misread what follows.
    hello.map_header(separate ? 1 : (none ? 2 : 4));
    hello.text("user_agent");
    hello.text("nilvo/1");
    if (!separate) auth_entries(hello, options);
    if (auto sent = send_message(hello.take()); !sent) return std::unexpected(sent.error());
    if (auto answered = expect_success(); !answered) return answered;
    if (!separate) return {};
    PackWriter logon;
    logon.structure(msg_logon, 1);
    logon.map_header(none ? 1 : 3);
    auth_entries(logon, options);
    if (auto sent = send_message(logon.take()); !sent) return std::unexpected(sent.error());
    return expect_success();
  }

  std::expected<void, std::string> expect_success() {
    auto reply = read_message();
    if (!reply) return std::unexpected(reply.error());
    if (reply->tag == msg_success) return {};
    // Any reply but success ends the login for good; no reset is tried here.
    broken_ = true;
    return std::unexpected(reply->tag == msg_failure ? failure_text(*reply) : "connection error");
  }

  std::expected<void, std::string> send_pull(std::int64_t size) {
    PackWriter pull;
    pull.structure(msg_pull, 1);
    pull.map_header(1);
    pull.text("n");
    pull.integer(size);
    return send_message(pull.take());
  }

  // The server's failure text; the connection is reset for the next statement, or marked broken.
  std::unexpected<std::string> fail_reset(const BoltValue& reply) {
    std::string text = reply.tag == msg_failure ? failure_text(reply) : "conversion error";
    PackWriter reset;
    reset.structure(msg_reset, 0);
    if (!send_message(reset.take())) {
      broken_ = true;
      return std::unexpected(std::move(text));
    }
    // Replies to requests sent before the reset arrive first. After a failed statement the order
    // is failure, ignored (for the pull), success (for the reset): the ignored one is skipped, and
    // the success shows that the stream is in step again.
    while (true) {
      auto message = read_message();
      if (!message) break;
      if (message->tag == msg_success) return std::unexpected(std::move(text));
      if (message->tag == msg_failure) break;
    }
    broken_ = true;
    return std::unexpected(std::move(text));
  }

  std::expected<void, std::string> send_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      long sent = 0;
      if (ssl_ != nullptr) {
        // SSL_write takes its length as an int, so one call is given at most 1 << 30 bytes and the
        // loop sends the rest.
        sent = bolt_tls().SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size() > 1 << 30 ? 1 << 30 : bytes.size()));
        if (sent <= 0) {
          broken_ = true;
          return std::unexpected(io_error(tls_error_text()));
        }
      } else {
        // MSG_NOSIGNAL makes a connection closed by the server an error return instead of a
        // SIGPIPE that would end the process.
        sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
          broken_ = true;
          return std::unexpected(io_error(std::strerror(errno)));
        }
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
  }

  // Appends exactly `count` bytes to `out`. It is resized up front, so after a failure its tail
  // holds bytes that were not received and must not be used.
  std::expected<void, std::string> receive_bytes(std::size_t count, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + count);
    std::size_t have = 0;
    while (have < count) {
      long got = 0;
      if (ssl_ != nullptr) {
        got = bolt_tls().SSL_read(ssl_, out.data() + start + have, static_cast<int>(count - have > 1 << 30 ? 1 << 30 : count - have));
        if (got <= 0) {
          broken_ = true;
          const bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
          return std::unexpected(io_error(timed_out ? timed_out_ : "the connection was closed"));
        }
      } else {
        got = ::recv(fd_, out.data() + start + have, count - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          broken_ = true;
          // A return of 0 is an orderly close and sets no errno, so it is handled before errno is
          // looked at.
          if (got == 0) return std::unexpected(io_error("the connection was closed"));
          // On a blocking socket these codes mean that the receive time-out ran out.
          const bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
          return std::unexpected(io_error(timed_out ? timed_out_ : std::strerror(errno)));
        }
      }
      have += static_cast<std::size_t>(got);
    }
    return {};
  }

  std::expected<void, std::string> send_message(std::string body) {
    std::string framed;
    // Two length bytes go before each chunk and two zero bytes end the message. A body of 70000
    // bytes becomes chunks of 65535 and 4465, 70006 bytes in all, which is just what is reserved.
    framed.reserve(body.size() + body.size() / 65535 * 2 + 4);
    std::string_view rest = body;
    while (!rest.empty()) {
      const std::size_t part = rest.size() < 65535 ? rest.size() : 65535;
      framed.push_back(static_cast<char>(part >> 8));
      framed.push_back(static_cast<char>(part & 0xFF));
      framed.append(rest.substr(0, part));
      rest.remove_prefix(part);
    }
    framed.append(2, '\0');
    return send_bytes(framed);
  }

  // One message's structure; empty messages (keep-alives) are skipped.
  // With a budget, the message's bytes and what they decode to are taken from it.
  std::expected<BoltValue, std::string> read_message(std::uint64_t* budget = nullptr) {
    std::string body;
    while (true) {
      std::string header;
      if (auto got = receive_bytes(2, header); !got) return std::unexpected(got.error());
      const std::size_t size = (static_cast<unsigned char>(header[0]) << 8) | static_cast<unsigned char>(header[1]);
      if (size == 0) {
        // A zero length ends a message once it has a body; before that it is a keep-alive.
        if (body.empty()) continue;
        break;
      }
      // Tested before the chunk is read, so the joined body cannot grow past the limit.
      if (body.size() + size > bolt_max_record) {
        broken_ = true;
        return std::unexpected("conversion error");
      }
      if (auto got = receive_bytes(size, body); !got) return std::unexpected(got.error());
    }
    // An oversized body empties the budget, so the next test reports it like a budget already
    // spent.
    if (budget != nullptr && body.size() > *budget) *budget = 0;
    if (budget != nullptr && *budget == 0) {
      broken_ = true;
      return std::unexpected("conversion error: the records exceed " + std::to_string(bolt_max_record) + " bytes");
    }
    if (budget != nullptr) *budget -= body.size();
    std::optional<BoltValue> value = read_packstream(body, budget);
    // The decoder leaves the budget at 0 when it runs out, which tells too much data from
    // malformed data.
    if (!value && budget != nullptr && *budget == 0) {
      broken_ = true;
      return std::unexpected("conversion error: the records exceed " + std::to_string(bolt_max_record) + " bytes");
    }
    if (!value || value->kind != BoltValue::Kind::Structure) {
      broken_ = true;
      return std::unexpected("conversion error");
    }
    return std::move(*value);
  }

  int fd_ = -1;
  // How a read past its bound reads: the connect's, then the reply deadline's.
  std::string timed_out_ = "timed out";
  // ssl_ also selects the path: while it is null, send_bytes and receive_bytes use the plain
  // socket.
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  unsigned major_ = 0;
  unsigned minor_ = 0;
  bool broken_ = false;
};

const BoltValue* BoltResult::cell(const std::vector<BoltValue>& row, std::string_view column) const {
  // Stops at the shorter of the two lists, so a short row gives null for its absent columns. Of
  // duplicate names the first wins. The pointer leads into `row` and lasts only as long as that
  // element.
  for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i)
    if (columns[i] == column) return &row[i];
  return nullptr;
}

BoltClient::BoltClient(BoltOptions options) : options_(std::move(options)) {}

// Defined here because destroying the idle connections needs the complete BoltConnection, which
// the header only declares.
BoltClient::~BoltClient() = default;

std::expected<std::unique_ptr<BoltConnection>, std::string> BoltClient::acquire() {
  // The connection returned last is taken first. idle_ is changed without a lock, so two runs on
  // one client must not overlap.
  if (!idle_.empty()) {
    std::unique_ptr<BoltConnection> connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
  }
  auto connection = std::make_unique<BoltConnection>();
  if (auto opened = connection->open(options_); !opened) return std::unexpected(std::move(opened.error()));
  return connection;
}

void BoltClient::release(std::unique_ptr<BoltConnection> connection) {
  // A connection that is not kept is destroyed with the parameter, which says goodbye if it is not
  // broken. pool_size limits the idle connections, not those in use.
  if (connection->broken() || idle_.size() >= options_.pool_size) return;
  idle_.push_back(std::move(connection));
}

std::expected<BoltResult, std::string> BoltClient::run(std::string_view statement) {
  // A FAILURE's message is the server's own text, and may quote the password.
  const auto masked = [this](std::string text) {
    CredentialMask mask;
    mask.add(options_.password);
    return std::unexpected(mask.apply(text));
  };
  auto connection = acquire();
  if (!connection) return masked(std::move(connection.error()));
  auto result = (*connection)->run(options_, statement);
  // Released before the result is looked at: a connection that was reset after a server failure
  // can be used again, and release itself drops a broken one.
  release(std::move(*connection));
  if (!result) return masked(std::move(result.error()));
  return result;
}

}  // namespace nilvo
