#pragma once

// Running kubectl for the Kubernetes source: "[--context C] get --raw PATH",
// no shell, both streams captured by the shared tool runner (output and
// standard error bounded there), the whole output read as one strict JSON
// document. Failures are the message of `KubernetesError::kubectl`.

#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

std::expected<Document, std::string> run_kubectl_with(std::string_view program,
                                                      const std::optional<std::string>& context,
                                                      std::string_view path);

}  // namespace nilvo
