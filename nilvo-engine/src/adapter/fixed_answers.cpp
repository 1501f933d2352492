// Answers that do not depend on a document's content: bounds-checked parents,
// the constant attribute-name lists, kind words and the catalogue of the
// source types held behind a shared handle.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <array>

namespace nilvo {

// ---------------------------------------------------------------- parents and attribute names

std::optional<NodeId> arena_parent(std::span<const std::optional<NodeId>> parents, NodeId node) noexcept {
  // Two cases end in the same empty result: an id outside the arena has no entry, while the root
  // has an entry that is itself empty. A caller cannot tell them apart from the answer.
  const std::optional<NodeId>* entry = arena_entry(parents, node);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

std::optional<NodeId> flat_parent(NodeId node, std::uint64_t node_count) noexcept {
  // The root is tested first, so a count of 0 also gives none for every id. With a count of 4, ids
  // 1 to 3 answer 0, and id 4 answers none.
  if (node == 0 || node >= node_count) return std::nullopt;
  return NodeId{0};
}

namespace {

// These arrays have static storage and view string literals, so the spans handed out below stay
// valid for the whole run and callers own nothing. They hold names only; nothing here computes a
// value for them.
constexpr std::array<std::string_view, 4> text_model_names{"level", "lang", "form", "n"};
constexpr std::array<std::string_view, 7> code_model_names{"kind", "construct", "start-line", "end-line",
                                                           "lang", "n-children", "n-params"};
constexpr std::array<std::string_view, 7> fs_names{"size", "modified", "extension", "is-dir",
                                                   "is-file", "mode", "permissions"};
constexpr std::array<std::string_view, 9> git_names{"short", "hash", "n-parents", "n-changed", "tags",
                                                    "n-tags", "type", "mode", "size"};
// The lines source needs two lists, since its root and its lines carry different attributes;
// `lines_metadata_names` picks between them.
constexpr std::array<std::string_view, 2> lines_root_names{"n-lines", "n-blank"};
constexpr std::array<std::string_view, 2> lines_line_names{"n", "blank"};

}  // namespace

// The span's length is not part of its type, so lists of 4, 7 and 9 names share one return type,
// and adding a name changes only the array and its size.
std::span<const std::string_view> text_model_metadata_names() noexcept { return text_model_names; }
std::span<const std::string_view> code_model_metadata_names() noexcept { return code_model_names; }
std::span<const std::string_view> fs_metadata_names() noexcept { return fs_names; }
std::span<const std::string_view> git_metadata_names() noexcept { return git_names; }

std::span<const std::string_view> lines_metadata_names(NodeId node) noexcept {
  // The choice rests on the id alone: 0 takes the counting names, other ids the per-line names.
  if (node == 0) return lines_root_names;
  return lines_line_names;
}

// ---------------------------------------------------------------- kind words and the catalogue

std::string source_kind_word(std::string_view qualified_name) {
  // Stays the whole input when "nilvo" does not occur in it, so "other_pkg::Thing" gives
  // "other-pkg" and an empty name gives an empty word.
  std::string_view tail = qualified_name;
  // The last occurrence is taken so that a wrapper template reports what it wraps:
  // "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>" leaves "nilvo_fs::FsAdapter>", which ends
  // up as "fs". Searching from the front would give "compose" instead.
  if (const std::size_t last = qualified_name.rfind("nilvo"); last != std::string_view::npos) {
    tail = qualified_name.substr(last);
  }
  // Without a "::" the search yields npos, and the whole tail becomes the package.
  std::string_view package = tail.substr(0, tail.find("::"));
  // These packages report a kind other than their own name: "nilvo_cbor" gives "json", not "cbor".
  // The comparisons use the full package name, so they have to run before the prefix is cut off.
  if (package == "nilvo_yaml" || package == "nilvo_toml" || package == "nilvo_cbor") return "json";
  // The general rule below would turn "nilvo_text_pdf" into "text-pdf". The match is on whole
  // names, so another package starting with "nilvo_text_" falls through to that rule until it is
  // listed here; plain "nilvo_text" already becomes "text" there.
  if (package == "nilvo_text_pdf" || package == "nilvo_text_ofd" || package == "nilvo_text_djvu" ||
      package == "nilvo_text_tasvu") {
    return "text";
  }
  // Six is the length of "nilvo_". The bare package "nilvo" has no underscore, so it keeps its
  // name and is its own kind word.
  if (package.starts_with("nilvo_")) package.remove_prefix(6);
  // Copied because `package` only views the caller's characters; the result can then be edited and
  // can outlive the argument.
  std::string word(package);
  for (char& c : word) {
    // Turns "tree_sitter" into "tree-sitter".
    if (c == '_') c = '-';
  }
  return word;
}

namespace {

// Short names for the three answers, which fill the last three columns of each row below.
constexpr CatalogueAnswer no = CatalogueAnswer::no;
constexpr CatalogueAnswer yes = CatalogueAnswer::yes;
constexpr CatalogueAnswer own = CatalogueAnswer::own;

// The fourth column of each row equals what `source_kind_word` gives for the third. Nothing here
// checks this, so a change to a row or to that function must keep both in step. A template has one
// row per instantiation, told apart by the argument in its first and third columns. The array size
// has to follow the rows: too many do not compile, while too few would leave empty rows at the
// end.
constexpr std::array<CatalogueRow, 59> catalogue{{
    {"XmlAdapter", "nilvo-xml", "nilvo_xml::XmlAdapter", "xml", yes, yes, no},
    {"JsonAdapter", "nilvo-json", "nilvo_json::JsonAdapter", "json", yes, yes, no},
    {"HtmlAdapter", "nilvo-html", "nilvo_html::HtmlAdapter", "html", yes, yes, no},
    {"CsvAdapter", "nilvo-csv", "nilvo_csv::CsvAdapter", "csv", yes, no, no},
    {"CborAdapter", "nilvo-cbor", "nilvo_cbor::CborAdapter", "json", yes, no, no},
    {"TextModel", "nilvo-text", "nilvo_text::TextModel", "text", yes, yes, no},
    {"PdfText", "nilvo-text-pdf", "nilvo_text_pdf::PdfText", "text", no, no, no},
    {"DjvuText", "nilvo-text-djvu", "nilvo_text_djvu::DjvuText", "text", no, no, no},
    {"OfdText", "nilvo-text-ofd", "nilvo_text_ofd::OfdText", "text", no, no, no},
    {"PdfAdapter", "nilvo-pdf", "nilvo_pdf::PdfAdapter", "pdf", yes, no, no},
    {"TreeSitterAdapter", "nilvo-tree-sitter", "nilvo_tree_sitter::TreeSitterAdapter", "tree-sitter", yes, no, no},
    {"CodeModel", "nilvo-code", "nilvo_code::CodeModel", "code", yes, no, no},
    {"TulmAdapter", "nilvo-tulm", "nilvo_tulm::TulmAdapter", "tulm", yes, no, no},
    {"GemsuAdapter", "nilvo-gemsu", "nilvo_gemsu::GemsuAdapter", "gemsu", yes, yes, no},
    {"QueryArbor", "nilvo", "nilvo::reflect::QueryArbor", "nilvo", no, yes, no},
    {"LinesAdapter", "nilvo-lines", "nilvo_lines::LinesAdapter", "lines", yes, no, no},
    {"ServeAdapter", "nilvo-serve", "nilvo_serve::ServeAdapter", "serve", own, yes, no},
    {"FsAdapter", "nilvo-fs", "nilvo_fs::FsAdapter", "fs", no, no, no},
    {"ArchiveAdapter", "nilvo-archive", "nilvo_archive::ArchiveAdapter", "archive", yes, no, no},
    {"ObjstoreAdapter", "nilvo-objstore", "nilvo_objstore::ObjstoreAdapter", "objstore", no, no, no},
    {"ComposeAdapter<ArchiveAdapter>", "nilvo-compose",
      "nilvo_compose::ComposeAdapter<nilvo_archive::ArchiveAdapter>", "archive", yes, own, own},
    {"ComposeAdapter<FsAdapter>", "nilvo-compose",
      "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>", "fs", no, own, own},
    {"ComposeAdapter<ObjstoreAdapter>", "nilvo-compose",
      "nilvo_compose::ComposeAdapter<nilvo_objstore::ObjstoreAdapter>", "objstore", no, own, own},
    {"ComposeAdapter<SqliteAdapter>", "nilvo-compose",
      "nilvo_compose::ComposeAdapter<nilvo_sqlite::SqliteAdapter>", "sqlite", no, yes, own},
    {"ComposeAdapter<PostgresAdapter>", "nilvo-compose",
      "nilvo_compose::ComposeAdapter<nilvo_postgres::PostgresAdapter>", "postgres", no, yes, own},
    {"SqliteAdapter", "nilvo-sqlite", "nilvo_sqlite::SqliteAdapter", "sqlite", no, yes, own},
    {"PostgresAdapter", "nilvo-postgres", "nilvo_postgres::PostgresAdapter", "postgres", no, yes, own},
    {"GsheetAdapter", "nilvo-gsheet", "nilvo_gsheet::GsheetAdapter", "gsheet", no, yes, own},
    {"XlsxAdapter", "nilvo-xlsx", "nilvo_xlsx::XlsxAdapter", "xlsx", yes, yes, own},
    {"Neo4jAdapter", "nilvo-neo4j", "nilvo_neo4j::Neo4jAdapter", "neo4j", no, yes, yes},
    {"MemgraphAdapter", "nilvo-memgraph", "nilvo_memgraph::MemgraphAdapter", "memgraph", no, yes, yes},
    {"FalkorAdapter", "nilvo-falkordb", "nilvo_falkordb::FalkorAdapter", "falkordb", no, yes, yes},
    {"AgeAdapter", "nilvo-age", "nilvo_age::AgeAdapter", "age", no, yes, yes},
    {"NeptuneAdapter", "nilvo-neptune", "nilvo_neptune::NeptuneAdapter", "neptune", no, yes, yes},
    {"SparqlAdapter", "nilvo-sparql", "nilvo_sparql::SparqlAdapter", "sparql", no, no, no},
    {"ArangoAdapter", "nilvo-arangodb", "nilvo_arangodb::ArangoAdapter", "arangodb", no, yes, no},
    {"RedisAdapter", "nilvo-redis", "nilvo_redis::RedisAdapter", "redis", no, yes, no},
    {"DynamodbAdapter", "nilvo-dynamodb", "nilvo_dynamodb::DynamodbAdapter", "dynamodb", no, yes, no},
    {"CosmosAdapter", "nilvo-cosmos", "nilvo_cosmos::CosmosAdapter", "cosmos", no, yes, no},
    {"KafkaAdapter", "nilvo-kafka", "nilvo_kafka::KafkaAdapter", "kafka", no, yes, no},
    {"FirestoreAdapter", "nilvo-firestore", "nilvo_firestore::FirestoreAdapter", "firestore", no, yes, no},
    {"DatastoreAdapter", "nilvo-datastore", "nilvo_datastore::DatastoreAdapter", "datastore", no, yes, no},
    {"KubernetesAdapter", "nilvo-kubernetes", "nilvo_kubernetes::KubernetesAdapter", "kubernetes", no, yes, no},
    {"FirebaseAdapter", "nilvo-firebase", "nilvo_firebase::FirebaseAdapter", "firebase", no, yes, no},
    {"GitAdapter", "nilvo-git", "nilvo_git::GitAdapter", "git", no, yes, no},
    {"GithubAdapter", "nilvo-github", "nilvo_github::GithubAdapter", "github", no, yes, no},
    {"GitlabAdapter", "nilvo-gitlab", "nilvo_gitlab::GitlabAdapter", "gitlab", no, yes, no},
    {"LdapAdapter", "nilvo-ldap", "nilvo_ldap::LdapAdapter", "ldap", no, yes, no},
    {"MaildirAdapter", "nilvo-maildir", "nilvo_maildir::MaildirAdapter", "maildir", yes, yes, no},
    {"ImapAdapter", "nilvo-imap", "nilvo_imap::ImapAdapter", "imap", no, no, no},
    {"GclAdapter", "nilvo-gcplogs", "nilvo_gcplogs::GclAdapter", "gcplogs", no, no, no},
    {"DdlAdapter", "nilvo-ddlogs", "nilvo_ddlogs::DdlAdapter", "ddlogs", no, no, no},
    {"CwlAdapter", "nilvo-cwlogs", "nilvo_cwlogs::CwlAdapter", "cwlogs", no, no, no},
    {"CflAdapter", "nilvo-cflogs", "nilvo_cflogs::CflAdapter", "cflogs", no, no, no},
    {"AzlAdapter", "nilvo-azlogs", "nilvo_azlogs::AzlAdapter", "azlogs", no, no, no},
    {"WebAdapter<MemoryStore>", "nilvo-web",
      "nilvo_web::WebAdapter<nilvo_web::memory::MemoryStore>", "web", no, yes, no},
    {"WebAdapter<SqliteStore>", "nilvo-web",
      "nilvo_web::WebAdapter<nilvo_web::db::sqlite::SqliteStore>", "web", no, yes, no},
    {"WebAdapter<PostgresStore>", "nilvo-web",
      "nilvo_web::WebAdapter<nilvo_web::db::postgres::PostgresStore>", "web", no, yes, no},
    {"PobrunsilAdapter", "nilvo-pobrunsil", "nilvo_pobrunsil::PobrunsilAdapter", "pobrunsil", no, yes, no},
}};

}  // namespace

// A view of the static table in the order written above; nothing is copied.
std::span<const CatalogueRow> source_catalogue() { return catalogue; }

}  // namespace nilvo
