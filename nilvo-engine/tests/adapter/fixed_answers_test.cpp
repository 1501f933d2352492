// The answers that do not depend on a document's content: bounds-checked
// parents, attribute-name lists, kind words and the source catalogue.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

using NameViews = std::vector<std::string_view>;

// A span has no ==, so the names go into a vector that can be compared and printed. Only the views
// are copied; the characters they refer to must outlive the result.
NameViews name_views(std::span<const std::string_view> list) { return NameViews(list.begin(), list.end()); }

// The type's maximum, where a bounds check written as node + 1 would overflow.
constexpr NodeId largest = std::numeric_limits<NodeId>::max();

// Entry i holds the parent of node i, so node 2 reads entry 2 and gets 1. Node 3 is one past the
// end and gets nullopt, the same answer as the root: the result alone does not tell a root from an
// unknown id.
TEST(FixedAnswers, ArenaParentIsBoundsChecked) {
  const std::vector<std::optional<NodeId>> arena = {std::nullopt, 0, 1};
  struct Case {
    NodeId node;
    std::optional<NodeId> parent;
  };
  for (const Case& c : {Case{0, std::nullopt}, Case{1, 0}, Case{2, 1}, Case{3, std::nullopt},
                        Case{largest, std::nullopt}}) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(arena_parent(arena, c.node), c.parent);
  }
  // With no entries even id 0 is out of range.
  EXPECT_EQ(arena_parent({}, 0), std::nullopt);
}

TEST(FixedAnswers, ArenaEntryStopsAtTheEnd) {
  const std::vector<int> arena = {10, 20};
  const std::span<const int> view(arena);
  ASSERT_NE(arena_entry(view, 1), nullptr);
  EXPECT_EQ(*arena_entry(view, 1), 20);
  // The index equal to the size is the first that must give null.
  EXPECT_EQ(arena_entry(view, 2), nullptr);
  EXPECT_EQ(arena_entry(view, largest), nullptr);
}

// The second argument is the number of ids issued, the root included. With 4, the ids 1 to 3
// answer 0, and 4 is the first one unknown.
TEST(FixedAnswers, FlatParentIsTheRootForIssuedIdsOnly) {
  struct Case {
    NodeId node;
    std::optional<NodeId> parent;
  };
  // Root 0 with children 1 to 3.
  for (const Case& c : {Case{0, std::nullopt}, Case{1, 0}, Case{3, 0}, Case{4, std::nullopt},
                        Case{largest, std::nullopt}}) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(flat_parent(c.node, 4), c.parent);
  }
  EXPECT_EQ(flat_parent(0, 1), std::nullopt);  // a root alone
  // With a count of 1 the id 1 was never issued, so it must not be handed the root as its parent.
  EXPECT_EQ(flat_parent(1, 1), std::nullopt);
}

// Comparing whole vectors fixes the order of the names as well as the words, so a reordered list
// fails here.
TEST(FixedAnswers, ConstantAttributeNames) {
  EXPECT_EQ(name_views(text_model_metadata_names()), (NameViews{"level", "lang", "form", "n"}));
  EXPECT_EQ(name_views(code_model_metadata_names()),
            (NameViews{"kind", "construct", "start-line", "end-line", "lang", "n-children", "n-params"}));
  EXPECT_EQ(name_views(fs_metadata_names()),
            (NameViews{"size", "modified", "extension", "is-dir", "is-file", "mode", "permissions"}));
  EXPECT_EQ(name_views(git_metadata_names()),
            (NameViews{"short", "hash", "n-parents", "n-changed", "tags", "n-tags", "type", "mode", "size"}));
  // Id 0 has a list of its own and the other ids tried share a second one. No document is passed
  // in, so an id is not checked for existence: the largest id answers just as 1 does.
  EXPECT_EQ(name_views(lines_metadata_names(0)), (NameViews{"n-lines", "n-blank"}));
  EXPECT_EQ(name_views(lines_metadata_names(1)), (NameViews{"n", "blank"}));
  EXPECT_EQ(name_views(lines_metadata_names(largest)), (NameViews{"n", "blank"}));
  // One list, not one per call.
  EXPECT_EQ(text_model_metadata_names().data(), text_model_metadata_names().data());
  // Different ids must share the storage too, not merely get equal words.
  EXPECT_EQ(lines_metadata_names(2).data(), lines_metadata_names(7).data());
}

// Row type of both the full table and the edge cases. The views refer to string literals, so
// copying a row is cheap and stays valid.
struct KindCase {
  std::string_view qualified_name;
  std::string_view kind;
};

