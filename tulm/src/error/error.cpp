#include "tulm/src/error/error.hpp"

#include <array>

namespace nilvo {

namespace {

struct Names {
  std::string_view name;
  std::string_view code;
};

constexpr std::array<Names, 12> lex_table = {{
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
}};

constexpr std::array<Names, 25> app_table = {{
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
}};

template <std::size_t N, typename Kind>
const Names& names_of(const std::array<Names, N>& table, Kind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return table[index < N ? index : 0];
}

// A text in double quotes, with quotes and backslashes escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

void append_line(std::string& out, std::size_t line) {
  if (line != 0) out += " (line " + std::to_string(line) + ")";
}

}  // namespace

std::string_view lex_error_name(LexError error) noexcept { return names_of(lex_table, error).name; }

std::string_view lex_error_code(LexError error) noexcept { return names_of(lex_table, error).code; }

std::string lex_error_display(const LexErrorAt& error) {
  std::string out(lex_error_code(error.error));
  append_line(out, error.line);
  return out;
}

std::string lex_error_debug(const LexErrorAt& error) {
  return "LexErrorAt { error: " + std::string(lex_error_name(error.error)) + ", line: " + std::to_string(error.line) +
         " }";
}

std::string_view error_code_name(ErrorCode code) noexcept { return names_of(app_table, code).name; }

std::string_view error_code_text(ErrorCode code) noexcept { return names_of(app_table, code).code; }

std::string app_error_debug(const AppErrorAt& error) {
  return "AppErrorAt { error: " + std::string(error_code_name(error.error)) + ", line: " + std::to_string(error.line) +
         ", context: " + debug_quoted(error.context) + " }";
}

std::string TulmError::display() const {
  if (const auto* lexed = std::get_if<Lex>(&value)) return lex_error_display(lexed->at);
  if (const auto* applied = std::get_if<App>(&value)) {
    std::string out(error_code_text(applied->at.error));
    if (!applied->at.context.empty()) out += ": " + applied->at.context;
    append_line(out, applied->at.line);
    return out;
  }
  return std::get<Other>(value).message;
}

std::string TulmError::debug() const {
  if (const auto* lexed = std::get_if<Lex>(&value)) return "Lex(" + lex_error_debug(lexed->at) + ")";
  if (const auto* applied = std::get_if<App>(&value)) return "App(" + app_error_debug(applied->at) + ")";
  return "Other(" + debug_quoted(std::get<Other>(value).message) + ")";
}

}  // namespace nilvo
