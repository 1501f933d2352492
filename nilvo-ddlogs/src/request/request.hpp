#pragma once

// The logs search exchange: one POST per page of at most 1000 events, the
// cursor of each answer sent with the next, until the window is exhausted
// or the limit reached. A page that repeats the cursor just sent, or a
// window past 1 GiB of answers, ends the read with an error.

#include "nilvo-ddlogs/src/events/events.hpp"
#include "nilvo-ddlogs/src/target/target.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// {"filter":{"from":…,"to":…[,"query":…]},"page":{"limit":N[,"cursor":…]},"sort":"timestamp"}
std::string ddl_request_body(std::string_view from, std::string_view to, const std::optional<std::string>& query,
                             std::uint64_t page_limit, const std::optional<std::string>& cursor);

struct DdlKeys {
  std::string api;
  std::string application;
};

// Every page of the window; a failure is the text after "logs/events/search: ".
std::expected<std::vector<DdlEntry>, std::string> search_ddl_events(const DdlTarget& target, const DdlKeys& keys,
                                                                    std::uint64_t body_limit = response_text_limit);

}  // namespace nilvo
