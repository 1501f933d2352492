#pragma once

// The archive source: the members of a zip, tar, 7z, RAR or help file, or the
// parts of a saved web page, as a tree of directories and file members whose
// value is their decoded text. Opening lists the whole archive; members are
// read and decoded then, zip members on their first request (and kept while
// the kept texts stay within 1 GiB), their sizes and CRC-32 checked: a damaged
// member (or one sealed, or of a method not read here) fails the run that
// reads it, named, as a damaged tar member fails the opening. A zip or tar
// opens from its file or from bytes held in memory.
// Invariants: the tree never changes after opening; an id past `nodes`
// answers none, an empty list or false; nothing is written to disk but the
// temporary copy a 7z, RAR or help file held in memory is read from, removed
// once it is opened. A compressed file that holds no tar ("notes.md.gz") is
// an archive of its one file ("notes.md").

#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-archive/src/error/archive_error.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

class ZipArchive;

enum class TarCompression : std::uint8_t { plain = 0, gzip = 1, xz = 2, bzip2 = 3, zstd = 4 };

// `zip_member_bound` (the zip folder's) is also the ceiling of the texts kept.
// The largest member text an archive keeps once read.
inline constexpr std::uint64_t kept_member_text_bound = std::uint64_t{16} << 20;
// The budget of decompressed bytes `archive_open` gives one open.
inline constexpr std::uint64_t archive_memory_bound = 1073741824;

struct MemberReport {
  std::string encoding;
  std::uint64_t replacements = 0;
};

// The texts of a listing that decodes every member at opening, by slot: a
// member that does not decode keeps its slot with none in both. `bytes`
// holds a member's own bytes where its text is not them (a document's bytes
// that decode as no text, or text under a label); `as_itself`, that its text
// is its bytes.
struct MemberTexts {
  std::vector<std::optional<std::string>> texts;
  std::vector<std::optional<MemberReport>> reports;
  std::vector<std::optional<std::string>> bytes;
  std::vector<bool> as_itself;

  // Appends one member's outcome and returns its slot; its bytes are not kept.
  std::uint64_t add(std::expected<DecodedText, TextDecodeError> decoded);
  // Appends one member decoded from its bytes, which are kept where its text
  // is not them (already claimed by the listing: they were held to decode).
  std::uint64_t add_member(const DecodeOptions& options, std::string_view name, std::string&& bytes);
};

class ArchiveAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_archive::ArchiveAdapter";

  // A finished listing; `texts` and `reports` have one entry per slot.
  ArchiveAdapter(std::vector<ArchiveNode> nodes, DecodeOptions options, std::vector<std::optional<std::string>> texts,
                 std::vector<std::optional<MemberReport>> reports);
  // A finished listing whose members' bytes were kept where their texts are not them.
  ArchiveAdapter(std::vector<ArchiveNode> nodes, DecodeOptions options, MemberTexts members);
  // A zip: the member names and directory indexes by slot, texts read on
  // request, each member's decompressed bytes claimed from the open's budget
  // once, at its first read; its errors name it under `shown_prefix` (the
  // path of a zip that is itself a member, "outer.zip/inner.zip/").
  ArchiveAdapter(std::vector<ArchiveNode> nodes, DecodeOptions options, std::shared_ptr<ZipArchive> zip,
                 std::vector<std::string> member_names, std::vector<std::uint64_t> zip_index,
                 SharedDecompressionBudget budget, std::string shown_prefix = {});
  ~ArchiveAdapter() override;

  const std::vector<ArchiveNode>& nodes() const noexcept { return nodes_; }
  const ArchiveNode* node_at(NodeId node) const noexcept;

  // The member's decoded text: from the cache, else (zip) read and decoded now.
  std::optional<std::string> read_member_text(std::uint64_t slot) const;
  // The member's own bytes, for a reader of documents: a zip member read
  // again (under the bound, its size and CRC-32 checked, as its text), another
  // archive's as kept at opening; none where they were not kept (a help
  // file's or saved page's member under a label) or cannot be read.
  std::optional<std::string> read_member_bytes(std::uint64_t slot) const;
  // Names the members' failures under `prefix` (a path and "/"), for an
  // archive opened from a file inside a folder; set before it is shared.
  void set_shown_prefix(std::string prefix) { shown_prefix_ = std::move(prefix); }
  // How often a zip member was read from the file (a seam for the tests).
  std::uint64_t member_reads() const noexcept { return member_reads_; }

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  bool is_tree() const override;

 private:
  const std::optional<MemberReport>* report_of(std::uint64_t slot) const;
  // A zip member's bytes within the bound and the budget, its size and CRC-32
  // checked; none, the reason recorded in the run naming the member, else.
  std::optional<std::string> read_zip_bytes(std::uint64_t slot) const;

  std::vector<ArchiveNode> nodes_;
  DecodeOptions options_;
  std::shared_ptr<ZipArchive> zip_;
  std::vector<std::string> member_names_;
  std::vector<std::uint64_t> zip_index_;
  SharedDecompressionBudget budget_;
  std::string shown_prefix_;
  mutable std::vector<bool> charged_;  // by slot: claimed from the budget already
  mutable std::vector<std::optional<std::string>> texts_;
  mutable std::vector<std::optional<MemberReport>> reports_;
  std::vector<std::optional<std::string>> bytes_;
  std::vector<bool> as_itself_;
  mutable std::uint64_t kept_bytes_ = 0;
  mutable std::uint64_t member_reads_ = 0;
};

using ArchiveResult = std::expected<std::shared_ptr<const ArchiveAdapter>, ArchiveError>;

// `open_archive_bounded` with the bound of 1 GiB.
ArchiveResult archive_open(std::string_view path, DecodeOptions options);
// `open_archive_budgeted` with a budget of its own of `bound` bytes.
ArchiveResult open_archive_bounded(std::string_view path, DecodeOptions options, std::uint64_t bound);
// Detects the format by its bytes (`archive_format_of_file`), then extension, then content, and lists
// it, the decompressed bytes (at opening, or of zip members as they are read)
// claimed from `budget`.
ArchiveResult open_archive_budgeted(std::string_view path, DecodeOptions options, SharedDecompressionBudget budget);
// The same for an archive held in memory (a member of another archive), read
// as the same file would be: by its bytes, a tar also by `name`; a 7z, RAR or
// help file through a temporary file charged to the budget. Other bytes give
// the format error. A zip's bytes are held by the archive for its members'
// reading, and its members' failures name them under `name`
// ("outer.zip/inner.zip/lamp.md"). A compressed stream that holds no tar is an archive of its one file.
ArchiveResult open_archive_bytes(std::string_view name, std::string bytes, DecodeOptions options,
                                 SharedDecompressionBudget budget);

// "/" and the names from the root down; the root gives "/".
std::string archive_node_path(const ArchiveAdapter& adapter, NodeId node);
// Every file member with a text, in id order: (path without leading "/", text).
std::vector<std::pair<std::string, std::string>> archive_member_texts(const ArchiveAdapter& adapter);
// Every file member without a text, in id order.
std::vector<std::string> archive_unreadable_members(const ArchiveAdapter& adapter);

// ---------------------------------------------------------------- detection

// The archive formats a file's or member's own bytes announce.
enum class ArchiveFormat : std::uint8_t { zip, gzip, xz, bzip2, zstd, seven_z, rar, chm, tar };
// The one test of what an archive is, for a file alone, a folder's file and a
// member alike: a signature at the start (a tar by its first header), or a
// zip's end record in the last bytes (a zip after a stub); none for anything
// else, whatever its name. `head` is the first 512 bytes, `tail` the last
// 65,557 (or all) of `length`.
std::optional<ArchiveFormat> archive_format_of(std::string_view head, std::string_view tail, std::uint64_t length);
std::optional<ArchiveFormat> archive_format_of_bytes(std::string_view bytes);
// None also for a file that cannot be read.
std::optional<ArchiveFormat> archive_format_of_file(std::string_view path);

