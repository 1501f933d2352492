#pragma once

// What a Document holds: one source and the kind it was made as. The kind
// only chooses the locator form and the format word; every kind runs through
// the same evaluator over the adapter interface.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace nilvo {
class CsvAdapter;
class HtmlAdapter;
class JsonAdapter;
class MountTree;
class XmlAdapter;
}  // namespace nilvo

namespace nilvo::py {

enum class DocumentSourceKind : std::uint8_t {
  json_tree = 0,
  delimited_table = 1,
  xml_tree = 2,
  html_tree = 3,
  text_model = 4,
  mount_tree = 5,
  other_source = 6,
};

// Always holds a source: made only through the factories below.
class DocumentSource {
 public:
  static DocumentSource json_tree(JsonAdapter tree);
  static DocumentSource delimited_table(std::shared_ptr<const CsvAdapter> table);
  static DocumentSource xml_tree(std::shared_ptr<const XmlAdapter> tree);
  static DocumentSource html_tree(std::shared_ptr<const HtmlAdapter> tree);
  static DocumentSource mount_tree(MountTree tree);
  // `source` must not be null.
  static DocumentSource other_source(std::shared_ptr<const Adapter> source);

  DocumentSourceKind kind() const noexcept { return kind_; }
  const Adapter& adapter() const noexcept { return *adapter_; }

 private:
  DocumentSource(DocumentSourceKind kind, std::shared_ptr<const Adapter> adapter) noexcept;

  DocumentSourceKind kind_;
  std::shared_ptr<const Adapter> adapter_;
};

// The text path that names `node` within its document; never fails.
std::string document_node_locator(const DocumentSource& source, NodeId node);

// "/" and the names met walking up through `parent`, outermost first. The
// walk is bounded, so a source whose parents cycle still gives an answer.
std::string name_path_locator(const Adapter& source, NodeId node);

}  // namespace nilvo::py
