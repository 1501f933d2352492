#include "nilvo-kubernetes/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow kubernetes_variants[] = {
    {"Kubectl", "kubectl: {}"},
    {"Target", "kubernetes target: {} (expected k8s: or k8s:CONTEXT)"},
};

}  // namespace

KubernetesError KubernetesError::kubectl(std::string message) {
  return {kubernetes_variants, Variant::Kubectl, text_field(std::move(message))};
}
KubernetesError KubernetesError::target(std::string target) {
  return {kubernetes_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