// The extension (without the dot), ASCII-lowercased, names an archive.
bool is_archive_extension(std::string_view extension);
// A document format that is a container inside ("epub", "docx", …).
bool is_container_document_extension(std::string_view extension);
// Whether the file's first 512 bytes read like a MIME message.
std::expected<bool, IoError> sniff_mhtml(std::string_view path);

// Up to `limit` bytes from the start of a regular file (a FIFO is refused unread).
std::expected<std::string, IoError> read_file_prefix(std::string_view path, std::uint64_t limit);

// ---------------------------------------------------------------- listings

ArchiveResult open_zip_archive(std::string_view path, DecodeOptions options, SharedDecompressionBudget budget);
ArchiveResult open_tar_archive(std::string_view path, TarCompression compression, DecodeOptions options,
                               DecompressionBudget& budget);
// `name` (the file's or member's) names the one file a compressed stream
// holds when it holds no tar: "notes.md.gz" is an archive of "notes.md".
ArchiveResult open_tar_bytes(std::string_view name, std::string bytes, TarCompression compression,
                             DecodeOptions options, DecompressionBudget& budget);
// Whether the 512 bytes are a tar header (its checksum holds, not all zero).
bool tar_header_holds(std::string_view block);
// A lone compressed file's inner name: its own without ".gz", ".xz", ".bz2",
// ".zst" (or ".tgz" and the like), the directories dropped.
std::string lone_inner_name(std::string_view name);
// Reads the indexes of concatenated xz streams from the end: (ok, declared uncompressed total).
std::pair<bool, std::uint64_t> xz_declared_size(std::string_view bytes);
// 7z and RAR (RAR4 and RAR5) through libarchive: every member read and
// decoded at opening, the declared sizes summed against the bound first.
ArchiveResult open_7z_archive(std::string_view path, DecodeOptions options, DecompressionBudget& budget);
ArchiveResult open_rar_archive(std::string_view path, DecodeOptions options, DecompressionBudget& budget);
// What is wrong with a RAR4 or RAR5 file's block chain (a cut, a header or a
// stored member whose CRC32 does not match); none for a sound chain.
std::optional<std::string> rar_damage(std::string_view path);

// A help file through chmlib: its units but the special and meta objects,
// decoded with the charset its language gives after the sniffer.
ArchiveResult open_chm_archive(std::string_view path, DecodeOptions options, DecompressionBudget& budget);
// One directory entry of a help file: its section (0 plain, 1 compressed),
// start in that section and length.
struct ChmEntry {
  std::string path;
  int space = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};
struct ChmLayout {
  std::uint64_t data_offset = 0;
  std::vector<ChmEntry> entries;  // in the listing chain's order
};
// The most directory entries a help file may list.
inline constexpr std::uint64_t chm_entry_bound = 1u << 20;
// The headers, every directory chunk, the listing chain and the index tree,
// the LZX control data and reset table, each checked against the file and the
// others before chmlib reads any of it; the fault's text when one fails.
std::expected<ChmLayout, std::string> read_chm_layout(std::string_view path);
// The charset label of a language id (its primary language, the low 10 bits).
std::string_view chm_charset_for_lcid(std::uint32_t lcid);
// The charset the "#SYSTEM" object's language record gives; none without one
// or when a record runs past the end.
std::optional<std::string> chm_system_charset(std::string_view system);

// A saved web page: every leaf part of the message a file member, decoded by
// its charset before the sniffer. A file longer than the bound is refused.
ArchiveResult mhtml_open(std::string_view path, DecodeOptions options, DecompressionBudget& budget);

}  // namespace nilvo
