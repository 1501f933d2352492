#include "nilvo-kubernetes/src/error/kubernetes_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Kubectl", "kubectl: {}"},
    {"Target", "kubernetes target: {} (expected k8s: or k8s:CONTEXT)"},
};

using V = KubernetesError::Variant;

}  // namespace

KubernetesError KubernetesError::kubectl(std::string message) {
  return {variants, V::Kubectl, text_field(std::move(message))};
}
KubernetesError KubernetesError::target(std::string target) {
  return {variants, V::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
