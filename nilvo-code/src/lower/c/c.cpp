/*
 * Decides which C syntax nodes become code nodes and fills in their fields. lower_c_node looks up
 * the node's kind in a table, takes the construct and traits from the row, and lets the row's rule
 * choose which fields to read. Names and parameter counts come from walking nested declarators,
 * because C puts a function's or variable's name inside them. A kind without a row gives none.
 */
#include "nilvo-code/src/lower/c/c.hpp"

namespace nilvo {

// Named, not anonymous: the per-language rule words must not meet in one unit.
namespace c_lowering {

using namespace lowering;

// Selects the branch of the switch in lower_c_node, so several kinds can share one way of reading
// fields.
enum CRule : std::uint8_t { Plain, Call, Function, Specifier, Declarator, Named, NamedDoc };

// Prototypes are plain declarations in the grammar and have no row, so only function definitions
// become functions.
constexpr LoweringRow c_table[] = {
    {"function_definition", "function", function_traits, Function},
    {"struct_specifier", "type", type_traits, Specifier},
    {"union_specifier", "type", type_traits, Specifier},
    {"enum_specifier", "type", type_traits, Specifier},
    {"type_definition", "type", type_traits, Declarator},
    {"field_declaration", "field", {}, Declarator},
    {"enumerator", "field", {}, Named},
    {"preproc_def", "constant", {}, NamedDoc},
    {"preproc_function_def", "constant", {}, NamedDoc},
    {"preproc_include", "import", import_traits, Plain},
    {"call_expression", "call", call_traits, Call},
    {"if_statement", "if", conditional_traits, Plain},
    {"switch_statement", "switch", conditional_traits, Plain},
    {"else_clause", "else", {}, Plain},
    {"for_statement", "for", loop_traits, Plain},
    {"while_statement", "while", loop_traits, Plain},
    {"do_statement", "while", loop_traits, Plain},
};

constexpr std::array<std::string_view, 1> c_comment_kinds = {"comment"};

std::optional<std::string> c_doc(const TreeSitterAdapter& tree, std::uint64_t node) {
  // Any comment style counts as documentation, and no node kind is skipped between comment and
  // declaration.
  return leading_doc(tree, node, c_comment_kinds, {}, DocMarker::AnyComment);
}

// The function declarator down the "declarator" fields, its parameters counted.
std::optional<std::uint64_t> c_parameter_count(const TreeSitterAdapter& tree, std::uint64_t node) {
  // For "int *f(int a)" the walk goes from the pointer declarator to the function declarator and
  // counts one parameter. Without a function declarator the answer is none.
  std::optional<std::uint64_t> at = field_child(tree, node, "declarator");
  for (std::uint64_t links = 0; at && links < c_declarator_chain_limit; ++links) {
    const SyntaxNode* current = tree.node(*at);
    if (current == nullptr) return std::nullopt;
    if (current->kind == "function_declarator") {
      const auto parameters = field_child(tree, *at, "parameters");
      if (!parameters) return std::nullopt;
      return count_parameters(tree, *parameters);
    }
    at = field_child(tree, *at, "declarator");
  }
  return std::nullopt;
}

}  // namespace c_lowering

std::optional<std::string> c_declarator_name(const TreeSitterAdapter& tree, std::uint64_t node) {
  std::optional<std::uint64_t> at = field_child(tree, node, "declarator");
  // The bound ends the walk on very deeply nested declarators, which then have no name.
  for (std::uint64_t links = 0; at && links < c_declarator_chain_limit; ++links) {
    const SyntaxNode* current = tree.node(*at);
    if (current == nullptr) return std::nullopt;
    const std::string_view kind = current->kind;
    if (kind == "identifier" || kind == "type_identifier" || kind == "field_identifier") return node_text(tree, *at);
    if (auto next = field_child(tree, *at, "declarator")) {
      at = next;
    } else if (kind.ends_with("_declarator") && current->children.size() == 1) {
      // A parenthesised declarator, as in "(*fp)", has no "declarator" field, so its only child is
      // followed instead.
      at = current->children.front();
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<LoweredFields> lower_c_node(const TreeSitterAdapter& tree, std::uint64_t node) {
  using namespace c_lowering;
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr) return std::nullopt;
  const LoweringRow* row = lowering_row(c_table, found->kind);
  if (row == nullptr) return std::nullopt;
  LoweredFields fields = row_fields(*row);
  switch (row->rule) {
    case Function:
      // Found through the declarators, since a function definition has no name field of its own.
      fields.name = c_declarator_name(tree, node);
      fields.signature = node_signature(tree, node);
      fields.doc = c_doc(tree, node);
      fields.n_params = c_parameter_count(tree, node);
      break;
    case Specifier:
      // A use or a forward declaration names a type without defining it.
      if (!field_child(tree, node, "name") || !field_child(tree, node, "body")) return std::nullopt;
      fields.name = field_text(tree, node, "name");
      fields.doc = c_doc(tree, node);
      break;
    case Declarator:
      // In "typedef struct { int x; } Point;" the name Point comes from here; the struct has no
      // name and gives no node itself.
      fields.name = c_declarator_name(tree, node);
      fields.doc = c_doc(tree, node);
      break;
    case Named: fields.name = field_text(tree, node, "name"); break;
    case NamedDoc:
      fields.name = field_text(tree, node, "name");
      fields.doc = c_doc(tree, node);
      break;
    // Kept as source text: for "ops->run(x)" it is "ops->run", from which the model later takes
    // "run" as the key.
    case Call: fields.callee = field_text(tree, node, "function"); break;
    case Plain: break;
  }
  return fields;
}

}  // namespace nilvo
