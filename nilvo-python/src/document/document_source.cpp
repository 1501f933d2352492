/*
 * Pairs an adapter with the kind it was made as, and names nodes by path. The factories convert
 * concrete adapters to a shared const Adapter, which needs the full class definitions, as the
 * header only forward-declares them. document_node_locator reads the kind to pick a format's own
 * path form and otherwise falls back to name_path_locator, which needs nothing but name and
 * parent.
 */
#include "nilvo-python/src/document/document_source.hpp"

#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-mount/src/tree/mount_tree.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace nilvo::py {

namespace {

// Deeper than any tree a reader builds; past it the walk is taken to cycle.
constexpr std::size_t kMaxNameDepth = 1u << 16;

}  // namespace

DocumentSource::DocumentSource(DocumentSourceKind kind, std::shared_ptr<const Adapter> adapter) noexcept
    : kind_(kind), adapter_(std::move(adapter)) {}

DocumentSource DocumentSource::json_tree(JsonAdapter tree) {
  // A tree passed by value moves into a new shared object here; the table, XML and HTML factories
  // take a pointer that is shared already.
  return DocumentSource(DocumentSourceKind::json_tree, std::make_shared<const JsonAdapter>(std::move(tree)));
}

DocumentSource DocumentSource::delimited_table(std::shared_ptr<const CsvAdapter> table) {
  return DocumentSource(DocumentSourceKind::delimited_table, std::move(table));
}

DocumentSource DocumentSource::xml_tree(std::shared_ptr<const XmlAdapter> tree) {
  return DocumentSource(DocumentSourceKind::xml_tree, std::move(tree));
}

DocumentSource DocumentSource::html_tree(std::shared_ptr<const HtmlAdapter> tree) {
  return DocumentSource(DocumentSourceKind::html_tree, std::move(tree));
}

DocumentSource DocumentSource::mount_tree(MountTree tree) {
  return DocumentSource(DocumentSourceKind::mount_tree, std::make_shared<const MountTree>(std::move(tree)));
}

DocumentSource DocumentSource::other_source(std::shared_ptr<const Adapter> source) {
  return DocumentSource(DocumentSourceKind::other_source, std::move(source));
}

std::string name_path_locator(const Adapter& source, NodeId node) {
  std::vector<std::string> names;
  std::optional<NodeId> current = node;
  // A visited node counts toward the limit whether it has a name or not, so the walk ends after at
  // most 65536 nodes.
  for (std::size_t steps = 0; current && steps < kMaxNameDepth; ++steps) {
    // A nameless node adds no part: for c under b under a nameless root, the names are c, b and
    // the result is /b/c.
    if (auto name = source.name(*current)) names.push_back(std::move(*name));
    current = source.parent(*current);
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    out += '/';
    out += *it;
  }
  return out.empty() ? std::string("/") : out;
}

std::string document_node_locator(const DocumentSource& source, NodeId node) {
  // The factories pair each kind with its adapter type, so the casts hold.
  const Adapter& adapter = source.adapter();
  switch (source.kind()) {
    case DocumentSourceKind::json_tree:
      return json_node_path(static_cast<const JsonAdapter&>(adapter).tree(), node);
    case DocumentSourceKind::delimited_table: {
      std::string path = csv_node_path(static_cast<const CsvAdapter&>(adapter), node);
      // An empty CSV path becomes /, the same form name_path_locator gives when it meets no names.
      return path.empty() ? std::string("/") : path;
    }
    case DocumentSourceKind::xml_tree:
      return xml_node_path(static_cast<const XmlAdapter&>(adapter).tree(), node);
    case DocumentSourceKind::html_tree:
      return html_node_path(static_cast<const HtmlAdapter&>(adapter), node);
    // These kinds share the name path. With no default label, a compiler that warns on unhandled
    // enumerators points at this switch when a kind is added.
    case DocumentSourceKind::text_model:
    case DocumentSourceKind::mount_tree:
    case DocumentSourceKind::other_source:
      break;
  }
  return name_path_locator(adapter, node);
}

}  // namespace nilvo::py
