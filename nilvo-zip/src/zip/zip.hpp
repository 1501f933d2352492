#pragma once

// A zip directory reader of our own: it gives the raw name bytes of every
// entry, checks every local header when the archive is opened and reads one
// entry by index (stored, deflate, Deflate64, bzip2, LZMA, zstd and xz) into
// memory, checking its CRC-32 when asked. It opens a file or bytes held in memory (the document readers get
// their package whole), finds an entry by its exact stored name and reads it
// within a bound, its failure worded.
// Invariants: no buffer is sized from a declared count or size; every offset
// and size is checked against the file's length; an entry's stream may never
// yield more than its declared size, nor more than the bound it is read with.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

struct BoundedSink;

// The fixed ceiling of one zip member read into memory.
inline constexpr std::uint64_t zip_member_bound = 1073741824;

// A gzip stream (RFC 1952) held in memory: every concatenated member decoded
// in turn into one buffer, reserved from the last member's size field within
// the bound. The bound stops the output, and `max_members` the member count,
// before either is passed: no allocation grows beyond them.
struct GzipFailure {
  enum class Kind : std::uint8_t { damaged, too_large, too_many_members };
  Kind kind = Kind::damaged;
  std::string message;  // "gzip: …" for a damaged stream
};
std::expected<std::string, GzipFailure> gunzip_members(std::string_view data, std::uint64_t bound,
                                                      std::uint64_t max_members);

