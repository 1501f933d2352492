#pragma once

// The handle in which every opened source is shared: copies see the same source, which
// stays open (connections, child processes, caches) until the last copy goes and is
// then released once. The handle answers each operation by asking the source and adds
// nothing: no cache, no check, no re-tagging of ids. Single-threaded like the sources
// it holds: a handle and its copies stay on the thread that opened the source.

#include "nilvo-engine/src/adapter/forwarding_adapter.hpp"

#include <memory>

namespace nilvo {

class SharedSource final : public ForwardingAdapter {
 public:
  // `source` must not be null.
  explicit SharedSource(std::shared_ptr<const Adapter> source) noexcept;
  // Copying adds one share; there is no moved-from state, so a move is a copy.
  SharedSource(const SharedSource& other) noexcept;
  SharedSource& operator=(const SharedSource& other) noexcept;
  ~SharedSource() override;

  // The held source as a share of its own, for holders that outlive this handle.
  const std::shared_ptr<const Adapter>& share() const noexcept { return source_; }

 private:
  std::shared_ptr<const Adapter> source_;
};

}  // namespace nilvo
