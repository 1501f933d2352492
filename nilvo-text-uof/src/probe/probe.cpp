#include "nilvo-text-uof/src/probe/probe.hpp"

namespace nilvo {

bool looks_like_uof(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, uof_probe_bytes);
  return head.find("<UOF") != std::string_view::npos || head.find(":UOF") != std::string_view::npos;
}

}  // namespace nilvo
