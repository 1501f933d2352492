#include "nilvo-engine/src/adapter/source_wrapper.hpp"

#include <utility>

namespace nilvo {

// The base only keeps the address; the share it points into is the member below.
SourceWrapper::SourceWrapper(std::shared_ptr<const Adapter> source) noexcept
    : ForwardingAdapter(*source), source_(std::move(source)) {}

SourceWrapper::SourceWrapper(const SharedSource& source) noexcept : SourceWrapper(source.share()) {}

SourceWrapper::SourceWrapper(const SourceWrapper& other) noexcept = default;

SourceWrapper& SourceWrapper::operator=(const SourceWrapper& other) noexcept = default;

SourceWrapper::~SourceWrapper() = default;

}  // namespace nilvo
