#pragma once

// One curl run per request: "curl -s --url URL CREDENTIALS [-X COMMAND]", the
// configuration text (if any) fed on standard input while both outputs are
// read, through the shared tool runner (output bounded, standard error kept
// to its bound). A failed run is a message: the system's error, "curl exit
// {code}: {standard error, trimmed}" (-1 for a signal) or the bound's; a run
// that succeeds gives curl's output bytes, which `decode_curl_output` turns
// into text under the mount's decoding. curl prints only the untagged lines
// of a command's answer, never the lines of a literal (and cuts long lines and
// long answers), so a section is fetched by its URL (";UID=u;SECTION=s"),
// whose literal curl writes to its output byte for byte, at any size.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-imap/src/target/target.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

std::vector<std::string> curl_argv(std::string_view url, const CurlCredentials& credentials,
                                   std::optional<std::string_view> command);

std::expected<std::string, std::string> run_curl_bytes(std::string_view url, const CurlCredentials& credentials,
                                                       std::optional<std::string_view> command);

// "URL: {decoding error}" when the bytes do not decode.
std::expected<std::string, std::string> decode_curl_output(std::string_view url, const DecodeOptions& decoding,
                                                           std::string_view bytes);

// The two steps together.
std::expected<std::string, std::string> run_curl(std::string_view url, const CurlCredentials& credentials,
                                                 const DecodeOptions& decoding, std::optional<std::string_view> command);

// Every byte of the name's UTF-8 form outside A-Z a-z 0-9 - . / _ ~ as %XX.
std::string percent_encode_path(std::string_view name);

}  // namespace nilvo
