// A saved web page as an archive: each leaf part of the message one file
// member, named by its location or id, decoded by its charset.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/mhtml/mhtml.hpp"
#include "nilvo-archive/src/tree/tree.hpp"

namespace nilvo {

ArchiveResult mhtml_open(std::string_view path, DecodeOptions options, DecompressionBudget& budget) {
  // The page is held whole, its parts' texts beside it.
  const std::uint64_t bound = budget.remaining();
  auto bytes = read_file_prefix(path, bound == UINT64_MAX ? bound : bound + 1);
  if (!bytes) return std::unexpected(ArchiveError::io(std::move(bytes.error())));
  constexpr std::string_view holds = "an MHTML page";
  if (bytes->size() > bound) return std::unexpected(ArchiveError::too_large(std::string(path), budget.limit(), holds));
  if (auto refused = budget.claim(path, bytes->size(), holds)) return std::unexpected(std::move(*refused));
  std::vector<MimePart> parts;
  parse_mime_parts(*bytes, parts, 0);
  if (parts.empty()) return std::unexpected(ArchiveError::format());
  MemberTreeBuilder tree = new_tree();
  MemberTexts members;
  for (std::size_t n = 0; n < parts.size(); ++n) {
    const MimePart& part = parts[n];
    const std::string member = mhtml_part_path(part, n);
    std::optional<ContainerLabel> container;
    if (part.charset) container = ContainerLabel{*part.charset, ContainerLabelPlace::before_sniffer};
    const std::uint64_t slot = members.add(decode_text_bytes(options, member, part.body(), container));
    add_file(tree, member, slot, part.body().size(), std::nullopt);
  }
  return std::make_shared<const ArchiveAdapter>(std::move(tree.nodes), std::move(options), std::move(members.texts),
                                                std::move(members.reports));
}

}  // namespace nilvo
