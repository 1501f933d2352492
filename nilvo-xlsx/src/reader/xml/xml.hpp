#pragma once

// The streaming XML both workbook readers parse with: expat, with namespaces
// resolved, no external-entity handler (no entity ever reads a file or the
// network) and its amplification limits on. Nothing of a document is kept.

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// An element's name: its namespace URI (empty for none) and local name.
struct XmlName {
  std::string_view space;
  std::string_view local;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `attributes` alternates names and values, ending in null.
  virtual void start(XmlName name, const char** attributes) = 0;
  virtual void end(XmlName name) = 0;
  virtual void text(std::string_view) {}

  // Ends the parse with the reason as its failure.
  void fail(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
  }
  const std::string& failure() const noexcept { return failure_; }

 private:
  std::string failure_;
};

// The value of the attribute with this local name (and, when given, a
// namespace URI that contains `space_part`); none when absent.
const char* xml_attribute(const char** attributes, std::string_view local, std::string_view space_part = {});
XmlName split_xml_name(const char* name) noexcept;

// The parse of a whole member; the error names the line and what is wrong.
std::expected<void, std::string> parse_xml_stream(std::string_view document, XmlHandler& handler);

}  // namespace nilvo
