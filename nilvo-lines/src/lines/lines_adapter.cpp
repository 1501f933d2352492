#include "nilvo-lines/src/lines/lines.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

LinesAdapter::LinesAdapter(std::string text) : text_(std::move(text)) {
  const std::string_view all = text_;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t feed = all.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? all.size() : feed;
    // Only a carriage return before a line feed belongs to the line end.
    if (feed != std::string_view::npos && end > start && all[end - 1] == '\r') --end;
    spans_.push_back(Span{start, end});
    const bool blank = trim_white_space(all.substr(start, end - start)).empty();
    blank_.push_back(blank);
    blanks_ += blank ? 1 : 0;
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
}

std::string_view LinesAdapter::line(NodeId node) const noexcept {
  if (!is_line(node)) return {};
  const Span& span = spans_[static_cast<std::size_t>(node - 1)];
  return std::string_view(text_).substr(span.start, span.end - span.start);
}

std::vector<NodeId> LinesAdapter::children(NodeId node) const {
  std::vector<NodeId> out;
  if (node != 0) return out;
  out.reserve(spans_.size());
  for (NodeId id = 1; id <= line_count(); ++id) out.push_back(id);
  return out;
}

std::optional<std::string> LinesAdapter::name(NodeId node) const {
  if (!is_line(node)) return std::nullopt;
  return std::string("line");
}

std::optional<NodeId> LinesAdapter::parent(NodeId node) const { return flat_parent(node, line_count() + 1); }

std::vector<std::string> LinesAdapter::traits(NodeId node) const {
  if (is_line(node) && blank_[static_cast<std::size_t>(node - 1)]) return {"blank"};
  return {};
}

bool LinesAdapter::defines_references() const { return false; }

std::optional<Value> LinesAdapter::default_value(NodeId node) const {
  if (!is_line(node)) return std::nullopt;
  return Value::text(std::string(line(node)));
}

std::optional<Value> LinesAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == 0) {
    if (name == "n-lines") return Value::integer(static_cast<std::int64_t>(line_count()));
    if (name == "n-blank") return Value::integer(static_cast<std::int64_t>(blanks_));
    return std::nullopt;
  }
  if (!is_line(node)) return std::nullopt;
  if (name == "n") return Value::integer(static_cast<std::int64_t>(node));
  if (name == "blank") return Value::boolean(blank_[static_cast<std::size_t>(node - 1)]);
  return std::nullopt;
}

std::span<const std::string_view> LinesAdapter::metadata_names(NodeId node) const {
  if (node != 0 && !is_line(node)) return {};
  return lines_metadata_names(node);
}

bool LinesAdapter::is_tree() const { return true; }

LinesAdapter lines_from_text(std::string text) { return LinesAdapter(std::move(text)); }

}  // namespace nilvo
