#pragma once

// The composing source: one container (an archive, a directory tree, a bucket,
// a database) shown as one source in which a document node of the container
// carries the parsed model of its document underneath it, the graft, made on
// the first question about that node and kept for the life of the source.
// Container ids pass through unchanged; a node inside a graft has bit 55 set
// and its other bits number an interned (slot, model node) pair; a graft's
// root is its host, the container node it hangs under. A node's path is the
// container's path of the host, "!", and the path inside the model.
// Invariants: tables only grow; a container node is decided once, except that
// a read that failed for a passing reason is tried again; a document its
// reader refused is read once and its refusal recorded in every run that
// reaches it; no reference into a table is held across a call into the
// container, a hook, a parser or another graft, so one that reaches back into
// this source finds the tables whole; an id or slot the tables never issued
// answers empty, never a read outside them.
// A document's reading is one reading of the memory budget in force (nilvo-base),
// asked first for what a member a reader takes by its name will hold (its size
// times the readers' `held_per_byte`): refused past it, the run fails with
// "{member}: the document needs more than {bound} bytes of memory" instead of
// the member standing ungrafted.
// A member's fate is decided in one place (`settle`) for every container and
// route: a member a reader takes and refuses, for any reason (its format, its
// encoding, a bound, the system's memory; a nested archive that cannot be
// opened among them), fails the run naming the member; one no reader takes
// stays a plain member; one of no bytes is an empty member, never refused.
// What a member is, its bytes decide first, as for the same file alone: an
// archive by its signature (`archive_format_of`), a document by its content,
// whatever the name; the name decides only where the bytes cannot (text
// kinds, or an archive's extension on bytes no archive reader takes, which
// is refused as the file alone is). An archive inside an archive (zip, tar
// plain or compressed, 7z, RAR, a help file, a lone compressed file) opens
// from its bytes and its members are read by the same rule, at every depth
// up to `nested_archive_depth_bound`. A member that is both a file and a
// folder ("log.md" beside "log.md/inner.md") holds its document's nodes
// after its own members.

#include "nilvo-archive/src/error/archive_error.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-compose/src/decode/decode.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

class ArchiveAdapter;
class FsAdapter;
class ObjstoreAdapter;

// ---------------------------------------------------------------- models

// The kinds of grafted model, numbered wherever a kind is stored or dispatched on.
enum class GraftKind : std::uint8_t {
  json = 0,
  xml = 1,
  html = 2,
  text = 3,
  csv = 4,
  syntax_tree = 5,
  code = 6,
  archive = 7,  // a nested composing archive
  page_text = 8,  // a PDF's lines, pages and outline sections
};

// A model's own path of one of its nodes.
using GraftPathFn = std::string (*)(const Adapter& model, NodeId node);

// A parsed document behind the adapter interface, with its kind and its path
// function. The handle is copied before the model is asked anything.
struct GraftModel {
  GraftKind kind = GraftKind::json;
  std::shared_ptr<const Adapter> model;
  GraftPathFn path = nullptr;
};

struct Graft {
  GraftModel model;
  NodeId host = 0;
};

// (slot, model node id): a node inside the graft in that slot.
struct GraftRef {
  std::uint64_t slot = 0;
  NodeId node = 0;

  friend bool operator==(const GraftRef&, const GraftRef&) = default;
};

// Keyed, like every map whose keys an input can steer.
struct GraftRefHash {
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const GraftRef& ref) const noexcept;
};

// The outcome of the first attempt to graft a container node.
struct GraftDecision {
  bool grafted = false;
  std::uint64_t slot = 0;  // meaningful only when grafted

  friend bool operator==(const GraftDecision&, const GraftDecision&) = default;
};

// ---------------------------------------------------------------- parsing by name

