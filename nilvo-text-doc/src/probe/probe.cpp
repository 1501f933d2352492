#include "nilvo-text-doc/src/probe/probe.hpp"

#include "nilvo-archive/src/cfb/cfb.hpp"

namespace nilvo {

// A Word 97 file is a compound file; the stream inside is the reader's to check.
bool looks_like_word97(std::string_view bytes) { return is_compound_file(bytes); }

}  // namespace nilvo
