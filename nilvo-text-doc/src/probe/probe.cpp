#include "nilvo-text-doc/src/probe/probe.hpp"

#include "nilvo-archive/src/cfb/cfb.hpp"
#include "nilvo-text-doc/src/container/container.hpp"

namespace nilvo {

// A Word 97 file is a compound file; the stream inside is the reader's to check.
// A Word 2 file is taken too, so that the reader names it rather than the
// markup reading decoding it as text.
bool looks_like_word97(std::string_view bytes) { return is_compound_file(bytes) || is_word2_file(bytes); }

}  // namespace nilvo
