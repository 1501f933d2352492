// The HTTP client against a loopback server that answers from a script of raw
// responses, one per request, over as few connections as the client opens.

#include "nilvo-engine/src/source/http/http.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace nilvo {
namespace {

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }

 private:
  void serve() {
    std::size_t next = 0;
    while (next < replies_.size()) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      ++connections_;
      std::string held;
      char buffer[4096];
      while (next < replies_.size()) {
        const std::size_t end = held.find("\r\n\r\n");
        if (end != std::string::npos) {
          held.erase(0, end + 4);
          const std::string& reply = replies_[next++];
          if (::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
          continue;
        }
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        held.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(peer);
    }
  }

  std::vector<std::string> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

// A response whose first header line continues a header it never had: the
// transport once unfolded it into the previous response's last header, freed by
// then. Such a reply is refused, the connection it came on dropped, and the
// next request served on a new one; the first two shared theirs.
TEST(WebClientTest, LeadingContinuationOnAReusedConnection) {
  ScriptedServer server({
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Last: first\r\n\r\nfirst",
      "HTTP/1.1 200 OK\r\n :\r\nContent-Length: 6\r\n\r\nsecond",
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthird",
  });
  WebClient client;
  const auto first = client.request(WebMethod::get, server.url(), {}, {}, 1 << 20);
  ASSERT_TRUE(first) << web_failure_text(first.error());
  EXPECT_EQ(first->body, "first");
  EXPECT_EQ(first->header("x-last"), "first");
  const auto second = client.request(WebMethod::get, server.url(), {}, {}, 1 << 20);
  ASSERT_FALSE(second);
  EXPECT_EQ(web_failure_text(second.error()), server.url() + ": the reply's headers are malformed");
  const auto third = client.request(WebMethod::get, server.url(), {}, {}, 1 << 20);
  ASSERT_TRUE(third) << web_failure_text(third.error());
  EXPECT_EQ(third->body, "third");
  EXPECT_FALSE(third->header("x-last"));
  EXPECT_EQ(server.connections(), 2);
}

}  // namespace
}  // namespace nilvo
