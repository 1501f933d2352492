#include "nilvo-open/src/entry/route_table.hpp"

#include "nilvo-age/src/adapter/adapter.hpp"
#include "nilvo-arangodb/src/adapter/adapter.hpp"
#include "nilvo-compose/src/compose/compose.hpp"
#include "nilvo-cosmos/src/adapter/adapter.hpp"
#include "nilvo-datastore/src/adapter/adapter.hpp"
#include "nilvo-dynamodb/src/adapter/adapter.hpp"
#include "nilvo-falkordb/src/adapter/adapter.hpp"
#include "nilvo-firebase/src/adapter/adapter.hpp"
#include "nilvo-firestore/src/adapter/adapter.hpp"
#include "nilvo-cflogs/src/adapter/adapter.hpp"
#include "nilvo-azlogs/src/adapter/adapter.hpp"
#include "nilvo-cwlogs/src/adapter/adapter.hpp"
#include "nilvo-ddlogs/src/adapter/adapter.hpp"
#include "nilvo-gcplogs/src/adapter/adapter.hpp"
#include "nilvo-memgraph/src/adapter/adapter.hpp"
#include "nilvo-git/src/adapter/adapter.hpp"
#include "nilvo-github/src/adapter/adapter.hpp"
#include "nilvo-kubernetes/src/adapter/adapter.hpp"
#include "nilvo-gitlab/src/adapter/adapter.hpp"
#include "nilvo-gsheet/src/adapter/adapter.hpp"
#include "nilvo-imap/src/adapter/adapter.hpp"
#include "nilvo-ldap/src/adapter/adapter.hpp"
#include "nilvo-maildir/src/adapter/adapter.hpp"
#include "nilvo-neo4j/src/adapter/adapter.hpp"
#include "nilvo-neptune/src/adapter/adapter.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"
#include "nilvo-open/src/corpus/corpus.hpp"
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"
#include "nilvo-postgres/src/adapter/adapter.hpp"
#include "nilvo-kafka/src/adapter/adapter.hpp"
#include "nilvo-redis/src/adapter/adapter.hpp"
#include "nilvo-sparql/src/adapter/adapter.hpp"
#include "nilvo-open/src/tasvu/tasvu.hpp"
#include "nilvo-open/src/text/text.hpp"
#include "nilvo-open/src/web/web.hpp"
#include "nilvo-serve/src/adapter/adapter.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <utility>

