#pragma once

// Helpers of the run-context tests: a fresh thread (so a test starts from a
// fresh run context and fresh per-thread caches), a query parsed from its
// text, a path operand parsed likewise, and a small library.

#include "nilvo-engine/src/exec/commands/library.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace nilvo::testing {

template <typename Body>
void on_fresh_thread(Body body) {
  std::thread worker(body);
  worker.join();
}

// The whole query text parsed, or a test failure.
inline std::optional<Query> parse_text(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) {
    ADD_FAILURE() << text << ": " << lexed.error().display();
    return std::nullopt;
  }
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) {
    ADD_FAILURE() << text << ": " << query.error().display();
    return std::nullopt;
  }
  return std::move(*query);
}

// The first branch of a parsed query ("/a/*::v") as a path operand that walks
// from the node in hand instead of the root.
inline Expr relative_path(std::string_view text) {
  std::optional<Query> query = parse_text(text);
  if (!query || query->branches.empty()) return Expr(ExprLiteral{Value()});
  Branch branch = std::move(query->branches.front());
  branch.anchor = Anchor(AnchorKind::None);
  return Expr(ExprPath{std::move(branch)});
}

// A library with fixed declarations; it counts how often it is asked.
class TestLibrary final : public Library {
 public:
  explicit TestLibrary(std::string name, std::optional<std::string> unusable = std::nullopt)
      : name_(std::move(name)), unusable_(std::move(unusable)) {}

  TestLibrary& declare(CommandSynopsis synopsis) {
    std::string key = synopsis.name;
    commands_.insert_or_assign(std::move(key), std::move(synopsis));
    return *this;
  }

  std::string_view name() const override { return name_; }

  std::expected<CommandSynopsis, std::string> command(std::string_view command) const override {
    ++command_asks;
    auto it = commands_.find(std::string(command));
    if (it == commands_.end()) return std::unexpected(name_ + " has no command '" + std::string(command) + "'");
    return it->second;
  }

  std::expected<Value, LibraryError> call(std::string_view, CommandCall) override {
    return std::unexpected(LibraryError{true, "not callable in tests"});
  }

  std::optional<std::string> check_usable() const override {
    ++usable_asks;
    return unusable_;
  }

  mutable int command_asks = 0;
  mutable int usable_asks = 0;

 private:
  std::string name_;
  std::optional<std::string> unusable_;
  std::map<std::string, CommandSynopsis> commands_;
};

}  // namespace nilvo::testing
