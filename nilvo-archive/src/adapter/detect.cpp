/*
 * Decides which archive format a file or a byte string holds and hands it to the matching reader
 * together with a decompression budget. The leading bytes are tried first, then a zip's end record
 * near the end, and the name's extension only after both; a file on disk is last tested for mail
 * headers. The path openers narrow down to open_archive_budgeted, each adding a default or a fresh
 * budget, while open_archive_bytes does the like for an archive held in memory. Readers that need
 * a path get a temporary copy of such bytes. A zip is listed here from its entries, and its
 * adapter keeps the budget.
 */
#include "nilvo-archive/src/adapter/adapter.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-zip/src/zip/zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

namespace nilvo {

namespace {

// Changes the 26 ASCII capitals alone, whatever the locale; the bytes of a multi-byte character
// pass through as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The extension is lowered but the list is not, so an entry written with a capital would match
// nothing.
template <std::size_t N>
bool lowered_in(std::string_view extension, const std::array<std::string_view, N>& list) {
  const std::string lowered = ascii_lower(extension);
  for (std::string_view item : list)
    if (lowered == item) return true;
  return false;
}

// A regular file opened for reading; a FIFO or a directory is refused before any read.
std::expected<int, IoError> open_regular(std::string_view path) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  // A directory's EISDIR becomes an error with code 0 and the not-regular text; other errors pass
  // on unchanged. On success the caller owns the descriptor and must close it.
  if (!fd && fd.error().code() == EISDIR) return std::unexpected(IoError(0, std::string(not_regular_file_text)));
  return fd;
}

// One read request of at most `count` bytes from the start.
std::expected<std::string, IoError> read_head(std::string_view path, std::size_t count) {
  auto fd = open_regular(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  // Sized first so that read can fill it, then cut to what arrived: a file of 1 byte asked for 2
  // gives a 1-byte string, an empty file an empty one.
  std::string out(count, '\0');
  const ssize_t got = ::read(*fd, out.data(), count);
  // Taken before close, which may overwrite errno.
  const int code = errno;
  ::close(*fd);
  if (got < 0) return std::unexpected(IoError::from_errno(code));
  out.resize(static_cast<std::size_t>(got));
  return out;
}

}  // namespace

// Stops at the limit or at the end of the file, whichever comes first. A result of exactly `limit`
// bytes does not tell whether the file goes on, which is why mhtml_open asks for one byte more
// than it accepts.
std::expected<std::string, IoError> read_file_prefix(std::string_view path, std::uint64_t limit) {
  auto fd = open_regular(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  std::string out;
  char buffer[65536];
  while (out.size() < limit) {
    // A request never exceeds what is left of the limit: with a limit of 100000 the first asks for
    // 65536 bytes and, if they all come, the next for at most 34464.
    const ssize_t got =
        ::read(*fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - out.size())));
    if (got < 0) {
      // A signal that came before any byte was read is no failure, and nothing has been appended
      // yet, so the same request is repeated.
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(*fd);
      return std::unexpected(IoError::from_errno(code));
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(*fd);
  return out;
}

namespace {

std::string_view path_extension(std::string_view path) {
  // The dot is searched for after the last slash, so one in a directory's name does not count:
  // dir.tar/page has an empty extension, a.tar.gz has gz. The result is a view into `path` and
  // must not outlive it.
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
}

bool is_header_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool is_archive_extension(std::string_view extension) {
  // The extension comes without its dot. The array's size must equal the number of entries: a
  // larger one would leave empty views at the end, and a name without an extension would then
  // match.
  static constexpr std::array<std::string_view, 13> list = {"gz",  "7z",  "xz",  "zip", "jar",  "rar", "tar",
                                                            "tgz", "txz", "bz2", "zst", "tbz2", "tzst"};
  return lowered_in(extension, list);
}

bool is_container_document_extension(std::string_view extension) {
  // mht, mhtml and chm stand here and not in the list above, though the openers below read them as
  // archives too.
  static constexpr std::array<std::string_view, 9> list = {"odt",   "sxw",  "mht",  "chm", "ofd",
                                                           "mhtml", "docx", "epub", "hwpx"};
  return lowered_in(extension, list);
}

// The first line must look like a mail header or an mbox separator, and one of the first lines
// must name the MIME version or content type. For "From: a" followed by "MIME-Version: 1.0", the
// colon at 4 follows four letters, and the second line then gives true. An empty file gives false,
// a failed read an error.
std::expected<bool, IoError> sniff_mhtml(std::string_view path) {
  auto head = read_head(path, 512);
  if (!head) return std::unexpected(std::move(head.error()));
  // Invalid UTF-8 does not matter here: only ASCII prefixes are compared.
  std::vector<std::string_view> lines;
  std::string_view rest = *head;
  // Takes at most eight lines. The last may be cut short by the 512-byte read, and a blank line is
  // kept as an empty one, so the scan does not stop where the headers end.
  while (lines.size() < 8 && !rest.empty()) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  if (lines.empty()) return false;
  const std::string_view first = lines.front();
  const std::size_t colon = first.find(':');
  // A colon in first place would leave an empty header name, so it does not count.
  bool header = colon != std::string_view::npos && colon > 0;
  for (std::size_t i = 0; header && i < colon; ++i) header = is_header_name_char(first[i]);
  // An mbox separator has a space after From where a header has its colon, so it is let through by
  // its own test.
  if (!header && !first.starts_with("From ")) return false;
  for (std::string_view line : lines) {
    // Both names are 13 characters long with their colon, so no more of a line needs lowering.
    const std::string lowered = ascii_lower(line.substr(0, 13));
    if (lowered.starts_with("mime-version:") || lowered.starts_with("content-type:")) return true;
  }
  return false;
}

ArchiveResult archive_open(std::string_view path, DecodeOptions options) {
  return open_archive_bounded(path, std::move(options), archive_memory_bound);
}

// Each call starts a fresh budget. It is shared because a zip's adapter holds on to it after the
// opening, while the other readers are passed a plain reference.
ArchiveResult open_archive_bounded(std::string_view path, DecodeOptions options, std::uint64_t bound) {
  return open_archive_budgeted(path, std::move(options), std::make_shared<DecompressionBudget>(bound));
}

namespace {

enum class Magic : std::uint8_t { none, gzip, zip, xz, bzip2, zstd, seven_z, chm, rar, tar };

// The format the first bytes of a file announce (its first 512 bytes for a tar).
Magic magic_of(std::string_view head) {
  // Two bytes settle gzip, so it is tested before short heads are turned away.
  if (head.starts_with("\x1f\x8b")) return Magic::gzip;
  // The end record's signature at the very start is that of an empty zip, which has no member
  // before it.
  if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06") || head.starts_with("PK00PK"))
    return Magic::zip;
  if (head.size() < 3) return Magic::none;
  // The literal is split because the 7 would otherwise be read as another hex digit of the escape,
  // and its length is given because it ends in a zero byte.
  if (head.starts_with(std::string_view("\xFD" "7zXZ\0", 6))) return Magic::xz;
  if (head.starts_with("BZh")) return Magic::bzip2;
  if (head.starts_with("\x28\xB5\x2F\xFD")) return Magic::zstd;
  if (head.starts_with("7z\xBC\xAF\x27\x1C")) return Magic::seven_z;
  if (head.starts_with("ITSF")) return Magic::chm;
  // The prefix stops before the bytes in which RAR4 and RAR5 signatures differ, so it covers both.
  if (head.starts_with("Rar!\x1A")) return Magic::rar;
  if (tar_header_holds(head.substr(0, 512))) return Magic::tar;
  return Magic::none;
}

// Whether the last bytes hold a zip's end record whose directory fits before
// it: a zip after a stub (a self-extractor's) that the zip reader opens.
bool tail_ends_zip(std::string_view tail, std::uint64_t length) {
  // The end record has 22 fixed bytes, followed by an optional comment.
  if (tail.size() < 22) return false;
  // Searches backwards from the last place where 22 bytes still fit, down to 0; the last signature
  // in the file decides the answer. With a tail of exactly 22 bytes only 0 is tried.
  for (std::size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (tail.substr(at, 4) != std::string_view("PK\x05\x06", 4)) continue;
    const auto le = [&](std::size_t from, int count) {
      std::uint64_t value = 0;
      for (int i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(tail[from + i]);
      return value;
    };
    // Turns a place in the tail into one in the file: for a file of 100000 bytes and a tail of
    // 65557, a record at 65535 lies at 34443 + 65535 = 99978, the file's last 22 bytes.
    const std::uint64_t end_offset = length - tail.size() + at;
    const std::uint64_t cd_size = le(at + 12, 4);
    const std::uint64_t comment = le(at + 20, 2);
    // The directory must fit in the bytes before the record and the comment in those after it,
    // which rules out most chance matches of the four signature bytes.
    return cd_size <= end_offset && at + 22 + comment <= tail.size();
  }
  return false;
}

// The most bytes from the end a zip's end record can lie in.
constexpr std::size_t zip_tail_bytes = 22 + 65535;

// A zip's listing: the member names and directory indexes by slot.
ArchiveResult list_zip(std::shared_ptr<ZipArchive> zip, DecodeOptions options, SharedDecompressionBudget budget,
                       std::string shown_prefix = {}) {
  // Lists names and sizes without reading any member's content. One name that cannot be decoded
  // fails the whole listing.
  MemberTreeBuilder tree = new_tree();
  std::vector<std::string> names;
  std::vector<std::uint64_t> index;
  const auto& entries = zip->entries();
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[static_cast<std::size_t>(i)];
    auto name = decode_text_bytes(options, "", entry.name);
    if (!name) return std::unexpected(ArchiveError::name(std::move(name.error())));
    // The raw name is tested for a directory's closing slash, in either direction; a directory
    // gets no slot.
    if (entry.name.ends_with('/') || entry.name.ends_with('\\')) {
      ensure_dir(tree, name->text);
      continue;
    }
    // The slot is the size of `names` before the push, so slot, name and index stay in step.
    // Entries "a/", "a/x" and "b" give slots 0 and 1, with indexes 1 and 2. The name is moved only
    // after the tree has used it.
    add_file(tree, name->text, names.size(), entry.uncompressed, entry.compressed);
    names.push_back(std::move(name->text));
    index.push_back(i);
  }
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(zip),
                                                std::move(names), std::move(index), std::move(budget),
                                                std::move(shown_prefix));
}

}  // namespace

std::optional<ArchiveFormat> archive_format_of(std::string_view head, std::string_view tail, std::uint64_t length) {
  switch (magic_of(head)) {
    case Magic::gzip: return ArchiveFormat::gzip;
    case Magic::zip: return ArchiveFormat::zip;
    case Magic::xz: return ArchiveFormat::xz;
    case Magic::bzip2: return ArchiveFormat::bzip2;
    case Magic::zstd: return ArchiveFormat::zstd;
    case Magic::seven_z: return ArchiveFormat::seven_z;
    case Magic::chm: return ArchiveFormat::chm;
    case Magic::rar: return ArchiveFormat::rar;
    case Magic::tar: return ArchiveFormat::tar;
    case Magic::none: break;
  }
  // Reached only when the head announces nothing, so a known signature at the start outranks an
  // end record at the end.
  if (tail_ends_zip(tail, length)) return ArchiveFormat::zip;
  return std::nullopt;
}

std::optional<ArchiveFormat> archive_format_of_bytes(std::string_view bytes) {
  // The longest tail is 22 + 65535 = 65557 bytes: for 65600 bytes it starts at 43, while shorter
  // input is its own tail.
  const std::string_view tail = bytes.size() > zip_tail_bytes ? bytes.substr(bytes.size() - zip_tail_bytes) : bytes;
  return archive_format_of(bytes.substr(0, 512), tail, bytes.size());
}

// Gives no format both for unknown bytes and for a file that cannot be opened or measured, so a
// caller that must report the difference has to read the file itself.
std::optional<ArchiveFormat> archive_format_of_file(std::string_view path) {
  auto fd = open_regular(path);
  if (!fd) return std::nullopt;
  std::optional<ArchiveFormat> format;
  struct stat info {};
  if (::fstat(*fd, &info) == 0 && info.st_size > 0) {
    const auto length = static_cast<std::uint64_t>(info.st_size);
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(length, 512)), '\0');
    const ssize_t got = ::pread(*fd, head.data(), head.size(), 0);
    head.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    // In a small file head and tail overlap: at 1000 bytes both start at 0.
    const std::uint64_t tail_size = std::min<std::uint64_t>(length, zip_tail_bytes);
    std::string tail(static_cast<std::size_t>(tail_size), '\0');
    const ssize_t back = ::pread(*fd, tail.data(), tail.size(), static_cast<off_t>(length - tail_size));
    tail.resize(back < 0 ? 0 : static_cast<std::size_t>(back));
    format = archive_format_of(head, tail, length);
  }
  ::close(*fd);
  return format;
}

