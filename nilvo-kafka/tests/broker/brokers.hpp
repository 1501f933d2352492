#pragma once

// The tests' brokers as children of the test program, each started once:
// the mock cluster of librdkafka (mock_broker.cpp, driven by command lines)
// and the Python fake (fake_broker.py) for the answers the mock cannot give.

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"
#include "nilvo-kafka/src/client/client.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nilvo::testing {

class MockBroker {
 public:
  MockBroker() {
    const std::string program = NILVO_KAFKA_MOCK_BROKER;
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) return;
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) return;
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    port_ = std::atoi(line().c_str());
  }
  ~MockBroker() {
    if (to_ != nullptr) std::fclose(to_);
    if (from_ != nullptr) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  bool running() const noexcept { return port_ > 0; }
  int port() const noexcept { return port_; }
  std::string bootstrap() const { return "127.0.0.1:" + std::to_string(port_); }

  // One command; its answer line ("ok" when it worked). Commands that answer
  // nothing ("produce", "bulk") answer "".
  std::string command(std::string_view text) {
    if (to_ == nullptr) return "no broker";
    std::fwrite(text.data(), 1, text.size(), to_);
    std::fputc('\n', to_);
    std::fflush(to_);
    if (text.starts_with("produce ") || text.starts_with("bulk ")) return "";
    return line();
  }

 private:
  std::string line() {
    std::string out;
    for (int c = std::fgetc(from_); c != EOF && c != '\n'; c = std::fgetc(from_)) out += static_cast<char>(c);
    return out;
  }
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
  int port_ = 0;
};

inline MockBroker& mock_broker() {
  static MockBroker running;
  return running;
}

class FakeBroker {
 public:
  FakeBroker() {
    std::string second = child_.read_line();
    std::istringstream fields(second);
    fields >> tls_port_ >> other_tls_port_ >> dir_;
  }
  bool running() const noexcept { return child_.port() > 0 && tls_port_ > 0; }
  int port() const noexcept { return child_.port(); }
  int tls_port() const noexcept { return tls_port_; }
  int other_tls_port() const noexcept { return other_tls_port_; }
  std::string ca_file() const { return dir_ + "/ca.crt"; }

 private:
  LoopbackChild child_{"nilvo-kafka/tests/broker/fake_broker.py"};
  int tls_port_ = 0;
  int other_tls_port_ = 0;
  std::string dir_;
};

inline FakeBroker& fake_broker() {
  static FakeBroker running;
  return running;
}

// A loopback port that was free a moment ago, so connecting to it is refused.
inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    address.sin_port = 0;
  ::close(fd);
  return ntohs(address.sin_port);
}

// Settings with a recording clock: every wait lands in `waits`, draws come
// from `draws` in turn (0.5 once they run out), nothing really sleeps.
struct TestClock {
  std::vector<double> waits;
  std::vector<double> draws;
  std::size_t next_draw = 0;
  std::vector<std::int16_t> requests;
  std::shared_ptr<KafkaClientHooks> hooks() {
    auto h = std::make_shared<KafkaClientHooks>();
    h->sleep = [this](double s) { waits.push_back(s); };
    h->uniform = [this] { return next_draw < draws.size() ? draws[next_draw++] : 0.5; };
    h->on_request = [this](std::int16_t key, const std::string&) { requests.push_back(key); };
    return h;
  }
};

// Settings for one broker with the clock's hooks; the client id names the
// fake broker's scenario.
inline KafkaClientSettings settings_for(const std::string& broker, TestClock& clock, const std::string& scenario = "") {
  KafkaClientSettings s;
  s.brokers = {broker};
  if (!scenario.empty()) s.client_id = scenario;
  s.hooks = clock.hooks();
  return s;
}

}  // namespace nilvo::testing

#define NILVO_NEED_MOCK_BROKER()                                                                       \
  NILVO_NEED(::nilvo::testing::mock_broker().running()                                                 \
                 ? std::nullopt                                                                        \
                 : std::optional<std::string>(                                                         \
                       "the Kafka mock cluster did not start (install librdkafka-dev: scripts/deps.sh)"))

#define NILVO_NEED_FAKE_BROKER()                                                                       \
  NILVO_NEED(::nilvo::testing::fake_broker().running()                                                 \
                 ? std::nullopt                                                                        \
                 : std::optional<std::string>(                                                         \
                       "the fake Kafka broker did not start (needs .venv and openssl: scripts/deps.sh)"))
