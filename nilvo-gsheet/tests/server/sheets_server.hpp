#pragma once

// The fake Sheets service (sheets_server.py) as a child of the test process:
// its port read from its first line, each scenario written as one line and
// acknowledged, stopped by closing its standard input.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nilvo::testing {

class SheetsServer {
 public:
  SheetsServer() {
    const std::string python = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python";
    const std::string script = std::string(NILVO_SOURCE_DIR) + "/nilvo-gsheet/tests/server/sheets_server.py";
    int in[2];
    int out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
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
    char line[32] = {};
    if (from_ != nullptr && std::fgets(line, sizeof line, from_) != nullptr) port_ = std::atoi(line);
  }
  ~SheetsServer() {
    if (to_ != nullptr) std::fclose(to_);
    if (from_ != nullptr) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  SheetsServer(const SheetsServer&) = delete;
  SheetsServer& operator=(const SheetsServer&) = delete;

  int port() const noexcept { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The scenario (JSON; its line feeds are sent as spaces), in force once
  // this returns.
  bool set_up(std::string scenario) {
    if (to_ == nullptr || from_ == nullptr) return false;
    for (char& c : scenario)
      if (c == '\n') c = ' ';
    std::fputs(scenario.c_str(), to_);
    std::fputc('\n', to_);
    std::fflush(to_);
    char line[32] = {};
    return std::fgets(line, sizeof line, from_) != nullptr && std::string(line) == "ready\n";
  }

 private:
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
  int port_ = 0;
};

// One server for the whole test program.
inline SheetsServer& sheets_server() {
  static SheetsServer running;
  return running;
}

}  // namespace nilvo::testing
