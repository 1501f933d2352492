// Help files through chmlib: the units of the normal class (files and
// directories), each read whole at opening and decoded with the charset the
// file's language id gives, after the sniffer.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <chm_lib.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#define NILVO_CHM_FUNCTIONS(X) X(chm_open) X(chm_close) X(chm_retrieve_object)

namespace nilvo {

std::string_view chm_charset_for_lcid(std::uint32_t lcid) {
  switch (lcid & 0x3FF) {
    case 1: case 32: case 41:
      return "windows-1256";
    case 2: case 25: case 26: case 34: case 35: case 40: case 47: case 63: case 64: case 67: case 68: case 70:
    case 80:
      return "windows-1251";
    case 4:
      return lcid == 0x0804 || lcid == 0x1004 ? "gbk" : "big5";
    case 5: case 14: case 21: case 24: case 27: case 28: case 36:
      return "windows-1250";
    case 8:
      return "windows-1253";
    case 13:
      return "windows-1255";
    case 17:
      return "shift_jis";
    case 18:
      return "euc-kr";
    case 30:
      return "windows-874";
    case 31:
      return "windows-1254";
    case 37: case 38: case 39:
      return "windows-1257";
    case 42:
      return "windows-1258";
    default:
      return "windows-1252";
  }
}

std::optional<std::string> chm_system_charset(std::string_view system) {
  if (system.size() <= 7) return std::nullopt;
  auto le = [&](std::size_t at, std::size_t width) { return static_cast<std::uint32_t>(read_le(system, at, width)); };
  std::size_t at = 4;
  while (system.size() - at >= 4) {
    const std::uint32_t code = le(at, 2);
    const std::uint32_t length = le(at + 2, 2);
    at += 4;
    if (length > system.size() - at) return std::nullopt;
    if (code == 4 && length >= 4) return std::string(chm_charset_for_lcid(le(at, 4)));
    at += length;
  }
  return std::nullopt;
}

namespace {

NILVO_LIBRARY_TABLE(ChmFunctions, NILVO_CHM_FUNCTIONS)
NILVO_LIBRARY_ACCESS(ChmFunctions, chm_library, "chm", "CHM")

struct ChmCloser {
  void operator()(chmFile* file) const { chm_library().chm_close(file); }
};

chmUnitInfo chm_unit(const ChmEntry& entry) {
  chmUnitInfo info{};
  info.start = entry.start;
  info.length = entry.length;
  info.space = entry.space;
  entry.path.copy(info.path, CHM_MAX_PATHLEN);
  return info;
}

// The normal class: a path from the root that is no special object ("/#…",
// "/$…").
bool is_normal_unit(std::string_view path) {
  return path.starts_with('/') && !path.starts_with("/#") && !path.starts_with("/$");
}

std::string member_name(std::string_view path) {
  const std::size_t start = path.find_first_not_of('/');
  return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
}

// The whole unit, in chunks, so the buffer grows with the bytes that come
// and not with the length the directory states; false when chmlib gives
// fewer bytes than that length.
bool read_unit(chmFile* file, const ChmEntry& entry, std::string& out) {
  chmUnitInfo info = chm_unit(entry);
  out.clear();
  unsigned char buffer[65536];
  while (out.size() < info.length) {
    const auto want = static_cast<LONGINT64>(std::min<std::uint64_t>(sizeof buffer, info.length - out.size()));
    const LONGINT64 got = chm_library().chm_retrieve_object(file, &info, buffer, out.size(), want);
    if (got <= 0) return false;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

ArchiveResult open_chm_archive(std::string_view path, DecodeOptions options, DecompressionBudget& budget) {
  // chmlib trusts the file's layout, so nothing reaches it unchecked; the
  // listing is ours too.
  auto layout = read_chm_layout(path);
  if (!layout) return std::unexpected(ArchiveError::chm(layout.error()));
  std::string unloaded;
  const ChmFunctions* chm = chm_library(unloaded);
  if (chm == nullptr) return std::unexpected(ArchiveError::chm(unloaded));
  const std::string name(path);
  std::unique_ptr<chmFile, ChmCloser> file(chm->chm_open(name.c_str()));
  if (!file) return std::unexpected(ArchiveError::chm("cannot open the help file (damaged header or directory)"));

  std::optional<std::string> charset;
  for (const ChmEntry& entry : layout->entries)
    if (entry.path == "/#SYSTEM" && entry.length <= std::min<std::uint64_t>(budget.remaining(), 1u << 20)) {
      std::string bytes;
      if (read_unit(file.get(), entry, bytes)) charset = chm_system_charset(bytes);
      break;
    }

  std::vector<const ChmEntry*> units;
  for (const ChmEntry& entry : layout->entries)
    if (is_normal_unit(entry.path)) units.push_back(&entry);
  // Read in stream order, so chmlib decompresses each LZX block once and
  // never restarts a reset interval for the next unit.
  std::vector<const ChmEntry*> reading(units);
  std::stable_sort(reading.begin(), reading.end(), [](const ChmEntry* a, const ChmEntry* b) {
    return std::pair(a->space, a->start) < std::pair(b->space, b->start);
  });
  for (const ChmEntry* unit : reading)
    if (!unit->path.ends_with('/')) {
      // Lengths are claimed before any unit is read, so a directory that
      // declares more than the budget is refused before any allocation.
      if (auto refused = budget.claim(member_name(unit->path), unit->length, "a CHM file")) return std::unexpected(std::move(*refused));
    }
  std::optional<ContainerLabel> container;
  if (charset) container = ContainerLabel{*charset, ContainerLabelPlace::after_sniffer};
  MemberTexts members;
  std::unordered_map<const ChmEntry*, std::uint64_t> slot_of;
  for (const ChmEntry* unit : reading) {
    if (unit->path.ends_with('/')) continue;
    std::string bytes;
    if (!read_unit(file.get(), *unit, bytes)) return std::unexpected(ArchiveError::chm("cannot read " + member_name(unit->path)));
    slot_of.emplace(unit, members.add(decode_owned_text_bytes(options, member_name(unit->path), std::move(bytes), container)));
  }

  MemberTreeBuilder tree = new_tree();
  for (const ChmEntry* unit : units) {
    const std::string member = member_name(unit->path);
    if (unit->path.ends_with('/'))
      ensure_dir(tree, member);
    else
      add_file(tree, member, slot_of.at(unit), unit->length, std::nullopt);
  }
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(members.texts),
                                                std::move(members.reports));
}

}  // namespace nilvo
