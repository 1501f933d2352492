// The display, debug and chain texts of the packages' error kinds.

#include "gemsu/src/error/error.hpp"
#include "kavritulo/src/error/parse_error.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-archive/src/error/archive_error.hpp"
#include "nilvo-code/src/error/error.hpp"
#include "nilvo-cosmos/src/error/error.hpp"
#include "nilvo-dynamodb/src/error/error.hpp"
#include "nilvo-firebase/src/error/error.hpp"
#include "nilvo-errors/src/gemsu.hpp"
#include "nilvo-imap/src/error/error.hpp"
#include "nilvo-maildir/src/error/error.hpp"
#include "nilvo-neptune/src/error/error.hpp"
#include "nilvo-pobrunsil/src/error/error.hpp"
#include "nilvo-postgres/src/error/error.hpp"
#include "nilvo-redis/src/error/error.hpp"
#include "nilvo-serve/src/error/error.hpp"
#include "nilvo-sqlite/src/error/error.hpp"
#include "nilvo-text-djvu/src/error/djvu_error.hpp"
#include "nilvo-text-tasvu/src/error/error.hpp"
#include "nilvo-text-ofd/src/error/ofd_error.hpp"
#include "nilvo-tree-sitter/src/error/error.hpp"
#include "nilvo-gsheet/src/error/error.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"
#include "pobrunsil/src/error/vault_error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nilvo::ClientError;
using nilvo::ErrorValue;
using nilvo::IoError;
namespace gemsu = nilvo::gemsu;

struct Row {
  std::shared_ptr<const ErrorValue> error;
  std::string_view display;
  std::string_view debug;  // compact
  std::string_view chain;  // empty: the same as the display (no cause)
};

template <class E>
Row row(E error, std::string_view display, std::string_view debug, std::string_view chain = {}) {
  return {std::make_shared<const E>(std::move(error)), display, debug, chain};
}

gemsu::GemsuError located_gemsu_error() {
  return gemsu::GemsuError(gemsu::GemsuErrorKind::undefined_sim("~"), gemsu::Position{"a.gvx", 3, 7}, {"b.gvx", "c.gvx"});
}

