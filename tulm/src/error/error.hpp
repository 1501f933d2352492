#pragma once

// The one error value of every fallible tulm operation: a fault found while
// lexing (its kind and line), a fault found while resolving, compiling,
// checking or converting (one of 25 codes, a line and a context text), or a
// composed message. Each displays as a stable code that tools match on:
// "INVALID_KEY_ERROR (line 7)", "SchemaResolutionError: x (line 3)"; callers
// outside the library add their own prefix.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

// The lexer's faults, in their fixed order.
enum class LexError : std::uint8_t {
  Bom = 0,
  InvalidUtf8 = 1,
  InvalidCharacter = 2,
  MissingFinalEol = 3,
  InvalidVersion = 4,
  UnsupportedVersion = 5,
  FormatKind = 6,
  EmptyKey = 7,
  MissingOperator = 8,
  InvalidKey = 9,
  InvalidDirective = 10,
  InvalidConstraint = 11,
};

// A lexer fault and where: the 1-based line, 0 when it concerns the text as a whole.
struct LexErrorAt {
  LexError error = LexError::InvalidKey;
  std::size_t line = 0;
  friend bool operator==(const LexErrorAt&, const LexErrorAt&) = default;
};

// The application faults, in their fixed order.
enum class ErrorCode : std::uint8_t {
  MetadataWithoutTarget = 0,
  UndefinedReference = 1,
  VariableContext = 2,
  VerbatimContext = 3,
  DelimiterCollision = 4,
  SchemaDuplicateKey = 5,
  SchemaInheritanceCycle = 6,
  SchemaDelegation = 7,
  DelegationSchema = 8,
  SchemaOptionalWithoutDefault = 9,
  SchemaResolution = 10,
  RegistryStrict = 11,
  RequiredFieldSchema = 12,
  DuplicateKeySchema = 13,
  UndefinedFieldStrictSchema = 14,
  ProvenanceSchema = 15,
  FormatKind = 16,
  TypeMismatch = 17,
  UnitConversion = 18,
  ConstraintViolation = 19,
  UniquenessViolation = 20,
  IncompleteMapping = 21,
  ReferentialIntegrity = 22,
  CardinalityViolation = 23,
  CollationUnsupported = 24,
};

struct AppErrorAt {
  ErrorCode error = ErrorCode::SchemaResolution;
  std::size_t line = 0;  // 0 when unknown
  std::string context;   // may be empty
  friend bool operator==(const AppErrorAt&, const AppErrorAt&) = default;
};

struct TulmError {
  struct Lex {
    LexErrorAt at;
    friend bool operator==(const Lex&, const Lex&) = default;
  };
  struct App {
    AppErrorAt at;
    friend bool operator==(const App&, const App&) = default;
  };
  struct Other {
    std::string message;
    friend bool operator==(const Other&, const Other&) = default;
  };

  std::variant<Lex, App, Other> value;

  static TulmError lex(LexErrorAt at) { return {Lex{at}}; }
  static TulmError app(AppErrorAt at) { return {App{std::move(at)}}; }
  static TulmError other(std::string message) { return {Other{std::move(message)}}; }

  // The code, ": " and the context, " (line N)"; an Other's message alone.
  std::string display() const;
  // "Lex(LexErrorAt { error: InvalidKey, line: 7 })", "Other(\"...\")".
  std::string debug() const;

  friend bool operator==(const TulmError&, const TulmError&) = default;
};

// The variant's name: "Bom", "MissingFinalEol", ...
std::string_view lex_error_name(LexError error) noexcept;
// The code users see: "BOM_ERROR", "MISSING_FINAL_EOL_ERROR", ...
std::string_view lex_error_code(LexError error) noexcept;
// The code, then " (line N)" when the line is known.
std::string lex_error_display(const LexErrorAt& error);
// "LexErrorAt { error: MissingFinalEol, line: 0 }"
std::string lex_error_debug(const LexErrorAt& error);

// "SchemaResolution", ...
std::string_view error_code_name(ErrorCode code) noexcept;
// "SchemaResolutionError", ...; FormatKind shows "FORMAT_KIND_ERROR" like the lexer's.
std::string_view error_code_text(ErrorCode code) noexcept;
// "AppErrorAt { error: SchemaResolution, line: 3, context: \"x\" }"
std::string app_error_debug(const AppErrorAt& error);

}  // namespace nilvo
