#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include <array>
#include <string>

namespace nilvo {

namespace {

constexpr std::array<std::string_view, 11> provenance_keys = {
    "provenance", "%provenance", "@provenance", "source",  "path",    "dpid",
    "instant",    "elided",      "origin",      "%origin", "@origin",
};

}  // namespace

std::optional<Value> collect_provenance(const Adapter&, const NodeSample&, std::string_view key) {
  for (std::string_view known : provenance_keys) {
    if (key == known) {
      record_source_error("not yet supported: value provenance ':::" + std::string(key) + "'");
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace nilvo
