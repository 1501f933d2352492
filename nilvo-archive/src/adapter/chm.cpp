// Help files through chmlib: the units of the normal class (files and
// directories), each read whole at opening and decoded with the charset the
// file's language id gives, after the sniffer.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"

#include <chm_lib.h>

#include <algorithm>
#include <memory>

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

struct ChmCloser {
  void operator()(chmFile* file) const { chm_close(file); }
};

struct Unit {
  std::string path;
  std::uint64_t length = 0;
  bool directory = false;
  chmUnitInfo info{};
};

int collect(chmFile*, chmUnitInfo* info, void* context) {
  auto* units = static_cast<std::vector<Unit>*>(context);
  Unit unit;
  unit.path = info->path;
  unit.length = info->length;
  unit.directory = (info->flags & CHM_ENUMERATE_DIRS) != 0;
  unit.info = *info;
  units->push_back(std::move(unit));
  return CHM_ENUMERATOR_CONTINUE;
}

// The whole unit, in chunks, so the buffer grows with the bytes that come
// and not with the length the directory states; false when chmlib gives
// fewer bytes than that length.
bool read_unit(chmFile* file, chmUnitInfo& info, std::string& out) {
  out.clear();
  unsigned char buffer[65536];
  while (out.size() < info.length) {
    const auto want = static_cast<LONGINT64>(std::min<std::uint64_t>(sizeof buffer, info.length - out.size()));
    const LONGINT64 got = chm_retrieve_object(file, &info, buffer, out.size(), want);
    if (got <= 0) return false;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

ArchiveResult open_chm_archive(std::string_view path, DecodeOptions options, std::uint64_t bound) {
  const std::string name(path);
  std::unique_ptr<chmFile, ChmCloser> file(chm_open(name.c_str()));
  if (!file) return std::unexpected(ArchiveError::chm("cannot open the help file (damaged header or directory)"));

  std::optional<std::string> charset;
  chmUnitInfo system{};
  if (chm_resolve_object(file.get(), "/#SYSTEM", &system) == CHM_RESOLVE_SUCCESS && system.length <= bound) {
    std::string bytes;
    if (read_unit(file.get(), system, bytes)) charset = chm_system_charset(bytes);
  }

  std::vector<Unit> units;
  if (!chm_enumerate(file.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES | CHM_ENUMERATE_DIRS, collect, &units))
    return std::unexpected(ArchiveError::chm("cannot list the help file's directory"));

  MemberTreeBuilder tree = new_tree();
  MemberTexts members;
  std::uint64_t total = 0;
  for (Unit& unit : units) {
    const std::size_t start = unit.path.find_first_not_of('/');
    const std::string member = start == std::string::npos ? std::string() : unit.path.substr(start);
    if (unit.directory) {
      ensure_dir(tree, member);
      continue;
    }
    // Lengths are summed before the unit is read, so a directory that
    // declares more than the bound is refused before any allocation.
    total = saturating_add(total, unit.length);
    if (total > bound) return std::unexpected(ArchiveError::too_large(member, bound));
    std::string bytes;
    if (!read_unit(file.get(), unit.info, bytes)) return std::unexpected(ArchiveError::chm("cannot read " + member));
    std::optional<ContainerLabel> container;
    if (charset) container = ContainerLabel{*charset, ContainerLabelPlace::after_sniffer};
    const std::uint64_t slot = members.add(decode_text_bytes(options, member, bytes, container));
    add_file(tree, member, slot, unit.length, std::nullopt);
  }
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(members.texts),
                                                std::move(members.reports));
}

}  // namespace nilvo