TEST(ErrorKinds, DisplayDebugAndChainTexts) {
  const IoError gone(2, "gone");
  const std::vector<Row> rows = {
      // Quoted fields insert their debug forms; plain ones their display.
      row(nilvo::CsvError::delimiter(U',', U';', "semicolon"),
          "the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon",
          R"(Delimiter { decided: ',', found: ';', name: "semicolon" })"),
      row(nilvo::CsvError::delimiter(U',', U'\t', "tab"),
          R"(the header has no ',' but '\t' throughout; say the delimiter with ?delimiter=tab)",
          R"(Delimiter { decided: ',', found: '\t', name: "tab" })"),
      row(nilvo::CsvError::delimiter_label("colon"),
          R"(unknown delimiter "colon" (a character, or comma, semicolon, tab, pipe))", R"(DelimiterLabel("colon"))"),
      row(nilvo::CsvError::decimal_label("a\"b"), R"(unknown decimal convention "a\"b" (point or comma))",
          R"(DecimalLabel("a\"b"))"),
      row(nilvo::CsvError::csv(ClientError("bad row 4", "Csv(Row(4))")), "bad row 4", "Csv(Csv(Row(4)))"),
      row(nilvo::XmlError::unknown_entity("nbsp"), "unknown entity reference '&nbsp;'", R"(UnknownEntity("nbsp"))"),
      row(nilvo::XmlError::no_root(), "no root element", "NoRoot"),
      row(nilvo::XmlError::too_deep(3072),
          "document too deep: elements nest at most 1024 levels; the start tag at byte 3072 opens one deeper",
          "TooDeep { limit: 1024, offset: 3072 }"),
      row(nilvo::TreeSitterError::language("r\"s"), R"(tree-sitter: no grammar for extension "r\"s")",
          R"(Language("r\"s"))"),
      row(nilvo::CodeError::language("t\"s"),
          R"(code: the code model has no reading for extension "t\"s" (rs, py, js, mjs, cjs, jsx, c, h))",
          R"(Language("t\"s"))"),
      row(nilvo::CodeError::encoding("a.py: bad"), "code: a.py: bad", R"(Encoding("a.py: bad"))"),
      row(nilvo::TasvuError::unknown_format("txt"),
          "unknown tasvu format \"txt\" \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, osis, gvx",
          R"(UnknownFormat("txt"))"),
      // Fixed sentences and unit variants.
      row(nilvo::CosmosError::no_key(), "cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)", "NoKey"),
      row(nilvo::DynamodbError::no_credentials(),
          "dynamodb: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)",
          "NoCredentials"),
      row(nilvo::NeptuneError::no_credentials(),
          "neptune: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)",
          "NoCredentials"),
      row(nilvo::RedisError::target(""), "redis target:  (expected redis://[USER:PASS@]HOST[:PORT][/DB])",
          R"(Target(""))"),
      // A target is kept as it may be shown: never with its password.
      row(nilvo::RedisError::target("redis://u:secret@h:port/0"),
          "redis target: redis://u:***@h:port/0 (expected redis://[USER:PASS@]HOST[:PORT][/DB])",
          R"(Target("redis://u:***@h:port/0"))"),
      row(nilvo::GsheetError::target("gsheet://ID?key=abc&x=1"),
          "gsheet target: gsheet://ID?key=REDACTED&x=1 (expected gsheet://SPREADSHEET_ID[?key=APIKEY])",
          R"(Target("gsheet://ID?key=REDACTED&x=1"))"),
      row(nilvo::ImapError::curl("login denied"), "imap: login denied", R"(Curl("login denied"))"),
      row(nilvo::ArchiveError::too_large("big.tar", 1073741824, "a tar or 7z archive"),
          "archive: big.tar: the members read so far exceed 1073741824 bytes decompressed; this reading holds a tar "
          "or 7z archive in memory",
          R"(TooLarge { name: "big.tar", limit: 1073741824, holds: "a tar or 7z archive" })"),
      row(nilvo::ArchiveError::name(nilvo::TextDecodeError::not_utf8(4)),
          "archive: entry name not valid UTF-8 at byte 4 (no byte-order mark, no declaration); say its encoding with "
          "?encoding=LABEL",
          "Name(NotUtf8 { offset: 4 })"),
      row(nilvo::MaildirError::source("cur/1", nilvo::TextDecodeError::not_utf8(9)),
          "maildir: cur/1: not valid UTF-8 at byte 9 (no byte-order mark, no declaration); say its encoding with "
          "?encoding=LABEL",
          R"(Source("cur/1", NotUtf8 { offset: 9 }))"),
      // Transparent variants display as the inner error and report its cause;
      // the debug form still names the outer variant.
      row(nilvo::CodeError::backend(nilvo::TreeSitterError::parse()), "tree-sitter: parse produced no tree",
          "Backend(Parse)"),
      row(nilvo::CodeError::backend(nilvo::TreeSitterError::io(gone)), "tree-sitter: gone",
          R"(Backend(Io(Os { code: 2, message: "gone" })))"),
      row(nilvo::XmlError::syntax(ClientError("mismatched tag", "Syntax(MismatchedTag)")), "mismatched tag",
          "Syntax(Syntax(MismatchedTag))"),
      row(nilvo::GemsuBridgeError::gemsu(gemsu::GemsuError(gemsu::GemsuErrorKind::mixed_sigils())),
          "mixed sigils in one document", "Gemsu(GemsuError { included_via: [], position: None, kind: MixedSigils })"),
      // A client text shown whole is not kept as a cause as well.
      row(nilvo::SqliteError::sqlite(ClientError("database is locked", "SqliteFailure(5)")),
          "sqlite: database is locked", "Sqlite(SqliteFailure(5))"),
      // An inner error shown in the message is not kept as a cause as well.
      row(nilvo::TasvuError::io(gone), "gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::TasvuError::bound("document nested deeper than 256 levels"), "document nested deeper than 256 levels",
          R"(Bound("document nested deeper than 256 levels"))"),
      row(nilvo::PostgresError::runtime(gone), "postgres runtime: gone", R"(Runtime(Os { code: 2, message: "gone" }))"),
      row(nilvo::PostgresError::postgres(ClientError("no route", "Io")), "postgres: no route", "Postgres(Io)"),
      row(nilvo::PostgresError::plan("no index"), "pushdown plan: no index", R"(Plan("no index"))"),
      row(nilvo::PobrunsilError::vault(nilvo::pobrunsil::VaultError::not_found("x")), "pobrunsil: not found: x",
          R"(Vault(NotFound("x")))"),
      row(nilvo::TreeSitterError::io(gone), "tree-sitter: gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::CodeError::io(gone), "code: gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::OfdError::zip(ClientError("bad zip", "InvalidArchive")), "not an OFD package: bad zip",
          "Zip(InvalidArchive)"),
      row(nilvo::ArchiveError::io(gone), "archive: gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::ArchiveError::zip(ClientError("bad zip", "InvalidArchive")), "archive: bad zip",
          "Zip(InvalidArchive)"),
      row(nilvo::ServeError::io(gone), "serve: gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::DjvuError::io(gone), "reading gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::FirebaseError::http(ClientError("status code 500", "Status(500)")), "firebase: status code 500",
          "Http(Status(500))"),
      // The vault and the rule files.
      row(nilvo::pobrunsil::VaultError::ambiguous("ab", {}), "ambiguous prefix ab: matches", R"(Ambiguous("ab", []))"),
      row(nilvo::pobrunsil::VaultError::ambiguous("ab", {"abc", "abd"}), "ambiguous prefix ab: matches abc abd",
          R"(Ambiguous("ab", ["abc", "abd"]))"),
      row(nilvo::pobrunsil::VaultError::io(gone), "gone", R"(Io(Os { code: 2, message: "gone" }))"),
      row(nilvo::kavritulo::ParseError(3, "no arrow"), "line 3: no arrow",
          R"(ParseError { line: 3, message: "no arrow" })"),
      // The gemsu library's record.
      row(gemsu::GemsuError(gemsu::GemsuErrorKind::invalid_utf8()), "input is not valid UTF-8",
          "GemsuError { included_via: [], position: None, kind: InvalidUtf8 }"),
      // The trail is shown from its last entry to its first.
      row(located_gemsu_error(), "a.gvx:3:7: undefined sim `~` (included via c.gvx -> b.gvx)",
          R"(GemsuError { included_via: ["b.gvx", "c.gvx"], position: Some(Position { file: "a.gvx", line: 3, )"
          R"(column: 7 }), kind: UndefinedSim("~") })"),
      row(gemsu::GemsuError(gemsu::GemsuErrorKind::deixis_target_mismatch("x", "y")),
          "deixis `@x(y)` does not point at a `@x` simmere",
          R"(GemsuError { included_via: [], position: None, kind: DeixisTargetMismatch { symbol: "x", onym: "y" } })"),
      row(gemsu::GemsuError(gemsu::GemsuErrorKind::inconsistent_taxis(2, 3)), "inconsistent taxis: expected 2, found 3",
          "GemsuError { included_via: [], position: None, kind: InconsistentTaxis { expected: 2, found: 3 } }"),
      row(gemsu::GemsuError(gemsu::GemsuErrorKind::io(gone)), "I/O error: gone",
          R"(GemsuError { included_via: [], position: None, kind: Io(Os { code: 2, message: "gone" }) })"),
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.error->message(), r.display);
    EXPECT_EQ(r.error->debug_text(), r.debug);
    EXPECT_EQ(nilvo::chain_text(*r.error), r.chain.empty() ? r.display : r.chain) << r.debug;
  }
}

