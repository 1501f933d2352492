#pragma once

// The adapter folder's internal header: a source read from decoded text, with
// what decoding found. At the inner root, `metadata` answers "encoding" (the
// charset label) and "replaced" (how many undecodable sequences were replaced).
// Everything else, `metadata_names` included, is the inner source's answer.
// Kept out of adapter.hpp because the opener still declares a file-local class
// of the same name, which a public one would make ambiguous there.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace nilvo {

class EncodingAdapter final : public ForwardingAdapter {
 public:
  // `inner` must not be null.
  EncodingAdapter(std::string charset, std::unique_ptr<const Adapter> inner, std::uint64_t replaced) noexcept;
  ~EncodingAdapter() override;

  const std::string& charset() const noexcept { return charset_; }
  std::uint64_t replaced() const noexcept { return replaced_; }

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;

 private:
  std::string charset_;
  std::unique_ptr<const Adapter> owned_;  // what `inner()` answers through
  std::uint64_t replaced_;
};

}  // namespace nilvo