// Every source type the opener boxes, with the word it must show.
constexpr KindCase boxed_types[] = {
    {"nilvo_sqlite::SqliteAdapter", "sqlite"},
    {"nilvo_compose::ComposeAdapter<nilvo_sqlite::SqliteAdapter>", "sqlite"},
    {"nilvo_postgres::PostgresAdapter", "postgres"},
    {"nilvo_compose::ComposeAdapter<nilvo_postgres::PostgresAdapter>", "postgres"},
    {"nilvo_web::WebAdapter<nilvo_web::memory::MemoryStore>", "web"},
    {"nilvo_web::WebAdapter<nilvo_web::db::sqlite::SqliteStore>", "web"},
    {"nilvo_web::WebAdapter<nilvo_web::db::postgres::PostgresStore>", "web"},
    {"nilvo_compose::ComposeAdapter<nilvo_archive::ArchiveAdapter>", "archive"},
    {"nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>", "fs"},
    {"nilvo_compose::ComposeAdapter<nilvo_objstore::ObjstoreAdapter>", "objstore"},
    {"nilvo_gcplogs::GclAdapter", "gcplogs"},
    {"nilvo_text::TextModel", "text"},
    {"nilvo_pobrunsil::PobrunsilAdapter", "pobrunsil"},
    {"nilvo_age::AgeAdapter", "age"},
    {"nilvo_datastore::DatastoreAdapter", "datastore"},
    {"nilvo_imap::ImapAdapter", "imap"},
    {"nilvo_azlogs::AzlAdapter", "azlogs"},
    {"nilvo_xlsx::XlsxAdapter", "xlsx"},
    {"nilvo_firestore::FirestoreAdapter", "firestore"},
    {"nilvo_cosmos::CosmosAdapter", "cosmos"},
    {"nilvo_xml::XmlAdapter", "xml"},
    {"nilvo_redis::RedisAdapter", "redis"},
    {"nilvo_ldap::LdapAdapter", "ldap"},
    {"nilvo_cwlogs::CwlAdapter", "cwlogs"},
    {"nilvo_archive::ArchiveAdapter", "archive"},
    {"nilvo_ddlogs::DdlAdapter", "ddlogs"},
    {"nilvo_text_pdf::PdfText", "text"},
    {"nilvo_gemsu::GemsuAdapter", "gemsu"},
    {"nilvo_memgraph::MemgraphAdapter", "memgraph"},
    {"nilvo_sparql::SparqlAdapter", "sparql"},
    {"nilvo_text_djvu::DjvuText", "text"},
    {"nilvo_maildir::MaildirAdapter", "maildir"},
    {"nilvo_tree_sitter::TreeSitterAdapter", "tree-sitter"},
    {"nilvo_cflogs::CflAdapter", "cflogs"},
    {"nilvo_neptune::NeptuneAdapter", "neptune"},
    {"nilvo_neo4j::Neo4jAdapter", "neo4j"},
    {"nilvo_github::GithubAdapter", "github"},
    {"nilvo_falkordb::FalkorAdapter", "falkordb"},
    {"nilvo_arangodb::ArangoAdapter", "arangodb"},
    {"nilvo_objstore::ObjstoreAdapter", "objstore"},
    {"nilvo_kafka::KafkaAdapter", "kafka"},
    {"nilvo_git::GitAdapter", "git"},
    {"nilvo_pdf::PdfAdapter", "pdf"},
    {"nilvo_code::CodeModel", "code"},
    {"nilvo_tulm::TulmAdapter", "tulm"},
    {"nilvo_dynamodb::DynamodbAdapter", "dynamodb"},
    {"nilvo_kubernetes::KubernetesAdapter", "kubernetes"},
    {"nilvo_gsheet::GsheetAdapter", "gsheet"},
    {"nilvo_csv::CsvAdapter", "csv"},
    {"nilvo_json::JsonAdapter", "json"},
    {"nilvo_html::HtmlAdapter", "html"},
    {"nilvo_firebase::FirebaseAdapter", "firebase"},
    {"nilvo_cbor::CborAdapter", "json"},
    {"nilvo_text_ofd::OfdText", "text"},
    {"nilvo_gitlab::GitlabAdapter", "gitlab"},
    {"nilvo::reflect::QueryArbor", "nilvo"},
    {"nilvo_fs::FsAdapter", "fs"},
    {"nilvo_serve::ServeAdapter", "serve"},
    {"nilvo_lines::LinesAdapter", "lines"},
};

TEST(SourceKindWord, EveryBoxedType) {
  // Catches a row added or dropped here alone; the catalogue test expects the same number of rows.
  EXPECT_EQ(std::size(boxed_types), 59u);
  for (const KindCase& c : boxed_types) {
    SCOPED_TRACE(c.qualified_name);
    EXPECT_EQ(source_kind_word(c.qualified_name), c.kind);
  }
}

