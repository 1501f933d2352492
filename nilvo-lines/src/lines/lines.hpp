#pragma once

// The line source: a decoded text as a root (node 0) over its lines (node k for
// the k-th, from 1), each named "line", its text the node's value, the trait
// "blank" when nothing but Unicode white space is in it. The root answers the
// built-in attributes "n-lines" and "n-blank", a line "n" and "blank".
// A line ends at a line feed (with a carriage return just before it); a lone
// carriage return is text. Lines are kept as offsets into the one text, and the
// blank ones are found once, when the source is built.
// Invariants: an id past the last line is no node and answers none and empty;
// the text is kept exactly as handed in (a leading U+FEFF stays in line 1).

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class LinesAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_lines::LinesAdapter";

  // Cuts the text into its lines; `lines_from_text` is the entry.
  explicit LinesAdapter(std::string text);

  std::uint64_t line_count() const noexcept { return spans_.size(); }
  std::uint64_t blank_count() const noexcept { return blanks_; }
  // The k-th line (from 1) without its line end; empty past the last one.
  std::string_view line(NodeId node) const noexcept;

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool is_tree() const override;

 private:
  bool is_line(NodeId node) const noexcept { return node >= 1 && node <= line_count(); }

  struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // before the line end
  };

  std::string text_;
  std::vector<Span> spans_;  // line k at k - 1
  std::vector<bool> blank_;
  std::uint64_t blanks_ = 0;
};

// The text cut after every line feed; cannot fail.
LinesAdapter lines_from_text(std::string text);

}  // namespace nilvo
