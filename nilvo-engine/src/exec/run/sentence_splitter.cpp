/*
 * Defines the virtual destructor out of line, in one translation unit.
 */
#include "nilvo-engine/src/exec/run/sentence_splitter.hpp"

namespace nilvo {

SentenceSplitter::~SentenceSplitter() = default;

}  // namespace nilvo