// How a document's text is read, as the composing source's options give it.
struct GraftOptions {
  bool code_models = false;  // source code as code models, not syntax trees
  bool text_models = false;  // HTML, Markdown and FictionBook as text models
  std::optional<std::uint8_t> csv_delimiter;
  bool decimal_comma = false;
  // A file's text under no reader's name, or markup under a data name, is
  // told by its first character as the file alone is (a database's cells are not).
  bool markup_by_content = false;
};

// The readers that come with their own packages: Markdown and HTML into the
// text model (or the reader's refusal, which fails the run naming the
// member), FictionBook (as text, given "fb2") and source code by the
// extension key. An absent one leaves its documents ungrafted, never read by
// the other column's reader.
struct GraftReaders {
  std::function<std::expected<TextModel, std::string>(std::string_view text)> markdown_text;
  std::function<std::expected<TextModel, std::string>(std::string_view text)> html_text;
  std::function<std::optional<TextModel>(std::string_view text)> fiction_book_text;
  std::function<std::optional<GraftModel>(std::string_view text, std::string_view key)> syntax_tree;
  std::function<std::optional<GraftModel>(std::string_view text, std::string_view key)> code_model;
  // With text models, a text route's own reading of a member: `member_named`
  // says the name may give one (RTF, the vocabularies gemsu imports, XML);
  // `member_text` reads it, none when the text gives no reader after all
  // (the other readers then try), else the model or the reader's refusal,
  // which names the member and fails the run.
  std::function<bool(std::string_view name)> member_named;
  std::function<std::optional<std::expected<TextModel, std::string>>(std::string_view name, std::string_view text)>
      member_text;
  // The same for a document read from its bytes (a Word, OpenDocument or
  // EPUB package, a Word 97 file, a PDF's page text, …): `document_named`
  // says the name may give one; `member_document` reads the member's bytes,
  // none when they give no such document after all.
  std::function<bool(std::string_view name)> document_named;
  // Whether the file at the path, or a member's bytes, is such a document by
  // its content (a package under no extension, another's or an archive's; a
  // PDF without its extension): the bytes decide before the name.
  std::function<bool(std::string_view path)> document_file;
  std::function<bool(std::string_view name, std::string_view bytes)> document_bytes;
  std::function<std::optional<std::expected<GraftModel, std::string>>(std::string_view name, std::string bytes)>
      member_document;
  // What a member's reading holds per byte of its text, by its name (the
  // opener's format table), asked of the memory budget before the member's
  // file is read or its text parsed; empty: one a byte.
  std::function<unsigned(std::string_view name)> held_per_byte;
};

// Whether a node of that name may hold a parsed document: a name without a
// ".", a document extension, or one a compiled-in grammar serves. Here and
// below a name's key is its `document_extension_key`.
bool is_graft_candidate(std::string_view name);
// Whether the name's key is an archive extension ("a.tar.gz": "gz"), a saved page's among them.
bool is_archive_name(std::string_view name);
// The document's model chosen by the name's key (for other keys, by a
// grammar, else "{", "[" or "<?xml" first); none when its reader refuses it
// or no reader takes it. Never an archive. Where the reader the key names
// (the text readers of `GraftReaders` among them) refused the document,
// `refused` (when given) is set to "as {format}: parsing {format}: {the
// reader's error}"; a guess by content, a syntax tree and a code model fail
// unsaid.
std::optional<GraftModel> read_graft_text(std::string_view name, std::string_view text, const GraftOptions& options,
                                          const GraftReaders& readers = {}, std::string* refused = nullptr);

// Models as grafts, with their own path functions.
GraftModel text_graft_model(TextModel model);

// ---------------------------------------------------------------- the source

// Where a container node's document lives on the local disk, and its URL.
using NodePathHook = std::function<std::optional<std::string>(NodeId node)>;
// Reads a document file for grafting; replaceable for tests.
using DocumentFileReader = std::function<DocumentFileRead(std::string_view path)>;
// Opens an archive document as a nested archive; replaceable for tests. An
// error of the system other than a missing file leaves the node undecided.
// The default shares one budget of decompressed bytes among every archive
// its source grafts.
using NestedArchiveOpener = std::function<std::expected<std::shared_ptr<const ArchiveAdapter>, ArchiveError>(
    std::string_view path, DecodeOptions options)>;
