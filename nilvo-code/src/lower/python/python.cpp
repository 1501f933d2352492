/*
 * Decides for one syntax node at a time whether it becomes a code node, through a chain of tests
 * on its grammar kind that ends in none. lower_python_node starts from the construct and traits
 * set by plain and adds what the kind needs: a callee for calls, a bound name for lambdas, and a
 * name, signature and docstring for definitions. The helpers read the tree again by node id, and
 * nothing is kept between calls.
 */
#include "nilvo-code/src/lower/python/python.hpp"

#include <array>

namespace nilvo {

namespace {

using namespace lowering;

LoweredFields plain(std::string_view construct, std::span<const std::string_view> traits) {
  LoweredFields fields;
  fields.construct = construct;
  fields.traits = traits;
  return fields;
}

// The bare "*" and "/" of a parameter list are named nodes of the grammar but
// no parameters: they are not counted.
std::optional<std::uint64_t> python_parameter_count(const TreeSitterAdapter& tree, std::uint64_t node) {
  const auto counted = field_parameter_count(tree, node);
  if (!counted) return std::nullopt;
  std::uint64_t separators = 0;
  // A value in counted means the "parameters" child was found, so the optional read again here is
  // not empty.
  for (std::uint64_t child : tree.node(*field_child(tree, node, "parameters"))->children) {
    const SyntaxNode* each = tree.node(child);
    if (each != nullptr && (each->kind == "keyword_separator" || each->kind == "positional_separator")) ++separators;
  }
  // This cannot wrap below zero, because field_parameter_count has already counted each separator
  // as a child. For "def f(a, *, b)" it is 3 - 1 = 2.
  return *counted - separators;
}

// Null in gives null out, so a caller can pass on a lookup without testing it first.
const SyntaxNode* first_child(const TreeSitterAdapter& tree, const SyntaxNode* node) {
  if (node == nullptr || node->children.empty()) return nullptr;
  return tree.node(node->children.front());
}

}  // namespace

std::optional<std::string> python_docstring(const TreeSitterAdapter& tree, std::uint64_t definition) {
  const auto body = field_child(tree, definition, "body");
  if (!body) return std::nullopt;
  const SyntaxNode* statement = first_child(tree, tree.node(*body));
  if (statement == nullptr || statement->kind != "expression_statement") return std::nullopt;
  const SyntaxNode* string = first_child(tree, statement);
  if (string == nullptr || string->kind != "string") return std::nullopt;
  std::string_view text = syntax_node_text(tree, statement->children.front());
  // Prefix letters may be combined and in either case, as in Rb"...". They have to go first, since
  // the quotes are only looked for at the very front.
  while (!text.empty() && std::string_view("rbufRBUF").find(text.front()) != std::string_view::npos)
    text.remove_prefix(1);
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  std::string doc;
  bool first_line = true;
  for (std::string_view line : trimmed_code_lines(text)) {
    if (!first_line) doc += '\n';
    first_line = false;
    doc += line;
  }
  const std::size_t first = doc.find_first_not_of('\n');
  // A string of nothing but white space has only line breaks left by now and counts as no
  // docstring.
  if (first == std::string::npos) return std::nullopt;
  doc.erase(0, first);
  // The search cannot miss, as a character other than a line break was found above.
  doc.erase(doc.find_last_not_of('\n') + 1);
  return doc;
}

std::optional<LoweredFields> lower_python_node(const TreeSitterAdapter& tree, std::uint64_t node) {
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr) return std::nullopt;
  const std::string_view kind = found->kind;
  if (kind == "call") {
    LoweredFields fields = plain("call", call_traits);
    fields.callee = field_text(tree, node, "function");
    return fields;
  }
  if (kind == "lambda") {
    LoweredFields fields = plain("lambda", function_traits);
    fields.name = assigned_name(tree, node, "assignment", "left", "right", identifier_kinds);
    // Only a bound lambda changes construct: "add = lambda a: a" becomes the function add, while a
    // lambda passed as an argument stays a lambda.
    if (fields.name) fields.construct = "function";
    fields.n_params = python_parameter_count(tree, node);
    return fields;
  }
  // Each elif_clause becomes an "if" node of its own.
  if (kind == "if_statement" || kind == "elif_clause") return plain("if", conditional_traits);
  if (kind == "match_statement") return plain("switch", conditional_traits);
  if (kind == "else_clause") return plain("else", {});
  if (kind == "for_statement") return plain("for", loop_traits);
  if (kind == "while_statement") return plain("while", loop_traits);
  if (kind == "import_statement" || kind == "import_from_statement") return plain("import", import_traits);
  const bool is_class = kind == "class_definition";
  if (is_class || kind == "function_definition") {
    LoweredFields fields = is_class ? plain("type", type_traits) : plain("function", function_traits);
    fields.name = field_text(tree, node, "name");
    fields.signature = node_signature(tree, node);
    fields.doc = python_docstring(tree, node);
    if (!is_class) fields.n_params = python_parameter_count(tree, node);
    return fields;
  }
  // The walk still visits what lies inside a node refused here, so a function below a decorator
  // wrapper is found on its own turn.
  return std::nullopt;
}

}  // namespace nilvo
