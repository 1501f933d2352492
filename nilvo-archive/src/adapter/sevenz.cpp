// 7z and RAR through libarchive's readers: one walk over the entries, every
// member read into memory and decoded at opening. No passphrase is ever
// given, so an encrypted header or member fails the opening.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-base/src/loading/loading.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <locale.h>

#include <algorithm>
#include <memory>

namespace nilvo {

namespace {

// Besides the formats to enable, this picks the kind of error, the wording of budget claims and
// the size shown for a member.
enum class Reader : std::uint8_t { seven_z, rar };

std::string_view held_text(Reader reader) { return reader == Reader::seven_z ? "a tar or 7z archive" : "a RAR archive"; }

// A libarchive function must be listed here before the code below can call it through the table.
#define NILVO_ARCHIVE_FUNCTIONS(X)                                                                         \
  X(archive_read_new) X(archive_read_free) X(archive_read_support_format_7zip)                           \
  X(archive_read_support_format_rar) X(archive_read_support_format_rar5) X(archive_read_open_filename)    \
  X(archive_read_next_header) X(archive_read_data) X(archive_error_string) X(archive_entry_pathname_utf8) \
  X(archive_entry_pathname) X(archive_entry_filetype) X(archive_entry_size_is_set) X(archive_entry_size)
NILVO_LIBRARY_TABLE(ArchiveFunctions, NILVO_ARCHIVE_FUNCTIONS)

// libarchive, loaded on first use: list_entries loads it.
NILVO_LIBRARY_ACCESS(ArchiveFunctions, libarchive, "archive", "7z and RAR")

struct ArchiveCloser {
  // A handle exists only after the table has loaded, so the table can be used here without a
  // check.
  void operator()(archive* handle) const { libarchive().archive_read_free(handle); }
};

ArchiveError reader_error(Reader reader, std::string message) {
  return reader == Reader::seven_z ? ArchiveError::seven_z(std::move(message)) : ArchiveError::rar(std::move(message));
}

// libarchive may have no text for an error, hence the fallback. The text is copied, so the message
// outlives the handle.
std::string message_of(archive* handle) {
  const char* text = libarchive().archive_error_string(handle);
  return text ? text : "cannot read the archive";
}

// libarchive turns the names it reads into the thread's character set: for
// the walk the thread runs under a UTF-8 one, so the names arrive whole
// whatever the process's locale (which stays untouched).
class Utf8Names {
 public:
  // If the system has no such locale the result is null, and the thread then keeps the one it has.
  Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  // The old locale is put back before the new one is freed, since a locale still in use must not
  // be freed. The object must be destroyed on the thread that made it, because uselocale acts on
  // the calling thread.
  ~Utf8Names() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  // A copy would free the same locale a second time.
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = nullptr;
};

// Prefers the name as UTF-8 and otherwise repairs the raw bytes; with neither there is no name,
// and the caller fails the opening. Backslashes become slashes, so dir\a.txt and dir/a.txt name
// the same member.
std::optional<std::string> member_name(archive_entry* entry) {
  std::string name;
  if (const char* utf8 = libarchive().archive_entry_pathname_utf8(entry)) name = utf8;
  else if (const char* raw = libarchive().archive_entry_pathname(entry)) name = decode_utf8_replacing(raw);
  else return std::nullopt;
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

ArchiveResult list_entries(std::string_view path, Reader reader, DecodeOptions options, DecompressionBudget& budget) {
  // The load must come before any other use of the table, the handle's deleter included.
  if (std::string error; libarchive(error) == nullptr) return std::unexpected(reader_error(reader, error));
  // Declared before the handle, so the UTF-8 locale is still in force when the handle is freed.
  const Utf8Names names;
  std::unique_ptr<archive, ArchiveCloser> handle(libarchive().archive_read_new());
  if (!handle) return std::unexpected(reader_error(reader, "cannot start the reader"));
  if (reader == Reader::seven_z) {
    libarchive().archive_read_support_format_7zip(handle.get());
  } else {
    libarchive().archive_read_support_format_rar(handle.get());
    libarchive().archive_read_support_format_rar5(handle.get());
  }
  const std::string name(path);
  if (libarchive().archive_read_open_filename(handle.get(), name.c_str(), 65536) != ARCHIVE_OK)
    return std::unexpected(reader_error(reader, message_of(handle.get())));

  MemberTreeBuilder tree = new_tree();
  MemberTexts members;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = libarchive().archive_read_next_header(handle.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings let the walk go on; a status below ARCHIVE_WARN fails the whole opening, and
    // members read so far are dropped.
    if (status < ARCHIVE_WARN) return std::unexpected(reader_error(reader, message_of(handle.get())));
    const std::optional<std::string> named = member_name(entry);
    if (!named) return std::unexpected(reader_error(reader, "an entry name that cannot be read"));
    const std::string& member = *named;
    if (libarchive().archive_entry_filetype(entry) == AE_IFDIR) {
      ensure_dir(tree, member);
      continue;
    }
    // An unset or negative size counts as none, which keeps a negative number from turning into a
    // huge unsigned claim.
    const std::optional<std::uint64_t> declared =
        libarchive().archive_entry_size_is_set(entry) && libarchive().archive_entry_size(entry) >= 0
            ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(libarchive().archive_entry_size(entry)))
            : std::nullopt;
    // The declared size is claimed first; a size the header understates
    // claims the rest as the bytes come, in chunks, so it still stops there.
    std::uint64_t claimed = declared.value_or(0);
    if (auto refused = budget.claim(member, claimed, held_text(reader))) return std::unexpected(std::move(*refused));
    std::string content;
    char buffer[65536];
    while (true) {
      const la_ssize_t got = libarchive().archive_read_data(handle.get(), buffer, sizeof buffer);
      if (got < 0) return std::unexpected(reader_error(reader, message_of(handle.get())));
      if (got == 0) break;
      const std::uint64_t held = content.size() + static_cast<std::uint64_t>(got);
      // Only the excess is claimed, before it is stored. With 100 bytes declared and 70000 coming
      // in full chunks, the first 65536 claim 65436 more and the last 4464 claim 4464, 70000 in
      // all.
      if (held > claimed) {
        if (auto refused = budget.claim(member, held - claimed, held_text(reader))) return std::unexpected(std::move(*refused));
        claimed = held;
      }
      content.append(buffer, static_cast<std::size_t>(got));
    }
    // A RAR member shows its header's size when there is one, any other the bytes actually read.
    // This comes before the next line moves `content` away.
    const std::uint64_t size = reader == Reader::rar && declared ? *declared : content.size();
    const std::uint64_t slot = members.add_member(options, member, std::move(content));
    add_file(tree, member, slot, size, std::nullopt);
  }
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(members));
}

}  // namespace

ArchiveResult open_7z_archive(std::string_view path, DecodeOptions options, DecompressionBudget& budget) {
  return list_entries(path, Reader::seven_z, std::move(options), budget);
}

ArchiveResult open_rar_archive(std::string_view path, DecodeOptions options, DecompressionBudget& budget) {
  // The check runs before libarchive opens the file. It also finds no damage when the file cannot
  // be opened or has neither RAR signature at its start; list_entries then meets that file itself.
  if (auto damage = rar_damage(path)) return std::unexpected(ArchiveError::rar(std::move(*damage)));
  return list_entries(path, Reader::rar, std::move(options), budget);
}

}  // namespace nilvo
