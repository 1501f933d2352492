#pragma once

// Lifting a closing "@| table" / "@| pretty" off a parsed query, so that a
// host renders the rows itself instead of the command.

#include "nilvo-engine/src/exec/run/driver.hpp"

namespace nilvo {

// When the query's own pipeline ends in such a stage, the stage is removed
// and the request carries its text-literal arguments (others are skipped),
// every flag off. Otherwise nothing changes and no request is set.
void strip_closing_table(PreparedQuery& prepared);

}  // namespace nilvo
