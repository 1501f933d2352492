#pragma once

// The MIME reader of saved web pages: header blocks, multipart splitting,
// the transfer decodings and the member path each leaf part is given.
// Invariants: nesting is followed to depth 8, deeper multiparts are leaves;
// malformed headers are never an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A leaf part. An untransformed body is a slice of the parsed bytes (which
// must outlive the part); a transfer-decoded one is held here.
struct MimePart {
  std::string_view raw;
  std::string decoded;
  bool transfer_decoded = false;
  std::optional<std::string> content_location;
  std::optional<std::string> content_id;
  std::optional<std::string> media_type;  // lowered, without parameters
  std::optional<std::string> charset;

  // The content after transfer decoding.
  std::string_view body() const noexcept { return transfer_decoded ? std::string_view(decoded) : raw; }
};

// The deepest nesting that is split; an entity at this depth is one leaf.
inline constexpr unsigned mime_depth_limit = 8;

// Appends the leaf parts of one entity, in the order they stand in the bytes.
void parse_mime_parts(std::string_view bytes, std::vector<MimePart>& parts, unsigned depth);

// A named parameter of a header value ("boundary", "charset"), its key
// compared without ASCII case, its value trimmed of blanks and quotes.
std::optional<std::string> header_parameter(std::string_view value, std::string_view parameter);

// Quoted-printable decoding: soft breaks joined, "=XX" escapes read, blanks
// before a line end dropped, any other "=" kept.
std::string quoted_printable_decode(std::string_view body);

// The member path of the part at `index` (from 0) in the part list.
std::string mhtml_part_path(const MimePart& part, std::uint64_t index);

}  // namespace nilvo
