/*
 * Checks with_open_context, which passes a good result through and puts a line of context on top
 * of a failed one. Each test builds a std::expected by hand, success or a reader's own error,
 * wraps it with one of the context lines and compares the text that comes out, so no file is
 * opened. message() gives just the outermost line, while chain_text() joins it with what lies
 * beneath, from the outside in. The expected strings are exact, so a changed word in a context
 * line or in a reader's error message fails here.
 */
#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-pdf/src/error/error.hpp"
#include "nilvo-pobrunsil/src/error/error.hpp"
#include "nilvo-text-djvu/src/error/djvu_error.hpp"
#include "pobrunsil/src/error/vault_error.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

namespace {

using nilvo::OpenResult;

// A path argument that counts how often it is turned into text.
struct CountingPath {
  // A pointer, because the conversion operator is const and the object is handed over as a
  // temporary: the count has to live in the test to be read afterwards.
  int* conversions;
  operator std::string_view() const {
    ++*conversions;
    return "a.pdf";
  }
};

// Success carries 7, so the test can see that the value survives the wrapping; failure carries a
// parse error with its own nested client error.
std::expected<int, nilvo::PdfError> parse_pdf(bool ok) {
  if (ok) return 7;
  return std::unexpected(nilvo::PdfError::parse(nilvo::ClientError("bad xref", "Xref")));
}

TEST(OpenContext, SuccessPassesThroughAndTheLineIsMadeOnlyOnFailure) {
  int conversions = 0;
  const OpenResult<int> fine = nilvo::with_open_context(parse_pdf(true), nilvo::reading_pdf_context,
                                                        CountingPath{&conversions});
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(*fine, 7);
  // Zero conversions prove that the path is not turned into text on success, so wrapping a good
  // result costs no formatting.
  EXPECT_EQ(conversions, 0);

  const OpenResult<int> failed = nilvo::with_open_context(parse_pdf(false), nilvo::reading_pdf_context,
                                                          CountingPath{&conversions});
  ASSERT_FALSE(failed.has_value());
  // One failure reads the path exactly once, though its text then appears in several of the
  // strings below.
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(failed.error().message(), "reading a.pdf as PDF");
  // The reader's error stays beneath the line, its text said once.
  EXPECT_EQ(failed.error().chain_text(), "reading a.pdf as PDF: not a PDF: bad xref");
  ASSERT_NE(failed.error().error().cause(), nullptr);
  EXPECT_EQ(failed.error().error().cause()->debug_text(), "Parse(Xref)");
  // The chain ends after one step: the client error is already part of the parse error's text, and
  // a further cause would say "bad xref" twice.
  EXPECT_EQ(failed.error().error().cause()->cause(), nullptr);
  EXPECT_EQ(failed.error().debug_text(), R"(ContextError { label: "reading a.pdf as PDF", cause: Parse(Xref) })");

  // A result without a value has to pass through as well.
  std::expected<void, nilvo::CsvError> ok_void;
  EXPECT_TRUE(nilvo::with_open_context(std::move(ok_void), "parsing CSV").has_value());
}

TEST(OpenContext, LinesStackAndChainsReadOuterFirst) {
  // The vault's message shows twice: inside the source's message and as its cause.
  const OpenResult<int> vault = nilvo::with_open_context(
      std::expected<int, nilvo::PobrunsilError>(
          std::unexpected(nilvo::PobrunsilError::vault(nilvo::pobrunsil::VaultError::not_found("x")))),
      nilvo::opening_vault_context);
  ASSERT_FALSE(vault.has_value());
  EXPECT_EQ(vault.error().chain_text(), "opening pobrunsil vault: pobrunsil: not found: x");

  // A variant without a cause: the label, ": " and the message, nothing after.
  const OpenResult<int> csv = nilvo::with_open_context(
      std::expected<int, nilvo::CsvError>(std::unexpected(nilvo::CsvError::delimiter_label("colon"))), "parsing CSV");
  EXPECT_EQ(csv.error().chain_text(),
            R"(parsing CSV: unknown delimiter "colon" (a character, or comma, semicolon, tab, pipe))");

  // A second line goes on top of the first; "reading {} as {}" takes two texts.
  const std::string path = "doc.xml";
  const OpenResult<int> inner = nilvo::with_open_context(
      std::expected<int, nilvo::DjvuError>(std::unexpected(nilvo::DjvuError::parse("no FORM chunk"))),
      nilvo::reading_format_context, path, "TEI");
  // The inner result is passed as an lvalue and read again below, so the wrapping must leave its
  // argument as it was.
  const OpenResult<int> outer = nilvo::with_open_context(inner, nilvo::reading_context, path);
  EXPECT_EQ(outer.error().chain_text(), "reading doc.xml: reading doc.xml as TEI: not a DjVu document: no FORM chunk");
  // The inner result is untouched by the outer wrapping.
  EXPECT_EQ(inner.error().chain_text(), "reading doc.xml as TEI: not a DjVu document: no FORM chunk");
}

TEST(OpenContext, TheTenLinesFillTheirPlaceholders) {
  const struct {
    std::string_view line;
    std::string_view filled;
  } lines[] = {
      {nilvo::reading_context, "reading p"},
      {nilvo::reading_pdf_context, "reading p as PDF"},
      {nilvo::reading_djvu_context, "reading p as DjVu"},
      {nilvo::reading_ofd_context, "reading p as OFD"},
      {nilvo::parsing_code_context, "parsing p through the code model"},
      {nilvo::reading_refs_context, "reading refs file p"},
      {nilvo::opening_vault_context, "opening pobrunsil vault"},
      {nilvo::reading_bibtex_context, "reading p as BibTeX through fendoquestil"},
      {nilvo::reading_gemsu_context, "reading p as an gemsu document"},
      {nilvo::reading_format_context, "reading p as OSIS"},
  };
  // Both "p" and "OSIS" go to every line, whatever it has room for: the vault line uses neither,
  // most use the first, and reading_format_context uses both. Surplus arguments must be ignored.
  for (const auto& l : lines) {
    const OpenResult<int> r = nilvo::with_open_context(
        std::expected<int, nilvo::CsvError>(std::unexpected(nilvo::CsvError::decimal_label("x"))), l.line, "p",
        "OSIS");
    EXPECT_EQ(r.error().message(), l.filled);
  }
}

}  // namespace
