/*
 * Forwards requests to the shared client runner and both escapes to one percent encoder, so "a/b"
 * is sent as "a%2Fb".
 */
#include "nilvo-gitlab/src/runner/runner.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"

namespace nilvo {

std::expected<Document, std::string> run_glab(std::string_view program, std::string_view path) {
  return run_gh(program, path);
}

std::string encode_path(std::string_view path) { return percent_encode_segment(path); }

std::string encode_query_value(std::string_view text) { return percent_encode_segment(text); }

}  // namespace nilvo
