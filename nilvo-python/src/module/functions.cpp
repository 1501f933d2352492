#include "nilvo-python/src/module/module.hpp"

#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-python/src/document/document.hpp"


#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::py {

namespace {

// A flag that was not given is false.
std::optional<bool> optional_flag(const char* name, PyObject* value) {
  if (value == nullptr) return false;
  return flag_argument(name, value);
}

template <std::size_t N>
using Slots = std::array<PyObject*, N>;

// A target is taken as `load` takes its path: a NUL byte in it is Python's own
// ValueError, as the system would open the text before it.
bool nul_free_path(const std::string& path) {
  if (path.find('\0') == std::string::npos) return true;
  raise_text(PyExc_ValueError, "embedded null byte");
  return false;
}

// A str as UTF-8, with what UTF-8 cannot hold (a lone surrogate) as U+FFFD,
// for the calls that answer for any text a user typed; anything but a str is
// the usual argument error. Python writes a surrogate as ED A0..BF xx under
// "surrogatepass", as long as U+FFFD's EF BF BD, so the fix is in place.
std::optional<std::string> lenient_text_argument(const char* name, PyObject* value) {
  if (!PyUnicode_Check(value)) return text_argument(name, value);
  PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(value, "utf-8", "surrogatepass"));
  if (!bytes) return std::nullopt;
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) return std::nullopt;
  std::string text(data, static_cast<std::size_t>(size));
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
      text[i] = static_cast<char>(0xEF);
      text[i + 1] = static_cast<char>(0xBF);
      text[i + 2] = static_cast<char>(0xBD);
      i += 2;
    }
  }
  return text;
}

// The three flags of open() and mount(), in the slots after the first.
std::optional<OpenFlags> open_flags(const Slots<4>& a) {
  OpenFlags flags;
  const auto graft = optional_flag("graft", a[1]);
  if (!graft) return std::nullopt;
  const auto no_graft = optional_flag("no_graft", a[2]);
  if (!no_graft) return std::nullopt;
  const auto descend = optional_flag("descend", a[3]);
  if (!descend) return std::nullopt;
  flags.graft = *graft;
  flags.no_graft = *no_graft;
  flags.descend = *descend;
  return flags;
}

constexpr const char* kRunNames[] = {"query", "input", "format"};
constexpr const char* kRunFileNames[] = {"query", "path"};
constexpr const char* kLoadsNames[] = {"text", "format"};
constexpr const char* kLoadNames[] = {"path", "format"};
constexpr const char* kOpenNames[] = {"path", "graft", "no_graft", "descend"};
constexpr const char* kMountNames[] = {"paths", "graft", "no_graft", "descend"};
constexpr const char* kHighlightNames[] = {"query"};
constexpr const char* kTranslateNames[] = {"source", "lang", "notes"};
constexpr const char* kParseDefsNames[] = {"text"};
constexpr const char* kClosesNames[] = {"query"};

const Signature kRun{"run()", kRunNames, 3};
const Signature kRunFile{"run_file()", kRunFileNames, 2};
const Signature kLoads{"loads()", kLoadsNames, 2};
const Signature kLoad{"load()", kLoadNames, 1};
const Signature kOpen{"open()", kOpenNames, 1};
const Signature kMount{"mount()", kMountNames, 1};
const Signature kHighlight{"highlight()", kHighlightNames, 1};
const Signature kTranslate{"translate()", kTranslateNames, 2};
const Signature kParseDefs{"parse_defs()", kParseDefsNames, 1};
const Signature kCloses{"closes_with_table()", kClosesNames, 1};

// The lines as a new list, or null with the error raised; a list the
// interpreter has no room for is refused naming `shown`, once the lines are
// given back.
template <class Lines>
PyObject* lines_or_raise(HostResult<Lines> lines, std::string_view shown) {
  if (!lines) {
    raise_host_error(lines.error());
    return nullptr;
  }
  PyObject* list = line_list(*lines);
  if (list == nullptr) {
    { Lines released = std::move(*lines); }
    name_memory_fault(shown);
  }
  return list;
}

