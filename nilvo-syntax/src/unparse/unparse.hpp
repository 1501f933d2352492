#pragma once

// Writes parsed trees back as query text: whole queries, stages and command
// calls, expressions and conditions, paths and their pieces, names. Every
// writer appends into the caller's buffer; the `unparse_…` forms return a
// fresh text. One writer (writer.hpp, internal to this folder) works off an
// explicit task stack, so a tree of any depth is written without recursion.
// Names are written bare when the lexer reads them back as the same single
// word, else as text literals; an operand is put in parentheses wherever the
// parser would otherwise read the text back as a different tree.
// Invariants: writing never fails and keeps no state; what is written parses
// back to the tree it came from (the round-trip tests hold this).

#include "nilvo-syntax/src/parser/ast.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- expressions

void append_expr(const Expr& expr, std::string& out);
std::string unparse_expr(const Expr& expr);

// A bare pipeline (a "piped" whose head is "seed") as its stages alone; any
// other expression as `unparse_expr` writes it.
void append_expr_or_bare_pipeline(const Expr& expr, std::string& out);
std::string unparse_expr_or_bare_pipeline(const Expr& expr);

void append_condition(const Predicate& condition, std::string& out);
std::string unparse_condition(const Predicate& condition);

// "(" text ")", with a blank after "(" when the text starts with a single
// ":" or ";" (so the pair does not read as a trait or shell opener).
void append_parenthesized(std::string_view text, std::string& out);
std::string parenthesize(std::string_view text);

// "(/" pattern "/" flags ")"; with `split_flags`, a leading "(?imsx)" group
// becomes the flags.
void append_regex_literal(std::string_view source, bool split_flags, std::string& out);
std::string write_regex_literal(std::string_view source, bool split_flags);

void append_register(const RecallRef& ref, std::string& out);
std::string write_register(const RecallRef& ref);

// ---------------------------------------------------------------- names

// Property, target and projection names and literal name tests.
void append_query_name(std::string_view name, std::string& out);
std::string quote_query_name(std::string_view name);
// Names of pushes.
void append_push_name(std::string_view name, std::string& out);
std::string quote_push_name(std::string_view name);
// Trait words of a label clause (without a leading "!").
void append_label_word(std::string_view word, std::string& out);
std::string quote_label_word(std::string_view word);

// ---------------------------------------------------------------- paths

// Root, path elements and trailing projection, trailing blanks kept.
void append_path(const Branch& path, std::string& out);
std::string unparse_path(const Branch& path);

// Whether two branch starts are the same part: the same kind and, by kind, the
// same mark name, mark position or node-id expression (by its query text).
bool query_part_equal(const Anchor& a, const Anchor& b);

void append_root(const Anchor& anchor, std::string& out);
std::string unparse_root(const Anchor& anchor);

void append_projection(const Projection& projection, std::string& out);
std::string unparse_projection(const Projection& projection);

void append_path_element(const Step& element, std::string& out);
std::string unparse_path_element(const Step& element);
// Path elements one after another, nothing between.
void append_path_elements(const std::vector<Step>& elements, std::string& out);

void append_step(const PlainStep& step, std::string& out);
std::string unparse_step(const PlainStep& step);

void append_group(const GroupStep& group, std::string& out);
std::string unparse_group(const GroupStep& group);

void append_name_test(const NameTest& test, std::string& out);
std::string unparse_name_test(const NameTest& test);

// An edge step's label selection, "(a && (b || !c))".
void append_name_alternatives(const std::vector<std::vector<LabelTest>>& labels, std::string& out);
std::string unparse_name_alternatives(const std::vector<std::vector<LabelTest>>& labels);

// A trait filter, "<a && (b || !c)>"; nothing when empty.
void append_label_clause(const TraitFilter& traits, std::string& out);
std::string unparse_label_clause(const TraitFilter& traits);

// A bracketed filter, "[2]", "[1..3]", "[::a = 1]".
void append_predicate(const StepFilter& predicate, std::string& out);
std::string unparse_predicate(const StepFilter& predicate);

// ---------------------------------------------------------------- stages and queries

// One pipeline stage, beginning with its own pipe sigil ("| ", "@| ", "+|", "$| ").
void append_stage(const Push& stage, std::string& out);
std::string unparse_stage(const Push& stage);

// "name" or "name(…)", options gathered into one segment at the end.
void append_command_call(const Call& call, std::string& out);
std::string unparse_command_call(const Call& call);

void append_argument(const CommandArg& argument, std::string& out);
std::string unparse_argument(const CommandArg& argument);

// "(…)": a text argument with a next one is a "key = value" pair.
void append_keyed_list(const std::vector<CommandArg>& arguments, std::string& out);
std::string unparse_keyed_list(const std::vector<CommandArg>& arguments);

void append_query(const Query& query, std::string& out);
std::string unparse_query(const Query& query);

// Branches joined by " || "; `followed_by_pipe` says the text after them
// begins with "|", which parenthesizes a last branch ending in a leaf step.
void append_branches(const std::vector<Branch>& branches, bool followed_by_pipe, std::string& out);
std::string unparse_branches(const std::vector<Branch>& branches, bool followed_by_pipe);

}  // namespace nilvo
