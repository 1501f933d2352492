#pragma once

// Which source a target opens as. Routes whose readers are not in this build
// refuse with "not yet supported: route '{name}'".

#include "nilvo-open/src/entry/open_entry.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

OpenResult<OpenedSource> open_source(std::string_view path, const OpenOptions& options, TargetOptions& target);

// The whole text of a file ("-" is standard input), decoded under the
// target's encoding= label; the outcome is recorded in `target`.
OpenResult<std::string> read_text_source(std::string_view path, TargetOptions& target);

// PATH?key=value&... for the document routes: encoding= and references=.
OpenResult<std::string> parse_document_target(std::string_view target, TargetOptions& into);

// One "key=value" piece of the options after "?"; `has_value` is false for a
// piece without "=". Empty pieces are left out.
struct TargetOption {
  std::string_view piece;
  std::string_view key;
  std::string_view value;
  bool has_value = false;
};

// The pieces between "&", in order.
std::vector<TargetOption> split_target_options(std::string_view options);

// The extension of the last path component, ASCII letters lowered; none when
// the component has no "." past its first character or it is not UTF-8.
std::optional<std::string> lowered_extension(std::string_view path);

}  // namespace nilvo