ArchiveResult open_archive_budgeted(std::string_view path, DecodeOptions options, SharedDecompressionBudget budget) {
  // Bound before any branch moves the shared pointer; the readers given this reference run while
  // `budget` still owns the object.
  DecompressionBudget& bound = *budget;
  // The bytes decide; a file none opens fails with its format's error below.
  auto head = read_head(path, 2);
  // Reading first lets a missing or unreadable file fail with its I/O error, which
  // archive_format_of_file would turn into an unknown format.
  if (!head) return std::unexpected(ArchiveError::io(std::move(head.error())));
  if (const auto format = archive_format_of_file(path)) {
    switch (*format) {
      case ArchiveFormat::gzip:
        return open_tar_archive(path, TarCompression::gzip, std::move(options), bound);
      case ArchiveFormat::zip:
        return open_zip_archive(path, std::move(options), std::move(budget));
      case ArchiveFormat::xz:
        return open_tar_archive(path, TarCompression::xz, std::move(options), bound);
      case ArchiveFormat::bzip2:
        return open_tar_archive(path, TarCompression::bzip2, std::move(options), bound);
      case ArchiveFormat::zstd:
        return open_tar_archive(path, TarCompression::zstd, std::move(options), bound);
      case ArchiveFormat::seven_z:
        return open_7z_archive(path, std::move(options), bound);
      case ArchiveFormat::chm:
        return open_chm_archive(path, std::move(options), bound);
      case ArchiveFormat::rar:
        return open_rar_archive(path, std::move(options), bound);
      case ArchiveFormat::tar:
        return open_tar_archive(path, TarCompression::plain, std::move(options), bound);
    }
  }
  // Opened as an archive by its name: bytes that begin as a zip's are a zip's,
  // and the zip reader names their damage.
  if (*head == "PK") return open_zip_archive(path, std::move(options), std::move(budget));
  // Of the extensions only tar, mht and mhtml choose a reader. A plain text file named x.gz goes
  // on to the mail test and, failing that, to the format error.
  const std::string lowered = ascii_lower(path_extension(path));
  if (lowered == "tar") return open_tar_archive(path, TarCompression::plain, std::move(options), bound);
  if (lowered == "mht" || lowered == "mhtml") return mhtml_open(path, std::move(options), bound);
  auto sniffed = sniff_mhtml(path);
  if (!sniffed) return std::unexpected(ArchiveError::io(std::move(sniffed.error())));
  if (*sniffed) return mhtml_open(path, std::move(options), bound);
  return std::unexpected(ArchiveError::format());
}

