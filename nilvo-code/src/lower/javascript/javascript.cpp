/*
 * Decides which JavaScript syntax nodes become code nodes and fills in their fields.
 * lower_javascript_node finds the table row for the node's kind, starts from the row's construct
 * and traits, and reads further fields as its rule says. Function and class expressions can also
 * take a name from the variable they are assigned to, which lets the model link calls to them.
 * Kinds without a row give none.
 */
#include "nilvo-code/src/lower/javascript/javascript.hpp"

namespace nilvo {

// Named, not anonymous: the per-language rule words must not meet in one unit.
namespace javascript_lowering {

using namespace lowering;

enum JsRule : std::uint8_t { Plain, Call, New, Declaration, Expression, Class, ClassField };

// Function expressions and arrows start as "lambda"; the Expression rule turns them into
// "function" once a name is found.
constexpr LoweringRow javascript_table[] = {
    {"function_declaration", "function", function_traits, Declaration},
    {"generator_function_declaration", "function", function_traits, Declaration},
    {"method_definition", "function", function_traits, Declaration},
    {"function", "lambda", function_traits, Expression},
    {"function_expression", "lambda", function_traits, Expression},
    {"arrow_function", "lambda", function_traits, Expression},
    {"class_declaration", "type", type_traits, Class},
    {"class", "type", type_traits, Class},
    {"class_expression", "type", type_traits, Class},
    {"field_definition", "field", {}, ClassField},
    {"call_expression", "call", call_traits, Call},
    {"new_expression", "call", call_traits, New},
    {"if_statement", "if", conditional_traits, Plain},
    {"switch_statement", "switch", conditional_traits, Plain},
    {"else_clause", "else", {}, Plain},
    {"for_statement", "for", loop_traits, Plain},
    {"for_in_statement", "for", loop_traits, Plain},
    {"while_statement", "while", loop_traits, Plain},
    {"do_statement", "while", loop_traits, Plain},
    {"import_statement", "import", import_traits, Plain},
};

constexpr std::array<std::string_view, 1> javascript_comment_kinds = {"comment"};
// Decorators may stand between a doc comment and its declaration without cutting the two apart.
constexpr std::array<std::string_view, 1> javascript_skip_kinds = {"decorator"};

std::optional<std::string> javascript_doc(const TreeSitterAdapter& tree, std::uint64_t node) {
  return leading_doc(tree, node, javascript_comment_kinds, javascript_skip_kinds, DocMarker::SlashStarStar);
}

std::optional<std::string> bound_name(const TreeSitterAdapter& tree, std::uint64_t node) {
  // Covers "const f = () => 1" first, then "f = () => 1". The node must be the value side, and the
  // name side one of identifier_kinds.
  if (auto name = assigned_name(tree, node, "variable_declarator", "name", "value", identifier_kinds)) return name;
  return assigned_name(tree, node, "assignment_expression", "left", "right", identifier_kinds);
}

}  // namespace javascript_lowering

std::optional<LoweredFields> lower_javascript_node(const TreeSitterAdapter& tree, std::uint64_t node) {
  using namespace javascript_lowering;
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr) return std::nullopt;
  const LoweringRow* row = lowering_row(javascript_table, found->kind);
  if (row == nullptr) return std::nullopt;
  LoweredFields fields = row_fields(*row);
  switch (row->rule) {
    case Declaration:
      fields.name = field_text(tree, node, "name");
      fields.signature = node_signature(tree, node);
      fields.doc = javascript_doc(tree, node);
      fields.n_params = field_parameter_count(tree, node);
      break;
    case Expression:
      // A named function expression bound to a variable takes the variable's name.
      fields.name = bound_name(tree, node);
      // The model indexes only named "function" and "type" nodes as definitions, so this makes
      // calls to the variable resolve. A callback passed as an argument stays an unnamed "lambda".
      if (fields.name) fields.construct = "function";
      fields.signature = node_signature(tree, node);
      fields.n_params = field_parameter_count(tree, node);
      break;
    case Class:
      fields.name = field_text(tree, node, "name");
      // The class's own name wins here, the reverse of function expressions: "const A = class B
      // {}" gives B, and "const A = class {}" gives A.
      if (!fields.name) fields.name = bound_name(tree, node);
      fields.signature = node_signature(tree, node);
      fields.doc = javascript_doc(tree, node);
      break;
    case ClassField:
      // The grammar holds a class field's name under "property", not "name".
      fields.name = field_text(tree, node, "property");
      fields.doc = javascript_doc(tree, node);
      break;
    case Call: fields.callee = field_text(tree, node, "function"); break;
    // "new Foo(1)" has callee "Foo", so it links to the class definition just as a plain call
    // links to a function.
    case New: fields.callee = field_text(tree, node, "constructor"); break;
    case Plain: break;
  }
  return fields;
}

}  // namespace nilvo