TEST(ErrorKinds, AlternateDebugForms) {
  EXPECT_EQ(nilvo::ImapError::target("ftp://x").debug_text(), R"(Target("ftp://x"))");
  EXPECT_EQ(nilvo::ImapError::target("ftp://x").debug_text(true), "Target(\n    \"ftp://x\",\n)");
  EXPECT_EQ(located_gemsu_error().debug_text(true),
            "GemsuError {\n"
            "    included_via: [\n"
            "        \"b.gvx\",\n"
            "        \"c.gvx\",\n"
            "    ],\n"
            "    position: Some(\n"
            "        Position {\n"
            "            file: \"a.gvx\",\n"
            "            line: 3,\n"
            "            column: 7,\n"
            "        },\n"
            "    ),\n"
            "    kind: UndefinedSim(\n"
            "        \"~\",\n"
            "    ),\n"
            "}");
  EXPECT_EQ(nilvo::CosmosError::no_key().debug_text(true), "NoKey");
}

TEST(ErrorKinds, VariantsAndCausesAreReachable) {
  const auto vault = nilvo::PobrunsilError::vault(nilvo::pobrunsil::VaultError::conflict());
  EXPECT_EQ(vault.variant(), nilvo::PobrunsilError::Variant::Vault);
  // Shown in the message, the inner error is reached as the inner error, not as a cause.
  ASSERT_NE(vault.inner_error(), nullptr);
  EXPECT_EQ(vault.inner_error()->message(), "head moved concurrently (conflict)");
  EXPECT_EQ(vault.cause(), nullptr);

  const auto backend = nilvo::CodeError::backend(nilvo::TreeSitterError::io(IoError(13, "denied")));
  EXPECT_EQ(backend.variant(), nilvo::CodeError::Variant::Backend);
  const auto* tree_sitter = dynamic_cast<const nilvo::TreeSitterError*>(backend.inner_error());
  ASSERT_NE(tree_sitter, nullptr);
  ASSERT_NE(tree_sitter->inner_error(), nullptr);
  EXPECT_EQ(tree_sitter->inner_error()->debug_text(), R"(Os { code: 13, message: "denied" })");
  EXPECT_EQ(backend.cause(), nullptr);

  // Plain variants keep no cause even when they hold an inner error.
  EXPECT_EQ(nilvo::ArchiveError::name(nilvo::TextDecodeError::not_utf8(1)).cause(), nullptr);
  EXPECT_EQ(nilvo::CsvError::csv(ClientError("x", "X")).cause(), nullptr);
  EXPECT_EQ(nilvo::RedisError::api("x").variant(), nilvo::RedisError::Variant::Api);
  EXPECT_EQ(gemsu::GemsuError(gemsu::GemsuErrorKind::io(IoError(5, "eio"))).cause(), nullptr);
}

}  // namespace