namespace nilvo {

std::unexpected<OpenError> not_yet_supported(std::string what) {
  return std::unexpected(OpenError(QueryErrorValue(unsupported_error(std::move(what)))));
}

namespace {

OpenResult<OpenedSource> open_tasvu_route(const RouteCall& call) {
  auto model = import_into_gemsu(call.handed, call.target);
  if (model) model = apply_reference_option(std::move(*model), call.target);
  if (!model) return std::unexpected(std::move(model.error()));
  return box_text_model(std::move(*model));
}

OpenResult<OpenedSource> open_web_route(const RouteCall& call) { return open_web_target(call.handed, call.target); }

OpenResult<OpenedSource> open_lit_row(const RouteCall& call) {
  return open_corpus_prefix_target(call.handed, "lit", call.options, call.target);
}

OpenResult<OpenedSource> open_corpus_row(const RouteCall& call) {
  return open_corpus_prefix_target(call.handed, "corpus", call.options, call.target);
}

OpenResult<OpenedSource> open_text_route(const RouteCall& call) {
  return open_text_target(call.handed, call.options, call.target);
}

// The code-level view exists only grafted, so no_graft leaves the prefix
// nothing to mean: refused before anything is read.
OpenResult<OpenedSource> open_code_route(const RouteCall& call) {
  auto path = parse_document_target(call.handed, call.target);
  if (!path) return std::unexpected(std::move(path.error()));
  if (call.options.no_graft)
    return open_message(
        "--no-graft refuses the code: prefix: the prefix's whole meaning is the grafted code-level view");
  return open_code_target(*path, call.options, call.target);
}

OpenResult<OpenedSource> open_objstore_route(const RouteCall& call) {
  auto store = objstore_open(call.handed);
  if (!store) return std::unexpected(OpenError(std::move(store.error())));
  return box_adapter(std::move(*store));
}

// A spreadsheet is read whole now and mounted bare, named as the model names it.
OpenResult<OpenedSource> open_gsheet_route(const RouteCall& call) {
  auto sheets = open_gsheet_source(call.handed);
  if (!sheets) return std::unexpected(OpenError(std::move(sheets.error())));
  std::shared_ptr<const GsheetAdapter> source = std::move(*sheets);
  auto locator = [source](NodeId node) { return gsheet_node_path(source->model(), node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// The key space is walked now and mounted bare; a node is shown as its key path.
OpenResult<OpenedSource> open_redis_route(const RouteCall& call) {
  auto opened_source = open_redis_source(call.handed);
  if (!opened_source) return std::unexpected(OpenError(std::move(opened_source.error())));
  std::shared_ptr<const RedisAdapter> source = std::move(*opened_source);
  auto locator = [source](NodeId node) { return redis_node_path(*source, node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// The topics are listed now and their messages fetched on first need; a node
// is shown as its path of labels ("@p{partition}:{offset}" for a message without a key).
OpenResult<OpenedSource> open_kafka_route(const RouteCall& call) {
  auto opened_source = KafkaAdapter::open(call.handed);
  if (!opened_source) return std::unexpected(OpenError(std::move(opened_source.error())));
  std::shared_ptr<const KafkaAdapter> source = std::move(*opened_source);
  auto locator = [source](NodeId node) { return kafka_node_path(*source, node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// The tables are listed now and mounted bare; a node is shown as its label path.
OpenResult<OpenedSource> open_dynamodb_route(const RouteCall& call) {
  auto opened_source = open_dynamodb_source(call.handed);
  if (!opened_source) return std::unexpected(OpenError(std::move(opened_source.error())));
  std::shared_ptr<const DynamodbAdapter> source = std::move(*opened_source);
  auto locator = [source](NodeId node) { return dynamodb_node_path(*source, node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// The database is probed now and read on first need; a node is shown as its label path.
OpenResult<OpenedSource> open_firestore_route(const RouteCall& call) {
  auto database = open_firestore_source(call.handed);
  if (!database) return std::unexpected(OpenError(std::move(database.error())));
  return box_adapter(std::move(*database), firestore_node_path);
}

// The kinds are listed now as the probe and the tree read on first need; a
// node is shown as its label path.
OpenResult<OpenedSource> open_datastore_route(const RouteCall& call) {
  auto database = open_datastore_source(call.handed);
  if (!database) return std::unexpected(OpenError(std::move(database.error())));
  return box_adapter(std::move(*database), datastore_node_path);
}

// The refs text (read by the row's frame) parsed under its own label, then
// the location opened under the row's; a node is shown as its label path.
OpenResult<OpenedSource> open_firebase_route(const RouteCall& call) {
  FirebaseRefs refs;
  if (call.refs != nullptr) {
    auto parsed = parse_firebase_refs(*call.refs);
    if (!parsed)
      return with_open_context(OpenResult<OpenedSource>(open_message(std::move(parsed.error()))), "parsing refs");
    refs = std::move(*parsed);
  }
  auto location =
      with_open_context(open_firebase_source_with_refs(call.handed, std::move(refs)), "connecting to Firebase");
  if (!location) return std::unexpected(std::move(location.error()));
  return box_adapter(std::move(*location), firebase_node_path);
}

// The collections are listed now and the documents read on first need; a
// node is shown as its label path.
OpenResult<OpenedSource> open_cosmos_route(const RouteCall& call) {
  auto database = open_cosmos_source(call.handed);
  if (!database) return std::unexpected(OpenError(std::move(database.error())));
  return box_adapter(std::move(*database), cosmos_node_path);
}

// A directory subtree: bound and its base entry read now; a node is shown as its DN.
OpenResult<OpenedSource> open_ldap_route(const RouteCall& call) {
  auto directory = LdapAdapter::open(call.handed);
  if (!directory) return std::unexpected(OpenError(std::move(directory.error())));
  return box_adapter(std::move(*directory), ldap_node_path);
}

// The mailbox is read whole now, each message decoded under the mount's label
// or its own declared charset; a message is shown by its name.
OpenResult<OpenedSource> open_maildir_route(const RouteCall& call) {
  auto path = parse_mailbox_target(call.handed, call.target);
  if (!path) return std::unexpected(std::move(path.error()));
  auto decode = resolve_mail_encoding(call.target);
  if (!decode) return std::unexpected(std::move(decode.error()));
  auto mailbox = MaildirAdapter::open(*path, *decode);
  if (!mailbox) return std::unexpected(OpenError(std::move(mailbox.error())));
  return box_adapter(std::move(*mailbox), maildir_node_path);
}

// A repository is checked now (one git run) and read on first need; a node is
// shown by its path of refs, short commit names and entries.
OpenResult<OpenedSource> open_git_route(const RouteCall& call) {
  auto repository = GitAdapter::open(call.handed, call.decode != nullptr ? *call.decode : DecodeOptions{});
  if (!repository) return std::unexpected(OpenError(std::move(repository.error())));
  return box_adapter(std::move(*repository), git_node_path);
}

// A vault is opened now (its index brought up to the head) and mounted at that head;
// a node is shown by its path of labels, states and facts by their short hashes.
OpenResult<OpenedSource> open_pobrunsil_route(const RouteCall& call) {
  auto vault = open_pobrunsil_source(call.handed, call.decode != nullptr ? *call.decode : DecodeOptions{});
  if (!vault) return std::unexpected(OpenError(std::move(vault.error())));
  return box_adapter(std::move(*vault), pobrunsil_node_path);
}

// The classes are listed now and mounted bare; a node is shown as its label path.
OpenResult<OpenedSource> open_sparql_route(const RouteCall& call) {
  auto opened_source = open_sparql_source(call.handed);
  if (!opened_source) return std::unexpected(OpenError(std::move(opened_source.error())));
  std::shared_ptr<const SparqlAdapter> source = std::move(*opened_source);
  auto locator = [source](NodeId node) { return sparql_node_path(*source, node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// The collection list is read now; documents, fields and edges on first
// need. A node is shown as its label path.
OpenResult<OpenedSource> open_arango_route(const RouteCall& call) {
  auto database = open_arango_source(call.handed);
  if (!database) return std::unexpected(OpenError(std::move(database.error())));
  return box_adapter(std::move(*database), arango_node_path);
}

// The labels are read now (the statistics, else one statement); nodes and
// relationships on first need, every request signed. A node is shown as its label path.
OpenResult<OpenedSource> open_neptune_route(const RouteCall& call) {
  auto graph = open_neptune_source(call.handed);
  if (!graph) return std::unexpected(OpenError(std::move(graph.error())));
  return box_adapter(std::move(*graph), neptune_node_path);
}

// The labels and relationship types are read now; nodes and relationships
// on first need. A node is shown as its label path.
OpenResult<OpenedSource> open_neo4j_route(const RouteCall& call) {
  auto database = open_neo4j_source(call.handed);
  if (!database) return std::unexpected(OpenError(std::move(database.error())));
  return box_adapter(std::move(*database), neo4j_node_path);
}

// One connection and the labels and relationship types now; nodes and
// relationships on first need. A node is shown as its label path.
OpenResult<OpenedSource> open_falkor_route(const RouteCall& call) {
  auto graph = open_falkor_source(call.handed);
  if (!graph) return std::unexpected(OpenError(std::move(graph.error())));
  return box_adapter(std::move(*graph), falkor_node_path);
}

// One PostgreSQL connection, its set-up and the graph's labels now; vertices
// and edges on first need. A vertex is shown as its label path.
OpenResult<OpenedSource> open_age_route(const RouteCall& call) {
  auto graph = open_age_source(call.handed);
  if (!graph) return std::unexpected(OpenError(std::move(graph.error())));
  return box_adapter(std::move(*graph), AgeAdapter::node_path);
}

// One Bolt connection and the labels now; nodes and relationships on first
// need. A node is shown as its label path.
OpenResult<OpenedSource> open_memgraph_route(const RouteCall& call) {
  auto database = open_memgraph_source(call.handed);
  if (!database) return std::unexpected(OpenError(std::move(database.error())));
  return box_adapter(std::move(*database), MemgraphAdapter::node_path);
}

// The folder list is read now (one curl run); folders, header blocks and
// bodies on first need, every curl output decoded as mail is.
OpenResult<OpenedSource> open_imap_route(const RouteCall& call) {
  auto decode = resolve_mail_encoding(call.target);
  if (!decode) return std::unexpected(std::move(decode.error()));
  auto account = ImapAdapter::open(call.handed, std::move(*decode));
  if (!account) return std::unexpected(OpenError(std::move(account.error())));
  return box_adapter(std::move(*account), imap_node_path);
}

// The sign-in, the user or the repository is checked now (one gh run); the
// rest is asked on first need. A node is shown by its path of labels.
OpenResult<OpenedSource> open_github_route(const RouteCall& call) {
  auto hub = GithubAdapter::open(call.handed);
  if (!hub) return std::unexpected(OpenError(std::move(hub.error())));
  return box_adapter(std::move(*hub), github_node_path);
}

// Discovery runs now (2 + one kubectl run per group); listings and objects on
// first need. A node is shown by its path of labels.
OpenResult<OpenedSource> open_kubernetes_route(const RouteCall& call) {
  auto cluster = KubernetesAdapter::open(call.handed);
  if (!cluster) return std::unexpected(OpenError(std::move(cluster.error())));
  return box_adapter(std::move(*cluster), kubernetes_node_path);
}

// One glab run checks the sign-in or finds the path; the rest is asked on
// first need. A node is shown by its path of labels.
OpenResult<OpenedSource> open_gitlab_route(const RouteCall& call) {
  auto lab = GitlabAdapter::open(call.handed);
  if (!lab) return std::unexpected(OpenError(std::move(lab.error())));
  return box_adapter(std::move(*lab), gitlab_node_path);
}

// One gcloud run reads the whole window now; fields are made on first need.
OpenResult<OpenedSource> open_gcplogs_route(const RouteCall& call) {
  auto logs = GclAdapter::open(call.handed);
  if (!logs) return std::unexpected(OpenError(std::move(logs.error())));
  return box_adapter(std::move(*logs), gcplogs_node_path);
}

// The whole window is paged from the search API now; fields on first need.
OpenResult<OpenedSource> open_ddlogs_route(const RouteCall& call) {
  auto logs = DdlAdapter::open(call.handed);
  if (!logs) return std::unexpected(OpenError(std::move(logs.error())));
  return box_adapter(std::move(*logs), ddlogs_node_path);
}

// A named group's window is read now; without one the groups are listed now
// and each is read on first entry.
OpenResult<OpenedSource> open_cwlogs_route(const RouteCall& call) {
  auto logs = CwlAdapter::open(call.handed);
  if (!logs) return std::unexpected(OpenError(std::move(logs.error())));
  return box_adapter(std::move(*logs), cwlogs_node_path);
}

// One GET fetches the zone's window now; entries are leaves.
OpenResult<OpenedSource> open_cflogs_route(const RouteCall& call) {
  auto logs = open_cfl_source(call.handed);
  if (!logs) return std::unexpected(OpenError(std::move(logs.error())));
  return box_adapter(std::move(*logs), cfl_node_path);
}

// The token is sought and every table queried now; nodes on first need.
OpenResult<OpenedSource> open_azlogs_route(const RouteCall& call) {
  auto logs = open_azl_source(call.handed);
  if (!logs) return std::unexpected(OpenError(std::move(logs.error())));
  return box_adapter(std::move(*logs), azl_node_path);
}

// The command runs as given; a node is shown as the program's locator for it.
OpenResult<OpenedSource> open_serve_route(const RouteCall& call) {
  auto served = serve_open(call.handed);
  if (!served) return std::unexpected(OpenError(std::move(served.error())));
  std::shared_ptr<const ServeAdapter> source = std::move(*served);
  auto locator = [source](NodeId node) { return source->node_path(node); };
  OpenedSource opened = box_adapter(source);
  opened.locator = std::move(locator);
  return opened;
}

// A database server: connected and its schema read now, under its own label
// (the row has none, so the composed refusal that follows an open is not
// labelled as a failed connection).
OpenResult<OpenedSource> open_postgres_route(const RouteCall& call) {
  const std::uint64_t limit = call.options.no_graft ? max_mounted_table_number : max_composed_table_number;
  auto database = with_open_context(open_postgres_source(call.handed, limit), "connecting to PostgreSQL");
  if (!database) return std::unexpected(std::move(database.error()));
  return box_database_adapter(std::move(*database), call.options.no_graft, postgres_node_path);
}

using H = RouteHands;
using F = RouteFrame;

// In test order. Each source's own issue fills its open function.
constexpr PrefixRoute kRoutes[] = {
    {{"serve:"}, false, H::rest, false, F::plain, "spawning served adapter", "serve", open_serve_route},
    {{"lines:"}, true, H::rest, false, F::plain, "", "lines", open_lines_route},
    {{"tasvu:"}, true, H::rest, false, F::plain, "", "text", open_tasvu_route},
    {{"web:"}, true, H::rest, false, F::plain, "", "web", open_web_route},
    {{"lit:"}, true, H::rest, false, F::plain, "", "lit", open_lit_row},
    {{"json2:"}, true, H::rest, false, F::plain, "", "json", open_json2_route},
    {{"corpus:"}, true, H::rest, false, F::plain, "", "corpus", open_corpus_row},
    {{"text:"}, true, H::rest, false, F::plain, "", "text", open_text_route},
    {{"code:"}, true, H::rest, false, F::plain, "", "code", open_code_route},
    {{"firestore://"}, false, H::whole, false, F::plain, "connecting to Firestore", "firestore",
     open_firestore_route},
    {{"datastore://"}, false, H::whole, false, F::plain, "connecting to Datastore", "datastore",
     open_datastore_route},
    {{"ldap://", "ldaps://"}, false, H::whole, false, F::plain, "connecting to LDAP", "ldap", open_ldap_route},
    {{"github:"}, false, H::whole, false, F::plain, "connecting to GitHub", "github", open_github_route},
    {{"gitlab:"}, false, H::whole, false, F::plain, "connecting to GitLab", "gitlab", open_gitlab_route},
    {{"k8s:", "kubernetes:"}, false, H::whole, false, F::plain, "connecting to Kubernetes", "kubernetes",
     open_kubernetes_route},
    {{"gcl:", "gcplogs:"}, false, H::whole, false, F::plain, "reading Cloud Logging", "gcplogs",
     open_gcplogs_route},
    {{"cwl:", "cloudwatch:"}, false, H::whole, false, F::plain, "reading CloudWatch Logs", "cwlogs",
     open_cwlogs_route},
    {{"ddl:", "datadog:"}, false, H::whole, false, F::plain, "reading Datadog Logs", "ddlogs",
     open_ddlogs_route},
    {{"azl:", "azlogs:"}, false, H::whole, false, F::plain, "reading Azure Monitor Logs", "azlogs",
     open_azlogs_route},
    {{"cfl:", "cflogs:"}, false, H::whole, false, F::plain, "reading Cloudflare logs", "cflogs",
     open_cflogs_route},
    {{"neo4j://", "neo4j+s://"}, false, H::whole, false, F::plain, "connecting to Neo4j", "neo4j",
     open_neo4j_route},
    {{"dynamodb:"}, false, H::whole, false, F::plain, "connecting to DynamoDB", "dynamodb",
     open_dynamodb_route},
    {{"neptune://"}, false, H::whole, false, F::plain, "connecting to Neptune", "neptune", open_neptune_route},
    {{"redis://"}, false, H::whole, false, F::plain, "connecting to Redis", "redis",
     open_redis_route},
    {{"rediss://"}, false, H::whole, false, F::plain, "connecting to Redis", "redis", open_redis_route},
    {{"falkor://", "falkors://"}, false, H::whole, false, F::plain, "connecting to FalkorDB", "falkordb",
     open_falkor_route},
    {{"memgraph://", "memgraph+s://"}, false, H::whole, false, F::plain, "connecting to Memgraph", "memgraph",
     open_memgraph_route},
    {{"arango://", "arango+s://"}, false, H::whole, false, F::plain, "connecting to ArangoDB", "arangodb",
     open_arango_route},
    {{"sparql:"}, false, H::whole, false, F::plain, "connecting to the SPARQL endpoint", "sparql", open_sparql_route},
    {{"age://"}, false, H::whole, false, F::plain, "connecting to AGE", "age", open_age_route},
    {{"kafka:"}, false, H::whole, false, F::plain, "connecting to Kafka", "kafka", open_kafka_route},
    {{"cosmos://"}, false, H::whole, false, F::plain, "connecting to Cosmos DB", "cosmos", open_cosmos_route},
    {{"git:"}, false, H::rest, true, F::plain, "opening git repository", "git", open_git_route},
    {{"pobrunsil:", "pb:"}, false, H::rest, true, F::plain, "opening pobrunsil vault", "pobrunsil",
     open_pobrunsil_route},
    // Labels its refs parse and its open itself.
    {{"firebase://"}, false, H::whole, false, F::firebase, "", "firebase", open_firebase_route},
    {{"postgres://", "postgresql://", "host="}, false, H::whole, false, F::plain, "", "postgres",
     open_postgres_route},
    {{"mail:"}, false, H::rest, true, F::plain, "opening mailbox", "maildir", open_maildir_route},
    {{"gsheet://"}, false, H::whole, false, F::plain, "connecting to Google Sheets", "gsheet",
     open_gsheet_route},
    {{"gs://", "s3://", "az://"}, false, H::whole, false, F::objstore, "connecting to bucket", "objstore",
     open_objstore_route},
    {{"imap://", "imaps://"}, false, H::whole, true, F::plain, "connecting to IMAP", "imap", open_imap_route},
};

// The refs file is read whole and must be UTF-8, or it fails as unreadable.
OpenResult<std::string> read_refs_file(std::string_view path) {
  auto bytes = read_file_bytes(path);
  if (bytes && utf8_valid_up_to(*bytes) != bytes->size()) bytes = std::unexpected(IoError::from_errno(EILSEQ));
  return with_open_context(std::move(bytes), reading_refs_context, redact_target_password(path));
}

}  // namespace

std::span<const PrefixRoute> prefix_routes() noexcept { return kRoutes; }

std::optional<PrefixMatch> match_prefix_route(std::string_view target) {
  if (utf8_valid_up_to(target) != target.size()) return std::nullopt;
  for (const PrefixRoute& row : kRoutes) {
    for (std::string_view prefix : row.prefixes) {
      if (prefix.empty() || !target.starts_with(prefix)) continue;
      const std::string_view rest = target.substr(prefix.size());
      if (rest.empty() && row.empty_rest_passes) continue;
      return PrefixMatch{&row, rest};
    }
  }
  return std::nullopt;
}

OpenResult<OpenedSource> open_through_route(const PrefixRoute& row, std::string_view target, std::string_view rest,
                                            const OpenOptions& options, TargetOptions& into) {
  std::optional<DecodeOptions> decode;
  if (row.resolves_encoding) {
    auto resolved = resolve_encoding_option(into);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    decode = std::move(*resolved);
  }
  std::optional<std::string> refs;
  if (row.frame == RouteFrame::firebase && options.refs_path) {
    auto read = read_refs_file(*options.refs_path);
    if (!read) return std::unexpected(std::move(read.error()));
    refs = std::move(*read);
  }
  if (row.open == nullptr) return not_yet_supported("route '" + std::string(row.kind) + "'");
  const RouteCall call{row.hands == RouteHands::whole ? target : rest, options, into, decode ? &*decode : nullptr,
                       refs ? &*refs : nullptr};
  auto opened = row.label.empty() ? row.open(call) : with_open_context(row.open(call), row.label);
  if (!opened) return opened;
  // A bucket is grafted unless no_graft asks for it bare; the store's errors
  // come first, then the label's.
  if (row.frame == RouteFrame::objstore && !options.no_graft) {
    auto store = std::dynamic_pointer_cast<const ObjstoreAdapter>(opened->adapter);
    if (!store) return opened;  // a row standing in for the store
    auto composed = std::make_shared<ComposeAdapter<ObjstoreAdapter>>(std::move(store));
    if (auto refused = apply_compose_options(*composed, into)) return std::unexpected(std::move(*refused));
    return box_adapter(std::shared_ptr<const ComposeAdapter<ObjstoreAdapter>>(std::move(composed)));
  }
  return opened;
}

}  // namespace nilvo
