/*
 * Decides through a table whether a Rust syntax node becomes a code node. lower_rust_node finds
 * the row for the node's kind, takes its construct and traits, and lets the row's rule choose
 * which fields to read from the tree; a kind without a row answers none. A kind that fits an
 * existing rule needs only a new row, while a new rule needs an enumerator and a case as well.
 */
#include "nilvo-code/src/lower/rust/rust.hpp"

namespace nilvo {

// Named, not anonymous: the per-language rule words must not meet in one unit.
namespace rust_lowering {

using namespace lowering;

// Being unscoped, the values convert to the std::uint8_t of LoweringRow::rule and serve as case
// labels on it without casts.
enum RustRule : std::uint8_t { Plain, Call, Macro, Function, Item, Impl, NamedDoc, Closure };

// A trait method without a body has a grammar kind that is not listed, so "fn need(&self);" gives
// no node.
constexpr LoweringRow rust_table[] = {
    {"function_item", "function", function_traits, Function},
    {"struct_item", "type", type_traits, Item},
    {"enum_item", "type", type_traits, Item},
    {"union_item", "type", type_traits, Item},
    {"trait_item", "type", type_traits, Item},
    {"type_item", "type", type_traits, Item},
    {"mod_item", "module", module_traits, Item},
    {"impl_item", "impl", {}, Impl},
    {"const_item", "constant", {}, NamedDoc},
    {"static_item", "constant", {}, NamedDoc},
    {"field_declaration", "field", {}, NamedDoc},
    {"enum_variant", "field", {}, NamedDoc},
    {"closure_expression", "lambda", function_traits, Closure},
    {"call_expression", "call", call_traits, Call},
    {"macro_invocation", "call", call_traits, Macro},
    {"if_expression", "if", conditional_traits, Plain},
    {"match_expression", "switch", conditional_traits, Plain},
    {"else_clause", "else", {}, Plain},
    {"for_expression", "for", loop_traits, Plain},
    {"while_expression", "while", loop_traits, Plain},
    {"loop_expression", "loop", loop_traits, Plain},
    {"use_declaration", "import", import_traits, Plain},
};

constexpr std::array<std::string_view, 2> rust_comment_kinds = {"line_comment", "block_comment"};
// Stepping over these keeps a doc comment attached when "#[derive(Debug)]" stands between it and
// the struct.
constexpr std::array<std::string_view, 1> rust_skip_kinds = {"attribute_item"};

std::optional<std::string> rust_doc(const TreeSitterAdapter& tree, std::uint64_t node) {
  return leading_doc(tree, node, rust_comment_kinds, rust_skip_kinds, DocMarker::RustDoc);
}

// 'impl<T> Stack<T>' is named 'Stack'.
std::optional<std::string> implementation_name(const TreeSitterAdapter& tree, std::uint64_t node) {
  const auto type = field_child(tree, node, "type");
  if (!type) return std::nullopt;
  const SyntaxNode* found = tree.node(*type);
  if (found != nullptr && found->kind == "generic_type") {
    // When the inner type is missing, the full text below still provides a name.
    if (auto inner = field_text(tree, *type, "type")) return inner;
  }
  return node_text(tree, *type);
}

}  // namespace rust_lowering

std::optional<LoweredFields> lower_rust_node(const TreeSitterAdapter& tree, std::uint64_t node) {
  using namespace rust_lowering;
  const SyntaxNode* found = tree.node(node);
  if (found == nullptr) return std::nullopt;
  const LoweringRow* row = lowering_row(rust_table, found->kind);
  if (row == nullptr) return std::nullopt;
  LoweredFields fields = row_fields(*row);
  switch (row->rule) {
    case Function:
    case Item:
      fields.name = field_text(tree, node, "name");
      // An item without a body, such as "struct Unit;", gets no signature.
      fields.signature = node_signature(tree, node);
      fields.doc = rust_doc(tree, node);
      // The receiver counts too: "fn f(&self, a: i32)" has 2 parameters.
      if (row->rule == Function) fields.n_params = field_parameter_count(tree, node);
      break;
    case Impl:
      // In "impl T for S" the "type" field is S; the trait shows up only in the signature.
      fields.name = implementation_name(tree, node);
      fields.signature = node_signature(tree, node);
      fields.doc = rust_doc(tree, node);
      break;
    case NamedDoc:
      fields.name = field_text(tree, node, "name");
      fields.doc = rust_doc(tree, node);
      break;
    case Closure:
      // 'let double = |x| x * 2;' gives the function "double" with one parameter, while the
      // closure in "map(|x| x + 1)" has no let around it and stays a lambda.
      fields.name = assigned_name(tree, node, "let_declaration", "pattern", "value", identifier_kinds);
      if (fields.name) fields.construct = "function";
      fields.n_params = field_parameter_count(tree, node);
      break;
    case Call: fields.callee = field_text(tree, node, "function"); break;
    // The "!" lies outside this field, so println!("x") has the callee "println".
    case Macro: fields.callee = field_text(tree, node, "macro"); break;
    case Plain: break;
  }
  return fields;
}

}  // namespace nilvo
