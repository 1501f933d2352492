#pragma once

// What a caller lets a query cost before anything is read. Only the record
// lives here for now; reading it from text and checking a priced plan against
// it come with plan pricing.

#include <cstdint>
#include <optional>

namespace nilvo {

struct Budget {
  std::optional<std::uint64_t> nodes;     // most nodes the plan may reach
  std::optional<std::uint64_t> bytes;     // most bytes the plan may read
  std::optional<std::uint32_t> requests;  // most requests to remote services
  bool strict = false;                    // refuse plans of unknown or unbounded cost

  friend bool operator==(const Budget&, const Budget&) = default;
};

}  // namespace nilvo