// A text route's own reader, given the document's file path: none for a
// file the route does not read (the other readers then try), else the model
// or the reader's refusal, which fails every run that reaches the document.
using RouteReader = std::function<std::optional<std::expected<TextModel, std::string>>(std::string_view path)>;

// A member's refusal as the run tells it: the reader's reason, led by
// "reading {member}" where the reason does not name the member already
// ("reading {member} as JSON: …" for a reason that starts "as ").
std::string member_refusal(std::string_view shown, std::string_view reason);

// What a document's tree holds at its peak for each byte of its text (JSON and
// XML records of a few short fields measured near three; documents of tiny
// values cost more); the trees are held to the reading's memory budget, not to
// the archives' budget of decompressed bytes.
inline constexpr std::uint64_t graft_tree_bytes_per_text_byte = 4;

// The most archives nested inside one another that a source opens (an archive
// that holds itself would otherwise be read into without end); one deeper
// fails the run naming it.
inline constexpr unsigned nested_archive_depth_bound = 8;
// What a path or a graft one archive past the bound is refused with, after its name.
inline std::string nested_archive_depth_refusal() {
  return "archives nest more than " + std::to_string(nested_archive_depth_bound) + " deep";
}

// The composing source's tables and grafting, written once for every kind of
// container; `ComposeAdapter<C>` owns the container and names it.
class ComposeSource : public Adapter {
 public:
  ~ComposeSource() override;

  const Adapter& container() const noexcept { return *container_; }

  // ---- options, set by the creator before the first query
  void set_decode_options(DecodeOptions options) { decode_options_ = std::move(options); }
  const DecodeOptions& decode_options() const noexcept { return decode_options_; }
  void set_code_models(bool on) noexcept { options_.code_models = on; }
  void set_text_models(bool on) noexcept { options_.text_models = on; }
  void set_csv_delimiter(std::optional<std::uint8_t> delimiter) noexcept { options_.csv_delimiter = delimiter; }
  void set_decimal_comma(bool on) noexcept { options_.decimal_comma = on; }
  const GraftOptions& graft_options() const noexcept { return options_; }
  void set_graft_readers(GraftReaders readers) { readers_ = std::move(readers); }
  void set_route_reader(std::shared_ptr<const RouteReader> reader) { route_reader_ = std::move(reader); }
  // A directory's files that the route's reader leaves go to the documents
  // read from their bytes (`GraftReaders::member_document`), as an archive's
  // members do; "text:" sets it, the prose routes leave it off.
  void set_documents_from_files(bool on) noexcept { documents_from_files_ = on; }
  void set_node_url(NodePathHook hook) { node_url_ = std::move(hook); }
  void set_file_reader(DocumentFileReader reader) { file_reader_ = std::move(reader); }
  void set_archive_opener(NestedArchiveOpener opener) { archive_opener_ = std::move(opener); }
  // The default opener over a fresh budget of `bytes` (1 GiB at first).
  void set_archive_budget(std::uint64_t bytes);
  bool has_file_path() const noexcept { return static_cast<bool>(file_path_); }

  // ---- identities
  // (slot, model node id) of a grafted id; none for a container id (bit 55
  // clear, or a number past the pairs issued).
  std::optional<GraftRef> graft_of(NodeId id) const;
  // The composed id of a node of the graft in `slot`: the host for the model's
  // root, else the interned id (a nested archive's nodes: an id made from the
  // slot and the inner source's id, which holds no memory here). None for a
  // slot that names no graft.
  std::optional<NodeId> graft_id(std::uint64_t slot, NodeId model_node) const;
  // `graft_id` of each node, in order, appended to `out`.
  void graft_ids(std::uint64_t slot, std::span<const NodeId> model_nodes, std::vector<NodeId>& out) const;
  // The pairs with their nodes made composed ids, labels unchanged.
  std::vector<Link> graft_links(std::uint64_t slot, std::vector<Link> links) const;
  // The ids of the list that are not grafted ids, in order.
  std::vector<NodeId> container_ids(std::span<const NodeId> ids) const;

