#pragma once

// Running the GitLab client: the shared client runner with the program from
// NILVO_GLAB (else "glab"), and the escaping that keeps each group, project,
// repository path, username and ref one segment or one query value.

#include "nilvo-github/src/runner/runner.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// "api PATH" through the shared runner; the error is the whole message.
std::expected<Document, std::string> run_glab(std::string_view program, std::string_view path);

// The whole text as one segment: "/" is "%2F", "." alone "%2E".
std::string encode_path(std::string_view path);
std::string encode_query_value(std::string_view text);

}  // namespace nilvo