// The rows fit one rule: take the text after the last "nilvo_", cut it at the next "::" and turn
// "_" into "-", so the nested ComposeAdapter row ends at tree_sitter and gives "tree-sitter".
// Fixed words replace a whole name only: nilvo_cbor gives "json", but nilvo_cbor_x gives "cbor-x".
// A bare "nilvo_" leaves an empty word and does not fall back to the first segment.
TEST(SourceKindWord, RuleEdges) {
  const std::vector<KindCase> cases = {
      // The fixed words.
      {"nilvo_yaml::YamlAdapter", "json"},
      {"nilvo_toml::TomlAdapter", "json"},
      {"nilvo_text_tasvu::TasvuText", "text"},
      // The text model's own package reaches "text" by the general step; any other
      // text package keeps its format.
      {"nilvo_text::TextModel", "text"},
      {"nilvo_text_docx::DocxText", "text-docx"},
      // The last package named decides, also inside a type argument.
      {"nilvo_compose::ComposeAdapter<nilvo_compose::ComposeAdapter<nilvo_tree_sitter::TreeSitterAdapter>>",
       "tree-sitter"},
      {"wrapper::Outer<nilvo_git::GitAdapter>", "git"},
      // No "nilvo" at all: the first segment, "_" turned into "-".
      {"other_pkg::Thing", "other-pkg"},
      {"plain", "plain"},
      {"", ""},
      // Exact and case-sensitive matching.
      {"Nilvo_fs::FsAdapter", "Nilvo-fs"},
      {"nilvo_cbor_x::Thing", "cbor-x"},
      {"nilvo", "nilvo"},
      {"nilvo_", ""},
      {"nilvofs::A", "nilvofs"},
      // A tail without "::" is kept whole.
      {"nilvo_fs", "fs"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.qualified_name);
    EXPECT_EQ(source_kind_word(c.qualified_name), c.kind);
  }
}

// Has nothing but the static name, so source_kind_word_of must work from the type alone, without
// an object.
struct Typed {
  static constexpr std::string_view qualified_type_name =
      "nilvo_compose::ComposeAdapter<nilvo_sqlite::SqliteAdapter>";
};

TEST(SourceKindWord, FromATypesOwnName) { EXPECT_EQ(source_kind_word_of<Typed>(), "sqlite"); }

// Holds the catalogue, the naming rule and boxed_types together: a source added to one of them has
// to be added to the others, or this test fails.
TEST(SourceCatalogue, RowsAgreeWithTheRuleAndTheBoxedTypes) {
  const auto rows = source_catalogue();
  ASSERT_EQ(rows.size(), 59u);
  std::set<std::string_view> boxed;
  for (const KindCase& c : boxed_types) boxed.insert(c.qualified_name);
  std::set<std::string_view> types;
  std::set<std::string_view> names;
  for (const CatalogueRow& row : rows) {
    SCOPED_TRACE(row.type);
    // The kind word is stored in the row as well as derivable from its name; this keeps the two
    // from drifting apart.
    EXPECT_EQ(source_kind_word(row.qualified_name), row.kind_word);
    EXPECT_TRUE(boxed.contains(row.qualified_name));
    // The qualified name begins with the package, "-" written "_".
    std::string package(row.package);
    for (char& ch : package) {
      if (ch == '-') ch = '_';
    }
    // The added "::" makes the match end with a whole package name. Without it nilvo_text would
    // also pass for nilvo_text_pdf::PdfText.
    EXPECT_TRUE(row.qualified_name.starts_with(package + "::"));
    // The type's own name is in it: "ComposeAdapter<FsAdapter>" in
    // "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>".
    const std::string_view outer = row.type.substr(0, row.type.find('<'));
    // For a type without "<", find returned npos and substr kept the whole name, so plain and
    // generic types share this check. The leading "::" ties the match to the start of a segment.
    EXPECT_NE(row.qualified_name.find("::" + std::string(outer)), std::string_view::npos);
    types.insert(row.type);
    names.insert(row.qualified_name);
  }
  // Types must be unique because the capability test looks rows up by type.
  EXPECT_EQ(types.size(), rows.size());
  // As many distinct names as rows, each found in a table of the same length, means that no boxed
  // type is absent from the catalogue.
  EXPECT_EQ(names.size(), rows.size());
}

// A sample of rows, not all of them, but between them they show each of yes, no and own in all
// three columns.
TEST(SourceCatalogue, CapabilityAnswers) {
  struct Expected {
    std::string_view type;
    CatalogueAnswer walks, defines, needs_label;
  };
  using enum CatalogueAnswer;
  const Expected cases[] = {
      {"PdfText", no, no, no},
      {"TextModel", yes, yes, no},
      {"CsvAdapter", yes, no, no},
      {"ServeAdapter", own, yes, no},
      {"ComposeAdapter<FsAdapter>", no, own, own},
      {"SqliteAdapter", no, yes, own},
      {"Neo4jAdapter", no, yes, yes},
      {"QueryArbor", no, yes, no},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.type);
    // The pointer is used after the loop, so source_catalogue has to return a view of lasting
    // storage; rows built for each call would be gone by then.
    const CatalogueRow* found = nullptr;
    for (const CatalogueRow& row : source_catalogue()) {
      if (row.type == e.type) found = &row;
    }
    // Stops the test when a type was renamed or removed, before the null pointer is dereferenced.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->walks_for_references, e.walks);
    EXPECT_EQ(found->defines_references, e.defines);
    EXPECT_EQ(found->needs_reference_label, e.needs_label);
  }
}

}  // namespace
}  // namespace nilvo
