/*
 * Checks the text forms of errors: the short display, the structured debug form, and the name and
 * code of each kind. An error is built as a lexer error, an application error or a plain message,
 * and each has its own layout. The later tables are indexed by enumerator value, so their row
 * order has to match the enums.
 */
#include "tulm/src/error/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

TEST(TulmError, Displays) {
  struct Case {
    TulmError error;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {TulmError::lex({LexError::MissingFinalEol, 0}), "MISSING_FINAL_EOL_ERROR",
       "Lex(LexErrorAt { error: MissingFinalEol, line: 0 })"},
      {TulmError::lex({LexError::InvalidKey, 7}), "INVALID_KEY_ERROR (line 7)",
       "Lex(LexErrorAt { error: InvalidKey, line: 7 })"},
      {TulmError::app({ErrorCode::SchemaResolution, 0, ""}), "SchemaResolutionError",
       "App(AppErrorAt { error: SchemaResolution, line: 0, context: \"\" })"},
      {TulmError::app({ErrorCode::SchemaResolution, 3, "x"}), "SchemaResolutionError: x (line 3)",
       "App(AppErrorAt { error: SchemaResolution, line: 3, context: \"x\" })"},
      {TulmError::app({ErrorCode::FormatKind, 0, ""}), "FORMAT_KIND_ERROR",
       "App(AppErrorAt { error: FormatKind, line: 0, context: \"\" })"},
      {TulmError::app({ErrorCode::TypeMismatch, 9, "a \"b\""}), "TypeMismatchError: a \"b\" (line 9)",
       "App(AppErrorAt { error: TypeMismatch, line: 9, context: \"a \\\"b\\\"\" })"},
      {TulmError::other("ambiguous named type &t: defined in a and b"), "ambiguous named type &t: defined in a and b",
       "Other(\"ambiguous named type &t: defined in a and b\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(TulmError, CodeTables) {
  EXPECT_EQ(error_code_text(ErrorCode::MetadataWithoutTarget), "MetadataWithoutTargetError");
  EXPECT_EQ(error_code_text(ErrorCode::CollationUnsupported), "CollationUnsupportedError");
  EXPECT_EQ(error_code_name(ErrorCode::UnitConversion), "UnitConversion");
  // This kind exists in both enums and must give the same text from either, which is why its
  // application code does not follow the naming pattern of the others.
  EXPECT_EQ(error_code_text(ErrorCode::FormatKind), lex_error_code(LexError::FormatKind));
  EXPECT_EQ(lex_error_code(LexError::Bom), "BOM_ERROR");
  EXPECT_EQ(lex_error_code(LexError::InvalidConstraint), "INVALID_CONSTRAINT_ERROR");
  // Every application code but the shared one ends in "Error".
  for (int k = 0; k <= static_cast<int>(ErrorCode::CollationUnsupported); ++k) {
    // Casting each integer from 0 up is valid only while the enumerators are contiguous and
    // CollationUnsupported is the last one.
    const auto code = static_cast<ErrorCode>(k);
    // The shared code is in capitals and would fail the suffix check below.
    if (code == ErrorCode::FormatKind) continue;
    EXPECT_EQ(std::string(error_code_text(code)), std::string(error_code_name(code)) + "Error");
  }
  // The line number takes part in equality, so two errors of the same kind on different lines are
  // not equal.
  EXPECT_NE(TulmError::lex({LexError::InvalidKey, 1}), TulmError::lex({LexError::InvalidKey, 2}));
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// Every kind with its name and code, in the fixed order the values keep.
TEST(TulmError, KindsInOrder) {
  // The row number is the enumerator's value, so Bom must be 0 and InvalidConstraint 11. Moving an
  // enumerator makes the rows it shifts fail.
  const char* const lex[][2] = {
      {"Bom", "BOM_ERROR"},
      {"InvalidUtf8", "INVALID_UTF8_ERROR"},
      {"InvalidCharacter", "INVALID_CHARACTER_ERROR"},
      {"MissingFinalEol", "MISSING_FINAL_EOL_ERROR"},
      {"InvalidVersion", "INVALID_VERSION_ERROR"},
      {"UnsupportedVersion", "UNSUPPORTED_VERSION_ERROR"},
      {"FormatKind", "FORMAT_KIND_ERROR"},
      {"EmptyKey", "EMPTY_KEY_ERROR"},
      {"MissingOperator", "MISSING_OPERATOR_ERROR"},
      {"InvalidKey", "INVALID_KEY_ERROR"},
      {"InvalidDirective", "INVALID_DIRECTIVE_ERROR"},
      {"InvalidConstraint", "INVALID_CONSTRAINT_ERROR"},
  };
  for (std::size_t k = 0; k < std::size(lex); ++k) {
    const auto kind = static_cast<LexError>(k);
    EXPECT_EQ(lex_error_name(kind), lex[k][0]) << k;
    EXPECT_EQ(lex_error_code(kind), lex[k][1]) << k;
    // A lexer error has no context, so the display is only the code and the line.
    EXPECT_EQ(TulmError::lex({kind, 4}).display(), std::string(lex[k][1]) + " (line 4)");
  }
  // Ties the table's length to the last enumerator: 11 + 1 = 12 rows. A kind added at the end
  // needs a new row and its name in this line.
  EXPECT_EQ(static_cast<std::size_t>(LexError::InvalidConstraint) + 1, std::size(lex));

  // The codes are written out in full instead of being built from the names, because FormatKind
  // does not end in "Error". Rows follow the enum's order here as well.
  const char* const app[][2] = {
      {"MetadataWithoutTarget", "MetadataWithoutTargetError"},
      {"UndefinedReference", "UndefinedReferenceError"},
      {"VariableContext", "VariableContextError"},
      {"VerbatimContext", "VerbatimContextError"},
      {"DelimiterCollision", "DelimiterCollisionError"},
      {"SchemaDuplicateKey", "SchemaDuplicateKeyError"},
      {"SchemaInheritanceCycle", "SchemaInheritanceCycleError"},
      {"SchemaDelegation", "SchemaDelegationError"},
      {"DelegationSchema", "DelegationSchemaError"},
      {"SchemaOptionalWithoutDefault", "SchemaOptionalWithoutDefaultError"},
      {"SchemaResolution", "SchemaResolutionError"},
      {"RegistryStrict", "RegistryStrictError"},
      {"RequiredFieldSchema", "RequiredFieldSchemaError"},
      {"DuplicateKeySchema", "DuplicateKeySchemaError"},
      {"UndefinedFieldStrictSchema", "UndefinedFieldStrictSchemaError"},
      {"ProvenanceSchema", "ProvenanceSchemaError"},
      {"FormatKind", "FORMAT_KIND_ERROR"},
      {"TypeMismatch", "TypeMismatchError"},
      {"UnitConversion", "UnitConversionError"},
      {"ConstraintViolation", "ConstraintViolationError"},
      {"UniquenessViolation", "UniquenessViolationError"},
      {"IncompleteMapping", "IncompleteMappingError"},
      {"ReferentialIntegrity", "ReferentialIntegrityError"},
      {"CardinalityViolation", "CardinalityViolationError"},
      {"CollationUnsupported", "CollationUnsupportedError"},
  };
  for (std::size_t k = 0; k < std::size(app); ++k) {
    const auto kind = static_cast<ErrorCode>(k);
    EXPECT_EQ(error_code_name(kind), app[k][0]) << k;
    EXPECT_EQ(error_code_text(kind), app[k][1]) << k;
    EXPECT_EQ(TulmError::app({kind, 2, "c"}).display(), std::string(app[k][1]) + ": c (line 2)");
    // This function gives the inner form alone, without the "App(...)" that the debug text of a
    // TulmError puts around it.
    EXPECT_EQ(app_error_debug({kind, 2, "c"}), "AppErrorAt { error: " + std::string(app[k][0]) +
                                                   ", line: 2, context: \"c\" }");
  }
  // CollationUnsupported has the value 24, which matches the 25 rows.
  EXPECT_EQ(static_cast<std::size_t>(ErrorCode::CollationUnsupported) + 1, std::size(app));
}

}  // namespace
}  // namespace nilvo