// The member loop both gzip readers share (the tar reader streams through
// it): each step inflates from `input` (consumed from the front) into at most
// `room` bytes of `out` and gives how many it wrote; once a member has ended,
// the next step with input starts the next member. The caller decides that
// input ending before `at_member_end` is a truncation. A decoder the system
// gives no memory throws std::bad_alloc, as a growing buffer would.
class GzipInflater {
 public:
  GzipInflater();
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  std::expected<std::size_t, GzipFailure> step(std::string_view& input, char* out, std::size_t room);
  bool at_member_end() const noexcept { return at_member_end_; }
  std::uint64_t members() const noexcept { return members_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool at_member_end_ = false;
  std::uint64_t members_ = 0;
};

// Hands out the next chunk of compressed bytes; false on a read failure, an
// empty chunk at the end.
using ChunkSource = std::function<bool(std::string&)>;

// Inflates a Deflate64 stream into the sink; false when the stream is damaged,
// ends early or would pass the sink's bound.
bool inflate64(const ChunkSource& pull, BoundedSink& sink);

struct ZipEntry {
  std::string name;  // raw bytes
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t header_offset = 0;
  std::uint64_t data_offset = 0;  // found from the local header at open
  std::uint32_t crc32 = 0;        // the central directory's
};

class ZipArchive {
 public:
  // Reads the central directory and checks every local header; the error is
  // the reader's message.
  static std::expected<std::shared_ptr<ZipArchive>, std::string> open(int fd);
  // The same over bytes held in memory, which must outlive the archive.
  static std::expected<std::shared_ptr<ZipArchive>, std::string> open_bytes(std::string_view bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
  // The index of the first entry stored under exactly `name` (bytes compared,
  // no normalising); none when there is none or it cannot be read here
  // (encrypted, or of another method): every failure of a lookup is absence.
  std::optional<std::uint64_t> find(std::string_view name) const;
  // Whether the entry is neither encrypted nor of a method not read here.
  bool readable(std::uint64_t index) const noexcept;
  // The whole entry within `bound` bytes; the error says why not (encrypted,
  // another method, larger than the bound, damaged, longer or shorter than
  // declared), or past the memory budget of the reading open on this thread
  // ("the document needs more than {bound} bytes of memory", judged by the
  // declared size before it is inflated). Nothing is reserved from the declared size.
  // With `check_crc` the bytes must also match the directory's CRC-32.
  std::expected<std::string, std::string> read_member(std::uint64_t index, std::uint64_t bound,
                                                      bool check_crc = false) const;
  // The same checks, the CRC-32 included, over a stream that is not kept: an
  // entry is proved whole without holding it (a Deflate64 entry still keeps
  // its window, the bytes written).
  std::expected<void, std::string> check_member(std::uint64_t index, std::uint64_t bound) const;
  // `read_member` without a bound of its own, the failure as none.
  std::optional<std::string> read(std::uint64_t index) const;

 private:
  ZipArchive(int fd, std::string_view bytes, std::uint64_t length) : fd_(fd), bytes_(bytes), length_(length) {}
  std::expected<void, std::string> read_directory();
  bool read_at(std::uint64_t offset, std::size_t count, std::string& out) const;
  std::expected<std::string, std::string> read_entry(std::uint64_t index, std::uint64_t bound, bool keep,
                                                     bool check_crc) const;

  int fd_;                  // -1 over bytes in memory
  std::string_view bytes_;  // the archive when in memory
  std::uint64_t length_;
  std::vector<ZipEntry> entries_;
  // The first entry of each stored name; keys view the entries' names.
  std::unordered_map<std::string_view, std::uint64_t, KeyedTextHash> by_name_;
};

// ---------------------------------------------------------------- XML members as text
// The one rule by which the zip-and-XML document readers (Word, OpenDocument,
// EPUB and the rest) turn a package member into text: looked up by exact name
// (a member that cannot be read counts as absent), read within
// `zip_member_bound`, decoded by the label when one is given, else by a
// byte-order mark, else by the XML declaration, else as strict UTF-8. Each
// reader wraps the failure in its own error.

struct ZipMemberError {
  std::string member;
  std::string message;  // the zip reader's or the decoder's text
  // "member {member}: {message}"
  std::string display() const;
};

// The member's text; none when it is absent.
std::expected<std::optional<std::string>, ZipMemberError> read_xml_member(const ZipArchive& zip,
                                                                          std::string_view member,
                                                                          std::optional<std::string_view> label);
// The decoding half of that rule, for a document that is one XML text itself
// (a flat document); `member` names it in the error.
std::expected<std::string, ZipMemberError> decode_xml_member(std::string_view member, std::string_view bytes,
                                                             std::optional<std::string_view> label);

// ---------------------------------------------------------------- one document's total
// What a zip-and-XML document reader may spend on one document, over all its
// members together: each member's declared size, charged before it is read
// and converted (a member the package names again is charged again), and a
// slot for each event, paragraph or run made of it, charged after, or what its
// reading holds where the reader measures it (`charge_reading`). A package
// whose members are small but named many times, or one member whose text
// would make a model many times its size, is refused early instead of filling
// memory: "the document passes {bound} bytes of text and events". The bound
// is the reading's memory budget (`document_memory_bound`), which the
// model's real charges are held to as well: a document the budget reads is
// not refused here for a smaller guess.
// What one event, paragraph or run costs besides its text.
inline constexpr std::uint64_t package_event_slot = 256;

class PackageTextTotal {
 public:
  PackageTextTotal() noexcept : bound_(document_memory_bound()) {}
  // A lower bound, for the tests.
  explicit PackageTextTotal(std::uint64_t bound) : bound_(bound) {}

  // Before `member` is read: its declared size (none when absent) charged.
  std::optional<ZipMemberError> charge_member(const ZipArchive& zip, std::string_view member);
  // The same for bytes held already (a flat document).
  std::optional<ZipMemberError> charge_bytes(std::string_view member, std::uint64_t bytes);
  // After `member` was converted: `count` events, paragraphs or runs made of it.
  std::optional<ZipMemberError> charge_events(std::string_view member, std::uint64_t count);
  // After `member` was converted: the `held` bytes its events hold, as much
  // again for the model made of them (held beside them until they are
  // dropped), and as much again for a query's answer that holds their texts.
  // A member read once per reference is charged so at every reading: all the
  // readings, their model and the answer are what stays within the bound.
  std::optional<ZipMemberError> charge_reading(std::string_view member, std::uint64_t held);

  std::uint64_t charged() const noexcept { return charged_; }

 private:
  std::uint64_t bound_;
  std::uint64_t charged_ = 0;
};

// A test seam: the bound every reader's total takes from then on, where it is
// lower than the budget's (0 restores the budget's).
void set_package_text_bound_for_tests(std::uint64_t bound);

}  // namespace nilvo
