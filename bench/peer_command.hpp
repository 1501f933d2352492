#pragma once

// What the benches that time a peer program share: its output, a file to
// give it, and the wall time of one run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace nilvo::bench {

// The standard output of a command; empty when it cannot run.
inline std::string tool_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[65536];
  std::size_t n = 0;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe) ::pclose(pipe);
  return out;
}

inline void write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct CommandTime {
  double seconds = 0;
  bool ok = false;
};

// One run of the command through the shell, its output as it directs.
inline CommandTime timed_command(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), status == 0};
}

}  // namespace nilvo::bench