// A new Document owning the opened one, or null with the error raised.
PyObject* wrap_or_raise(HostResult<HostDocument> document) {
  if (!document) {
    raise_host_error(document.error());
    return nullptr;
  }
  return wrap_document(std::make_unique<DocumentPayload>(DocumentPayload{std::move(*document)}));
}

PyObject* run_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<3> a{};
  if (!match_arguments(kRun, args, kwargs, a)) return nullptr;
  auto query = text_argument("query", a[0]);
  if (!query) return nullptr;
  // The input is read where the str keeps it: no copy of a long text.
  auto input = text_view_argument("input", a[1]);
  if (!input) return nullptr;
  auto format = text_argument("format", a[2]);
  if (!format) return nullptr;
  return lines_or_raise(query_text_line_list(*query, *input, *format), {});
}

PyObject* run_file_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<2> a{};
  if (!match_arguments(kRunFile, args, kwargs, a)) return nullptr;
  auto query = text_argument("query", a[0]);
  if (!query) return nullptr;
  auto path = path_argument("path", a[1]);
  if (!path) return nullptr;
  return lines_or_raise(query_file_lines(*query, *path), *path);
}

PyObject* loads_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<2> a{};
  if (!match_arguments(kLoads, args, kwargs, a)) return nullptr;
  auto text = text_view_argument("text", a[0]);
  if (!text) return nullptr;
  auto format = text_argument("format", a[1]);
  if (!format) return nullptr;
  return wrap_or_raise(open_text(*text, *format));
}

PyObject* load_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<2> a{};
  if (!match_arguments(kLoad, args, kwargs, a)) return nullptr;
  auto path = path_argument("path", a[0]);
  if (!path) return nullptr;
  std::optional<std::string> format;
  if (a[1] != nullptr && a[1] != Py_None) {
    format = text_argument("format", a[1]);
    if (!format) return nullptr;
  }
  std::optional<std::string_view> word;
  if (format) word = *format;
  return wrap_or_raise(load_file(*path, word));
}

PyObject* open_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<4> a{};
  if (!match_arguments(kOpen, args, kwargs, a)) return nullptr;
  auto path = text_argument("path", a[0]);
  if (!path || !nul_free_path(*path)) return nullptr;
  auto flags = open_flags(a);
  if (!flags) return nullptr;
  return wrap_or_raise(open_target(*path, *flags));
}

PyObject* mount_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<4> a{};
  if (!match_arguments(kMount, args, kwargs, a)) return nullptr;
  auto paths = text_list_argument("paths", a[0]);
  if (!paths) return nullptr;
  for (const std::string& path : *paths) {
    if (!nul_free_path(path)) return nullptr;
  }
  auto flags = open_flags(a);
  if (!flags) return nullptr;
  return wrap_or_raise(mount_targets(*paths, *flags));
}

PyObject* highlight_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<1> a{};
  if (!match_arguments(kHighlight, args, kwargs, a)) return nullptr;
  auto query = lenient_text_argument("query", a[0]);
  if (!query) return nullptr;
  return new_text(highlight_text(*query));
}

PyObject* translate_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<3> a{};
  if (!match_arguments(kTranslate, args, kwargs, a)) return nullptr;
  auto source = text_argument("source", a[0]);
  if (!source) return nullptr;
  auto lang = text_argument("lang", a[1]);
  if (!lang) return nullptr;
  const auto notes = optional_flag("notes", a[2]);
  if (!notes) return nullptr;
  auto translated = translate_query(*source, *lang);
  if (!translated) {
    raise_host_error(translated.error());
    return nullptr;
  }
  PyRef query = PyRef::steal(new_text(translated->query));
  if (!query || !*notes) return query.release();
  PyRef listed = PyRef::steal(text_list_of(translated->notes));
  if (!listed) return nullptr;
  return PyTuple_Pack(2, query.get(), listed.get());
}

