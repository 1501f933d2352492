#pragma once

// Running the GitHub client for the GitHub source: "PROGRAM api PATH", no
// shell, standard input closed, both streams captured by the shared tool
// runner; the whole output read as one strict JSON document. A path is built
// only from escaped segments and decimal numbers, so no name reaches the
// client as an option. The pager asks 100 entries a page and stops at a
// short page, a page that is no array, a failure, or the page bound.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A record shared between a node and its callers: a document read once, or
// an entry of a page aliasing the page's ownership.
using SharedJson = std::shared_ptr<const Document>;

// One request; the error is the whole message ("running …", "api …", "decoding …").
std::expected<Document, std::string> run_gh(std::string_view program, std::string_view path);

// "/a/b": each segment escaped apart, the "/" between them kept.
std::string escaped_path(std::string_view path);

using GhRun = std::function<std::expected<Document, std::string>(const std::string& path)>;

inline constexpr std::uint64_t kMaxListedPages = 10'000;

// Every entry of the pages of `path`, in order. A failed first page gives
// nothing and a notice; a later failure or the page bound records
// "{word}: listing {path} truncated at page {n}: {message}".
std::vector<SharedJson> list_paged(const GhRun& run, std::string_view path, std::string_view word);

// One request's answer as a shared record; a failure gives none and the
// notice "{word}: {path}: {message}", the caller dropping what it asked for.
SharedJson fetched_record(std::string_view word, std::string_view path, std::expected<Document, std::string> answer);

}  // namespace nilvo