namespace {

// An archive its reader opens only from a file (7z, RAR, a help file), held in
// memory: written to a temporary file, charged to the budget, read whole at
// opening and removed.
ArchiveResult open_through_file(std::string_view name, const std::string& bytes, DecodeOptions options,
                                DecompressionBudget& budget,
                                ArchiveResult (*open)(std::string_view, DecodeOptions, DecompressionBudget&)) {
  // Claimed before the file exists, so a refusal leaves nothing to remove.
  if (auto refused = budget.claim(name, bytes.size(), "a temporary copy of an archive"))
    return std::unexpected(std::move(*refused));
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/nilvo-member-XXXXXX";
  // mkstemp creates the file and writes its real name over the X's, so from here on `pattern` is
  // the path to open and unlink.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(ArchiveError::io(IoError::from_errno(errno)));
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from what was written. Empty input
  // skips it and leaves an empty file.
  while (written < bytes.size()) {
    const ssize_t got = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int code = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      return std::unexpected(ArchiveError::io(IoError::from_errno(code)));
    }
    written += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // The descriptor is closed by now, and the file is removed whether or not the reader succeeds.
  ArchiveResult opened = open(pattern, std::move(options), budget);
  ::unlink(pattern.c_str());
  return opened;
}

}  // namespace

ArchiveResult open_archive_bytes(std::string_view name, std::string bytes, DecodeOptions options,
                                 SharedDecompressionBudget budget) {
  DecompressionBudget& bound = *budget;
  std::optional<ArchiveFormat> format = archive_format_of_bytes(bytes);
  // The same fallbacks as for a path, in the same order, except that MHTML is recognised by the
  // name alone.
  if (!format && std::string_view(bytes).starts_with("PK")) format = ArchiveFormat::zip;
  if (!format && ascii_lower(path_extension(name)) == "tar") format = ArchiveFormat::tar;
  if (!format) {
    const std::string lowered = ascii_lower(path_extension(name));
    if (lowered == "mht" || lowered == "mhtml")
      return open_through_file(name, bytes, std::move(options), bound,
                               [](std::string_view path, DecodeOptions decode, DecompressionBudget& budget) {
                                 return mhtml_open(path, std::move(decode), budget);
                               });
    return std::unexpected(ArchiveError::format());
  }
  switch (*format) {
    case ArchiveFormat::gzip:
      return open_tar_bytes(name, std::move(bytes), TarCompression::gzip, std::move(options), bound);
    case ArchiveFormat::xz:
      return open_tar_bytes(name, std::move(bytes), TarCompression::xz, std::move(options), bound);
    case ArchiveFormat::bzip2:
      return open_tar_bytes(name, std::move(bytes), TarCompression::bzip2, std::move(options), bound);
    case ArchiveFormat::zstd:
      return open_tar_bytes(name, std::move(bytes), TarCompression::zstd, std::move(options), bound);
    case ArchiveFormat::tar:
      return open_tar_bytes(name, std::move(bytes), TarCompression::plain, std::move(options), bound);
    case ArchiveFormat::zip: {
      // The bytes live as long as the archive that reads its members from them.
      struct Held {
        std::string bytes;
        std::shared_ptr<ZipArchive> zip;
      };
      auto held = std::make_shared<Held>();
      // The bytes reach their final place before the zip is opened over them: moving a short
      // string afterwards could change the address of its characters. `zip` is declared after
      // `bytes` and so is destroyed first.
      held->bytes = std::move(bytes);
      auto zip = ZipArchive::open_bytes(held->bytes);
      if (!zip) return std::unexpected(ArchiveError::zip(ClientError(zip.error(), zip.error())));
      held->zip = std::move(*zip);
      // This pointer leads to the zip but shares ownership of `held`, so the bytes stay until the
      // adapter lets its reader go.
      std::shared_ptr<ZipArchive> reader(held, held->zip.get());
      return list_zip(std::move(reader), std::move(options), std::move(budget), std::string(name) + "/");
    }
    case ArchiveFormat::seven_z:
      return open_through_file(name, bytes, std::move(options), bound, open_7z_archive);
    case ArchiveFormat::rar:
      return open_through_file(name, bytes, std::move(options), bound, open_rar_archive);
    case ArchiveFormat::chm:
      return open_through_file(name, bytes, std::move(options), bound, open_chm_archive);
  }
  return std::unexpected(ArchiveError::format());
}

ArchiveResult open_zip_archive(std::string_view path, DecodeOptions options, SharedDecompressionBudget budget) {
  auto fd = open_regular(path);
  if (!fd) return std::unexpected(ArchiveError::io(std::move(fd.error())));
  auto zip = ZipArchive::open(*fd);
  if (!zip) return std::unexpected(ArchiveError::zip(ClientError(zip.error(), zip.error())));
  return list_zip(std::move(*zip), std::move(options), std::move(budget));
}

}  // namespace nilvo
