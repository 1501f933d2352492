#include "nilvo-engine/src/exec/commands/library.hpp"

namespace nilvo {

Library::~Library() = default;

}  // namespace nilvo