  // ---- grafting
  // The decision for a container node: recorded on the first attempt, read
  // back after. Records no error and shows no message.
  GraftDecision graft_on_access(NodeId node) const;
  // A copy of the graft in the slot; none for a slot that names no graft.
  std::optional<Graft> graft_at(std::uint64_t slot) const;
  // How the document of the graft in the slot was decoded, when it was read from a file.
  std::optional<DecodeReport> decode_report(std::uint64_t slot) const;
  std::size_t graft_count() const noexcept { return grafts_.size(); }
  std::size_t interned_count() const noexcept { return id_pairs_.size(); }
  std::size_t decision_count() const noexcept { return decisions_.size(); }

  // ---- paths
  // The container's path of the host, "!", and the path inside the model; a
  // container node has the container's path alone.
  std::string node_path(NodeId id) const;
  // The path of a node inside one graft, by its kind.
  static std::string graft_node_path(const Graft& graft, NodeId model_node);
  // The container's own path of one of its nodes.
  virtual std::string container_path(NodeId node) const = 0;
  // A file node's own bytes where the container holds them (an archive's
  // member); none for the other containers, whose files are read by path.
  virtual std::optional<std::string> container_bytes(NodeId node) const;
  // Whether the container holds its files' bytes (an archive), told by their content.
  virtual bool holds_member_bytes() const { return false; }
  // The size a member's bytes declare before they are read (an archive's
  // directory); none where the container does not say.
  virtual std::optional<std::uint64_t> container_member_size(NodeId) const { return std::nullopt; }
  // Whether the container's leaves are files (an archive, a directory, a
  // bucket), whose documents a reader refuses fails the run, as the same
  // file alone; a database's cells are values, a bad one left plain.
  virtual bool holds_files() const { return false; }

  // ---- the operations
  // A grafted node is answered by its model with the model's id, and the ids
  // in the answer are made composed ids of its slot; a container node by the
  // container. A document node (a container node with a graft) asks its graft
  // root only where the container has no answer: children, traits, property,
  // has_trait, metadata, resolve_fragment, and the name step on a leaf.
  // Beyond that rule:
  // - children: a container node's when it has any, else its graft root's;
  //   parent: a top-level node of a model gets its host.
  // - traits: the container's words, then the graft root's not already among
  //   them; properties: the container's alone for a document node.
  // - may_link: two nodes of one slot ask their model, two container nodes the
  //   container; across them only the reference property of `from` can tell.
  // - defines_references: once true, kept (a graft, once made, answers the
  //   same); lookup_by_value and match_by_value: a scoped path means nothing
  //   across the grafts; non_tree_nodes: the grafts' lists so far, in slot order.
  // - children_named: by the container's names first, so a step into a
  //   directory grafts nothing.
  // - default_value: a container node's own text, never its graft root's;
  //   under a declared label a file on disk is read and decoded with it.
  // - metadata: the container's attribute first; then "encoding" and
  //   "replaced" from how the document was decoded, and any other name from
  //   the graft root.
  // - resolve_address: through the index of container leaves by their URL,
  //   built once.
  // - step_fast_path: a child step the container takes itself where
  //   `container_steps` says so (a database's keyed reads and filters), else a
  //   literal name by name; estimate_step: the container's estimate over its
  //   own tree, never one through a graft.
  // - child_count: the container's count of a child step where
  //   `container_steps` says so, else none (an answer is taken as the whole
  //   count, and the container's leaves out every grafted node); prefetch: only the container
  //   ids go to the container; prefetch_fields and quantifier_hint keep the
  //   defaults.
  // - origin: a grafted node's is its model's record over the host's, with
  //   the path inside the model.
  NILVO_ADAPTER_OPERATIONS(NILVO_DECLARE_ADAPTER_OPERATION)
  // Its answers name the container a reference lands in.
  bool links_depend_on_target() const override { return true; }

