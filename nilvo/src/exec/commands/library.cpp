/*
 * Defines Library's defaulted destructor out of line, in this source file.
 */
#include "nilvo/src/exec/commands/library.hpp"

namespace nilvo {

Library::~Library() = default;

}  // namespace nilvo
