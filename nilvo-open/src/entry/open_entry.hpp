#pragma once

// The one entry of the source opener: options after "?" on a plain path, the
// dispatch by directory, scheme prefix, extension and content, and the
// decoded charset shown on the opened source's root.

#include "nilvo-open/src/context/open_context.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct OpenOptions {
  std::optional<std::string> refs_path;
  bool include_hidden = false;
  bool no_ignore = false;
  bool graft = false;
  bool no_graft = false;
  bool allow_shell = false;
};

struct DecodeOutcome {
  std::string charset;
  std::uint64_t replaced = 0;
};

// Made afresh for each target and lent to its route; nothing outlives the call.
struct TargetOptions {
  std::optional<std::string> encoding;    // as written
  std::optional<std::string> references;  // gost | gb7714 | cmos | ams
  std::optional<DecodeOutcome> decode_outcome;
  std::uint8_t has_delimiter = 0;
  char delimiter = 0;
  std::uint8_t decimal = 0;  // 0 point, 1 comma
};

struct OpenedSource {
  std::shared_ptr<const Adapter> adapter;
  std::string kind;
};

// An error of the opener's own: its display is the message.
class OpenMessage final : public ErrorValue {
 public:
  explicit OpenMessage(std::string message) : message_(std::move(message)) {}
  void display(std::string& out) const override { out += message_; }
  DebugNode debug() const override;

 private:
  std::string message_;
};

// An open failure that is just its message.
std::unexpected<OpenError> open_message(std::string text);

OpenResult<OpenedSource> open_entry(std::string_view target, const OpenOptions& options);

// The path to open, `into` filled from the option text of a plain target.
OpenResult<std::string> parse_target_options(std::string_view target, TargetOptions& into);

}  // namespace nilvo