  // ---- what the container kinds answer differently
  // The record a grafted node's origin is completed from: the host's own
  // where the container gives one, else empty.
  virtual OriginRecord host_origin_record(NodeId host) const;
  // The attribute names of a container node.
  virtual std::span<const std::string_view> container_metadata_names(NodeId node) const;
  // Whether a child step from this container node is the container's own to
  // answer: true only where no child of the node can hold a graft.
  virtual bool container_steps(NodeId node) const;

 protected:
  explicit ComposeSource(const Adapter& container);
  void set_file_path_hook(NodePathHook hook) { file_path_ = std::move(hook); }

 private:
  // A grafted node's model and model id, the handle copied out of the table.
  struct GraftedNode {
    std::shared_ptr<const Adapter> model;
    std::uint64_t slot = 0;
    NodeId node = 0;
  };
  std::optional<GraftedNode> grafted_node(NodeId id) const;
  // The graft root of a container node, grafting it on first access.
  std::optional<GraftedNode> graft_root(NodeId node) const;
  std::optional<NodeId> translated(std::uint64_t slot, std::optional<NodeId> model_node) const;
  std::vector<NodeId> translated_ids(std::uint64_t slot, std::span<const NodeId> model_nodes) const;
  std::optional<std::vector<DepthPair>> translated_pairs(std::uint64_t slot,
                                                         std::optional<std::vector<DepthPair>> pairs) const;
  // The file behind a container node decoded under the options; none when it
  // cannot be read (`read_failed` set) or decoded.
  std::optional<DecodedText> decoded_file(NodeId node, bool& read_failed) const;
  OriginRecord graft_path_record(const GraftedNode& at) const;

  std::uint64_t append_graft(GraftModel model, NodeId host) const;
  void record_decision(NodeId node, GraftDecision decision) const;
  // What one reader's attempt on a member gave: a model; no reader takes it;
  // the reader's refusal (`reason`); a refusal already told to this run (a
  // bound or budget, told again when the node is reached again); or a
  // failure that may pass (tried again on the next access).
  struct MemberAttempt {
    enum class Outcome : std::uint8_t { untaken, read, refused, told, passing };
    Outcome outcome = Outcome::untaken;
    std::optional<GraftModel> model;
    std::string reason;
    bool empty = false;  // the member holds no bytes
    std::optional<DecodeReport> report;

    static MemberAttempt of(Outcome outcome) { return MemberAttempt{outcome, std::nullopt, {}, false, std::nullopt}; }
    static MemberAttempt refusal(std::string reason, bool empty = false) {
      return MemberAttempt{Outcome::refused, std::nullopt, std::move(reason), empty, std::nullopt};
    }
    static MemberAttempt reading(GraftModel model, std::optional<DecodeReport> report = std::nullopt) {
      return MemberAttempt{Outcome::read, std::move(model), {}, false, std::move(report)};
    }
  };
  // The one place a member's fate is decided, whatever the container and
  // the route: read, a plain member, or the run's failure naming the member.
  // A member of no bytes is never refused: an empty text model under text
  // models, else a plain member.
  GraftDecision settle(NodeId node, const std::optional<std::string>& file_path, MemberAttempt attempt,
                       bool& lasting) const;
  // The member as messages name it: the file's path, else the container's
  // path of the member (below the host archive's own, when grafted).
  std::string member_shown(NodeId node, const std::optional<std::string>& file_path) const;
  GraftDecision decide(NodeId node, bool& lasting) const;
  // Whether the budget in force cannot hold the reading of a member that a
  // reader takes by its name, `size` bytes of it at the readers'
  // `held_per_byte`: the run is told so, naming the member.
  bool member_past_budget(NodeId node, const std::string& name, const std::optional<std::string>& file_path,
                          std::uint64_t size) const;
  // A nested archive opened from the file's path, or from the member's bytes
  // (an archive's member: a zip or a tar, plain or compressed); past
  // `nested_archive_depth_bound` levels, refused.
  MemberAttempt nested_archive(const std::string& path) const;
  MemberAttempt nested_archive_bytes(NodeId node, const std::string& name, std::string bytes) const;
  MemberAttempt archive_graft(std::shared_ptr<const ArchiveAdapter> archive, const std::string& shown) const;
  std::string nesting_refusal() const;
  // The member's text by the text readers (the route's reading of a named
  // member, else `read_graft_text`).
  // `held`: the member's bytes, read already to tell what it is.
  MemberAttempt read_member_text(NodeId node, const std::string& name, const std::optional<std::string>& file_path,
                                 std::optional<std::string> held = std::nullopt) const;
  // Records the refusal of the node's document and keeps it, told again to
  // each later run that reaches the node; no graft.
  GraftDecision refuse(NodeId node, std::string refusal) const;
  // Whether the node's name gives a document read from its bytes (an archive's, where the leaves are files).
  bool holds_document_bytes(NodeId node) const;

