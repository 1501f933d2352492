#pragma once

// A loopback stand-in of a network service, run as a child of the test
// process: `.venv/bin/python SCRIPT` (the script given from the repository
// top unless another top is given) prints its port on its first line and
// serves until its standard input closes. Shared by the tests of the network sources; a script that runs a
// real server does its side with loopback_server.py beside this file.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nilvo::testing {

class LoopbackChild {
 public:
  explicit LoopbackChild(std::string_view script_path, std::string_view top = NILVO_SOURCE_DIR) {
    const std::string python = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python";
    const std::string script = std::string(top) + "/" + std::string(script_path);
    int in[2];
    int out[2];
    // Close-on-exec, so a second child never holds this one's input open
    // (it would then wait for an end of input that never comes).
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(in[1]);
      ::close(out[0]);
      return;
    }
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    const std::string first = read_line();
    if (!first.empty()) port_ = std::atoi(first.c_str());
  }
  ~LoopbackChild() {
    if (to_ != nullptr) std::fclose(to_);
    if (from_ != nullptr) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  LoopbackChild(const LoopbackChild&) = delete;
  LoopbackChild& operator=(const LoopbackChild&) = delete;

  int port() const noexcept { return port_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // One line to the child's standard input; false once it is gone.
  bool write_line(std::string_view line) {
    if (to_ == nullptr) return false;
    std::fwrite(line.data(), 1, line.size(), to_);
    std::fputc('\n', to_);
    return std::fflush(to_) == 0;
  }
  // Closes the child's standard input, which tells it to end.
  void close_input() {
    if (to_ != nullptr) std::fclose(to_);
    to_ = nullptr;
  }
  // The child's next line with its line feed; empty once it is gone.
  std::string read_line() {
    std::string line;
    if (from_ == nullptr) return line;
    for (int c = std::fgetc(from_); c != EOF; c = std::fgetc(from_)) {
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
  int port_ = 0;
};

// What a server saw is read after it has seen it: `read()` is asked again
// (every 20 ms) until `done(value)` holds or the limit passes, and its last
// value is returned for the test to assert on, so a late server shows as
// what it saw. The limit is far past what a loaded machine takes.
template <class Read, class Done>
auto poll_until(Read read, Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto value = read();
  while (!done(value) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    value = read();
  }
  return value;
}

// A script that runs a real server with a TLS listener beside the plain one:
// its second line is "TLS_PORT DIRECTORY" (the directory holding ca.crt), or
// the reason no server runs.
class TlsServerChild {
 public:
  explicit TlsServerChild(std::string_view script_path) : child_(script_path) {
    second_line_ = child_.read_line();
    while (!second_line_.empty() && second_line_.back() == '\n') second_line_.pop_back();
    if (running()) {
      const std::size_t space = second_line_.find(' ');
      tls_port_ = std::atoi(second_line_.substr(0, space).c_str());
      if (space != std::string::npos) dir_ = second_line_.substr(space + 1);
    }
  }

  bool running() const noexcept { return child_.port() > 0; }
  // Why no server runs.
  const std::string& failure() const noexcept { return second_line_; }
  int port() const noexcept { return child_.port(); }
  int tls_port() const noexcept { return tls_port_; }
  std::string ca_file() const { return dir_ + "/ca.crt"; }

 private:
  LoopbackChild child_;
  std::string second_line_;
  int tls_port_ = 0;
  std::string dir_;
};

}  // namespace nilvo::testing
