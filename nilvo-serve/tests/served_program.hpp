#pragma once

// The tests' served programs: scripted.py answering from a plan written into a
// fresh directory, with the log of every request it read.

#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace nilvo::testing {

inline std::string served_script(std::string_view name) {
  return std::string(NILVO_SOURCE_DIR) + "/nilvo-serve/tests/served/" + std::string(name);
}

class ScriptedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("nilvo-serve-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The command that runs scripted.py over `plan` (a JSON text).
  std::string scripted(std::string_view plan) {
    std::ofstream(dir_ / "plan.json") << plan;
    return "python3 '" + served_script("scripted.py") + "' '" + (dir_ / "plan.json").string() + "' '" +
           (dir_ / "log").string() + "'";
  }

  // The requests the program has read, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::ifstream in(dir_ / "log");
    for (std::string line; std::getline(in, line);) {
      auto text = read_json_document(line);
      out.push_back(text && text->is(DocumentKind::String) ? std::string(text->as_string()) : "?" + line);
    }
    return out;
  }

  std::filesystem::path dir_;
};

}  // namespace nilvo::testing

namespace nilvo::testing {

inline constexpr std::string_view hello_request = R"({"op":"hello","typed":true})";
inline constexpr std::string_view format_request = R"({"op":"format","format":"dulm"})";

// A plan for scripted.py: each request's reply texts, and other keys as raw JSON.
class Plan {
 public:
  Plan& reply(std::string_view request, std::string_view text) { return replies(request, {text}); }
  Plan& replies(std::string_view request, std::initializer_list<std::string_view> texts) {
    if (!replies_.empty()) replies_ += ",";
    append_json_quote(request, replies_);
    replies_ += ":[";
    bool first = true;
    for (std::string_view text : texts) {
      if (!first) replies_ += ",";
      first = false;
      append_json_quote(text, replies_);
    }
    replies_ += "]";
    return *this;
  }
  Plan& hello(std::string_view text = "{\"serve\":1}\n") { return reply(hello_request, text); }
  Plan& raw(std::string_view key, std::string_view json) {
    extra_ += ",";
    append_json_quote(key, extra_);
    extra_ += ":";
    extra_ += json;
    return *this;
  }
  Plan& fallback(std::string_view text) {
    std::string quoted;
    append_json_quote(text, quoted);
    return raw("default", quoted);
  }
  std::string text() const { return "{\"replies\":{" + replies_ + "}" + extra_ + "}"; }

 private:
  std::string replies_;
  std::string extra_;
};

}  // namespace nilvo::testing
