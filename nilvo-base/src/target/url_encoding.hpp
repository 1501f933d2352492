#pragma once

// Percent-encoding of the URL component: the encode sets of the URL Standard,
// applied byte by byte to UTF-8 (every byte from 0x80 up is encoded).

#include "nilvo-base/src/target/target.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

enum class UrlEncodeSet : unsigned char { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char byte, UrlEncodeSet set) noexcept;
void append_percent_encoded(std::string& out, unsigned char byte, UrlEncodeSet set);
void append_percent_encoded(std::string& out, std::string_view bytes, UrlEncodeSet set);
// Only ASCII letters, digits and "-", ".", "_", "~" kept (and "/" when asked):
// every other byte as "%XY" in upper-case hex. For one path segment, a query
// value or a key placed in a URL.
std::string percent_encode_component(std::string_view bytes, bool keep_slash = false);
// The same for a form body's name or value, but a space as "+".
std::string form_encode(std::string_view bytes);
// One path segment that can name nothing but itself: the component encoding,
// and "." and ".." written "%2E" and "%2E%2E" so no server walks up or stays.
std::string percent_encode_segment(std::string_view bytes);

// "%XY" with two hex digits becomes the byte; any other "%" stays.
std::string percent_decode(std::string_view text);
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace nilvo
