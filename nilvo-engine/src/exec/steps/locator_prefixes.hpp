#pragma once

// Which of a source's named addresses may begin a node's address, for node
// identity when none of them is the node's address itself.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <string_view>
#include <vector>

namespace nilvo {

// In place, order kept: an entry stays when its address is not empty, does not
// end in a letter or digit of any script (so it ends in a separator: "/", ":",
// "#", ...), and its normalized form (`normalize_url`) begins `node_address`,
// which the caller has normalized. A kept entry holds the normalized form.
void address_prefix_candidates(std::vector<AnchorLocation>& entries, std::string_view node_address);

}  // namespace nilvo
