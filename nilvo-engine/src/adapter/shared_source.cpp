/*
 * Ties the forwarding base, which works on the source's address, to a share that keeps that
 * address valid for the handle's life.
 */
#include "nilvo-engine/src/adapter/shared_source.hpp"

#include <utility>

namespace nilvo {

SharedSource::SharedSource(std::shared_ptr<const Adapter> source) noexcept
    : ForwardingAdapter(*source), source_(std::move(source)) {}

SharedSource::SharedSource(const SharedSource& other) noexcept = default;

SharedSource& SharedSource::operator=(const SharedSource& other) noexcept = default;

SharedSource::~SharedSource() = default;

}  // namespace nilvo