PyObject* parse_defs_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<1> a{};
  if (!match_arguments(kParseDefs, args, kwargs, a)) return nullptr;
  auto text = text_argument("text", a[0]);
  if (!text) return nullptr;
  // Only validates: the definitions themselves are dropped.
  if (auto checked = check_definitions(*text); !checked) {
    raise_host_error(checked.error());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* closes_with_table_impl(PyObject*, PyObject* args, PyObject* kwargs) {
  Slots<1> a{};
  if (!match_arguments(kCloses, args, kwargs, a)) return nullptr;
  auto query = lenient_text_argument("query", a[0]);
  if (!query) return nullptr;
  return PyBool_FromLong(closes_in_table(*query) ? 1 : 0);
}

// Each help text: the signature line, "--", an empty line, then the body, so
// that the host reads the parameters from the first line.
constexpr const char kRunDoc[] =
    "run(query, input, format)\n--\n\n"
    "Execute `query` against `input` parsed as `format` and return\n"
    "the result lines as strings, as the README shows them.\n"
    "The low-level layer; prefer [`loads`] + [`Document`] for typed\n"
    "results.";

constexpr const char kLoadDoc[] =
    "load(path, format=None)\n--\n\n"
    "Read and parse the file at `path` into a [`Document`]. The\n"
    "format is inferred from the extension unless given explicitly.";

constexpr const char kOpenDoc[] =
    "open(path, graft=False, no_graft=False, descend=False)\n--\n\n"
    "Open `path` with the adapter its kind calls for \u2014 the full\n"
    "local fleet:\n"
    "\n"
    "- a directory mounts as a filesystem tree (`graft=True`\n"
    "  grafts parseable leaves \u2014 JSON, CSV, code, \u2026 \u2014 as subtrees;\n"
    "  `descend=True` is the pre-0.24 spelling, kept as an alias);\n"
    "- `no_graft=True` disables grafting entirely: archive members\n"
    "  stay opaque entries (the tar -t view);\n"
    "- `.db` / `.sqlite` / `.sqlite3` opens SQLite;\n"
    "- `.tulm` / `.dulm` / `.rulm` mounts typed tulm (units, instants,\n"
    "  durations \u2014 sibling `.fulm` unit libraries resolve relative to\n"
    "  the document);\n"
    "- `.gvx` / `.gvk` / `.sfm` / `.usfm`, or a text whose first line\n"
    "  starts with `@@@!`, mounts a gemsu document under the definition\n"
    "  its header names (looked for beside the document first);\n"
    "- `.zip` / `.tar` / `.tgz` / `.tar.gz` mounts the archive, its\n"
    "  parseable entries grafted;\n"
    "- `.xlsx` opens the workbook; source-code extensions (`.rs`,\n"
    "  `.py`, `.js`, `.c`, \u2026) parse to a syntax arbor;\n"
    "- a repository path given as `git:PATH` (or a `.git` directory)\n"
    "  mounts the commit graph;\n"
    "- `s3://BUCKET[/PREFIX]`, `gs://BUCKET[/PREFIX]` and\n"
    "  `az://ACCOUNT/CONTAINER[/PREFIX]` mount a bucket, listed one\n"
    "  prefix at a time (bare only with `no_graft=True` for now);\n"
    "  `endpoint=URL` sends the requests, and their credentials, to\n"
    "  the host it names, over plain http too: meant for emulators\n"
    "  and S3-compatible services you trust; `sas=` comes last;\n"
    "- `gsheet://SPREADSHEET_ID[?key=APIKEY]` reads a Google\n"
    "  spreadsheet whole, one table per sheet (the key else from\n"
    "  `NILVO_GSHEET_KEY`, a bearer token from `NILVO_GCP_TOKEN`);\n"
    "- `firestore://PROJECT/DATABASE[?account=EMAIL]` mounts a\n"
    "  Firestore database: collections, documents, typed fields,\n"
    "  then subcollections, read when first needed; `-->` follows a\n"
    "  reference field (the token from `NILVO_GCP_TOKEN`, else\n"
    "  `gcloud auth print-access-token [EMAIL]`);\n"
    "- `datastore://PROJECT[/DATABASE][?account=EMAIL]` mounts a\n"
    "  Cloud Datastore database: kinds, entities named by key,\n"
    "  their properties, read when first needed; `-->` follows a\n"
    "  key value (the token as for `firestore://`); with\n"
    "  `FIRESTORE_EMULATOR_HOST` / `DATASTORE_EMULATOR_HOST` set\n"
    "  to a loopback HOST:PORT both go to that emulator, no token;\n"
    "- `firebase://HOST/BASE/PATH[?QUERY]` mounts a Realtime\n"
    "  Database location, each node read by one shallow GET when\n"
    "  first needed; QUERY (`auth=TOKEN` and the like) goes with\n"
    "  every request and is shown nowhere (a refs document,\n"
    "  {\"refs\": {\"author\": \"users\", \"tags/*\": \"tags\"}}, whose\n"
    "  fields `-->` follows into those containers, comes through\n"
    "  the opener's refs file, not yet an argument here);\n"
    "  `FIREBASE_DATABASE_EMULATOR_HOST` sends them to that\n"
    "  loopback emulator, the database the first label of HOST;\n"
    "- `cosmos://ACCOUNT/DATABASE[?endpoint=URL]` mounts a Cosmos DB\n"
    "  database: collections, documents named by id, their members;\n"
    "  `-->` from `x_id` to the document of collection `xs` (the\n"
    "  account key from `AZURE_COSMOS_KEY`); `endpoint=` must be\n"
    "  https, or plain http only to a loopback host;\n"
    "- `redis://[USER:PASS@]HOST[:PORT][/DB][?scan=PATTERN]` (or\n"
    "  `rediss://` over TLS) mounts the database's keys as a tree\n"
    "  split at ':', values read by type when first needed;\n"
    "- `mail:DIR` (a Maildir folder: cur/ then new/) or `mail:FILE`\n"
    "  (an mbox file) reads the mailbox whole: one node per message,\n"
    "  header fields by lower-case name, the body as its text,\n"
    "  In-Reply-To followed to the message it names (`?encoding=LABEL`\n"
    "  decodes every message so, else each by its own charset);\n"
    "- `sparql:URL[#limit=N&key=PRED&lang=L]` mounts a SPARQL\n"
    "  endpoint as its classes, their members (labelled by the\n"
    "  predicate PRED in the language L with `key`) and each\n"
    "  member's typed properties and links, read when first needed;\n"
    "- `dynamodb://[REGION][?endpoint=URL]` (or `dynamodb:`) mounts\n"
    "  the account's DynamoDB tables, items named by partition key,\n"
    "  attributes typed, `-->` from `x_id` to the item of table `xs`\n"
    "  (credentials from the AWS environment or ~/.aws); `endpoint=`\n"
    "  sends the signed requests to the host it names (https, or\n"
    "  plain http, in the clear, only to a loopback host);\n"
    "- `arango://[USER:PASS@]HOST[:8529]/DB` mounts an ArangoDB\n"
    "  database: document collections, documents by key, their\n"
    "  fields, edges both ways, `-->` from a value to the document\n"
    "  LABEL/value (a password else from `NILVO_ARANGO_PASS`);\n"
    "  `arango://` sends the password unencrypted, so use\n"
    "  `arango+s://` (HTTPS, certificates checked) for remote servers;\n"
    "- `neptune://HOST[:8182][?region=R&key=P1,P2&endpoint=URL]`\n"
    "  mounts a Neptune graph over signed openCypher requests: one\n"
    "  node per label, its nodes named by the first key property\n"
    "  found (else their id), relationships both ways, `-->LABEL`\n"
    "  from a value to the node whose first key holds it (AWS\n"
    "  credentials as for DynamoDB); `endpoint=` must be https, or\n"
    "  plain http only to a loopback host;\n"
    "- `neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP]` mounts a\n"
    "  Neo4j database over its HTTP API: labels, their nodes named by\n"
    "  the first key property found, relationships both ways (a\n"
    "  password else from `NILVO_NEO4J_PASS`); `neo4j://` sends it\n"
    "  unencrypted, `neo4j+s://` (HTTPS, port 7473) checks the\n"
    "  server's certificate;\n"
    "- `falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP]` (or\n"
    "  `falkors://` over TLS) mounts a FalkorDB graph over the Redis\n"
    "  protocol: labels, nodes named by the first key property found,\n"
    "  relationships both ways;\n"
    "- `memgraph://[USER:PASS@]HOST[:7687][?key=PROP&db=NAME]` mounts\n"
    "  a Memgraph database over Bolt the same way (nodes without a\n"
    "  key property named by their id); `memgraph://` sends the\n"
    "  password unencrypted, `memgraph+s://` uses TLS and checks the\n"
    "  server's certificate;\n"
    "- `age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP]` mounts\n"
    "  an Apache AGE graph of a PostgreSQL database: vertex labels,\n"
    "  vertices named by the first key property found (else their\n"
    "  graph id), edges both ways (a password else from\n"
    "  `NILVO_AGE_PASS`, then `PGPASSWORD`; TLS as libpq's\n"
    "  `PGSSLMODE` asks, its default `prefer` unchecked);\n"
    "- `imap://HOST[:PORT][/FOLDER]` (or `imaps://`) reads an IMAP\n"
    "  account through curl: folders, then header blocks and bodies\n"
    "  when first needed, never marking a message seen;\n"
    "- `github:[OWNER[/REPO]]` and `gitlab:[PATH]` read GitHub and\n"
    "  GitLab through their signed-in command-line clients (gh,\n"
    "  glab), each listing asked when first needed;\n"
    "- `k8s:` or `k8s:CONTEXT` (or `kubernetes:`) mounts the cluster\n"
    "  kubectl reaches: resource types, then objects on first need;\n"
    "- `kafka://[USER:PASS@]HOST:PORT[,HOST:PORT…][?topics=…&from=…&until=…]`\n"
    "  mounts a Kafka cluster: topics, then each topic's messages (every\n"
    "  partition read whole on first need) named by key, JSON values\n"
    "  below them; `tls=`, `sasl=` and `internal=` as options;\n"
    "- `gcl:PROJECT?since=1h&filter=…&limit=N` (or `gcplogs:`) reads\n"
    "  one bounded window of Cloud Logging through gcloud, its\n"
    "  entries in time order under /entry;\n"
    "- `ddl:?since=1h&query=…&limit=N` (or `datadog:`) pages one\n"
    "  window of Datadog Logs ($DD_API_KEY, $DD_APP_KEY, `site=`);\n"
    "- `cwl:[GROUP]?since=1h&filter=…&limit=N` (or `cloudwatch:`)\n"
    "  reads CloudWatch Logs with the AWS credentials: one group's\n"
    "  events, or every group, each read on first entry;\n"
    "- `cfl:ZONE_ID?since=1h&limit=N` (or `cflogs:`) fetches one\n"
    "  window of a zone's Cloudflare request logs\n"
    "  ($CLOUDFLARE_API_TOKEN);\n"
    "- `azl:WORKSPACE?table=AppRequests&since=1h&limit=N` (or\n"
    "  `azlogs:`) queries Azure Log Analytics, one query per table\n"
    "  ($AZURE_LOG_TOKEN, else the signed-in az);\n"
    "- `pobrunsil:DIR` (or `pb:DIR`) mounts a fact vault at its head:\n"
    "  /states, /head, /entries and /paths, each state with its own\n"
    "  entries and paths, facts under their entries (mounting creates\n"
    "  and updates the vault's index.db);\n"
    "- anything else falls back to text parsing by extension, as\n"
    "  [`load`] does.\n"
    "\n"
    "A scheme prefix chooses what opening does (`serve:COMMAND` runs\n"
    "its command through the shell): never build `path` from\n"
    "untrusted data.";

constexpr const char kLoadsDoc[] =
    "loads(text, format)\n--\n\n"
    "Parse `text` as `format` into a [`Document`]\n"
    "(json | yaml | toml | csv | tsv | xml | html | markdown).";

constexpr const char kMountDoc[] =
    "mount(paths, graft=False, no_graft=False, descend=False)\n--\n\n"
    "Mount several sources under one root \u2014 the multi-source\n"
    "document, so a single query can correlate across them (a YAML\n"
    "fleet `<=>` a SQLite CMDB). Each source is addressed by its file\n"
    "stem: `mount([\"fleet.yaml\", \"cmdb.db\"])` answers `/fleet/...`\n"
    "and `/cmdb/...`. A single path just [`open`]s (keeping its typed\n"
    "rendering). `graft` grafts parseable leaves under directory\n"
    "mounts; `no_graft` holds every boundary opaque. (`descend` is\n"
    "the pre-0.24 spelling of `graft`, kept as an alias.)";

constexpr const char kRunFileDoc[] =
    "run_file(query, path)\n--\n\n"
    "Execute `query` against the file at `path`, inferring the\n"
    "format from the extension; result lines as strings, as with\n"
    "[`run`].";

constexpr const char kHighlightDoc[] =
    "highlight(query)\n--\n\n"
    "Colorize a Nilvo query with ANSI escapes \u2014 the terminal\n"
    "syntax highlighter, the same token model as the JupyterLab\n"
    "extension. Honors nothing about the terminal itself (no TTY or\n"
    "NO_COLOR checks); the caller decides whether to emit it.";

constexpr const char kTranslateDoc[] =
    "translate(source, lang, notes=False)\n--\n\n"
    "Translate a jq filter, an XPath 1.0 expression, or a SQL SELECT\n"
    "into Nilvo query text (`lang` = \"jq\" | \"xpath\" | \"sql\"). Where\n"
    "the other language behaves otherwise the translator writes a note\n"
    "(\"a missing key ... jq yields null\"); `notes=True` returns the\n"
    "pair (query text, list of notes) instead of the text alone.";

constexpr const char kParseDefsDoc[] =
    "parse_defs(text)\n--\n\n"
    "Validate `text` as a definitions file \u2014 `def`/`macro` statements\n"
    "only, `#` line comments allowed \u2014 raising ValueError on the first\n"
    "malformed statement. The session layer uses this to accept a\n"
    "defs-only cell into its cross-cell fragment table.";

constexpr const char kClosesDoc[] =
    "closes_with_table(query)\n--\n\n"
    "Whether `query` closes in `@| table` \u2014 the rule under which a\n"
    "result renders as the HTML grid in every browser host, and the\n"
    "notebook's rich display switches on the same condition.";

// The interpreter keeps pointers into these for the life of the functions.
PyMethodDef g_methods[] = {
    method_def<run_impl>("run", kRunDoc),
    method_def<load_impl>("load", kLoadDoc),
    method_def<open_impl>("open", kOpenDoc),
    method_def<loads_impl>("loads", kLoadsDoc),
    method_def<mount_impl>("mount", kMountDoc),
    method_def<run_file_impl>("run_file", kRunFileDoc),
    method_def<highlight_impl>("highlight", kHighlightDoc),
    method_def<translate_impl>("translate", kTranslateDoc),
    method_def<parse_defs_impl>("parse_defs", kParseDefsDoc),
    method_def<closes_with_table_impl>("closes_with_table", kClosesDoc),
};

}  // namespace

PyRef module_function(PyObject* module, const char* name) {
  for (PyMethodDef& def : g_methods) {
    if (std::strcmp(def.ml_name, name) != 0) continue;
    PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
    if (!module_name) return {};
    return PyRef::steal(PyCFunction_NewEx(&def, module, module_name.get()));
  }
  raise_text(PyExc_SystemError, std::string("no module function named ") + name);
  return {};
}

}  // namespace nilvo::py
