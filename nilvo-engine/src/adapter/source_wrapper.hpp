#pragma once

// The engine's hold on any source that is not one of its concrete kinds: one owned
// handle, every operation forwarded unchanged. The wrapper adds nothing: no
// re-tagging, no cache, no check, no defaults of its own.

#include "nilvo-engine/src/adapter/forwarding_adapter.hpp"
#include "nilvo-engine/src/adapter/shared_source.hpp"

#include <memory>

namespace nilvo {

class SourceWrapper final : public ForwardingAdapter {
 public:
  // `source` must not be null (a `std::unique_ptr` converts). The handle may share
  // the source with other holders.
  explicit SourceWrapper(std::shared_ptr<const Adapter> source) noexcept;
  // The handle's source is held directly: the handle itself forwards unchanged, so
  // skipping it changes no answer and saves one indirect call per operation.
  explicit SourceWrapper(const SharedSource& source) noexcept;

  SourceWrapper(const SourceWrapper& other) noexcept;
  SourceWrapper& operator=(const SourceWrapper& other) noexcept;
  ~SourceWrapper() override;

  const std::shared_ptr<const Adapter>& held() const noexcept { return source_; }

 private:
  std::shared_ptr<const Adapter> source_;
};

}  // namespace nilvo
