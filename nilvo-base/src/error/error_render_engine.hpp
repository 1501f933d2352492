#pragma once

// The engine's own error types as error values, for the kinds and contexts
// that embed them. Only for packages that link the engine.

#include "nilvo-base/src/error/error_render.hpp"
#include "nilvo-base/src/encoding/decode.hpp"
#include "nilvo-base/src/query_error.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// `NilvoError { kind: Parse, message: "…", hint: None, at: Some(12), source: None }`,
// the nested `source` by the same rule.
DebugNode query_error_debug_node(const QueryError& error);

// `NotUtf8 { offset: 5 }` or `UnknownLabel("x")`.
inline DebugNode text_decode_error_debug_node(const TextDecodeError& error) {
  if (const auto* unknown = std::get_if<TextDecodeError::UnknownLabel>(&error.variant)) {
    return DebugNode::tuple("UnknownLabel").add(DebugNode::text(unknown->label));
  }
  const auto& bad = std::get<TextDecodeError::NotUtf8>(error.variant);
  return DebugNode::record("NotUtf8").add("offset", DebugNode::number(bad.offset));
}

// A `QueryError` as an error value. Its display already holds the nested
// errors, and its cause is the nested `source` all the same, so a chain text
// shows a nested error twice, as it does for every variant that both prints
// and keeps its inner error.
class QueryErrorValue final : public ErrorValue {
 public:
  explicit QueryErrorValue(QueryError error) {
    auto chain = std::make_shared<Chain>();
    chain->root = std::move(error);
    std::size_t nested = 0;
    for (const QueryError* e = chain->root.cause(); e != nullptr; e = e->cause()) ++nested;
    chain->levels.resize(nested);
    const QueryError* e = chain->root.cause();
    for (std::size_t i = 0; i < nested; ++i, e = e->cause()) {
      chain->levels[i].error = e;
      chain->levels[i].next = i + 1 < nested ? &chain->levels[i + 1] : nullptr;
    }
    chain_ = std::move(chain);
  }

  const QueryError& error() const noexcept { return chain_->root; }

  void display(std::string& out) const override { chain_->root.append_display(out); }
  DebugNode debug() const override { return query_error_debug_node(chain_->root); }
  const ErrorValue* cause() const noexcept override {
    return chain_->levels.empty() ? nullptr : &chain_->levels.front();
  }

 private:
  // A nested error of the chain; lives as long as the chain it points into.
  struct Level final : ErrorValue {
    const QueryError* error = nullptr;
    const Level* next = nullptr;
    void display(std::string& out) const override { error->append_display(out); }
    DebugNode debug() const override { return query_error_debug_node(*error); }
    const ErrorValue* cause() const noexcept override { return next; }
  };
  struct Chain {
    QueryError root;
    std::vector<Level> levels;  // sized once; the levels point at each other
  };

  std::shared_ptr<const Chain> chain_;
};

class TextDecodeErrorValue final : public ErrorValue {
 public:
  explicit TextDecodeErrorValue(TextDecodeError error) : error_(std::move(error)) {}
  const TextDecodeError& error() const noexcept { return error_; }

  void display(std::string& out) const override { error_.display(out); }
  DebugNode debug() const override { return text_decode_error_debug_node(error_); }

 private:
  TextDecodeError error_;
};

}  // namespace nilvo
