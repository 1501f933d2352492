/*
 * Builds and renders the opener's error chain: wrap fills a line and sets it over an existing
 * error as a ContextError, while OpenError answers text queries from the value it shares.
 */
#include "nilvo-open/src/context/open_context.hpp"

namespace nilvo {

std::string OpenError::message() const { return error_->message(); }

std::string OpenError::chain_text() const { return nilvo::chain_text(*error_); }

std::string OpenError::debug_text(bool alternate) const { return error_->debug_text(alternate); }

ContextError::ContextError(std::string label, OpenError cause) : label_(std::move(label)), cause_(std::move(cause)) {}

void ContextError::display(std::string& out) const { out += label_; }

DebugNode ContextError::debug() const {
  return DebugNode::record("ContextError")
      .add("label", DebugNode::text(label_))
      .add("cause", cause_.error().debug());
}

// Points into the value cause_ shares, so the pointer is good only while some handle to that value
// lives.
const ErrorValue* ContextError::cause() const noexcept { return &cause_.error(); }

namespace open_context_detail {

OpenError wrap(OpenError error, std::string_view line_template, const std::string_view* args, std::size_t count) {
  return ContextError(fill_template(line_template, args, count), std::move(error));
}

}  // namespace open_context_detail

}  // namespace nilvo