  const Adapter* container_;
  DecodeOptions decode_options_;
  GraftOptions options_;
  GraftReaders readers_;
  NodePathHook file_path_;
  NodePathHook node_url_;
  std::shared_ptr<const RouteReader> route_reader_;
  bool documents_from_files_ = false;
  DocumentFileReader file_reader_;
  NestedArchiveOpener archive_opener_;
  SharedDecompressionBudget archive_budget_;  // the default opener's
  // Set in a grafted archive's source: its host file's path and "/", before
  // its members' names in messages.
  std::string member_prefix_;
  // How many archives this source lies inside, counted from the first source.
  unsigned nesting_depth_ = 0;

  mutable std::vector<NodeId> deciding_;  // nodes whose first attempt is running
  mutable std::vector<Graft> grafts_;
  mutable std::unordered_map<NodeId, GraftDecision, KeyedWordHash> decisions_;
  mutable std::unordered_map<GraftRef, NodeId, GraftRefHash> id_index_;
  mutable std::vector<GraftRef> id_pairs_;
  mutable std::unordered_map<std::uint64_t, DecodeReport, KeyedWordHash> decode_reports_;
  mutable std::unordered_map<NodeId, std::string, KeyedWordHash> refusals_;  // by container node
  mutable bool defines_references_ = false;
  mutable std::optional<std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>>> url_index_;
};

// The qualified type names of the compositions, as the catalogue lists them.
template <class C>
inline constexpr std::string_view compose_type_name = {};
template <>
inline constexpr std::string_view compose_type_name<ArchiveAdapter> =
    "nilvo_compose::ComposeAdapter<nilvo_archive::ArchiveAdapter>";
template <>
inline constexpr std::string_view compose_type_name<FsAdapter> = "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>";
template <>
inline constexpr std::string_view compose_type_name<ObjstoreAdapter> =
    "nilvo_compose::ComposeAdapter<nilvo_objstore::ObjstoreAdapter>";

// The container paths: an archive's "/" and member names, a directory's file
// paths as text (invalid UTF-8 replaced), a bucket's "/" and the key below the
// mount prefix.
std::string compose_container_path(const ArchiveAdapter& container, NodeId node);
std::string compose_container_path(const FsAdapter& container, NodeId node);
std::string compose_container_path(const ObjstoreAdapter& container, NodeId node);
// An archive member's own bytes (`ArchiveAdapter::read_member_bytes`); none for a directory.
std::optional<std::string> compose_member_bytes(const ArchiveAdapter& container, NodeId node);
// The size its directory gives a member; none for a directory or where it gives none.
std::optional<std::uint64_t> compose_member_size(const ArchiveAdapter& container, NodeId node);

