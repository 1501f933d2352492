#pragma once

// Running gcloud for the Cloud Logging source: the program `NILVO_GCLOUD`
// names (when valid UTF-8) or "gcloud" on the search path, no shell,
// standard input closed, both streams captured by the shared tool runner
// (standard error kept to 64 KiB). The output, at most `output_bound`
// bytes, reads as one strict JSON array.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-gcplogs/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace nilvo {

std::string gcloud_program();

// `arguments` follow the program's name; the failure is a `Gcloud` error.
std::expected<Document, GcplogsError> run_gcloud(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::uint64_t output_bound = tool_output_bound);

}  // namespace nilvo
