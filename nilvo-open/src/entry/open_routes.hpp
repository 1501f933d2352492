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

// The whole file's bytes, read in pieces as it yields them (its declared
// size is not trusted); the error is the platform's.
std::expected<std::string, IoError> read_file_bytes(std::string_view path);

}  // namespace nilvo