// What one kind of container answers differently under composition; every
// operation is otherwise the same for all of them. By default: the paths of
// `compose_container_path`, no record of the host to complete a grafted
// node's origin from, and the container's own attribute names.
template <class C>
struct ComposeTraits {
  static std::string container_path(const C& container, NodeId node) { return compose_container_path(container, node); }
  static OriginRecord host_origin_record(const C&, NodeId) { return {}; }
  static std::span<const std::string_view> metadata_names(const C& container, NodeId node) {
    return container.metadata_names(node);
  }
};

// A directory: a grafted node has its file's path and time, marked as taken
// from the file.
template <>
struct ComposeTraits<FsAdapter> {
  static std::string container_path(const FsAdapter& container, NodeId node) {
    return compose_container_path(container, node);
  }
  static OriginRecord host_origin_record(const FsAdapter& container, NodeId host);
  static std::span<const std::string_view> metadata_names(const FsAdapter& container, NodeId node);
};

// A bucket: its attributes answer, but no list names them under composition.
template <>
struct ComposeTraits<ObjstoreAdapter> {
  static std::string container_path(const ObjstoreAdapter& container, NodeId node) {
    return compose_container_path(container, node);
  }
  static OriginRecord host_origin_record(const ObjstoreAdapter&, NodeId) { return {}; }
  static std::span<const std::string_view> metadata_names(const ObjstoreAdapter&, NodeId) { return {}; }
};

// A composing source over a container of type C, which it holds for its life.
template <class C>
class ComposeAdapter final : public ComposeSource {
 public:
  static constexpr std::string_view qualified_type_name = compose_type_name<C>;

  // Empty tables, no declared label, no sniffer, no hooks, both model flags off.
  explicit ComposeAdapter(std::shared_ptr<const C> inner) : ComposeSource(*inner), inner_(std::move(inner)) {}

  const C& inner() const noexcept { return *inner_; }
  const std::shared_ptr<const C>& inner_share() const noexcept { return inner_; }

  // The local file behind a container node, read for its document or opened as
  // an archive.
  void set_file_path(std::function<std::optional<std::string>(const C& container, NodeId node)> hook) {
    if (!hook) return set_file_path_hook({});
    set_file_path_hook([inner = inner_.get(), hook = std::move(hook)](NodeId node) { return hook(*inner, node); });
  }

  std::string container_path(NodeId node) const override { return ComposeTraits<C>::container_path(*inner_, node); }
  bool holds_files() const override {
    return std::is_same_v<C, ArchiveAdapter> || std::is_same_v<C, FsAdapter> || std::is_same_v<C, ObjstoreAdapter>;
  }
  bool holds_member_bytes() const override { return std::is_same_v<C, ArchiveAdapter>; }
  std::optional<std::uint64_t> container_member_size(NodeId node) const override {
    if constexpr (std::is_same_v<C, ArchiveAdapter>)
      return compose_member_size(*inner_, node);
    else
      return std::nullopt;
  }
  std::optional<std::string> container_bytes(NodeId node) const override {
    if constexpr (std::is_same_v<C, ArchiveAdapter>)
      return compose_member_bytes(*inner_, node);
    else
      return std::nullopt;
  }
  OriginRecord host_origin_record(NodeId host) const override {
    return ComposeTraits<C>::host_origin_record(*inner_, host);
  }
  std::span<const std::string_view> container_metadata_names(NodeId node) const override {
    return ComposeTraits<C>::metadata_names(*inner_, node);
  }
  bool container_steps(NodeId node) const override {
    if constexpr (requires { ComposeTraits<C>::steps_in_container(*inner_, node); })
      return ComposeTraits<C>::steps_in_container(*inner_, node);
    else
      return false;
  }

 private:
  std::shared_ptr<const C> inner_;
};

// A directory tree composed with the file-system path of each node as its file.
std::shared_ptr<ComposeAdapter<FsAdapter>> compose_fs_tree(std::shared_ptr<const FsAdapter> tree);

}  // namespace nilvo
